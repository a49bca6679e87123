#pragma once

#include "Modbus.h"
#include "ModbusTypes.h"
#include "ValueFormat.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <optional>

// A parameter kept in a device's holding registers: the requests that read and write it, the
// text it shows and the registers a typed text becomes. Window-free; the window's rows and
// serialdesk-params share it.

constexpr quint8 kWriteSingleRegister = 0x06;
constexpr quint8 kWriteMultipleRegisters = 0x10;
// The most registers one function 16 request may carry (246 data bytes).
constexpr int kMaxWriteRegisters = 123;

struct ModbusParamTarget
{
    quint8 device = 1; // 1..247; broadcast (0) is never asked, nothing would answer it
    quint16 reg = 0;   // first holding register
    ModbusDataType type = ModbusDataType::UInt16;
    ModbusByteOrder order = ModbusByteOrder::ABCD;
    Scaling scaling;   // shown = (raw + a) * m
    quint8 writeFunc = kWriteSingleRegister; // 6 or 16

    int registerCount() const { return modbusRegisterCount(type); }
};

// 1..247: a single device that answers.
bool isModbusUnicastDevice(int device);

// The requests. Each is empty when it cannot be sent: a device outside 1..247, a count out of
// the function's range, registers past 65535, function 6 for more than one register.
QByteArray modbusReadRegistersRequest(int device, int first, int count); // function 3
QByteArray modbusWriteSingleRequest(int device, int reg, quint16 value);  // function 6
QByteArray modbusWriteMultipleRequest(int device, int first, const QVector<quint16> &values); // 16
QByteArray modbusParamReadRequest(const ModbusParamTarget &target);
// With the target's write function.
QByteArray modbusParamWriteRequest(const ModbusParamTarget &target, const QVector<quint16> &registers);

// As an auto-read value label shows it: the same number text and NaN/Inf forms.
QString modbusParamText(const ModbusParamTarget &target, const quint16 *registers, QChar decimalPoint);

struct ModbusParamEncoding
{
    QVector<quint16> registers; // in register order; empty when refused
    QString refusal;            // why the text cannot be written, for the user

    bool ok() const { return refusal.isEmpty(); }
};

// The registers that make the device show text, the scaling inverted. Takes "." or decimalPoint
// as the decimal point, and for float32 also NaN and ±Inf. Refuses a text that is no number, is
// outside the type's range, is NaN/Inf for an integer type, or lies between two whole raw values.
ModbusParamEncoding modbusParamRegisters(const ModbusParamTarget &target, const QString &text,
                                         QChar decimalPoint);

// Why an answer was not taken, in the order the checks are made.
enum class ModbusAnswerFault {
    None,      // accepted
    Request,   // the request is none this code builds
    Length,    // shorter or longer than the frame it claims to be
    Address,   // from another device
    Function,  // neither the function asked nor its exception
    Crc,
    Exception, // the device refused the request; code in got
    ByteCount, // function 3: another number of registers than asked
    Echo,      // functions 6 and 16: another register, value or count than asked
};

struct ModbusAnswerCheck
{
    ModbusAnswerFault fault = ModbusAnswerFault::None;
    // The offending field as received and what it should have been (Exception: the code, 0;
    // Echo: the two 16-bit fields after the function, first << 16 | second).
    qint64 got = 0;
    qint64 expected = 0;
    QVector<quint16> values; // function 3, accepted

    bool accepted() const { return fault == ModbusAnswerFault::None; }
};

// Whether answer is the whole, sound answer to request (device, function, byte count or echoed
// register and value or count, CRC), an exception reply to it, or neither.
ModbusAnswerCheck checkModbusAnswer(const QByteArray &request, const QByteArray &answer);

// How long the answer to request that begins with received is: from its function byte (an
// exception, the byte count of functions 1-4, 6 and 16 are 8 bytes); nullopt while too few bytes have
// come to tell. For a function byte that answers nothing asked, the length the request's answer
// would have, so a wrong answer is told at once rather than at the timeout.
std::optional<qsizetype> modbusAnswerLength(const QByteArray &request, const QByteArray &received);

// "02 非法数据地址" for the user; unnamed codes by number.
QString modbusExceptionText(int code);
// For the log: "accepted", "exception 0x02 (illegal data address)", "CRC 0x..., computed 0x...".
QString modbusAnswerCheckText(const ModbusAnswerCheck &check);
// For the user: the exception by name, or why the answer was not taken.
QString modbusAnswerFaultText(const ModbusAnswerCheck &check);
