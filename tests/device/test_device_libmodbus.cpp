// serialdesk-device's MODBUS slave checked by libmodbus as the master.

#include "ConfigReader.h"
#include "DeviceSession.h"
#include "RegisterBank.h"

#include <QtTest>

namespace {

QString errorText(int error)
{
    return ModbusPeers::errorText(error);
}

bool succeeded(const ModbusMaster::Result &result)
{
    return ModbusMaster::succeeded(result);
}

QString failureText(const ModbusMaster::Result &result)
{
    return ModbusMaster::failureText(result);
}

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
    void typedInputRegisters();
    void counterGrows();

private:
    QStringList args(const QStringList &extra = {}) const { return m_file.args(extra); }

    FixtureConfigFile m_file;
    DeviceConfig m_config;
};

void TestDeviceLibmodbus::initTestCase()
{
    if (!ModbusPeers::available())
        QSKIP(ModbusPeers::kMissing);
    QVERIFY(m_file.write());
    const ConfigReadResult result = readConfigFile(m_file.path());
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

    DeviceWithMaster line;
    QVERIFY2(line.start(args({QStringLiteral("--frozen")}), slave), qPrintable(line.error));

    // Frozen, the device claims the t = 0 values of its register map.
    const RegisterBank bank(m_config);
    for (int round = 0; round < 2; ++round) {
        const auto result = line.master.readHolding(start, count);
        QVERIFY2(succeeded(result), qPrintable(failureText(result)));
        const auto &values = std::get<QVector<quint16>>(result);
        for (int k = 0; k < count; ++k)
            QCOMPARE(values.at(k), *bank.value(quint8(slave), start + k, 0));
    }
}

void TestDeviceLibmodbus::liveValuesStayPlausible()
{
    DeviceWithMaster line;
    QVERIFY2(line.start(args(), 7), qPrintable(line.error));

    const auto result = line.master.readHolding(0, 4);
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

    QTest::newRow("outside every window") << "holding" << 50 << 1 << ModbusPeers::illegalDataAddress();
    QTest::newRow("crossing a window's end") << "holding" << 3 << 2 << ModbusPeers::illegalDataAddress();
    QTest::newRow("read input registers") << "input" << 0 << 1 << ModbusPeers::illegalFunction();
    QTest::newRow("write single register") << "write" << 0 << 1 << ModbusPeers::illegalFunction();
}

void TestDeviceLibmodbus::exceptions()
{
    QFETCH(QString, call);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(int, expectedErrno);

    DeviceWithMaster line;
    QVERIFY2(line.start(args(), 7), qPrintable(line.error));

    ModbusMaster::Result failed;
    if (call == QLatin1String("holding"))
        failed = line.master.readHolding(start, count);
    else if (call == QLatin1String("input"))
        failed = line.master.readInput(start, count);
    else
        failed = line.master.writeRegister(start, 1234);
    QVERIFY(!succeeded(failed));
    QCOMPARE(failureText(failed), errorText(expectedErrno));

    // The exception did not upset the slave.
    const auto result = line.master.readHolding(0, 4);
    QVERIFY2(succeeded(result), qPrintable(failureText(result)));
}

void TestDeviceLibmodbus::corruptsEveryNthCrc()
{
    DeviceWithMaster line;
    QVERIFY2(line.start(args({QStringLiteral("--corrupt-crc"), QStringLiteral("2")}), 12), qPrintable(line.error));

    for (int n = 1; n <= 4; ++n) {
        const auto result = line.master.readHolding(10, 1);
        if (n % 2 == 0) {
            QCOMPARE(failureText(result), errorText(ModbusPeers::badCrc()));
        } else {
            QVERIFY2(succeeded(result), qPrintable(failureText(result)));
        }
    }
}

void TestDeviceLibmodbus::splitResponsesStillRead()
{
    // The pause inside a split response is shorter than libmodbus's byte timeout.
    DeviceWithMaster line;
    QVERIFY2(line.start(args({QStringLiteral("--split"), QStringLiteral("--frozen")}), 7), qPrintable(line.error));
    const auto result = line.master.readHolding(100, 2);
    QVERIFY2(succeeded(result), qPrintable(failureText(result)));
    QCOMPARE(std::get<QVector<quint16>>(result).at(0), *RegisterBank(m_config).value(7, 100, 0));
}

// Slave 12's input registers, read and decoded by libmodbus: each type in its declared order.
void TestDeviceLibmodbus::typedInputRegisters()
{
    DeviceWithMaster line;
    QVERIFY2(line.start(args({QStringLiteral("--frozen")}), 12), qPrintable(line.error));
    const auto result = line.master.readInput(300, 7);
    QVERIFY2(succeeded(result), qPrintable(failureText(result)));
    const auto &r = std::get<QVector<quint16>>(result);

    // int16 at 300: −15 … 5 ℃ in tenths, below zero at t = 0.
    const auto outside = qint16(r.at(0));
    QVERIFY2(outside < 0 && outside >= -150, qPrintable(QString::number(outside)));
    QCOMPARE(*ModbusPeers::int32FromRegisters(r.at(1), r.at(2)), 65500);
    const float flow = *ModbusPeers::floatFromRegisters(QStringLiteral("CDAB"), r.at(3), r.at(4));
    QVERIFY2(flow > 19 && flow < 25 && flow != std::round(flow), qPrintable(QString::number(double(flow))));
    const auto net = qint32(*ModbusPeers::bitsFromRegisters(QStringLiteral("DCBA"), r.at(5), r.at(6)));
    QVERIFY2(net >= -1251 && net <= -1149, qPrintable(QString::number(net)));

    // Holding registers and input registers are apart: 300..306 are input registers only.
    QCOMPARE(failureText(line.master.readHolding(300, 1)), errorText(ModbusPeers::illegalDataAddress()));
    QVERIFY(succeeded(line.master.readHolding(10, 1)));
}

void TestDeviceLibmodbus::counterGrows()
{
    DeviceWithMaster line;
    QVERIFY2(line.start(args(), 12), qPrintable(line.error));
    const auto counter = [&line]() -> qint64 {
        const auto result = line.master.readInput(301, 2);
        if (!succeeded(result))
            return -1;
        const auto &r = std::get<QVector<quint16>>(result);
        return quint32(*ModbusPeers::int32FromRegisters(r.at(0), r.at(1)));
    };
    const qint64 first = counter();
    QVERIFY(first >= 65500);
    QTRY_VERIFY_WITH_TIMEOUT(counter() > first, 5000);
}

QTEST_GUILESS_MAIN(TestDeviceLibmodbus)
#include "test_device_libmodbus.moc"
