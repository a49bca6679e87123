#include "Csv.h"

#include <QTest>

class TestCsv : public QObject
{
    Q_OBJECT
private slots:
    void writesFieldsAsSpreadsheetsRead_data();
    void writesFieldsAsSpreadsheetsRead();
    void readsBackWhatItWrites();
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
    const QList<QStringList> rows{{"page", "caption", "addr", "value"},
                                  {"参数", "a,b", "1", "say \"x\""},
                                  {"", "multi\nline", "2", ""}};
    QByteArray file = csv::utf8Bom();
    for (const QStringList &r : rows)
        file += csv::line(r);
    const auto parsed = csv::parse(file);
    QVERIFY(std::holds_alternative<QList<csv::Record>>(parsed));
    const auto records = std::get<QList<csv::Record>>(parsed);
    QCOMPARE(records.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(records.at(i).fields, rows.at(i));
    QCOMPARE(records.at(2).line, 3);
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
    QTest::newRow("comments skipped") << QByteArray("# app, \"x\nh\n#c\nv\n") << QList<QStringList>{{"h"}, {"v"}}
                                      << QList<int>{2, 4};
    QTest::newRow("hash inside a record is data") << QByteArray("a,#b\n") << QList<QStringList>{{"a", "#b"}}
                                                  << QList<int>{1};
    QTest::newRow("quoted line break counts lines")
        << QByteArray("\"a\r\nb\",c\nd\n") << QList<QStringList>{{"a\r\nb", "c"}, {"d"}} << QList<int>{1, 3};
    QTest::newRow("empty quoted field") << QByteArray("\"\",x\n") << QList<QStringList>{{"", "x"}} << QList<int>{1};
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
