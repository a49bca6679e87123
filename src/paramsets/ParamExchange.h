#pragma once

#include "ModbusParam.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <optional>
#include <utility>

// One parameter the job handles: a read, a write, or a write only when the device differs.
struct ParamTask
{
    enum Kind {
        Read,    // $GETP
        Write,   // $SETP, then $GETP as proof
        Verify,  // $GETP; when it differs from value, as Write
    };
    ParamTask() = default;
    ParamTask(qint32 addr, Kind kind, QString value, std::optional<ModbusParamTarget> modbus = std::nullopt)
        : addr(addr), kind(kind), value(std::move(value)), modbus(std::move(modbus))
    {
    }

    qint32 addr = 0;
    Kind kind = Read;
    QString value; // Write and Verify: what the device should hold
    // Set: the row lives in holding registers (addr is its first register) and is read with
    // function 3 and written with the target's function instead of $GETP/$SETP.
    std::optional<ModbusParamTarget> modbus;
};

enum class ParamOutcome { Read, Written, Unchanged, NoAnswer, Mismatch };

struct ParamResult
{
    int index = 0; // into the task list
    qint32 addr = 0;
    ParamOutcome outcome = ParamOutcome::NoAnswer;
    QString value;  // the device's value as last read; empty without an answer
    QVector<quint16> registers; // MODBUS rows: the registers value was read from
    QByteArray raw; // everything received while the row ran
    int attempts = 0; // commands that asked for a value
    QString error;    // what the outcome alone does not tell: a device's exception, a value refused
};

// The text of an outcome for summaries and the log.
QString outcomeText(ParamOutcome outcome);

// Whether the device already holds task.value, given what it answered (its text, and for a MODBUS
// row its registers): the one rule by which a write is skipped as unchanged and a diff finds no
// difference. A "$" row: the same text. A MODBUS row: the registers task.value becomes, or the very
// text those registers show; so "2.0" is 2, and a NaN of another payload or a -0 the row shows as
// "NaN" or "0" is what a set read from the device says, never a difference nobody can see.
bool deviceHolds(const ParamTask &task, const QString &deviceText, const QVector<quint16> &deviceRegisters,
                 QChar decimalPoint = QLatin1Char('.'));

// Runs a list of tasks over a serial line, one exchange at a time. It does no I/O and keeps no
// clock: the owner feeds it received bytes and the time, writes what takeOutgoing() returns, and
// calls advance() once deadline() has passed. A reply is a line ending CR LF that holds "$"; its
// value runs from the first "=" to the line end. A reply naming another address ("$12=...") is
// stray (a late answer, noise) and never credited to the row that is waiting. A write is proved
// only by the answer to a $GETP sent after it, never by whatever the device says to the $SETP.
class ParamExchange
{
public:
    struct Timing
    {
        int timeoutMs = 1000; // per command that asks for a value
        int retries = 0;      // extra $GETP after a timeout
        int drainMs = 50;     // quiet needed after a timeout before the next command
        // After $SETP: wait this long for the device's answer line before the read-back. A
        // device answering later only costs one more $GETP; the window adds its chunk delay.
        int writeSettleMs = 100;
    };

    ParamExchange(QVector<ParamTask> tasks, Timing timing);

    void start(qint64 nowMs);
    void receive(const QByteArray &bytes, qint64 nowMs);
    // Call whenever the time has reached deadline().
    void advance(qint64 nowMs);
    // Stops after the exchange in flight has had its chance to end, so that its reply does not
    // reach whoever uses the line next. Rows not begun get no result.
    void cancel();

    QByteArray takeOutgoing();
    QVector<ParamResult> takeResults();
    std::optional<qint64> deadline() const;

    bool isFinished() const { return m_state == State::Finished; }
    bool isCancelled() const { return m_cancelled; }
    int taskCount() const { return int(m_tasks.size()); }
    int doneCount() const { return m_index; }

private:
    enum class State {
        NotStarted,
        AwaitValue, // $GETP sent
        AwaitWriteAnswer, // $SETP sent
        AwaitSecondReply, // read-back answered, but that may have been the late $SETP's answer
        Draining,
        Finished,
    };
    enum class Phase { FirstRead, ReadBack };

    void beginTask(qint64 nowMs);
    void sendGet(qint64 nowMs);
    void sendSet(qint64 nowMs);
    void waitForQuiet(qint64 nowMs);
    void send(const QByteArray &bytes);
    void onLine(const QByteArray &line, qint64 nowMs);
    void onValue(const QString &value, qint64 nowMs);
    void finishTask(ParamOutcome outcome, qint64 nowMs);
    void nextTask(qint64 nowMs);

    QVector<ParamTask> m_tasks;
    Timing m_timing;
    State m_state = State::NotStarted;
    Phase m_phase = Phase::FirstRead;
    int m_index = 0;
    int m_retriesLeft = 0;
    bool m_garbledRetryLeft = true; // a garbled reply is asked again once per row
    bool m_cancelled = false;
    qint64 m_deadline = 0;
    qint64 m_drainStart = 0; // a line that never falls quiet still ends the drain after timeoutMs
    // The $SETP's answer had not come when the read-back went out: the next "$" reply of this
    // row may be that answer, so it proves nothing.
    bool m_writeAnswerDue = false;
    QByteArray m_buffer; // received, not yet a whole line
    ParamResult m_current;
    QByteArray m_outgoing;
    QVector<ParamResult> m_results;
};
