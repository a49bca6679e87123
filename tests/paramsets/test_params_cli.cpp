// serialdesk-params as a production line runs it: against serialdesk-device, and against a
// scripted peer that stays silent for one row or answers it late.
#include "BuiltProgram.h"
#include "ChildRun.h"
#include "ConfigXml.h"
#include "DeviceProcess.h"
#include "Files.h"
#include "SmallDisk.h"
#include "ParamPeer.h"
#include "ParamSetFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// SERIALDESK_EXAMPLES has to be a plain string literal from the build, because the preprocessor
// output is joined with "/config.xml" at compile time.
const QString kExampleConfig = QStringLiteral(SERIALDESK_EXAMPLES "/config.xml");

// Three rows for the scripted peer; address 2 stands on two pages.
const QByteArray kSmallConfig =
    "<KAVREL appName=\"small\" web=\"\"><COMM Port=\"\" Baud=\"9600\"/><NODE node1=\"\" node2=\"\" node3=\"\"/>"
    "<GROUP_DYNC><P caption=\"one\"><R caption=\"a\" hint=\"\" addr=\"1\"/><R caption=\"b\" hint=\"\" addr=\"2\"/>"
    "<R caption=\"c\" hint=\"\" addr=\"3\"/></P>"
    "<P caption=\"two\"><R caption=\"b again\" hint=\"\" addr=\"2\"/></P></GROUP_DYNC>"
    "<GROUP_FIX/><GROUP_AUTO/></KAVREL>";

// A range, options and a read-only row; address 1 stands on a second page with a narrower range.
const QByteArray kLimitedConfig =
    "<KAVREL appName=\"limited\" web=\"\"><COMM Port=\"\" Baud=\"9600\"/><NODE node1=\"\" node2=\"\" node3=\"\"/>"
    "<GROUP_DYNC><P caption=\"one\"><R caption=\"a\" hint=\"\" addr=\"1\" min=\"1\" max=\"8\"/>"
    "<R caption=\"p\" hint=\"\" addr=\"2\" options=\"0:无校验|1:奇校验|2:偶校验\"/>"
    "<R caption=\"v\" hint=\"\" addr=\"3\" readOnly=\"1\" max=\"10\"/></P>"
    "<P caption=\"two\"><R caption=\"a again\" hint=\"\" addr=\"1\" max=\"5\"/></P></GROUP_DYNC>"
    "<GROUP_FIX/><GROUP_AUTO/></KAVREL>";

// lang: the language of the messages, whatever the test's environment says; empty: the test's own.
ChildRun params(const QStringList &args, const QString &lang = QString(), const QString &stdoutFile = QString())
{
    ChildSetup setup;
    // An empty lang leaves setup.env as ChildSetup made it, so a test that compares messages word
    // for word in one language passes that language explicitly.
    if (!lang.isEmpty())
        setup.env = forcedLanguage(lang);
    // With an empty stdoutFile the output comes back in ChildRun::out, which the tests compare. A
    // path sends it there instead, as the /dev/full test needs.
    setup.stdoutFile = stdoutFile;
    return runChild(builtProgramPath(QStringLiteral("serialdesk-params")), args, setup);
}

// Keyed by address alone: a later row for the same address replaces the earlier one, so size()
// counts addresses, not rows. Register 10 and ASCII address 10 would fall together here, so tests
// that hold both compare text instead.
QHash<qint32, QString> valuesOf(const QByteArray &csv)
{
    QHash<qint32, QString> values;
    // parseParamSet returns a variant. Text it does not accept gives no ParamSetFile, get_if is
    // then null, and the caller sees an empty hash rather than a failure.
    auto parsed = parseParamSet(csv);
    if (const auto *file = std::get_if<ParamSetFile>(&parsed))
        for (const ParamSetRow &row : file->rows)
            values.insert(row.addr, row.value);
    return values;
}

} // namespace

// Each slot starts its own DeviceProcess or ParamPeer and hands its slavePath() to the program as
// --port, so no device state passes from one test to another. What they share is m_dir; a test
// writes its files there before it uses them, so the slots can run alone or in any order. Exit
// codes as the tests pin them: 0 for done or no difference, 1 for a difference or a row that
// failed, 2 when the run was refused or broken off.
class TestParamsCli : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object, so files stay between slots and data rows and names such
    // as set.csv are overwritten. The directory is removed with the object.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Returns a path and so cannot use QVERIFY, which contains a bare return. qFail records the
    // failure without leaving the function; the caller goes on with a path that may not exist.
    QString smallConfig()
    {
        const QString p = path(QStringLiteral("small.xml"));
        if (!writeFile(p, kSmallConfig))
            QTest::qFail("cannot write small.xml", __FILE__, __LINE__);
        return p;
    }

private slots:
    // One device process serves the whole chain, and each step builds on the state the step before
    // left: read, edit the file, diff, dry run, write, diff, read again, write again. Moving a
    // step changes what the later ones must report.
    void roundTripAgainstTheVirtualDevice()
    {
        DeviceProcess device;
        QVERIFY2(device.start({QStringLiteral("--config"), kExampleConfig}), qPrintable(device.errorString()));
        // The options stand before the command, and each run appends its command with that
        // command's own arguments.
        const QStringList common = {QStringLiteral("--config"), kExampleConfig, QStringLiteral("--port"),
                                    device.slavePath(), QStringLiteral("--baud"), QStringLiteral("9600")};
        const QString golden = path(QStringLiteral("golden.csv"));

        // With -o the set goes to the file, so standard output has to stay empty.
        ChildRun run = params(common + QStringList{QStringLiteral("read"), QStringLiteral("-o"), golden});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray()); // not a terminal, no --verbose: nothing
        const QByteArray data = readFile(golden);
        // The file opens with the UTF-8 byte order mark, followed directly by a comment line. The
        // hex escape ends at '#', which is no hex digit, so the literal holds exactly three mark
        // bytes.
        QVERIFY(data.startsWith("\xEF\xBB\xBF# appName="));
        QHash<qint32, QString> values = valuesOf(data);
        QCOMPARE(values.size(), 32); // 26 addresses and 6 registers of the MODBUS page
        QCOMPARE(values.value(24), QStringLiteral("240"));
        QCOMPARE(values.value(41), QStringLiteral("410"));
        QCOMPARE(values.value(302), QStringLiteral("500")); // float32 register pair, the device's start value
        // Address 24 stands on two pages: both rows are in the file.
        QCOMPARE(data.count(",24,240\r\n"), 2);

        // The golden set differs in two rows, one of them a value with a comma.
        QByteArray changed = data;
        // The value is 4,01. Its comma would split the field, so the CSV text needs quotes, and
        // the reports print it quoted as well. The leading comma and the line end in the pattern
        // keep it from matching part of another field.
        changed.replace(",40,400\r\n", ",40,\"4,01\"\r\n");
        // replace() changes each occurrence, so both rows of address 24 get -7. Changing just one
        // would give a single address two values within the set.
        changed.replace(",24,240\r\n", ",24,-7\r\n");
        QVERIFY(writeFile(golden, changed));

        run = params(common + QStringList{QStringLiteral("diff"), golden});
        // Exit code 1 means differences were found, as with the usual diff tool; the same set
        // gives 0 once it has been written.
        QCOMPARE(run.exitCode, 1);
        // Columns are caption, address, the device's value, the file's value. Address 24 is
        // reported once although the file has two rows for it.
        QCOMPARE(run.out, QStringLiteral("温度修正,24,240,-7\n温度增益,40,400,\"4,01\"\n").toUtf8());

        // The read-only register row is never written, and each write says so.
        const QString skipped = QStringLiteral("累计运行,306,只读，已跳过,25\n");
        run = params(common + QStringList{QStringLiteral("write"), golden, QStringLiteral("--dry-run")});
        // A dry run that finds differences still ends with 0, unlike diff. Its report has diff's
        // form, with the skipped read-only rows in front. The comma inside the skip text is the
        // full-width one, so that field needs no quotes.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, (skipped + QStringLiteral("温度修正,24,240,-7\n温度增益,40,400,\"4,01\"\n")).toUtf8());

        run = params(common + QStringList{QStringLiteral("write"), golden});
        QCOMPARE(run.exitCode, 0);
        // After a real write the third column holds the outcome instead of the device's old value.
        QCOMPARE(run.out, (skipped + QStringLiteral("温度修正,24,已写入,-7\n温度增益,40,已写入,\"4,01\"\n")).toUtf8());

        run = params(common + QStringList{QStringLiteral("diff"), golden});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());

        // Without -o the set goes to standard output. --page limits it to one page, whose three
        // addresses include both changed ones, so this reads the written values back from the
        // device through a fresh run.
        run = params(common + QStringList{QStringLiteral("read"), QStringLiteral("--page"), QStringLiteral("校准")});
        QCOMPARE(run.exitCode, 0);
        values = valuesOf(run.out);
        QCOMPARE(values.keys().size(), 3);
        QCOMPARE(values.value(40), QStringLiteral("4,01"));
        QCOMPARE(values.value(24), QStringLiteral("-7"));

        // Writing again finds nothing to do.
        run = params(common + QStringList{QStringLiteral("write"), golden});
        QCOMPARE(run.exitCode, 0);
        // The skip line appears even when there is nothing to write, since it depends on the row
        // being read-only and not on a difference.
        QCOMPARE(run.out, skipped.toUtf8());
    }

    // MODBUS pages (device 5 and 6) beside an ASCII page: the value column holds the shown value.
    void modbusPagesAgainstTheVirtualDevice()
    {
        // SERIALDESK_TESTDATA must name the test data directory. If it is unset the path is
        // relative to the working directory.
        const QString config =
            QDir(qEnvironmentVariable("SERIALDESK_TESTDATA")).filePath(QStringLiteral("config/modbus-params.xml"));
        DeviceProcess device;
        QVERIFY2(device.start({QStringLiteral("--config"), config, QStringLiteral("--frozen"), QStringLiteral("--stats")}),
                 qPrintable(device.errorString()));
        const QStringList common = {QStringLiteral("--config"), config, QStringLiteral("--port"), device.slavePath(),
                                    QStringLiteral("--baud"), QStringLiteral("9600")};
        const QString set = path(QStringLiteral("modbus.csv"));

        ChildRun run = params(common + QStringList{QStringLiteral("read"), QStringLiteral("-o"), set});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        const QByteArray data = readFile(set);
        // Cuts off the byte order mark and the comment lines before the header. If the header were
        // missing, indexOf gives -1, mid returns the whole text and the comparison below fails
        // with all of it shown.
        const QByteArray rows = data.mid(data.indexOf("page,caption"));
        // Rows follow the order of the configuration and end in CRLF. The four gain rows differ in
        // their byte order yet each shows 25, so a swapped order in the program or in the device
        // would show up here as another number.
        QCOMPARE(QString::fromUtf8(rows), QStringLiteral("page,caption,addr,value\r\n驱动,频率,10,200\r\n"
                                                         "驱动,偏置,11,-20\r\n驱动,计数,12,25\r\n驱动,位置,14,25\r\n"
                                                         "驱动,增益 ABCD,20,25\r\n驱动,增益 CDAB,22,25\r\n"
                                                         "驱动,增益 BADC,24,25\r\n驱动,增益 DCBA,26,25\r\n"
                                                         "驱动,模式,28,2\r\n驱动,地址,30,25\r\n风机,转速,0,25\r\n"
                                                         "面板,亮度,16,160\r\n"));

        QByteArray changed = data;
        // The patterns include the caption, so each one can hit only its own row; "10,200" alone
        // would say nothing about which page it belongs to.
        changed.replace("频率,10,200", "频率,10,123.45");
        changed.replace("位置,14,25", "位置,14,-1.5");
        // -22.75455 has no exact float32 form. The empty diff after the write shows that the value
        // read back from the register pair still counts as the one in the file.
        changed.replace("增益 CDAB,22,25", "增益 CDAB,22,-22.75455");
        // 4000000000 lies above the signed 32-bit limit of 2147483647 and below the unsigned one
        // of 4294967295, so it survives only if both registers are joined as an unsigned number.
        changed.replace("转速,0,25", "转速,0,4000000000");
        changed.replace("亮度,16,160", "亮度,16,7");
        changed.replace("模式,28,2", "模式,28,2.0"); // the same number: no difference
        QVERIFY(writeFile(set, changed));
        // Five rows for six edits: 2.0 against a held 2 is missing on purpose, because values are
        // compared as numbers and not as text.
        const QString differences = QStringLiteral("频率,10,200,123.45\n位置,14,25,-1.5\n增益 CDAB,22,25,-22.75455\n"
                                                   "转速,0,25,4000000000\n亮度,16,160,7\n");

        run = params(common + QStringList{QStringLiteral("diff"), set});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.out), differences);
        run = params(common + QStringList{QStringLiteral("write"), set, QStringLiteral("--dry-run")});
        QCOMPARE(run.exitCode, 0);
        // The dry run prints the same text as diff, with no skip lines in front.
        QCOMPARE(QString::fromUtf8(run.out), differences);
        // Nothing went out: the write below still finds every difference.

        run = params(common + QStringList{QStringLiteral("write"), set});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromUtf8(run.out),
                 QStringLiteral("频率,10,已写入,123.45\n位置,14,已写入,-1.5\n增益 CDAB,22,已写入,-22.75455\n"
                                "转速,0,已写入,4000000000\n亮度,16,已写入,7\n"));
        // The device now holds the five new values, so the same file that gave exit code 1 above
        // gives 0 and no output.
        run = params(common + QStringList{QStringLiteral("diff"), set});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());

        // A value no register holds stops the write before anything is sent.
        QByteArray between = changed;
        // Neighbouring values of this row are 0.01 apart, so 123.456 falls between 123.45 and
        // 123.46. The error is expected to name both, so that the operator can pick one.
        between.replace("频率,10,123.45", "频率,10,123.456");
        QVERIFY(writeFile(set, between));
        run = params(common + QStringList{QStringLiteral("write"), set});
        // Exit code 2, not 1: the set is refused as a whole, rather than one row failing on the
        // device.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("123.45") && run.err.contains("123.46"), run.err.constData());
        // Reads the page from the device to show that the refused set changed nothing: the value
        // of the earlier write is still there.
        run = params(common + QStringList{QStringLiteral("read"), QStringLiteral("--page"), QStringLiteral("驱动")});
        QVERIFY2(run.out.contains("频率,10,123.45\r\n"), run.out.constData());

        // A writeFunc="16" row goes out with function 16: the device refuses function 6 there, as
        // a strict device does, and counts every write it refused.
        changed.replace("模式,28,2.0", "模式,28,3");
        // Written from changed, which never got 123.456. The other rows already match the device,
        // so the mode row is the only one left to write and the only one reported.
        QVERIFY(writeFile(set, changed));
        run = params(common + QStringList{QStringLiteral("write"), set});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("模式,28,已写入,3\n"));
        // The device has to end before its log is read, so that the counters are complete. Exit
        // code 0 shows that it handled SIGTERM instead of being killed by it.
        QCOMPARE(device.stop(SIGTERM), 0);
        const QByteArray log = device.standardError();
        QVERIFY2(log.contains(" refused_writes=0 "), log.constData());
    }

    // Register 10 of a MODBUS page and address 10 of an ASCII page are two parameters: a set may
    // give them different values, and neither stands in for the other.
    void aRegisterAndAnAsciiAddressNeverMeet_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // diff's report, or a part of stderr for exit 2

        // Register 10 holds 200 and ASCII address 10 holds 100, ten times the address as the other
        // ASCII rows show. Both file values match the device, so nothing is reported. Keyed by the
        // number alone, the two rows would contradict each other.
        QTest::newRow("one number on both kinds of page, two values")
            << QByteArray("驱动,频率,10,200\r\n面板,对比度,10,100\r\n") << 0 << QString();
        // Address 16 belongs to the ASCII page, but the row names the MODBUS page. It must not be
        // matched across, so it counts as unknown and the error names page, caption and address.
        QTest::newRow("a register only an ASCII page has")
            << QByteArray("驱动,亮度,16,160\r\n") << 2 << QStringLiteral("驱动/亮度 (16)");
        // The reverse case: 12 is a register of the MODBUS page and no address of the ASCII page.
        QTest::newRow("an address only a MODBUS page has")
            << QByteArray("面板,计数,12,25\r\n") << 2 << QStringLiteral("面板/计数 (12)");
        // The configuration has no page of this name, so the page cannot decide. The address alone
        // finds the ASCII row, and 160 against 161 is an ordinary difference with exit code 1.
        QTest::newRow("an ASCII row saved under another page still matches by address")
            << QByteArray("旧页,亮度,16,161\r\n") << 1 << QStringLiteral("亮度,16,160,161\n");
        // Here the page and the register are the same, so 200 and 201 do contradict each other and
        // the set is refused.
        QTest::newRow("one register twice on its page, two values")
            << QByteArray("驱动,频率,10,200\r\n驱动,频率2,10,201\r\n") << 2 << QStringLiteral("201");
    }

    void aRegisterAndAnAsciiAddressNeverMeet()
    {
        QFETCH(QByteArray, rows);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QByteArray xml = readFile(
            QDir(qEnvironmentVariable("SERIALDESK_TESTDATA")).filePath(QStringLiteral("config/modbus-params.xml")));
        const QByteArray panel = QStringLiteral("<ROW caption=\"亮度\" hint=\"1~8\" addr=\"16\"/>").toUtf8();
        // replace() does nothing and reports nothing when the text is absent. Without this check a
        // changed test file would quietly leave the ASCII page without its address 10.
        QVERIFY(xml.contains(panel));
        xml.replace(panel, panel + QStringLiteral("<ROW caption=\"对比度\" hint=\"\" addr=\"10\"/>").toUtf8());
        const QString config = path(QStringLiteral("meet.xml"));
        QVERIFY(writeFile(config, xml));
        DeviceProcess device;
        // The device gets the extended configuration too; otherwise it would not know ASCII
        // address 10.
        QVERIFY2(device.start({QStringLiteral("--config"), config, QStringLiteral("--frozen")}),
                 qPrintable(device.errorString()));
        const QString set = path(QStringLiteral("meet.csv"));
        QVERIFY(writeFile(set, "page,caption,addr,value\r\n" + rows));
        const ChildRun run = params({QStringLiteral("--config"), config, QStringLiteral("--port"), device.slavePath(),
                                     QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("diff"), set});
        QCOMPARE(run.exitCode, exitCode);
        // The out column has two meanings: for exit code 2 a part of standard error, otherwise the
        // complete standard output, which may be empty.
        if (exitCode == 2)
            QVERIFY2(QString::fromUtf8(run.err).contains(out), run.err.constData());
        else
            QCOMPARE(QString::fromUtf8(run.out), out);
    }

    // A register the device does not have: its exception is named at the row, the rest is read.
    void anExceptionIsToldAtItsRow()
    {
        // Two configurations on purpose: the device runs with the unchanged one, the program with
        // a copy that has register 40 added. The device therefore lacks exactly the row the
        // program asks for last on that page.
        const QString deviceConfig =
            QDir(qEnvironmentVariable("SERIALDESK_TESTDATA")).filePath(QStringLiteral("config/modbus-params.xml"));
        QByteArray xml = readFile(deviceConfig);
        const QByteArray last = QStringLiteral("<ROW caption=\"地址\" hint=\"\" addr=\"30\"/>").toUtf8();
        QVERIFY(xml.contains(last));
        xml.replace(last, last + QStringLiteral("<ROW caption=\"备用\" hint=\"\" addr=\"40\"/>").toUtf8());
        const QString config = path(QStringLiteral("more.xml"));
        QVERIFY(writeFile(config, xml));
        DeviceProcess device;
        QVERIFY2(device.start({QStringLiteral("--config"), deviceConfig, QStringLiteral("--frozen")}),
                 qPrintable(device.errorString()));
        const ChildRun run = params({QStringLiteral("--config"), config, QStringLiteral("--port"), device.slavePath(),
                                     QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("read"),
                                     QStringLiteral("--page"), QStringLiteral("驱动")});
        // One refused row makes the exit code 1, while the rows that were read still reach
        // standard output.
        QCOMPARE(run.exitCode, 1);
        // Compared as a whole: one line for the one failed row. It appears without --verbose,
        // unlike a plain timeout, which leaves standard error empty in the muted row test.
        QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("备用 (40): 设备拒绝：异常 02（非法数据地址）\n"));
        QVERIFY2(run.out.contains("驱动,地址,30,25\r\n") && !run.out.contains(",40,"), run.out.constData());
    }

    // With --retries 1 a silent row is asked twice, 200 ms each time, and then given up so that
    // the next one gets its turn.
    void aMutedRowTimesOutAndTheRestIsRead()
    {
        ParamPeer peer;
        QVERIFY(peer.isValid());
        peer.setValue(1, "10");
        peer.setValue(2, "20");
        peer.setValue(3, "30");
        peer.mute(2);
        const ChildRun run = params({QStringLiteral("--config"), smallConfig(), QStringLiteral("--port"), peer.slavePath(),
                                QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--timeout"),
                                QStringLiteral("200"), QStringLiteral("--retries"), QStringLiteral("1"),
                                QStringLiteral("read")});
        QCOMPARE(run.exitCode, 1);
        const auto values = valuesOf(run.out);
        QCOMPARE(values.value(1), QStringLiteral("10"));
        QVERIFY(!values.contains(2)); // only what the device said goes into the file
        QCOMPARE(values.value(3), QStringLiteral("30"));
        // Address 2 stands on two pages but is asked only for its first try and its retry. Asking
        // per row instead of per address would add two more requests after $GETP=3#.
        QCOMPARE(peer.commands(), (QList<QByteArray>{"$GETP=1#", "$GETP=2#", "$GETP=2#", "$GETP=3#"}));
        QCOMPARE(run.err, QByteArray());
    }

    void aLateReplyIsNotTakenForTheNextRow()
    {
        ParamPeer peer;
        peer.setValue(1, "10");
        peer.setValue(2, "20");
        peer.setValue(3, "30");
        // Row 1 times out at 1000 ms and the line is quiet by 1050 ms; its answer comes at
        // 1300 ms, while row 2 (answered 500 ms after it was asked) is waiting.
        peer.delay(1, 1300);
        // Row 2 is asked at about 1050 ms and answered at about 1550 ms, so it is still open when
        // row 1's answer arrives at 1300 ms. With a quick answer here the late reply would find no
        // row to be mistaken for.
        peer.delay(2, 500);
        const ChildRun run = params({QStringLiteral("--config"), smallConfig(), QStringLiteral("--port"), peer.slavePath(),
                                QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--verbose"),
                                QStringLiteral("read")});
        // Row 1 was lost to its timeout, which makes the run a partial one; the late answer does
        // not repair it.
        QCOMPARE(run.exitCode, 1);
        const auto values = valuesOf(run.out);
        QVERIFY(!values.contains(1));
        QCOMPARE(values.value(2), QStringLiteral("20"));
        QCOMPARE(values.value(3), QStringLiteral("30"));
        // An ASCII reply carries its address, which is how $1=10 can be told from an answer to row
        // 2. It is logged as stray and its value is dropped.
        QVERIFY2(run.err.contains("stray reply $1=10"), run.err.constData());
    }

    // Every MODBUS answer comes 1.1 s after its request, the timeout is 1 s: register 70's late
    // answer must not become register 80's value, nor may a request meet an answer still owed.
    void aLateModbusAnswerIsNotTakenForTheNextRow()
    {
        ParamPeer peer;
        QVERIFY(peer.isValid());
        // Device address 1 answers after 1100 ms, which is 100 ms past the timeout passed below.
        peer.answerModbus(1, 1100);
        // Different values make a mix-up visible: if register 80 took the late answer it would
        // show 700. A MODBUS read answer carries no register number, so only the order in time can
        // tell the two apart.
        peer.setRegister(70, 700);
        peer.setRegister(80, 800);
        const QString config = path(QStringLiteral("late.xml"));
        QVERIFY(writeFile(config, configXml("<PAGE caption=\"驱动\" protocol=\"MODBUS\" equAddr=\"1\">"
                                            "<ROW caption=\"甲\" hint=\"\" addr=\"70\"/>"
                                            "<ROW caption=\"乙\" hint=\"\" addr=\"80\"/></PAGE>")));
        const ChildRun run = params({QStringLiteral("--config"), config, QStringLiteral("--port"), peer.slavePath(),
                                     QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--timeout"),
                                     QStringLiteral("1000"), QStringLiteral("read")});
        QCOMPARE(run.exitCode, 1);
        const auto values = valuesOf(run.out);
        QVERIFY2(!values.contains(80), qPrintable(values.value(80)));
        QVERIFY2(!values.contains(70), qPrintable(values.value(70)));
        // One request per register, with no retry. Together with the zero overlaps below, this
        // shows that the second request waited until the owed answer was in, although the first
        // row had already been given up.
        QCOMPARE(peer.modbusRequests(), 2);
        QCOMPARE(peer.overlaps(), 0);
    }

    // Page B's uint32 at 10 and page A's uint16 at 10 are one register 10: a set that gives it two
    // values is refused before anything is sent, one that agrees is taken.
    void aSetGivingARegisterTwoValuesIsRefused_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err"); // a part of stderr

        QTest::newRow("two values for register 10")
            << QByteArray("B,宽,10,327686\r\nA,窄,10,7\r\n") << 2
            << QStringLiteral("B/宽 (10) 与 第 3 行 A/窄 (10) 给设备 1 的寄存器 10 两个不同的值（5 与 7）");
        // 12.5 as float32 is 0x41480000: register 12 gets 0x4148 and register 13 gets 0. The other
        // row asks for 1 in register 13, so the overlap lies in the second register of the pair
        // and not at the row's own address.
        QTest::newRow("the float's second register")
            << QByteArray("A,窄,13,1\r\nB,浮,12,12.5\r\n") << 2 << QStringLiteral("寄存器 13 两个不同的值（1 与 0）");
    }

    void aSetGivingARegisterTwoValuesIsRefused()
    {
        QFETCH(QByteArray, rows);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        ParamPeer peer;
        QVERIFY(peer.isValid());
        // The peer would answer after 5 ms. The zero requests at the end therefore come from the
        // program's refusal and not from a peer that does not speak MODBUS.
        peer.answerModbus(1, 5);
        const QString config = path(QStringLiteral("shared.xml"));
        // Both pages talk to device 1, so they share its registers: 10 is also the first half of
        // the uint32, and 13 the second half of the float at 12.
        QVERIFY(writeFile(config, configXml("<PAGE caption=\"A\" protocol=\"MODBUS\" equAddr=\"1\">"
                                            "<ROW caption=\"窄\" hint=\"\" addr=\"10\"/>"
                                            "<ROW caption=\"窄2\" hint=\"\" addr=\"13\"/></PAGE>"
                                            "<PAGE caption=\"B\" protocol=\"MODBUS\" equAddr=\"1\">"
                                            "<ROW caption=\"宽\" hint=\"\" addr=\"10\" dataType=\"uint32\"/>"
                                            "<ROW caption=\"浮\" hint=\"\" addr=\"12\" dataType=\"float32\"/>"
                                            "</PAGE>")));
        const QString set = path(QStringLiteral("shared.csv"));
        QVERIFY(writeFile(set, "page,caption,addr,value\r\n" + rows));
        const QStringList common = {QStringLiteral("--config"), config, QStringLiteral("--port"), peer.slavePath(),
                                    QStringLiteral("--baud"), QStringLiteral("9600")};
        // The dry run must refuse what the write refuses, otherwise a script that checks with it
        // first would learn of the conflict too late.
        for (const QStringList &command : {QStringList{QStringLiteral("write"), set},
                                           QStringList{QStringLiteral("write"), set, QStringLiteral("--dry-run")}}) {
            const ChildRun run = params(common + command);
            QCOMPARE(run.exitCode, exitCode);
            QVERIFY2(QString::fromUtf8(run.err).contains(err), run.err.constData());
        }
        // Counted after both runs, so neither the write nor the dry run has even read a register.
        QCOMPARE(peer.modbusRequests(), 0);
    }

    // diff and write judge alike whether the device holds a file's value: a float register holding
    // -0 shows 0, and a set saying 0 is neither a difference nor rewritten.
    void diffAndWriteAgreeOnWhatTheDeviceHolds_data()
    {
        QTest::addColumn<QByteArray>("held");  // written first
        QTest::addColumn<QByteArray>("value"); // the file's then
        QTest::addColumn<QString>("diff");
        QTest::addColumn<QString>("write");

        QTest::newRow("-0 held, the file says 0") << QByteArray("-0") << QByteArray("0") << QString() << QString();
        // The comparison is not symmetrical: 0 held against -0 in the file is a difference and is
        // written, while -0 held against 0 is none. The write report ends in 0 because a register
        // holding -0 shows as 0.
        QTest::newRow("0 held, the file says -0")
            << QByteArray("0") << QByteArray("-0") << QStringLiteral("增益 ABCD,20,0,-0\n")
            << QStringLiteral("增益 ABCD,20,已写入,0\n");
        // Equal as numbers although the text differs, so neither command may act on it.
        QTest::newRow("1.5 held, the file says 1.50") << QByteArray("1.5") << QByteArray("1.50") << QString()
                                                      << QString();
    }

    void diffAndWriteAgreeOnWhatTheDeviceHolds()
    {
        QFETCH(QByteArray, held);
        QFETCH(QByteArray, value);
        QFETCH(QString, diff);
        QFETCH(QString, write);
        const QString config =
            QDir(qEnvironmentVariable("SERIALDESK_TESTDATA")).filePath(QStringLiteral("config/modbus-params.xml"));
        DeviceProcess device;
        QVERIFY2(device.start({QStringLiteral("--config"), config, QStringLiteral("--frozen")}),
                 qPrintable(device.errorString()));
        const QStringList common = {QStringLiteral("--config"), config, QStringLiteral("--port"), device.slavePath(),
                                    QStringLiteral("--baud"), QStringLiteral("9600")};
        const QString set = path(QStringLiteral("held.csv"));
        QVERIFY(writeFile(set, "page,caption,addr,value\r\n驱动,增益 ABCD,20," + held + "\r\n"));
        // Only brings the device to the held value, so just the exit code matters. It must
        // succeed, or the comparisons below would start from the device's own start value.
        ChildRun run = params(common + QStringList{QStringLiteral("write"), set});
        QCOMPARE(run.exitCode, 0);

        QVERIFY(writeFile(set, "page,caption,addr,value\r\n驱动,增益 ABCD,20," + value + "\r\n"));
        run = params(common + QStringList{QStringLiteral("diff"), set});
        QCOMPARE(QString::fromUtf8(run.out), diff);
        // The exit code follows from the report: an empty diff gives 0, anything else 1.
        QCOMPARE(run.exitCode, diff.isEmpty() ? 0 : 1);
        // Runs on the same device state as the diff above, since diff only reads. That is what
        // makes the two answers comparable.
        run = params(common + QStringList{QStringLiteral("write"), set});
        QCOMPARE(QString::fromUtf8(run.out), write);
        // A write ends with 0 both when it wrote the row and when there was nothing to do.
        QCOMPARE(run.exitCode, 0);
    }

    // Row a already matches, b cannot be read, c differs. Only b may turn the exit code to 1,
    // since differences alone leave a dry run at 0.
    void aDryRunFailsOnRowsItCannotRead()
    {
        ParamPeer peer;
        peer.setValue(1, "10");
        peer.setValue(2, "20");
        peer.setValue(3, "30");
        peer.mute(2);
        const QString set = path(QStringLiteral("set.csv"));
        // Plain LF line ends and no byte order mark or comment lines: a set written by hand is
        // accepted as well as one the program saved.
        QVERIFY(writeFile(set, "page,caption,addr,value\none,a,1,10\none,b,2,20\none,c,3,31\n"));
        const ChildRun run = params({QStringLiteral("--config"), smallConfig(), QStringLiteral("--port"), peer.slavePath(),
                                QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--timeout"),
                                QStringLiteral("200"), QStringLiteral("write"), set, QStringLiteral("--dry-run")});
        // A line script must not go on to the real write.
        QCOMPARE(run.exitCode, 1);
        // For the silent row the reason stands in the column of the device's value and the file's
        // value follows. Row a is not listed because 10 is already held.
        QCOMPARE(run.out, QStringLiteral("b,2,无应答,20\nc,3,30,31\n").toUtf8());
        // One request per row, since --retries is not given, and no $SETP among them.
        QCOMPARE(peer.commands(), (QList<QByteArray>{"$GETP=1#", "$GETP=2#", "$GETP=3#"}));
    }

    // The device goes away when the third row is asked: what was done before is kept and told.
    void aLostPortKeepsWhatWasDone_data()
    {
        QTest::addColumn<QStringList>("command"); // %F: the file
        QTest::addColumn<qint32>("lostAt");      // the address whose first request the device goes at
        QTest::addColumn<QByteArray>("out");     // standard output, or the file for read -o
        QTest::addColumn<QString>("left");       // the rows named as not done

        // The earlier content of the file. Its value 1 differs from the 10 the peer would give, so
        // an overwritten file cannot pass for an untouched one.
        const QByteArray old = "page,caption,addr,value\none,a,1,1\n";
        // Rows are joined with '|' for the comparison. The row on page two is expected too:
        // address 2 was read before the loss, and that one reading fills both rows.
        const QByteArray twoRead = "one,a,1,10|one,b,2,20|two,b again,2,20";
        QTest::newRow("read to standard output") << QStringList{"read"} << 3 << twoRead << "c (3)";
        QTest::newRow("read to a file") << QStringList{"read", "-o", "%F"} << 3 << twoRead << "c (3)";
        // With no value read there is nothing worth saving, so the old file must survive. Address
        // 2 is named once among the rows left, with the caption of its first page.
        QTest::newRow("nothing read: the file stays") << QStringList{"read", "-o", "%F"} << 1 << old
                                                      << "a (1), b (2), c (3)";
        // Rows 1 and 2 are written before the device goes at the first read of address 3, and
        // their lines must still be printed.
        QTest::newRow("write") << QStringList{"write", "%W"} << 3 << QByteArray("a,1,已写入,11|b,2,已写入,21")
                               << "c (3)";
    }

    void aLostPortKeepsWhatWasDone()
    {
        QFETCH(QStringList, command);
        QFETCH(qint32, lostAt);
        QFETCH(QByteArray, out);
        QFETCH(QString, left);
        ParamPeer peer;
        peer.setValue(1, "10");
        peer.setValue(2, "20");
        peer.setValue(3, "30");
        // The peer must not answer the request at which it hangs up; a reply already on its way
        // would count address 3 as read.
        peer.mute(lostAt);
        connect(&peer, &ParamPeer::commandReceived, &peer, [&](const QByteArray &line) {
            if (line == "$GETP=" + QByteArray::number(lostAt) + "#")
                peer.hangUp();
        });
        const QString file = path(QStringLiteral("lost.csv"));
        const QByteArray old = "page,caption,addr,value\none,a,1,1\n";
        // Written before the run, so that the case without any reading can tell a kept file from
        // one that was never made.
        QVERIFY(writeFile(file, old));
        const QString set = path(QStringLiteral("set.csv"));
        QVERIFY(writeFile(set, "page,caption,addr,value\none,a,1,11\none,b,2,21\none,c,3,31\n"));
        // Fills the placeholders in place, now that the paths are known; the data function runs
        // before the peer and the files exist.
        for (QString &a : command)
            a.replace(QLatin1String("%F"), file).replace(QLatin1String("%W"), set);
        const ChildRun run = params(QStringList{QStringLiteral("--config"), smallConfig(), QStringLiteral("--port"),
                                           peer.slavePath(), QStringLiteral("--baud"), QStringLiteral("9600")}
                               + command);
        // Losing the port gives 2 and not 1, even when some rows were done.
        QCOMPARE(run.exitCode, 2);
        const QByteArray got = command.contains(QStringLiteral("-o")) ? readFile(file) : run.out;
        if (out == old) {
            QCOMPARE(got, old);
        } else {
            // Reduces either kind of output to its data lines. The byte order mark stands before
            // the first '#', so that line needs a test of its own, and trimmed() takes the CR off
            // the CRLF ends.
            QByteArrayList lines;
            for (const QByteArray &l : got.split('\n'))
                if (!l.isEmpty() && !l.startsWith('#') && !l.startsWith("\xEF\xBB\xBF#") && !l.startsWith("page,"))
                    lines << l.trimmed();
            QCOMPARE(lines.join('|'), out);
        }
        const QStringList err = QString::fromUtf8(run.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Exactly two lines: the port failure, then the rows that were not done.
        QCOMPARE(err.size(), 2);
        QVERIFY2(err[0].contains(peer.slavePath()), run.err.constData()); // the port and why
        // The list is compared from the full-width colon to the end of the line, so one row too
        // many or too few fails the test.
        QVERIFY2(err[1].endsWith(QStringLiteral("：") + left), run.err.constData());
    }

    void aFullDiskKeepsTheOldSet()
    {
        SmallDisk disk;
        // Mounting can be impossible where the test runs. The test is then skipped with the reason
        // instead of being counted as failed.
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        const QString file = disk.filePath(QStringLiteral("unit42.csv"));
        const QByteArray old = "page,caption,addr,value\none,a,1,1\n";
        QVERIFY(writeFile(file, old));
        // Has to come after the old set is written, because afterwards the disk has no room for
        // it.
        QVERIFY(disk.fill());
        ParamPeer peer;
        peer.setValue(1, "10");
        peer.setValue(2, "20");
        peer.setValue(3, "30");
        // The language is forced to English because the check below looks for the system's English
        // error text.
        const ChildRun run = params({QStringLiteral("--config"), smallConfig(), QStringLiteral("--port"), peer.slavePath(),
                                QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("read"),
                                QStringLiteral("-o"), file},
                               QStringLiteral("en_US.UTF-8"));
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(file.toUtf8()) && run.err.contains("No space left on device"), run.err.constData());
        QCOMPARE(readFile(file), old);
        // Only the filler and the old set may remain. A partly written new set left beside them
        // would show up as a third name.
        QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files), (QStringList{"filler", "unit42.csv"}));
    }

    void standardOutputThatTakesNothingFails()
    {
        ParamPeer peer;
        peer.setValue(1, "10");
        peer.setValue(2, "20");
        peer.setValue(3, "30");
        // On Linux each write to /dev/full fails with "No space left on device". Buffered output
        // meets that error only when it is flushed, so the program has to check its output before
        // it decides on the exit code.
        const ChildRun run = params({QStringLiteral("--config"), smallConfig(), QStringLiteral("--port"), peer.slavePath(),
                                QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("read")},
                               QStringLiteral("en_US.UTF-8"), QStringLiteral("/dev/full"));
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith("serialdesk-params: ") && run.err.contains("No space left on device"),
                 run.err.constData());
    }

    void aWriteTheDeviceDoesNotTakeFails_data()
    {
        QTest::addColumn<QString>("writeAnswer"); // to $SETP: OK at once, an echo, nothing
        QTest::addColumn<int>("delayMs");         // of every answer
        // The answer claims success for both rows, yet row 2 keeps its value. Only reading back
        // can reveal that.
        QTest::newRow("OK at once") << "OK" << 0;
        // The echo comes after the read-back went out: it proves nothing.
        QTest::newRow("echo after 300 ms") << "echo" << 300;
        QTest::newRow("no answer to a write") << "none" << 0;
    }

    void aWriteTheDeviceDoesNotTakeFails()
    {
        QFETCH(QString, writeAnswer);
        QFETCH(int, delayMs);
        ParamPeer peer;
        peer.setValue(1, "10");
        peer.setValue(2, "20");
        // Address 2 keeps 20 whatever is written to it, while address 1 takes its value. The same
        // run so shows a success and a failure under each kind of answer.
        peer.refuseWrites(2);
        for (qint32 addr : {1, 2}) {
            peer.delay(addr, delayMs);
            // "OK" is what the peer sends without echoWrites. For the other two kinds the second
            // argument is the echo's delay, and -1 stands for no answer at all.
            if (writeAnswer != QLatin1String("OK"))
                peer.echoWrites(addr, writeAnswer == QLatin1String("echo") ? delayMs : -1);
        }
        const QString set = path(QStringLiteral("set.csv"));
        QVERIFY(writeFile(set, "page,caption,addr,value\none,a,1,11\none,b,2,21\n"));
        const ChildRun run = params({QStringLiteral("--config"), smallConfig(), QStringLiteral("--port"), peer.slavePath(),
                                QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("write"), set});
        QCOMPARE(run.exitCode, 1);
        // The outcome comes from the value read back and not from the answer to $SETP, so the
        // three data rows share this one report. For the failed row the last column holds 20,
        // which the device still has, and not the 21 from the file.
        QCOMPARE(run.out, QStringLiteral("a,1,已写入,11\nb,2,回读不符,20\n").toUtf8());
        QCOMPARE(peer.value(1), QByteArray("11"));
    }

    void writesHoldToTheRowsLimits_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("dryRun");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QStringList>("errMentions"); // empty: nothing on stderr
        QTest::addColumn<QList<QByteArray>>("sent");

        const QByteArray header = "page,caption,addr,value\n";
        // The skipped row leads the report although it stands last in the file. Each written
        // address takes three commands: read the old value, set, read back. Address 3 does not
        // occur among them, and its 99 is above the row's max of 10 without being refused.
        QTest::newRow("within every limit; the read-only row skipped, never sent")
            << header + "one,a,1,4\none,p,2,1\none,v,3,99\n" << false << 0
            << QStringLiteral("v,3,只读，已跳过,99\na,1,已写入,4\np,2,已写入,1\n").toUtf8() << QStringList()
            << QList<QByteArray>{"$GETP=1#", "$SETP=1,4#", "$GETP=1#", "$GETP=2#", "$SETP=2,1#", "$GETP=2#"};
        // The valid row for address 2 comes first in the file and is still not sent: the limits
        // are checked for the whole set before the port sees a command.
        QTest::newRow("above the range: nothing of the set is sent")
            << header + "one,p,2,1\none,a,1,9\n" << false << 2 << QByteArray()
            << QStringList{"one/a (1)", "9", "1～8"} << QList<QByteArray>{};
        // 6 fits 1 to 8 on page one, but address 1 also stands on page two with a max of 5. Both
        // rows mean the same parameter, so the narrower limit counts too. That row has no min,
        // hence the message "≤ 5".
        QTest::newRow("within its own row's range, above the other page's row")
            << header + "one,a,1,6\n" << false << 2 << QByteArray() << QStringList{"≤ 5"} << QList<QByteArray>{};
        // 3 is none of the options 0, 1 and 2, and 0 lies below the min of 1. Both must be named
        // at once, so that the operator need not correct the set one row at a time.
        QTest::newRow("not an option, every refused row named in the one line")
            << header + "one,p,2,3\none,a,1,0\n" << false << 2 << QByteArray()
            << QStringList{"one/p (2)", "2 偶校验", "one/a (1)"} << QList<QByteArray>{};
        QTest::newRow("a dry run refuses what the write would")
            << header + "one,a,1,abc\n" << true << 2 << QByteArray() << QStringList{"abc"} << QList<QByteArray>{};
        // With the read-only row as the only one, nothing is left to do: the device is not even
        // read, and the exit code is 0.
        QTest::newRow("a read-only row outside its range is skipped, not refused")
            << header + "one,v,3,99\n" << false << 0 << QStringLiteral("v,3,只读，已跳过,99\n").toUtf8()
            << QStringList() << QList<QByteArray>{};
    }

    void writesHoldToTheRowsLimits()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, dryRun);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QStringList, errMentions);
        QFETCH(QList<QByteArray>, sent);
        ParamPeer peer;
        QVERIFY(peer.isValid());
        // The start values differ from those in the valid set (1 against 4, 0 against 1); an equal
        // value would not be written and the expected commands would not match.
        peer.setValue(1, "1");
        peer.setValue(2, "0");
        peer.setValue(3, "7");
        const QString config = path(QStringLiteral("limited.xml"));
        const QString set = path(QStringLiteral("limited.csv"));
        QVERIFY(writeFile(config, kLimitedConfig));
        QVERIFY(writeFile(set, file));
        QStringList args = {QStringLiteral("--config"), config, QStringLiteral("--port"), peer.slavePath(),
                            QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("write"), set};
        if (dryRun)
            args << QStringLiteral("--dry-run");
        // Forced to Chinese because the expected texts are Chinese, whatever language the build
        // machine uses.
        const ChildRun run = params(args, QStringLiteral("zh_CN.UTF-8"));
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, out);
        if (errMentions.isEmpty()) {
            QCOMPARE(run.err, QByteArray());
        } else {
            // One line end in total: several refused rows must share a single line, which a
            // calling script can show as it is.
            QVERIFY2(run.err.startsWith("serialdesk-params: ") && run.err.count('\n') == 1, run.err.constData());
            for (const QString &mention : errMentions)
                QVERIFY2(QString::fromUtf8(run.err).contains(mention), run.err.constData());
        }
        // The complete list in order, so an additional read fails the test just as a missing write
        // does.
        QCOMPARE(peer.commands(), sent);
        QCOMPARE(peer.value(3), QByteArray("7"));
    }

    void errorsStopWithOneLine_data()
    {
        QTest::addColumn<QStringList>("args"); // %C config, %P port, %F file
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("mentions");

        // The valid options of a run. A row with base adds its command; a row that breaks one of
        // these options spells out its own list.
        const QStringList base = {"--config", "%C", "--port", "%P", "--baud", "9600"};
        QTest::newRow("no command") << base << QByteArray() << "read";
        QTest::newRow("unknown command") << base + QStringList{"dump"} << QByteArray() << "dump";
        QTest::newRow("unknown option") << base + QStringList{"read", "--fast"} << QByteArray() << "fast";
        QTest::newRow("write without a file") << base + QStringList{"write"} << QByteArray() << "write";
        QTest::newRow("no port") << QStringList{"--config", "%C", "--baud", "9600", "read"} << QByteArray() << "--port";
        QTest::newRow("bad baud") << QStringList{"--config", "%C", "--port", "%P", "--baud", "fast", "read"}
                                  << QByteArray() << "fast";
        // 0 is a number but no usable timeout, so it must be refused and not taken as "do not
        // wait".
        QTest::newRow("bad timeout") << base + QStringList{"--timeout", "0", "read"} << QByteArray() << "timeout";
        QTest::newRow("no such page") << base + QStringList{"read", "--page", "nope"} << QByteArray() << "nope";
        QTest::newRow("config missing")
            << QStringList{"--config", "/nonexistent/config.xml", "--port", "%P", "--baud", "9600", "read"}
            << QByteArray() << "/nonexistent/config.xml";
        // A bad config is reported, not the port that would not open after it.
        QTest::newRow("config faulty, checked before the port")
            << QStringList{"--config", "%F", "--port", "/nonexistent/tty", "--baud", "9600", "read"}
            << QByteArray("<KAVREL appName=\"x\" web=\"\"><COMM Port=\"\" Baud=\"9600\"/><NODE node1=\"\" node2=\"\" node3=\"\"/>"
                          "<GROUP_DYNC><P caption=\"p\"><R caption=\"r\" hint=\"\" addr=\"zz\"/></P></GROUP_DYNC>"
                          "</KAVREL>")
            << "zz";
        QTest::newRow("port missing")
            << QStringList{"--config", "%C", "--port", "/nonexistent/tty", "--baud", "9600", "read"} << QByteArray()
            << "/nonexistent/tty";
        QTest::newRow("file missing") << base + QStringList{"diff", "/nonexistent/set.csv"} << QByteArray()
                                      << "/nonexistent/set.csv";
        QTest::newRow("file truncated") << base + QStringList{"diff", "%F"}
                                        << QByteArray("page,caption,addr,value\none,a,1,\"1") << "第 2 行";
        QTest::newRow("file for addresses the config lacks")
            << base + QStringList{"write", "%F"} << QByteArray("page,caption,addr,value\nx,z,99,1\n") << "99";
        // The first data row is valid and the second is not. Nothing may be sent for either, which
        // the check on the peer's commands covers.
        QTest::newRow("file value with a blank")
            << base + QStringList{"write", "%F"} << QByteArray("page,caption,addr,value\none,a,1,11\none,c,3,1 2\n")
            << "空格";
        QTest::newRow("file value empty")
            << base + QStringList{"write", "%F"} << QByteArray("page,caption,addr,value\none,a,1,\n") << "不能为空";
        // A value must not end the command and send the rest as commands of their own.
        QTest::newRow("file value with a line end and a command")
            << base + QStringList{"write", "%F"}
            << QByteArray("page,caption,addr,value\none,a,1,11\none,c,3,\"1#\r\n$FACTORY\"\n") << "第 3 行";
        // Commands end at '#'. Sent unchecked, this value would go out as $SETP=3,8# followed by a
        // separate $SETP=1,0#, which writes an address the set never names.
        QTest::newRow("file value with a second write")
            << base + QStringList{"write", "%F"} << QByteArray("page,caption,addr,value\none,c,3,\"8#$SETP=1,0\"\n")
            << "#";
        // The tab is refused in a dry run as well, so the check of the values does not depend on
        // really writing.
        QTest::newRow("file value with a control character")
            << base + QStringList{"write", "%F", "--dry-run"} << QByteArray("page,caption,addr,value\none,c,3,1\t2\n")
            << "控制字符";
        // Far beyond any device's set: refused before it is read.
        QTest::newRow("file too large")
            << base + QStringList{"diff", "%F"}
            << QByteArray("page,caption,addr,value\n").leftJustified(kMaxParamSetFileSize + 1, '#') << "4 MiB";
    }

    void errorsStopWithOneLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, file);
        QFETCH(QString, mentions);
        ParamPeer peer;
        peer.setValue(1, "10");
        peer.setValue(3, "30");
        const QString filePath = path(QStringLiteral("input"));
        // Written for each data row, also when it is empty, so no content of the previous row
        // remains. The oversized set is padded to one byte above kMaxParamSetFileSize, which tests
        // the limit itself.
        QVERIFY(writeFile(filePath, file));
        const QString config = smallConfig();
        for (QString &a : args)
            a.replace(QLatin1String("%C"), config).replace(QLatin1String("%P"), peer.slavePath())
                .replace(QLatin1String("%F"), filePath);
        const ChildRun run = params(args);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        // One line, closed by its line end. This also holds for the values that contain line ends
        // or control characters: quoting them raw in the message would break it.
        QVERIFY2(run.err.startsWith("serialdesk-params: ") && run.err.count('\n') == 1
                     && run.err.endsWith('\n'),
                 run.err.constData());
        QVERIFY2(QString::fromUtf8(run.err).contains(mentions), run.err.constData());
        QCOMPARE(peer.commands(), QList<QByteArray>()); // nothing was sent
    }

    void messagesFollowTheDesktopLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("message");
        QTest::newRow("English") << "en_US.UTF-8" << "missing command: read, write or diff";
        QTest::newRow("Chinese") << "zh_CN.UTF-8" << "缺少命令：read、write 或 diff";
        // Only English gets the English text here; the C locale and German both fall back to
        // Chinese.
        QTest::newRow("C locale") << "C.UTF-8" << "缺少命令：read、write 或 diff";
        QTest::newRow("other language") << "de_DE.UTF-8" << "缺少命令：read、write 或 diff";
    }

    void messagesFollowTheDesktopLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, message);
        // The configuration does not exist and /dev/null is no serial port, yet the missing
        // command is what gets reported: the command line is checked before either is opened. That
        // keeps the test free of a device.
        const ChildRun run = params({QStringLiteral("--config"), QStringLiteral("/nonexistent.xml"), QStringLiteral("--port"),
                                QStringLiteral("/dev/null"), QStringLiteral("--baud"), QStringLiteral("9600")},
                               lang);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("serialdesk-params: ") + message + QLatin1Char('\n'));
    }

    void helpIsNoError()
    {
        // Works without --config and --port, which a real command needs, and prints to standard
        // output since help was asked for.
        const ChildRun run = params({QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("diff FILE"));
    }
};

QTEST_GUILESS_MAIN(TestParamsCli)
#include "test_params_cli.moc"
