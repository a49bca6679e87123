#include "ParamExchange.h"

#include "ParamCommands.h"
#include "ProtocolLog.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
// Garbage without a line end must not grow the buffer for ever; a reply is far shorter.
constexpr qsizetype kMaxLine = 4096;

} // namespace

QString outcomeText(ParamOutcome outcome)
{
    switch (outcome) {
    case ParamOutcome::Read:
        return QCoreApplication::translate("ParamExchange", "已读取");
    case ParamOutcome::Written:
        return QCoreApplication::translate("ParamExchange", "已写入");
    case ParamOutcome::Unchanged:
        return QCoreApplication::translate("ParamExchange", "未变");
    case ParamOutcome::NoAnswer:
        return QCoreApplication::translate("ParamExchange", "无应答");
    case ParamOutcome::Mismatch:
        return QCoreApplication::translate("ParamExchange", "回读不符");
    }
    return {};
}

bool deviceHolds(const ParamTask &task, const QString &deviceText, const QVector<quint16> &deviceRegisters,
                 QChar decimalPoint)
{
    if (deviceText == task.value)
        return true;
    if (!task.modbus)
        return false;
    const ModbusParamEncoding wanted = modbusParamRegisters(*task.modbus, task.value, decimalPoint);
    return wanted.ok() && wanted.registers == deviceRegisters;
}

ParamExchange::ParamExchange(QVector<ParamTask> tasks, Timing timing)
    : m_tasks(std::move(tasks)), m_timing(timing)
{
}

void ParamExchange::start(qint64 nowMs)
{
    if (m_state != State::NotStarted)
        return;
    m_index = 0;
    if (m_tasks.isEmpty() || m_cancelled) {
        m_state = State::Finished;
        return;
    }
    beginTask(nowMs);
}

void ParamExchange::beginTask(qint64 nowMs)
{
    const ParamTask &task = m_tasks[m_index];
    m_current = ParamResult{};
    m_current.index = m_index;
    m_current.addr = task.addr;
    m_retriesLeft = m_timing.retries;
    m_garbledRetryLeft = true;
    m_writeAnswerDue = false;
    m_buffer.clear();
    if (task.kind == ParamTask::Write) {
        m_phase = Phase::ReadBack;
        sendSet(nowMs);
    } else {
        m_phase = Phase::FirstRead;
        sendGet(nowMs);
    }
}

void ParamExchange::send(const QByteArray &bytes)
{
    m_outgoing += bytes;
    qCDebug(lcCommand) << "sent" << bytes;
}

void ParamExchange::sendGet(qint64 nowMs)
{
    send(readParamCommand(m_current.addr).toUtf8());
    ++m_current.attempts;
    m_state = State::AwaitValue;
    m_deadline = nowMs + m_timing.timeoutMs;
}

void ParamExchange::sendSet(qint64 nowMs)
{
    send(writeParamCommand(m_current.addr, m_tasks[m_index].value).toUtf8());
    m_state = State::AwaitWriteAnswer;
    m_writeAnswerDue = false;
    m_deadline = nowMs + m_timing.writeSettleMs;
}

void ParamExchange::waitForQuiet(qint64 nowMs)
{
    m_state = State::AwaitSecondReply;
    m_drainStart = nowMs;
    m_deadline = nowMs + m_timing.drainMs;
}

void ParamExchange::receive(const QByteArray &bytes, qint64 nowMs)
{
    if (bytes.isEmpty() || m_state == State::NotStarted || m_state == State::Finished)
        return;
    m_current.raw += bytes;
    if (m_state == State::Draining || m_state == State::AwaitSecondReply)
        m_deadline = std::min(nowMs + m_timing.drainMs, m_drainStart + m_timing.timeoutMs);
    if (m_state == State::Draining)
        return;
    m_buffer += bytes;
    qsizetype end;
    while ((m_state == State::AwaitValue || m_state == State::AwaitWriteAnswer
            || m_state == State::AwaitSecondReply)
           && (end = m_buffer.indexOf(kLineEnd)) >= 0) {
        const QByteArray line = m_buffer.left(end + kLineEnd.size());
        m_buffer.remove(0, line.size());
        onLine(line, nowMs);
    }
    if (m_buffer.size() > kMaxLine)
        m_buffer.remove(0, m_buffer.size() - kMaxLine);
}

void ParamExchange::onLine(const QByteArray &line, qint64 nowMs)
{
    // From the "$" on: binary bytes that shared the line (a MODBUS frame, noise) may hold an "=".
    const QString text = chunkReplyText(line);
    const qsizetype dollar = replyStart(text);
    const std::optional<ParamReply> reply =
        dollar < 0 ? std::nullopt : std::optional<ParamReply>(paramReplyOfLine(text.mid(dollar)));
    if (reply && reply->address && *reply->address != m_current.addr) {
        qCDebug(lcCommand).noquote() << "stray reply" << text.mid(dollar).trimmed() << "while waiting for addr"
                                     << m_current.addr;
        return;
    }
    if (m_state == State::AwaitWriteAnswer) {
        // Whatever the device says to a write, the read-back decides.
        m_buffer.clear();
        sendGet(nowMs);
        return;
    }
    if (!reply)
        return;
    if (m_writeAnswerDue) {
        // Whether the device answers $SETP at all is unknown, so outstanding answers cannot be
        // counted. But it answers each command with one line at most, in order: after this
        // reply, any further one of this row answers a $GETP. If none follows before the line
        // falls quiet, one more $GETP is asked, and its answer is the proof.
        m_writeAnswerDue = false;
        qCDebug(lcCommand).noquote() << "reply" << text.mid(dollar).trimmed()
                                     << "may answer the write, not the read-back";
        waitForQuiet(nowMs);
        return;
    }
    if (isGarbledReply(text.mid(dollar))) {
        // Noise fell inside the reply: its value is not the device's. Ask once more.
        m_current.error = QCoreApplication::translate("ParamExchange", "应答受损（含非文本字节或另一应答），已忽略");
        qCDebug(lcCommand).noquote() << "garbled reply" << text.mid(dollar).trimmed();
        if (m_garbledRetryLeft) {
            m_garbledRetryLeft = false;
            ++m_retriesLeft;
        }
        m_buffer.clear();
        m_state = State::Draining;
        m_drainStart = nowMs;
        m_deadline = nowMs + m_timing.drainMs;
        return;
    }
    m_current.error.clear();
    onValue(reply->value, nowMs);
}

void ParamExchange::onValue(const QString &value, qint64 nowMs)
{
    m_current.value = value;
    const ParamTask &task = m_tasks[m_index];
    if (task.kind == ParamTask::Read) {
        finishTask(ParamOutcome::Read, nowMs);
    } else if (m_phase == Phase::ReadBack) {
        finishTask(value == task.value ? ParamOutcome::Written : ParamOutcome::Mismatch, nowMs);
    } else if (deviceHolds(task, value, {})) {
        finishTask(ParamOutcome::Unchanged, nowMs);
    } else {
        m_phase = Phase::ReadBack;
        m_buffer.clear();
        sendSet(nowMs);
    }
}

void ParamExchange::advance(qint64 nowMs)
{
    if (nowMs < m_deadline)
        return;
    switch (m_state) {
    case State::AwaitWriteAnswer:
        m_buffer.clear();
        m_writeAnswerDue = true;
        sendGet(nowMs);
        break;
    case State::AwaitSecondReply:
        m_buffer.clear();
        sendGet(nowMs);
        break;
    case State::AwaitValue:
        // The answer may still be under way: let the line fall quiet before asking again.
        m_state = State::Draining;
        m_drainStart = nowMs;
        m_deadline = nowMs + m_timing.drainMs;
        break;
    case State::Draining:
        m_buffer.clear();
        if (m_retriesLeft > 0 && !m_cancelled) {
            --m_retriesLeft;
            sendGet(nowMs);
        } else {
            m_current.value.clear();
            finishTask(ParamOutcome::NoAnswer, nowMs);
        }
        break;
    case State::NotStarted:
    case State::Finished:
        break;
    }
}

void ParamExchange::finishTask(ParamOutcome outcome, qint64 nowMs)
{
    // After a good reply the rest of what came with it is dropped; after a timeout the line
    // has already been let fall quiet.
    m_buffer.clear();
    m_current.outcome = outcome;
    qCDebug(lcCommand).noquote() << "addr" << m_current.addr << outcomeText(outcome) << m_current.value
                                 << "raw" << m_current.raw.toPercentEncoding(" =$,#");
    m_results.append(m_current);
    nextTask(nowMs);
}

void ParamExchange::nextTask(qint64 nowMs)
{
    ++m_index;
    if (m_cancelled || m_index >= m_tasks.size()) {
        m_state = State::Finished;
        return;
    }
    beginTask(nowMs);
}

void ParamExchange::cancel()
{
    m_cancelled = true;
    if (m_state == State::NotStarted)
        m_state = State::Finished;
    // The row in flight ends by itself (without retries); nextTask then stops.
}

QByteArray ParamExchange::takeOutgoing()
{
    return std::exchange(m_outgoing, QByteArray());
}

QVector<ParamResult> ParamExchange::takeResults()
{
    return std::exchange(m_results, QVector<ParamResult>());
}

std::optional<qint64> ParamExchange::deadline() const
{
    if (m_state == State::AwaitValue || m_state == State::AwaitWriteAnswer || m_state == State::AwaitSecondReply
        || m_state == State::Draining)
        return m_deadline;
    return std::nullopt;
}
