/*
 * Writes value recordings and traffic logs to real files and compares the bytes on disk with text
 * spelled out here. Both recorders are driven alike: start() opens the file, record() adds one
 * line, and a failure makes record() return false, ends the recording and leaves a reason in
 * error(). The failures come from /dev/full, from files and folders removed while in use, and from
 * a small disk that is filled up. The lines carry kTime or a time counted from it, so the expected
 * text is fixed.
 */
#include "Csv.h"
#include "Files.h"
#include "SmallDisk.h"
#include "TrafficLog.h"
#include "ValueRecorder.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// Local time, written without an offset, so the expected digits do not depend on the time zone.
// The 120 ms make the millisecond part visible.
const QDateTime kTime(QDate(2026, 12, 16), QTime(17, 5, 3, 120));

} // namespace

class TestRecorders : public QObject
{
    Q_OBJECT
private slots:
    void csvAsSpreadsheetsRead();
    void cellsAsTheWindowShows_data();
    void cellsAsTheWindowShows();
    void csvWriteFailures_data();
    void csvWriteFailures();
    void trafficLines_data();
    void trafficLines();
    void trafficWriteFailure();
    void fullDiskKeepsWholeLines_data();
    void fullDiskKeepsWholeLines();
};

void TestRecorders::csvAsSpreadsheetsRead()
{
    // On a decimal-comma desktop all the same: "12,5" would be text to a spreadsheet.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A failed QVERIFY returns from the test at once, so the guard is what keeps the German locale
    // from reaching the tests that follow.
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values.csv"));
    ValueRecorder recorder;
    // The unit goes in brackets behind the name, and an empty unit adds nothing. The comma in the
    // third name forces quotes around that header cell.
    const QStringList columns{ValueRecorder::columnName(QStringLiteral("温度"), QStringLiteral("℃")),
                              ValueRecorder::columnName(QStringLiteral("继电器1"), QString()),
                              ValueRecorder::columnName(QStringLiteral("电压,输入"), QStringLiteral("V"))};
    QVERIFY2(recorder.start(path, columns), qPrintable(recorder.error()));
    // 0.00001 must be written out in digits, not as 1e-05. A missing value must differ from NaN:
    // the one gives an empty cell, the other the word.
    QVERIFY(recorder.record(kTime, {12.5, std::nullopt, 0.00001}));
    QVERIFY(recorder.record(kTime.addMSecs(1000), {std::nullopt, std::nan(""), std::nullopt}));
    QVERIFY(recorder.record(kTime.addMSecs(2005), {-4.0, 1.0}));  // fewer cells: the rest empty

    // Every line is in the file while recording goes on: nothing waits in a buffer.
    const QByteArray data = readFile(path);
    QVERIFY(data.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(data.mid(3)),
             QStringLiteral("时间,温度 [℃],继电器1,\"电压,输入 [V]\"\r\n"
                            "2026-12-16T17:05:03.120,12.5,,0.00001\r\n"
                            "2026-12-16T17:05:04.120,,NaN,\r\n"
                            "2026-12-16T17:05:05.125,-4,1,\r\n"));
    // The reader gets the raw bytes, mark included, and the quoted comma must not split the fourth
    // cell. The alternative is checked first because std::get throws on the wrong one.
    const auto parsed = csv::parse(data);
    QVERIFY(std::holds_alternative<QList<csv::Record>>(parsed));
    QCOMPARE(std::get<QList<csv::Record>>(parsed).first().fields.value(3), QStringLiteral("电压,输入 [V]"));
    recorder.stop();
    QVERIFY(!recorder.isRecording());
    QVERIFY(!recorder.record(kTime, {1.0}));
}

void TestRecorders::cellsAsTheWindowShows_data()
{
    // An empty cell is kept for a value the poll did not carry.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("cell");
    QTest::newRow("NaN") << std::nan("") << "NaN";
    QTest::newRow("+Inf") << HUGE_VAL << "+Inf";
    QTest::newRow("-Inf") << -HUGE_VAL << "-Inf";
}

void TestRecorders::cellsAsTheWindowShows()
{
    QFETCH(double, value);
    QFETCH(QString, cell);
    QCOMPARE(ValueRecorder::cellText(value), cell);
}

void TestRecorders::csvWriteFailures_data()
{
    QTest::addColumn<QString>("how");
    // The first and the last row fail inside start(), the two in between only at the second
    // record().
    QTest::newRow("disk full") << "full";
    QTest::newRow("folder removed while recording") << "removed";
    QTest::newRow("file removed while recording") << "unlinked";
    QTest::newRow("folder missing at start") << "missing";
}

void TestRecorders::csvWriteFailures()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("rec"));
    QVERIFY(QDir().mkpath(folder));
    // /dev/full is a Linux device that opens normally and refuses writes with ENOSPC. The folder
    // "gone" is never created, unlike "rec".
    const QString path = how == QLatin1String("full") ? QStringLiteral("/dev/full")
                         : how == QLatin1String("missing") ? dir.filePath(QStringLiteral("gone/v.csv"))
                                                           : folder + QStringLiteral("/v.csv");
    ValueRecorder recorder;
    const bool started = recorder.start(path, {QStringLiteral("a")});
    if (how == QLatin1String("missing") || how == QLatin1String("full")) {
        // /dev/full opens; the header is the first write and fails.
        QVERIFY(!started);
    } else {
        QVERIFY2(started, qPrintable(recorder.error()));
        QVERIFY(recorder.record(kTime, {1.0}));
        if (how == QLatin1String("removed"))
            QVERIFY(QDir(folder).removeRecursively());
        else
            QVERIFY(QFile::remove(path));
        // Linux still accepts writes to an open file whose name is gone, so a write error alone
        // would not reveal this loss.
        QVERIFY(!recorder.record(kTime, {2.0}));
    }
    QVERIFY(!recorder.isRecording());
    QVERIFY2(recorder.error().contains(QDir::toNativeSeparators(path)), qPrintable(recorder.error()));
    if (how == QLatin1String("full"))
        QVERIFY2(recorder.error().contains(QLatin1String("space"), Qt::CaseInsensitive), qPrintable(recorder.error()));
}

void TestRecorders::trafficLines_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // fromHex() is used because a plain literal would end at its first zero byte. Both columns
    // show the same bytes in order: 44 appears as D, 09 as ␉.
    QTest::newRow("poll out") << int(TrafficLog::Direction::Tx) << QByteArray::fromHex("010300000004440900")
                              << "TX\t01 03 00 00 00 04 44 09 00\t␁␃␀␀␀␄D␉␀";  // TAB too: the columns stay apart
    QTest::newRow("reply with line end") << int(TrafficLog::Direction::Rx) << QByteArray("$1=5\r\n")
                                         << "RX\t24 31 3D 35 0D 0A\t$1=5␍␊";
    QTest::newRow("spaces stay spaces") << int(TrafficLog::Direction::Rx) << QByteArray("OK 1")
                                        << "RX\t4F 4B 20 31\tOK 1";
    QTest::newRow("UTF-8 text and DEL") << int(TrafficLog::Direction::Rx) << QByteArray("温\x7f")
                                        << "RX\tE6 B8 A9 7F\t温␡";
    // The literal is split because \xffA would be read as one hex escape. The hex column keeps the
    // real byte FF while the text column shows U+FFFD.
    QTest::newRow("invalid UTF-8") << int(TrafficLog::Direction::Rx) << QByteArray("\xff" "A")
                                   << "RX\tFF 41\t\uFFFDA";
}

void TestRecorders::trafficLines()
{
    QFETCH(int, direction);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QByteArray line = TrafficLog::line(kTime, TrafficLog::Direction(direction), bytes);
    QCOMPARE(QString::fromUtf8(line), QStringLiteral("2026-12-16T17:05:03.120\t") + expected + QLatin1Char('\n'));
    // Line ends in the payload must appear as symbols, or one record would spread over several
    // lines.
    QCOMPARE(line.count('\n'), 1);
}

void TestRecorders::trafficWriteFailure()
{
    TrafficLog log;
    // start() succeeds where ValueRecorder::start() fails on the same device, so the error first
    // shows at record().
    QVERIFY(log.start(QStringLiteral("/dev/full")));
    QVERIFY(!log.record(kTime, TrafficLog::Direction::Rx, "x"));
    QVERIFY(!log.isRecording());
    QVERIFY(!log.error().isEmpty());
}

void TestRecorders::fullDiskKeepsWholeLines_data()
{
    QTest::addColumn<bool>("traffic");
    QTest::newRow("value recording") << false;
    QTest::newRow("traffic log, 3-byte characters") << true;
}

// Recording until a real disk is full: a line it can take only in part is cut short by the
// system, and must not stay in the file as a cut value or half a character.
void TestRecorders::fullDiskKeepsWholeLines()
{
    QFETCH(bool, traffic);
    SmallDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    const QString path = disk.filePath(QStringLiteral("rec.txt"));
    ValueRecorder values;
    TrafficLog log;
    // Sized so that on 64 KiB the disk cuts the last line inside -22.75455, or inside 温.
    const QByteArray chunk = "温度=-22.754℃\r\n";
    QByteArray expected;
    QByteArray line;
    if (traffic) {
        QVERIFY(log.start(path));
        line = TrafficLog::line(kTime, TrafficLog::Direction::Rx, chunk);
    } else {
        // A CSV file opens with the mark and a header, 22 bytes here, while the traffic log has
        // nothing before its first line. Each data line is 35 bytes: in 65536 bytes, 1871 whole
        // lines leave room for 29, which is the time, the comma and -22.7.
        QVERIFY(values.start(path, {ValueRecorder::columnName(QStringLiteral("温度"), QStringLiteral("V"))}));
        expected = csv::utf8Bom() + "时间,温度 [V]\r\n";
        line = "2026-12-16T17:05:03.120,-22.75455\r\n";
    }
    int lines = 0;
    // Only calls that returned true are counted, so the line that failed must leave no trace. The
    // bound ends the test if the disk never fills.
    while (traffic ? log.record(kTime, TrafficLog::Direction::Rx, chunk) : values.record(kTime, {-22.75455})) {
        ++lines;
        QVERIFY(lines < 100000);
    }
    const QString error = traffic ? log.error() : values.error();
    QVERIFY(!log.isRecording() && !values.isRecording());
    // The system's reason, not Qt's "Unknown error" for a short write.
    QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(error));
    expected += line.repeated(lines);
    const QByteArray data = readFile(path);
    QVERIFY2(data.endsWith(line), data.right(line.size()).constData());
    QCOMPARE(data.size(), expected.size());
    QVERIFY(data == expected);
}

QTEST_GUILESS_MAIN(TestRecorders)
#include "test_recorders.moc"
