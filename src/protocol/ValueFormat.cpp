/*
 * Parses decimal constants, applies them to raw values and prints the results in a fixed notation
 * that doesn't depend on the system locale. Both parsers for scaling rest on parseNumber(), and
 * the text functions end in formatSignificant(), which makes the choice between plain and exponent
 * form. The caller picks the decimal point for output, whereas input accepts "." alone.
 */
#include "ValueFormat.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSignificantDigits = 15;
constexpr int kMinPlainExponent = -5;

std::optional<double> parseNumber(const QString &text)
{
    // The pattern keeps out words such as "inf" and "nan" as well as blanks around the number. \z,
    // unlike $, also refuses a trailing line feed.
    static const QRegularExpression number(
        QStringLiteral("\\A[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    // "1e999" fits the pattern but is too large for a double, so it is refused here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> parseDecimalNumber(const QString &text)
{
    return parseNumber(text);
}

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
    // "10|0.5" and "10 0.5" both give a = 10 and m = 0.5; parts after the second are ignored.
    const QStringList parts = tip.split(separators, Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return std::nullopt;
    return parseScaling(parts.at(0), parts.at(1));
}

QString formatGeneral(double v, QChar decimalPoint)
{
    return formatSignificant(v, kSignificantDigits, decimalPoint);
}

QString formatSignificant(double v, int significantDigits, QChar decimalPoint)
{
    // A float register may hold these; they must never pass for a number.
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-Inf") : QStringLiteral("+Inf");
    if (v == 0)
        return QStringLiteral("0"); // also for -0, which a negative factor produces

    // Round once; the rounded exponent decides the notation, so 9.999999999999999e-6 shows as
    // 0.00001 rather than 1E-5.
    const int digitCount = std::clamp(significantDigits, 1, kSignificantDigits);
    // The precision of 'e' counts the digits after the point, hence one less. 1500 gives digits
    // "15" and exponent 3 once the zeros are stripped.
    const QString scientific = QString::number(std::fabs(v), 'e', digitCount - 1);
    const int ePos = scientific.indexOf(QLatin1Char('e'));
    const int exponent = scientific.mid(ePos + 1).toInt();
    QString digits = scientific.left(ePos);
    digits.remove(QLatin1Char('.'));
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    // Plain notation ends where the integer part needs more digits than are kept (for all 15:
    // beyond 15 integer digits) or the value drops below 0.00001.
    QString text = v < 0 ? QStringLiteral("-") : QString();
    // To six digits, 1234567 has exponent 6 and becomes 1.23457E6, while 123456.78 has exponent 5
    // and stays plain as 123457.
    if (exponent >= digitCount || exponent < kMinPlainExponent) {
        text += digits.at(0);
        if (digits.size() > 1)
            text += decimalPoint + digits.mid(1);
        text += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent >= 0) {
        // For 1500 the digits "15" are padded with two zeros to fill four integer places.
        const int integerDigits = exponent + 1;
        if (digits.size() <= integerDigits)
            text += digits + QString(integerDigits - digits.size(), QLatin1Char('0'));
        else
            text += digits.left(integerDigits) + decimalPoint + digits.mid(integerDigits);
    } else {
        // For 0.0015 the exponent is -3, so two zeros stand between the point and "15".
        text += QLatin1Char('0') + decimalPoint + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return text;
}

QStringList shorterForms(double v, QChar decimalPoint)
{
    QStringList forms;
    qsizetype shortest = formatGeneral(v, decimalPoint).size();
    for (int digits = kSignificantDigits - 1; digits >= 1; --digits) {
        const QString form = formatSignificant(v, digits, decimalPoint);
        // Fewer digits don't mean shorter text: 123456.78 gives 123456.8, 123457, 1.2E5 and 1E5,
        // but skips 1.2346E5, which is longer than 123457.
        if (form.size() < shortest) {
            forms << form;
            shortest = form.size();
        }
    }
    return forms;
}

QString scaledValueText(double value, const Scaling &s, QChar decimalPoint)
{
    return formatGeneral(scaledValue(value, s), decimalPoint);
}

double scaledValue(double value, const Scaling &s)
{
    // The offset is added before the factor: 250 with a = -50 and m = 0.5 gives 100.
    return (value + s.a) * s.m;
}
