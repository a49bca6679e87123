#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// How a raw register becomes the number shown: (raw + a) * m.
struct Scaling
{
    double a = 0;
    double m = 1;
};

// A plain decimal number with "." as the decimal point and an optional exponent ("-1.5E-6"),
// finite; nullopt for any other text.
std::optional<double> parseDecimalNumber(const QString &text);

// Both constants must be plain decimal numbers with "." as the decimal point.
std::optional<Scaling> parseScaling(const QString &constA, const QString &constM);

// A label's tooltip "constA|constM"; blanks also separate the parts.
std::optional<Scaling> parseScalingTip(const QString &tip);

// Up to 15 significant digits without trailing zeros; exponent form ("1.5E-6",
// "1E20") only for integer parts beyond 15 digits or magnitudes below 0.00001.
// "NaN", "+Inf" and "-Inf" for the values that are no number.
QString formatGeneral(double v, QChar decimalPoint);

// formatGeneral rounded to fewer significant digits (1..15), for a place too narrow for all of
// them: plain while the rounding falls right of the decimal point (123456.8), exponent form as
// soon as it would reach into the integer digits (4294967295 to six digits: "4.29497E9"), so a
// rounded number never passes for an exact integer.
QString formatSignificant(double v, int digits, QChar decimalPoint);
// formatSignificant with ever fewer digits, each form shorter than the one before and than
// formatGeneral's, most exact first; empty when none is shorter.
QStringList shorterForms(double v, QChar decimalPoint);

// (value + a) * m, the value as decoded from its registers.
double scaledValue(double value, const Scaling &s);
QString scaledValueText(double value, const Scaling &s, QChar decimalPoint);
