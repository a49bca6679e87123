/*
 * Joins the framer, the ASCII responder and the two register models into one device. answer()
 * feeds the framer, passes each complete unit to the ASCII or the MODBUS side, counts the faulty
 * writes and keeps the replies that have bytes to send. For a request, modbusResponse() picks the
 * model that answers, then modbusReply() classifies the result and may spoil its CRC. Notes gather
 * in m_notes until takeNotes() empties it.
 */
#include "VirtualDevice.h"

#include "Modbus.h"

namespace {

// The addresses whose requests are framed: every slave, and broadcast once there is anything
// to write (it is taken off the line, never answered).
QSet<quint8> framed(const RegisterBank &registers, const ParamRegisters &params)
{
    const QList<quint8> slaves = registers.servedSlaves();
    const QList<quint8> devices = params.devices();
    QSet<quint8> addresses(slaves.cbegin(), slaves.cend());
    addresses.unite(QSet<quint8>(devices.cbegin(), devices.cend()));
    if (!devices.isEmpty())
        addresses.insert(0);
    return addresses;
}

} // namespace

// m_framer is built from m_registers and m_paramRegisters, so both must stay declared before it in
// the class: members are initialised in declaration order.
VirtualDevice::VirtualDevice(const DeviceConfig &config)
    : m_params(config), m_registers(config), m_paramRegisters(config), m_framer(framed(m_registers, m_paramRegisters))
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
        DeviceReply reply{DeviceReply::Kind::Ascii, {}, false, {}, {}};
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
        // Both counts come before the check for empty bytes, so a write that gets no answer would
        // still be counted.
        if (!reply.limitFault.isEmpty())
            ++m_outOfLimitWrites;
        if (!reply.refusedWrite.isEmpty())
            ++m_refusedWrites;
        if (!reply.bytes.isEmpty())
            replies.append(reply);
    }
    return replies;
}

QByteArray VirtualDevice::modbusResponse(const QByteArray &request, double t, DeviceReply &reply)
{
    // Reading by fixed offset relies on the framer, whose request units are at least 8 bytes long.
    const quint8 slave = quint8(request.at(0));
    const quint8 function = quint8(request.at(1));
    if (slave == 0) {
        m_notes << QStringLiteral("-- broadcast (device 0), not answered and not applied");
        return QByteArray();
    }
    // Where both models serve an address, the parameter registers go first, and the auto-read bank
    // gets just the functions that handles() turns down.
    if (m_paramRegisters.serves(slave) && ParamRegisters::handles(function)) {
        // Function 3 also reads the auto-read windows the same address may have.
        const QByteArray response = m_paramRegisters.respond(request, [&](qint32 reg) {
            return m_registers.value(slave, kReadHoldingRegisters, reg, t);
        });
        for (const ParamRegisters::Written &write : m_paramRegisters.lastWrites()) {
            m_notes << write.text;
            // The first faulty row fills limitFault and later ones leave it alone, so a request
            // that writes three bad rows counts as one write.
            if (!write.limitFault.isEmpty() && reply.limitFault.isEmpty())
                reply.limitFault = QStringLiteral("%1 (%2): %3").arg(write.caption).arg(write.addr).arg(write.limitFault);
        }
        reply.refusedWrite = m_paramRegisters.lastRefusal();
        return response;
    }
    if (m_registers.serves(slave))
        return m_registers.respond(request, t); // function 16 there stays unanswered, as it always was
    return RegisterBank::exceptionResponse(slave, function, IllegalFunction);
}

DeviceReply VirtualDevice::modbusReply(const QByteArray &request, double t)
{
    DeviceReply reply{DeviceReply::Kind::ModbusData, {}, false, {}, {}};
    reply.bytes = modbusResponse(request, t, reply);
    QByteArray &response = reply.bytes;
    // Silent requests leave before the counter below, so they do not shift which response gets the
    // bad CRC.
    if (response.isEmpty())
        return reply;
    // An exception response is 5 bytes with the function's top bit set.
    if (quint8(response.at(1)) & kExceptionFlag) {
        reply.kind = DeviceReply::Kind::ModbusException;
    } else {
        const quint8 slave = quint8(request.at(0));
        const qint32 start = quint8(request.at(2)) << 8 | quint8(request.at(3));
        const quint8 function = quint8(request.at(1));
        // Function 3 is shared with the auto-read windows, so there the first register decides:
        // the read is a parameter's only if m_paramRegisters has a value for it.
        reply.parameter = m_paramRegisters.serves(slave) && ParamRegisters::handles(function)
                          && (function != kReadHoldingRegisters || m_paramRegisters.value(slave, start));
    }
    ++m_modbusResponses;
    if (m_corruptCrcEvery > 0 && m_modbusResponses % m_corruptCrcEvery == 0) {
        // Flipping all bits of the last CRC byte makes it differ whatever it was. With
        // m_corruptCrcEvery at 3 this hits responses 3, 6, 9 and so on.
        response[response.size() - 1] = char(response.at(response.size() - 1) ^ 0xFF);
        reply.corrupted = true;
    }
    return reply;
}

QStringList VirtualDevice::takeNotes()
{
    QStringList notes;
    notes.swap(m_notes);
    return notes;
}

QVector<ReplyPart> replyParts(const QByteArray &reply, int delayMs, bool split)
{
    if (!split || reply.size() < 2)
        return {ReplyPart{delayMs, reply}};
    // An odd byte goes to the second half. 7 bytes with a delay of 100 leave as 3 bytes at 100 ms
    // and 4 at 250 ms.
    const qsizetype half = reply.size() / 2;
    return {ReplyPart{delayMs, reply.left(half)}, ReplyPart{delayMs + kSplitGapMs, reply.mid(half)}};
}
