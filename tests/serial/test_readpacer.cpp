#include "ReadPacer.h"

#include <QtTest>

// One read: when (µs since the first) and how many bytes it brought.
struct Read
{
    qint64 atUs;
    qint64 bytes;
};
Q_DECLARE_METATYPE(QList<Read>)

class TestReadPacer : public QObject
{
    Q_OBJECT

private slots:
    void restsOnlyOnASlowLine_data();
    void restsOnlyOnASlowLine();
    void resetForgetsTheRate();
};

// count reads, everyUs apart from startUs, of bytes each.
static QList<Read> steady(int count, qint64 everyUs, qint64 bytes, qint64 startUs = 0)
{
    QList<Read> reads;
    for (int i = 0; i < count; ++i)
        reads.append({startUs + i * everyUs, bytes});
    return reads;
}

// The reads a reader that obeys the pacer makes of a tty streaming at full speed: the driver
// hands over 4095 bytes at most, often a piece of under 2 KiB first; a rest lets it fill up.
static QList<Read> fullSpeedTty(int count)
{
    QList<Read> reads;
    qint64 at = 0;
    for (int i = 0; i < count; ++i) {
        const qint64 bytes = i % 2 ? 1792 : 4095;
        reads.append({at, bytes});
        at += 150;
    }
    return reads;
}

void TestReadPacer::restsOnlyOnASlowLine_data()
{
    QTest::addColumn<QList<Read>>("reads");
    // One letter a read: R rests afterwards, - reads on at once.
    QTest::addColumn<QString>("expected");

    QTest::newRow("a poll answer") << QList<Read> {{0, 13}} << "R";
    QTest::newRow("answers a second apart") << steady(3, 1'000'000, 13) << "RRR";
    QTest::newRow("a full read first") << QList<Read> {{0, 4095}} << "-";
    // 300 KB/s written every millisecond, read after each rest: 1200 bytes a batch.
    QTest::newRow("300 KB/s gathered into batches") << steady(8, 4'000, 1200) << "RRRRRRRR";
    // The writer fell behind and caught up in one lump: still a slow line.
    QTest::newRow("a late lump on a slow line")
        << steady(2, 4'000, 1200) + QList<Read> {{8'000, 3000}} + steady(3, 1'000, 300, 9'000) << "RR-RRR";
    // Reads at full speed every 150 µs once the first batch showed the rate; the driver's
    // pieces are small, and resting after each would cap the line near 1 MB/s.
    QTest::newRow("full speed in small pieces")
        << [] {
               QList<Read> reads {{0, 4095}, {150, 1792}};
               for (const Read &r : fullSpeedTty(60))
                   reads.append({4'150 + r.atUs, r.bytes});
               return reads;
           }()
        << QStringLiteral("-R") + QString(60, QLatin1Char('-'));
    // Until one batch time has shown the rate, a small read rests; a fast line that slows down
    // to 300 KB/s rests again once a batch time shows it.
    QTest::newRow("fast, then slow")
        << steady(40, 200, 1792) + steady(3, 4'000, 1200, 8'000)
        << QString(20, QLatin1Char('R')) + QString(20, QLatin1Char('-')) + QStringLiteral("-RR");
    // The rate of a stream that ended long ago says nothing about the next answer.
    QTest::newRow("answer after a fast stream")
        << [] {
               QList<Read> reads = steady(40, 200, 1792);
               reads.append({2'000'000, 13});
               return reads;
           }()
        << QString(20, QLatin1Char('R')) + QString(20, QLatin1Char('-')) + QStringLiteral("R");
    QTest::newRow("nothing read") << QList<Read> {{0, 0}} << "-";
}

void TestReadPacer::restsOnlyOnASlowLine()
{
    QFETCH(QList<Read>, reads);
    QFETCH(QString, expected);

    ReadPacer pacer;
    QString got;
    for (const Read &read : reads)
        got += pacer.restAfterRead(read.atUs * 1000, read.bytes) ? QLatin1Char('R') : QLatin1Char('-');
    QCOMPARE(got, expected);
}

void TestReadPacer::resetForgetsTheRate()
{
    ReadPacer pacer;
    for (const Read &read : steady(40, 200, 1792))
        pacer.restAfterRead(read.atUs * 1000, read.bytes);
    QVERIFY(!pacer.restAfterRead(8'000'000, 1792));
    // Reopened at once: the new device's first small answer is gathered again.
    pacer.reset();
    QVERIFY(pacer.restAfterRead(8'000'100, 1792));
}

QTEST_APPLESS_MAIN(TestReadPacer)
#include "test_readpacer.moc"
