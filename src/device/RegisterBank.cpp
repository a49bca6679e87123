/*
 * Simulates MODBUS registers whose values are computed from the time passed in, not stored. The
 * constructor turns the config's auto-read pages into one table per slave and function, holding
 * the readable windows and the row behind each register. respond() checks a request, asks value()
 * for each register and appends the CRC; value() finds the row and lets rowRegisters() encode it.
 * Reads change nothing, so the same request at the same t gives the same bytes.
 */
#include "RegisterBank.h"

#include "Modbus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString kModbus = QStringLiteral("MODBUS");
constexpr double kTwoPi = 6.283185307179586;

struct UnitSignal
{
    const char *unit; // as UTF-8
    double centre;
    double swing;
};

const UnitSignal kUnitSignals[] = {
    {"℃", 22, 3},  {"°C", 22, 3},  {"%RH", 50, 10}, {"%", 50, 10}, {"V", 12, 0.5},
    {"mA", 12, 4}, {"A", 2, 0.5},  {"Hz", 50, 0.2}, {"kPa", 101, 1}, {"Pa", 500, 50},
};

} // namespace

SimulatedSignal signalForRow(qint32 reg, const QString &unit)
{
    SimulatedSignal signal;
    const QString trimmed = unit.trimmed();
    for (const UnitSignal &known : kUnitSignals) {
        // The whole unit must match, so "%" cannot catch "%RH" whatever the order of the table. An
        // unknown unit keeps the defaults of SimulatedSignal.
        if (trimmed.compare(QString::fromUtf8(known.unit), Qt::CaseInsensitive) == 0) {
            signal.centre = known.centre;
            signal.swing = known.swing;
            break;
        }
    }
    // Stays in 0..7, for a negative register too. Register 11 gives 3, hence a period of 81 s and
    // a phase of 2.7.
    const qint32 spread = std::abs(reg % 8);
    signal.periodSeconds = 60 + 7 * spread;
    signal.phase = 0.9 * spread;
    return signal;
}

quint16 simulatedRaw(const SimulatedSignal &signal, const std::optional<Scaling> &scaling, double t)
{
    const double shown = signal.centre + signal.swing * std::sin(kTwoPi * t / signal.periodSeconds + signal.phase);
    double raw = shown;
    // Inverts (raw + a) * m. With a = -40 and m = 0.1 a shown 22 needs raw 260, since (260 - 40) *
    // 0.1 = 22. A zero m is left out because it would divide by zero.
    if (scaling && scaling->m != 0)
        raw = shown / scaling->m - scaling->a;
    // Clamped before the cast, as converting an out-of-range double to an integer is undefined.
    return quint16(std::clamp(std::round(raw), 0.0, 65535.0));
}

RegisterBank::RegisterBank(const DeviceConfig &config)
{
    for (int p = 0; p < config.autoReads.size(); ++p) {
        const TAutoRead &read = config.autoReads.at(p);
        // The range check must precede the cast to quint8 below, or address 257 would land on
        // slave 1.
        if (read.protocol != kModbus || read.equAddr < 1 || read.equAddr > 247)
            continue;
        // Creates the slave and its table even if no window follows. Such a slave is served, and
        // its reads end in IllegalDataAddress.
        Table &table = m_slaves[quint8(read.equAddr)].tables[quint8(read.funcCode)];
        const qint64 first = std::max<qint64>(read.startReg, 0);
        // 64-bit so that startReg + regLen cannot overflow. Start 65530 with length 10 is cut to
        // 65530..65535; a length of 0 puts last before first and adds no window.
        const qint64 last = std::min<qint64>(qint64(read.startReg) + read.regLen - 1, 0xFFFF);
        if (first <= last)
            table.windows.append(Window{qint32(first), qint32(last)});
        // Reads and pages are paired by index. A read without a page keeps its window, whose
        // registers then read 0 unless another page's row covers them.
        if (p >= config.autoPages.size())
            continue;
        for (const AutoRow &row : config.autoPages.at(p).rows) {
            SimulatedSignal signal = signalForRow(row.addr, row.unit);
            if (row.dataType == ModbusDataType::Int16) {
                signal.centre = -5;
                signal.swing = 10;
            } else if (row.dataType == ModbusDataType::Int32) {
                signal.centre = -signal.centre;
            }
            const Row entry{row.addr, row.dataType, row.byteOrder, signal, parseScaling(row.constA, row.constM)};
            // Each register of a row maps to a copy that keeps the row's first address. A
            // two-register row at 10 is found under 10 and 11; where rows overlap, the one
            // inserted first keeps the register.
            for (int k = 0; k < modbusRegisterCount(row.dataType); ++k)
                if (!table.rows.contains(row.addr + k))
                    table.rows.insert(row.addr + k, entry);
        }
    }
}

QList<quint8> RegisterBank::servedSlaves() const
{
    QList<quint8> slaves = m_slaves.keys();
    std::sort(slaves.begin(), slaves.end());
    return slaves;
}

std::optional<quint16> RegisterBank::value(quint8 slaveAddr, qint32 reg, double t) const
{
    return value(slaveAddr, kReadHoldingRegisters, reg, t);
}

std::optional<quint16> RegisterBank::value(quint8 slaveAddr, quint8 function, qint32 reg, double t) const
{
    const auto slave = m_slaves.constFind(slaveAddr);
    if (slave == m_slaves.constEnd())
        return std::nullopt;
    const auto table = slave->tables.constFind(function);
    if (table == slave->tables.constEnd())
        return std::nullopt;
    const bool readable = std::any_of(table->windows.cbegin(), table->windows.cend(),
                                      [reg](const Window &w) { return reg >= w.first && reg <= w.last; });
    if (!readable)
        return std::nullopt;
    const auto row = table->rows.constFind(reg);
    if (row == table->rows.constEnd())
        return quint16(0);
    // The offset from the row's first register picks the word. An offset past the encoded words
    // yields 0, the default of QVector::value().
    return rowRegisters(*row, t).value(reg - row->addr);
}

QVector<quint16> RegisterBank::rowRegisters(const Row &row, double t)
{
    // The raw number whose scaled value is the signal's, unrounded.
    const double shown =
        row.signal.centre + row.signal.swing * std::sin(kTwoPi * t / row.signal.periodSeconds + row.signal.phase);
    const double raw = row.scaling && row.scaling->m != 0 ? shown / row.scaling->m - row.scaling->a : shown;
    switch (row.type) {
    case ModbusDataType::UInt16:
        return {simulatedRaw(row.signal, row.scaling, t)};
    case ModbusDataType::Int16:
        // The cast through qint16 keeps the two's complement bits: -5 goes out as 0xFFFB.
        return {quint16(qint16(std::clamp(std::round(raw), -32768.0, 32767.0)))};
    case ModbusDataType::UInt32:
        // A counter that ignores signal and scaling. At t = 4 it is 65540, or 0x00010004.
        return modbusRegistersFor(quint32(65500 + qint64(std::floor(t * 10))), row.order);
    case ModbusDataType::Int32:
        return modbusRegistersFor(quint32(qint32(std::clamp(std::round(raw), -2147483648.0, 2147483647.0))),
                                  row.order);
    case ModbusDataType::Float32: {
        const float value = float(raw);
        quint32 bits = 0;
        // Copies the float's bit pattern; a cast would convert the number instead.
        std::memcpy(&bits, &value, sizeof bits);
        return modbusRegistersFor(bits, row.order);
    }
    }
    return {0};
}

QByteArray RegisterBank::respond(const QByteArray &request, double t) const
{
    if (request.size() != kRequestSize)
        return QByteArray();
    const auto *bytes = reinterpret_cast<const quint8 *>(request.constData());
    const quint8 slave = bytes[0];
    const quint8 function = bytes[1];
    if (!serves(slave))
        return QByteArray();
    // A function no page of this slave reads is one it does not serve.
    if (!m_slaves.value(slave).tables.contains(function))
        return exceptionResponse(slave, function, IllegalFunction);

    const qint32 start = bytes[2] << 8 | bytes[3];
    const qint32 count = bytes[4] << 8 | bytes[5];
    // Also bounds the byte count written below, since 2 * count has to fit in one byte.
    if (count < 1 || count > kMaxReadRegisters)
        return exceptionResponse(slave, function, IllegalDataValue);

    QByteArray frame;
    frame.append(char(slave));
    frame.append(char(function));
    frame.append(char(2 * count));
    for (qint32 reg = start; reg < start + count; ++reg) {
        const auto raw = value(slave, function, reg, t);
        // One unreadable register turns the whole request into an exception and drops the partial
        // frame. A read of 2 registers from 65535 ends here, as windows stop at 0xFFFF.
        if (!raw)
            return exceptionResponse(slave, function, IllegalDataAddress);
        frame.append(char(*raw >> 8));
        frame.append(char(*raw & 0xFF));
    }
    return withModbusCrc(frame);
}

QByteArray RegisterBank::exceptionResponse(quint8 slave, quint8 function, ModbusException code)
{
    QByteArray frame;
    frame.append(char(slave));
    frame.append(char(function | kExceptionFlag));
    frame.append(char(code));
    return withModbusCrc(frame);
}
