/*
 * Checks how command line text is turned into a result or refused, in three table-driven pairs of
 * slots. A _data slot fills the rows, and Qt Test runs the slot of the same name once for each of
 * them. One pair covers parseArguments() and which outcome wins when several apply; the others
 * cover wholeNumberIn() and numberIn() at and beyond the ends of their ranges. The number slots
 * turn a refusal into an empty string, so one text column can hold both the accepted value and
 * "refused".
 */
#include "CommandLine.h"

#include <QCommandLineParser>
#include <QtTest>

// Makes the type known to QMetaType, which addColumn() and QFETCH need to store it in a data row.
// The same goes for the two below.
Q_DECLARE_METATYPE(ArgumentsParse)
Q_DECLARE_METATYPE(Words)
Q_DECLARE_METATYPE(LowEnd)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void arguments_data();
    void arguments();
    void wholeNumbers_data();
    void wholeNumbers();
    void numbers_data();
    void numbers();
};

void TestCommandLine::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Words>("words");
    QTest::addColumn<ArgumentsParse>("expected");
    QTest::addColumn<QString>("error");

    // The 3 is taken as the value of --level, so it does not count as a stray word even under
    // Words::None.
    QTest::newRow("options only") << QStringList{"--level", "3", "--quiet"} << Words::None << ArgumentsParse::Ok << "";
    QTest::newRow("words allowed") << QStringList{"read", "--quiet"} << Words::Allowed << ArgumentsParse::Ok << "";
    // With two stray words the message names the first.
    QTest::newRow("stray word") << QStringList{"--quiet", "read", "more"} << Words::None << ArgumentsParse::Error
                                << "Unexpected argument: read";
    // Help is answered before stray words are judged. Together with the last row this fixes the
    // order: bad option, then help, then stray word.
    QTest::newRow("help before a stray word")
        << QStringList{"--help", "read"} << Words::None << ArgumentsParse::Help << "";
    QTest::newRow("unknown option") << QStringList{"--fast"} << Words::Allowed << ArgumentsParse::Error
                                    << "Unknown option 'fast'.";
    QTest::newRow("missing value") << QStringList{"--level"} << Words::None << ArgumentsParse::Error
                                   << "Missing value after '--level'.";
    QTest::newRow("bad option beats help") << QStringList{"--help", "--fast"} << Words::None
                                           << ArgumentsParse::Error << "Unknown option 'fast'.";
}

void TestCommandLine::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(Words, words);
    QFETCH(ArgumentsParse, expected);
    QFETCH(QString, error);

    // A new parser for each row, so no option set by an earlier row is still there.
    QCommandLineParser parser;
    // The value name "N" is what makes --level expect a value; the other two are plain switches.
    parser.addOptions({{QStringLiteral("level"), QString(), QStringLiteral("N")},
                       {QStringLiteral("quiet"), QString()},
                       {QStringLiteral("help"), QString()}});
    QString seen;
    // QCommandLineParser skips the first entry as the program's name, so without "tool" the row's
    // first argument would be lost.
    QCOMPARE(parseArguments(parser, QStringList{"tool"} + arguments, words, &seen), expected);
    // For Ok and Help the row expects an empty string, so the error text must stay untouched or
    // empty.
    QCOMPARE(seen, error);
}

void TestCommandLine::wholeNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("low");
    QTest::addColumn<qint64>("high");
    QTest::addColumn<QString>("expected"); // empty: refused

    QTest::newRow("inside") << "25" << qint64(0) << qint64(100) << "25";
    QTest::newRow("at the low end") << "1" << qint64(1) << qint64(99) << "1";
    QTest::newRow("at the high end") << "99" << qint64(1) << qint64(99) << "99";
    QTest::newRow("below") << "0" << qint64(1) << qint64(99) << "";
    QTest::newRow("above") << "100" << qint64(1) << qint64(99) << "";
    QTest::newRow("negative") << "-1" << qint64(0) << qint64(100) << "";
    // 3000000000 exceeds 2147483647, the largest int. It has to be refused, not wrapped to a
    // negative number.
    QTest::newRow("past int") << "3000000000" << qint64(0) << qint64(std::numeric_limits<int>::max()) << "";
    // 4294967295 is the largest unsigned 32-bit value; accepting it needs 64-bit parsing and a
    // 64-bit result.
    QTest::newRow("largest seed") << "4294967295" << qint64(0) << qint64(4294967295) << "4294967295";
    // Refused as a whole, not cut down to 2.
    QTest::newRow("a fraction") << "2.5" << qint64(0) << qint64(100) << "";
    QTest::newRow("a word") << "soon" << qint64(0) << qint64(100) << "";
    QTest::newRow("empty") << "" << qint64(0) << qint64(100) << "";
}

void TestCommandLine::wholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(qint64, low);
    QFETCH(qint64, high);
    QFETCH(QString, expected);
    const auto value = wholeNumberIn(text, low, high);
    // An accepted 0 would print as "0", so it cannot be confused with a refusal.
    QCOMPARE(value ? QString::number(*value) : QString(), expected);
}

void TestCommandLine::numbers_data()
{
    QTest::addColumn<QString>("text");
    // From lets the low end itself through, Above does not: see the two rows for "0".
    QTest::addColumn<LowEnd>("lowEnd");
    QTest::addColumn<QString>("expected"); // within 0..1000; empty: refused

    QTest::newRow("a fraction") << "0.1" << LowEnd::Above << "0.1";
    QTest::newRow("the top") << "1000" << LowEnd::Above << "1000";
    QTest::newRow("over the top") << "1000.5" << LowEnd::From << "";
    QTest::newRow("zero from zero") << "0" << LowEnd::From << "0";
    QTest::newRow("zero above zero") << "0" << LowEnd::Above << "";
    QTest::newRow("negative") << "-3" << LowEnd::From << "";
    // Qt's number parsing accepts "inf" and "nan", so these must be refused by the range check and
    // not as unreadable text.
    QTest::newRow("infinite") << "inf" << LowEnd::From << "";
    // Comparisons with NaN are false, so a test such as value < low would let it pass. Both kinds
    // of low end are tried, as they may compare differently.
    QTest::newRow("not a number, from") << "nan" << LowEnd::From << "";
    QTest::newRow("not a number, above") << "nan" << LowEnd::Above << "";
    QTest::newRow("a word") << "loud" << LowEnd::From << "";
}

void TestCommandLine::numbers()
{
    QFETCH(QString, text);
    QFETCH(LowEnd, lowEnd);
    QFETCH(QString, expected);
    const auto value = numberIn(text, 0, 1000, lowEnd);
    // QString::number() gives six significant digits by default, enough for the accepted values
    // 0.1, 1000 and 0.
    QCOMPARE(value ? QString::number(*value) : QString(), expected);
}

QTEST_APPLESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
