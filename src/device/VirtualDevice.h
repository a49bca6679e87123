#pragma once

#include "DeviceConfig.h"
#include "ParamRegisters.h"
#include "ParamResponder.h"
#include "RegisterBank.h"
#include "RxFramer.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

// One answer of the device, with what kind of answer it is for counting.
struct DeviceReply
{
    enum class Kind { Ascii, ModbusData, ModbusException };
    Kind kind;
    QByteArray bytes;
    bool corrupted = false; // a MODBUS response whose CRC was spoiled on purpose
    // The request wrote a value outside its row's limits: which and why. Any kind of write sets
    // it; answer() counts it.
    QString limitFault;
    // The request was a write a strict device refuses (a read-only register, function 6 where only
    // 16 is taken): why. answer() counts it.
    QString refusedWrite;
    // A sound answer on the parameter registers (a read from one, or a write): a parameter set's
    // exchange, not an auto-read page's.
    bool parameter = false;
};

// The whole device without its line: bytes in, replies out. Each reply is
// meant to go out as one burst.
class VirtualDevice
{
public:
    explicit VirtualDevice(const DeviceConfig &config);

    // Every Nth MODBUS response (exceptions included) gets a wrong CRC; 0: none.
    void setCorruptCrcEvery(int n) { m_corruptCrcEvery = n; }

    // nowMs times the bytes for frame detection; t (seconds) is the moment the
    // registers are read at.
    QVector<QByteArray> receive(const QByteArray &bytes, qint64 nowMs, double t);
    // The same, with each reply's kind.
    QVector<DeviceReply> answer(const QByteArray &bytes, qint64 nowMs, double t);

    // A new client on the line: a half-received command of the last one is gone.
    void resetLine() { m_framer.clear(); }

    // What the requests since the last call did beyond their replies (each register row written,
    // with the value it shows now; a broadcast left alone), for --verbose.
    QStringList takeNotes();

    const RegisterBank &registers() const { return m_registers; }
    const ParamRegisters &paramRegisters() const { return m_paramRegisters; }
    const ParamResponder &params() const { return m_params; }
    // Writes of a value outside a row's min/max or options, ASCII and MODBUS alike, since start.
    qint64 outOfLimitWrites() const { return m_outOfLimitWrites; }
    // MODBUS writes refused as a strict device refuses them (ParamRegisters::lastRefusal), since start.
    qint64 refusedWrites() const { return m_refusedWrites; }

private:
    DeviceReply modbusReply(const QByteArray &request, double t);
    QByteArray modbusResponse(const QByteArray &request, double t, DeviceReply &reply);

    ParamResponder m_params;
    RegisterBank m_registers;
    ParamRegisters m_paramRegisters;
    QStringList m_notes;
    RxFramer m_framer;
    int m_corruptCrcEvery = 0;
    int m_modbusResponses = 0;
    qint64 m_outOfLimitWrites = 0;
    qint64 m_refusedWrites = 0;
};

// When each part of a reply goes out, in ms after the request arrived: after
// delayMs, and with split in two halves kSplitGapMs apart, long enough for
// the window to see two chunks.
struct ReplyPart
{
    qint64 offsetMs;
    QByteArray bytes;
    bool operator==(const ReplyPart &other) const { return offsetMs == other.offsetMs && bytes == other.bytes; }
};

constexpr qint64 kSplitGapMs = 150;

QVector<ReplyPart> replyParts(const QByteArray &reply, int delayMs, bool split);
