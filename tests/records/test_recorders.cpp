#include "Csv.h"
#include "Files.h"
#include "TrafficLog.h"
#include "ValueRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDateTime kTime(QDate(2026, 12, 16), QTime(17, 5, 3, 120));

} // namespace

class TestRecorders : public QObject
{
    Q_OBJECT
private slots:
    void csvAsSpreadsheetsRead();
    void csvWriteFailures_data();
    void csvWriteFailures();
    void trafficLines_data();
    void trafficLines();
    void trafficWriteFailure();
};

void TestRecorders::csvAsSpreadsheetsRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values.csv"));
    ValueRecorder recorder;
    const QStringList columns{ValueRecorder::columnName(QStringLiteral("温度"), QStringLiteral("℃")),
                              ValueRecorder::columnName(QStringLiteral("继电器1"), QString()),
                              ValueRecorder::columnName(QStringLiteral("电压,输入"), QStringLiteral("V"))};
    QVERIFY2(recorder.start(path, columns), qPrintable(recorder.error()));
    QVERIFY(recorder.record(kTime, {12.5, std::nullopt, 0.00001}));
    QVERIFY(recorder.record(kTime.addMSecs(1000), {std::nullopt, std::nullopt, std::nullopt}));
    QVERIFY(recorder.record(kTime.addMSecs(2005), {-4.0, 1.0}));  // fewer cells: the rest empty

    // Every line is in the file while recording goes on: nothing waits in a buffer.
    const QByteArray data = readFile(path);
    QVERIFY(data.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(data.mid(3)),
             QStringLiteral("时间,温度 [℃],继电器1,\"电压,输入 [V]\"\r\n"
                            "2026-12-16T17:05:03.120,12.5,,0.00001\r\n"
                            "2026-12-16T17:05:04.120,,,\r\n"
                            "2026-12-16T17:05:05.125,-4,1,\r\n"));
    const auto parsed = csv::parse(data);
    QVERIFY(std::holds_alternative<QList<csv::Record>>(parsed));
    QCOMPARE(std::get<QList<csv::Record>>(parsed).first().fields.value(3), QStringLiteral("电压,输入 [V]"));
    recorder.stop();
    QVERIFY(!recorder.isRecording());
    QVERIFY(!recorder.record(kTime, {1.0}));
}

void TestRecorders::csvWriteFailures_data()
{
    QTest::addColumn<QString>("how");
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
    QTest::newRow("poll out") << int(TrafficLog::Direction::Tx) << QByteArray::fromHex("010300000004440900")
                              << "TX\t01 03 00 00 00 04 44 09 00\t␁␃␀␀␀␄D␉␀";  // TAB too: the columns stay apart
    QTest::newRow("reply with line end") << int(TrafficLog::Direction::Rx) << QByteArray("$1=5\r\n")
                                         << "RX\t24 31 3D 35 0D 0A\t$1=5␍␊";
    QTest::newRow("UTF-8 text and DEL") << int(TrafficLog::Direction::Rx) << QByteArray("温\x7f")
                                        << "RX\tE6 B8 A9 7F\t温␡";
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
    QCOMPARE(line.count('\n'), 1);
}

void TestRecorders::trafficWriteFailure()
{
    TrafficLog log;
    QVERIFY(log.start(QStringLiteral("/dev/full")));
    QVERIFY(!log.record(kTime, TrafficLog::Direction::Rx, "x"));
    QVERIFY(!log.isRecording());
    QVERIFY(!log.error().isEmpty());
}

QTEST_GUILESS_MAIN(TestRecorders)
#include "test_recorders.moc"
