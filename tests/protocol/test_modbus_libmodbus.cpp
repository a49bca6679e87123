/*
 * Checks register reads end to end: a ModbusPoller builds the request, a libmodbus slave holding a
 * known register pattern receives it through a pseudo-terminal, and the returned bytes go to both
 * parseReadHoldingResponse() and ModbusPoller::acceptResponse(). Each data row starts its own
 * PtySlave, so neither registers nor leftover bytes pass from one row to the next. The tests cover
 * good reads, requests answered with an exception, and frames the slave must leave unanswered.
 * Within a test tick() comes before acceptResponse(), because the reply is handed over without
 * saying which request it answers.
 */
#include "Modbus.h"
#include "ModbusPeers.h"
#include "ModbusPoller.h"
#include "PtyPeer.h"

#include <QtTest>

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
    // The mask wraps the product to 16 bits: register 0 gives 0x0A0D, register 1 gives 0xA844 and
    // register 22 gives 0xA2C7. The factor is odd, so no two registers of the map share a value
    // and a read from a wrong offset shows as a mismatch.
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

// libmodbus serving on the slave side of a pty; the test writes to and reads from the master.
class PtySlave
{
public:
    explicit PtySlave(int slaveId) : m_slaveId(slaveId) {}

    // An empty result means the slave is serving; otherwise it is the error text. Callers check it
    // before write() or read(), since the constructor has no way to report a pty that failed to
    // open.
    QString start()
    {
        if (!m_pty.isValid())
            return QStringLiteral("openpty: %1").arg(m_pty.errorString());
        QVector<quint16> registers(kMapSize);
        for (int reg = 0; reg < kMapSize; ++reg)
            registers[reg] = mappedValue(reg);
        return m_slave.start(m_pty.slavePath(), m_slaveId, registers);
    }
    bool write(const QByteArray &frame) { return m_pty.write(frame); }
    // Reads until `length` bytes arrived or the timeout ran out.
    QByteArray read(qsizetype length) { return m_pty.readExactly(int(length), kReadTimeoutMs); }

private:
    int m_slaveId;
    // The pty outlives the slave serving on it.
    PtyPeer m_pty;
    ModbusSlave m_slave;
};

} // namespace

class TestModbusLibmodbus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsMappedRegisters_data();
    void readsMappedRegisters();
    void exceptionRepliesAreRejected_data();
    void exceptionRepliesAreRejected();
    void deviceIgnoresFrame_data();
    void deviceIgnoresFrame();
};

void TestModbusLibmodbus::initTestCase()
{
    // QSKIP inside initTestCase() skips the whole class, so unavailable peers are reported as a
    // skip rather than as failures.
    if (!ModbusPeers::available())
        QSKIP(ModbusPeers::kMissing);
}

void TestModbusLibmodbus::readsMappedRegisters_data()
{
    QTest::addColumn<int>("equAddr");
    QTest::addColumn<int>("startReg");
    QTest::addColumn<int>("regLen");

    QTest::newRow("device 1, ten registers from 0") << 1 << 0 << 10;
    QTest::newRow("device 17, two registers from 100") << 17 << 100 << 2;
    // Register 299 is the last of the 300, so this row touches the upper edge without crossing it.
    QTest::newRow("device 247, last register of the map") << 247 << kMapSize - 1 << 1;
    // 125 registers is the protocol's limit for one read. Registers 150 to 274 stay inside the
    // map, and the reply is 5 + 250 = 255 bytes long.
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
    // One row pins the whole request, CRC included, to a literal frame; the other rows rely on
    // libmodbus answering what the poller built.
    if (equAddr == 1 && startReg == 0 && regLen == 10)
        QCOMPARE(request->toHex(' '), hex("01030000000AC5CD").toHex(' '));
    QVERIFY(device.write(*request));

    // The 5 fixed bytes are address, function, byte count and the two CRC bytes. Ten registers
    // therefore make a reply of 25 bytes.
    const QByteArray reply = device.read(5 + 2 * regLen);
    QCOMPARE(reply.size(), 5 + 2 * regLen);

    // This parser is told the device and the count, while the poller must know them from its own
    // request. Both have to deliver the same raw values.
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
    // The 16-bit address field keeps only 300 of 0x10000 + 300, which is the first register past
    // the map.
    QTest::newRow("start above 65535 sent as its low 16 bits") << 0x10000 + kMapSize << 1 << illegalAddress;
    QTest::newRow("zero registers") << 0 << 0 << illegalValue;
    // Registers 0 to 125 all exist here, so only the count can be refused, and the code is 03
    // instead of 02.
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
    // Byte 7 is the last of the 8-byte request, so one bit of the CRC changes and the rest of the
    // frame stays valid.
    badCrc[7] = char(badCrc[7] ^ 0x01);
    QTest::newRow("bad CRC") << badCrc;
    QTest::newRow("CRC bytes swapped") << hex("0103000000020BC4");
    // C5CD belongs to the same read with a count of 10, so it does not fit the count of 2 sent
    // here.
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
