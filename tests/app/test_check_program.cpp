// serialdesk --check FILE: every fault and warning of a config, one "FILE:LINE:COLUMN: message" a
// line, then a summary; 0 sound (warnings or not; with --strict warnings give 1), 1 faults, 2
// unreadable or a bad argument. Run as a child without a display.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What one run of the program left behind: check() fills it and the test slots compare it with
// their data rows.
struct Run
{
    // Stays -1 when the child does not start, crashes or outlasts the wait, so such a run matches
    // none of the expected statuses 0, 1 and 2.
    int exitCode = -1;
    // Standard output cut at newlines with the empty pieces dropped, so the newline after the last
    // line adds no entry.
    QStringList out;
    QString err;
};

// The header and one page of each group; line numbers below refer to this text.
const char kConfig[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<KAVREL appName="校验" web="https://example.com">
  <COMM Port="COM3" Baud="9600"/>
  <NODE node1="a" node2="b" node3="c"/>
  <GROUP_DYNC>
    <PAGE caption="参数">
      <ITEM caption="校验方式" hint="" addr="3" options="0:无校验|1:奇校验|2:偶校验"/>
      <ITEM caption="亮度" hint="1-8" addr="34" min="1" max="8"/>
    </PAGE>
  </GROUP_DYNC>
  <GROUP_FIX>
    <PAGE caption="命令">
      <ITEM caption="保存" hint="" cmdStr="$SAVE#"/>
    </PAGE>
  </GROUP_FIX>
  <GROUP_AUTO>
    <PAGE caption="实时" protocol="MODBUS" equAddr="1" startReg="0" regLen="2">
      <ITEM caption="温度" hint="" addr="0" constA="0" constM="0.1" unit="℃"/>
    </PAGE>
  </GROUP_AUTO>
</KAVREL>
)";

// Applies the edits in order, each to the result of the one before. A replacement without a
// newline keeps the line numbers of kConfig but moves the end of its own line, and the expected
// column with it.
QByteArray edited(const QList<QPair<QByteArray, QByteArray>> &edits)
{
    QByteArray xml(kConfig);
    for (const auto &[from, to] : edits) {
        // No match would leave the row testing unedited text, and a second match would change
        // another element too. That is why addr="3" is written with its closing quote: without it
        // the text would also be found in addr="34". qFatal() ends the whole test program, not
        // just the row.
        if (xml.count(from) != 1)
            qFatal("fixture edit \"%s\" does not match exactly once", from.constData());
        xml.replace(from, to);
    }
    return xml;
}

} // namespace

class TestCheckProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void faults_data();
    void faults();
    void warnings_data();
    void warnings();
    void english();
    void unreadable_data();
    void unreadable();

private:
    Run check(const QStringList &args, const QString &lang = QStringLiteral("C.UTF-8"));
    QString write(const QByteArray &xml);

    QString m_program;
    // Shared by all rows and also the child's working directory, so the files in it must differ in
    // name.
    QTemporaryDir m_dir;
};

void TestCheckProgram::initTestCase()
{
    // With SERIALDESK_BIN unset this becomes "/serialdesk", and the check below then stops the run
    // before any test slot.
    m_program = qEnvironmentVariable("SERIALDESK_BIN") + QStringLiteral("/serialdesk");
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
    QVERIFY(m_dir.isValid());
}

// Runs the program to its end in a given language and without a display, whatever the environment
// of the test itself. Arguments may name files relative to m_dir.
Run TestCheckProgram::check(const QStringList &args, const QString &lang)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL, LC_MESSAGES and LANGUAGE can outrank LANG, so a value inherited from the desktop
    // would change the language of the messages compared here.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), lang);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_dir.path());
    process.start(m_program, args);
    Run run;
    // Waits at most 30 seconds. A failed start, a timeout or a crash leaves exitCode at -1, while
    // whatever was printed is still collected below.
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Names the file after the current data row, so it needs one to be current; english() has none and
// writes its own file. The bare name is returned, not the path: the child finds it through its
// working directory and prints that same name in front of its messages.
QString TestCheckProgram::write(const QByteArray &xml)
{
    const QString name = QStringLiteral("config-%1.xml").arg(QTest::currentDataTag()).replace(u' ', u'-');
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return name;
}

void TestCheckProgram::faults_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");  // "F" stands for the file name

    QTest::newRow("sound") << edited({}) << 0 << QStringList{"F：没有发现错误"};
    QTest::newRow("header, two faults in a row, one per group")
        << edited({{" web=\"https://example.com\"", ""},
                   {"addr=\"34\" min=\"1\"", "addr=\"34x\" min=\"9\""},
                   {" cmdStr=\"$SAVE#\"", ""},
                   {"regLen=\"2\"", "regLen=\"200\""}})
        << 1
        << QStringList{
               "F:2:21: 元素 <KAVREL> 缺少属性 web",
               "F:8:64: 元素 <ITEM>（GROUP_DYNC 第 1 页第 2 项） 的属性 addr 的值 \"34x\" 不是整数",
               "F:8:64: 元素 <ITEM>（GROUP_DYNC 第 1 页第 2 项） 的属性 min 的值 \"9\" 大于属性 max 的值 \"8\"",
               "F:13:34: 元素 <ITEM>（GROUP_FIX 第 1 页第 1 项） 缺少属性 cmdStr",
               "F:17:79: 元素 <PAGE>（GROUP_AUTO 第 1 页） 的属性 regLen 的值 \"200\" 超出一次读取能请求的寄存器数（0～125）",
               "F：5 处错误"};
    // Three entries fail for different reasons: "1" has no colon, the second 0 repeats the value
    // of entry 1, and 5 lies above max 2. There is no min, so the range in the message reads "≤
    // 2". The bad readOnly is still reported after them.
    QTest::newRow("every options fault of one row, and readOnly")
        << edited({{"options=\"0:无校验|1:奇校验|2:偶校验\"",
                    "options=\"0:无校验|1|0:还是无校验|5:标记\" max=\"2\" readOnly=\"yes\""}})
        << 1
        << QStringList{
               "F:7:99: 元素 <ITEM>（GROUP_DYNC 第 1 页第 1 项） 的属性 options 的第 2 项 \"1\" 不是“数值:文字”的形式（如 0:无校验|1:奇校验）",
               "F:7:99: 元素 <ITEM>（GROUP_DYNC 第 1 页第 1 项） 的属性 options 的第 3 项 \"0:还是无校验\" 与第 1 项 \"0\" 的数值相同",
               "F:7:99: 元素 <ITEM>（GROUP_DYNC 第 1 页第 1 项） 的属性 options 的第 4 项的数值 \"5\" 超出 min～max 的范围 ≤ 2",
               "F:7:99: 元素 <ITEM>（GROUP_DYNC 第 1 页第 1 项） 的属性 readOnly 的值 \"yes\" 只能是 0 或 1",
               "F：4 处错误"};
    // The auto page's own attributes are read after its rows; the list still follows the file.
    QTest::newRow("a page's rows after its missing caption, rows after a faulty row")
        << edited({{"<PAGE caption=\"参数\">", "<PAGE>"},
                   {"addr=\"3\"", "addr=\"\""},
                   {"<ITEM caption=\"温度\" hint=\"\" addr=\"0\"", "<ITEM caption=\"温度\" hint=\"\" addr=\"5\""},
                   {"equAddr=\"1\"", "equAddr=\"one\""}})
        << 1
        << QStringList{
               "F:6:10: 元素 <PAGE>（GROUP_DYNC 第 1 页） 缺少属性 caption",
               "F:7:72: 元素 <ITEM>（GROUP_DYNC 第 1 页第 1 项） 的属性 addr 的值 \"\" 不是整数",
               "F:17:79: 元素 <PAGE>（GROUP_AUTO 第 1 页） 的属性 equAddr 的值 \"one\" 不是整数",
               "F:18:76: 元素 <ITEM>（GROUP_AUTO 第 1 页第 1 项） 的属性 addr 的值 \"5\"：该项的寄存器 5 不在本页读取的范围内，本页读取寄存器 0～1",
               "F：4 处错误"};
    // Address 0 lies below the range 1 to 247. A float32 fills two registers while function 6
    // writes one, so the message points to 16.
    QTest::newRow("a register page: its device, a row's type and function")
        << edited({{"<PAGE caption=\"参数\">", "<PAGE caption=\"参数\" protocol=\"MODBUS\" equAddr=\"0\">"},
                   {"addr=\"34\"", "addr=\"34\" dataType=\"float32\" writeFunc=\"6\""}})
        << 1
        << QStringList{
               "F:6:53: 元素 <PAGE>（GROUP_DYNC 第 1 页） 的属性 equAddr 的值 \"0\" 超出设备地址的范围（1～247）",
               "F:8:96: 元素 <ITEM>（GROUP_DYNC 第 1 页第 2 项） 的属性 writeFunc 的值 \"6\" 只能写一个寄存器，而 dataType float32 占两个寄存器（用 16）",
               "F：2 处错误"};
    QTest::newRow("not well-formed ends the list")
        << edited({{"min=\"1\"", "min=\"one\""}, {"</GROUP_FIX>", "</GROUP_FIXED>"}}) << 1
        << QStringList{
               "F:8:65: 元素 <ITEM>（GROUP_DYNC 第 1 页第 2 项） 的属性 min 的值 \"one\" 不是数字（如 -40、0.5、1e3，小数点用“.”，不带空格）",
               "F:15:16: XML 格式错误：开始标记和结束标记不匹配。",
               "F：2 处错误，第 15 行之后无法检查"};
}

// Standard error is compared first and the status last. QCOMPARE leaves the slot at the first
// mismatch, so a wrong line is shown before a wrong status.
void TestCheckProgram::faults()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    const QString file = write(xml);
    const Run run = check({QStringLiteral("--check"), file});
    QCOMPARE(run.err, QString());
    // replaceInStrings() changes the list in place and returns it. The anchor limits the change to
    // the leading F, so the one in GROUP_FIX stays.
    QCOMPARE(run.out, lines.replaceInStrings(QRegularExpression(QStringLiteral("^F")), file));
    QCOMPARE(run.exitCode, exitCode);
}

void TestCheckProgram::warnings_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("exitCode");        // without --strict
    QTest::addColumn<int>("strictExitCode");  // with it, as the packaging runs it
    QTest::addColumn<QStringList>("lines");   // "F" stands for the file name

    // readonly differs from a known name just in case, so the message suggests readOnly. In the
    // next row Parity gets the list of usable names instead.
    QTest::newRow("a misspelt attribute")
        << edited({{"addr=\"34\"", "addr=\"34\" readonly=\"1\""}}) << 0 << 1
        << QStringList{
               "F:8:76: 警告：元素 <ITEM>（GROUP_DYNC 第 1 页第 2 项） 的属性 readonly 未知，已被忽略；是否应为 readOnly？",
               "F：没有发现错误，1 处警告"};
    // One real fault makes the status 1 with or without --strict. The edits are given in another
    // order than the lines expected, which follow the file: 3, 8, 17.
    QTest::newRow("warnings and a fault in file order")
        << edited({{"addr=\"34\" min=\"1\"", "addr=\"34\" min=\"9\""},
                   {"protocol=\"MODBUS\"", "protocol=\"Modbus\""},
                   {"Baud=\"9600\"", "Baud=\"9600\" Parity=\"N\""}})
        << 1 << 1
        << QStringList{
               "F:3:44: 警告：元素 <COMM> 的属性 Parity 未知，已被忽略（这里可用的属性：Port, Baud）",
               "F:8:63: 元素 <ITEM>（GROUP_DYNC 第 1 页第 2 项） 的属性 min 的值 \"9\" 大于属性 max 的值 \"8\"",
               "F:17:77: 警告：元素 <PAGE>（GROUP_AUTO 第 1 页） 的属性 protocol 的值 \"Modbus\" 不是 \"MODBUS\"（区分大小写，不带空格），本页不会轮询；是否应为 \"MODBUS\"？",
               "F：1 处错误，2 处警告"};
}

// Checks the same file twice: --strict may change the exit status but not a single line of the
// output.
void TestCheckProgram::warnings()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, exitCode);
    QFETCH(int, strictExitCode);
    QFETCH(QStringList, lines);
    const QString file = write(xml);
    lines.replaceInStrings(QRegularExpression(QStringLiteral("^F")), file);
    const Run run = check({QStringLiteral("--check"), file});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.out, lines);
    QCOMPARE(run.exitCode, exitCode);
    const Run strict = check({QStringLiteral("--check"), file, QStringLiteral("--strict")});
    QCOMPARE(strict.out, lines);
    QCOMPARE(strict.exitCode, strictExitCode);
}

void TestCheckProgram::english()
{
    // The messages are the window's, in its language; the device maker's texts stay as written.
    const QString file = m_dir.filePath(QStringLiteral("english.xml"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Option value 9 lies outside min 1 to max 8, which gives the one fault expected below.
    out.write(edited({{"max=\"8\"", "max=\"8\" options=\"1:暗|9:亮\""}}));
    // Closing flushes the text to disk; the child would otherwise read an empty or partial file.
    out.close();
    // LANG is C.UTF-8 here, so the English comes from --lang alone.
    const Run run = check({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("--check"), file});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.size(), 2);
    // The file was passed with its full path, so the line starts with that path. The column is
    // left open.
    QVERIFY2(run.out[0].startsWith(file + QStringLiteral(":8:")), qPrintable(run.out[0]));
    QVERIFY2(run.out[0].contains(QStringLiteral("GROUP_DYNC page 1 row 2")) && run.out[0].contains(QStringLiteral("options"))
                 && run.out[0].contains(QStringLiteral("\"9\"")) && run.out[0].contains(QStringLiteral("1 to 8")),
             qPrintable(run.out[0]));
    QCOMPARE(run.out[1], file + QStringLiteral(": 1 fault"));
    // The same file with its one fault again, now without --lang: LANG alone has to make the
    // summary English.
    const Run sound = check({QStringLiteral("--check"), m_dir.filePath(QStringLiteral("english.xml"))},
                            QStringLiteral("en_US.UTF-8"));
    QVERIFY(sound.out.last().endsWith(QStringLiteral(": 1 fault")));
}

void TestCheckProgram::unreadable_data()
{
    QTest::addColumn<QStringList>("args");
    // Text the error line must contain. It is the argument itself, so the check does not depend on
    // the message's language.
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing file") << QStringList{"--check", "no-such.xml"} << "\"no-such.xml\"";
    // The dot is the child's working directory: it exists but cannot be read as a file.
    QTest::newRow("a folder") << QStringList{"--check", "."} << "\".\"";
    QTest::newRow("no file named") << QStringList{"--check"} << "--check";
    QTest::newRow("--strict without --check") << QStringList{"--strict"} << "--strict";
}

void TestCheckProgram::unreadable()
{
    // Like every bad argument: one line on stderr, status 2, nothing on stdout.
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const Run run = check(args);
    QCOMPARE(run.exitCode, 2);
    // One newline in the whole of standard error means one complete line, with no usage text or
    // library warning beside it.
    QVERIFY2(run.err.startsWith(QStringLiteral("serialdesk: ")) && run.err.count(u'\n') == 1, qPrintable(run.err));
    QVERIFY2(run.err.contains(expected), qPrintable(run.err));
    QCOMPARE(run.out, QStringList());
}

// Gives the test a QCoreApplication without a GUI, so it too runs where there is no display.
QTEST_GUILESS_MAIN(TestCheckProgram)
#include "test_check_program.moc"
