#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <optional>

// What an auto-read value is made of: its type and, for the 32-bit ones, how
// the four bytes A (most significant) .. D lie in two registers.

enum class ModbusDataType { UInt16, Int16, UInt32, Int32, Float32 };

// The names MODBUS tools use: ABCD is high word first, each word high byte
// first; CDAB swaps the words, BADC the bytes in each word, DCBA both.
enum class ModbusByteOrder { ABCD, CDAB, BADC, DCBA };

// The attribute texts, case as written in these lists.
std::optional<ModbusDataType> modbusDataTypeFromText(const QString &text);
std::optional<ModbusByteOrder> modbusByteOrderFromText(const QString &text);
QString modbusDataTypeText(ModbusDataType type);
// "uint16, int16, uint32, int32, float32" for messages.
QString modbusDataTypeNames();
QString modbusByteOrderNames();

// 1 or 2.
int modbusRegisterCount(ModbusDataType type);

// The float's shortest decimal as a double (22.75455, not 22.7545509338379); ±Inf and NaN as they are.
double floatDecimal(float value);

// The number in regs[0] (and regs[1] for 32-bit types), as received in register order. A float
// comes as its shortest decimal, the digits a float really holds.
double decodeModbusValue(const quint16 *regs, ModbusDataType type, ModbusByteOrder order);

// The registers that carry a 32-bit pattern (ABCD = most significant byte first)
// in the given order; the device side of decodeModbusValue.
QVector<quint16> modbusRegistersFor(quint32 bits, ModbusByteOrder order);
