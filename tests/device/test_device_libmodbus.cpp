// serialdesk-device's MODBUS slave checked by libmodbus as the master.

#include "ConfigReader.h"
#include "ConfigXml.h"
#include "DeviceSession.h"
#include "LineStats.h"
#include "RegisterBank.h"

#include <QtTest>

namespace {

// Tests compare this text with failureText, so a wrong exception shows up in the log as two
// readable messages instead of two errno numbers.
QString errorText(int error)
{
    return ModbusPeers::errorText(error);
}

// A Result holds either the registers read or a failure, so this must be true before a test takes
// the register vector with std::get, which throws when the other alternative is held.
bool succeeded(const ModbusMaster::Result &result)
{
    return ModbusMaster::succeeded(result);
}

QString failureText(const ModbusMaster::Result &result)
{
    return ModbusMaster::failureText(result);
}

// Device 5's parameter registers (a gap at 16..19 and 29), device 6, an ASCII page, and device 5's
// polled window 100..101.
QStringList paramArgs(const QStringList &extra = {})
{
    // If SERIALDESK_TESTDATA is unset, QDir gets an empty path and the file is looked up relative
    // to the working directory.
    return QStringList{QStringLiteral("--config"),
                       QDir(qEnvironmentVariable("SERIALDESK_TESTDATA")).filePath(QStringLiteral("config/modbus-params.xml"))}
        + extra;
}

// Turns a failed request into an empty vector, so a test can go on to a size check or a comparison
// without std::get throwing. Two failed reads compare equal, so a test that compares a reading
// before with one after must first check the size of the earlier one.
QVector<quint16> registersOf(const ModbusMaster::Result &result)
{
    return ModbusMaster::succeeded(result) ? std::get<QVector<quint16>>(result) : QVector<quint16>();
}

// The device's own reading of a row after a write, as --verbose tells it.
bool toldWritten(DeviceWithMaster &line, const QString &text)
{
    // The device's error output is collected from its start on, so a text told at any earlier
    // moment still matches. It arrives apart from the MODBUS answer, which is why callers retry
    // this check instead of asking once.
    return QString::fromUtf8(line.device.standardError()).contains(text);
}

} // namespace

// Each test function starts its own device process, so registers written and responses counted in
// one test do not reach the next. Expected values come from a RegisterBank built in this process
// on the same config, or are written out as numbers.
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
    void paramRegistersStartPlausible();
    void floatWrittenByLibmodbusReadsAsTheRowDeclares_data();
    void floatWrittenByLibmodbusReadsAsTheRowDeclares();
    void writesAreKeptAsTheRowsDeclare();
    void refusedRequestsChangeNothing_data();
    void refusedRequestsChangeNothing();
    void readOnlyRegistersRefuseWrites();

private:
    QStringList args(const QStringList &extra = {}) const { return m_file.args(extra); }

    // Owns the temporary folder, so the config stays on disk for as long as the tests start
    // devices on it.
    FixtureConfigFile m_file;
    // The same file parsed in this process, from which tests work out the register values the
    // device should send.
    DeviceConfig m_config;
};

void TestDeviceLibmodbus::initTestCase()
{
    // A skip here in initTestCase skips the whole class, so without libmodbus no test function
    // runs and none fails.
    if (!ModbusPeers::available())
        QSKIP(ModbusPeers::kMissing);
    // The file must exist before it is parsed here and before a device is started with args(). The
    // fault is checked first, because m_config is the base of the expected values.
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

    // Each range lies wholly inside one window. Register 2 in the first window and 101 in the
    // second have no row and are expected to read as 0, not to be refused.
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
    // The second round reads later than the first but expects the same t = 0 values, so it shows
    // that --frozen stops the clock and not merely that the device started at 0.
    for (int round = 0; round < 2; ++round) {
        const auto result = line.master.readHolding(start, count);
        QVERIFY2(succeeded(result), qPrintable(failureText(result)));
        const auto &values = std::get<QVector<quint16>>(result);
        // Dereferencing the bank's optional relies on the data rows naming only registers inside a
        // window; outside one the bank has no value to give.
        for (int k = 0; k < count; ++k)
            QCOMPARE(values.at(k), *bank.value(quint8(slave), start + k, 0));
    }
}

// Runs without --frozen, so the moment of the reading is unknown and only ranges can be checked.
// The limits are the simulated ranges widened a little for rounding to whole raw steps.
void TestDeviceLibmodbus::liveValuesStayPlausible()
{
    DeviceWithMaster line;
    QVERIFY2(line.start(args(), 7), qPrintable(line.error));

    const auto result = line.master.readHolding(0, 4);
    QVERIFY2(succeeded(result), qPrintable(failureText(result)));
    const auto &raw = std::get<QVector<quint16>>(result);
    // Shown as the window scales them with the fixture's constA / constM.
    const double temperature = (raw.at(0) - 400) * 0.1;
    // Humidity has no offset: a raw 500 shows as 50.0 %RH. For the temperature above, a raw 620
    // gives (620 - 400) × 0.1 = 22 ℃.
    const double humidity = raw.at(1) * 0.1;
    const double volts = raw.at(3) * 0.01;
    QVERIFY2(temperature >= 18.9 && temperature <= 25.1, qPrintable(QString::number(temperature)));
    QVERIFY2(humidity >= 39.9 && humidity <= 60.1, qPrintable(QString::number(humidity)));
    // Register 2 lies in the window without a row, so it is exactly 0 even while its neighbours
    // move.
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
    // Start 3 with count 2 asks for registers 3 and 4. Register 3 is readable, but the request is
    // refused as a whole because 4 is past the window.
    QTest::newRow("crossing a window's end") << "holding" << 3 << 2 << ModbusPeers::illegalDataAddress();
    // Slave 7 has no page with function 4, so the function itself is refused. The code is illegal
    // function rather than illegal address, although 0 is a valid holding register.
    QTest::newRow("read input registers") << "input" << 0 << 1 << ModbusPeers::illegalFunction();
    // Register 0 can be read, but it belongs to a polled page and slave 7 has no parameter rows,
    // so function 6 is refused as a function.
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
    // Reads the whole first window on the same connection, so a slave that stopped answering or
    // left stray bytes on the line after an exception would fail here.
    QVERIFY2(succeeded(result), qPrintable(failureText(result)));
}

void TestDeviceLibmodbus::corruptsEveryNthCrc()
{
    DeviceWithMaster line;
    QVERIFY2(line.start(args({QStringLiteral("--corrupt-crc"), QStringLiteral("2")}), 12), qPrintable(line.error));

    // The device counts its responses from its start, and each pass here asks for one. With 2, the
    // answers to reads 1 and 3 are sound and those to 2 and 4 are spoiled. Read 3 also shows that
    // the line recovers after a bad answer.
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
    // With --frozen the value to expect is known beforehand, so the test can check the bytes
    // joined from both halves and not only that an answer came.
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
    // One request covers four rows: 300 is the int16, 301 and 302 the uint32, 303 and 304 the
    // float, 305 and 306 the int32. The indexes into r below are the register number minus 300.
    const auto result = line.master.readInput(300, 7);
    QVERIFY2(succeeded(result), qPrintable(failureText(result)));
    const auto &r = std::get<QVector<quint16>>(result);

    // int16 at 300: −15 … 5 ℃ in tenths, below zero at t = 0.
    const auto outside = qint16(r.at(0));
    // The cast to qint16 is what makes the value negative: the word 0xFF9C is 65436 unsigned but
    // -100 signed, which is -10.0 ℃. The lower bound of -150 is -15.0 ℃.
    QVERIFY2(outside < 0 && outside >= -150, qPrintable(QString::number(outside)));
    // This row declares no byte order, so the high word comes first: register 301 holds 0 and 302
    // holds 65500.
    QCOMPARE(*ModbusPeers::int32FromRegisters(r.at(1), r.at(2)), 65500);
    const float flow = *ModbusPeers::floatFromRegisters(QStringLiteral("CDAB"), r.at(3), r.at(4));
    // A fractional part is asked for because a device that rounded the float row to a whole raw
    // number, as it does for integer rows, would otherwise pass.
    QVERIFY2(flow > 19 && flow < 25 && flow != std::round(flow), qPrintable(QString::number(double(flow))));
    const auto net = qint32(*ModbusPeers::bitsFromRegisters(QStringLiteral("DCBA"), r.at(5), r.at(6)));
    // The raw unit is 0.01 V, so the range is about -12.51 to -11.49 V. A value of -1200 is
    // 0xFFFFFB50 and travels in DCBA order as the words 0x50FB and 0xFFFF.
    QVERIFY2(net >= -1251 && net <= -1149, qPrintable(QString::number(net)));

    // Holding registers and input registers are apart: 300..306 are input registers only.
    QCOMPARE(failureText(line.master.readHolding(300, 1)), errorText(ModbusPeers::illegalDataAddress()));
    // The same slave still serves its holding register 10, so the refusal above is about the
    // address 300 and not about function 3.
    QVERIFY(succeeded(line.master.readHolding(10, 1)));
}

void TestDeviceLibmodbus::counterGrows()
{
    DeviceWithMaster line;
    QVERIFY2(line.start(args(), 12), qPrintable(line.error));
    // Gives -1 for a failed read, which can neither satisfy the check on the first value nor count
    // as growth.
    const auto counter = [&line]() -> qint64 {
        const auto result = line.master.readInput(301, 2);
        if (!succeeded(result))
            return -1;
        const auto &r = std::get<QVector<quint16>>(result);
        // The cast through quint32 keeps a count above 2147483647 positive once it is widened to
        // qint64.
        return quint32(*ModbusPeers::int32FromRegisters(r.at(0), r.at(1)));
    };
    const qint64 first = counter();
    QVERIFY(first >= 65500);
    // Each retry sends a new read until the count rises or five seconds pass. From 65500, another
    // 36 counts carry into the high word.
    QTRY_VERIFY_WITH_TIMEOUT(counter() > first, 5000);
}

void TestDeviceLibmodbus::paramRegistersStartPlausible()
{
    DeviceWithMaster line;
    QVERIFY2(line.start(paramArgs(), 5), qPrintable(line.error));
    const QVector<quint16> r = registersOf(line.master.readHolding(10, 6));
    QCOMPARE(r.size(), 6);
    QCOMPARE(r.at(0), quint16(20000));                               // 200 Hz, the middle of 0..400
    // Read as unsigned, the word is 65516, so both sides are taken as qint16.
    QCOMPARE(qint16(r.at(1)), qint16(-20));                          // the middle of -50..10
    QCOMPARE(*ModbusPeers::int32FromRegisters(r.at(2), r.at(3)), 25); // no limits: 25
    QCOMPARE(qint32(*ModbusPeers::bitsFromRegisters(QStringLiteral("CDAB"), r.at(4), r.at(5))), 25000); // 25 mm
    // Eight registers hold four floats, one for each byte order: the pair for orders[k] starts at
    // register 20 + 2 × k.
    const QVector<quint16> gains = registersOf(line.master.readHolding(20, 8));
    QCOMPARE(gains.size(), 8);
    const char *const orders[] = {"ABCD", "CDAB", "BADC", "DCBA"};
    for (int k = 0; k < 4; ++k) {
        const float raw = *ModbusPeers::floatFromRegisters(QLatin1String(orders[k]), gains.at(2 * k), gains.at(2 * k + 1));
        // Each of the four rows shows 25 at the start. For the DCBA row, (11.5 + 1) × 2 = 25, so
        // the raw float it holds is 11.5.
        QCOMPARE(raw, k == 3 ? 11.5f : 25.0f); // the DCBA row shows (raw + 1) × 2
    }
    QCOMPARE(registersOf(line.master.readHolding(28, 1)), QVector<quint16>{2}); // its first option
    // Device 5's polled window is still served, and device 6 has its own rows.
    QVERIFY(succeeded(line.master.readHolding(100, 2)));
    // Changes only the slave id the master sends. The device process and the connection stay the
    // same, so both devices are served on one line.
    line.master.setSlave(6);
    const QVector<quint16> speed = registersOf(line.master.readHolding(0, 2));
    QCOMPARE(speed.size(), 2);
    // In DCBA order, 25 is sent as the words 0x1900 and 0x0000. Plain word order would read it as
    // 419430400.
    QCOMPARE(*ModbusPeers::bitsFromRegisters(QStringLiteral("DCBA"), speed.at(0), speed.at(1)), 25u);
}

void TestDeviceLibmodbus::floatWrittenByLibmodbusReadsAsTheRowDeclares_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("reg");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("told"); // the row's value as the device decodes it

    QTest::newRow("ABCD") << "ABCD" << 20 << -3.75f << "(增益 ABCD, float32 ABCD) := -3.75";
    QTest::newRow("CDAB") << "CDAB" << 22 << 1.5e-3f << "(增益 CDAB, float32 CDAB) := 0.0015";
    QTest::newRow("BADC") << "BADC" << 24 << 65536.5f << "(增益 BADC, float32 BADC) := 65536.5";
    // The words written carry the raw float and the device tells the shown one: (-3.75 + 1) × 2 =
    // -5.5.
    QTest::newRow("DCBA, scaled") << "DCBA" << 26 << -3.75f << "(增益 DCBA, float32 DCBA) := -5.5";
}

void TestDeviceLibmodbus::floatWrittenByLibmodbusReadsAsTheRowDeclares()
{
    QFETCH(QString, order);
    QFETCH(int, reg);
    QFETCH(float, value);
    QFETCH(QString, told);

    // libmodbus's own setter whose output its getter reads back in the row's order (its
    // set_float_* do not invert get_float_* in every release).
    const QVector<quint16> words = ModbusPeers::floatWordsInOrder(order, value).value_or(QVector<quint16>());
    // Checked before the device starts, since without words in the row's order there is nothing to
    // write.
    QVERIFY2(!words.isEmpty(), "no libmodbus setter gives this order");

    DeviceWithMaster line;
    QVERIFY2(line.start(paramArgs({QStringLiteral("--verbose")}), 5), qPrintable(line.error));
    // Both halves of the float go in one function 16 request, because the device refuses a write
    // that covers only part of a row.
    const auto written = line.master.writeRegisters(reg, words);
    QVERIFY2(succeeded(written), qPrintable(failureText(written)));
    QTRY_VERIFY2(toldWritten(line, QStringLiteral("-- device 5 register %1 %2").arg(reg).arg(told)),
                 line.device.standardError().constData());
    // Kept as written: the same words come back, and the other rows still hold their start value.
    const QVector<quint16> after = registersOf(line.master.readHolding(20, 8));
    // The words are compared, not the floats, so the bits must come back exactly. Register 24, for
    // example, is at index 4 of the block read from 20. If the read failed, the block is empty and
    // this comparison stops the test before any at() below.
    QCOMPARE(after.mid(reg - 20, 2), words);
    const char *const orders[] = {"ABCD", "CDAB", "BADC", "DCBA"};
    for (int k = 0; k < 4; ++k) {
        // Leaves out the row just written; the other three must still show 25.
        if (20 + 2 * k != reg)
            QCOMPARE(*ModbusPeers::floatFromRegisters(QLatin1String(orders[k]), after.at(2 * k), after.at(2 * k + 1)),
                     k == 3 ? 11.5f : 25.0f);
    }
}

void TestDeviceLibmodbus::writesAreKeptAsTheRowsDeclare()
{
    DeviceWithMaster line;
    QVERIFY2(line.start(paramArgs({QStringLiteral("--verbose")}), 5), qPrintable(line.error));

    // Function 6 on a 16-bit row.
    QVERIFY(succeeded(line.master.writeRegister(10, 12345)));
    QTRY_VERIFY2(toldWritten(line, QStringLiteral("-- device 5 register 10 (频率, uint16) := 123.45 Hz")),
                 line.device.standardError().constData());
    // One function 16 over four rows: an int16, a uint32 (high word first) and an int32 CDAB.
    const QVector<quint16> position = *ModbusPeers::registersFromInt32(-123456);
    // Registers 10 to 15 in order. The words 1 and 2 make 1 × 65536 + 2 = 65538. The int32 row is
    // CDAB, so its low word goes first: -123456 is 0xFFFE1DC0, sent as 0x1DC0 and then 0xFFFE.
    const QVector<quint16> words{12345, quint16(qint16(-7)), 1, 2, position[1], position[0]};
    const auto written = line.master.writeRegisters(10, words);
    QVERIFY2(succeeded(written), qPrintable(failureText(written)));
    for (const char *told : {"register 10 (频率, uint16) := 123.45 Hz", "register 11 (偏置, int16) := -7",
                             "register 12 (计数, uint32 ABCD) := 65538", "register 14 (位置, int32 CDAB) := -123.456 mm"})
        QTRY_VERIFY2(toldWritten(line, QString::fromUtf8(told)), line.device.standardError().constData());
    // Compares raw words, so scaling and signs in the told texts above cannot hide a register that
    // was stored differently.
    QCOMPARE(registersOf(line.master.readHolding(10, 6)), words);
    // A row declared writeFunc="16" takes function 16 (function 6 there is refused, below).
    QVERIFY(succeeded(line.master.writeRegisters(28, {3})));
    QCOMPARE(registersOf(line.master.readHolding(28, 1)), QVector<quint16>{3});
}

void TestDeviceLibmodbus::refusedRequestsChangeNothing_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("start");
    QTest::addColumn<QVector<quint16>>("values"); // the words written; for a read, its count
    QTest::addColumn<int>("expectedErrno");

    const int address = ModbusPeers::illegalDataAddress();
    const int value = ModbusPeers::illegalDataValue();
    // Registers 16 to 19 are a gap between the parameter rows. The value to write does not matter
    // in these rows, as the address alone decides.
    QTest::newRow("function 6 where no row is") << "single" << 16 << QVector<quint16>{1} << address;
    QTest::newRow("function 6 on a float's first half") << "single" << 20 << QVector<quint16>{1} << address;
    QTest::newRow("function 6 on a float's second half") << "single" << 21 << QVector<quint16>{1} << address;
    // Register 100 is readable through the polled page, but only parameter rows can be written, so
    // the address counts as illegal.
    QTest::newRow("function 6 on a polled register") << "single" << 100 << QVector<quint16>{1} << address;
    // Here a row does exist at the address. What is refused is the function, so the code differs
    // from that of a missing row.
    QTest::newRow("function 6 on a writeFunc=16 row") << "single" << 28 << QVector<quint16>{3}
                                                      << ModbusPeers::illegalFunction();
    QTest::newRow("function 16, half a float") << "multiple" << 20 << QVector<quint16>{1} << address;
    // Registers 21 and 22 both belong to rows, but they are the second half of one float and the
    // first half of the next, so neither row would be written whole.
    QTest::newRow("function 16 across two floats' halves") << "multiple" << 21 << QVector<quint16>{1, 2} << address;
    // Registers 28 and 30 have rows and 29 has none. One hole refuses the whole request, and 28
    // must keep its value.
    QTest::newRow("function 16 over a gap") << "multiple" << 28 << QVector<quint16>{2, 0, 7} << address;
    QTest::newRow("function 16 of 0 registers") << "multiple" << 10 << QVector<quint16>{} << value;
    QTest::newRow("function 3 over a gap") << "read" << 28 << QVector<quint16>(3) << address;
    // Register 30 has a row and 31 does not. The last check of the test reads 30 alone to show
    // that it is served.
    QTest::newRow("function 3 past the rows") << "read" << 30 << QVector<quint16>(2) << address;
    QTest::newRow("function 3 of 0 registers") << "read" << 10 << QVector<quint16>() << value;
    QTest::newRow("function 4") << "input" << 10 << QVector<quint16>(1) << ModbusPeers::illegalFunction();
}

void TestDeviceLibmodbus::refusedRequestsChangeNothing()
{
    QFETCH(QString, call);
    QFETCH(int, start);
    QFETCH(QVector<quint16>, values);
    QFETCH(int, expectedErrno);

    DeviceWithMaster line;
    QVERIFY2(line.start(paramArgs(), 5), qPrintable(line.error));
    // Nine registers: the four floats at 20 to 27 and the option row at 28. The size check matters
    // because two failed reads would both be empty and compare equal at the end.
    const QVector<quint16> gains = registersOf(line.master.readHolding(20, 9));
    QCOMPARE(gains.size(), 9);

    ModbusMaster::Result failed;
    if (call == QLatin1String("single"))
        failed = line.master.writeRegister(start, values.at(0));
    else if (call == QLatin1String("multiple"))
        failed = line.master.writeRegisters(start, values);
    else if (call == QLatin1String("read"))
        failed = line.master.readHolding(start, int(values.size()));
    else
        failed = line.master.readInput(start, int(values.size()));
    QVERIFY(!succeeded(failed));
    QCOMPARE(failureText(failed), errorText(expectedErrno));
    QCOMPARE(registersOf(line.master.readHolding(20, 9)), gains);
    QCOMPARE(registersOf(line.master.readHolding(30, 1)).size(), 1);
}

// A read-only row's registers refuse writes of either function with 02, and the device tells and
// counts each refusal, so a test of the tool can show it sent none.
void TestDeviceLibmodbus::readOnlyRegistersRefuseWrites()
{
    // Read-only rows are not in the shared config, so this test writes its own. The folder must
    // outlive the device that reads from it.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("config.xml")));
    QVERIFY(dir.isValid() && file.open(QIODevice::WriteOnly));
    file.write(configXml(R"(    <PAGE caption="A" protocol="MODBUS" equAddr="5">
      <ITEM caption="version" hint="" addr="10" readOnly="1"/>
      <ITEM caption="hours" hint="" addr="11" dataType="uint32" readOnly="1"/>
      <ITEM caption="set" hint="" addr="13"/>
    </PAGE>
)"));
    // Closing flushes the buffered text to disk; the device started below would otherwise find an
    // empty or partial config.
    file.close();
    DeviceWithMaster line;
    QVERIFY2(line.start({QStringLiteral("--config"), file.fileName(), QStringLiteral("--verbose"),
                         QStringLiteral("--stats")},
                        5),
             qPrintable(line.error));
    // Register 10 is the first read-only row, 11 and 12 are the uint32 one, and 13 is the writable
    // one.
    const QVector<quint16> before = registersOf(line.master.readHolding(10, 4));
    QCOMPARE(before.size(), 4);

    const int address = ModbusPeers::illegalDataAddress();
    const ModbusMaster::Result single = line.master.writeRegister(10, 1);
    QCOMPARE(failureText(single), errorText(address));
    // Writes both registers of the uint32 row, so the refusal can only come from the row being
    // read-only and not from half a row being written.
    const ModbusMaster::Result multiple = line.master.writeRegisters(11, {0, 1});
    QCOMPARE(failureText(multiple), errorText(address));
    // Must come before the write to 13 below, which changes the last of these four registers.
    QCOMPARE(registersOf(line.master.readHolding(10, 4)), before);
    QVERIFY(succeeded(line.master.writeRegister(13, 7)));

    // Ending the process first means that its error output is complete when it is read, including
    // the statistics line searched for below.
    QCOMPARE(line.device.stop(SIGTERM), 0);
    const QByteArray log = line.device.standardError();
    QVERIFY2(log.contains("-- write refused: device 5 register 10 (version) is read-only"), log.constData());
    QVERIFY2(log.contains("-- write refused: device 5 register 11 (hours) is read-only"), log.constData());
    const auto stats = LineStats::find(log);
    QVERIFY2(stats, log.constData());
    // One for each refused request; the accepted write to register 13 adds nothing.
    QCOMPARE(stats->refusedWrites, 2);
}

QTEST_GUILESS_MAIN(TestDeviceLibmodbus)
#include "test_device_libmodbus.moc"
