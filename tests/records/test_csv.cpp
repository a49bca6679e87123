/*
 * Checks CSV writing and reading against each other and against fixed bytes. csv::row() quotes
 * fields and puts an apostrophe before text a spreadsheet could run as a formula; csv::line() adds
 * UTF-8 encoding and CR LF. csv::parse() undoes both and returns either the records, each with the
 * line it starts on, or a ParseError. Because of that variant, the tests check which alternative
 * is present before calling std::get. One test goes through ValueRecorder and a temporary file to
 * show that recordings get the same treatment.
 */
#include "Csv.h"
#include "Files.h"
#include "ValueRecorder.h"

#include <QTemporaryDir>
#include <QTest>

#include <limits>

class TestCsv : public QObject
{
    Q_OBJECT
private slots:
    void writesFieldsAsSpreadsheetsRead_data();
    void writesFieldsAsSpreadsheetsRead();
    void readsBackWhatItWrites();
    void recordingsAreGuardedToo();
    void parses_data();
    void parses();
    void refuses_data();
    void refuses();
};

void TestCsv::writesFieldsAsSpreadsheetsRead_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringList{"a", "12", "温度"} << "a,12,温度";
    QTest::newRow("comma") << QStringList{"1,5", "x"} << "\"1,5\",x";
    QTest::newRow("quote") << QStringList{"say \"hi\""} << "\"say \"\"hi\"\"\"";
    QTest::newRow("line break") << QStringList{"a\nb", "c\rd"} << "\"a\nb\",\"c\rd\"";
    QTest::newRow("empty cells") << QStringList{"", "x", ""} << ",x,";
    // Without the quotes the line would be empty, and parse() skips blank lines, so the record
    // would vanish.
    QTest::newRow("one empty cell is not a blank line") << QStringList{""} << "\"\"";
    // Text a spreadsheet would run as a formula gets an apostrophe; numbers stay numbers.
    QTest::newRow("formula") << QStringList{"=1+1", "=cmd|' /C calc'!A0"} << "'=1+1,'=cmd|' /C calc'!A0";
    // The apostrophe goes inside the quotes, before the equals sign; the field is quoted for its
    // comma and quotes, and inner quotes are doubled.
    QTest::newRow("formula with quotes and a comma")
        << QStringList{"=HYPERLINK(\"http://x\",\"y\")"} << "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"";
    QTest::newRow("other starters") << QStringList{"+a", "-x", "-", "@SUM(A1)", "\tx"} << "'+a,'-x,'-,'@SUM(A1),'\tx";
    QTest::newRow("CR first") << QStringList{"\rx"} << "\"'\rx\"";
    QTest::newRow("signed numbers stay numbers")
        << QStringList{"-5", "+12", "1e-3", "-0.5", "-.5", "+1.5E+10"} << "-5,+12,1e-3,-0.5,-.5,+1.5E+10";
    // +Inf and -Inf begin like numbers but aren't, so they are guarded. -12,5 fails as a number
    // because of its comma, which also calls for quotes.
    QTest::newRow("what a NaN or an infinity records as is text")
        << QStringList{"NaN", "+Inf", "-Inf", "-12,5"} << "NaN,'+Inf,'-Inf,\"'-12,5\"";
    // An apostrophe at the start gets a second one, because parse() takes one off: 'a is written
    // ''a and reads back as 'a.
    QTest::newRow("an apostrophe of its own is kept") << QStringList{"'a", "'"} << "''a,''";
    // Unquoted, a leading hash could read as a comment and a leading U+FEFF as a BOM, so such
    // fields are quoted.
    QTest::newRow("leading hash, BOM-like character, outer blanks")
        << QStringList{"#1", QString(QChar(0xFEFF)) + "x", " a", "b "} << "\"#1\",\"\uFEFFx\",\" a\",\"b \"";
}

void TestCsv::writesFieldsAsSpreadsheetsRead()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, expected);
    QCOMPARE(csv::row(fields), expected);
    QCOMPARE(csv::line(fields), expected.toUtf8() + "\r\n");
}

void TestCsv::readsBackWhatItWrites()
{
    const QList<QStringList> rows{{QString(QChar(0xFEFF)) + "first", "caption", "addr", "value"},
                                  {"参数", "a,b", "1", "say \"x\""},
                                  {"", "multi\nline", "2", ""},
                                  {""},
                                  {"#1 main", "'=1", "-Inf", "''"}};
    // With the BOM a recorder writes, and without: a leading U+FEFF stays the field's.
    for (const QByteArray &start : {csv::utf8Bom(), QByteArray()}) {
        QByteArray file = start;
        for (const QStringList &r : rows)
            file += csv::line(r);
        // The hash is set as the comment mark, so the last row, which starts with #1 main,
        // survives only thanks to its quotes.
        const auto parsed = csv::parse(file, csv::Options{QLatin1Char('#')});
        QVERIFY(std::holds_alternative<QList<csv::Record>>(parsed));
        const auto records = std::get<QList<csv::Record>>(parsed);
        // The sizes must match before the loop, since a failed QCOMPARE leaves the test and at(i)
        // needs a valid index.
        QCOMPARE(records.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(records.at(i).fields, rows.at(i));
        // Lines count from 1. Two one-line records come before this one, and the line break inside
        // its own field doesn't move its start.
        QCOMPARE(records.at(2).line, 3);
    }
}

void TestCsv::recordingsAreGuardedToo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values.csv"));
    ValueRecorder recorder;
    QVERIFY(recorder.start(path, {ValueRecorder::columnName(QStringLiteral("=HYPERLINK(\"http://x\")"), QString()),
                                  QStringLiteral("@a"), QStringLiteral("b"), QStringLiteral("c")}));
    const double inf = std::numeric_limits<double>::infinity();
    // Four values for the four named columns; the time fills a first column that the recorder adds
    // to the header itself.
    QVERIFY(recorder.record(QDateTime(QDate(2026, 12, 17), QTime(9, 0)), {-inf, inf, -5.0, -0.001}));
    recorder.stop();
    const QByteArray data = readFile(path);
    QCOMPARE(QString::fromUtf8(data.mid(csv::utf8Bom().size())),
             QStringLiteral("时间,\"'=HYPERLINK(\"\"http://x\"\")\",'@a,b,c\r\n"
                            "2026-12-17T09:00:00.000,'-Inf,'+Inf,-5,-0.001\r\n"));
}

void TestCsv::parses_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("LF ends") << QByteArray("a,b\nc,d\n") << QList<QStringList>{{"a", "b"}, {"c", "d"}}
                             << QList<int>{1, 2};
    QTest::newRow("CRLF, no final end") << QByteArray("a,b\r\nc,d") << QList<QStringList>{{"a", "b"}, {"c", "d"}}
                                        << QList<int>{1, 2};
    QTest::newRow("BOM dropped") << QByteArray("\xEF\xBB\xBFx,y\n") << QList<QStringList>{{"x", "y"}}
                                 << QList<int>{1};
    QTest::newRow("blank lines skipped") << QByteArray("\na\n\r\nb\n") << QList<QStringList>{{"a"}, {"b"}}
                                         << QList<int>{2, 4};
    // A comment line is dropped without looking at its quotes; otherwise the lone quote in it
    // would make the data invalid.
    QTest::newRow("comments skipped") << QByteArray("# app, \"x\nh\n#c\nv\n") << QList<QStringList>{{"h"}, {"v"}}
                                      << QList<int>{2, 4};
    QTest::newRow("hash inside a record is data") << QByteArray("a,#b\n") << QList<QStringList>{{"a", "#b"}}
                                                  << QList<int>{1};
    QTest::newRow("quoted line break counts lines")
        << QByteArray("\"a\r\nb\",c\nd\n") << QList<QStringList>{{"a\r\nb", "c"}, {"d"}} << QList<int>{1, 3};
    QTest::newRow("empty quoted field") << QByteArray("\"\",x\n") << QList<QStringList>{{"", "x"}} << QList<int>{1};
    QTest::newRow("the writer's apostrophe is taken off, quoted or not")
        << QByteArray("'=1,\"'-x,y\",''a,'\n") << QList<QStringList>{{"=1", "-x,y", "'a", ""}} << QList<int>{1};
    QTest::newRow("a spreadsheet's save without it reads as it stands")
        << QByteArray("=1,-x\n") << QList<QStringList>{{"=1", "-x"}} << QList<int>{1};
}

void TestCsv::parses()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QList<int>, lines);
    const auto parsed = csv::parse(data, csv::Options{QLatin1Char('#')});
    QVERIFY(std::holds_alternative<QList<csv::Record>>(parsed));
    const auto records = std::get<QList<csv::Record>>(parsed);
    QCOMPARE(records.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(records.at(i).fields, rows.at(i));
        QCOMPARE(records.at(i).line, lines.at(i));
    }
}

void TestCsv::refuses_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("line");
    // C0 AF is not valid UTF-8. The error is reported for the data as a whole, so its line is 0.
    QTest::newRow("not UTF-8") << QByteArray("a,\xC0\xAF\n") << int(csv::ParseError::NotUtf8) << 0;
    QTest::newRow("quote inside a field") << QByteArray("ok\nab\"c\n") << int(csv::ParseError::QuoteInsideField)
                                          << 2;
    QTest::newRow("text after the closing quote")
        << QByteArray("\"ab\"c\n") << int(csv::ParseError::TextAfterQuote) << 1;
    QTest::newRow("truncated inside quotes") << QByteArray("a\n\"b,c\nd") << int(csv::ParseError::QuoteNotClosed)
                                             << 2;
}

void TestCsv::refuses()
{
    QFETCH(QByteArray, data);
    QFETCH(int, kind);
    QFETCH(int, line);
    const auto parsed = csv::parse(data);
    QVERIFY(std::holds_alternative<csv::ParseError>(parsed));
    const auto error = std::get<csv::ParseError>(parsed);
    QCOMPARE(int(error.kind), kind);
    QCOMPARE(error.line, line);
    QVERIFY(!csv::describe(error).isEmpty());
}

QTEST_GUILESS_MAIN(TestCsv)
#include "test_csv.moc"
