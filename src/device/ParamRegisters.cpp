/*
 * Plays the parameter registers of MODBUS devices: the constructor lays the configured rows over a
 * map of raw words per device, and respond() answers reads and writes from that map. A write is
 * checked in full before a word is stored, then reported row by row with the value now shown. Raw
 * words are the only stored state; shown values are worked out from them on demand. Reports and
 * the refusal text belong to the latest respond() call and are cleared by the next.
 */
#include "ParamRegisters.h"

#include "ParamLimits.h"

#include "Modbus.h"
#include "RegisterBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr qint32 kLastRegister = 0xFFFF;

// Where a row starts before anything is written, as shown.
double startShown(const ParamRow &row)
{
    // The order matters: options win over limits, and both limits win over the unit's value. A row
    // with min 10 and max 20 starts at 15. Past that point at most one limit is set, so the two
    // adjustments below can't work against each other.
    if (!row.options.isEmpty())
        return row.options.first().number;
    if (row.min && row.max)
        return (*row.min + *row.max) / 2;
    double shown = signalForRow(row.addr, row.unit).centre;
    if (row.min)
        shown = std::max(shown, *row.min);
    if (row.max)
        shown = std::min(shown, *row.max);
    return shown;
}

QString orderText(ModbusByteOrder order)
{
    // Indexed by the enum's number, so the names have to stand in the order of the enum's values.
    const char *const names[] = {"ABCD", "CDAB", "BADC", "DCBA"};
    return QLatin1String(names[int(order)]);
}

} // namespace

ParamRegisters::ParamRegisters(const DeviceConfig &config)
{
    for (const ParamPage &page : config.paramPages) {
        if (!page.modbusDevice)
            continue;
        // Creates the device on first use and finds it again afterwards, so pages with the same
        // address share one set of registers. A page without rows still makes its device a served
        // one.
        Device &device = m_devices[*page.modbusDevice];
        for (const ParamRow &from : page.rows) {
            Row row;
            row.first = from.addr;
            row.count = modbusRegisterCount(from.dataType);
            row.type = from.dataType;
            row.order = from.byteOrder;
            // Constants that don't parse fall back to the default scaling rather than losing the
            // row.
            row.scaling = parseScaling(from.constA, from.constM).value_or(Scaling{});
            row.caption = from.caption;
            row.unit = from.unit;
            row.limits.min = from.min;
            row.limits.max = from.max;
            row.limits.minText = from.minText;
            row.limits.maxText = from.maxText;
            row.limits.options = from.options;
            row.readOnly = from.readOnly;
            row.writeFunc = from.writeFunc;
            // Rows are referred to by index because the vector may move its elements as it grows.
            const int index = int(device.rows.size());
            device.rows.append(row);
            const QVector<quint16> words = encode(row, startShown(from));
            // With a 32-bit row at 100 and then a 16-bit row at 101, register 101 keeps the second
            // word of the 32-bit row, and the later row shows whatever that word means to it.
            for (int k = 0; k < row.count; ++k) {
                device.rowsAt[row.first + k].append(index);
                // Rows sharing registers read them alike; the first one's start value stands.
                if (!device.values.contains(row.first + k))
                    device.values.insert(row.first + k, words.value(k));
            }
        }
    }
}

QList<quint8> ParamRegisters::devices() const
{
    // A hash gives its keys in no particular order; sorting makes the list the same on each call.
    QList<quint8> devices = m_devices.keys();
    std::sort(devices.begin(), devices.end());
    return devices;
}

bool ParamRegisters::handles(quint8 function)
{
    return function == kReadHoldingRegisters || function == kWriteSingle || function == kWriteMultiple;
}

// The inverse of decode(): shown 50 with a = 0 and m = 0.1 gives raw 500. Integer types take the
// rounded value, while Float32 keeps the fraction.
QVector<quint16> ParamRegisters::encode(const Row &row, double shown)
{
    const double raw = shown / row.scaling.m - row.scaling.a;
    const double whole = std::round(raw);
    switch (row.type) {
    case ModbusDataType::UInt16:
        // Clamping comes before the cast, since converting a double that the integer type can't
        // hold is undefined in C++. A start value too large for the row therefore becomes the
        // type's maximum.
        return {quint16(std::clamp(whole, 0.0, 65535.0))};
    case ModbusDataType::Int16:
        return {quint16(qint16(std::clamp(whole, -32768.0, 32767.0)))};
    case ModbusDataType::UInt32:
        return modbusRegistersFor(quint32(std::clamp(whole, 0.0, 4294967295.0)), row.order);
    case ModbusDataType::Int32:
        return modbusRegistersFor(quint32(qint32(std::clamp(whole, -2147483648.0, 2147483647.0))), row.order);
    case ModbusDataType::Float32: {
        const float value = float(raw);
        quint32 bits = 0;
        // Copies the bit pattern of the float; a plain conversion to quint32 would keep only its
        // whole number.
        std::memcpy(&bits, &value, sizeof bits);
        return modbusRegistersFor(bits, row.order);
    }
    }
    return {0};
}

double ParamRegisters::decode(const Device &device, const Row &row) const
{
    // Two words are fetched whatever the row's length; a register with no stored value goes in as
    // 0.
    const quint16 regs[2] = {device.values.value(row.first), device.values.value(row.first + 1)};
    const double raw = decodeModbusValue(regs, row.type, row.order);
    return (raw + row.scaling.a) * row.scaling.m;
}

std::optional<quint16> ParamRegisters::value(quint8 device, qint32 reg) const
{
    // Tells a register that holds 0 from one that doesn't exist, which the read path needs in
    // order to choose between data and an exception.
    const auto found = m_devices.constFind(device);
    if (found == m_devices.constEnd() || !found->values.contains(reg))
        return std::nullopt;
    return found->values.value(reg);
}

std::optional<double> ParamRegisters::shown(quint8 device, qint32 reg) const
{
    const auto found = m_devices.constFind(device);
    if (found == m_devices.constEnd())
        return std::nullopt;
    for (const int index : found->rowsAt.value(reg)) {
        // A row that merely covers reg doesn't count: for a 32-bit row at 100, asking for 101
        // finds nothing unless another row starts there. If several rows start at reg, the first
        // one configured is shown.
        if (found->rows.at(index).first == reg)
            return decode(*found, found->rows.at(index));
    }
    return std::nullopt;
}

QByteArray ParamRegisters::respond(const QByteArray &request, const OtherRegister &other)
{
    // Cleared before any return, so a request that fails early can't leave the previous call's
    // writes or refusal to be taken for its own.
    m_lastWrites.clear();
    m_lastRefusal.clear();
    // An empty array means no answer at all, unlike an exception response. A request for a device
    // not served ends the same way below.
    if (request.size() < RegisterBank::kRequestSize)
        return QByteArray();
    const auto *bytes = reinterpret_cast<const quint8 *>(request.constData());
    const quint8 device = bytes[0];
    const quint8 function = bytes[1];
    if (!serves(device))
        return QByteArray();
    // MODBUS sends the high byte first: 0x01 0x02 is register 258.
    const qint32 start = bytes[2] << 8 | bytes[3];
    const quint16 word = quint16(bytes[4] << 8 | bytes[5]); // the quantity, or function 6's value
    switch (function) {
    case kReadHoldingRegisters:
        return readRegisters(device, request, other);
    case kWriteSingle:
        // The answer to a single write is the request itself.
        return writeRegisters(device, function, start, {word}, request);
    case kWriteMultiple: {
        // The byte count exists only in a request longer than 6 bytes; -1 stands for its absence
        // and can't equal 2 * word.
        const int byteCount = request.size() > 6 ? bytes[6] : -1;
        // The 9 is seven bytes of header and two of CRC, so writing 2 registers takes 13 bytes.
        // This test also keeps the loop below from reading past the end of the request.
        if (word < 1 || word > kMaxWriteRegisters || byteCount != 2 * word || request.size() != 9 + byteCount)
            return RegisterBank::exceptionResponse(device, function, IllegalDataValue);
        QVector<quint16> words;
        for (int k = 0; k < word; ++k)
            words.append(quint16(bytes[7 + 2 * k] << 8 | bytes[8 + 2 * k]));
        // The answer repeats address, function, start and quantity without the data, so it needs a
        // CRC of its own.
        return writeRegisters(device, function, start, words, withModbusCrc(request.left(6)));
    }
    default:
        return RegisterBank::exceptionResponse(device, function, IllegalFunction);
    }
}

QByteArray ParamRegisters::readRegisters(quint8 device, const QByteArray &request, const OtherRegister &other) const
{
    const auto *bytes = reinterpret_cast<const quint8 *>(request.constData());
    const qint32 start = bytes[2] << 8 | bytes[3];
    const qint32 count = bytes[4] << 8 | bytes[5];
    // The upper limit also keeps the byte count in one byte: 125 registers are 250 bytes.
    if (count < 1 || count > kMaxReadRegisters)
        return RegisterBank::exceptionResponse(device, kReadHoldingRegisters, IllegalDataValue);
    QByteArray frame;
    frame.append(char(device));
    frame.append(char(kReadHoldingRegisters));
    frame.append(char(2 * count));
    // reg is wider than 16 bits, so a range running past the last register doesn't wrap to 0.
    // Starting at 65535 with count 2, the second step asks for 65536, finds nothing and gives
    // exception 02.
    for (qint32 reg = start; reg < start + count; ++reg) {
        std::optional<quint16> raw = value(device, reg);
        // Parameter rows take precedence; other is asked only for registers they don't hold. One
        // register that neither knows fails the whole read, and the part already built is dropped.
        if (!raw && other && reg <= kLastRegister)
            raw = other(reg);
        if (!raw)
            return RegisterBank::exceptionResponse(device, kReadHoldingRegisters, IllegalDataAddress);
        frame.append(char(*raw >> 8));
        frame.append(char(*raw & 0xFF));
    }
    return withModbusCrc(frame);
}

QByteArray ParamRegisters::writeRegisters(quint8 deviceAddr, quint8 function, qint32 start,
                                          const QVector<quint16> &words, const QByteArray &echo)
{
    // operator[] would create an unknown device, so callers must have checked serves() first, as
    // respond() does.
    Device &device = m_devices[deviceAddr];
    const qint32 end = start + qint32(words.size()) - 1;
    if (end > kLastRegister)
        return RegisterBank::exceptionResponse(deviceAddr, function, IllegalDataAddress);
    QVector<int> touched;
    // This pass only checks. Nothing is stored until each register in the range has been accepted,
    // so a refusal at the last one leaves the earlier ones unchanged.
    for (qint32 reg = start; reg <= end; ++reg) {
        const auto rows = device.rowsAt.constFind(reg);
        if (rows == device.rowsAt.constEnd())
            return RegisterBank::exceptionResponse(deviceAddr, function, IllegalDataAddress);
        // Rows sharing a register read it alike; the register takes what any of them allows.
        bool writable = false;
        bool singleWrite = false;
        for (const int index : *rows) {
            const Row &row = device.rows.at(index);
            // With a row on 100 and 101, a write to 101 and 102 fails because the row starts
            // before the range, and function 6 on 100 fails because it ends after. This comes
            // before the tests that set m_lastRefusal, so a torn write leaves that text empty.
            if (row.first < start || row.first + row.count - 1 > end)
                return RegisterBank::exceptionResponse(deviceAddr, function, IllegalDataAddress);
            writable = writable || !row.readOnly;
            singleWrite = singleWrite || row.writeFunc == kWriteSingle;
            // A row spanning two registers is met twice but has to be reported once.
            if (!touched.contains(index))
                touched.append(index);
        }
        const Row &first = device.rows.at(rows->first());
        // Tested before read-only, so function 6 on a read-only row that also wants function 16
        // gets 01, not 02.
        if (function == kWriteSingle && !singleWrite) {
            m_lastRefusal = QStringLiteral("device %1 register %2 (%3) is written with function 16 only, not 6")
                                .arg(deviceAddr)
                                .arg(reg)
                                .arg(first.caption);
            return RegisterBank::exceptionResponse(deviceAddr, function, IllegalFunction);
        }
        if (!writable) {
            m_lastRefusal = QStringLiteral("device %1 register %2 (%3) is read-only")
                                .arg(deviceAddr)
                                .arg(reg)
                                .arg(first.caption);
            return RegisterBank::exceptionResponse(deviceAddr, function, IllegalDataAddress);
        }
    }
    for (int k = 0; k < words.size(); ++k)
        device.values.insert(start + k, words.at(k));
    // Rows that start at the same register keep the order in which they were met.
    std::stable_sort(touched.begin(), touched.end(),
                     [&](int a, int b) { return device.rows.at(a).first < device.rows.at(b).first; });
    // Reporting waits until all words are stored; decoding a 32-bit row after only one of its
    // words had changed would show a mix of old and new.
    for (const int index : touched)
        written(deviceAddr, device.rows.at(index));
    return echo;
}

// Every accepted write passes here once per row it changed, with the value the row now shows:
// the place to weigh a written value against the row's limits.
void ParamRegisters::written(quint8 deviceAddr, const Row &row)
{
    Written write;
    write.device = deviceAddr;
    write.addr = row.first;
    write.caption = row.caption;
    write.shown = decode(m_devices[deviceAddr], row);
    // The registers already hold the value here, so a breach of the limits is noted in the report
    // and doesn't undo the write.
    write.limitFault = writeLimitFault(row.limits, write.shown);
    // Byte order is named only for rows of more than one register.
    const QString layout = row.count > 1 ? modbusDataTypeText(row.type) + QLatin1Char(' ') + orderText(row.order)
                                         : modbusDataTypeText(row.type);
    // The texts go in through one arg() call, which fills them in a single pass, so a caption
    // containing something like "%5" isn't taken for a placeholder. The unit brings its own
    // leading blank, so a row without one leaves no trailing space.
    write.text = QStringLiteral("-- device %1 register %2 (%3, %4) := %5%6")
                     .arg(deviceAddr)
                     .arg(row.first)
                     .arg(row.caption, layout, formatGeneral(write.shown, QLatin1Char('.')),
                          row.unit.isEmpty() ? QString() : QLatin1Char(' ') + row.unit);
    m_lastWrites.append(write);
}
