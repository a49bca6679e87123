/*
 * Answers a stream of received bytes as the configured device would. The framer cuts the bytes
 * into units, each unit goes to the parameter responder or the registers by its kind, and
 * replyParts() turns a finished reply into timed pieces.
 */
#include "VirtualDevice.h"

namespace {

QSet<quint8> toSet(const QList<quint8> &list)
{
    return QSet<quint8>(list.cbegin(), list.cend());
}

} // namespace

// The framer is built from m_registers, so the class must declare m_registers before m_framer.
VirtualDevice::VirtualDevice(const DeviceConfig &config)
    : m_params(config), m_registers(config), m_framer(toSet(m_registers.servedSlaves()))
{
}

QVector<QByteArray> VirtualDevice::receive(const QByteArray &bytes, qint64 nowMs, double t)
{
    QVector<QByteArray> replies;
    for (const RxFramer::Unit &unit : m_framer.feed(bytes, nowMs)) {
        QByteArray reply;
        switch (unit.kind) {
        case RxFramer::Kind::Line:
            reply = m_params.reply(unit.bytes);
            break;
        case RxFramer::Kind::Overlong:
            reply = ParamResponder::err();
            break;
        case RxFramer::Kind::Request:
            reply = modbusReply(unit.bytes, t);
            break;
        }
        // A unit without an answer adds no entry, so there may be fewer replies than units.
        if (!reply.isEmpty())
            replies.append(reply);
    }
    return replies;
}

QByteArray VirtualDevice::modbusReply(const QByteArray &request, double t)
{
    QByteArray response = m_registers.respond(request, t);
    if (response.isEmpty())
        return response;
    ++m_modbusResponses;
    // Only non-empty responses count: with 3, the 3rd, 6th and 9th are altered. Flipping all bits
    // of the last byte spoils the CRC and keeps the length.
    if (m_corruptCrcEvery > 0 && m_modbusResponses % m_corruptCrcEvery == 0)
        response[response.size() - 1] = char(response.at(response.size() - 1) ^ 0xFF);
    return response;
}

QVector<ReplyPart> replyParts(const QByteArray &reply, int delayMs, bool split)
{
    if (!split || reply.size() < 2)
        return {ReplyPart{delayMs, reply}};
    // An odd size puts the extra byte in the second part: 5 bytes go out as 2 and 3. The second
    // delay includes the first.
    const qsizetype half = reply.size() / 2;
    return {ReplyPart{delayMs, reply.left(half)}, ReplyPart{delayMs + kSplitGapMs, reply.mid(half)}};
}
