/*
 * Table-driven checks of the ModbusParam functions, with no device or port involved. They follow
 * one parameter through its whole cycle: building the read or write request, showing registers as
 * text, turning typed text back into registers or a refusal, telling how long an answer will be,
 * and judging that answer against its request. Nearly every test is a pair, where the _data
 * function fills the rows and its partner makes the comparison; the round trip over sample
 * registers loops by itself instead. An empty array in an expected column stands for something
 * that must not be produced.
 */
#include "ModbusParam.h"
#include "ReferenceCrc.h"

#include <QtTest>

// Frames below are written out by hand from the MODBUS application protocol's layouts, their
// CRC from the bitwise reference in support.

namespace {

QByteArray frame(const char *hexText)
{
    // Takes the frame without its CRC and appends it, so the rows spell out only address, function
    // and payload.
    return withBitwiseModbusCrc(QByteArray::fromHex(QByteArray(hexText)));
}

// Builds a row description with its device and register left at their defaults. The expected
// frames below show these to be device 1 and register 0.
ModbusParamTarget target(ModbusDataType type, ModbusByteOrder order = ModbusByteOrder::ABCD, double a = 0,
                         double m = 1)
{
    ModbusParamTarget t;
    t.type = type;
    t.order = order;
    t.scaling = Scaling{a, m};
    // One-register types get function 6 and two-register types function 16, since function 6
    // carries a single register. Tests that need another pairing overwrite writeFunc afterwards.
    t.writeFunc = modbusRegisterCount(type) == 1 ? kWriteSingleRegister : kWriteMultipleRegisters;
    return t;
}

using T = ModbusDataType;
using O = ModbusByteOrder;
using Regs = QVector<quint16>;

} // namespace

// QTest columns and QFETCH need these types known to the meta-type system. Regs needs no
// declaration, being a QVector of a built-in type.
Q_DECLARE_METATYPE(ModbusParamTarget)
Q_DECLARE_METATYPE(ModbusAnswerFault)

class TestModbusParam : public QObject
{
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void shownText_data();
    void shownText();
    void boxText_data();
    void boxText();
    void textsComeBackAsTheirRegisters();
    void answers_data();
    void answers();
    void answerLength_data();
    void answerLength();
    void exceptionsByName_data();
    void exceptionsByName();
};

void TestModbusParam::requests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected"); // empty: must not be built

    ModbusParamTarget u16 = target(T::UInt16);
    u16.device = 17;
    u16.reg = 0x6B;
    ModbusParamTarget f32 = target(T::Float32, O::CDAB);
    f32.device = 247;
    // A float takes two registers, so 0xFFFE is the highest start that fits: it covers 0xFFFE and
    // 0xFFFF.
    f32.reg = 0xFFFE;

    QTest::newRow("read one register") << modbusParamReadRequest(u16) << frame("1103006B0001");
    QTest::newRow("read a float up to the last register") << modbusParamReadRequest(f32) << frame("F703FFFE0002");
    // Each row stores the request bytes already built, so changing the target here does not affect
    // the rows above.
    f32.reg = 0xFFFF;
    QTest::newRow("read a float past the last register") << modbusParamReadRequest(f32) << QByteArray();
    // Nobody answers a broadcast, so a read from device 0 is refused. Unicast addresses end at
    // 247, which makes 248 the first one past them.
    u16.device = 0;
    QTest::newRow("read from broadcast") << modbusParamReadRequest(u16) << QByteArray();
    u16.device = 248;
    QTest::newRow("read from a reserved address") << modbusParamReadRequest(u16) << QByteArray();
    QTest::newRow("read 125 registers") << modbusReadRegistersRequest(1, 0, 125) << frame("01030000007D");
    // With 126 registers the answer would be 5 + 252 = 257 bytes, one more than an RTU frame may
    // hold; 125 registers give 255.
    QTest::newRow("read 126 registers") << modbusReadRegistersRequest(1, 0, 126) << QByteArray();
    QTest::newRow("read no register") << modbusReadRegistersRequest(1, 0, 0) << QByteArray();

    QTest::newRow("write single") << modbusWriteSingleRequest(17, 0x6B, 0x1234) << frame("1106006B1234");
    QTest::newRow("write single to broadcast") << modbusWriteSingleRequest(0, 1, 1) << QByteArray();
    // After the start register and the count comes the byte count, 04 for two registers, and then
    // the data with the high byte of each register first.
    QTest::newRow("write multiple") << modbusWriteMultipleRequest(1, 2, {0x000A, 0x0102})
                                    << frame("01100002000204000A0102");
    QTest::newRow("write multiple to broadcast") << modbusWriteMultipleRequest(0, 2, {1, 2}) << QByteArray();
    // A write request has 9 bytes around its data, so 124 registers would make 9 + 248 = 257
    // bytes. The limit is 123, lower than for reads.
    QTest::newRow("write 124 registers") << modbusWriteMultipleRequest(1, 0, Regs(124, 0)) << QByteArray();
    QTest::newRow("write no register") << modbusWriteMultipleRequest(1, 0, Regs()) << QByteArray();
    QTest::newRow("write past the last register") << modbusWriteMultipleRequest(1, 0xFFFF, {1, 2}) << QByteArray();

    ModbusParamTarget i32 = target(T::Int32);
    i32.device = 3;
    i32.reg = 100;
    // The expected text is two adjacent literals that the compiler joins: address, function,
    // register and count first, then the byte count and the data.
    QTest::newRow("32-bit row writes with 16") << modbusParamWriteRequest(i32, {0xFFFF, 0xFFFE})
                                               << frame("031000640002" "04FFFFFFFE");
    // Function 6 would write only half of the 32-bit value, so the request is refused instead of
    // being switched to 16.
    i32.writeFunc = kWriteSingleRegister;
    QTest::newRow("32-bit row never with 6") << modbusParamWriteRequest(i32, {0xFFFF, 0xFFFE}) << QByteArray();
    ModbusParamTarget u16on16 = target(T::UInt16);
    u16on16.writeFunc = kWriteMultipleRegisters;
    QTest::newRow("16-bit row on a device that takes only 16")
        << modbusParamWriteRequest(u16on16, {7}) << frame("01100000000102" "0007");
    QTest::newRow("16-bit row with 6") << modbusParamWriteRequest(target(T::UInt16), {7}) << frame("010600000007");
    // The type fixes how many registers a write must carry, so two registers for a uint16 give no
    // request at all.
    QTest::newRow("registers that are not the row's") << modbusParamWriteRequest(target(T::UInt16), {7, 8})
                                                       << QByteArray();
}

void TestModbusParam::requests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    // Comparing as spaced hex makes a failure show the differing bytes; a refused request compares
    // as two empty strings.
    QCOMPARE(request.toHex(' '), expected.toHex(' '));
}

void TestModbusParam::shownText_data()
{
    QTest::addColumn<ModbusParamTarget>("target");
    QTest::addColumn<Regs>("registers");
    QTest::addColumn<QChar>("decimalPoint");
    QTest::addColumn<QString>("expected");

    const QChar dot('.');
    QTest::newRow("uint16 top") << target(T::UInt16) << Regs{0xFFFF} << dot << "65535";
    QTest::newRow("int16 negative") << target(T::Int16) << Regs{0xFFFF} << dot << "-1";
    // 0xFF06 is -250 as a signed 16-bit value, and -250 * 0.1 shows as -25 without a trailing
    // ".0".
    QTest::newRow("int16 scaled") << target(T::Int16, O::ABCD, 0, 0.1) << Regs{0xFF06} << dot << "-25";
    // The offset is added to the raw value before the factor applies: (65 - 40) * 0.5 = 12.5. The
    // other order would give -7.5.
    QTest::newRow("offset then factor") << target(T::UInt16, O::ABCD, -40, 0.5) << Regs{65} << dot << "12.5";
    QTest::newRow("uint32 top") << target(T::UInt32) << Regs{0xFFFF, 0xFFFF} << dot << "4294967295";
    QTest::newRow("int32 CDAB") << target(T::Int32, O::CDAB) << Regs{0xFFFE, 0xFFFF} << dot << "-2";
    // DCBA reverses all four bytes: 78 56 34 12 on the wire is 0x12345678, or 305419896.
    QTest::newRow("uint32 DCBA") << target(T::UInt32, O::DCBA) << Regs{0x7856, 0x3412} << dot << "305419896";
    // The text has the few digits that identify the float32, not the longer tail its value has
    // when widened to double.
    QTest::newRow("float its own digits") << target(T::Float32) << Regs{0x41B6, 0x0952} << dot << "22.75455";
    // BADC swaps the bytes inside each register and keeps the register order, so 0x41B6 0x0952
    // arrives as 0xB641 0x5209.
    QTest::newRow("float BADC") << target(T::Float32, O::BADC) << Regs{0xB641, 0x5209} << dot << "22.75455";
    QTest::newRow("float decimal comma") << target(T::Float32) << Regs{0x41B6, 0x0952} << QChar(',') << "22,75455";
    QTest::newRow("float NaN") << target(T::Float32) << Regs{0x7FC0, 0} << dot << "NaN";
    // Offset and factor leave NaN alone, so the text must not turn into a number.
    QTest::newRow("float NaN scaled stays NaN") << target(T::Float32, O::ABCD, 1, 2) << Regs{0x7FC0, 0} << dot << "NaN";
    QTest::newRow("float +Inf") << target(T::Float32) << Regs{0x7F80, 0} << dot << "+Inf";
    QTest::newRow("float -Inf") << target(T::Float32, O::CDAB) << Regs{0, 0xFF80} << dot << "-Inf";
    QTest::newRow("float one") << target(T::Float32) << Regs{0x3F80, 0} << dot << "1";
}

void TestModbusParam::shownText()
{
    QFETCH(ModbusParamTarget, target);
    QFETCH(Regs, registers);
    QFETCH(QChar, decimalPoint);
    QFETCH(QString, expected);
    // Only a bare pointer is passed, so the target's type decides how many registers are read and
    // the array must hold that many.
    QCOMPARE(modbusParamText(target, registers.constData(), decimalPoint), expected);
}

void TestModbusParam::boxText_data()
{
    QTest::addColumn<ModbusParamTarget>("target");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("decimalPoint");
    QTest::addColumn<Regs>("expected");  // empty: refused
    QTest::addColumn<QString>("refusal"); // a part of the message

    const QChar dot('.');
    const QChar comma(',');
    // An accepted row has an empty refusal, and a refused row has empty registers. boxText() picks
    // its branch by the refusal column, so a refuse() row always needs some message text.
    const auto take = [&](const char *name, ModbusParamTarget t, const char *text, Regs regs, QChar point = QChar('.')) {
        QTest::newRow(name) << t << QString::fromUtf8(text) << point << regs << QString();
    };
    const auto refuse = [&](const char *name, ModbusParamTarget t, const char *text, const char *why,
                            QChar point = QChar('.')) {
        QTest::newRow(name) << t << QString::fromUtf8(text) << point << Regs() << QString::fromUtf8(why);
    };

    take("uint16 top", target(T::UInt16), "65535", {0xFFFF});
    take("int16 negative", target(T::Int16), "-1", {0xFFFF});
    take("int16 bottom", target(T::Int16), "-32768", {0x8000});
    take("tenths", target(T::UInt16, O::ABCD, 0, 0.1), "12.3", {123});
    // In doubles 0.07 / 0.01 comes out slightly above 7. The conversion has to accept such a
    // rounding error as 7 while still refusing real in-between values such as 12.34 in tenths.
    take("hundredths that divide inexactly", target(T::UInt16, O::ABCD, 0, 0.01), "0.07", {7});
    // -3.2 / 0.1 is -32, which is 0xFFE0 in two's complement.
    take("negative tenths", target(T::Int16, O::ABCD, 0, 0.1), "-3.2", {0xFFE0});
    take("offset", target(T::UInt16, O::ABCD, -40, 1), "-40", {0});
    // The inverse of the shown text: divide by the factor, then take the offset away, 12.5 / 0.5 +
    // 40 = 65.
    take("offset and factor", target(T::UInt16, O::ABCD, -40, 0.5), "12.5", {65});
    take("negative factor", target(T::UInt16, O::ABCD, 0, -1), "-5", {5});
    take("exponent form", target(T::UInt16), "1.5E2", {150});
    take("blanks around", target(T::UInt16), " 7 ", {7});
    take("decimal comma", target(T::UInt16, O::ABCD, 0, 0.1), "12,3", {123}, comma);
    // A point is accepted even where the decimal sign is a comma. The reverse does not hold: "1,5"
    // is refused below when the sign is a point.
    take("point on a comma desktop", target(T::UInt16, O::ABCD, 0, 0.1), "12.3", {123}, comma);
    take("uint32 top", target(T::UInt32), "4294967295", {0xFFFF, 0xFFFF});
    take("uint32 CDAB", target(T::UInt32, O::CDAB), "305419896", {0x5678, 0x1234});
    take("uint32 BADC", target(T::UInt32, O::BADC), "305419896", {0x3412, 0x7856});
    take("uint32 DCBA", target(T::UInt32, O::DCBA), "305419896", {0x7856, 0x3412});
    take("int32 bottom", target(T::Int32), "-2147483648", {0x8000, 0x0000});
    take("int32 CDAB", target(T::Int32, O::CDAB), "-2", {0xFFFE, 0xFFFF});
    // 429496729.5 / 0.1 is 4294967295, the top of uint32, so scaling must keep all 32 bits exact.
    take("uint32 tenths of a big value", target(T::UInt32, O::ABCD, 0, 0.1), "429496729.5", {0xFFFF, 0xFFFF});
    take("float ABCD", target(T::Float32), "22.75455", {0x41B6, 0x0952});
    take("float BADC", target(T::Float32, O::BADC), "1.5", {0xC03F, 0x0000});
    // -0.1 is the float 0xBDCCCCCD. CDAB sends its low half first, while DCBA in the next row also
    // swaps the bytes of each half.
    take("float CDAB", target(T::Float32, O::CDAB), "-0.1", {0xCCCD, 0xBDCC});
    take("float DCBA", target(T::Float32, O::DCBA), "-0.1", {0xCDCC, 0xCCBD});
    // 4 / 2 - 0.5 = 1.5, whose float bits are 0x3FC00000.
    take("float scaled", target(T::Float32, O::ABCD, 0.5, 2), "4", {0x3FC0, 0x0000});
    take("float NaN", target(T::Float32), "NaN", {0x7FC0, 0x0000});
    take("float +Inf", target(T::Float32), "+Inf", {0x7F80, 0x0000});
    // Dividing by -1 turns the typed +Inf into -Inf, so the sign bit is set in the register.
    take("float -Inf through a negative factor", target(T::Float32, O::ABCD, 0, -1), "+Inf", {0xFF80, 0x0000});

    refuse("empty", target(T::UInt16), "", "不能为空");
    refuse("blank", target(T::UInt16), "  ", "不能为空");
    refuse("letters", target(T::UInt16), "abc", "不是数字");
    refuse("trailing letter", target(T::UInt16), "12a", "不是数字");
    refuse("hex", target(T::UInt16), "0x10", "不是数字");
    refuse("comma on a point desktop", target(T::UInt16), "1,5", "不是数字", dot);
    refuse("two numbers", target(T::UInt16), "1 2", "不是数字");
    refuse("uint16 above", target(T::UInt16), "65536", "超出 uint16 的范围（0 至 65535）");
    refuse("uint16 below", target(T::UInt16), "-1", "超出 uint16 的范围");
    refuse("int16 above", target(T::Int16), "32768", "超出 int16 的范围（-32768 至 32767）");
    // 6553.6 corresponds to raw 65536, one too many. The message gives the limits as the user sees
    // them, 65535 * 0.1 = 6553.5, not as raw numbers.
    refuse("range told in shown units", target(T::UInt16, O::ABCD, 0, 0.1), "6553.6", "（0 至 6553.5）");
    // A factor of -1 turns the raw range -32768 to 32767 around, so the limits must be swapped to
    // be told in ascending order.
    refuse("range of a negative factor", target(T::Int16, O::ABCD, 0, -1), "32769", "（-32767 至 32768）");
    refuse("uint32 above", target(T::UInt32), "4294967296", "超出 uint32 的范围");
    refuse("int32 below", target(T::Int32), "-2147483649", "超出 int32 的范围");
    refuse("NaN into an integer", target(T::UInt16), "NaN", "不能写入 NaN 或无穷大");
    refuse("Inf into an integer", target(T::Int32), "+Inf", "int32 类型的参数不能写入 NaN 或无穷大");
    refuse("between two raw values", target(T::UInt16), "1.5", "最接近的可写值为 1 和 2");
    // 12.34 / 0.1 is 123.4, between the raw values 123 and 124. The refusal offers both neighbours
    // in shown units instead of rounding silently.
    refuse("between two tenths", target(T::UInt16, O::ABCD, 0, 0.1), "12.34", "最接近的可写值为 12.3 和 12.4");
    refuse("float beyond its range", target(T::Float32), "1e39", "超出 float32 的范围");
    // A finite value the factor carries past double (or only past float) must not go out as Inf.
    refuse("float past double through a small factor", target(T::Float32, O::ABCD, 0, 0.001), "1e308",
           "超出 float32 的范围");
    refuse("float past double, negative", target(T::Float32, O::ABCD, 0, 0.001), "-1e308", "超出 float32 的范围");
    refuse("float past double through a negative factor", target(T::Float32, O::ABCD, 0, -0.001), "1e308",
           "超出 float32 的范围");
    // 1e36 / 0.001 = 1e39 is still a finite double but above the float32 maximum of about 3.4e38,
    // so testing the double for infinity is not enough.
    refuse("float past float only through a small factor", target(T::Float32, O::ABCD, 0, 0.001), "1e36",
           "超出 float32 的范围");
    refuse("integer past double through a small factor", target(T::UInt32, O::ABCD, 0, 0.001), "1e308",
           "超出 uint32 的范围");
    // With a factor of 0 the text "0" would mean 0 / 0, so the row is refused because of its
    // factor, whatever was typed.
    refuse("no factor to divide by", target(T::UInt16, O::ABCD, 0, 0), "0", "换算系数");
}

void TestModbusParam::boxText()
{
    QFETCH(ModbusParamTarget, target);
    QFETCH(QString, text);
    QFETCH(QChar, decimalPoint);
    QFETCH(Regs, expected);
    QFETCH(QString, refusal);

    const ModbusParamEncoding encoding = modbusParamRegisters(target, text, decimalPoint);
    // Compared before the branch so that a refusal is also checked for registers: a refused text
    // must leave none behind that could be sent.
    QCOMPARE(encoding.registers, expected);
    if (refusal.isEmpty()) {
        QVERIFY2(encoding.ok(), qPrintable(encoding.refusal));
    } else {
        QVERIFY(!encoding.ok());
        // Rows quote only a part of the message, so its remaining wording may change without
        // touching the table.
        QVERIFY2(encoding.refusal.contains(refusal), qPrintable(encoding.refusal));
    }
}

// Whatever a row shows, written back unchanged, gives the registers it was read from: a box
// the user did not touch never changes the device.
void TestModbusParam::textsComeBackAsTheirRegisters()
{
    // Chosen for their edges: all zeros, all ones, a lone sign bit, ordinary floats, and
    // 0x7F7FFFFF, the largest finite float32. One-register types use just the first number of each
    // pair.
    const QVector<Regs> samples = {{0, 0}, {1, 0}, {0xFFFF, 0xFFFF}, {0x8000, 0}, {0x1234, 0x5678},
                                   {0x41B6, 0x0952}, {0xBDCC, 0xCCCD}, {0x0000, 0x0001}, {0x7F7F, 0xFFFF}};
    const QVector<Scaling> scalings = {{0, 1}, {0, 0.1}, {-40, 0.5}, {3, -0.01}};
    for (T type : {T::UInt16, T::Int16, T::UInt32, T::Int32, T::Float32}) {
        for (O order : {O::ABCD, O::CDAB, O::BADC, O::DCBA}) {
            // One-register types are run in ABCD only, as there are no two registers to put in
            // order.
            if (modbusRegisterCount(type) == 1 && order != O::ABCD)
                continue;
            for (const Scaling &s : scalings) {
                // A float's scaled value is a double that need not come back as the same float.
                if (type == T::Float32 && (s.a != 0 || s.m != 1))
                    continue;
                const ModbusParamTarget t = target(type, order, s.a, s.m);
                // Copied on purpose, because resize() below cuts the sample to the length of the
                // type.
                for (Regs regs : samples) {
                    regs.resize(t.registerCount());
                    const QString text = modbusParamText(t, regs.constData(), QLatin1Char(','));
                    // Every NaN the device holds is written back as the one quiet NaN.
                    if (text == QLatin1String("NaN"))
                        continue;
                    const ModbusParamEncoding back = modbusParamRegisters(t, text, QLatin1Char(','));
                    QVERIFY2(back.ok(), qPrintable(text + QStringLiteral(": ") + back.refusal));
                    // -0 shows as 0 and comes back as +0: the same number.
                    if (type == T::Float32 && back.registers != regs)
                        QCOMPARE(decodeModbusValue(back.registers.constData(), type, order),
                                 decodeModbusValue(regs.constData(), type, order));
                    else
                        QCOMPARE(back.registers, regs);
                }
            }
        }
    }
}

void TestModbusParam::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<ModbusAnswerFault>("fault");
    QTest::addColumn<qint64>("got");
    QTest::addColumn<Regs>("values");

    using F = ModbusAnswerFault;
    const QByteArray read2 = frame("010300000002");
    // The three requests the answers below are judged against: read two registers from 0, write
    // 100 to register 16, and write two registers from 2.
    const QByteArray write6 = frame("010600100064");
    const QByteArray write16 = frame("01100002000204000A0102");

    QTest::newRow("read") << read2 << frame("0103040001FFFE") << F::None << qint64(0) << Regs{1, 0xFFFE};
    // What "got" holds depends on the fault: here the exception code, further down the address,
    // the function, the byte count, the frame length, the received CRC or the echoed fields.
    QTest::newRow("read: exception") << read2 << frame("018302") << F::Exception << qint64(2) << Regs();
    QTest::newRow("read: other device") << read2 << frame("0203040001FFFE") << F::Address << qint64(2) << Regs();
    QTest::newRow("read: other function") << read2 << frame("0104040001FFFE") << F::Function << qint64(4) << Regs();
    // The answer is whole for the one register it announces, so the fault is its byte count and
    // not its length.
    QTest::newRow("read: one register for two") << read2 << frame("0103020001") << F::ByteCount << qint64(2) << Regs();
    // The full answer has 9 bytes; the 7 that are left are reported as the length.
    QTest::newRow("read: cut short") << read2 << frame("0103040001FFFE").left(7) << F::Length << qint64(7) << Regs();
    QTest::newRow("read: bad CRC") << read2 << frame("0103040001FFFE").replace(3, 1, "\x02") << F::Crc
                                   << qint64(0x6B83) << Regs();
    // An exception frame is exactly 5 bytes, so a sixth is a length fault even though the CRC
    // matches.
    QTest::newRow("read: exception with a byte more") << read2 << frame("01830200") << F::Length << qint64(6) << Regs();
    // The echo is 8 bytes where 9 are due, yet the function is what gets reported: it is judged
    // before the length.
    QTest::newRow("read: a write's echo") << read2 << write6 << F::Function << qint64(6) << Regs();

    QTest::newRow("write 6") << write6 << write6 << F::None << qint64(0) << Regs();
    QTest::newRow("write 6: exception busy") << write6 << frame("018606") << F::Exception << qint64(6) << Regs();
    // 0x90 is function 0x10 with the exception bit set. It does not belong to a function 6
    // request, so it counts as a wrong function and its exception code is not used.
    QTest::newRow("write 6: exception of another function") << write6 << frame("019002") << F::Function
                                                            << qint64(0x90) << Regs();
    // The four echoed bytes are reported as one number, register in the upper half and value in
    // the lower: 0x0010 and 0x0063.
    QTest::newRow("write 6: other value echoed") << write6 << frame("010600100063") << F::Echo
                                                 << qint64(0x00100063) << Regs();
    QTest::newRow("write 6: other register echoed") << write6 << frame("010600110064") << F::Echo
                                                    << qint64(0x00110064) << Regs();
    QTest::newRow("write 6: other device") << write6 << frame("070600100064") << F::Address << qint64(7) << Regs();
    // The received CRC is reported in wire order, first byte high. Its second byte was zeroed,
    // which leaves the first shifted by 8. The zero is passed as a QByteArray because a "\0"
    // literal would count as an empty string.
    QTest::newRow("write 6: bad CRC") << write6 << QByteArray(write6).replace(7, 1, QByteArray(1, '\0')) << F::Crc
                                      << qint64(quint8(write6.at(6)) << 8) << Regs();
    QTest::newRow("write 6: a read's answer") << write6 << frame("0103020064") << F::Function << qint64(3) << Regs();

    QTest::newRow("write 16") << write16 << frame("011000020002") << F::None << qint64(0) << Regs();
    QTest::newRow("write 16: other count echoed") << write16 << frame("011000020001") << F::Echo
                                                  << qint64(0x00020001) << Regs();
    QTest::newRow("write 16: other register echoed") << write16 << frame("011000030002") << F::Echo
                                                     << qint64(0x00030002) << Regs();
    // Function 16 is answered by address, function, register, count and CRC, 8 bytes. Repeating
    // the 13-byte request is therefore not a valid echo.
    QTest::newRow("write 16: echoed whole") << write16 << write16 << F::Length << qint64(write16.size()) << Regs();
    QTest::newRow("write 16: exception") << write16 << frame("019003") << F::Exception << qint64(3) << Regs();
    QTest::newRow("write 16: unnamed exception") << write16 << frame("01900B") << F::Exception << qint64(0x0B) << Regs();

    // Function 5 is not among the requests checked here, so even an exact echo is not accepted.
    QTest::newRow("no request of ours") << frame("0105000AFF00") << frame("0105000AFF00") << F::Request << qint64(0)
                                        << Regs();
    // The request is verified before the answer is looked at: a good answer to a damaged request
    // still reports a request fault.
    QTest::newRow("request with a broken CRC") << QByteArray(read2).replace(7, 1, QByteArray(1, '\0')) << frame("0103040001FFFE")
                                               << F::Request << qint64(0) << Regs();
}

void TestModbusParam::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(ModbusAnswerFault, fault);
    QFETCH(qint64, got);
    QFETCH(Regs, values);

    const ModbusAnswerCheck check = checkModbusAnswer(request, answer);
    QCOMPARE(check.fault, fault);
    QCOMPARE(check.got, got);
    QCOMPARE(check.values, values);
    // accepted() must hold for F::None alone; an exception, though well formed, does not count as
    // accepted.
    QCOMPARE(check.accepted(), fault == ModbusAnswerFault::None);
}

void TestModbusParam::answerLength_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("length"); // -1: cannot tell yet

    const QByteArray read3 = frame("010300000003");
    const QByteArray write16 = frame("01100002000204000A0102");
    QTest::newRow("nothing yet") << read3 << QByteArray() << -1;
    QTest::newRow("device byte only") << read3 << QByteArray("\x01", 1) << -1;
    // A read's length depends on its third byte, so two bytes are not enough, whereas an exception
    // or a write echo is settled by the function byte.
    QTest::newRow("read before its byte count") << read3 << QByteArray("\x01\x03", 2) << -1;
    QTest::newRow("read with its byte count") << read3 << QByteArray("\x01\x03\x06", 3) << 11;
    // The length follows the byte count received, 5 + 2 = 7, and not the 11 the request would lead
    // one to expect. A wrong answer can thus be read to its own end.
    QTest::newRow("read saying another count") << read3 << QByteArray("\x01\x03\x02", 3) << 7;
    QTest::newRow("a poll's function 4 answer") << read3 << QByteArray("\x01\x04\x02", 3) << 7;
    QTest::newRow("exception") << read3 << QByteArray("\x01\x83", 2) << 5;
    QTest::newRow("write echo") << write16 << QByteArray("\x01\x10", 2) << 8;
    QTest::newRow("a write's echo to a read") << read3 << QByteArray("\x01\x06", 2) << 8;
    // A function with no known layout falls back on the length the request calls for: 5 + 2 * 3 =
    // 11 for this read and 8 for the write below.
    QTest::newRow("unknown function to a read") << read3 << QByteArray("\x01\x2B", 2) << 11;
    QTest::newRow("unknown function to a write") << write16 << QByteArray("\x01\x2B", 2) << 8;
}

void TestModbusParam::answerLength()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, received);
    QFETCH(int, length);
    const auto told = modbusAnswerLength(request, received);
    // An unknown length comes back as an empty optional and is mapped to -1, which no real length
    // can equal.
    QCOMPARE(told ? int(*told) : -1, length);
}

void TestModbusParam::exceptionsByName_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("01") << 1 << "异常 01（非法功能码）";
    QTest::newRow("02") << 2 << "异常 02（非法数据地址）";
    QTest::newRow("03") << 3 << "异常 03（非法数据值）";
    QTest::newRow("04") << 4 << "异常 04（从站设备故障）";
    // Codes without a name show the number alone, as two hexadecimal digits: 0x0B becomes 0B, not
    // 11.
    QTest::newRow("05 has no name here") << 5 << "异常 05";
    QTest::newRow("06") << 6 << "异常 06（从站设备忙）";
    QTest::newRow("0B by number") << 0x0B << "异常 0B";
}

void TestModbusParam::exceptionsByName()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(modbusExceptionText(code), text);
}

QTEST_GUILESS_MAIN(TestModbusParam)
#include "test_modbus_param.moc"
