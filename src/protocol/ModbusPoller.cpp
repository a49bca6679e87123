#include "ModbusPoller.h"

namespace {
const QString kModbus = QStringLiteral("MODBUS");
}

void ModbusPoller::setAutoReads(const QVector<TAutoRead> &autoReads)
{
    AutoReads = autoReads;
    PollIndex = 0;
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
    }
    // A page of another protocol still takes its turn; the Poll* state keeps
    // describing the request that is actually on the line.
    PollIndex = (PollIndex + 1) % AutoReads.size();
    return request;
}

std::optional<QVector<RegisterValue>> ModbusPoller::acceptResponse(const QByteArray &chunk) const
{
    if (PollProtocol != kModbus)
        return std::nullopt;
    // The request carried only the low 8 bits of the address; a page set to 256
    // must still not claim the answer of device 0.
    if (PollEquAddr < 0 || PollEquAddr > 0xFF)
        return std::nullopt;
    const auto values = parseReadHoldingResponse(chunk, quint8(PollEquAddr), quint16(PollRegLen & 0xFFFF));
    if (!values)
        return std::nullopt;

    QVector<RegisterValue> registers;
    registers.reserve(values->size());
    for (int k = 0; k < values->size(); ++k) {
        // Unsigned sum: a start register near the top of qint32 wraps instead of overflowing.
        const auto reg = qint32(quint32(PollStartReg) + quint32(k));
        registers.append(RegisterValue{reg, values->at(k)});
    }
    return registers;
}
