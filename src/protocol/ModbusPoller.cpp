#include "ModbusPoller.h"

#include "ProtocolLog.h"

namespace {
const QString kModbus = QStringLiteral("MODBUS");
}

void ModbusPoller::setAutoReads(const QVector<TAutoRead> &autoReads)
{
    AutoReads = autoReads;
    PollIndex = 0;
    m_freshness.reset(int(autoReads.size()));
}

std::optional<QByteArray> ModbusPoller::tick()
{
    if (AutoReads.isEmpty())
        return std::nullopt;

    const TAutoRead &page = AutoReads.at(PollIndex);
    std::optional<QByteArray> request;
    if (page.protocol == kModbus) {
        PollProtocol = page.protocol;
        PollEquAddr = page.equAddr;
        PollStartReg = page.startReg;
        PollRegLen = page.regLen;
        request = buildReadHoldingRequest(quint8(page.equAddr & 0xFF), page.startReg, page.regLen);
        m_freshness.requestSent(PollIndex);
        qCDebug(lcModbus, "request for page %d: device %d, registers %d, count %d | %s", int(PollIndex),
                int(page.equAddr), int(page.startReg), int(page.regLen), request->toHex(' ').constData());
    }
    // A page of another protocol still takes its turn; the Poll* state keeps
    // describing the request that is actually on the line.
    PollIndex = (PollIndex + 1) % AutoReads.size();
    return request;
}

ReadHoldingCheck ModbusPoller::checkResponse(const QByteArray &chunk) const
{
    if (PollProtocol != kModbus)
        return {ResponseFault::NotAsked, 0, 0, {}};
    // The request carried only the low 8 bits of the address; a page set to 256
    // must still not claim the answer of device 0.
    const ReadHoldingCheck check =
        checkReadHoldingResponse(chunk, quint8(PollEquAddr & 0xFF), quint16(PollRegLen & 0xFFFF));
    if (check.accepted() && (PollEquAddr < 0 || PollEquAddr > 0xFF))
        return {ResponseFault::Address, quint8(chunk.at(0)), PollEquAddr, {}};
    return check;
}

std::optional<QVector<RegisterValue>> ModbusPoller::acceptResponse(const QByteArray &chunk) const
{
    const ReadHoldingCheck check = checkResponse(chunk);
    if (!check.accepted())
        return std::nullopt;
    return numbered(check.values);
}

std::optional<QVector<RegisterValue>> ModbusPoller::takeResponse(const QByteArray &chunk)
{
    const ReadHoldingCheck check = checkResponse(chunk);
    if (!check.accepted()) {
        qCDebug(lcModbus, "response refused: %s | %s", qPrintable(responseCheckText(check)),
                chunk.toHex(' ').constData());
        return std::nullopt;
    }
    m_freshness.answered();
    qCDebug(lcModbus, "response accepted: device %d, %d registers from %d | %s", int(PollEquAddr),
            int(check.values.size()), int(PollStartReg), chunk.toHex(' ').constData());
    return numbered(check.values);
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
