#include "Modbus.h"
#include "ModbusPoller.h"

#include <QElapsedTimer>
#include <QtTest>

#include <modbus/modbus.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

// libmodbus serves as an independent MODBUS RTU device: it runs as a slave on
// the slave side of a pseudo-terminal, and the test talks to it through the master.

namespace {

constexpr int kMapSize = 300;
constexpr int kReadTimeoutMs = 5000;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Values that exercise both bytes of every register, high bit and 0x0A/0x0D included.
quint16 mappedValue(int reg)
{
    return quint16((reg * 0x9E37 + 0x0A0D) & 0xFFFF);
}

TAutoRead modbusPage(int equAddr, int startReg, int regLen)
{
    TAutoRead read;
    read.protocol = QStringLiteral("MODBUS");
    read.equAddr = equAddr;
    read.startReg = startReg;
    read.regLen = regLen;
    return read;
}

class PtySlave
{
public:
    explicit PtySlave(int slaveId) : m_slaveId(slaveId) {}
    PtySlave(const PtySlave &) = delete;
    PtySlave &operator=(const PtySlave &) = delete;

    ~PtySlave()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
        if (m_mapping)
            modbus_mapping_free(m_mapping);
        if (m_slaveFd >= 0)
            ::close(m_slaveFd);
        if (m_masterFd >= 0)
            ::close(m_masterFd);
    }

    QString start()
    {
        if (openpty(&m_masterFd, &m_slaveFd, nullptr, nullptr, nullptr) != 0)
            return QStringLiteral("openpty: %1").arg(qt_error_string(errno));
        // libmodbus opens a device path itself; our own slave fd stays open so
        // the master never sees a hang-up between libmodbus calls.
        const char *path = ptsname(m_masterFd);
        if (!path)
            return QStringLiteral("ptsname failed");

        m_mapping = modbus_mapping_new(0, 0, kMapSize, 0);
        if (!m_mapping)
            return QStringLiteral("modbus_mapping_new failed");
        for (int reg = 0; reg < kMapSize; ++reg)
            m_mapping->tab_registers[reg] = mappedValue(reg);

        m_ctx = modbus_new_rtu(path, 9600, 'N', 8, 1);
        if (!m_ctx)
            return QStringLiteral("modbus_new_rtu failed");
        modbus_set_slave(m_ctx, m_slaveId);
        // Bounds each wait for a request, so the serving loop notices m_stop.
        modbus_set_indication_timeout(m_ctx, 0, 100000);
        // Connecting configures the line raw before the test writes anything.
        if (modbus_connect(m_ctx) != 0)
            return QStringLiteral("modbus_connect: %1").arg(QString::fromLocal8Bit(modbus_strerror(errno)));

        m_thread = std::thread([this] { serve(); });
        return QString();
    }

    bool write(const QByteArray &frame) const
    {
        qsizetype done = 0;
        while (done < frame.size()) {
            const ssize_t n = ::write(m_masterFd, frame.constData() + done, size_t(frame.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Reads until `length` bytes arrived or the timeout ran out.
    QByteArray read(qsizetype length) const
    {
        QByteArray data;
        QElapsedTimer timer;
        timer.start();
        while (data.size() < length) {
            const qint64 left = kReadTimeoutMs - timer.elapsed();
            if (left <= 0)
                break;
            pollfd pfd{m_masterFd, POLLIN, 0};
            const int ready = ::poll(&pfd, 1, int(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            char buffer[512];
            const ssize_t n = ::read(m_masterFd, buffer, size_t(qMin<qsizetype>(sizeof buffer, length - data.size())));
            if (n <= 0)
                break;
            data.append(buffer, n);
        }
        return data;
    }

private:
    void serve()
    {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!m_stop) {
            const int length = modbus_receive(m_ctx, query);
            // -1 covers the polling timeout and frames libmodbus drops (bad CRC).
            if (length > 0)
                modbus_reply(m_ctx, query, length, m_mapping);
        }
    }

    int m_slaveId;
    int m_masterFd = -1;
    int m_slaveFd = -1;
    modbus_t *m_ctx = nullptr;
    modbus_mapping_t *m_mapping = nullptr;
    std::atomic_bool m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestModbusLibmodbus : public QObject
{
    Q_OBJECT

private slots:
    void readsMappedRegisters_data();
    void readsMappedRegisters();
    void exceptionRepliesAreRejected_data();
    void exceptionRepliesAreRejected();
    void deviceIgnoresFrame_data();
    void deviceIgnoresFrame();
};

void TestModbusLibmodbus::readsMappedRegisters_data()
{
    QTest::addColumn<int>("equAddr");
    QTest::addColumn<int>("startReg");
    QTest::addColumn<int>("regLen");

    QTest::newRow("device 1, ten registers from 0") << 1 << 0 << 10;
    QTest::newRow("device 17, two registers from 100") << 17 << 100 << 2;
    QTest::newRow("device 247, last register of the map") << 247 << kMapSize - 1 << 1;
    QTest::newRow("device 1, 125 registers") << 1 << 150 << 125;
}

void TestModbusLibmodbus::readsMappedRegisters()
{
    QFETCH(int, equAddr);
    QFETCH(int, startReg);
    QFETCH(int, regLen);

    PtySlave device(equAddr);
    const QString error = device.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));

    ModbusPoller poller;
    poller.setAutoReads({modbusPage(equAddr, startReg, regLen)});
    const auto request = poller.tick();
    QVERIFY(request);
    if (equAddr == 1 && startReg == 0 && regLen == 10)
        QCOMPARE(request->toHex(' '), hex("01030000000AC5CD").toHex(' '));
    QVERIFY(device.write(*request));

    const QByteArray reply = device.read(5 + 2 * regLen);
    QCOMPARE(reply.size(), 5 + 2 * regLen);

    const auto values = parseReadHoldingResponse(reply, quint8(equAddr), quint16(regLen));
    QVERIFY2(values, qPrintable(reply.toHex(' ')));
    const auto registers = poller.acceptResponse(reply);
    QVERIFY(registers);
    QCOMPARE(registers->size(), regLen);
    for (int k = 0; k < regLen; ++k) {
        QCOMPARE(registers->at(k).reg, startReg + k);
        QCOMPARE(registers->at(k).raw, mappedValue(startReg + k));
        QCOMPARE(values->at(k), mappedValue(startReg + k));
    }
}

void TestModbusLibmodbus::exceptionRepliesAreRejected_data()
{
    QTest::addColumn<int>("startReg");
    QTest::addColumn<int>("regLen");
    QTest::addColumn<QByteArray>("exception");

    const QByteArray illegalAddress = hex("018302C0F1");
    const QByteArray illegalValue = hex("0183030131");
    QTest::newRow("register beyond the map") << kMapSize << 1 << illegalAddress;
    QTest::newRow("read running past the map") << kMapSize - 1 << 2 << illegalAddress;
    QTest::newRow("start above 65535 sent as its low 16 bits") << 0x10000 + kMapSize << 1 << illegalAddress;
    QTest::newRow("zero registers") << 0 << 0 << illegalValue;
    QTest::newRow("126 registers") << 0 << 126 << illegalValue;
}

void TestModbusLibmodbus::exceptionRepliesAreRejected()
{
    QFETCH(int, startReg);
    QFETCH(int, regLen);
    QFETCH(QByteArray, exception);

    PtySlave device(1);
    const QString error = device.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));

    ModbusPoller poller;
    poller.setAutoReads({modbusPage(1, startReg, regLen)});
    const auto request = poller.tick();
    QVERIFY(request);
    QVERIFY(device.write(*request));

    const QByteArray reply = device.read(exception.size());
    QCOMPARE(reply.toHex(' '), exception.toHex(' '));
    QVERIFY(!parseReadHoldingResponse(reply, 1, quint16(regLen)));
    QVERIFY(!poller.acceptResponse(reply));
}

void TestModbusLibmodbus::deviceIgnoresFrame_data()
{
    QTest::addColumn<QByteArray>("ignored");

    QByteArray badCrc = buildReadHoldingRequest(1, 0, 2);
    badCrc[7] = char(badCrc[7] ^ 0x01);
    QTest::newRow("bad CRC") << badCrc;
    QTest::newRow("CRC bytes swapped") << hex("0103000000020BC4");
    QTest::newRow("CRC of the ten-register read") << hex("010300000002C5CD");
}

void TestModbusLibmodbus::deviceIgnoresFrame()
{
    QFETCH(QByteArray, ignored);

    PtySlave device(1);
    const QString error = device.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Had the device answered the ignored two-register read, its 9 bytes would
    // come first and spoil the three-register answer read next.
    QVERIFY(device.write(ignored));
    ModbusPoller poller;
    poller.setAutoReads({modbusPage(1, 20, 3)});
    QVERIFY(device.write(*poller.tick()));

    const QByteArray reply = device.read(11);
    const auto registers = poller.acceptResponse(reply);
    QVERIFY2(registers, qPrintable(reply.toHex(' ')));
    QCOMPARE(registers->size(), 3);
    QCOMPARE(registers->at(2).reg, 22);
    QCOMPARE(registers->at(2).raw, mappedValue(22));
}

QTEST_APPLESS_MAIN(TestModbusLibmodbus)
#include "test_modbus_libmodbus.moc"
