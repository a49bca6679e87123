/*
 * Checks the conversion between numbers and the text shown for them. formatGeneral() sets the
 * basic rules: up to 15 significant digits, plain notation where it fits and an exponent
 * otherwise; formatSignificant() does the same with fewer digits, and shorterForms() lists the
 * shrinking results. scaledValueText() computes (raw + a) * m and shows the result by the same
 * rules. In the other direction parseScaling() and parseScalingTip() build a Scaling with a and m
 * from text, or return no value when either number is malformed. The tests share no state.
 */
#include "ValueFormat.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestValueFormat : public QObject
{
    Q_OBJECT

private slots:
    void formatGeneral_data();
    void formatGeneral();
    void tenthStepsShowNoFloatNoise();
    void formatSignificant_data();
    void formatSignificant();
    void shorterForms();
    void scaledValueText_data();
    void scaledValueText();
    void parseScaling_data();
    void parseScaling();
    void parseScalingTip_data();
    void parseScalingTip();
};

void TestValueFormat::formatGeneral_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QChar>("decimalPoint");
    QTest::addColumn<QString>("text");

    const QChar dot('.');
    const QChar comma(',');

    QTest::newRow("zero") << 0.0 << dot << "0";
    // The sign of a negative zero is dropped. A scaled value can meet this case: 0 times a factor
    // of -1 gives -0.0, which scaledValueText_data() expects as 0.
    QTest::newRow("negative zero") << -0.0 << dot << "0";
    QTest::newRow("integer") << 100.0 << dot << "100";
    QTest::newRow("negative integer") << -4000.0 << dot << "-4000";
    QTest::newRow("tenth noise of 1234 * 0.1") << 1234 * 0.1 << dot << "123.4";
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << dot << "0.3";
    QTest::newRow("one third") << 1.0 / 3 << dot << "0.333333333333333";
    QTest::newRow("two thirds rounds up") << 2.0 / 3 << dot << "0.666666666666667";
    QTest::newRow("15 significant digits kept") << 123456789.123456789 << dot << "123456789.123457";
    QTest::newRow("15-digit integer") << 999999999999999.0 << dot << "999999999999999";
    QTest::newRow("1e14 plain") << 1e14 << dot << "100000000000000";
    QTest::newRow("1e15 needs 16 digits") << 1e15 << dot << "1E15";
    // The form is chosen after rounding: 15 digits turn the value into 1000000000000000, which has
    // 16 digits and so needs an exponent.
    QTest::newRow("rounds up into 16 digits") << 999999999999999.9 << dot << "1E15";
    QTest::newRow("18-digit integer") << 123456789012345678.0 << dot << "1.23456789012346E17";
    QTest::newRow("1e20") << 1e20 << dot << "1E20";
    QTest::newRow("negative large") << -2.5e16 << dot << "-2.5E16";
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << dot << "1.79769313486232E308";
    // 0.00001 is the smallest power of ten written plainly; 0.000001 below already takes an
    // exponent, though it has just one significant digit.
    QTest::newRow("0.00001 plain") << 0.00001 << dot << "0.00001";
    QTest::newRow("0.000012345 plain") << 0.000012345 << dot << "0.000012345";
    QTest::newRow("rounds up to 0.00001") << 0.0000099999999999999999 << dot << "0.00001";
    QTest::newRow("0.000001 exponent") << 0.000001 << dot << "1E-6";
    QTest::newRow("1.5e-6") << 1.5e-6 << dot << "1.5E-6";
    QTest::newRow("negative tiny") << -1.5e-6 << dot << "-1.5E-6";
    QTest::newRow("three-digit exponent") << 1e-300 << dot << "1E-300";
    QTest::newRow("0.5 with comma") << 0.5 << comma << "0,5";
    QTest::newRow("negative with comma") << -1234.5 << comma << "-1234,5";
    QTest::newRow("exponent with comma") << 1.5e-6 << comma << "1,5E-6";
    QTest::newRow("NaN") << std::nan("") << dot << "NaN";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << dot << "+Inf";
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << dot << "-Inf";
}

void TestValueFormat::formatGeneral()
{
    QFETCH(double, value);
    QFETCH(QChar, decimalPoint);
    QFETCH(QString, text);

    // The leading colons reach the free function; without them the test method of the same name
    // would be found.
    QCOMPARE(::formatGeneral(value, decimalPoint), text);
}

void TestValueFormat::tenthStepsShowNoFloatNoise()
{
    const Scaling tenth{0, 0.1};
    for (int raw = 0; raw <= 20; ++raw) {
        // The expected text comes from integer division alone, so it holds no rounding error: 17
        // gives 1 and 7, thus 1.7, and 20 gives 2 without a decimal part. 3 * 0.1 as a double is
        // 0.30000000000000004 and must still show as 0.3.
        const QString expected = raw % 10 == 0 ? QString::number(raw / 10)
                                               : QStringLiteral("%1.%2").arg(raw / 10).arg(raw % 10);
        QCOMPARE(::scaledValueText(quint16(raw), tenth, QLatin1Char('.')), expected);
    }
}

void TestValueFormat::formatSignificant_data()
{
    // Fewer digits for a narrow label: rounding never shows as exact integer digits.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");
    QTest::newRow("10 digits to 6") << 4294967295.0 << 6 << "4.29497E9";
    QTest::newRow("11 digits to 4, negative") << -12345678901.0 << 4 << "-1.235E10";
    // Three digits round 9.999999999 up to 10.0, so the exponent rises from 9 to 10 and the zeros
    // after the 1 are dropped.
    QTest::newRow("rounding carries into the exponent") << 9999999999.0 << 3 << "1E10";
    QTest::newRow("integer that fits stays plain") << 1234567.0 << 7 << "1234567";
    QTest::newRow("one digit fewer goes to exponent") << 1234567.0 << 6 << "1.23457E6";
    // Six integer digits fit into seven, which leaves one for the fraction: .789012 becomes .8.
    QTest::newRow("fraction rounds plainly") << 123456.789012 << 7 << "123456.8";
    QTest::newRow("small fraction") << 0.000123456789 << 3 << "0.000123";
    QTest::newRow("tiny keeps exponent form") << 1.23456789e-9 << 4 << "1.235E-9";
    QTest::newRow("all 15 digits is formatGeneral") << 4294967295.0 << 15 << "4294967295";
    // Seventeen digits would bring back 0.30000000000000004, so the count is capped at 15.
    QTest::newRow("digits beyond 15 taken as 15") << 0.1 + 0.2 << 17 << "0.3";
    QTest::newRow("Inf untouched") << std::numeric_limits<double>::infinity() << 2 << "+Inf";
}

void TestValueFormat::formatSignificant()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, text);
    QCOMPARE(::formatSignificant(value, digits, QLatin1Char('.')), text);
}

// The list is measured against the full text, 4294967295 with ten characters. Seven digits give
// 4,294967E9, ten characters too, so it isn't listed; six give nine. Five digits and four both
// give 4,295E9, which appears once, and three give 4,29E9.
void TestValueFormat::shorterForms()
{
    // Each shorter than the one before, most exact first; the decimal point as asked.
    QCOMPARE(::shorterForms(4294967295.0, QLatin1Char(',')).mid(0, 3),
             (QStringList{QStringLiteral("4,29497E9"), QStringLiteral("4,295E9"), QStringLiteral("4,29E9")}));
    QCOMPARE(::shorterForms(4294967295.0, QLatin1Char('.')).last(), QStringLiteral("4E9"));
    // Two digits round 12.5 to 13. One digit would give 1E1, longer than 13, so the list ends
    // there.
    QCOMPARE(::shorterForms(12.5, QLatin1Char('.')), QStringList{QStringLiteral("13")});
    // One character can't be shortened, so the list is empty, and last() must not be called on
    // such a result.
    QCOMPARE(::shorterForms(5, QLatin1Char('.')), QStringList());
}

void TestValueFormat::scaledValueText_data()
{
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("m");
    QTest::addColumn<QChar>("decimalPoint");
    QTest::addColumn<QString>("text");

    const QChar dot('.');

    QTest::newRow("1234 in tenths") << 1234.0 << 0.0 << 0.1 << dot << "123.4";
    QTest::newRow("offset cancels the value") << 4000.0 << -4000.0 << 1.0 << dot << "0";
    QTest::newRow("offset below zero") << 0.0 << -4000.0 << 1.0 << dot << "-4000";
    // The offset is added before the factor applies: (10 - 20) * 0.5 = -5. The other order would
    // give 10 * 0.5 - 20 = -15.
    QTest::newRow("offset then factor") << 10.0 << -20.0 << 0.5 << dot << "-5";
    QTest::newRow("raw is unsigned") << 65535.0 << 0.0 << 1.0 << dot << "65535";
    QTest::newRow("thousandths") << 65535.0 << 0.0 << 0.001 << dot << "65.535";
    QTest::newRow("negative factor on zero") << 0.0 << 0.0 << -1.0 << dot << "0";
    QTest::newRow("comma") << 1234.0 << 0.0 << 0.1 << QChar(',') << "123,4";
    QTest::newRow("tiny factor") << 1.0 << 0.0 << 1e-7 << dot << "1E-7";
    // Decoded signed, 32-bit and float values scale the same way.
    QTest::newRow("negative int16 in tenths") << -50.0 << 0.0 << 0.1 << dot << "-5";
    QTest::newRow("uint32 beyond 16 bits") << 4294967295.0 << 0.0 << 1.0 << dot << "4294967295";
    QTest::newRow("float with a fraction") << 25.5 << -1.5 << 2.0 << dot << "48";
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("NaN stays NaN") << std::nan("") << 5.0 << 2.0 << dot << "NaN";
    QTest::newRow("infinity turned by the factor") << inf << 0.0 << -1.0 << dot << "-Inf";
    // Infinity times zero is NaN in IEEE arithmetic, and it is shown as such instead of as 0.
    QTest::newRow("infinity times zero") << inf << 0.0 << 0.0 << dot << "NaN";
    // About 3.4e38 * 1e300 is beyond the largest double, near 1.8e308, so the product overflows to
    // infinity.
    QTest::newRow("largest float scaled beyond double") << 3.4028234663852886e38 << 0.0 << 1e300 << dot << "+Inf";
}

void TestValueFormat::scaledValueText()
{
    QFETCH(double, raw);
    QFETCH(double, a);
    QFETCH(double, m);
    QFETCH(QChar, decimalPoint);
    QFETCH(QString, text);

    QCOMPARE(::scaledValueText(raw, Scaling{a, m}, decimalPoint), text);
}

void TestValueFormat::parseScaling_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");

    QTest::newRow("tenth") << "0.1" << true << 0.1;
    QTest::newRow("negative integer") << "-4000" << true << -4000.0;
    QTest::newRow("plus sign") << "+2" << true << 2.0;
    QTest::newRow("trailing point") << "1." << true << 1.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("negative leading point") << "-.5" << true << -0.5;
    QTest::newRow("exponent") << "1e-3" << true << 0.001;
    // The value 0.0 in refused rows is a filler; the test compares it only when accepted is true.
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("comma decimal point") << "1,5" << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("leading blank") << " 1" << false << 0.0;
    QTest::newRow("trailing blank") << "1 " << false << 0.0;
    QTest::newRow("point only") << "." << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    QTest::newRow("infinity word") << "inf" << false << 0.0;
    // Too large for a double: refused, not turned into infinity, which would make scaled values
    // infinite or NaN.
    QTest::newRow("out of range") << "1e999" << false << 0.0;
    QTest::newRow("trailing letter") << "12a" << false << 0.0;
}

void TestValueFormat::parseScaling()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(double, value);

    // The text is tried in both positions beside a valid number, so a refusal can come only from
    // the text under test.
    const auto asOffset = ::parseScaling(text, QStringLiteral("1"));
    const auto asFactor = ::parseScaling(QStringLiteral("0"), text);
    QCOMPARE(asOffset.has_value(), accepted);
    QCOMPARE(asFactor.has_value(), accepted);
    if (accepted) {
        QCOMPARE(asOffset->a, value);
        QCOMPARE(asOffset->m, 1.0);
        QCOMPARE(asFactor->a, 0.0);
        QCOMPARE(asFactor->m, value);
    }
}

void TestValueFormat::parseScalingTip_data()
{
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("m");

    QTest::newRow("offset and factor") << "-4000|0.1" << true << -4000.0 << 0.1;
    // Bar and blanks act as one separator: no empty parts come from the blanks, so 0 and 0.1 are
    // the first two.
    QTest::newRow("blanks around the bar") << " 0 | 0.1 " << true << 0.0 << 0.1;
    QTest::newRow("blank as separator") << "5 2" << true << 5.0 << 2.0;
    QTest::newRow("third part ignored") << "1|2|junk" << true << 1.0 << 2.0;
    QTest::newRow("one part") << "0.1" << false << 0.0 << 0.0;
    QTest::newRow("empty") << "" << false << 0.0 << 0.0;
    // An empty part before the bar is not taken as 0, and 0.1 doesn't move up to become the
    // offset.
    QTest::newRow("empty first part") << "|0.1" << false << 0.0 << 0.0;
    QTest::newRow("bad factor") << "0|abc" << false << 0.0 << 0.0;
    QTest::newRow("comma decimal point") << "0|0,1" << false << 0.0 << 0.0;
}

void TestValueFormat::parseScalingTip()
{
    QFETCH(QString, tip);
    QFETCH(bool, accepted);
    QFETCH(double, a);
    QFETCH(double, m);

    const auto scaling = ::parseScalingTip(tip);
    QCOMPARE(scaling.has_value(), accepted);
    if (accepted) {
        QCOMPARE(scaling->a, a);
        QCOMPARE(scaling->m, m);
    }
}

QTEST_APPLESS_MAIN(TestValueFormat)
#include "test_valueformat.moc"
