/*
 * Compares the ModbusParam functions with libmodbus in both of its roles, over a pseudo-terminal.
 * As a master, libmodbus writes the same registers and its captured frame must equal the one built
 * here; as a slave, it takes the built write and returns the registers on a read. Both tests run
 * over one table of targets, typed texts and numeric values. A last test asks for registers past
 * the end of the slave's map and checks how the exception is told. In each test the pty is
 * declared before the libmodbus peer using it, so the peer is destroyed first.
 */
#include "ModbusParam.h"
#include "ModbusPeers.h"
#include "PtyPeer.h"
#include "ReferenceCrc.h"

#include <QtTest>

#include <cstring>
#include <thread>

// libmodbus is the oracle for what goes on the wire: its encoders (modbus_set_float_abcd and
// friends, MODBUS_SET_INT32_TO_INT16) give the registers a typed value must become, and its
// master, asked to write them, gives the frames byte for byte. Its slave then takes the writes
// and answers the read-back.

namespace {

constexpr int kDevice = 17;
constexpr int kRegister = 4;
constexpr int kWaitMs = 5000;

using T = ModbusDataType;
using O = ModbusByteOrder;
using Regs = QVector<quint16>;

QString orderName(O order)
{
    // The enumerator's number is the index, so this list must stay in the order of
    // ModbusByteOrder.
    const char *const names[] = {"ABCD", "CDAB", "BADC", "DCBA"};
    return QLatin1String(names[int(order)]);
}

// What libmodbus makes of the value for a row of this type and order.
std::optional<Regs> libmodbusRegisters(T type, O order, double value)
{
    switch (type) {
    case T::UInt16:
        return Regs{quint16(value)};
    case T::Int16:
        return Regs{quint16(qint16(value))};
    case T::Int32:
    case T::UInt32: {
        // Going through qint64 handles both signs, as converting a negative double straight to an
        // unsigned type is undefined. -123456789 becomes 0xF8A432EB, and 4023233417 becomes
        // 0xEFCDAB89.
        const auto bits = quint32(qint64(value) & 0xFFFFFFFF);
        // libmodbus has the high-word-first macro for integers; the other orders only for floats,
        // whose bits it moves unchanged.
        if (order == O::ABCD)
            return ModbusPeers::registersFromInt32(qint32(bits));
        // memcpy keeps the 32 bits as they are; a cast to float would convert the number and
        // change the pattern.
        float pattern = 0;
        std::memcpy(&pattern, &bits, sizeof pattern);
        return ModbusPeers::floatWordsInOrder(orderName(order), pattern);
    }
    case T::Float32:
        return ModbusPeers::floatWordsInOrder(orderName(order), float(value));
    }
    // Reached only for a type outside the cases above; the caller's QVERIFY(expected) then fails
    // the row.
    return std::nullopt;
}

ModbusParamTarget target(T type, O order, quint8 writeFunc)
{
    ModbusParamTarget t;
    t.device = kDevice;
    t.reg = kRegister;
    t.type = type;
    t.order = order;
    t.writeFunc = writeFunc;
    return t;
}

} // namespace

Q_DECLARE_METATYPE(ModbusParamTarget)

class TestModbusParamLibmodbus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writesAsLibmodbusDoes_data();
    void writesAsLibmodbusDoes();
    // Runs the same table, so a row added for the frame comparison is also written to the slave
    // and read back.
    void aLibmodbusSlaveTakesTheWriteAndReadsItBack_data() { writesAsLibmodbusDoes_data(); }
    void aLibmodbusSlaveTakesTheWriteAndReadsItBack();
    void aLibmodbusSlavesExceptionIsToldByName();
};

void TestModbusParamLibmodbus::initTestCase()
{
    if (!ModbusPeers::available())
        QSKIP(ModbusPeers::kMissing);
}

void TestModbusParamLibmodbus::writesAsLibmodbusDoes_data()
{
    QTest::addColumn<ModbusParamTarget>("target");
    // Has to be spelled exactly as modbusParamText() prints it, for instance "1E-40" or "+Inf",
    // because the read-back test compares the two strings.
    QTest::addColumn<QString>("text"); // typed, and as the row shows it again
    QTest::addColumn<double>("value"); // what libmodbus is given

    // The function number is part of the row name, which keeps apart rows that differ only in
    // using 6 or 16.
    const auto row = [](T type, O order, quint8 function, const char *text, double value) {
        const QString name = QStringLiteral("%1 %2 fn %3 %4")
                                 .arg(modbusDataTypeText(type), orderName(order))
                                 .arg(function)
                                 .arg(QLatin1String(text));
        QTest::newRow(qPrintable(name)) << target(type, order, function) << QString::fromLatin1(text) << value;
    };
    row(T::UInt16, O::ABCD, kWriteSingleRegister, "65535", 65535);
    // 2573 is 0x0A0D, a line feed and a carriage return, bytes that a terminal line not in raw
    // mode may translate.
    row(T::UInt16, O::ABCD, kWriteSingleRegister, "2573", 0x0A0D);
    row(T::Int16, O::ABCD, kWriteSingleRegister, "-2", -2);
    row(T::UInt16, O::ABCD, kWriteMultipleRegisters, "4660", 0x1234);
    row(T::Int16, O::ABCD, kWriteMultipleRegisters, "-32768", -32768);
    for (O order : {O::ABCD, O::CDAB, O::BADC, O::DCBA}) {
        row(T::Int32, order, kWriteMultipleRegisters, "-123456789", -123456789);
        row(T::UInt32, order, kWriteMultipleRegisters, "4023233417", 4023233417.0);
        row(T::Float32, order, kWriteMultipleRegisters, "-22.75455", -22.75455);
    }
    row(T::Float32, O::CDAB, kWriteMultipleRegisters, "1E-40", 1e-40); // subnormal
    row(T::Float32, O::BADC, kWriteMultipleRegisters, "+Inf", std::numeric_limits<double>::infinity());
}

void TestModbusParamLibmodbus::writesAsLibmodbusDoes()
{
    QFETCH(ModbusParamTarget, target);
    QFETCH(QString, text);
    QFETCH(double, value);

    // The expected registers come from the numeric column, not from the text, so the text parser
    // is not checked against itself.
    const std::optional<Regs> expected = libmodbusRegisters(target.type, target.order, value);
    QVERIFY(expected);
    const ModbusParamEncoding encoding = modbusParamRegisters(target, text, QLatin1Char('.'));
    QVERIFY2(encoding.ok(), qPrintable(encoding.refusal));
    QCOMPARE(encoding.registers, *expected);
    const QByteArray request = modbusParamWriteRequest(target, encoding.registers);
    QVERIFY(!request.isEmpty());

    PtyPeer pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    ModbusMaster master;
    const QString error = master.connect(pty.slavePath(), kDevice);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    ModbusMaster::Result result;
    // The libmodbus write blocks until it is answered, so it runs in its own thread while this one
    // plays the device. The result is captured by reference and may be read only after join().
    std::thread writer([&] {
        result = target.writeFunc == kWriteSingleRegister ? master.writeRegister(kRegister, expected->at(0))
                                                          : master.writeRegisters(kRegister, *expected);
    });
    // No QVERIFY or QCOMPARE may stand between here and join(): a failing one returns from the
    // function, and destroying a thread that is still joinable ends the program.
    const QByteArray sent = pty.readExactly(int(request.size()), kWaitMs);
    // The answer lets libmodbus return: 6 echoes the request, 16 its first six bytes.
    pty.write(target.writeFunc == kWriteSingleRegister ? sent : withBitwiseModbusCrc(sent.left(6)));
    writer.join();
    QVERIFY2(ModbusMaster::succeeded(result), qPrintable(ModbusMaster::failureText(result)));
    // Exactly request.size() bytes were read, so a longer libmodbus frame would match in its first
    // part; leftover bytes reveal it.
    QCOMPARE(pty.unreadBytes(), 0);
    QCOMPARE(request.toHex(' '), sent.toHex(' '));
}

void TestModbusParamLibmodbus::aLibmodbusSlaveTakesTheWriteAndReadsItBack()
{
    QFETCH(ModbusParamTarget, target);
    QFETCH(QString, text);

    PtyPeer pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    ModbusSlave slave;
    // The map covers registers 0 to 9 and starts at zero. A 32-bit row at register 4 uses 4 and 5,
    // and nonzero values read back can only come from the write.
    const QString error = slave.start(pty.slavePath(), kDevice, Regs(10, 0));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const ModbusParamEncoding encoding = modbusParamRegisters(target, text, QLatin1Char('.'));
    QVERIFY2(encoding.ok(), qPrintable(encoding.refusal));
    const QByteArray write = modbusParamWriteRequest(target, encoding.registers);
    QVERIFY(pty.write(write));
    // Functions 6 and 16 are both acknowledged with 8 bytes, so one length serves all rows.
    const QByteArray echo = pty.readExactly(8, kWaitMs);
    const ModbusAnswerCheck written = checkModbusAnswer(write, echo);
    QVERIFY2(written.accepted(), qPrintable(modbusAnswerCheckText(written)));

    const QByteArray read = modbusParamReadRequest(target);
    QVERIFY(pty.write(read));
    // One register makes a 7-byte answer and two make 9.
    const QByteArray answer = pty.readExactly(5 + 2 * target.registerCount(), kWaitMs);
    const ModbusAnswerCheck back = checkModbusAnswer(read, answer);
    QVERIFY2(back.accepted(), qPrintable(modbusAnswerCheckText(back)));
    QCOMPARE(back.values, encoding.registers);
    QCOMPARE(modbusParamText(target, back.values.constData(), QLatin1Char('.')), text);
}

void TestModbusParamLibmodbus::aLibmodbusSlavesExceptionIsToldByName()
{
    PtyPeer pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    ModbusSlave slave;
    const QString error = slave.start(pty.slavePath(), kDevice, Regs(10, 0));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Register 9 is the map's last: a 32-bit row there runs past it.
    ModbusParamTarget beyond = target(T::Float32, O::ABCD, kWriteMultipleRegisters);
    beyond.reg = 9;
    // The write is answered with function 0x90 and the read with 0x83. Both are 5-byte frames with
    // code 2, so one set of checks covers them.
    for (const QByteArray &request : {modbusParamWriteRequest(beyond, {0x3F80, 0}), modbusParamReadRequest(beyond)}) {
        QVERIFY(pty.write(request));
        const ModbusAnswerCheck check = checkModbusAnswer(request, pty.readExactly(5, kWaitMs));
        QCOMPARE(check.fault, ModbusAnswerFault::Exception);
        QCOMPARE(check.got, 2);
        QVERIFY2(modbusAnswerFaultText(check).contains(QStringLiteral("非法数据地址")),
                 qPrintable(modbusAnswerFaultText(check)));
    }
}

QTEST_GUILESS_MAIN(TestModbusParamLibmodbus)
#include "test_modbus_param_libmodbus.moc"
