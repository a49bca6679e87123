/*
 * Checks how a request queue shares one line between several askers, with times written into the
 * tests instead of read from a clock. In the scripted cases a data row lists steps as text, and
 * one driver splits each step and applies it to the same queue, so the steps of a row build on
 * each other. Two further tests call the queue directly for what the scripts don't express: the
 * callback on sending and the withdrawal of queued requests.
 */
#include "LineQueue.h"

#include <QtTest>

using Asker = LineQueue::Asker;

namespace {

// An unknown word maps to None instead of failing, so a misspelt asker in a submit step queues a
// request of asker None.
Asker askerOf(const QString &name)
{
    if (name == QLatin1String("poll"))
        return Asker::Poll;
    if (name == QLatin1String("command"))
        return Asker::Command;
    if (name == QLatin1String("job"))
        return Asker::Job;
    if (name == QLatin1String("register"))
        return Asker::Register;
    return Asker::None;
}

QString nameOf(Asker asker)
{
    switch (asker) {
    case Asker::Poll:
        return QStringLiteral("poll");
    case Asker::Command:
        return QStringLiteral("command");
    case Asker::Job:
        return QStringLiteral("job");
    case Asker::Register:
        return QStringLiteral("register");
    case Asker::None:
        break;
    }
    return QStringLiteral("none");
}

} // namespace

// Each step: "<ms> submit <bytes> <asker> <answerMs> <notBeforeMs> [lateMs]", "<ms> first ..." (as submit,
// ahead of the queue), "<ms> take <bytes or ->", "<ms> wake <ms or ->", "<ms> holder <asker>",
// "<ms> late <asker>", "<ms> answered <asker>", "<ms> drop <asker>".
class TestLineQueue : public QObject
{
    Q_OBJECT

private slots:
    void turns_data();
    void turns();
    void sentIsCalledAsTheRequestGoesOut();
    void withdrawKeepsTheLineOfARequestOnTheWire();
};

void TestLineQueue::turns_data()
{
    QTest::addColumn<QStringList>("steps");

    // A 125-register poll at 1200 baud: 2125 ms of answer and 100 ms of quiet.
    QTest::newRow("a job's command waits until the poll's answer can no longer come")
        << QStringList{"0 submit P poll 2225 0", "0 take P", "0 holder poll", "100 submit J job 1000 0",
                       "100 take -", "100 wake 2225", "2224 take -", "2225 holder none", "2225 take J",
                       "2225 holder job"};
    QTest::newRow("the answer frees the line at once")
        << QStringList{"0 submit P poll 2225 0", "0 take P", "100 submit J job 1000 0", "150 answered poll",
                       "150 holder none", "150 take J"};
    // Only an answer for the asker on the wire ends the hold. C is merely queued, so "answered
    // command" changes nothing either, and J keeps the line for its full 1000 ms.
    QTest::newRow("an answer to another asker does not free the line")
        << QStringList{"0 submit J job 1000 0", "0 take J", "10 submit C command 1000 10", "50 answered poll",
                       "50 answered command", "50 holder job", "50 take -", "1000 take C"};
    // P is due at 50 but stands behind C, which may not go before 100, so the wake time is C's. C
    // has an answer time of 0 and doesn't hold the line, so P follows in the same millisecond. The
    // last wake is empty because nothing is queued, even though P holds the line.
    QTest::newRow("in the order queued: a poll after a command waits for its 100 ms")
        << QStringList{"0 submit C command 0 100", "50 submit P poll 110 50", "50 take -", "50 wake 100",
                       "100 take C", "100 holder none", "100 take P", "100 holder poll", "100 wake -"};
    QTest::newRow("commands without an answer follow each other at once")
        << QStringList{"0 submit A command 0 100", "0 submit B command 0 100", "99 take -", "100 take A",
                       "100 take B", "100 take -"};
    QTest::newRow("a row's read holds the line for the poll after it")
        << QStringList{"0 submit R command 1000 100", "100 take R", "500 submit P poll 110 500", "500 take -",
                       "500 wake 1100", "600 answered command", "600 take P"};
    // The drop acts in two places: R, already sent, gives up the line, and A leaves the queue. A
    // stood ahead of P and was due, so P going out at 30 shows that A is gone.
    QTest::newRow("dropping commands frees the line they held, others keep their turn")
        << QStringList{"0 submit R command 1000 0", "0 take R", "10 submit A command 0 10", "20 submit P poll 110 20",
                       "30 drop command", "30 holder none", "30 take P", "30 take -"};
    // A MODBUS answer names no request: one that may still come late must not meet another
    // asker's MODBUS request, which would take it for its own.
    QTest::newRow("a register read waits out an unanswered poll's late answer")
        << QStringList{"0 submit P poll 200 0 1500", "0 take P", "50 submit R register 1000 50 1500",
                       "200 holder none", "200 late poll", "200 take -", "200 wake 1700", "1699 take -",
                       "1700 late none", "1700 take R", "1700 holder register"};
    // Answer time and late time add up: 1000 + 1500 makes 2500 the first moment for P.
    QTest::newRow("a poll waits out an unanswered register read's late answer")
        << QStringList{"0 submit R register 1000 0 1500", "0 take R", "10 submit P poll 200 10 1500",
                       "1000 late register", "1000 take -", "2500 take P"};
    QTest::newRow("an answer ends the late wait at once")
        << QStringList{"0 submit P poll 200 0 1500", "0 take P", "10 submit R register 1000 10 1500",
                       "300 take -", "300 answered poll", "300 late none", "300 take R"};
    // Q goes out at 200 although P's late time runs to 1700, because between two polls it is not
    // waited out.
    QTest::newRow("the poll tells its own late answers apart and goes on")
        << QStringList{"0 submit P poll 200 0 1500", "0 take P", "10 submit Q poll 200 10 1500", "200 take Q"};
    // A job's next row, or a row's next request, would take the late answer for its own.
    QTest::newRow("a job's next request waits out its own unanswered one's late answer")
        << QStringList{"0 submit A job 1000 0 1500", "0 take A", "1050 submit B job 1000 1050 1500",
                       "1050 late job", "1050 take -", "1050 wake 2500", "2499 take -", "2500 take B",
                       "2500 holder job"};
    QTest::newRow("a row's next request waits out its own unanswered one's late answer")
        << QStringList{"0 submit A register 300 0 1500", "0 take A", "300 submit B register 300 300 1500",
                       "300 take -", "1800 take B"};
    QTest::newRow("an answered request leaves no late wait for its asker")
        << QStringList{"0 submit A job 1000 0 1500", "0 take A", "200 answered job",
                       "200 submit B job 1000 200 1500", "200 take B"};
    // C gives no late time, so it is sent at 200, while P's answer may still come late.
    QTest::newRow("requests without a late wait go on: a \"$\" reply is never taken for a frame")
        << QStringList{"0 submit P poll 200 0 1500", "0 take P", "10 submit C command 1000 10", "200 take C"};
    // B is submitted long after P but enters at the head of the queue, and must keep that place
    // until W's answer frees the line.
    QTest::newRow("the read-back goes ahead of a poll queued during the write")
        << QStringList{"0 submit W register 1000 0 1500", "0 take W", "10 submit P poll 200 10 1500",
                       "300 first B register 1000 300 1500", "300 answered register", "300 take B",
                       "300 holder register", "400 answered register", "400 take P"};
}

// Replays one row on a fresh queue. Only take, wake, holder and late pass the step's time on; for
// the other operations the leading number just serves the reader, and a submitted request's
// earliest time is its own field.
void TestLineQueue::turns()
{
    QFETCH(QStringList, steps);
    LineQueue line;
    for (const QString &step : steps) {
        const QStringList f = step.split(QLatin1Char(' '));
        const qint64 at = f.at(0).toLongLong();
        const QString &op = f.at(1);
        if (op == QLatin1String("submit") || op == QLatin1String("first")) {
            LineQueue::Request request;
            request.bytes = f.at(2).toLatin1();
            request.asker = askerOf(f.at(3));
            request.answerMs = f.at(4).toLongLong();
            request.notBeforeMs = f.at(5).toLongLong();
            // value(6) yields an empty string where the optional field is left out, which converts
            // to 0, so no late time; at(6) would be out of range there.
            request.lateMs = f.value(6).toLongLong();
            if (op == QLatin1String("first"))
                line.submitFirst(request);
            else
                line.submit(request);
        } else if (op == QLatin1String("take")) {
            const auto taken = line.takeDue(at);
            // A failed QCOMPARE returns from the function, so the later steps of the row don't
            // run.
            QCOMPARE(taken ? QString::fromLatin1(taken->bytes) : QStringLiteral("-"), f.at(2));
        } else if (op == QLatin1String("wake")) {
            const auto wake = line.nextWakeMs(at);
            QCOMPARE(wake ? QString::number(*wake) : QStringLiteral("-"), f.at(2));
        } else if (op == QLatin1String("holder")) {
            QCOMPARE(nameOf(line.holder(at)), f.at(2));
        } else if (op == QLatin1String("late")) {
            QCOMPARE(nameOf(line.lateAsker(at)), f.at(2));
        } else if (op == QLatin1String("answered")) {
            line.answered(askerOf(f.at(2)));
        } else if (op == QLatin1String("drop")) {
            line.drop(askerOf(f.at(2)));
        } else {
            QFAIL(qPrintable(step));
        }
    }
}

// The callback must run during a successful takeDue, neither at submit nor on a refused take. A
// holds the line for 1000 ms, so the take at 10 leaves B's callback uncalled; it runs only after A
// is answered.
void TestLineQueue::sentIsCalledAsTheRequestGoesOut()
{
    LineQueue line;
    QStringList calls;
    LineQueue::Request first{"A", 1000, Asker::Job, 0, [&calls] { calls << "A"; }};
    LineQueue::Request second{"B", 0, Asker::Poll, 0, [&calls] { calls << "B"; }};
    line.submit(first);
    line.submit(second);
    QVERIFY(line.takeDue(0));
    QCOMPARE(calls, QStringList{"A"});
    QVERIFY(!line.takeDue(10));
    QCOMPARE(calls, QStringList{"A"});
    line.answered(Asker::Job);
    QVERIFY(line.takeDue(20));
    // The inner parentheses keep the comma in the list from splitting the macro's arguments.
    QCOMPARE(calls, (QStringList{"A", "B"}));
}

// Withdrawing removes an asker's queued requests but leaves the hold of one already sent. The
// first call returns true for the queued B; the second finds nothing queued and returns false,
// though A still awaits its answer.
void TestLineQueue::withdrawKeepsTheLineOfARequestOnTheWire()
{
    LineQueue line;
    line.submit({"A", 1000, Asker::Poll, 0, {}});
    line.submit({"B", 1000, Asker::Poll, 0, {}});
    line.submit({"C", 1000, Asker::Job, 0, {}});
    QVERIFY(line.takeDue(0));
    QVERIFY(line.withdraw(Asker::Poll));
    QVERIFY(!line.withdraw(Asker::Poll));
    QCOMPARE(line.holder(10), Asker::Poll); // A's answer may still come
    QVERIFY(!line.takeDue(10));
    // A's hold ends at 1000, and getting C here shows that B was removed.
    const auto next = line.takeDue(1000);
    QVERIFY(next);
    QCOMPARE(next->bytes, QByteArray("C"));
}

// Supplies a main without an application object. The .moc include has to follow because a Q_OBJECT
// class is declared in this .cpp.
QTEST_APPLESS_MAIN(TestLineQueue)
#include "test_line_queue.moc"
