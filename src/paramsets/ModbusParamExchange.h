#pragma once

#include "ParamExchange.h"

#include <QHash>

// ParamExchange's counterpart for parameters in holding registers: the same tasks, results and
// driving (no I/O, no clock), one MODBUS request on the line at a time.
// - Read and Verify rows of one device whose registers follow on (or overlap) are read with one
//   function 3 request of at most 125 registers; should the device refuse it with an exception,
//   those rows are asked one by one, so one bad row does not fail its neighbours.
// - A write goes out with the row's function; whatever the device answers to it, only the
//   function 3 read-back sent after it proves the write (Written or Mismatch).
// - A frame is credited only to the request it answers: one of another device, function, count
//   or echo, or with a bad CRC, is stray and passed over. An exception reply ends the row with
//   NoAnswer and its name in ParamResult::error.
// - After a timeout the line must fall quiet before the next request, and the device that did not
//   answer may still answer late (ModbusPoller::kLateAnswerMs): its next request waits until it no
//   longer can, as that answer names no request and would be taken for the next row's.
// - A row read with others is judged from that read only while no write has touched its registers
//   since: after one, the rest of the read is asked again.
class ModbusParamExchange
{
public:
    // Every task must carry a MODBUS target. decimalPoint: for the values' text.
    ModbusParamExchange(QVector<ParamTask> tasks, ParamExchange::Timing timing, QChar decimalPoint = QLatin1Char('.'));

    void start(qint64 nowMs);
    void receive(const QByteArray &bytes, qint64 nowMs);
    void advance(qint64 nowMs);
    void cancel();

    QByteArray takeOutgoing();
    QVector<ParamResult> takeResults();
    std::optional<qint64> deadline() const;

    bool isFinished() const { return m_state == State::Finished; }
    bool isCancelled() const { return m_cancelled; }
    int taskCount() const { return int(m_tasks.size()); }
    int doneCount() const { return m_index; }

private:
    enum class State { NotStarted, AwaitRead, AwaitWrite, AwaitReadBack, Draining, AwaitLateWindow, Finished };

    const ModbusParamTarget &target(int index) const { return *m_tasks.at(index).modbus; }
    void beginTask(qint64 nowMs);
    void sendGroupRead(qint64 nowMs);
    void fromGroupValues(qint64 nowMs);
    void sendWrite(const QVector<quint16> &registers, qint64 nowMs);
    void sendReadBack(qint64 nowMs);
    void send(const QByteArray &request, State state, qint64 nowMs);
    void sendNow(qint64 nowMs);
    void onAnswer(const ModbusAnswerCheck &check, qint64 nowMs);
    void afterQuiet(qint64 nowMs);
    void finishTask(ParamOutcome outcome, qint64 nowMs, const QString &error = QString());
    void record(ParamOutcome outcome, const QString &error);
    void nextTask(qint64 nowMs);
    void failGroup(const QString &error, qint64 nowMs);

    QVector<ParamTask> m_tasks;
    ParamExchange::Timing m_timing;
    QChar m_decimalPoint;
    State m_state = State::NotStarted;
    State m_drainingAfter = State::NotStarted; // what timed out before the drain
    int m_index = 0;
    int m_retriesLeft = 0;
    bool m_cancelled = false;
    qint64 m_deadline = 0;
    qint64 m_drainStart = 0;
    // The rows [m_groupFirst, m_groupEnd) read together, their registers from m_groupReg.
    int m_groupFirst = 0;
    int m_groupEnd = 0;
    int m_groupReg = 0;
    std::optional<QVector<quint16>> m_groupValues;
    int m_singlyUntil = 0; // a group read was refused: rows before this index are read alone
    QVector<quint16> m_written;
    QByteArray m_request; // the request the line's answer must belong to
    State m_sentState = State::NotStarted; // what m_request awaits once it is out
    QHash<quint8, qint64> m_lateUntil; // per device: a late answer may come until then
    QByteArray m_buffer;
    ParamResult m_current;
    QByteArray m_outgoing;
    QVector<ParamResult> m_results;
};

// Runs a task list that may mix $GETP/$SETP rows and MODBUS rows, in order: each run of rows of
// one kind goes to its own exchange, one after the other, with the same shape as each.
class MixedParamExchange
{
public:
    MixedParamExchange(QVector<ParamTask> tasks, ParamExchange::Timing timing, QChar decimalPoint = QLatin1Char('.'));

    void start(qint64 nowMs);
    void receive(const QByteArray &bytes, qint64 nowMs);
    void advance(qint64 nowMs);
    void cancel();

    QByteArray takeOutgoing();
    QVector<ParamResult> takeResults();
    std::optional<qint64> deadline() const;

    bool isFinished() const { return m_finished; }
    bool isCancelled() const { return m_cancelled; }
    int taskCount() const { return int(m_tasks.size()); }
    const QVector<ParamTask> &tasks() const { return m_tasks; }
    int doneCount() const { return m_done; }

private:
    void collect();
    void startRun(qint64 nowMs);
    void next(qint64 nowMs);
    bool runFinished() const;

    QVector<ParamTask> m_tasks;
    ParamExchange::Timing m_timing;
    QChar m_decimalPoint;
    int m_runStart = 0;
    int m_runEnd = 0;
    std::optional<ParamExchange> m_ascii;
    std::optional<ModbusParamExchange> m_modbus;
    QByteArray m_outgoing;
    QVector<ParamResult> m_results;
    int m_done = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_cancelled = false;
};
