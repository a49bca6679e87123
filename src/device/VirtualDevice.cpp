#include "VirtualDevice.h"

#include "Modbus.h"

namespace {

QSet<quint8> toSet(const QList<quint8> &list)
{
    return QSet<quint8>(list.cbegin(), list.cend());
}

} // namespace

VirtualDevice::VirtualDevice(const DeviceConfig &config)
    : m_params(config), m_registers(config), m_framer(toSet(m_registers.servedSlaves()))
{
}

QVector<QByteArray> VirtualDevice::receive(const QByteArray &bytes, qint64 nowMs, double t)
{
    QVector<QByteArray> replies;
    for (const DeviceReply &reply : answer(bytes, nowMs, t))
        replies.append(reply.bytes);
    return replies;
}

QVector<DeviceReply> VirtualDevice::answer(const QByteArray &bytes, qint64 nowMs, double t)
{
    QVector<DeviceReply> replies;
    for (const RxFramer::Unit &unit : m_framer.feed(bytes, nowMs)) {
        DeviceReply reply{DeviceReply::Kind::Ascii, {}, false, {}};
        switch (unit.kind) {
        case RxFramer::Kind::Line:
            reply.bytes = m_params.reply(unit.bytes, &reply.limitFault);
            break;
        case RxFramer::Kind::Overlong:
            reply.bytes = ParamResponder::err();
            break;
        case RxFramer::Kind::Request:
            reply = modbusReply(unit.bytes, t);
            break;
        }
        if (!reply.limitFault.isEmpty())
            ++m_outOfLimitWrites;
        if (!reply.bytes.isEmpty())
            replies.append(reply);
    }
    return replies;
}

DeviceReply VirtualDevice::modbusReply(const QByteArray &request, double t)
{
    DeviceReply reply{DeviceReply::Kind::ModbusData, m_registers.respond(request, t), false, {}};
    QByteArray &response = reply.bytes;
    if (response.isEmpty())
        return reply;
    // An exception response is 5 bytes with the function's top bit set.
    if (quint8(response.at(1)) & kExceptionFlag)
        reply.kind = DeviceReply::Kind::ModbusException;
    ++m_modbusResponses;
    if (m_corruptCrcEvery > 0 && m_modbusResponses % m_corruptCrcEvery == 0) {
        response[response.size() - 1] = char(response.at(response.size() - 1) ^ 0xFF);
        reply.corrupted = true;
    }
    return reply;
}

QVector<ReplyPart> replyParts(const QByteArray &reply, int delayMs, bool split)
{
    if (!split || reply.size() < 2)
        return {ReplyPart{delayMs, reply}};
    const qsizetype half = reply.size() / 2;
    return {ReplyPart{delayMs, reply.left(half)}, ReplyPart{delayMs + kSplitGapMs, reply.mid(half)}};
}
