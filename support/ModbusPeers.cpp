/*
 * Lets tests check register decoding against libmodbus and run an RTU slave or master on a serial
 * path. The same interface is built twice: with libmodbus the calls go to it, without it
 * conversions give nullopt and requests fail. The slave answers from its own thread, so its
 * switches and counter are atomic, and m_mappingLock covers the answering of a request and the
 * reads in holding and functions. Start a slave, or connect a master, before using it for
 * requests.
 */
#include "ModbusPeers.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>

#ifdef SERIALDESK_HAVE_LIBMODBUS
#include <modbus/modbus.h>
#endif

namespace ModbusPeers {

#ifdef SERIALDESK_HAVE_LIBMODBUS
bool available() { return true; }
QString errorText(int error) { return QString::fromLocal8Bit(modbus_strerror(error)); }
int illegalFunction() { return EMBXILFUN; }
int illegalDataAddress() { return EMBXILADD; }
int badCrc() { return EMBBADCRC; }
int illegalDataValue() { return EMBXILVAL; }

std::optional<float> floatFromRegisters(const QString &order, quint16 first, quint16 second)
{
    const uint16_t regs[2] = {first, second};
    if (order == QLatin1String("ABCD"))
        return modbus_get_float_abcd(regs);
    if (order == QLatin1String("CDAB"))
        return modbus_get_float_cdab(regs);
    if (order == QLatin1String("BADC"))
        return modbus_get_float_badc(regs);
    if (order == QLatin1String("DCBA"))
        return modbus_get_float_dcba(regs);
    // The match is exact, so lower-case "abcd" ends here too.
    return std::nullopt;
}

std::optional<qint32> int32FromRegisters(quint16 first, quint16 second)
{
    const uint16_t regs[2] = {first, second};
    // Registers 0x0001 and 0x0002 give 0x00010002, which is 65538.
    return qint32(MODBUS_GET_INT32_FROM_INT16(regs, 0));
}

std::optional<QVector<quint16>> registersFromFloat(const QString &order, float value)
{
    uint16_t regs[2] = {0, 0};
    if (order == QLatin1String("ABCD"))
        modbus_set_float_abcd(value, regs);
    else if (order == QLatin1String("CDAB"))
        modbus_set_float_cdab(value, regs);
    else if (order == QLatin1String("BADC"))
        modbus_set_float_badc(value, regs);
    else if (order == QLatin1String("DCBA"))
        modbus_set_float_dcba(value, regs);
    else
        return std::nullopt;
    return QVector<quint16>{regs[0], regs[1]};
}

std::optional<QVector<quint16>> registersFromInt32(qint32 value)
{
    uint16_t regs[2] = {0, 0};
    // A value of -2 gives the words 0xFFFF and 0xFFFE.
    MODBUS_SET_INT32_TO_INT16(regs, 0, value);
    return QVector<quint16>{regs[0], regs[1]};
}
#else
bool available() { return false; }
QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
int illegalFunction() { return 0; }
int illegalDataAddress() { return 0; }
int badCrc() { return 0; }
int illegalDataValue() { return 0; }
// nullopt keeps the lack of libmodbus apart from a decoded zero.
std::optional<float> floatFromRegisters(const QString &, quint16, quint16) { return std::nullopt; }
std::optional<QVector<quint16>> registersFromFloat(const QString &, float) { return std::nullopt; }
std::optional<QVector<quint16>> registersFromInt32(qint32) { return std::nullopt; }
std::optional<qint32> int32FromRegisters(quint16, quint16) { return std::nullopt; }
#endif

std::optional<QVector<quint16>> floatWordsInOrder(const QString &order, float value)
{
    for (const char *setter : {"ABCD", "CDAB", "BADC", "DCBA"}) {
        const std::optional<QVector<quint16>> words = registersFromFloat(QLatin1String(setter), value);
        // The four names tried are all known to registersFromFloat, so this happens only without
        // libmodbus.
        if (!words)
            return std::nullopt;
        const std::optional<float> back = floatFromRegisters(order, words->at(0), words->at(1));
        // Compares bits because == would take 0.0 and -0.0 as equal and would never match a NaN.
        if (back && std::memcmp(&*back, &value, sizeof value) == 0)
            return words;
    }
    // An unknown order ends here, after each of the four read-backs gave nullopt.
    return std::nullopt;
}

std::optional<quint32> bitsFromRegisters(const QString &order, quint16 first, quint16 second)
{
    const std::optional<float> value = floatFromRegisters(order, first, second);
    if (!value)
        return std::nullopt;
    quint32 bits = 0;
    // Copies the pattern instead of converting the number: 1.0 becomes 0x3F800000, not 1.
    std::memcpy(&bits, &*value, sizeof bits);
    return bits;
}

} // namespace ModbusPeers

QString ModbusMaster::failureText(const Result &result)
{
    // std::get<int> would throw on a list of values, so succeeded is asked first.
    return succeeded(result) ? QStringLiteral("read succeeded") : ModbusPeers::errorText(std::get<int>(result));
}

#ifdef SERIALDESK_HAVE_LIBMODBUS

namespace {

modbus_t *context(void *ctx)
{
    return static_cast<modbus_t *>(ctx);
}

// Holding and input reads share this, as their libmodbus functions have the same signature. errno
// is taken straight after the failed call, before anything else can change it.
ModbusMaster::Result readWith(void *ctx, int (*read)(modbus_t *, int, int, uint16_t *), int start, int count)
{
    QVector<quint16> values(count);
    if (read(context(ctx), start, count, values.data()) != count)
        return errno;
    return values;
}

void freeContext(void *ctx)
{
    // The destructors also run for a peer that was never started or connected, whose context is
    // null.
    if (!ctx)
        return;
    modbus_close(context(ctx));
    modbus_free(context(ctx));
}

} // namespace

ModbusSlave::~ModbusSlave()
{
    // The order matters: the serving thread uses the context and the mapping until its loop ends,
    // so it is told to stop and joined before either is freed. If start failed, there is no thread
    // to join.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    freeContext(m_ctx);
    if (m_mapping)
        modbus_mapping_free(static_cast<modbus_mapping_t *>(m_mapping));
}

QString ModbusSlave::start(const QString &path, int slaveId, const QVector<quint16> &registers,
                           const QVector<quint16> &inputs)
{
    // The two zeros mean no coils and no discrete inputs. The mapping is kept in m_mapping at
    // once, so the destructor frees it even if a later step fails.
    auto *mapping = modbus_mapping_new(0, 0, int(registers.size()), int(inputs.size()));
    m_mapping = mapping;
    if (!mapping)
        return QStringLiteral("modbus_mapping_new failed");
    for (qsizetype reg = 0; reg < registers.size(); ++reg)
        mapping->tab_registers[reg] = registers.at(reg);
    for (qsizetype reg = 0; reg < inputs.size(); ++reg)
        mapping->tab_input_registers[reg] = inputs.at(reg);

    m_ctx = modbus_new_rtu(QFile::encodeName(path).constData(), 9600, 'N', 8, 1);
    if (!m_ctx)
        return QStringLiteral("modbus_new_rtu failed");
    modbus_set_slave(context(m_ctx), slaveId);
    // Bounds each wait for a request, so the serving loop notices m_stop.
    modbus_set_indication_timeout(context(m_ctx), 0, 100000);
    // Connecting configures the line raw before anyone writes to it.
    if (modbus_connect(context(m_ctx)) != 0)
        return QStringLiteral("modbus_connect: %1").arg(ModbusPeers::errorText(errno));
    // Started last, once the mapping, slave id, timeout and line that serve uses are ready.
    m_thread = std::thread([this] { serve(); });
    return QString();
}

void ModbusSlave::serve()
{
    // modbus_receive is given no buffer size, so the array has to hold the longest RTU frame.
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!m_stop) {
        // A length of 0 means a request that libmodbus ignores, such as one for another slave id.
        const int length = modbus_receive(context(m_ctx), query);
        // -1 covers the polling timeout and frames libmodbus drops (bad CRC).
        if (length > 0 && m_answering.load(std::memory_order_acquire)) {
            if (const int delay = m_delayMs.load(std::memory_order_acquire); delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            auto *mapping = static_cast<modbus_mapping_t *>(m_mapping);
            {
                // Taken after the delay, so holding and functions are not blocked while the thread
                // sleeps.
                const std::lock_guard<std::mutex> lock(m_mappingLock);
                // modbus_reply carries out the write, so the kept register is saved before it and
                // restored after it under the same lock. If it holds 7 and the master writes 9,
                // the reply confirms 9 but holding returns 7. The initial -1, or a number past the
                // last register, keeps nothing.
                const int kept = m_kept.load(std::memory_order_acquire);
                const bool keeps = kept >= 0 && kept < mapping->nb_registers;
                const uint16_t value = keeps ? mapping->tab_registers[kept] : 0;
                // The header before the function code is only the slave id in RTU, so this reads
                // query[1], for example 3 for a holding register read.
                m_functions.append(query[modbus_get_header_length(context(m_ctx))]);
                modbus_reply(context(m_ctx), query, length, mapping);
                if (keeps)
                    mapping->tab_registers[kept] = value;
            }
            // Counted after the reply is sent, so a master can have its answer a moment before
            // answered() includes it.
            ++m_answered;
        }
    }
}

// Takes no lock. The release store in setAnswering pairs with the acquire load in serve, so values
// set while the slave is silent are visible once it resumes. A register out of range, or a call
// before start, changes nothing.
void ModbusSlave::setRegister(int reg, quint16 value)
{
    auto *mapping = static_cast<modbus_mapping_t *>(m_mapping);
    if (mapping && reg >= 0 && reg < mapping->nb_registers)
        mapping->tab_registers[reg] = value;
}

quint16 ModbusSlave::holding(int reg) const
{
    // Waits out an answer in progress, so a kept register is not seen with its passing value.
    const std::lock_guard<std::mutex> lock(m_mappingLock);
    const auto *mapping = static_cast<const modbus_mapping_t *>(m_mapping);
    return mapping && reg >= 0 && reg < mapping->nb_registers ? mapping->tab_registers[reg] : 0;
}

QVector<int> ModbusSlave::functions() const
{
    const std::lock_guard<std::mutex> lock(m_mappingLock);
    // The copy is made under the lock, so later requests do not alter the caller's list.
    return m_functions;
}

ModbusMaster::~ModbusMaster()
{
    freeContext(m_ctx);
}

QString ModbusMaster::connect(const QString &path, int slaveId)
{
    m_ctx = modbus_new_rtu(QFile::encodeName(path).constData(), 9600, 'N', 8, 1);
    if (!m_ctx)
        return QStringLiteral("modbus_new_rtu failed");
    modbus_set_slave(context(m_ctx), slaveId);
    // Generous: the machine may be busy; silence is never waited for here.
    modbus_set_response_timeout(context(m_ctx), 5, 0);
    // On failure m_ctx stays set, and the destructor frees it.
    if (modbus_connect(context(m_ctx)) != 0)
        return QStringLiteral("modbus_connect: %1").arg(ModbusPeers::errorText(errno));
    return QString();
}

ModbusMaster::Result ModbusMaster::readHolding(int start, int count)
{
    return readWith(m_ctx, modbus_read_registers, start, count);
}

ModbusMaster::Result ModbusMaster::readInput(int start, int count)
{
    return readWith(m_ctx, modbus_read_input_registers, start, count);
}

ModbusMaster::Result ModbusMaster::writeRegister(int reg, quint16 value)
{
    // libmodbus returns the number of registers written, so 1 is success here; writeRegisters
    // compares with the list's size in the same way.
    if (modbus_write_register(context(m_ctx), reg, value) != 1)
        return errno;
    return QVector<quint16>();
}

ModbusMaster::Result ModbusMaster::writeRegisters(int start, const QVector<quint16> &values)
{
    if (modbus_write_registers(context(m_ctx), start, int(values.size()), values.constData()) != values.size())
        return errno;
    return QVector<quint16>();
}

// Needs the context made by connect, and holds until the next call.
void ModbusMaster::setSlave(int slaveId)
{
    modbus_set_slave(context(m_ctx), slaveId);
}

#else

// No thread or context is created in this build, so there is nothing to join or free.
ModbusSlave::~ModbusSlave() = default;

QString ModbusSlave::start(const QString &, int, const QVector<quint16> &, const QVector<quint16> &)
{
    return QString::fromLatin1(ModbusPeers::kMissing);
}

void ModbusSlave::serve() {}

void ModbusSlave::setRegister(int, quint16) {}

quint16 ModbusSlave::holding(int) const { return 0; }
QVector<int> ModbusSlave::functions() const { return {}; }

ModbusMaster::~ModbusMaster() = default;

QString ModbusMaster::connect(const QString &, int)
{
    return QString::fromLatin1(ModbusPeers::kMissing);
}

// ENOSYS is the int side of Result, so succeeded is false and failureText gives the system's text
// for it.
ModbusMaster::Result ModbusMaster::readHolding(int, int) { return ENOSYS; }
ModbusMaster::Result ModbusMaster::readInput(int, int) { return ENOSYS; }
ModbusMaster::Result ModbusMaster::writeRegister(int, quint16) { return ENOSYS; }
ModbusMaster::Result ModbusMaster::writeRegisters(int, const QVector<quint16> &) { return ENOSYS; }
void ModbusMaster::setSlave(int) {}

#endif
