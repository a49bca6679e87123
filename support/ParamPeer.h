#pragma once

#include "PtyPeer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <optional>

class QSocketNotifier;

// A scripted parameter device on a pty, inside the test process: it answers "$GETP=a#" with
// "$a=value" and "$SETP=a,v#" with "OK" like serialdesk-device, but an address can be muted
// (never answered) or answered late, so timeouts and late replies can be staged. It can also
// answer MODBUS reads (function 3, zeros but for registers set) as a device on a slow line
// would, one answer at a time: an answer goes out only after the one before it.
class ParamPeer : public QObject
{
    Q_OBJECT
public:
    explicit ParamPeer(QObject *parent = nullptr);

    bool isValid() const { return m_pty.isValid(); }
    QString slavePath() const { return m_pty.slavePath(); }

    void setValue(qint32 addr, const QByteArray &value) { m_values.insert(addr, value); }
    QByteArray value(qint32 addr) const { return m_values.value(addr); }
    void mute(qint32 addr) { m_muted.insert(addr); }
    void unmute(qint32 addr) { m_muted.remove(addr); }
    // The answer to a read of addr leaves delayMs after the request arrived.
    void delay(qint32 addr, int delayMs) { m_delays.insert(addr, delayMs); }
    // A write of addr (a "$" address, or a register of the MODBUS device) is acknowledged but
    // the value is not taken.
    void refuseWrites(qint32 addr) { m_readOnly.insert(addr); }
    // A write of addr is answered by echoing it ("$a=v", the value written, whether taken or
    // not) delayMs after it arrived, instead of "OK"; a negative delay: not answered at all.
    void echoWrites(qint32 addr, int delayMs) { m_echoes.insert(addr, delayMs); }

    // The device goes away: the program sees a hung-up line. Safe inside commandReceived.
    void hangUp();

    // Every command line received, without its CR LF, in order.
    QList<QByteArray> commands() const { return m_commands; }

    // Reads addressed to slaveId are answered answerMs after the device is free to answer,
    // the time the answer takes on the line included; before each answer, in the same write,
    // goes replyBefore (a "$" reply the device had still to send, say), and replyAfter behind it.
    void answerModbus(quint8 slaveId, int answerMs, const QByteArray &replyBefore = {},
                      const QByteArray &replyAfter = {});
    void setRegister(int reg, quint16 value) { m_registers.insert(reg, value); }
    // Each MODBUS answer comes leadMs after noise, in a write of its own (so in a chunk of its
    // own when leadMs passes the reader's quiet time).
    void noiseBeforeAnswers(const QByteArray &noise, int leadMs)
    {
        m_noise = noise;
        m_noiseLeadMs = leadMs;
    }
    // Each MODBUS answer goes out with its last CRC byte flipped.
    void spoilCrc(bool spoil) { m_spoilCrc = spoil; }
    // Reads requested so far, answered or not.
    int modbusRequests() const { return m_modbusRequests; }
    // The next count reads are taken but never answered, as on a line that loses answers.
    void dropModbusAnswers(int count) { m_droppedAnswers = count; }
    // Writes (functions 6 and 16) to the device set its registers and are echoed as reads are
    // answered, or delayMs after they arrived; a negative delay: set all the same, never echoed.
    void echoModbusWrites(int delayMs) { m_modbusEchoMs = delayMs; }
    quint16 registerValue(int reg) const { return m_registers.value(reg, 0); }
    int modbusWrites() const { return m_modbusWrites; }
    // Requests that arrived while an answer to an earlier one was still to be sent.
    int overlaps() const { return m_overlaps; }

signals:
    void commandReceived(const QByteArray &line);

private:
    void onReadable();
    void answer(const QByteArray &line);
    void answerRead(const QByteArray &request);
    void takeWrite(const QByteArray &request);
    void noteArrival();
    // Writes bytes delayMs from now, or once the answer before has gone if that is later.
    void sendInTurn(const QByteArray &bytes, int delayMs);

    PtyPeer m_pty;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;
    QHash<qint32, QByteArray> m_values;
    QSet<qint32> m_muted, m_readOnly;
    QHash<qint32, int> m_delays, m_echoes;
    QList<QByteArray> m_commands;
    int m_slaveId = -1;
    int m_modbusAnswerMs = 0;
    QByteArray m_replyBefore;
    QByteArray m_replyAfter;
    bool m_spoilCrc = false;
    QByteArray m_noise;
    int m_noiseLeadMs = 0;
    QHash<int, quint16> m_registers;
    int m_modbusRequests = 0;
    int m_droppedAnswers = 0;
    std::optional<int> m_modbusEchoMs; // none: as reads are answered
    int m_modbusWrites = 0;
    int m_overlaps = 0;
    QElapsedTimer m_clock;
    qint64 m_busyUntil = 0; // on m_clock: when the last answer queued goes out
};
