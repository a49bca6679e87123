// The stall monitor the benchmarks and the soak report from: which bucket a
// lateness counts in, and that a blocked event loop shows as a long stall.
#include "StallMonitor.h"

#include <QElapsedTimer>
#include <QtTest>

class TestStallMonitor : public QObject
{
    Q_OBJECT

private slots:
    void buckets_data();
    void buckets();
    void blockedLoopIsALongStall();
};

void TestStallMonitor::buckets_data()
{
    QTest::addColumn<qint64>("lateNs");
    QTest::addColumn<QString>("bucket"); // as the soak report names it

    const qint64 ms = 1000000;
    QTest::newRow("on time") << qint64(0) << "<1";
    QTest::newRow("just under 1 ms") << ms - 1 << "<1";
    QTest::newRow("1 ms") << ms << "<5";
    QTest::newRow("just under the long-stall bound") << 50 * ms - 1 << "<50";
    QTest::newRow("the long-stall bound") << 50 * ms << "<100";
    QTest::newRow("999 ms") << 999 * ms << "<1000";
    QTest::newRow("a second") << 1000 * ms << ">=1000";
    QTest::newRow("a minute") << 60000 * ms << ">=1000";
}

void TestStallMonitor::buckets()
{
    QFETCH(qint64, lateNs);
    QFETCH(QString, bucket);

    const QVector<int> &bounds = StallMonitor::bucketBounds();
    const qsizetype at = StallMonitor::bucketOf(lateNs);
    QVERIFY(at >= 0 && at <= bounds.size());
    const QString name = at < bounds.size() ? QStringLiteral("<%1").arg(bounds.at(at))
                                            : QStringLiteral(">=%1").arg(bounds.last());
    QCOMPARE(name, bucket);
    QCOMPARE(at >= StallMonitor::bucketOf(StallMonitor::kLongStallMs * 1000000LL),
             lateNs >= StallMonitor::kLongStallMs * 1000000LL);
}

void TestStallMonitor::blockedLoopIsALongStall()
{
    StallMonitor monitor;
    monitor.start();
    QTest::qWait(50);
    // A busy machine may have stalled the loop already; only the increase counts.
    const qint64 before = monitor.longStalls();

    // The loop cannot answer while this thread spins; the next tick comes at least this late.
    constexpr int kBlockMs = 150;
    QElapsedTimer spin;
    spin.start();
    while (spin.elapsed() < kBlockMs) {
    }
    QTest::qWait(50);

    QVERIFY2(monitor.longestMs() >= kBlockMs - 2 * StallMonitor::kIntervalMs, qPrintable(QString::number(monitor.longestMs())));
    QVERIFY(monitor.longStalls() >= before + 1);
    qint64 counted = 0;
    for (qint64 n : monitor.histogram())
        counted += n;
    QCOMPARE(counted, monitor.ticks());
}

QTEST_GUILESS_MAIN(TestStallMonitor)
#include "test_stallmonitor.moc"
