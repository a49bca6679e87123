#pragma once

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

#include <optional>

// MODBUS RTU framing for "read holding registers" (function 3).

// CRC-16/MODBUS over data[0..length). first/second are the two CRC bytes in
// wire order (the CRC value's low byte, then its high byte). Returns first*256+second.
quint16 ModbusCRC16(const quint8 *data, quint8 length, quint8 &first, quint8 &second);

// addr, 0x03, start (big-endian), count (big-endian), CRC. Only the low 16 bits
// of startReg and regLen fit into the frame.
QByteArray buildReadHoldingRequest(quint8 equAddr, qint32 startReg, qint32 regLen);

struct RegisterValue
{
    qint32 reg;
    quint16 raw;
};

// The register values of a complete, sound response to a read of expectRegs
// registers from expectAddr; nullopt for anything else (exception frames,
// partial or over-long chunks, wrong address or byte count, bad CRC).
std::optional<QVector<quint16>> parseReadHoldingResponse(const QByteArray &chunk, quint8 expectAddr,
                                                         quint16 expectRegs);
