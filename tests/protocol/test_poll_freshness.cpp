/*
 * Checks when a polled page counts as stale, first with PollFreshness driven by hand and then
 * through ModbusPoller. A request stays open until an accepted answer closes it; if it is still
 * open when the next request goes out, for whichever page, it becomes a miss. Three misses without
 * an answer between them make a page stale, but only if it has been answered since the last reset.
 * A later answer makes it fresh again and restarts the count.
 */
#include "ModbusPoller.h"
#include "PollFreshness.h"

#include <QtTest>

using Pages = QList<int>;

class TestPollFreshness : public QObject
{
    Q_OBJECT

private slots:
    void staleAfterThreeMissedRequests_data();
    void staleAfterThreeMissedRequests();
    void resetForgetsEverything();
    void pollerCountsOnlyRequestsItSends();
};

void TestPollFreshness::staleAfterThreeMissedRequests_data()
{
    // Events, in order: a digit is a request for that page, "a" an accepted answer to the
    // request on the line. A request counts as missed when the next one goes out unanswered.
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<QString>("events");
    QTest::addColumn<Pages>("stale");

    QTest::newRow("never answered stays as built") << 1 << "0 0 0 0 0 0" << Pages{};
    QTest::newRow("answer with nothing asked") << 1 << "a 0 0 0 0" << Pages{};
    QTest::newRow("two misses") << 1 << "0 a 0 0 0" << Pages{};
    // Of the four unanswered requests, the second, third and fourth each turn the one before into
    // a miss: 1, 2, 3. The fourth itself is still open.
    QTest::newRow("third miss known when the next request goes") << 1 << "0 a 0 0 0 0" << Pages{0};
    QTest::newRow("many misses") << 1 << "0 a 0 0 0 0 0 0 0" << Pages{0};
    QTest::newRow("fresh answer clears") << 1 << "0 a 0 0 0 0 a" << Pages{};
    QTest::newRow("misses count again from zero") << 1 << "0 a 0 0 0 0 a 0 0 0" << Pages{};
    QTest::newRow("a miss between answers") << 1 << "0 a 0 0 a 0 0 a 0" << Pages{};
    QTest::newRow("one answer per request") << 1 << "0 a a 0 0 0 0" << Pages{0};
    // The last request, for page 1, settles page 0's third miss. Page 1 has only two, as its own
    // third request is still open.
    QTest::newRow("pages counted apart") << 2 << "0 a 1 a 0 1 0 1 0 1" << Pages{0};
    QTest::newRow("answer belongs to the page asked") << 2 << "0 a 1 a 0 0 0 0 1" << Pages{0};
    QTest::newRow("one page answers, the other never did") << 2 << "0 a 1 0 a 1 0 a 1 0 a 1" << Pages{};
    QTest::newRow("a page beyond the list is not counted") << 1 << "0 a 5 5 5 5" << Pages{};
}

void TestPollFreshness::staleAfterThreeMissedRequests()
{
    QFETCH(int, pageCount);
    QFETCH(QString, events);
    QFETCH(Pages, stale);

    PollFreshness freshness;
    freshness.reset(pageCount);
    for (const QString &event : events.split(QLatin1Char(' '))) {
        if (event == QLatin1String("a"))
            freshness.answered();
        else
            freshness.requestSent(event.toInt());
    }
    Pages staleNow;
    // Runs one past both ends, so indexes outside the list must be answered as not stale.
    for (int page = -1; page <= pageCount; ++page)
        if (freshness.isStale(page))
            staleNow << page;
    QCOMPARE(staleNow, stale);
}

void TestPollFreshness::resetForgetsEverything()
{
    PollFreshness freshness;
    freshness.reset(1);
    for (const char *event : {"0", "a", "0", "0", "0", "0"})
        event[0] == 'a' ? freshness.answered() : freshness.requestSent(0);
    QVERIFY(freshness.isStale(0));

    freshness.reset(1);
    QVERIFY(!freshness.isStale(0));
    // The request before the reset is not judged after it.
    freshness.answered();
    // Four requests give three misses, enough to go stale if the answer above had counted as the
    // page's first.
    freshness.requestSent(0);
    freshness.requestSent(0);
    freshness.requestSent(0);
    freshness.requestSent(0);
    QVERIFY(!freshness.isStale(0));
}

void TestPollFreshness::pollerCountsOnlyRequestsItSends()
{
    TAutoRead modbus;
    modbus.protocol = QStringLiteral("MODBUS");
    modbus.equAddr = 1;
    modbus.startReg = 100;
    modbus.regLen = 2;
    TAutoRead other = modbus;
    other.protocol = QStringLiteral("ASCII");
    const QByteArray answer = QByteArray::fromHex("01030404D20FA05EB2");
    const QByteArray badCrc = QByteArray::fromHex("01030404D20FA05EB3");

    ModbusPoller poller;
    poller.setAutoReads({modbus, other});
    QVERIFY(poller.tick());
    QVERIFY(poller.takeResponse(answer));
    // The other page's turns send nothing and judge nothing; a refused frame is no answer.
    QList<bool> staleAfterTicks;
    for (int t = 0; t < 9; ++t) {
        poller.tick();
        QVERIFY(!poller.takeResponse(badCrc));
        staleAfterTicks << poller.isStale(0);
        QVERIFY(!poller.isStale(1));
    }
    // The pages take turns, so page 0 is asked at t = 1, 3, 5 and 7. The request at t = 7 settles
    // the third miss, and t = 8 changes nothing.
    QCOMPARE(staleAfterTicks, (QList<bool>{false, false, false, false, false, false, false, true, true}));

    // The refused frames left the request from t = 7 open, so this answer can still close it.
    QVERIFY(poller.takeResponse(answer));
    QVERIFY(!poller.isStale(0));
}

QTEST_APPLESS_MAIN(TestPollFreshness)
#include "test_poll_freshness.moc"
