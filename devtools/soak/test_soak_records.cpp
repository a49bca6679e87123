// The soak's checks of the files the window wrote: that a lost, half-written or altered line of
// the value recording, and a byte missing from the traffic log, are caught.
#include "SoakRecords.h"

#include <QtTest>

using Polls = QVector<QVector<std::optional<double>>>;

namespace {

// Hands checkRecording and checkTrafficLog one sound file each and several damaged copies, built
// by joining, cutting or editing the same few lines. Only whether the returned fault is empty is
// compared, so the wording of a fault can change freely.
const QByteArray kBom = "\xEF\xBB\xBF";
const QByteArray kHeader = "时间,t [℃],p [MPa]\r\n";

} // namespace

class TestSoakRecords : public QObject
{
    Q_OBJECT

private slots:
    void recording_data();
    void recording();
    void trafficLog_data();
    void trafficLog();
};

void TestSoakRecords::recording_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("sound");

    // The trailing comma is an empty second cell, the poll's missing value; the other line leaves
    // its first cell empty.
    const QByteArray one = "2026-12-17T10:00:00.100,21.5,\r\n";
    const QByteArray two = "2026-12-17T10:00:01.100,,0.25\r\n";
    QTest::newRow("every poll, in order") << kBom + kHeader + one + two << true;
    QTest::newRow("a poll lost") << kBom + kHeader + one << false;
    QTest::newRow("out of order") << kBom + kHeader + two + one << false;
    // 20 bytes end just behind the dot of "10:00:01.", so the cut falls inside the time.
    QTest::newRow("the last line half-written") << kBom + kHeader + one + two.left(20) << false;
    QTest::newRow("a cell missing") << kBom + kHeader + one + "2026-12-17T10:00:01.100,0.25\r\n" << false;
    QTest::newRow("a value the window did not show") << kBom + kHeader + one + "2026-12-17T10:00:01.100,,0.5\r\n"
                                                     << false;
    QTest::newRow("no BOM") << kHeader + one + two << false;
}

void TestSoakRecords::recording()
{
    QFETCH(QByteArray, csv);
    QFETCH(bool, sound);
    // One inner list per expected line, one entry per column after the time; nullopt stands for an
    // empty cell.
    const Polls polls = {{21.5, std::nullopt}, {std::nullopt, 0.25}};
    qint64 rows = 0;
    const QString fault = checkRecording(csv, polls, &rows);
    QVERIFY2(fault.isEmpty() == sound, qPrintable(fault));
}

void TestSoakRecords::trafficLog_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<bool>("sound");

    const QByteArray tx = "2026-12-17T10:00:00.000\tTX\t01 03 00 00 00 02 C4 0B\t␁␃\n";
    const QByteArray rx1 = "2026-12-17T10:00:00.050\tRX\t01 03 04 00 D7\t␁␃␄\n";
    const QByteArray rx2 = "2026-12-17T10:00:00.200\tRX\t24 31 0D 0A\t$1␍␊\n";
    // The sent bytes are absent from the expected stream, so TX lines must be passed over.
    QTest::newRow("every chunk, sends between") << tx + rx1 + tx + rx2 << true;
    QTest::newRow("a chunk missing") << tx + rx1 << false;
    QTest::newRow("a chunk logged twice") << rx1 + rx2 + rx2 << false;
    QTest::newRow("chunks swapped") << rx2 + rx1 << false;
    // Only the final newline is gone; all nine received bytes are still there, yet the log must be
    // refused.
    QTest::newRow("the last line cut off") << rx1 + rx2.left(rx2.size() - 1) << false;
    QTest::newRow("a byte changed") << rx1 + QByteArray(rx2).replace("24 31", "24 32") << false;
}

void TestSoakRecords::trafficLog()
{
    QFETCH(QByteArray, log);
    QFETCH(bool, sound);
    qint64 lines = 0;
    // The stream is joined without chunk borders: five bytes from rx1, then the four of "$1\r\n"
    // from rx2.
    const QString fault = checkTrafficLog(log, QByteArray::fromHex("01030400D7") + "$1\r\n", &lines);
    QVERIFY2(fault.isEmpty() == sound, qPrintable(fault));
}

QTEST_APPLESS_MAIN(TestSoakRecords)
#include "test_soak_records.moc"
