// The exchange job on its own: bytes and time in, commands and row outcomes out.
#include "ParamExchange.h"

#include <QHash>
#include <QTest>

// Drives ParamExchange without a port or real time: the tests hand it bytes and a clock value,
// then compare the commands it emits and the results it gives. Line wraps the job with that clock,
// and its wait() steps through the job's deadlines. Most tests play the device by hand with
// reply(); where the timing of answers decides the outcome, Device simulates one and converse()
// carries bytes between the two. The metatype lets outcomes be columns in the data tables.
Q_DECLARE_METATYPE(ParamOutcome)

namespace {

// Runs an exchange with a clock the test moves.
struct Line
{
    explicit Line(QVector<ParamTask> tasks, ParamExchange::Timing timing = {}) : job(std::move(tasks), timing) {}

    void start() { job.start(now); }
    QByteArray sent() { return job.takeOutgoing(); }
    void reply(const QByteArray &bytes) { job.receive(bytes, now); }
    // Moves the clock to the job's next deadline (or by ms) and lets it act.
    void wait(qint64 ms)
    {
        const qint64 until = now + ms;
        // Stops at each deadline on the way instead of jumping to the end, since acting on one may
        // set another. With a 300 ms timeout and a 50 ms drain, wait(350) acts at 300 and again at
        // 350. Commands produced meanwhile pile up until sent() takes them.
        while (job.deadline() && *job.deadline() <= until) {
            // A deadline already in the past is handled at the present time; the clock must not
            // run backwards.
            now = std::max(now, *job.deadline());
            job.advance(now);
        }
        now = until;
    }
    QVector<ParamResult> results()
    {
        // Keeps what earlier calls collected, so the returned list covers the whole run so far.
        all += job.takeResults();
        return all;
    }

    ParamExchange job;
    qint64 now = 1000;
    QVector<ParamResult> all;
};

ParamTask readTask(qint32 addr)
{
    return {addr, ParamTask::Read, QString()};
}

// A device at the far end of a Line: it answers each command delay ms after it arrived, and
// never before its answer to the command before, as a device working through its input does.
// A write is answered with an echo of the value written, or not at all.
struct Device
{
    static constexpr int kNever = -1;
    int writeAnswerMs = 0; // kNever: a $SETP gets no answer
    int readAnswerMs = 0;
    // The echo carries the requested value either way, so an echo alone can't tell a kept write
    // from a dropped one.
    bool keeps = true;     // false: a write is echoed but the old value stays
    QHash<qint32, QByteArray> values;
    QList<QByteArray> commands;
    QList<std::pair<qint64, QByteArray>> due; // answers on their way, in order

    void hear(const QByteArray &bytes, qint64 now)
    {
        // Input is buffered so that a command counts only once its CR LF is there; an unfinished
        // tail stays for the next call.
        m_input += bytes;
        qsizetype end;
        while ((end = m_input.indexOf("\r\n")) >= 0) {
            const QByteArray command = m_input.left(end);
            m_input.remove(0, end + 2);
            commands << command;
            // Cuts the six characters of "$GETP=" or "$SETP=" and the closing "#": "$SETP=6,777#"
            // leaves "6,777".
            const QByteArray args = command.mid(6, command.size() - 7);
            if (command.startsWith("$GETP=")) {
                // The value is fixed when the command arrives, not when the answer falls due.
                answer(now + readAnswerMs, '$' + args + '=' + values.value(args.toInt()));
            } else if (command.startsWith("$SETP=")) {
                const qint32 addr = args.left(args.indexOf(',')).toInt();
                // Only the first comma separates address from value, so a value may hold commas
                // itself.
                const QByteArray value = args.mid(args.indexOf(',') + 1);
                if (keeps)
                    values.insert(addr, value);
                if (writeAnswerMs != kNever)
                    answer(now + writeAnswerMs, '$' + QByteArray::number(addr) + '=' + value);
            }
        }
    }

private:
    void answer(qint64 at, const QByteArray &line)
    {
        // An answer is due no earlier than the one queued before it, which keeps the list sorted
        // by time. An echo due at 300 holds back a read answer that would be ready at 100, and
        // both then arrive at 300, echo first.
        due.append({std::max(at, due.isEmpty() ? at : due.last().first), line + "\r\n"});
    }
    QByteArray m_input;
};

// Lets line and device talk until the job ends.
void converse(Line &line, Device &device)
{
    const qint64 end = line.now + 20000;
    while (!line.job.isFinished() && line.now < end) {
        device.hear(line.sent(), line.now);
        // When an answer and a deadline fall on the same millisecond, the answer goes first and
        // may still count.
        if (!device.due.isEmpty() && device.due.first().first <= line.now) {
            line.reply(device.due.takeFirst().second);
        } else if (line.job.deadline() && *line.job.deadline() <= line.now) {
            line.job.advance(line.now);
        } else {
            qint64 next = end;
            if (line.job.deadline())
                next = std::min(next, *line.job.deadline());
            if (!device.due.isEmpty())
                next = std::min(next, device.due.first().first);
            // Nothing is due at the present time here, so the clock moves strictly forward; with
            // nothing pending it jumps to the cap and the loop ends.
            line.now = next;
        }
    }
}

} // namespace

class TestParamExchange : public QObject
{
    Q_OBJECT
private slots:
    void readsOneRowAtATimeAndTakesTheValueAtTheLineEnd()
    {
        Line line({readTask(1), readTask(2)});
        line.start();
        QCOMPARE(line.sent(), QByteArray("$GETP=1#\r\n"));
        // The reply comes in three pieces, cut inside the value and between CR and LF, so the job
        // has to join them itself.
        line.reply("$1=1");
        QCOMPARE(line.sent(), QByteArray()); // nothing before the row is answered
        line.reply("5,a\"b\r");
        QCOMPARE(line.sent(), QByteArray());
        line.reply("\n");
        // The line end finishes the row at once: no quiet period is waited for.
        QCOMPARE(line.sent(), QByteArray("$GETP=2#\r\n"));
        line.reply("OK\r\n$2=\r\n"); // a line without "$" is no reply; an empty value is one
        QVERIFY(line.job.isFinished());
        const auto results = line.results();
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0].outcome, ParamOutcome::Read);
        QCOMPARE(results[0].value, QStringLiteral("15,a\"b"));
        // The raw bytes keep the line end that the value leaves out.
        QCOMPARE(results[0].raw, QByteArray("$1=15,a\"b\r\n"));
        QCOMPARE(results[1].value, QString());
        QCOMPARE(results[1].outcome, ParamOutcome::Read);
    }

    void aMutedRowTimesOutAndTheNextOneGoesOn()
    {
        ParamExchange::Timing timing;
        timing.timeoutMs = 300;
        timing.drainMs = 50;
        Line line({readTask(1), readTask(2)}, timing);
        line.start();
        line.sent();
        // One millisecond short of the timeout, to pin the limit exactly.
        line.wait(299);
        QCOMPARE(line.sent(), QByteArray());
        line.wait(1); // timed out; now the line must fall quiet first
        QCOMPARE(line.sent(), QByteArray());
        line.wait(50);
        QCOMPARE(line.sent(), QByteArray("$GETP=2#\r\n"));
        line.reply("$2=20\r\n");
        const auto results = line.results();
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0].outcome, ParamOutcome::NoAnswer);
        // Without retries set, a silent row is asked once.
        QCOMPARE(results[0].attempts, 1);
        QCOMPARE(results[1].value, QStringLiteral("20"));
    }

    void aLateReplyIsNeverCreditedToTheNextRow()
    {
        ParamExchange::Timing timing;
        timing.timeoutMs = 300;
        Line line({readTask(1), readTask(2)}, timing);
        line.start();
        line.sent();
        line.wait(300);
        // These bytes arrive at 300 and the rest at 340, so the 50 ms of quiet end at 390. Had the
        // drain not restarted, the next command would already be out at 350, and the check at 389
        // would see it.
        line.reply("$1=1"); // still arriving: the drain waits for quiet again
        line.wait(40);
        line.reply("0\r\n");
        line.wait(49);
        QCOMPARE(line.sent(), QByteArray());
        line.wait(1);
        QCOMPARE(line.sent(), QByteArray("$GETP=2#\r\n"));
        // Later still: the first row's answer shows up while the second row waits.
        line.reply("$1=10\r\n");
        QVERIFY(!line.job.isFinished());
        line.reply("$2=20\r\n");
        const auto results = line.results();
        QCOMPARE(results[0].outcome, ParamOutcome::NoAnswer);
        QCOMPARE(results[0].raw, QByteArray("$1=10\r\n")); // kept for the log
        QCOMPARE(results[1].value, QStringLiteral("20"));
        QCOMPARE(results[1].raw, QByteArray("$1=10\r\n$2=20\r\n"));
    }

    void aLineThatNeverFallsQuietStillEndsTheDrain()
    {
        ParamExchange::Timing timing;
        timing.timeoutMs = 200;
        Line line({readTask(1), readTask(2)}, timing);
        line.start();
        line.sent();
        const qint64 t0 = line.now;
        line.wait(200);
        QByteArray next;
        // A byte every 30 ms means the line is never quiet for 50 ms, so only an upper limit on
        // the drain can let row 2 out. The 2000 ms bound keeps a failing run from looping on.
        while (next.isEmpty() && line.now - t0 < 2000) {
            line.reply("x");
            line.wait(30);
            next = line.sent();
        }
        QCOMPARE(next, QByteArray("$GETP=2#\r\n"));
        // Allows 200 ms of timeout, 200 ms of drain and one 30 ms step of this loop.
        QVERIFY2(line.now - t0 <= 200 + 200 + 30, qPrintable(QString::number(line.now - t0)));
    }

    void retriesAskAgainAfterATimeout()
    {
        ParamExchange::Timing timing;
        timing.timeoutMs = 100;
        timing.retries = 2;
        Line line({readTask(7)}, timing);
        line.start();
        QCOMPARE(line.sent(), QByteArray("$GETP=7#\r\n"));
        // 100 ms of timeout plus 50 ms of drain: a repeated question waits for quiet just as a new
        // row does.
        line.wait(150);
        QCOMPARE(line.sent(), QByteArray("$GETP=7#\r\n"));
        line.reply("$7=70\r\n");
        auto results = line.results();
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].outcome, ParamOutcome::Read);
        QCOMPARE(results[0].attempts, 2);

        // Two retries make three attempts. At about 150 ms each they fit well within the 1000 ms
        // waited.
        Line silent({readTask(7)}, timing);
        silent.start();
        silent.wait(1000);
        results = silent.results();
        QCOMPARE(results[0].outcome, ParamOutcome::NoAnswer);
        QCOMPARE(results[0].attempts, 3);
    }

    void writes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("firstRead"); // the device's value before; empty: not asked
        QTest::addColumn<QByteArray>("readBack");  // empty: the read-back gets no answer
        QTest::addColumn<QByteArray>("expectedSent");
        QTest::addColumn<ParamOutcome>("outcome");

        // The value holds a comma, so a job that splits at each comma would send or compare only a
        // part of it.
        QTest::newRow("write, read back equal")
            << int(ParamTask::Write) << QByteArray() << QByteArray("$5=a,b\r\n")
            << QByteArray("$SETP=5,a,b#\r\n$GETP=5#\r\n") << ParamOutcome::Written;
        QTest::newRow("write, device kept the old value")
            << int(ParamTask::Write) << QByteArray() << QByteArray("$5=50\r\n")
            << QByteArray("$SETP=5,a,b#\r\n$GETP=5#\r\n") << ParamOutcome::Mismatch;
        QTest::newRow("write, read-back unanswered")
            << int(ParamTask::Write) << QByteArray() << QByteArray()
            << QByteArray("$SETP=5,a,b#\r\n$GETP=5#\r\n") << ParamOutcome::NoAnswer;
        QTest::newRow("verify, already equal: nothing written")
            << int(ParamTask::Verify) << QByteArray("$5=a,b\r\n") << QByteArray()
            << QByteArray("$GETP=5#\r\n") << ParamOutcome::Unchanged;
        QTest::newRow("verify, differs: written and read back")
            << int(ParamTask::Verify) << QByteArray("$5=50\r\n") << QByteArray("$5=a,b\r\n")
            << QByteArray("$GETP=5#\r\n$SETP=5,a,b#\r\n$GETP=5#\r\n") << ParamOutcome::Written;
        QTest::newRow("verify, unanswered: nothing written")
            << int(ParamTask::Verify) << QByteArray() << QByteArray()
            << QByteArray("$GETP=5#\r\n") << ParamOutcome::NoAnswer;
    }

    void writes()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, firstRead);
        QFETCH(QByteArray, readBack);
        QFETCH(QByteArray, expectedSent);
        QFETCH(ParamOutcome, outcome);

        Line line({{5, ParamTask::Kind(kind), QStringLiteral("a,b")}});
        QByteArray sent;
        line.start();
        sent += line.sent();
        // Only a Verify row opens with a read. Its answer decides whether a write follows at all,
        // so it must be given before the write phase below.
        if (kind == ParamTask::Verify) {
            if (!firstRead.isEmpty())
                line.reply(firstRead);
            else
                line.wait(2000);
            sent += line.sent();
        }
        // A Verify row that was equal or unanswered is finished by now and gets no further input.
        if (!line.job.isFinished()) {
            // No time passes between this line and the read-back's answer, so "OK" has to release
            // the $GETP at once, not after the settle time.
            line.reply("OK\r\n"); // the answer to $SETP: not a proof of anything
            sent += line.sent();
            if (!readBack.isEmpty())
                line.reply(readBack);
            else
                line.wait(2000);
        }
        sent += line.sent();
        QCOMPARE(sent, expectedSent);
        QVERIFY(line.job.isFinished());
        const auto results = line.results();
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].outcome, outcome);
    }

    void aSilentWriteIsReadBackAfterTheSettleTime()
    {
        ParamExchange::Timing timing;
        timing.writeSettleMs = 80;
        Line line({{5, ParamTask::Write, QStringLiteral("9")}}, timing);
        line.start();
        QCOMPARE(line.sent(), QByteArray("$SETP=5,9#\r\n"));
        // With no answer to the write, the read-back waits out the full settle time: nothing at 79
        // ms, the $GETP at 80.
        line.wait(79);
        QCOMPARE(line.sent(), QByteArray());
        line.wait(1);
        QCOMPARE(line.sent(), QByteArray("$GETP=5#\r\n"));
    }

    // While the write's answer is outstanding, the first reply for the address could be that
    // answer, so it decides nothing, whatever its value. A second reply does, and if none follows
    // soon the row is read again. That is why the number of reads depends on when the echo comes.
    void aWriteIsProvedOnlyByTheAnswerToItsReadBack_data()
    {
        QTest::addColumn<int>("writeAnswerMs");
        QTest::addColumn<int>("readAnswerMs");
        QTest::addColumn<bool>("keeps");
        QTest::addColumn<ParamOutcome>("outcome");
        QTest::addColumn<int>("reads"); // $GETP per row

        // Read-back after writeSettleMs (100 ms) when the write's answer has not come by then.
        const int never = Device::kNever;
        // The echo at 5 ms releases the read-back, and the reply at 10 ms can only belong to that,
        // so one read is enough.
        QTest::newRow("prompt echo, kept") << 5 << 5 << true << ParamOutcome::Written << 1;
        QTest::newRow("prompt echo, not kept") << 5 << 5 << false << ParamOutcome::Mismatch << 1;
        // The read-back goes out at 100 and the echo comes at 300. The read's own answer is due
        // only at 400, and the job asks a second time before that.
        QTest::newRow("echo after 300 ms, kept") << 300 << 300 << true << ParamOutcome::Written << 2;
        QTest::newRow("echo after 300 ms, not kept") << 300 << 300 << false << ParamOutcome::Mismatch << 2;
        // Echo and read answer both arrive at 300, one behind the other, so the second reply is
        // there before another $GETP is needed.
        QTest::newRow("echo after 300 ms, read-back answered right behind it, not kept")
            << 300 << 0 << false << ParamOutcome::Mismatch << 1;
        // The only reply to the first $GETP might be a late echo, so it takes a second read to
        // settle the row.
        QTest::newRow("no echo, kept") << never << 5 << true << ParamOutcome::Written << 2;
        QTest::newRow("no echo, not kept") << never << 5 << false << ParamOutcome::Mismatch << 2;
    }

    void aWriteIsProvedOnlyByTheAnswerToItsReadBack()
    {
        QFETCH(int, writeAnswerMs);
        QFETCH(int, readAnswerMs);
        QFETCH(bool, keeps);
        QFETCH(ParamOutcome, outcome);
        QFETCH(int, reads);

        Device device;
        device.writeAnswerMs = writeAnswerMs;
        device.readAnswerMs = readAnswerMs;
        device.keeps = keeps;
        // The old values differ between the rows and from 777, so a result shows where its value
        // came from.
        device.values = {{6, "60"}, {7, "70"}};
        // Two rows: an answer the first row left on its way must not decide the second.
        Line line({{6, ParamTask::Write, QStringLiteral("777")}, {7, ParamTask::Write, QStringLiteral("777")}});
        line.start();
        converse(line, device);
        QVERIFY(line.job.isFinished());
        const auto results = line.results();
        QCOMPARE(results.size(), 2);
        for (const ParamResult &r : results) {
            QCOMPARE(r.outcome, outcome);
            // A mismatch reports the value the device really holds, not the one that was to be
            // written.
            QCOMPARE(r.value, QString::fromLatin1(keeps ? "777" : r.addr == 6 ? "60" : "70"));
            QCOMPARE(r.attempts, reads);
        }
        QCOMPARE(device.commands.first(), QByteArray("$SETP=6,777#"));
        // Counts what the device heard, as a check on the attempts the job reports for the first
        // row.
        QCOMPARE(device.commands.count("$GETP=6#"), reads);
    }

    void aStrayReplyIsNotTheWritesAnswer()
    {
        // A reply for another row, come late, while the write waits for its own answer.
        Line line({{6, ParamTask::Write, QStringLiteral("777")}});
        line.start();
        QCOMPARE(line.sent(), QByteArray("$SETP=6,777#\r\n"));
        line.reply("$5=50\r\n");
        // Had the stray reply passed for the write's answer, the read-back would be out already,
        // and the late echo below would then prove a write that the device dropped.
        QCOMPARE(line.sent(), QByteArray());
        // The default settle time, after which the read-back goes out without an answer to the
        // write.
        line.wait(100);
        QCOMPARE(line.sent(), QByteArray("$GETP=6#\r\n"));
        line.reply("$6=777\r\n"); // the write's late echo
        // The second reply after the read-back is the one that counts, and it shows the old value.
        line.reply("$6=60\r\n");
        const auto results = line.results();
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].outcome, ParamOutcome::Mismatch);
    }

    void aReplyEndsOnlyWithCrLf_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<ParamOutcome>("outcome");
        QTest::addColumn<QString>("value");
        QTest::newRow("CR LF") << QByteArray("$1=15\r\n") << ParamOutcome::Read << "15";
        QTest::newRow("LF alone") << QByteArray("$1=15\n") << ParamOutcome::NoAnswer << "";
        QTest::newRow("CR alone") << QByteArray("$1=15\r") << ParamOutcome::NoAnswer << "";
    }

    void aReplyEndsOnlyWithCrLf()
    {
        QFETCH(QByteArray, reply);
        QFETCH(ParamOutcome, outcome);
        QFETCH(QString, value);
        Line line({readTask(1)});
        line.start();
        line.reply(reply);
        // Passes the timeout, so a reply whose line end is not accepted leaves the row unanswered.
        line.wait(2000);
        const auto results = line.results();
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].outcome, outcome);
        QCOMPARE(results[0].value, value);
    }

    // Noise inside a reply (bytes that are no text, control characters) makes no value: the row
    // is asked once more, and a second garbled reply leaves it unanswered, with why.
    void aGarbledReplyIsAskedAgain_data()
    {
        QTest::addColumn<QList<QByteArray>>("replies"); // one per $GETP sent
        QTest::addColumn<ParamOutcome>("outcome");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("attempts");
        // Holds "$" signs, bytes that are not valid UTF-8, a control character and a comma, so it
        // spoils the value without ending the line.
        const QByteArray noise("$\xe5$\x92\x07,", 6);
        QTest::newRow("noise inside the value, then clean") << QList<QByteArray>{"$21=" + noise + "210\r\n", "$21=210\r\n"}
                                                            << ParamOutcome::Read << "210" << 2;
        // The literal is split because a hex escape takes in all hex digits that follow it;
        // unsplit, the "10" of the value would become part of the escape.
        QTest::newRow("a control character") << QList<QByteArray>{QByteArray("$21=2\x10" "10\r\n"), "$21=210\r\n"}
                                             << ParamOutcome::Read << "210" << 2;
        QTest::newRow("noise in the address") << QList<QByteArray>{QByteArray("$2\xff" "1=210\r\n"), "$21=210\r\n"}
                                              << ParamOutcome::Read << "210" << 2;
        QTest::newRow("garbled twice") << QList<QByteArray>{"$21=" + noise + "210\r\n", "$21=\xff\xfe\r\n"}
                                       << ParamOutcome::NoAnswer << "" << 2;
        // "$37=" inside the value looks like the start of another reply, so the line is taken as
        // two run together and is asked again.
        QTest::newRow("another whole reply between the parts")
            << QList<QByteArray>{"$21=$37=zeabdma\r\n", "$21=210\r\n"} << ParamOutcome::Read << "210" << 2;
        // Neither "$" here is followed by a number and "=", so both stay in the value and one
        // attempt is enough.
        QTest::newRow("a $ in a value is no reply start")
            << QList<QByteArray>{"$21=a$b=c,$5\r\n"} << ParamOutcome::Read << "a$b=c,$5" << 1;
        // Bytes above ASCII are fine as long as they form valid UTF-8, so the check must not
        // reject them one by one.
        QTest::newRow("text of any script is a value") << QList<QByteArray>{"$21=温度 ℃,5\r\n"} << ParamOutcome::Read
                                                       << "温度 ℃,5" << 1;
    }
    void aGarbledReplyIsAskedAgain()
    {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(ParamOutcome, outcome);
        QFETCH(QString, value);
        QFETCH(int, attempts);
        Line line({readTask(21)});
        line.start();
        // One $GETP must be out before each reply. The 200 ms after it leave room for the drain
        // and the repeated question, which the next round or the check after the loop looks at.
        for (const QByteArray &reply : replies) {
            QCOMPARE(line.sent(), QByteArray("$GETP=21#\r\n"));
            line.reply(reply);
            line.wait(200);
        }
        line.wait(2000);
        // After two garbled replies no third question goes out. The one repeat is given even
        // though no retries are set, where a silent row would be asked only once.
        QCOMPARE(line.sent(), QByteArray());
        const auto results = line.results();
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].outcome, outcome);
        QCOMPARE(results[0].value, value);
        QCOMPARE(results[0].attempts, attempts);
        // An unanswered row has to say why; a row that was read carries no error.
        QCOMPARE(results[0].error.isEmpty(), outcome == ParamOutcome::Read);
    }

    // After a write, a garbled read-back proves nothing: the clean one asked after it does.
    void aGarbledReadBackIsAskedAgain()
    {
        Line line({{21, ParamTask::Write, QStringLiteral("211")}});
        line.start();
        QCOMPARE(line.sent(), QByteArray("$SETP=21,211#\r\n"));
        // Clean and equal to the written value, yet it only releases the read-back; the row isn't
        // finished by it.
        line.reply("$21=211\r\n"); // the write's answer: the read-back goes out
        QCOMPARE(line.sent(), QByteArray("$GETP=21#\r\n"));
        // Without its control character this would read 211, the value wanted. Dropping the bad
        // byte instead of asking again would make a proof out of noise.
        line.reply(QByteArray("$21=2\x01" "11\r\n"));
        line.wait(200);
        QCOMPARE(line.sent(), QByteArray("$GETP=21#\r\n"));
        line.reply("$21=211\r\n");
        const auto results = line.results();
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].outcome, ParamOutcome::Written);
    }

    void cancellingFinishesTheRowInFlightAndStops()
    {
        Line line({readTask(1), readTask(2), readTask(3)});
        line.start();
        line.sent();
        line.reply("$1=10\r\n");
        QCOMPARE(line.sent(), QByteArray("$GETP=2#\r\n"));
        // Cancelling stops new rows only. Row 2 has already been asked, and its answer is still
        // taken, so it doesn't turn up later as a stray.
        line.job.cancel();
        QVERIFY(!line.job.isFinished()); // row 2's answer is still due
        line.reply("$2=20\r\n");
        QVERIFY(line.job.isFinished());
        QVERIFY(line.job.isCancelled());
        QCOMPARE(line.sent(), QByteArray());
        const auto results = line.results();
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[1].value, QStringLiteral("20"));
        // Row 3 was not asked and gets no result: two done out of three, with the job finished all
        // the same.
        QCOMPARE(line.job.doneCount(), 2);
        QCOMPARE(line.job.taskCount(), 3);
    }

    // Noise ending in "$" right before another row's late reply: that reply still names its row.
    void aStrayDollarBeforeAReplyDoesNotHideItsAddress_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("value"); // empty: not taken for row 34
        // The address is read after the last "$" before the number, giving 33, not 34. Taking the
        // first "$" would leave a reply with no address, which counts for the row in flight.
        QTest::newRow("another row's reply behind a stray $") << QByteArray("x$$33=330\r\n") << "";
        // The "$3" was cut short before its "=", so the reply that counts starts at "$33=".
        QTest::newRow("a cut reply, then another row's") << QByteArray("$3$33=330\r\n") << "";
        QTest::newRow("the row's own reply behind a stray $") << QByteArray("$$34=340\r\n") << "340";
        // No "=" follows the "$4", so it doesn't start a new reply and the value is "3$4".
        QTest::newRow("a $ in the value stays in it") << QByteArray("$34=3$4\r\n") << "3$4";
    }
    void aStrayDollarBeforeAReplyDoesNotHideItsAddress()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, value);
        // Named exchange because the fetched column already holds the name line.
        Line exchange({readTask(34)});
        exchange.start();
        exchange.reply(line);
        exchange.wait(2000);
        const auto results = exchange.results();
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].value, value);
        // An empty value in the table stands for a refused reply, so the expected outcome follows
        // from it.
        QCOMPARE(results[0].outcome, value.isEmpty() ? ParamOutcome::NoAnswer : ParamOutcome::Read);
    }

    void aReplyWithoutANamedAddressCounts()
    {
        // Only a reply naming another address is refused; "$=v" and "$GETP=v" are taken.
        Line line({readTask(3), readTask(4)});
        line.start();
        // The length is given because the bytes end in a NUL, which would otherwise be lost. One
        // of them, 0x3d, is "=", so a search for "=" has to start at the "$", not at the beginning
        // of the line.
        line.reply(QByteArray("\x01\x03\x3d\x00", 4) + "$=x\r\n"); // bytes before "$" are no part of it
        // Row 3 is finished by the reply before, so this one goes to row 4; "GETP" is no number
        // and names no other row.
        line.reply("$GETP=y\r\n");
        const auto results = line.results();
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0].value, QStringLiteral("x"));
        QCOMPARE(results[1].value, QStringLiteral("y"));
    }
};

// No application object or event loop is needed, since the job learns the time only from the clock
// value passed in.
QTEST_APPLESS_MAIN(TestParamExchange)
#include "test_param_exchange.moc"
