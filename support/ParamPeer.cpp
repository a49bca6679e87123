/*
 * Plays a parameter device and a MODBUS slave on one pty, driven by the Qt event loop. Bytes that
 * become readable are appended to a buffer, which onReadable cuts into MODBUS requests and CR LF
 * command lines; each passes through noteArrival and is then answered, stored or dropped. Answers
 * leave through sendInTurn, which moves m_busyUntil, and noteArrival compares that same time with
 * the clock to count overlaps. Without a running event loop nothing is read and no delayed answer
 * goes out.
 */
#include "ParamPeer.h"

#include "ReferenceCrc.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QVector>

#include <algorithm>

ParamPeer::ParamPeer(QObject *parent) : QObject(parent)
{
    m_clock.start();
    if (!m_pty.isValid())
        return;
    m_notifier = new QSocketNotifier(m_pty.masterFd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ParamPeer::onReadable);
}

void ParamPeer::onReadable()
{
    m_buffer += m_pty.read(0);
    for (;;) {
        // A MODBUS read is 8 binary bytes, and may arrive in one read with a command line.
        if (m_slaveId >= 0 && m_buffer.size() >= 8 && quint8(m_buffer.at(0)) == m_slaveId && m_buffer.at(1) == 3) {
            const QByteArray request = m_buffer.left(8);
            m_buffer.remove(0, 8);
            noteArrival();
            answerRead(request);
            continue;
        }
        if (m_slaveId >= 0 && m_buffer.size() >= 8 && quint8(m_buffer.at(0)) == m_slaveId
            && (m_buffer.at(1) == 6 || m_buffer.at(1) == 16)) {
            // Function 6 has a fixed length. Function 16 gives its data byte count in byte 6, the
            // last of a 7-byte head, and ends in a 2-byte CRC, so two registers (4 bytes) make 9 +
            // 4 = 13.
            const qsizetype length = m_buffer.at(1) == 6 ? 8 : 9 + quint8(m_buffer.at(6));
            if (m_buffer.size() < length)
                break;
            const QByteArray request = m_buffer.left(length);
            m_buffer.remove(0, length);
            noteArrival();
            takeWrite(request);
            continue;
        }
        // Another device's 8-byte request (a parameter row of a MODBUS page, say) is taken off the
        // line unanswered, as a device on a shared bus ignores what is not its own.
        if (m_buffer.size() >= 8 && withBitwiseModbusCrc(m_buffer.left(6)) == m_buffer.left(8)) {
            m_buffer.remove(0, 8);
            noteArrival();
            continue;
        }
        const qsizetype end = m_buffer.indexOf("\r\n");
        if (end < 0)
            break;
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 2);
        m_commands << line;
        // Has to come before answer(), which may move m_busyUntil and make the line overlap with
        // its own reply.
        noteArrival();
        answer(line);
        // Emitted last, so a slot already finds the value stored and the reply written or queued.
        emit commandReceived(line);
    }
}

// Delayed answers still on their timers find the pty closed, and PtyPeer::write then returns
// without writing.
void ParamPeer::hangUp()
{
    if (m_notifier) {
        m_notifier->setEnabled(false); // the fd closes now; the notifier may be the caller
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_pty.hangUp();
}

// A read of an unknown, malformed or muted address gets silence, while a write that cannot be
// parsed or an unrecognised line gets ERR.
void ParamPeer::answer(const QByteArray &line)
{
    if (line.startsWith("$GETP=") && line.endsWith('#')) {
        bool ok = false;
        // Cuts off the 6-character head and the '#': "$GETP=12#" has 9 characters, so mid(6, 2)
        // gives "12".
        const qint32 addr = line.mid(6, line.size() - 7).toInt(&ok);
        if (!ok || m_muted.contains(addr) || !m_values.contains(addr))
            return;
        const QByteArray reply = '$' + QByteArray::number(addr) + '=' + m_values.value(addr) + "\r\n";
        sendInTurn(reply, m_delays.value(addr, 0));
        return;
    }
    if (line.startsWith("$SETP=") && line.endsWith('#')) {
        const QByteArray args = line.mid(6, line.size() - 7);
        const qsizetype comma = args.indexOf(',');
        bool ok = false;
        const qint32 addr = args.left(comma).toInt(&ok);
        // Without a comma, left(-1) returned the whole text, which may well parse as a number; the
        // comma test is what rejects it.
        if (comma < 0 || !ok || m_muted.contains(addr)) {
            sendInTurn("ERR\r\n", 0);
            return;
        }
        if (!m_readOnly.contains(addr))
            m_values.insert(addr, args.mid(comma + 1));
        if (!m_echoes.contains(addr))
            sendInTurn("OK\r\n", 0);
        else if (m_echoes.value(addr) >= 0)
            sendInTurn('$' + args.left(comma) + '=' + args.mid(comma + 1) + "\r\n", m_echoes.value(addr));
        return;
    }
    sendInTurn("ERR\r\n", 0);
}

void ParamPeer::noteArrival()
{
    if (m_clock.elapsed() < m_busyUntil)
        ++m_overlaps;
}

void ParamPeer::answerModbus(quint8 slaveId, int answerMs, const QByteArray &replyBefore, const QByteArray &replyAfter)
{
    m_slaveId = slaveId;
    m_modbusAnswerMs = answerMs;
    m_replyBefore = replyBefore;
    m_replyAfter = replyAfter;
}

void ParamPeer::answerRead(const QByteArray &request)
{
    ++m_modbusRequests;
    if (withBitwiseModbusCrc(request.left(6)) != request)
        return;
    // Only a request with a valid CRC uses up a drop, though every one was counted above.
    if (m_droppedAnswers > 0) {
        --m_droppedAnswers;
        return;
    }
    const int start = (quint8(request.at(2)) << 8) | quint8(request.at(3));
    const int count = (quint8(request.at(4)) << 8) | quint8(request.at(5));
    QByteArray frame;
    frame.append(char(m_slaveId));
    frame.append(char(3));
    frame.append(char(2 * count));
    for (int reg = start; reg < start + count; ++reg) {
        const quint16 value = m_registers.value(reg, 0);
        frame.append(char(value >> 8));
        frame.append(char(value & 0xFF));
    }
    frame = withBitwiseModbusCrc(frame);
    if (m_spoilCrc)
        frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x01);
    // On an idle line, with answers after 100 ms and a lead of 30, the noise leaves at 70 ms and
    // the frame at 100.
    if (!m_noise.isEmpty())
        sendInTurn(m_noise, std::max(0, m_modbusAnswerMs - m_noiseLeadMs));
    sendInTurn(m_replyBefore + frame + m_replyAfter, m_modbusAnswerMs);
}

void ParamPeer::takeWrite(const QByteArray &request)
{
    // Unlike a read, a write with a bad CRC is not counted.
    if (withBitwiseModbusCrc(request.left(request.size() - 2)) != request)
        return;
    ++m_modbusWrites;
    const auto word = [&](int at) { return quint16((quint8(request.at(at)) << 8) | quint8(request.at(at + 1))); };
    const int start = word(2);
    QVector<quint16> values;
    if (request.at(1) == 6)
        values << word(4);
    else
        for (int at = 7; at + 2 < request.size(); at += 2)
            values << word(at);
    for (int i = 0; i < values.size(); ++i)
        if (!m_readOnly.contains(start + i))
            m_registers.insert(start + i, values.at(i));
    const int echoMs = m_modbusEchoMs.value_or(m_modbusAnswerMs);
    // Function 6 is confirmed by the whole request, function 16 by its first six bytes (slave,
    // function, start, count) with a fresh CRC.
    if (echoMs >= 0)
        sendInTurn(request.at(1) == 6 ? request : withBitwiseModbusCrc(request.left(6)), echoMs);
}

void ParamPeer::sendInTurn(const QByteArray &bytes, int delayMs)
{
    // Without MODBUS the answers keep the independent timing the parameter tests stage.
    const qint64 now = m_clock.elapsed();
    // With MODBUS on, now = 100, a delay of 50 and m_busyUntil = 180 give 180, an 80 ms wait;
    // without it they give 150.
    const qint64 at = m_slaveId >= 0 ? std::max(now + delayMs, m_busyUntil) : now + delayMs;
    m_busyUntil = std::max(m_busyUntil, at);
    if (at <= now)
        m_pty.write(bytes);
    else
        QTimer::singleShot(int(at - now), Qt::PreciseTimer, this, [this, bytes] { m_pty.write(bytes); });
}

