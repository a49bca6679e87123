// Two registers as a device may send them, decoded in every type and every byte order. Each
// value must be what the four bytes mean when put in order by hand here; a float must come back
// to the very same float from its decimal, and the device side must give the registers back.
#include "FuzzCheck.h"
#include "ModbusTypes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const ModbusByteOrder kOrders[] = {ModbusByteOrder::ABCD, ModbusByteOrder::CDAB, ModbusByteOrder::BADC,
                                   ModbusByteOrder::DCBA};

// The 32-bit pattern A..D (A most significant) of the wire bytes w[0..3] in order.
quint32 patternOf(const quint8 w[4], ModbusByteOrder order)
{
    // Where A, B, C and D lie on the wire.
    int at[4] = {0, 1, 2, 3};
    switch (order) {
    case ModbusByteOrder::ABCD:
        break;
    case ModbusByteOrder::CDAB:
        at[0] = 2, at[1] = 3, at[2] = 0, at[3] = 1;
        break;
    case ModbusByteOrder::BADC:
        at[0] = 1, at[1] = 0, at[2] = 3, at[3] = 2;
        break;
    case ModbusByteOrder::DCBA:
        at[0] = 3, at[1] = 2, at[2] = 1, at[3] = 0;
        break;
    }
    return quint32(w[at[0]]) << 24 | quint32(w[at[1]]) << 16 | quint32(w[at[2]]) << 8 | quint32(w[at[3]]);
}

bool sameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const quint8 wire[4] = {data[0], data[1], data[2], data[3]};
    const quint16 regs[2] = {quint16(wire[0] << 8 | wire[1]), quint16(wire[2] << 8 | wire[3])};

    for (ModbusByteOrder order : kOrders) {
        // 16-bit values have no order to them.
        FUZZ_CHECK(decodeModbusValue(regs, ModbusDataType::UInt16, order) == regs[0]);
        FUZZ_CHECK(decodeModbusValue(regs, ModbusDataType::Int16, order) == qint16(regs[0]));

        const quint32 bits = patternOf(wire, order);
        FUZZ_CHECK(decodeModbusValue(regs, ModbusDataType::UInt32, order) == double(bits));
        FUZZ_CHECK(decodeModbusValue(regs, ModbusDataType::Int32, order) == double(qint32(bits)));

        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        const double shown = decodeModbusValue(regs, ModbusDataType::Float32, order);
        FUZZ_CHECK(sameNumber(shown, double(f)) || float(shown) == f);
        FUZZ_CHECK(sameNumber(double(float(shown)), double(f)));
        if (std::isfinite(f))
            FUZZ_CHECK(std::signbit(shown) == std::signbit(f));

        const QVector<quint16> back = modbusRegistersFor(bits, order);
        FUZZ_CHECK(back.size() == 2 && back[0] == regs[0] && back[1] == regs[1]);
    }
    return 0;
}
