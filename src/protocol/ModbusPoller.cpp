/*
 * Polls a list of register pages one request at a time and matches received chunks to the request
 * they answer. tick() records what it asked in m_current; takeResponse() tests a chunk against
 * m_previous first and m_current second, and hands decoded values to the outcome handler. When the
 * next MODBUS page gets its turn, closeCurrent() ends the poll, and an unanswered request moves to
 * m_previous so that its late answer is not taken for the new one's. The nowMs values given to
 * tick(), requestWentOut() and takeResponse() are subtracted from each other, so they must come
 * from one millisecond clock.
 */
#include "ModbusPoller.h"

#include "ProtocolLog.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kModbus = QStringLiteral("MODBUS");

} // namespace

void ModbusPoller::setAutoReads(const QVector<TAutoRead> &autoReads)
{
    AutoReads = autoReads;
    // The old index could lie past the end of a shorter list; tick() indexes AutoReads with it
    // unchecked.
    PollIndex = 0;
    m_freshness.reset(int(autoReads.size()));
    m_counters = QVector<ModbusPageCounters>(autoReads.size());
}

qint64 ModbusPoller::answerTimeMs(qint32 regLen, qint32 baud)
{
    // Also keeps the division below from dividing by zero.
    if (baud <= 0)
        return 0;
    // Address, function, byte count, the registers and the CRC; 8N1 puts 10 bits on the line a byte.
    const qint64 bytes = 5 + 2 * qint64(std::clamp<qint32>(regLen, 0, 0xFFFF));
    // Rounded up to whole milliseconds: 10 registers at 9600 baud are 25 bytes, 250000 / 9600 =
    // 26.04, so 27 + 100 = 127 ms.
    return (bytes * 10 * 1000 + baud - 1) / baud + kQuietMs;
}

std::optional<QByteArray> ModbusPoller::tick(qint64 nowMs)
{
    m_lastTickBusy = false;
    if (AutoReads.isEmpty())
        return std::nullopt;

    const TAutoRead &page = AutoReads.at(PollIndex);
    std::optional<QByteArray> request;
    if (page.protocol == kModbus) {
        // After a refused chunk (noise, a spoilt frame) the answer itself may still come.
        if (answerMayStillCome()) {
            // At 9600 baud and 10 registers the hold is 127 ms, so a tick one second later goes
            // ahead; once the device counts as late it is 1627 ms, and that tick is skipped.
            // PollIndex is not advanced on this path.
            if (nowMs - m_current->sentMs < holdMs()) {
                m_lastTickBusy = true;
                if (ModbusPageCounters *c = countersOf(PollIndex))
                    ++c->busy;
                qCDebug(lcModbus, "page %d waits: the answer for page %d can still be on the line", int(PollIndex),
                        m_current->page);
                return std::nullopt;
            }
        }
        // Has to run before m_current is overwritten: it reports how the old request ended and may
        // keep it as m_previous. The outcome handler runs inside this call while page still refers
        // into AutoReads, so it must not replace the list.
        closeCurrent();
        PollProtocol = page.protocol;
        PollEquAddr = page.equAddr;
        PollStartReg = page.startReg;
        PollRegLen = page.regLen;
        Request sent;
        sent.page = PollIndex;
        sent.function = quint8(page.funcCode);
        sent.equAddr = page.equAddr;
        sent.startReg = page.startReg;
        sent.regLen = page.regLen;
        sent.sentMs = nowMs;
        sent.answerMs = answerTimeMs(page.regLen, m_baud);
        m_current = sent;
        request = buildReadRequest(sent.function, quint8(page.equAddr & 0xFF), page.startReg, page.regLen);
        m_freshness.requestSent(PollIndex);
        if (ModbusPageCounters *c = countersOf(PollIndex))
            ++c->requests;
        qCDebug(lcModbus, "request for page %d: device %d, function %d, registers %d, count %d | %s", int(PollIndex),
                int(page.equAddr), int(page.funcCode), int(page.startReg), int(page.regLen),
                request->toHex(' ').constData());
    }
    // A page of another protocol still takes its turn; the Poll* state keeps
    // describing the request that is actually on the line.
    PollIndex = (PollIndex + 1) % AutoReads.size();
    return request;
}

// Only the starting point moves, the allowance stays: a request built at 5000 that leaves at 5300
// with 127 ms to answer holds the line until 5427.
void ModbusPoller::requestWentOut(qint64 nowMs)
{
    if (m_current)
        m_current->sentMs = nowMs;
}

void ModbusPoller::requestWithdrawn()
{
    // A request that already drew a reply did go out, so it can't be withdrawn.
    if (!m_current || m_current->outcome != Outcome::None)
        return;
    if (ModbusPageCounters *c = countersOf(m_current->page))
        --c->requests;
    // With three pages, the request for page 2 left PollIndex at 0; this puts it back to 2.
    // Clearing m_current directly, without closeCurrent(), keeps the poll from being reported or
    // counted as unanswered.
    PollIndex = m_current->page;
    m_current.reset();
}

qint64 ModbusPoller::holdMs() const
{
    return m_current ? m_current->answerMs + (m_deviceLate ? kLateAnswerMs : 0) : 0;
}

bool ModbusPoller::answerMayStillCome() const
{
    if (!m_current)
        return false;
    // None means still waiting; Good and Exception are final. Only Refused depends on what kind of
    // chunk was refused.
    if (m_current->outcome != Outcome::Refused)
        return m_current->outcome == Outcome::None;
    // Bytes that are no frame of the device's (noise, another device's) leave the answer to
    // come; a frame of its own with a bad CRC or count was the answer, spoilt.
    switch (m_current->refusal) {
    case ResponseFault::Length:
    case ResponseFault::Address:
    case ResponseFault::Function:
        return true;
    default:
        return false;
    }
}

std::optional<AwaitedRead> ModbusPoller::awaitedRead() const
{
    // The ranges are tested before the casts below: address 256 would narrow to 0 and describe the
    // answer of a different device.
    if (!m_current || m_current->outcome == Outcome::Good || m_current->equAddr < 0 || m_current->equAddr > 0xFF
        || m_current->regLen < 0 || m_current->regLen > 0xFFFF)
        return std::nullopt;
    return AwaitedRead{quint8(m_current->equAddr), m_current->function, quint16(m_current->regLen)};
}

void ModbusPoller::closeCurrent()
{
    // At most one older request is remembered, so whatever was in m_previous is given up here even
    // when nothing replaces it.
    m_previous.reset();
    if (!m_current)
        return;
    // Copied and cleared first, so a handler called from report() finds no current request left to
    // close again.
    const Request done = *m_current;
    m_current.reset();
    // takeResponse() has already reported a good poll; going on would report it twice.
    if (done.outcome == Outcome::Good)
        return;
    PollOutcome outcome;
    outcome.page = done.page;
    if (done.outcome == Outcome::None) {
        if (ModbusPageCounters *c = countersOf(done.page)) {
            ++c->noAnswer;
            c->last = QCoreApplication::translate("ModbusPollCounters", "无应答");
        }
        outcome.reason = QStringLiteral("no answer");
        // Only a request that got no reply at all can still be answered late. One that ended in an
        // exception or a refused chunk is not kept.
        m_previous = done;
    } else {
        outcome.reason = done.reason;
    }
    logCounters(done.page);
    report(outcome);
}

ReadHoldingCheck ModbusPoller::check(const Request &request, const QByteArray &chunk) const
{
    // The request carried only the low 8 bits of the address; a page set to 256
    // must still not claim the answer of device 0.
    const ReadHoldingCheck result = checkReadResponse(chunk, quint8(request.equAddr & 0xFF), request.function,
                                                      quint16(request.regLen & 0xFFFF));
    // Tested only after acceptance, so a fault found in the frame itself keeps its own verdict and
    // chunk.at(0) is known to exist.
    if (result.accepted() && (request.equAddr < 0 || request.equAddr > 0xFF))
        return {ResponseFault::Address, quint8(chunk.at(0)), request.equAddr, {}};
    return result;
}

// The page is left out on purpose of the comparison's use: two pages may declare the same read,
// and then one answer serves either.
bool ModbusPoller::asksTheSame(const Request &a, const Request &b)
{
    return a.function == b.function && a.equAddr == b.equAddr && a.startReg == b.startReg && a.regLen == b.regLen;
}

ReadHoldingCheck ModbusPoller::checkResponse(const QByteArray &chunk) const
{
    // Answered already: a second copy answers nothing asked.
    if (!m_current || m_current->outcome == Outcome::Good)
        return {ResponseFault::NotAsked, 0, 0, {}};
    // A request whose first chunk was refused is still checked, which lets a sound answer
    // following noise be accepted.
    return check(*m_current, chunk);
}

std::optional<QVector<RegisterValue>> ModbusPoller::acceptResponse(const QByteArray &chunk) const
{
    const ReadHoldingCheck result = checkResponse(chunk);
    if (!result.accepted())
        return std::nullopt;
    // The numbering uses PollStartReg, which tick() sets together with m_current, so both describe
    // the same request.
    return numbered(result.values);
}

bool ModbusPoller::takeResponse(const QByteArray &chunk, qint64 nowMs)
{
    // The request before the newest, unanswered, may answer now: that answer would look just
    // like the newest one's when both asked the same device for as many registers. Had both asked
    // for the very same registers, either reading is the newest's.
    if (m_previous && !(m_current && asksTheSame(*m_previous, *m_current)) && nowMs - m_previous->sentMs <= m_previous->answerMs + kLateAnswerMs) {
        const ReadHoldingCheck old = check(*m_previous, chunk);
        // An exception counts as a match too, since it is a reply to the older request just as
        // registers are. With another fault the chunk goes on to be checked against the newest
        // request.
        if (old.accepted() || old.fault == ResponseFault::Exception) {
            const int page = m_previous->page;
            // Forgetting the older request lets the next identical-looking chunk reach the newest
            // one, which stays unanswered and awaited here.
            m_previous.reset();
            m_deviceLate = true;
            if (ModbusPageCounters *c = countersOf(page)) {
                ++c->late;
                c->last = refusalDisplayText(ResponseFault::Late);
            }
            const ReadHoldingCheck late{ResponseFault::Late, page, 0, {}};
            qCDebug(lcModbus, "response refused: %s | %s", qPrintable(responseCheckText(late)),
                    chunk.toHex(' ').constData());
            logCounters(page);
            return false;
        }
    }

    const ReadHoldingCheck result = checkResponse(chunk);
    if (!result.accepted()) {
        qCDebug(lcModbus, "response refused: %s | %s", qPrintable(responseCheckText(result)),
                chunk.toHex(' ').constData());
        // Only the first refused chunk of a poll sets its reason and is counted; later noise
        // changes neither.
        if (m_current && m_current->outcome == Outcome::None && result.fault != ResponseFault::NotAsked) {
            ModbusPageCounters *c = countersOf(m_current->page);
            m_current->reason = responseCheckText(result);
            if (result.fault == ResponseFault::Exception) {
                m_current->outcome = Outcome::Exception;
                if (c) {
                    ++c->exceptions[result.got];
                    c->last = exceptionDisplayText(result.got);
                }
            } else {
                m_current->outcome = Outcome::Refused;
                m_current->refusal = result.fault;
                if (c && c->countRefusal(result.fault))
                    c->last = refusalDisplayText(result.fault);
            }
        }
        return false;
    }

    // m_current is set here: without it checkResponse() returns NotAsked, which is not accepted.
    Request &asked = *m_current;
    if (asked.outcome == Outcome::Refused) {
        // A sound answer after a spoilt one: the poll did get its answer.
        if (ModbusPageCounters *c = countersOf(asked.page))
            c->countRefusal(asked.refusal, -1);
    }
    asked.outcome = Outcome::Good;
    // An answer after the next tick would have asked again shows the device answers late.
    m_deviceLate = nowMs - asked.sentMs > asked.answerMs + kTickMs;
    m_freshness.answered();
    if (ModbusPageCounters *c = countersOf(asked.page))
        ++c->good;
    qCDebug(lcModbus, "response accepted: device %d, %d registers from %d | %s", int(PollEquAddr),
            int(result.values.size()), int(PollStartReg), chunk.toHex(' ').constData());
    PollOutcome outcome;
    outcome.page = asked.page;
    outcome.usable = true;
    outcome.values = decodePage(asked.page, result.values);
    // Called last, with the state complete; asked refers into m_current and is not read again, so
    // the handler may clear it.
    report(outcome);
    return true;
}

QVector<double> ModbusPoller::decodePage(int page, const QVector<quint16> &registers) const
{
    QVector<double> values;
    // The request may stem from a longer list than the present one.
    if (page < 0 || page >= AutoReads.size())
        return values;
    const TAutoRead &read = AutoReads.at(page);
    values.reserve(read.values.size());
    for (const TAutoValue &v : read.values) {
        // Subtracted in 64 bits, so distant register addresses can't overflow.
        const qint64 offset = qint64(v.addr) - read.startReg;
        // With 4 registers read from 100, a float32 at 102 fits (2 + 2 = 4), but at 103 it needs 5
        // and becomes NaN. The NaN keeps later values at their row's position.
        if (offset < 0 || offset + modbusRegisterCount(v.dataType) > registers.size())
            values.append(std::numeric_limits<double>::quiet_NaN());
        else
            values.append(decodeModbusValue(registers.constData() + offset, v.dataType, v.byteOrder));
    }
    return values;
}

// An unknown page gets a shared all-default entry instead of an error. The reference is good only
// until setAutoReads() or resetCounters() replaces the vector.
const ModbusPageCounters &ModbusPoller::counters(int page) const
{
    static const ModbusPageCounters none;
    return page >= 0 && page < m_counters.size() ? m_counters.at(page) : none;
}

void ModbusPoller::resetCounters()
{
    m_counters = QVector<ModbusPageCounters>(AutoReads.size());
    m_current.reset();
    // Without this, a chunk on the new connection could be refused as the late answer to a request
    // made on the old one.
    m_previous.reset();
    m_deviceLate = false;
}

// Callers must test for nullptr, which stands for a page outside the present list.
ModbusPageCounters *ModbusPoller::countersOf(int page)
{
    return page >= 0 && page < m_counters.size() ? &m_counters[page] : nullptr;
}

void ModbusPoller::logCounters(int page) const
{
    if (page >= 0 && page < m_counters.size())
        qCDebug(lcModbus, "page %d: %s", page, qPrintable(pollCountersLogText(m_counters.at(page))));
}

void ModbusPoller::report(const PollOutcome &outcome) const
{
    if (m_onOutcome)
        m_onOutcome(outcome);
}

QVector<RegisterValue> ModbusPoller::numbered(const QVector<quint16> &values) const
{
    QVector<RegisterValue> registers;
    registers.reserve(values.size());
    for (int k = 0; k < values.size(); ++k) {
        // Unsigned sum: a start register near the top of qint32 wraps instead of overflowing.
        const auto reg = qint32(quint32(PollStartReg) + quint32(k));
        registers.append(RegisterValue{reg, values.at(k)});
    }
    return registers;
}
