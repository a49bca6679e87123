#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <optional>

// MODBUS RTU framing for "read holding registers" (function 3) and "read input
// registers" (function 4).

constexpr quint8 kReadHoldingRegisters = 0x03;
constexpr quint8 kReadInputRegisters = 0x04;
constexpr quint8 kExceptionFlag = 0x80;  // set in the function byte of an exception answer
// The most registers one read may ask for: 250 data bytes fill the longest RTU frame.
constexpr int kMaxReadRegisters = 125;

// CRC-16/MODBUS over data[0..length). first/second are the two CRC bytes in
// wire order (the CRC value's low byte, then its high byte). Returns first*256+second.
quint16 ModbusCRC16(const quint8 *data, quint8 length, quint8 &first, quint8 &second);
// The frame with its CRC appended.
QByteArray withModbusCrc(QByteArray frame);
// The last two of size bytes are the CRC of the ones before; a frame needs at least 3 bytes.
bool hasSoundModbusCrc(const char *data, int size);

// addr, 0x03, start (big-endian), count (big-endian), CRC. Only the low 16 bits
// of startReg and regLen fit into the frame.
QByteArray buildReadRequest(quint8 function, quint8 equAddr, qint32 startReg, qint32 regLen);
QByteArray buildReadHoldingRequest(quint8 equAddr, qint32 startReg, qint32 regLen);

struct RegisterValue
{
    qint32 reg;
    quint16 raw;
};

// Why a response was not taken, in the order the checks are made.
enum class ResponseFault {
    None,       // accepted
    NotAsked,   // no MODBUS request has been sent
    Length,     // shorter than any frame, or an exception frame of another length
    FrameLength, // the byte count says another length than the frame has; got: the count
    Address,    // from another device
    Function,   // neither the function asked nor its exception
    Crc,
    Exception,  // the device refused the request; code in got
    ByteCount,  // a sound frame carrying another number of registers than asked
    Late,       // a sound answer to an earlier request; got: that request's page
};

struct ReadHoldingCheck
{
    ResponseFault fault = ResponseFault::None;
    // The offending field as received and what it should have been (for Exception: the code, 0).
    int got = 0;
    int expected = 0;
    QVector<quint16> values;  // with ResponseFault::None

    bool accepted() const { return fault == ResponseFault::None; }
};

// Takes apart a response to a read (function 3 or 4) of expectRegs registers from expectAddr.
ReadHoldingCheck checkReadResponse(const QByteArray &chunk, quint8 expectAddr, quint8 function, quint16 expectRegs);
ReadHoldingCheck checkReadHoldingResponse(const QByteArray &chunk, quint8 expectAddr, quint16 expectRegs);

// The length a read answer (function 3 or 4) declares for itself from its opening bytes: 5 for an
// exception, else 5 plus its byte count; nullopt while too few bytes have come to tell.
std::optional<qsizetype> modbusReadFrameLength(const QByteArray &frame);

// "illegal data address" for 2; nullptr for codes without a standard name.
const char *modbusExceptionName(int code);

// "CRC 0xB35E, computed 0xB25E", "exception 0x02 (illegal data address)", "accepted"...
QString responseCheckText(const ReadHoldingCheck &check);

// The register values of a complete, sound response to a read of expectRegs
// registers from expectAddr; nullopt for anything else (exception frames,
// partial or over-long chunks, wrong address or byte count, bad CRC).
std::optional<QVector<quint16>> parseReadHoldingResponse(const QByteArray &chunk, quint8 expectAddr,
                                                         quint16 expectRegs);
