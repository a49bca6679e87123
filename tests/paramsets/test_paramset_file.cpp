// The parameter-set file: what is written, what is read back, and every file that is refused.
#include "ParamSetFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// These three bytes are U+FEFF in UTF-8. As a QByteArray the mark can be joined to other data with
// + and its size used to skip it.
const QByteArray kBom = "\xEF\xBB\xBF";

// Parses data that should be accepted. A refusal is only logged and comes back as a file without
// rows, so a caller must compare the row count before it indexes into rows, or it reads past the
// end.
ParamSetFile parsed(const QByteArray &data)
{
    auto result = parseParamSet(data);
    if (const auto *error = std::get_if<QString>(&result))
        qWarning("refused: %s", qPrintable(*error));
    return std::holds_alternative<ParamSetFile>(result) ? std::get<ParamSetFile>(result) : ParamSetFile{};
}

} // namespace

// Each private slot is a test of its own. One with a partner named the same plus _data runs once
// for each row that partner adds, and fetches the columns by name.
class TestParamSetFile : public QObject
{
    Q_OBJECT
private slots:
    void writtenFileReadsBackTheSameRows()
    {
        // The first value has a decimal comma and must be quoted, the second row has quotes to
        // double and a negative address, and the third has a null value. A null QString equals an
        // empty one, so reading back "" passes.
        const QList<ParamSetRow> rows = {
            {QStringLiteral("测量与报警"), QStringLiteral("温度上限"), 20, QStringLiteral("12,5"), 0},
            {QStringLiteral("校准"), QStringLiteral("say \"hi\""), -3, QStringLiteral("a\"b"), 0},
            {QStringLiteral("p"), QStringLiteral("empty"), 7, QString(), 0},
        };
        // A fixed time lets the header line be compared exactly. Minute 5 and second 9 show that
        // single digits are padded with a zero.
        const QDateTime time(QDate(2026, 12, 16), QTime(17, 5, 9));
        const QByteArray data = writeParamSet({QStringLiteral("温湿度\n工具"), QStringLiteral("/dev/ttyUSB0"), time}, rows);
        QVERIFY(data.startsWith(kBom));
        // Splitting at LF leaves the CR at the end of each piece, which is why the expected lines
        // carry \r. The indexes below hold only because no row has a line break inside a field.
        const QList<QByteArray> lines = data.mid(kBom.size()).split('\n');
        QCOMPARE(lines[0], QStringLiteral("# appName=温湿度 工具\r").toUtf8()); // one line, always
        QCOMPARE(lines[1], QByteArray("# port=/dev/ttyUSB0\r"));
        QCOMPARE(lines[2], QByteArray("# time=2026-12-16 17:05:09\r"));
        QCOMPARE(lines[3], QByteArray("page,caption,addr,value\r"));
        QCOMPARE(lines[4], QStringLiteral("测量与报警,温度上限,20,\"12,5\"\r").toUtf8());
        // A quote inside a field is doubled and the field is wrapped in quotes, so a"b becomes
        // "a""b". The address -3 is written bare.
        QCOMPARE(lines[5], QByteArray("校准,\"say \"\"hi\"\"\",-3,\"a\"\"b\"\r"));

        const ParamSetFile file = parsed(data);
        QCOMPARE(file.rows.size(), 3);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(file.rows[i].page, rows[i].page);
            QCOMPARE(file.rows[i].caption, rows[i].caption);
            QCOMPARE(file.rows[i].addr, rows[i].addr);
            QCOMPARE(file.rows[i].value, rows[i].value);
        }
        QCOMPARE(file.rows[0].line, 5);
    }

    // Whatever a config's captions or a device's values hold, the program's own file gives the
    // same rows back: nothing read as a comment, a line end, a quote or a spreadsheet's guard.
    void everyTextReadsBack_data()
    {
        QTest::addColumn<QString>("text");
        // Encoded as UTF-8 this character gives the same bytes as the mark at the start of the
        // file, so it shows that the reader drops only that mark and not one inside a field.
        const QChar bom(0xFEFF);
        const QList<std::pair<const char *, QString>> texts = {
            {"leading hash", "#1 main"},
            {"hash alone", "#"},
            {"quotes", "say \"hi\""},
            {"a quote alone", "\""},
            {"comma", "a,b"},
            {"LF", "a\nb"},
            {"CR", "a\rb"},
            {"CR LF", "a\r\nb"},
            {"line break then hash", "a\n#b"},
            {"line end first", "\r\nx"},
            {"line end last", "x\n"},
            {"blanks at both ends", " x "},
            {"blank alone", " "},
            {"BOM-like character first", bom + QStringLiteral("x")},
            {"BOM-like character alone", QString(bom)},
            {"apostrophe first", "'x"},
            {"apostrophe before a formula", "'=1"},
            {"formula", "=HYPERLINK(\"http://x\",\"y\")"},
            {"plus", "+x"},
            {"minus", "-"},
            {"at", "@x"},
            {"Tab first", "\tx"},
            {"CR first", "\rx"},
            {"negative number", "-5"},
            {"infinity", "-Inf"},
            {"Chinese", "温度上限"},
        };
        for (const auto &[name, text] : texts)
            QTest::newRow(name) << text;
    }

    // Writes one text in every position and expects it back unchanged. The five rows have five
    // different addresses because a repeated address would be merged or refused, and the row count
    // would no longer match.
    void everyTextReadsBack()
    {
        QFETCH(QString, text);
        // The text as page, as caption and as value, alone and beside others.
        const QList<ParamSetRow> rows = {
            {text, text, 1, text, 0},
            {text, QStringLiteral("c"), 2, QStringLiteral("v"), 0},
            {QStringLiteral("p"), text, 3, QStringLiteral("v"), 0},
            {QStringLiteral("p"), QStringLiteral("c"), 4, text, 0},
            {QStringLiteral("#p"), text, 5, text, 0},
        };
        // The text also goes in as application name and port. A line break there must not end the
        // comment line, or the remainder would be taken for a header.
        const QByteArray data = writeParamSet({text, text, QDateTime::currentDateTime()}, rows);
        auto result = parseParamSet(data);
        // QFAIL leaves the slot, so std::get below is reached only when the result holds a file
        // and cannot throw.
        if (const auto *error = std::get_if<QString>(&result))
            QFAIL(qPrintable(*error));
        const ParamSetFile file = std::get<ParamSetFile>(result);
        QCOMPARE(file.rows.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(file.rows[i].page, rows[i].page);
            QCOMPARE(file.rows[i].caption, rows[i].caption);
            QCOMPARE(file.rows[i].addr, rows[i].addr);
            QCOMPARE(file.rows[i].value, rows[i].value);
        }
    }

    // Each row gives the file's bytes, then the addresses and the values expected from its rows,
    // in file order.
    void accepted_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<qint32>>("addrs");
        QTest::addColumn<QStringList>("values");

        QTest::newRow("no BOM, LF, no comments")
            << QByteArray("page,caption,addr,value\np,a,1,10\np,b,2,20\n") << QList<qint32>{1, 2}
            << QStringList{"10", "20"};
        // The + binds tighter than <<, so the mark and the text are joined first and enter the
        // data column as one array.
        QTest::newRow("BOM, CRLF, no final line end")
            << kBom + QByteArray("# x\r\npage,caption,addr,value\r\np,a,1,10\r\np,b,2,20") << QList<qint32>{1, 2}
            << QStringList{"10", "20"};
        // The CR LF inside the quotes belongs to the value and comes back as it is. It neither
        // ends the row nor becomes a bare LF.
        QTest::newRow("quoted comma and a line break in a value")
            << QByteArray("page,caption,addr,value\r\np,a,1,\"1,5\"\r\np,b,2,\"x\r\ny\"\r\n") << QList<qint32>{1, 2}
            << QStringList{"1,5", "x\r\ny"};
        // The header's names match in any case, and blank lines give no rows.
        QTest::newRow("header in capitals, blank lines")
            << QByteArray("PAGE,Caption,ADDR,Value\n\np,a,1,10\n\n") << QList<qint32>{1} << QStringList{"10"};
        // Address 24 comes twice with the value 240. The first row stays, in its place, and the
        // second adds nothing, so the addresses are 24 and 2.
        QTest::newRow("one address on two pages, same value: one parameter")
            << QByteArray("page,caption,addr,value\np,a,24,240\nq,a2,24,240\np,b,2,20\n")
            << QList<qint32>{24, 2} << QStringList{"240", "20"};
        // A spreadsheet or Python's csv module saving the set again drops the quotes the program
        // put around a text starting with "#": below the header such a line is still a row.
        QTest::newRow("a page caption starting with # without its quotes")
            << kBom + QByteArray("# appName=x\r\n# port=/dev/ttyUSB0\r\n# time=2026-12-16 17:05:09\r\n"
                                 "page,caption,addr,value\r\n")
                   + QStringLiteral("#A 主页,甲,1,999\r\n#,#b,2,#2\r\n").toUtf8()
            << QList<qint32>{1, 2} << QStringList{"999", "#2"};
        QTest::newRow("comments and blank lines above the header, a blank line among the rows")
            << QByteArray("\n# a\r\n\r\n# b\npage,caption,addr,value\n#p,a,1,10\n\np,b,2,20\n")
            << QList<qint32>{1, 2} << QStringList{"10", "20"};
    }

    void accepted()
    {
        QFETCH(QByteArray, data);
        QFETCH(QList<qint32>, addrs);
        QFETCH(QStringList, values);
        auto result = parseParamSet(data);
        if (const auto *error = std::get_if<QString>(&result))
            QFAIL(qPrintable(*error));
        const ParamSetFile file = std::get<ParamSetFile>(result);
        // Collecting the fields into lists lets one comparison cover count, order and content,
        // with no index that could run past the end.
        QList<qint32> gotAddrs;
        QStringList gotValues;
        for (const ParamSetRow &r : file.rows) {
            gotAddrs << r.addr;
            gotValues << r.value;
        }
        QCOMPARE(gotAddrs, addrs);
        QCOMPARE(gotValues, values);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("mentions"); // the message names these

        QTest::newRow("empty file") << QByteArray() << QStringList{"表头"};
        QTest::newRow("only comments") << QByteArray("# appName=x\n") << QStringList{"表头"};
        QTest::newRow("wrong header") << QByteArray("# c\npage,name,addr,value\n") << QStringList{"第 2 行"};
        QTest::newRow("truncated inside a row")
            << QByteArray("page,caption,addr,value\r\np,a,1,10\r\np,b,2") << QStringList{"第 3 行", "3 列"};
        QTest::newRow("truncated inside quotes")
            << QByteArray("page,caption,addr,value\r\np,a,1,10\r\np,b,2,\"1,") << QStringList{"第 3 行", "引号"};
        QTest::newRow("address not an integer")
            << QByteArray("page,caption,addr,value\np,a,x1,10\n") << QStringList{"第 2 行", "x1"};
        QTest::newRow("address in hexadecimal")
            << QByteArray("page,caption,addr,value\np,a,$1F,10\n") << QStringList{"第 2 行"};
        // The byte FF never occurs in UTF-8. The escape ends at the comma; a hexadecimal digit
        // straight after it would be read as part of the escape.
        QTest::newRow("not UTF-8") << QByteArray("page,caption,addr,value\np,\xff,1,10\n") << QStringList{"UTF-8"};
        QTest::newRow("a note below the header is a row")
            << QByteArray("# c\npage,caption,addr,value\np,a,1,10\n# note\n") << QStringList{"第 4 行", "1 列"};
        // The message must name both rows that disagree, with line, caption and value, though
        // another row stands between them.
        QTest::newRow("one address, two values")
            << QByteArray("page,caption,addr,value\np,温度修正,24,240\nq,b,2,20\n校准,温度修正2,24,241\n")
            << QStringList{"第 2 行", "第 4 行", "温度修正", "温度修正2", "240", "241"};
    }

    void refused()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, mentions);
        auto result = parseParamSet(data);
        // A failed QVERIFY returns from the slot, so an accepted file ends the test here and
        // std::get below never throws.
        QVERIFY(std::holds_alternative<QString>(result));
        const QString message = std::get<QString>(result);
        for (const QString &m : mentions)
            QVERIFY2(message.contains(m), qPrintable(message));
    }

    // On a MODBUS page an address is a register of that page's device: one parameter only with
    // the same page's row of that address.
    void ownPagesKeepTheirAddresses()
    {
        const QByteArray data = "page,caption,addr,value\np,a,24,240\nq,b,24,241\nr,c,24,240\n";
        QVERIFY(std::holds_alternative<QString>(parseParamSet(data)));
        // Naming q as a page with its own addresses takes its 241 out of the comparison with the
        // 240 of p and r. The same bytes were refused just above without that list.
        auto result = parseParamSet(data, {QStringLiteral("q")});
        if (const auto *error = std::get_if<QString>(&result))
            QFAIL(qPrintable(*error));
        const ParamSetFile file = std::get<ParamSetFile>(result);
        QCOMPARE(file.rows.size(), 2); // p and r share address 24; q's register 24 is its own
        QCOMPARE(file.rows[0].page, QStringLiteral("p"));
        QCOMPARE(file.rows[1].value, QStringLiteral("241"));
        // Being on the list does not lift the rule within the page itself: 240 and 241 for address
        // 24, both on q, are still refused.
        const QByteArray twice = "page,caption,addr,value\nq,a,24,240\nq,b,24,241\n";
        QVERIFY(std::holds_alternative<QString>(parseParamSet(twice, {QStringLiteral("q")})));
    }

    void anotherConfigsFileMatchesByAddress()
    {
        const ParamSetFile file = parsed("page,caption,addr,value\np,a,1,10\np,b,99,990\nq,c,24,240\n");
        // The list stands for another config's addresses. The file's 1 and 24 are in it and keep
        // their order, while 99 is not and is skipped. Address 2 has no row in the file and
        // appears in neither result.
        const ParamSetMatch m = matchAddresses(file.rows, {1, 2, 24});
        QCOMPARE(m.matched.size(), 2);
        QCOMPARE(m.matched[0].addr, 1);
        QCOMPARE(m.matched[1].addr, 24);
        QCOMPARE(m.skipped.size(), 1);
        QCOMPARE(m.skipped[0].addr, 99);
        QVERIFY(describeRow(m.skipped[0]).contains(QStringLiteral("第 3 行")));
    }

    // Far more than any device's set is refused before it is read, whatever its size tells.
    void tooLargeIsRefused_data()
    {
        QTest::addColumn<QString>("name"); // in the test's folder, or a path of its own
        QTest::addColumn<qint64>("size");  // -1: leave the file as it is
        QTest::addColumn<bool>("refused");
        // The limit itself is still accepted, and one byte more is refused. The values must have
        // the column's type, qint64, which is why the literals below are cast.
        QTest::newRow("at the limit") << "set.csv" << kMaxParamSetFileSize << false;
        QTest::newRow("one byte more") << "set.csv" << kMaxParamSetFileSize + 1 << true;
        QTest::newRow("32 MB") << "set.csv" << qint64(32'000'000) << true;
        // The device reports no useful size and never stops giving zeros, so the refusal has to
        // come from counting what is read.
        QTest::newRow("a device without a size") << "/dev/zero" << qint64(-1) << true;
    }

    void tooLargeIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        // QDir::filePath returns an absolute name unchanged, so /dev/zero stays itself while
        // set.csv lands in the temporary folder.
        const QString path = QDir(dir.path()).filePath(name);
        // The file lives only in this block. Its destructor closes it and flushes the data, which
        // must happen before readParamSetFile opens the same path.
        if (size >= 0) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One long comment line and a header, a valid set at any size; past that, zeros.
            const QByteArray header = "\npage,caption,addr,value\n";
            // The padding takes size minus the header's length, so comment and header together are
            // exactly size bytes. Only with valid content does the row at the limit prove that
            // size alone decides.
            if (size <= kMaxParamSetFileSize + 1)
                QVERIFY(f.write(QByteArray("#").leftJustified(size - header.size(), '#') + header) == size);
            else
                QVERIFY(f.resize(size));
        }
        const auto result = readParamSetFile(path);
        QCOMPARE(std::holds_alternative<QString>(result), refused);
        if (refused) {
            const QString message = std::get<QString>(result);
            QVERIFY2(message.contains(QStringLiteral("4 MiB")), qPrintable(message));
        }
    }

    void savingReplacesTheFileWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("set.csv"));
        QString error;
        QVERIFY(saveParamSet(path, "old", &error));
        QVERIFY(saveParamSet(path, "new", &error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"set.csv"}); // no temporary left

        // The folder named missing does not exist, so the save must return false and leave a
        // reason in error.
        QVERIFY(!saveParamSet(dir.filePath(QStringLiteral("missing/set.csv")), "x", &error));
        QVERIFY(!error.isEmpty());
    }
};

// No application object is created, so nothing tested here may depend on one. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestParamSetFile)
#include "test_paramset_file.moc"
