/*
 * Drives parameter rows through MODBUS requests as a state machine that is fed bytes and the time
 * from outside. A row enters at beginTask, its request goes out through send, and either receive
 * hands a matching answer to onAnswer or advance handles the timeout by way of a drain and
 * afterQuiet. Every row's result passes through record, after which nextTask begins the next row,
 * often within the same call. MixedParamExchange sits on top: it cuts a mixed list into runs,
 * gives each to a fresh exchange and gathers bytes and results into its own queues. After each
 * call the owner has to fetch output, results and the new deadline.
 */
#include "ModbusParamExchange.h"

#include "ModbusPoller.h"
#include "ProtocolLog.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace {

// Room for the longest answer (255 bytes) behind as much of something else.
constexpr qsizetype kMaxBuffer = 1024;

// Verify counts as a read because it starts with one; its write, if needed, comes later from
// fromGroupValues.
bool isRead(const ParamTask &task)
{
    return task.kind == ParamTask::Read || task.kind == ParamTask::Verify;
}

} // namespace

ModbusParamExchange::ModbusParamExchange(QVector<ParamTask> tasks, ParamExchange::Timing timing, QChar decimalPoint)
    : m_tasks(std::move(tasks)), m_timing(timing), m_decimalPoint(decimalPoint)
{
}

void ModbusParamExchange::start(qint64 nowMs)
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

// Begins the row at m_index along one of three paths: from registers already read, as a write, or
// by opening a new group read. Rows that need no request finish here, and nextTask calls back into
// this method.
void ModbusParamExchange::beginTask(qint64 nowMs)
{
    const ParamTask &task = m_tasks.at(m_index);
    m_current = ParamResult{};
    m_current.index = m_index;
    m_current.addr = task.addr;
    // The budget is per row. The first row of a group spends it on the shared read, and its
    // read-back after a Verify write gets only what is left.
    m_retriesLeft = m_timing.retries;
    // Has to come before anything that uses target(), which dereferences the optional unchecked.
    if (!task.modbus) {
        finishTask(ParamOutcome::NoAnswer, nowMs,
                   QCoreApplication::translate("ModbusParamExchange", "该行不是 MODBUS 参数"));
        return;
    }
    // Without m_groupValues a row inside the old range falls through and opens a new group from
    // itself on; that is how rows are read again after an overlapping write.
    if (m_index < m_groupEnd && m_groupValues) {
        fromGroupValues(nowMs);
        return;
    }
    if (task.kind == ParamTask::Write) {
        const ModbusParamEncoding encoding = modbusParamRegisters(*task.modbus, task.value, m_decimalPoint);
        if (!encoding.ok()) {
            finishTask(ParamOutcome::NoAnswer, nowMs, encoding.refusal);
            return;
        }
        sendWrite(encoding.registers, nowMs);
        return;
    }

    // The rows that follow, of this device, reading on without a gap, go with this one.
    const ModbusParamTarget &first = *task.modbus;
    m_groupFirst = m_index;
    m_groupReg = first.reg;
    // One past the last register. With a first row at 100 of 2 registers, end is 102: a row at 102
    // joins, one at 101 overlaps and joins, one at 103 leaves a gap and ends the group.
    int end = first.reg + first.registerCount();
    m_groupEnd = m_index + 1;
    if (m_index >= m_singlyUntil) {
        for (; m_groupEnd < m_tasks.size(); ++m_groupEnd) {
            const ParamTask &next = m_tasks.at(m_groupEnd);
            if (!next.modbus || !isRead(next) || next.modbus->device != first.device || next.modbus->reg < m_groupReg
                || next.modbus->reg > end)
                break;
            const int nextEnd = std::max(end, next.modbus->reg + next.modbus->registerCount());
            // A row is taken whole or not at all, so no value is split over two requests. With a
            // limit of 125 and a group from register 0, a 2-register row at 124 would reach 126
            // and starts the next group.
            if (nextEnd - m_groupReg > kMaxReadRegisters)
                break;
            end = nextEnd;
        }
    }
    // Values of the previous group may still be here, and their offsets would be wrong against the
    // new m_groupReg.
    m_groupValues.reset();
    m_request = modbusReadRegistersRequest(first.device, m_groupReg, end - m_groupReg);
    sendGroupRead(nowMs);
}

// Sends the group request held in m_request; afterQuiet calls it again for a retry, relying on
// m_request being untouched by the drain.
void ModbusParamExchange::sendGroupRead(qint64 nowMs)
{
    if (m_request.isEmpty()) {
        failGroup(QCoreApplication::translate("ModbusParamExchange", "设备地址或寄存器无法请求"), nowMs);
        return;
    }
    // Counted on the group's first row only; the rows served from its answer report 0 attempts
    // unless they are written and read back.
    ++m_current.attempts;
    send(m_request, State::AwaitRead, nowMs);
}

// Settles the current row from the group's registers without asking the device again; only a
// Verify row that differs goes on to a write.
void ModbusParamExchange::fromGroupValues(qint64 nowMs)
{
    const ParamTask &task = m_tasks.at(m_index);
    // A row at register 102 in a group from 100 starts at offset 2. The offset cannot be negative,
    // since beginTask admits no row below m_groupReg.
    const int offset = task.modbus->reg - m_groupReg;
    const QVector<quint16> registers = m_groupValues->mid(offset, task.modbus->registerCount());
    m_current.value = modbusParamText(*task.modbus, registers.constData(), m_decimalPoint);
    m_current.registers = registers;
    if (task.kind == ParamTask::Read) {
        finishTask(ParamOutcome::Read, nowMs);
        return;
    }
    const ModbusParamEncoding wanted = modbusParamRegisters(*task.modbus, task.value, m_decimalPoint);
    if (!wanted.ok())
        finishTask(ParamOutcome::NoAnswer, nowMs, wanted.refusal);
    else if (deviceHolds(task, m_current.value, registers, m_decimalPoint))
        finishTask(ParamOutcome::Unchanged, nowMs);
    else
        sendWrite(wanted.registers, nowMs);
}

void ModbusParamExchange::sendWrite(const QVector<quint16> &registers, qint64 nowMs)
{
    // A row read together with this one may share its registers (two pages over one register):
    // once they are written its read is stale, and it is read again.
    const ModbusParamTarget &written = target(m_index);
    for (int k = m_index + 1; m_groupValues && k < m_groupEnd; ++k) {
        const ModbusParamTarget &other = target(k);
        // Half-open ranges: 2 registers written at 100 overlap a row at 101 but not one at 102,
        // whose read stays valid. Once the values are reset the loop condition ends the search.
        if (other.device == written.device && other.reg < written.reg + written.registerCount()
            && written.reg < other.reg + other.registerCount())
            m_groupValues.reset();
    }
    // Kept for onAnswer, which compares the read-back with these registers.
    m_written = registers;
    m_request = modbusParamWriteRequest(target(m_index), registers);
    if (m_request.isEmpty()) {
        finishTask(ParamOutcome::NoAnswer, nowMs,
                   QCoreApplication::translate("ModbusParamExchange", "设备地址、寄存器或写功能码无法请求"));
        return;
    }
    send(m_request, State::AwaitWrite, nowMs);
}

void ModbusParamExchange::sendReadBack(qint64 nowMs)
{
    m_request = modbusParamReadRequest(target(m_index));
    ++m_current.attempts;
    send(m_request, State::AwaitReadBack, nowMs);
}

// Sends the request at once or holds it until the device's late window has passed. The request
// must not be empty: its first byte, the device address, is the key into m_lateUntil.
void ModbusParamExchange::send(const QByteArray &request, State state, qint64 nowMs)
{
    m_buffer.clear();
    m_request = request;
    m_sentState = state;
    const qint64 lateUntil = m_lateUntil.value(quint8(request.at(0)), 0);
    // Only this device's window counts, so a request to another device goes out without delay. The
    // answer timeout starts in sendNow, so the wait does not eat into it.
    if (nowMs < lateUntil) {
        m_state = State::AwaitLateWindow;
        m_deadline = lateUntil;
        return;
    }
    sendNow(nowMs);
}

void ModbusParamExchange::sendNow(qint64 nowMs)
{
    m_buffer.clear();
    m_outgoing += m_request;
    m_state = m_sentState;
    m_deadline = nowMs + m_timing.timeoutMs;
    qCDebug(lcCommand).noquote() << "sent" << m_request.toHex(' ');
}

void ModbusParamExchange::receive(const QByteArray &bytes, qint64 nowMs)
{
    if (bytes.isEmpty() || m_state == State::NotStarted || m_state == State::Finished)
        return;
    m_current.raw += bytes;
    if (m_state == State::Draining) {
        // Each chunk restarts the quiet period, up to a cap. With drainMs 50 and timeoutMs 1000, a
        // drain begun at 1000 that sees bytes at 1040 ends at 1090, and constant chatter cannot
        // push it past 2000. These bytes stay in raw but never reach m_buffer.
        m_deadline = std::min(nowMs + m_timing.drainMs, m_drainStart + m_timing.timeoutMs);
        return;
    }
    if (m_state == State::AwaitLateWindow)
        return; // a late answer, or anything else: nothing asked since is answered yet
    m_buffer += bytes;
    // The answer may stand behind anything else on the line (another device's or a poll's frame,
    // noise, a part of a late one), so it is looked for at every offset: a frame is taken only when
    // device, function, count or echo and CRC all say it answers this request.
    for (qsizetype at = 0; at + 5 <= m_buffer.size(); ++at) {
        if (m_buffer.at(at) != m_request.at(0)) // not even from the device asked
            continue;
        const QByteArray rest = m_buffer.mid(at);
        const std::optional<qsizetype> length = modbusAnswerLength(m_request, rest);
        // Goes on instead of stopping: a chance match of the device byte may claim a length that
        // never arrives, with the real frame behind it. An incomplete frame stays buffered and is
        // tried again with the next bytes.
        if (!length || rest.size() < *length)
            continue;
        const ModbusAnswerCheck check = checkModbusAnswer(m_request, rest.left(*length));
        if (check.accepted() || check.fault == ModbusAnswerFault::Exception) {
            if (at > 0)
                qCDebug(lcCommand).noquote() << "passed over" << m_buffer.left(at).toHex(' ');
            // Must be followed by the return: handling the answer clears m_buffer and may already
            // have put another request in m_request.
            onAnswer(check, nowMs);
            return;
        }
    }
    // Drops the oldest bytes, as the answer still awaited would be at the end.
    if (m_buffer.size() > kMaxBuffer)
        m_buffer.remove(0, m_buffer.size() - kMaxBuffer);
}

// Takes an answer already matched to m_request and moves the row on according to what that request
// was.
void ModbusParamExchange::onAnswer(const ModbusAnswerCheck &check, qint64 nowMs)
{
    const bool exception = check.fault == ModbusAnswerFault::Exception;
    switch (m_state) {
    case State::AwaitRead:
        if (exception && m_groupEnd - m_groupFirst > 1) {
            // One row the device does not have refuses the whole read: ask the rows alone.
            m_singlyUntil = m_groupEnd;
            m_groupEnd = m_groupFirst;
            beginTask(nowMs);
        } else if (exception) {
            failGroup(modbusAnswerFaultText(check), nowMs);
        } else {
            // The first row is settled now; the others follow through nextTask in the same call
            // until one needs a write.
            m_groupValues = check.values;
            fromGroupValues(nowMs);
        }
        break;
    case State::AwaitWrite:
        if (exception)
            finishTask(ParamOutcome::NoAnswer, nowMs, modbusAnswerFaultText(check));
        else
            sendReadBack(nowMs);
        break;
    case State::AwaitReadBack:
        if (exception) {
            finishTask(ParamOutcome::NoAnswer, nowMs, modbusAnswerFaultText(check));
        } else {
            m_current.value = modbusParamText(target(m_index), check.values.constData(), m_decimalPoint);
            m_current.registers = check.values;
            // Compares registers, not text, so this is stricter than deviceHolds: other registers
            // that show the same text still count as Mismatch.
            finishTask(check.values == m_written ? ParamOutcome::Written : ParamOutcome::Mismatch, nowMs);
        }
        break;
    case State::NotStarted:
    case State::Draining:
    case State::AwaitLateWindow:
    case State::Finished:
        break;
    }
}

void ModbusParamExchange::advance(qint64 nowMs)
{
    if (nowMs < m_deadline)
        return;
    switch (m_state) {
    case State::AwaitRead:
    case State::AwaitWrite:
    case State::AwaitReadBack:
        // The answer may still be under way: let the line fall quiet before the next request, and
        // ask this device nothing more while its answer may still come late.
        m_lateUntil.insert(quint8(m_request.at(0)), m_deadline + ModbusPoller::kLateAnswerMs);
        m_drainingAfter = m_state;
        m_state = State::Draining;
        m_drainStart = nowMs;
        m_deadline = nowMs + m_timing.drainMs;
        break;
    case State::Draining:
        afterQuiet(nowMs);
        break;
    case State::AwaitLateWindow:
        sendNow(nowMs);
        break;
    case State::NotStarted:
    case State::Finished:
        break;
    }
}

// Decides what follows a timeout once the line is quiet, by the state that timed out. After a
// cancel there are no more retries.
void ModbusParamExchange::afterQuiet(qint64 nowMs)
{
    const bool retry = m_retriesLeft > 0 && !m_cancelled;
    switch (m_drainingAfter) {
    case State::AwaitRead:
        if (retry) {
            --m_retriesLeft;
            sendGroupRead(nowMs);
        } else {
            failGroup(QString(), nowMs);
        }
        break;
    case State::AwaitWrite:
        // The device may have taken the write and only its answer got lost: the read-back tells.
        sendReadBack(nowMs);
        break;
    case State::AwaitReadBack:
        if (retry) {
            --m_retriesLeft;
            sendReadBack(nowMs);
        } else {
            // A Verify row still carries the value read before its write, which may no longer be
            // what the device holds.
            m_current.value.clear();
            finishTask(ParamOutcome::NoAnswer, nowMs);
        }
        break;
    case State::NotStarted:
    case State::Draining:
    case State::AwaitLateWindow:
    case State::Finished:
        break;
    }
}

// Gives every row of the failed group a result. For rows 2 to 4 end is 5, and record moves m_index
// from 2 to 5. Each row gets a copy of the bytes received during the shared read; a cancel stops
// after the first.
void ModbusParamExchange::failGroup(const QString &error, qint64 nowMs)
{
    // The rows of a read that failed all end here, each with its own result.
    const int end = m_groupEnd;
    m_groupEnd = m_groupFirst;
    const QByteArray raw = m_current.raw;
    for (;;) {
        m_current.value.clear();
        record(ParamOutcome::NoAnswer, error);
        if (m_index >= end || m_cancelled)
            break;
        m_current = ParamResult{};
        m_current.index = m_index;
        m_current.addr = m_tasks.at(m_index).addr;
        m_current.raw = raw;
    }
    nextTask(nowMs);
}

// Begins the next row before it returns, so m_index and m_current may belong to a later row by
// then; callers must not touch them afterwards.
void ModbusParamExchange::finishTask(ParamOutcome outcome, qint64 nowMs, const QString &error)
{
    record(outcome, error);
    nextTask(nowMs);
}

// Stores the result and steps m_index without starting anything, which lets failGroup record
// several rows in succession.
void ModbusParamExchange::record(ParamOutcome outcome, const QString &error)
{
    m_buffer.clear();
    m_current.outcome = outcome;
    m_current.error = error;
    qCDebug(lcCommand).noquote() << "register" << m_current.addr << outcomeText(outcome) << m_current.value << error
                                 << "raw" << m_current.raw.toHex(' ');
    m_results.append(m_current);
    ++m_index;
}

// The point where a cancel takes effect: the row just recorded is the last, and rows not begun get
// no result.
void ModbusParamExchange::nextTask(qint64 nowMs)
{
    if (m_cancelled || m_index >= m_tasks.size())
        m_state = State::Finished;
    else
        beginTask(nowMs);
}

// Ends at once only before the start. Otherwise the row under way runs to its result, including
// any read-back, and nextTask stops there.
void ModbusParamExchange::cancel()
{
    m_cancelled = true;
    if (m_state == State::NotStarted)
        m_state = State::Finished;
}

QByteArray ModbusParamExchange::takeOutgoing()
{
    return std::exchange(m_outgoing, QByteArray());
}

QVector<ParamResult> ModbusParamExchange::takeResults()
{
    return std::exchange(m_results, QVector<ParamResult>());
}

std::optional<qint64> ModbusParamExchange::deadline() const
{
    if (m_state == State::AwaitRead || m_state == State::AwaitWrite || m_state == State::AwaitReadBack
        || m_state == State::Draining || m_state == State::AwaitLateWindow)
        return m_deadline;
    return std::nullopt;
}

MixedParamExchange::MixedParamExchange(QVector<ParamTask> tasks, ParamExchange::Timing timing, QChar decimalPoint)
    : m_tasks(std::move(tasks)), m_timing(timing), m_decimalPoint(decimalPoint)
{
}

void MixedParamExchange::start(qint64 nowMs)
{
    if (m_started)
        return;
    m_started = true;
    if (m_tasks.isEmpty() || m_cancelled) {
        m_finished = true;
        return;
    }
    m_runStart = 0;
    startRun(nowMs);
}

// Takes the longest stretch of rows of one kind from m_runStart. Two "$" rows, two MODBUS rows and
// one "$" row give the runs [0, 2), [2, 4) and [4, 5).
void MixedParamExchange::startRun(qint64 nowMs)
{
    const bool modbus = m_tasks.at(m_runStart).modbus.has_value();
    m_runEnd = m_runStart + 1;
    while (m_runEnd < m_tasks.size() && m_tasks.at(m_runEnd).modbus.has_value() == modbus)
        ++m_runEnd;
    const QVector<ParamTask> run = m_tasks.mid(m_runStart, m_runEnd - m_runStart);
    // Both are cleared so that just one is set afterwards; the other methods tell the kind of run
    // by testing m_modbus.
    m_ascii.reset();
    m_modbus.reset();
    if (modbus) {
        m_modbus.emplace(run, m_timing, m_decimalPoint);
        m_modbus->start(nowMs);
    } else {
        m_ascii.emplace(run, m_timing);
        m_ascii->start(nowMs);
    }
    // Fetches the first request, and moves straight on if the run ended without sending anything,
    // as when its values were all refused.
    next(nowMs);
}

bool MixedParamExchange::runFinished() const
{
    return m_modbus ? m_modbus->isFinished() : !m_ascii || m_ascii->isFinished();
}

// Must run before m_runStart moves on or the exchange is replaced: the results still count from
// their run's start, and whatever is not fetched goes with the old exchange.
void MixedParamExchange::collect()
{
    QVector<ParamResult> done;
    if (m_modbus) {
        m_outgoing += m_modbus->takeOutgoing();
        done = m_modbus->takeResults();
    } else if (m_ascii) {
        m_outgoing += m_ascii->takeOutgoing();
        done = m_ascii->takeResults();
    }
    m_done += int(done.size());
    for (ParamResult &r : done) {
        // Result 1 of a run that starts at row 2 becomes row 3 of the whole list.
        r.index += m_runStart;
        m_results.append(std::move(r));
    }
}

// Called after each step of the inner exchange; it starts the next run once the current one is
// finished, unless cancelled or at the end of the list.
void MixedParamExchange::next(qint64 nowMs)
{
    collect();
    if (m_finished || !runFinished())
        return;
    if (m_cancelled || m_runEnd >= m_tasks.size()) {
        m_finished = true;
        return;
    }
    m_runStart = m_runEnd;
    startRun(nowMs);
}

void MixedParamExchange::receive(const QByteArray &bytes, qint64 nowMs)
{
    // Once started and not finished, one of the two exchanges is set, so the else branch below may
    // dereference m_ascii.
    if (!m_started || m_finished)
        return;
    if (m_modbus)
        m_modbus->receive(bytes, nowMs);
    else
        m_ascii->receive(bytes, nowMs);
    next(nowMs);
}

void MixedParamExchange::advance(qint64 nowMs)
{
    if (!m_started || m_finished)
        return;
    if (m_modbus)
        m_modbus->advance(nowMs);
    else
        m_ascii->advance(nowMs);
    next(nowMs);
}

// Passes the cancel to the running exchange. If a row is still in flight, m_finished is set later,
// when receive or advance reaches next.
void MixedParamExchange::cancel()
{
    m_cancelled = true;
    if (!m_started) {
        m_finished = true;
        return;
    }
    if (m_modbus)
        m_modbus->cancel();
    else if (m_ascii)
        m_ascii->cancel();
    collect();
    if (runFinished())
        m_finished = true;
}

QByteArray MixedParamExchange::takeOutgoing()
{
    return std::exchange(m_outgoing, QByteArray());
}

QVector<ParamResult> MixedParamExchange::takeResults()
{
    return std::exchange(m_results, QVector<ParamResult>());
}

// The running exchange's deadline; before the start there is neither exchange, hence no deadline.
std::optional<qint64> MixedParamExchange::deadline() const
{
    if (m_finished)
        return std::nullopt;
    if (m_modbus)
        return m_modbus->deadline();
    return m_ascii ? m_ascii->deadline() : std::nullopt;
}

