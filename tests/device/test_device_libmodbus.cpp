// serialdesk-device's MODBUS slave checked by libmodbus as the master.

#include "ConfigReader.h"
#include "DeviceFixture.h"
#include "DeviceRun.h"
#include "RegisterBank.h"

#include <QTemporaryDir>
#include <QtTest>

#include <modbus/modbus.h>

#include <cerrno>
#include <csignal>
#include <variant>

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(modbus_strerror(error));
}

using ReadResult = std::variant<QVector<quint16>, int>;

bool succeeded(const ReadResult &result)
{
    return std::holds_alternative<QVector<quint16>>(result);
}

QString failureText(const ReadResult &result)
{
    return succeeded(result) ? QStringLiteral("read succeeded") : errorText(std::get<int>(result));
}

class ModbusMaster
{
public:
    ModbusMaster() = default;
    ~ModbusMaster()
    {
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
    }
    ModbusMaster(const ModbusMaster &) = delete;
    ModbusMaster &operator=(const ModbusMaster &) = delete;

    QString connect(const QString &path, int slave)
    {
        m_ctx = modbus_new_rtu(QFile::encodeName(path).constData(), 9600, 'N', 8, 1);
        if (!m_ctx)
            return QStringLiteral("modbus_new_rtu failed");
        modbus_set_slave(m_ctx, slave);
        // Generous: the machine may be busy; silence is never waited for here.
        modbus_set_response_timeout(m_ctx, 5, 0);
        if (modbus_connect(m_ctx) != 0)
            return QStringLiteral("modbus_connect: %1").arg(QString::fromLocal8Bit(modbus_strerror(errno)));
        return QString();
    }

    void setSlave(int slave) { modbus_set_slave(m_ctx, slave); }
    modbus_t *ctx() const { return m_ctx; }

    // The values, or the errno of a failed read.
    ReadResult read(int start, int count)
    {
        QVector<quint16> values(count);
        if (modbus_read_registers(m_ctx, start, count, values.data()) != count)
            return errno;
        return values;
    }

private:
    modbus_t *m_ctx = nullptr;
};

} // namespace

class TestDeviceLibmodbus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsFrozenRegisters_data();
    void readsFrozenRegisters();
    void liveValuesStayPlausible();
    void exceptions_data();
    void exceptions();
    void corruptsEveryNthCrc();
    void splitResponsesStillRead();

private:
    QStringList args(const QStringList &extra = {}) const
    {
        return QStringList{QStringLiteral("--config"), m_configPath} + extra;
    }

    QTemporaryDir m_dir;
    QString m_configPath;
    DeviceConfig m_config;
};

void TestDeviceLibmodbus::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_configPath = m_dir.filePath(QStringLiteral("config.xml"));
    QFile file(m_configPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(deviceFixtureXml());
    file.close();
    const ConfigReadResult result = readConfigFile(m_configPath);
    QVERIFY(!result.fault);
    m_config = result.config;
}

void TestDeviceLibmodbus::readsFrozenRegisters_data()
{
    QTest::addColumn<int>("slave");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");

    QTest::newRow("slave 7, first window") << 7 << 0 << 4;
    QTest::newRow("slave 7, inside the first window") << 7 << 1 << 2;
    QTest::newRow("slave 7, second window") << 7 << 100 << 2;
    QTest::newRow("slave 12") << 12 << 10 << 1;
}

void TestDeviceLibmodbus::readsFrozenRegisters()
{
    QFETCH(int, slave);
    QFETCH(int, start);
    QFETCH(int, count);

    DeviceRun device;
    QVERIFY2(device.start(args({QStringLiteral("--frozen")})), qPrintable(device.errorString()));
    ModbusMaster master;
    const QString error = master.connect(device.slavePath(), slave);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Frozen, the device claims the t = 0 values of its register map.
    const RegisterBank bank(m_config);
    for (int round = 0; round < 2; ++round) {
        const auto result = master.read(start, count);
        QVERIFY2(succeeded(result), qPrintable(failureText(result)));
        const auto &values = std::get<QVector<quint16>>(result);
        for (int k = 0; k < count; ++k)
            QCOMPARE(values.at(k), *bank.value(quint8(slave), start + k, 0));
    }
}

void TestDeviceLibmodbus::liveValuesStayPlausible()
{
    DeviceRun device;
    QVERIFY2(device.start(args()), qPrintable(device.errorString()));
    ModbusMaster master;
    const QString error = master.connect(device.slavePath(), 7);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const auto result = master.read(0, 4);
    QVERIFY2(succeeded(result), qPrintable(failureText(result)));
    const auto &raw = std::get<QVector<quint16>>(result);
    // Shown as the window scales them with the fixture's constA / constM.
    const double temperature = (raw.at(0) - 400) * 0.1;
    const double humidity = raw.at(1) * 0.1;
    const double volts = raw.at(3) * 0.01;
    QVERIFY2(temperature >= 18.9 && temperature <= 25.1, qPrintable(QString::number(temperature)));
    QVERIFY2(humidity >= 39.9 && humidity <= 60.1, qPrintable(QString::number(humidity)));
    QCOMPARE(raw.at(2), quint16(0));
    QVERIFY2(volts >= 11.49 && volts <= 12.51, qPrintable(QString::number(volts)));
}

void TestDeviceLibmodbus::exceptions_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expectedErrno");

    QTest::newRow("outside every window") << "holding" << 50 << 1 << int(EMBXILADD);
    QTest::newRow("crossing a window's end") << "holding" << 3 << 2 << int(EMBXILADD);
    QTest::newRow("read input registers") << "input" << 0 << 1 << int(EMBXILFUN);
    QTest::newRow("write single register") << "write" << 0 << 1 << int(EMBXILFUN);
}

void TestDeviceLibmodbus::exceptions()
{
    QFETCH(QString, call);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(int, expectedErrno);

    DeviceRun device;
    QVERIFY2(device.start(args()), qPrintable(device.errorString()));
    ModbusMaster master;
    const QString error = master.connect(device.slavePath(), 7);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QVector<quint16> values(count);
    int rc = 0;
    if (call == QLatin1String("holding"))
        rc = modbus_read_registers(master.ctx(), start, count, values.data());
    else if (call == QLatin1String("input"))
        rc = modbus_read_input_registers(master.ctx(), start, count, values.data());
    else
        rc = modbus_write_register(master.ctx(), start, 1234);
    const int seen = errno;
    QCOMPARE(rc, -1);
    QCOMPARE(errorText(seen), errorText(expectedErrno));

    // The exception did not upset the slave.
    const auto result = master.read(0, 4);
    QVERIFY2(succeeded(result), qPrintable(failureText(result)));
}

void TestDeviceLibmodbus::corruptsEveryNthCrc()
{
    DeviceRun device;
    QVERIFY2(device.start(args({QStringLiteral("--corrupt-crc"), QStringLiteral("2")})),
             qPrintable(device.errorString()));
    ModbusMaster master;
    const QString error = master.connect(device.slavePath(), 12);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    for (int n = 1; n <= 4; ++n) {
        const auto result = master.read(10, 1);
        if (n % 2 == 0) {
            QCOMPARE(failureText(result), errorText(EMBBADCRC));
        } else {
            QVERIFY2(succeeded(result), qPrintable(failureText(result)));
        }
    }
}

void TestDeviceLibmodbus::splitResponsesStillRead()
{
    // The pause inside a split response is shorter than libmodbus's byte timeout.
    DeviceRun device;
    QVERIFY2(device.start(args({QStringLiteral("--split"), QStringLiteral("--frozen")})),
             qPrintable(device.errorString()));
    ModbusMaster master;
    const QString error = master.connect(device.slavePath(), 7);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const auto result = master.read(100, 2);
    QVERIFY2(succeeded(result), qPrintable(failureText(result)));
    QCOMPARE(std::get<QVector<quint16>>(result).at(0), *RegisterBank(m_config).value(7, 100, 0));
}

QTEST_GUILESS_MAIN(TestDeviceLibmodbus)
#include "test_device_libmodbus.moc"
