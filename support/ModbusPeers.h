#pragma once

#include <QString>
#include <QVector>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

// libmodbus as an independent MODBUS RTU peer of the code under test. libmodbus
// is optional: without it every start or connect fails with kMissing, and the
// tests that need it skip saying so.
namespace ModbusPeers {
bool available();
inline const char *const kMissing = "built without libmodbus (install libmodbus-dev and configure again)";
// libmodbus's text for an errno of its own or of the system.
QString errorText(int error);
// The errno values libmodbus reports for these exception replies and faults; 0 without libmodbus.
int illegalFunction();
int illegalDataAddress();
int badCrc();
int illegalDataValue();

// libmodbus's own reading of two registers, as received in register order, for checking
// the program's decoding against. order is "ABCD", "CDAB", "BADC" or "DCBA" as libmodbus
// names its modbus_get_float_* functions. nullopt without libmodbus.
std::optional<float> floatFromRegisters(const QString &order, quint16 first, quint16 second);
// The same arrangement of the four bytes, taken as a 32-bit pattern: libmodbus has the four
// orders for floats only, and its float is that pattern bit for bit.
std::optional<quint32> bitsFromRegisters(const QString &order, quint16 first, quint16 second);
// MODBUS_GET_INT32_FROM_INT16: high word first.
std::optional<qint32> int32FromRegisters(quint16 first, quint16 second);
// libmodbus's own writing of a float into two registers (modbus_set_float_abcd and friends);
// nullopt without libmodbus or for another order.
std::optional<QVector<quint16>> registersFromFloat(const QString &order, float value);
// MODBUS_SET_INT32_TO_INT16: high word first.
std::optional<QVector<quint16>> registersFromInt32(qint32 value);
// The two words that hold value in the given order as libmodbus writes it: the output of that one
// of its modbus_set_float_* setters which its own getter for the order reads back as value, bit for
// bit. The setters are not the getters' inverse in every release (3.1.6 on a little-endian machine
// swaps the bytes of each word), the getters take the words as they come off the wire.
std::optional<QVector<quint16>> floatWordsInOrder(const QString &order, float value);
} // namespace ModbusPeers

// A libmodbus RTU slave served from a thread of its own on a device path (a
// pty's slave end) at 9600 8N1. Holding registers 0..registers.size()-1 hold
// the given values, input registers 0..inputs.size()-1 theirs. Frames it cannot
// take (bad CRC, other slave id) it drops without an answer.
class ModbusSlave
{
public:
    ModbusSlave() = default;
    ~ModbusSlave();
    ModbusSlave(const ModbusSlave &) = delete;
    ModbusSlave &operator=(const ModbusSlave &) = delete;

    // Empty when serving; else what went wrong.
    QString start(const QString &path, int slaveId, const QVector<quint16> &registers,
                  const QVector<quint16> &inputs = {});
    // Each answer waits this long after its request was read, as a slow device's would;
    // requests arriving meanwhile wait their turn.
    void setAnswerDelayMs(int ms) { m_delayMs.store(ms, std::memory_order_release); }
    // Requests answered so far, exception replies included.
    int answered() const { return m_answered; }
    // A silent slave still reads its requests; it just never answers them.
    void setAnswering(bool answering) { m_answering.store(answering, std::memory_order_release); }
    // Only while not answering: resuming publishes the change to the serving thread.
    void setRegister(int reg, quint16 value);
    // A holding register as the device holds it now; 0 past the last.
    quint16 holding(int reg) const;
    // The function codes of the requests answered, in order.
    QVector<int> functions() const;
    // Writes to reg are answered as taken, but the register keeps its value (a device that
    // clamps or ignores what it is sent).
    void keepRegister(int reg) { m_kept.store(reg, std::memory_order_release); }

private:
    void serve();

    void *m_ctx = nullptr;     // modbus_t
    void *m_mapping = nullptr; // modbus_mapping_t
    std::atomic_bool m_stop{false};
    std::atomic_int m_answered{0};
    std::atomic_bool m_answering{true};
    std::atomic_int m_delayMs{0};
    std::atomic_int m_kept{-1};
    mutable std::mutex m_mappingLock; // the serving thread writes the registers as it answers
    QVector<int> m_functions;
    std::thread m_thread;
};

// A libmodbus RTU master at 9600 8N1 with a generous response timeout.
class ModbusMaster
{
public:
    // The values, or the errno of a failed call.
    using Result = std::variant<QVector<quint16>, int>;

    ModbusMaster() = default;
    ~ModbusMaster();
    ModbusMaster(const ModbusMaster &) = delete;
    ModbusMaster &operator=(const ModbusMaster &) = delete;

    // Empty when connected; else what went wrong.
    QString connect(const QString &path, int slaveId);
    Result readHolding(int start, int count);
    Result readInput(int start, int count);
    // An empty list when written.
    Result writeRegister(int reg, quint16 value);
    Result writeRegisters(int start, const QVector<quint16> &values);
    // The slave id of the next requests; 0 broadcasts, and libmodbus then waits for no answer.
    void setSlave(int slaveId);

    static bool succeeded(const Result &result) { return std::holds_alternative<QVector<quint16>>(result); }
    // "read succeeded" or libmodbus's text for the failure.
    static QString failureText(const Result &result);

private:
    void *m_ctx = nullptr; // modbus_t
};
