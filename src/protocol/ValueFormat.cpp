#include "ValueFormat.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

constexpr int kSignificantDigits = 15;
// Plain notation ends where the integer part needs more than 15 digits or the
// value drops below 0.00001.
constexpr int kMaxPlainExponent = kSignificantDigits - 1;
constexpr int kMinPlainExponent = -5;

std::optional<double> parseNumber(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("\\A[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Scaling> parseScaling(const QString &constA, const QString &constM)
{
    const auto a = parseNumber(constA);
    const auto m = parseNumber(constM);
    if (!a || !m)
        return std::nullopt;
    return Scaling{*a, *m};
}

std::optional<Scaling> parseScalingTip(const QString &tip)
{
    static const QRegularExpression separators(QStringLiteral("[|\\s]+"));
    const QStringList parts = tip.split(separators, Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return std::nullopt;
    return parseScaling(parts.at(0), parts.at(1));
}

QString formatGeneral(double v, QChar decimalPoint)
{
    // A float register may hold these; they must never pass for a number.
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-Inf") : QStringLiteral("+Inf");
    if (v == 0)
        return QStringLiteral("0"); // also for -0, which a negative factor produces

    // Round once to 15 significant digits; the rounded exponent decides the notation,
    // so 9.999999999999999e-6 shows as 0.00001 rather than 1E-5.
    const QString scientific = QString::number(std::fabs(v), 'e', kSignificantDigits - 1);
    const int ePos = scientific.indexOf(QLatin1Char('e'));
    const int exponent = scientific.mid(ePos + 1).toInt();
    QString digits = scientific.left(ePos);
    digits.remove(QLatin1Char('.'));
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString text = v < 0 ? QStringLiteral("-") : QString();
    if (exponent > kMaxPlainExponent || exponent < kMinPlainExponent) {
        text += digits.at(0);
        if (digits.size() > 1)
            text += decimalPoint + digits.mid(1);
        text += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent >= 0) {
        const int integerDigits = exponent + 1;
        if (digits.size() <= integerDigits)
            text += digits + QString(integerDigits - digits.size(), QLatin1Char('0'));
        else
            text += digits.left(integerDigits) + decimalPoint + digits.mid(integerDigits);
    } else {
        text += QLatin1Char('0') + decimalPoint + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return text;
}

QString scaledValueText(double value, const Scaling &s, QChar decimalPoint)
{
    return formatGeneral(scaledValue(value, s), decimalPoint);
}

double scaledValue(double value, const Scaling &s)
{
    return (value + s.a) * s.m;
}
