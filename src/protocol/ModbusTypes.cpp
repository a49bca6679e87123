/*
 * Turns received registers into numbers, numbers' bit patterns back into registers, and the type
 * and byte order texts into enum values. Decoding first puts two registers into one
 * most-significant-first pattern, then reads that pattern as the requested type, so byte order is
 * dealt with in a single place. The functions keep no state.
 */
#include "ModbusTypes.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Both tables follow the order of their enums: fromText() casts the index to the enum and
// modbusDataTypeText() indexes by it. Inserting a name in one place only would shift the meanings.
const char *const kTypeNames[] = {"uint16", "int16", "uint32", "int32", "float32"};
const char *const kOrderNames[] = {"ABCD", "CDAB", "BADC", "DCBA"};

template <typename Enum, std::size_t N>
std::optional<Enum> fromText(const QString &text, const char *const (&names)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (text == QLatin1String(names[i]))
            return Enum(i);
    return std::nullopt;
}

template <std::size_t N>
QString joined(const char *const (&names)[N])
{
    QStringList list;
    for (const char *name : names)
        list << QLatin1String(name);
    return list.join(QStringLiteral(", "));
}

// The pattern ABCD from two registers received as r0, r1.
quint32 bitsOf(quint16 r0, quint16 r1, ModbusByteOrder order)
{
    // The shift happens in int, and the cast drops what passes bit 15: 0x1234 becomes 0x3412.
    const auto swapBytes = [](quint16 w) { return quint16(w << 8 | w >> 8); };
    // The pattern 0x11223344 arrives as 1122 3344 for ABCD, 3344 1122 for CDAB, 2211 4433 for BADC
    // and 4433 2211 for DCBA.
    switch (order) {
    case ModbusByteOrder::ABCD:
        return quint32(r0) << 16 | r1;
    case ModbusByteOrder::CDAB:
        return quint32(r1) << 16 | r0;
    case ModbusByteOrder::BADC:
        return quint32(swapBytes(r0)) << 16 | swapBytes(r1);
    case ModbusByteOrder::DCBA:
        return quint32(swapBytes(r1)) << 16 | swapBytes(r0);
    }
    return 0;
}

} // namespace

std::optional<ModbusDataType> modbusDataTypeFromText(const QString &text)
{
    return fromText<ModbusDataType>(text, kTypeNames);
}

std::optional<ModbusByteOrder> modbusByteOrderFromText(const QString &text)
{
    return fromText<ModbusByteOrder>(text, kOrderNames);
}

QString modbusDataTypeText(ModbusDataType type)
{
    return QLatin1String(kTypeNames[int(type)]);
}

QString modbusDataTypeNames()
{
    return joined(kTypeNames);
}

QString modbusByteOrderNames()
{
    return joined(kOrderNames);
}

int modbusRegisterCount(ModbusDataType type)
{
    return type == ModbusDataType::UInt16 || type == ModbusDataType::Int16 ? 1 : 2;
}

double floatDecimal(float value)
{
    if (!std::isfinite(value))
        return double(value);
    // The device meant the float's own shortest decimal (22.75455): the binary value
    // widened to double would show digits a float never holds (22.7545509338379).
    char digits[32];
    // to_chars writes no terminating NUL, so written.ptr is the only mark of where the digits end.
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    // from_chars leaves its target alone on failure, so the plainly widened value would remain.
    double decimal = double(value);
    std::from_chars(digits, written.ptr, decimal);
    return decimal;
}

// regs must point to as many registers as modbusRegisterCount() gives for the type; nothing is
// checked here. The order has no effect on 16-bit types.
double decodeModbusValue(const quint16 *regs, ModbusDataType type, ModbusByteOrder order)
{
    switch (type) {
    case ModbusDataType::UInt16:
        return regs[0];
    case ModbusDataType::Int16:
        return qint16(regs[0]);
    case ModbusDataType::UInt32:
        return bitsOf(regs[0], regs[1], order);
    case ModbusDataType::Int32:
        return qint32(bitsOf(regs[0], regs[1], order));
    case ModbusDataType::Float32: {
        const quint32 bits = bitsOf(regs[0], regs[1], order);
        float value = 0;
        // Copies the bits rather than converting the number: 0x41B60000 is to become 22.75, not
        // 1102446592.
        std::memcpy(&value, &bits, sizeof value);
        return floatDecimal(value);
    }
    }
    return 0;
}

QVector<quint16> modbusRegistersFor(quint32 bits, ModbusByteOrder order)
{
    const auto swapBytes = [](quint16 w) { return quint16(w << 8 | w >> 8); };
    const auto high = quint16(bits >> 16);
    const auto low = quint16(bits & 0xFFFF);
    // Mirrors bitsOf(): 0x41B60000 in DCBA gives 0x0000, 0xB641, which bitsOf() turns back into
    // 0x41B60000.
    switch (order) {
    case ModbusByteOrder::ABCD:
        return {high, low};
    case ModbusByteOrder::CDAB:
        return {low, high};
    case ModbusByteOrder::BADC:
        return {swapBytes(high), swapBytes(low)};
    case ModbusByteOrder::DCBA:
        return {swapBytes(low), swapBytes(high)};
    }
    return {};
}
