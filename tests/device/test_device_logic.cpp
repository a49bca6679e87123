// The device's logic without its pty: ASCII replies, register values, MODBUS
// responses, frame detection on the byte stream, reply timing, line noise,
// counts of what was sent, options.

#include "ConfigReader.h"
#include "ConfigXml.h"
#include "DeviceFixture.h"
#include "DeviceOptions.h"
#include "LineNoise.h"
#include "LineStats.h"
#include "Modbus.h"
#include "ParamCommands.h"
#include "VirtualDevice.h"

#include <QtTest>

#include <cmath>

namespace {

// A fault ends the whole program through qFatal, because no test here could say anything useful on
// a broken fixture. Each call parses anew, so tests share no config object.
DeviceConfig fixtureConfig()
{
    const ConfigReadResult result = readConfig(deviceFixtureXml());
    if (result.fault)
        qFatal("fixture config: %s", qPrintable(result.fault->message));
    return result.config;
}

// Builds an eight-byte frame with the high byte of each field first: request(7, 3, 100, 2) is 07
// 03 00 64 00 02 plus two CRC bytes. For function 6 the last field is the value to write instead
// of a count.
QByteArray request(quint8 slave, quint8 function, quint16 start, quint16 count)
{
    const char body[] = {char(slave), char(function), char(start >> 8), char(start & 0xFF),
                         char(count >> 8), char(count & 0xFF)};
    return withModbusCrc(QByteArray(body, sizeof body));
}

// The top bit of the function byte marks an exception, so a refused function 3 comes back as 0x83:
// exception(7, 3, 2) is 07 83 02 plus the CRC.
QByteArray exception(quint8 slave, quint8 function, quint8 code)
{
    const char body[] = {char(slave), char(function | 0x80), char(code)};
    return withModbusCrc(QByteArray(body, sizeof body));
}

// A chunk of input as it would arrive on the line, with its time, so that pauses can be tested
// without waiting for them.
struct Piece
{
    // Relative to the start of the test row; framing() adds an offset of 1000 ms.
    qint64 atMs;
    QByteArray bytes;
};

// Turns each unit into one string so that a failed comparison prints the texts. For an overlong
// unit only the fact is kept, as its bytes are not part of what the tests expect.
QStringList describeUnits(const QVector<RxFramer::Unit> &units)
{
    QStringList out;
    for (const RxFramer::Unit &unit : units) {
        switch (unit.kind) {
        case RxFramer::Kind::Line:
            out.append(QStringLiteral("line ") + QString::fromLatin1(unit.bytes));
            break;
        case RxFramer::Kind::Request:
            out.append(QStringLiteral("request ") + QString::fromLatin1(unit.bytes.toHex()));
            break;
        case RxFramer::Kind::Overlong:
            out.append(QStringLiteral("overlong"));
            break;
        }
    }
    return out;
}

// Has to give the same text as the Request case in describeUnits, or correct frames would compare
// as different.
QString requestText(const QByteArray &bytes)
{
    return QStringLiteral("request ") + QString::fromLatin1(bytes.toHex());
}

} // namespace

// Lets QTest store these types in data columns and fetch them back by type.
Q_DECLARE_METATYPE(QList<Piece>)
Q_DECLARE_METATYPE(QVector<ReplyPart>)

class TestDeviceLogic : public QObject
{
    Q_OBJECT

private slots:
    void asciiReplies_data();
    void asciiReplies();
    void setStoresWhatGetReturns();

    void registerMap_data();
    void registerMap();
    void simulatedValuesStayPlausible_data();
    void simulatedValuesStayPlausible();
    void simulatedValuesClamp_data();
    void simulatedValuesClamp();

    void readResponseCarriesRegisterValues();
    void modbusExceptions_data();
    void modbusExceptions();

    void framing_data();
    void framing();
    void mixedChunkGetsBothReplies();
    void corruptsEveryNthModbusResponse();
    void writesCoverEveryRowTheyTouchWhole();

    void replyTiming_data();
    void replyTiming();

    void noiseBurstsAreNeverData();
    void noiseIsRepeatableBySeed();
    void noiseGuard_data();
    void noiseGuard();
    void statsCountAnswersByKind();
    void writesOutsideLimitsAreCounted_data();
    void writesOutsideLimitsAreCounted();
    void registerWritesOutsideLimitsAreCounted_data();
    void registerWritesOutsideLimitsAreCounted();
    void parameterAnswersAreNoPollAnswers();
    void strictDeviceRefusesWrites_data();
    void strictDeviceRefusesWrites();

    void options_data();
    void options();
};

void TestDeviceLogic::asciiReplies_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("reply");

    // A recognised write or fixed command gets OK and a read gets its value; a line that matches
    // nothing gets ERR, not silence.
    const QByteArray ok = "OK\r\n";
    const QByteArray err = "ERR\r\n";
    // An address that was not written yet reads as ten times itself: 1 gives 10, 16 gives 160 and
    // -3 gives -30.
    QTest::newRow("get") << QByteArray("$GETP=1#") << QByteArray("$1=10\r\n");
    QTest::newRow("get, hex addr in config") << QByteArray("$GETP=16#") << QByteArray("$16=160\r\n");
    QTest::newRow("get, negative addr") << QByteArray("$GETP=-3#") << QByteArray("$-3=-30\r\n");
    QTest::newRow("get, second page") << QByteArray("$GETP=40#") << QByteArray("$40=400\r\n");
    QTest::newRow("get, unknown addr") << QByteArray("$GETP=2#") << err;
    // Hex is accepted in the config's addr but not in a command, which has to give this address as
    // 16.
    QTest::newRow("get, addr not decimal") << QByteArray("$GETP=0x10#") << err;
    QTest::newRow("get, no addr") << QByteArray("$GETP=#") << err;
    QTest::newRow("get, no #") << QByteArray("$GETP=1") << err;
    // The digits are valid but do not fit a 32-bit address. The answer must be ERR and not the
    // value of some wrapped address.
    QTest::newRow("get, addr overflows") << QByteArray("$GETP=99999999999#") << err;
    QTest::newRow("get, lower case") << QByteArray("$getp=1#") << err;
    QTest::newRow("set") << QByteArray("$SETP=1,5#") << ok;
    QTest::newRow("set, unknown addr") << QByteArray("$SETP=2,5#") << err;
    QTest::newRow("set, no comma") << QByteArray("$SETP=1#") << err;
    QTest::newRow("set, empty value") << QByteArray("$SETP=1,#") << err;
    QTest::newRow("set, no #") << QByteArray("$SETP=1,5") << err;
    QTest::newRow("fixed") << QByteArray("$VER#") << ok;
    // The letter case of the command counts, although the [NOW] token in the config is recognised
    // in several cases.
    QTest::newRow("fixed, other case") << QByteArray("$ver#") << err;
    // The token stands for whatever text the sender puts there, so the command matches by the
    // literal parts around it.
    QTest::newRow("fixed, [now] replaced by a date")
        << QByteArray("$TIME=2024/05/01 12:00:00#") << ok;
    QTest::newRow("fixed, [now] part missing its #") << QByteArray("$TIME=2024/05/01 12:00:00") << err;
    // The second token takes "x", so the replaced text need not be a date. What must be present is
    // the comma between the two tokens.
    QTest::newRow("fixed, two tokens") << QByteArray("$LOG=2024/01/01,x#") << ok;
    QTest::newRow("fixed, two tokens, literal between missing") << QByteArray("$LOG=2024/01/01#") << err;
    // No row has the address 999, yet the line is answered OK because a fixed command has exactly
    // this text. The fixed commands must therefore be considered before a failed read is answered
    // with ERR.
    QTest::newRow("fixed, shaped like a read of an unknown addr") << QByteArray("$GETP=999#") << ok;
    QTest::newRow("fixed, without $") << QByteArray("AT+RST") << ok;
    QTest::newRow("garbage") << QByteArray("hello") << err;
    QTest::newRow("empty line") << QByteArray() << err;
    // The length is passed because the text starts with a zero byte: 2 bytes of noise and 8 of
    // command. A "$" command inside a line does not count, only one at its start.
    QTest::newRow("binary") << QByteArray("\x00\xff$GETP=1#", 10) << err;
}

void TestDeviceLogic::asciiReplies()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, reply);
    // Each row gets a fresh responder, as a SETP changes what later reads return.
    ParamResponder params(fixtureConfig());
    QCOMPARE(params.reply(line), reply);
}

void TestDeviceLogic::setStoresWhatGetReturns()
{
    ParamResponder params(fixtureConfig());
    // Everything after the first comma up to the final "#" is the value, commas and "#" included.
    const QByteArray value = "12.5,x#y";
    // The line is "$SETP=16,12.5,x#y#": the first comma ends the address and the last "#" ends the
    // value, which leaves "12.5,x#y".
    QCOMPARE(params.reply("$SETP=16," + value + '#'), QByteArray("OK\r\n"));
    const QByteArray reply = params.reply("$GETP=16#");
    QCOMPARE(reply, QByteArray("$16=12.5,x#y\r\n"));
    // The reply reads back in the window as the value that was written.
    QCOMPARE(parseReply(chunkReplyText(reply)), std::optional<QString>(QString::fromLatin1(value)));

    // The write to 16 left another address at its start value. The refused write to 2 below must
    // not create that address either, so reading it still fails.
    QCOMPARE(params.reply("$GETP=1#"), QByteArray("$1=10\r\n"));
    QCOMPARE(params.reply("$SETP=2,7#"), QByteArray("ERR\r\n"));
    QCOMPARE(params.reply("$GETP=2#"), QByteArray("ERR\r\n"));

    // The window's own command texts, minus the line end the framer strips.
    const QByteArray written = writeParamCommand(-3, QStringLiteral("温度")).toUtf8().chopped(2);
    // A negative address and text outside ASCII go through as UTF-8 bytes, and chopped(2) takes
    // off the CR LF at the end of the command.
    QCOMPARE(params.reply(written), QByteArray("OK\r\n"));
    QCOMPARE(parseReply(chunkReplyText(params.reply(readParamCommand(-3).toUtf8().chopped(2)))),
             std::optional<QString>(QStringLiteral("温度")));
}

// The border registers on both sides of each window are listed, because a window off by one would
// show there first.
void TestDeviceLogic::registerMap_data()
{
    QTest::addColumn<int>("slave");
    QTest::addColumn<int>("reg");
    QTest::addColumn<QString>("expect"); // "row", "zero" or "unreadable"

    QTest::newRow("7: row at window start") << 7 << 0 << "row";
    QTest::newRow("7: row") << 7 << 1 << "row";
    QTest::newRow("7: window without row") << 7 << 2 << "zero";
    QTest::newRow("7: row at window end") << 7 << 3 << "row";
    QTest::newRow("7: just past the window") << 7 << 4 << "unreadable";
    QTest::newRow("7: just before second window") << 7 << 99 << "unreadable";
    QTest::newRow("7: second window row") << 7 << 100 << "row";
    QTest::newRow("7: second window without row") << 7 << 101 << "zero";
    QTest::newRow("7: past second window") << 7 << 102 << "unreadable";
    // Register 10 exists for slave 12 only. Windows are looked up per slave, so the same number
    // means nothing for slave 7.
    QTest::newRow("7: another slave's register") << 7 << 10 << "unreadable";
    QTest::newRow("12: its one register") << 12 << 10 << "row";
    QTest::newRow("12: slave 7's register") << 12 << 0 << "unreadable";
    QTest::newRow("9: page is not MODBUS") << 9 << 0 << "unreadable";
    QTest::newRow("9: row of the non-MODBUS page") << 9 << 200 << "unreadable";
}

void TestDeviceLogic::registerMap()
{
    QFETCH(int, slave);
    QFETCH(int, reg);
    QFETCH(QString, expect);

    const RegisterBank bank(fixtureConfig());
    // Slave 7 has two pages but is listed once, and slave 9 is missing because its page has
    // another protocol.
    QCOMPARE(bank.servedSlaves(), (QList<quint8>{7, 12}));
    // Whether a register is readable must not depend on time, so the same answer is asked for at
    // the start, after 17 s and after an hour.
    for (const double t : {0.0, 17.0, 3600.5}) {
        const auto value = bank.value(quint8(slave), reg, t);
        // An empty optional means that the register cannot be read at all, which is different from
        // a readable register that holds 0.
        if (expect == QLatin1String("unreadable")) {
            QVERIFY(!value);
        } else if (expect == QLatin1String("zero")) {
            QCOMPARE(value, std::optional<quint16>(0));
        } else {
            QVERIFY(value);
            // Zero is a fair sign of a missing row, since the fixture's rows stay well above it in
            // raw terms. The lowest is slave 12's: shown values of 20 to 30 with offset 5 and
            // factor 2 give a raw 5 to 10.
            QVERIFY2(*value != 0, "a row reads a live value");
        }
    }
}

void TestDeviceLogic::simulatedValuesStayPlausible_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("constA");
    QTest::addColumn<QString>("constM");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");

    // The raw value is shown / factor - offset: 19 ℃ needs 19 / 0.1 + 400 = 590 and 25 ℃ needs
    // 650.
    QTest::newRow("temperature, offset raw") << "℃" << "-400" << "0.1" << 19.0 << 25.0;
    QTest::newRow("temperature, plain") << "°C" << "0" << "0.1" << 19.0 << 25.0;
    QTest::newRow("humidity") << "%RH" << "0" << "0.1" << 40.0 << 60.0;
    QTest::newRow("supply voltage") << "V" << "0" << "0.01" << 11.5 << 12.5;
    QTest::newRow("loop current") << "mA" << "0" << "0.001" << 8.0 << 16.0;
    QTest::newRow("no unit") << "" << "0" << "1" << 20.0 << 30.0;
    // A factor of 2 leaves only the raw values 5 to 10 for 20 to 30, so rounding moves the shown
    // value by up to 1. This is the row that needs the slack most.
    QTest::newRow("unknown unit, coarse factor") << "rpm" << "5" << "2" << 20.0 << 30.0;
}

void TestDeviceLogic::simulatedValuesStayPlausible()
{
    QFETCH(QString, unit);
    QFETCH(QString, constA);
    QFETCH(QString, constM);
    QFETCH(double, low);
    QFETCH(double, high);

    const auto scaling = parseScaling(constA, constM);
    QVERIFY(scaling);
    // Rounding to a whole raw step may overshoot by half a step.
    const double slack = std::fabs(scaling->m) / 2 + 1e-9;
    // The signal is derived from the register number as well as the unit, so several registers are
    // tried to see that each one keeps to the range of its unit.
    for (const qint32 reg : {0, 5, 101}) {
        const SimulatedSignal signal = signalForRow(reg, unit);
        // The two start at the opposite ends, so that the samples pull them apart. A signal that
        // stood still would end with almost no span.
        double seenLow = high;
        double seenHigh = low;
        // Ten minutes in half-second steps. A half is exact in binary, so the loop does reach t =
        // 600.
        for (double t = 0; t <= 600; t += 0.5) {
            // The scaling applied by hand, the inverse of what the simulation did to get the raw
            // value.
            const double shown = (simulatedRaw(signal, scaling, t) + scaling->a) * scaling->m;
            QVERIFY2(shown >= low - slack && shown <= high + slack,
                     qPrintable(QStringLiteral("reg %1 at t=%2 shows %3").arg(reg).arg(t).arg(shown)));
            seenLow = qMin(seenLow, shown);
            seenHigh = qMax(seenHigh, shown);
        }
        // It moves, and over ten minutes through most of its range.
        QVERIFY2(seenHigh - seenLow > 0.8 * (high - low),
                 qPrintable(QStringLiteral("reg %1 only spans %2..%3").arg(reg).arg(seenLow).arg(seenHigh)));
    }
}

void TestDeviceLogic::simulatedValuesClamp_data()
{
    QTest::addColumn<QString>("constA");
    QTest::addColumn<QString>("constM");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");

    // Shown values of 20 to 30 would need a raw 100020 to 100030. That has to stop at 65535 and
    // must not wrap to a plausible small number.
    QTest::newRow("needs more than 16 bits") << "-100000" << "1" << 65535 << 65535;
    // Here the raw value would be -80 to -70, which an unsigned register cannot hold, so it stays
    // at 0.
    QTest::newRow("needs a negative raw") << "100" << "1" << 0 << 0;
    QTest::newRow("negative factor") << "0" << "-1" << 0 << 0;
    // A factor of 0 cannot be divided by. The raw value is then the signal itself, 20 to 30 for a
    // row without a unit.
    QTest::newRow("factor zero: raw follows the signal") << "0" << "0" << 20 << 30;
    QTest::newRow("factor unparsable: raw follows the signal") << "0" << "abc" << 20 << 30;
}

void TestDeviceLogic::simulatedValuesClamp()
{
    QFETCH(QString, constA);
    QFETCH(QString, constM);
    QFETCH(int, low);
    QFETCH(int, high);

    const SimulatedSignal signal = signalForRow(3, QString());
    // Not checked for a value, unlike in the test above: for the factor "abc" the empty result
    // itself is handed on, and simulatedRaw has to cope with it.
    const auto scaling = parseScaling(constA, constM);
    for (double t = 0; t <= 120; t += 1) {
        const int raw = simulatedRaw(signal, scaling, t);
        QVERIFY2(raw >= low && raw <= high, qPrintable(QStringLiteral("t=%1 raw %2").arg(t).arg(raw)));
    }
}

void TestDeviceLogic::readResponseCarriesRegisterValues()
{
    const RegisterBank bank(fixtureConfig());
    // The response and the single values must be taken at the same t, because the signals move
    // with it.
    const double t = 42.25;
    const QByteArray response = bank.respond(request(7, 3, 0, 4), t);
    // Read back with the window's parser.
    const auto values = parseReadHoldingResponse(response, 7, 4);
    QVERIFY(values);
    for (int reg = 0; reg < 4; ++reg)
        QCOMPARE(values->at(reg), *bank.value(7, reg, t));
    // The register without a row is sent as 0 in its place, so the values after it keep their
    // positions.
    QCOMPARE(values->at(2), quint16(0));

    const auto far = parseReadHoldingResponse(bank.respond(request(12, 3, 10, 1), t), 12, 1);
    QVERIFY(far);
    QCOMPARE(far->at(0), *bank.value(12, 10, t));
}

void TestDeviceLogic::modbusExceptions_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("response");

    QTest::newRow("past the window") << request(7, 3, 4, 1) << exception(7, 3, 0x02);
    QTest::newRow("crosses the window end") << request(7, 3, 3, 2) << exception(7, 3, 0x02);
    // Registers 2 to 100: both ends are readable but those between the windows are not, so
    // checking only the first and last register would wrongly allow it.
    QTest::newRow("spans the gap between windows") << request(7, 3, 2, 99) << exception(7, 3, 0x02);
    // The range runs past 65535. If the sum wrapped in 16 bits, the second register would be 0,
    // which slave 7 does serve.
    QTest::newRow("top of the register space") << request(7, 3, 0xFFFF, 2) << exception(7, 3, 0x02);
    QTest::newRow("count 0") << request(7, 3, 0, 0) << exception(7, 3, 0x03);
    // A read may ask for at most 125 registers. The range also runs past the window, so code 03
    // instead of 02 shows that the count is checked before the address.
    QTest::newRow("count 126") << request(7, 3, 0, 126) << exception(7, 3, 0x03);
    QTest::newRow("read input registers") << request(7, 4, 0, 1) << exception(7, 4, 0x01);
    QTest::newRow("write single register") << request(12, 6, 10, 1) << exception(12, 6, 0x01);
    // On a shared line a slave stays silent for requests to other ids, so the expected response is
    // empty and not an exception.
    QTest::newRow("slave not served") << request(9, 3, 0, 1) << QByteArray();
    QTest::newRow("broadcast") << request(0, 3, 0, 1) << QByteArray();
    // Seven of eight bytes, with the last CRC byte missing. A frame that is not complete gets no
    // answer.
    QTest::newRow("short frame") << request(7, 3, 0, 1).left(7) << QByteArray();
}

void TestDeviceLogic::modbusExceptions()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, response);
    const RegisterBank bank(fixtureConfig());
    // Compared as hex text so that a failure prints the frames in readable form.
    QCOMPARE(bank.respond(request, 0).toHex(' '), response.toHex(' '));
}

void TestDeviceLogic::framing_data()
{
    QTest::addColumn<QList<Piece>>("pieces");
    QTest::addColumn<QStringList>("units");

    const QByteArray read7 = request(7, 3, 0, 4);
    const QByteArray read12 = request(12, 3, 10, 1);
    QByteArray badCrc = read7;
    // Index 7 is the last CRC byte; one flipped bit leaves the frame well formed apart from its
    // checksum.
    badCrc[7] = char(badCrc.at(7) ^ 0x01);
    const QByteArray longLine = '$' + QByteArray(RxFramer::kMaxLine + 50, 'A');

    QTest::newRow("line in one piece") << QList<Piece>{{0, "$GETP=1#\r\n"}} << QStringList{"line $GETP=1#"};
    // A line that began with "$" has no time limit: it survives pauses of 500 and 1500 ms, and the
    // late LF only completes it.
    QTest::newRow("line in pieces, long pauses, CR and LF apart")
        << QList<Piece>{{0, "$GE"}, {500, "TP=1#\r"}, {2000, "\n"}} << QStringList{"line $GETP=1#"};
    QTest::newRow("two lines and a request in one chunk")
        << QList<Piece>{{0, "$VER#\r\nhello\r\n" + read7}}
        << QStringList{"line $VER#", "line hello", requestText(read7)};
    QTest::newRow("request") << QList<Piece>{{0, read12}} << QStringList{requestText(read12)};
    // Pauses of 40 ms are short enough for the pieces to be joined into one frame.
    QTest::newRow("request in pieces within the silence")
        << QList<Piece>{{0, read7.left(3)}, {40, read7.mid(3, 3)}, {80, read7.mid(6)}}
        << QStringList{requestText(read7)};
    // After a silence of 100 ms the first four bytes are dropped. The other half is then no frame
    // by itself, and another 100 ms clear it before the whole request arrives.
    QTest::newRow("request broken by silence, then a whole one")
        << QList<Piece>{{0, read7.left(4)}, {100, read7.mid(4)}, {200, read7}} << QStringList{requestText(read7)};
    QTest::newRow("noise in front of a request") << QList<Piece>{{0, "\x00\xff\x07\x03" + read7}}
                                                  << QStringList{requestText(read7)};
    // The eight bad bytes must be skipped without waiting for a pause, or the request right behind
    // them would be lost.
    QTest::newRow("bad CRC, then a request in the same chunk")
        << QList<Piece>{{0, badCrc + read12}} << QStringList{requestText(read12)};
    QTest::newRow("bad CRC, then a request after a pause")
        << QList<Piece>{{0, badCrc}, {300, read7}} << QStringList{requestText(read7)};
    // The framer knows which slaves are served. A frame for slave 9 gives no unit, and its bytes
    // must not hold up the request that follows 10 ms later.
    QTest::newRow("request to a slave not served is noise")
        << QList<Piece>{{0, request(9, 3, 0, 1)}, {10, read7}} << QStringList{requestText(read7)};
    // "hel" is gone after 100 ms of silence, which leaves "lo" as the line. "$GE" waits through
    // 200 ms and is completed.
    QTest::newRow("noise is cleared by silence, a $ line is not")
        << QList<Piece>{{0, "hel"}, {100, "lo\r\n$GE"}, {300, "TP=1#\r\n"}}
        << QStringList{"line lo", "line $GETP=1#"};
    // The overlong unit is given once, and "more" still belongs to that line. Bytes are dropped up
    // to its CR LF, and the next line is read normally.
    QTest::newRow("overlong line, then the next line")
        << QList<Piece>{{0, longLine}, {10, "more\r\n$GETP=1#\r\n"}} << QStringList{"overlong", "line $GETP=1#"};
    // The LF that comes in the next chunk ends the overlong line together with its CR, so it gives
    // no empty line of its own.
    QTest::newRow("overlong line, its CR LF split")
        << QList<Piece>{{0, longLine + '\r'}, {10, "\n$VER#\r\n"}} << QStringList{"overlong", "line $VER#"};
    // Three registers from 10: 7 bytes up to and including the byte count, 6 of data and 2 of CRC,
    // 15 in total.
    const QByteArray write12 = withModbusCrc(QByteArray::fromHex("0c10000a000306000100020003"));
    QTest::newRow("function 16 request, 9 bytes plus its count")
        << QList<Piece>{{0, write12 + read7}} << QStringList{requestText(write12), requestText(read7)};
    // The byte count is at index 6, so after the first five bytes the length of the frame is not
    // yet known and the framer has to wait.
    QTest::newRow("function 16 request in pieces, cut before its count")
        << QList<Piece>{{0, write12.left(5)}, {40, write12.mid(5, 6)}, {80, write12.mid(11)}}
        << QStringList{requestText(write12)};
    // With a byte count of 4 instead of 6 the frame would end after 13 bytes, where the CRC does
    // not fit. The bytes are dropped and the read that follows is still found.
    QTest::newRow("function 16 request with a count too short for its CRC")
        << QList<Piece>{{0, write12.left(6) + char(4) + write12.mid(7)}, {10, read12}} << QStringList{requestText(read12)};
    // Bytes that arrive after the overlong unit are dropped as well, "yyy" included. Silence ends
    // that state, so a request can be found without any CR LF first.
    QTest::newRow("overlong noise, then silence, then a request")
        << QList<Piece>{{0, QByteArray(RxFramer::kMaxLine + 1, 'x')}, {10, "yyy"}, {200, read7}}
        << QStringList{"overlong", requestText(read7)};
}

void TestDeviceLogic::framing()
{
    QFETCH(QList<Piece>, pieces);
    QFETCH(QStringList, units);

    RxFramer framer({7, 12});
    QStringList seen;
    // The time is passed in and the framer reads no clock here, which makes the pauses exact. The
    // units of one row are collected over its pieces, so the row checks their order but not which
    // piece completed them.
    for (const Piece &piece : pieces)
        seen += describeUnits(framer.feed(piece.bytes, 1000 + piece.atMs));
    QCOMPARE(seen, units);
    // However much arrives without a line end, what the framer holds back stays bounded.
    QVERIFY(framer.pending().size() <= RxFramer::kMaxLine + 1);
}

void TestDeviceLogic::mixedChunkGetsBothReplies()
{
    VirtualDevice device(fixtureConfig());
    // The request is found between two text lines of the same chunk, and the replies come in the
    // order of the input, as a client that waits for each in turn needs.
    const QVector<QByteArray> replies = device.receive("$GETP=1#\r\n" + request(7, 3, 100, 2) + "$VER#\r\n", 0, 5);
    QCOMPARE(replies.size(), 3);
    QCOMPARE(replies.at(0), QByteArray("$1=10\r\n"));
    QVERIFY(parseReadHoldingResponse(replies.at(1), 7, 2));
    QCOMPARE(replies.at(2), QByteArray("OK\r\n"));
}

// Rows of two pages on one device share registers 10..11 in different ways; one page shows
// register 20 twice alike. A write must cover every row it touches whole, and each row it
// changes is told once with its own reading.
void TestDeviceLogic::writesCoverEveryRowTheyTouchWhole()
{
    const ConfigReadResult read = readConfig(R"(<?xml version="1.0" encoding="UTF-8"?>
<KAVREL appName="x" web="">
  <COMM Port="" Baud=""/>
  <NODE node1="" node2="" node3=""/>
  <GROUP_DYNC>
    <PAGE caption="A" protocol="MODBUS" equAddr="4">
      <ITEM caption="wide" hint="" addr="10" dataType="int32" byteOrder="CDAB"/>
      <ITEM caption="raw" hint="" addr="20"/>
      <ITEM caption="tenths" hint="" addr="20" constM="0.1"/>
    </PAGE>
    <PAGE caption="B" protocol="MODBUS" equAddr="4">
      <ITEM caption="low" hint="" addr="11" dataType="int16"/>
    </PAGE>
  </GROUP_DYNC>
  <GROUP_FIX/>
  <GROUP_AUTO/>
</KAVREL>
)");
    // The message is built even when there is no fault, so the optional is tested before it is
    // dereferenced.
    QVERIFY2(!read.fault, qPrintable(read.fault ? read.fault->message : QString()));
    VirtualDevice device(read.config);
    qint64 now = 0;
    // Adds the CRC, sends the frame alone and returns its reply. With no reply, value(0) gives an
    // empty array, which is how the broadcast below is checked.
    const auto send = [&](const QByteArray &body) {
        now += 1000; // each request on its own, after a pause
        const QVector<QByteArray> replies = device.receive(withModbusCrc(body), now, 0);
        return replies.value(0);
    };

    // Register 11 is the int16 row whole but half of the int32 row.
    QCOMPARE(send(QByteArray::fromHex("0406000bfffe")), exception(4, 6, 0x02));
    // Function 16 with one register fails for the same reason as function 6: what counts is how
    // much of the row is covered, not which function writes it.
    QCOMPARE(send(QByteArray::fromHex("0410000b000102fffe")), exception(4, 16, 0x02));
    QCOMPARE(device.takeNotes(), QStringList());
    QCOMPARE(device.paramRegisters().value(4, 11), std::optional<quint16>(0)); // 25 as int32 CDAB: 0x0019 0x0000
    // Both registers in one request: both rows are whole.
    QCOMPARE(send(QByteArray::fromHex("0410000a000204fffe0001")), withModbusCrc(QByteArray::fromHex("0410000a0002")));
    // The words 0xFFFE and 0x0001 in CDAB order are 0x0001FFFE = 131070, while register 11 by
    // itself is 1. Both rows are told, though they share a register.
    QCOMPARE(device.takeNotes(), (QStringList{QStringLiteral("-- device 4 register 10 (wide, int32 CDAB) := 131070"),
                                              QStringLiteral("-- device 4 register 11 (low, int16) := 1")}));
    QCOMPARE(device.paramRegisters().shown(4, 10), std::optional<double>(131070));
    // Two rows of one register, each told in its scaling; the start value is the first row's.
    QCOMPARE(device.paramRegisters().shown(4, 20), std::optional<double>(25));
    // 0x14 is register 20 and 0x37 is 55. A function 6 answer repeats the request, so both sides
    // of the comparison are the same frame.
    QCOMPARE(send(QByteArray::fromHex("040600140037")), withModbusCrc(QByteArray::fromHex("040600140037")));
    // Only the notes of this write are listed, because takeNotes hands over the earlier ones and
    // clears them.
    QCOMPARE(device.takeNotes(), (QStringList{QStringLiteral("-- device 4 register 20 (raw, uint16) := 55"),
                                              QStringLiteral("-- device 4 register 20 (tenths, uint16) := 5.5")}));
    // Broadcast is taken off the line and changes nothing.
    QCOMPARE(send(QByteArray::fromHex("000600140001")), QByteArray());
    // Still 55 and not the 1 that the broadcast carried.
    QCOMPARE(device.paramRegisters().value(4, 20), std::optional<quint16>(55));
}

void TestDeviceLogic::corruptsEveryNthModbusResponse()
{
    VirtualDevice device(fixtureConfig());
    device.setCorruptCrcEvery(3);
    // The device's own bank, used below to work out the unspoiled form of each response at the
    // same t = 0.
    const RegisterBank &bank = device.registers();
    // Each of these gets an answer, and the second and fifth get an exception, so exceptions are
    // shown to count towards the spoiled ones too.
    const QList<QByteArray> requests = {request(7, 3, 0, 4), request(7, 4, 0, 1), request(12, 3, 10, 1),
                                        request(7, 3, 100, 1), request(7, 3, 50, 1), request(7, 3, 0, 1)};
    qint64 now = 0;
    for (int n = 0; n < requests.size(); ++n) {
        // ASCII replies and unanswered requests do not count.
        QCOMPARE(device.receive("$GETP=1#\r\n", now += 100, 0).size(), 1);
        // Slave 9 is not served, so this gives no reply. If it or the text command counted, the
        // spoiled response would come earlier than the third.
        QVERIFY(device.receive(request(9, 3, 0, 1), now += 100, 0).isEmpty());

        const QVector<QByteArray> replies = device.receive(requests.at(n), now += 100, 0);
        QCOMPARE(replies.size(), 1);
        const QByteArray sound = bank.respond(requests.at(n), 0);
        // n starts at 0, so the responses at n = 2 and n = 5 are the spoiled ones.
        const bool corrupt = (n + 1) % 3 == 0;
        // Spoiling touches the last byte only. The rest stays equal, so a receiver can tell the
        // damage by the CRC alone.
        QCOMPARE(replies.at(0).chopped(1), sound.chopped(1));
        QCOMPARE(replies.at(0) == sound, !corrupt);
        QCOMPARE(hasSoundModbusCrc(replies.at(0).constData(), int(replies.at(0).size())), !corrupt);
    }
}

void TestDeviceLogic::replyTiming_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("split");
    QTest::addColumn<QVector<ReplyPart>>("parts");

    QTest::newRow("at once") << QByteArray("OK\r\n") << 0 << false << QVector<ReplyPart>{{0, "OK\r\n"}};
    QTest::newRow("delayed") << QByteArray("OK\r\n") << 30 << false << QVector<ReplyPart>{{30, "OK\r\n"}};
    // Four bytes are cut in half, and the second half follows 150 ms after the first.
    QTest::newRow("split") << QByteArray("OK\r\n") << 0 << true << QVector<ReplyPart>{{0, "OK"}, {150, "\r\n"}};
    // Seven bytes split into 3 and 4, the shorter half first. The delay moves both parts: 20 ms,
    // then 20 + 150 = 170 ms.
    QTest::newRow("split and delayed")
        << QByteArray("$1=10\r\n") << 20 << true << QVector<ReplyPart>{{20, "$1="}, {170, "10\r\n"}};
}

void TestDeviceLogic::replyTiming()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, delayMs);
    QFETCH(bool, split);
    QFETCH(QVector<ReplyPart>, parts);
    QCOMPARE(replyParts(reply, delayMs, split), parts);
    // The window takes a pause over 100 ms as the end of a chunk.
    if (split)
        QVERIFY(parts.at(1).offsetMs - parts.at(0).offsetMs > 100);
}

void TestDeviceLogic::noiseBurstsAreNeverData()
{
    const DeviceConfig config = fixtureConfig();
    const RegisterBank bank(config);
    const QList<qint32> params = {1, 16, -3, 40};
    // Four bursts a second with a fixed seed, so the 5000 draws are the same in each run and a
    // failure can be repeated.
    LineNoise noise(4, 1234, bank.servedSlaves(), params);
    // The value in such a reply is letters only, so it looks like an answer to a read but cannot
    // be mistaken for a number that a parameter holds.
    const QRegularExpression dollar(QStringLiteral("^\\$(-?\\d+)=[a-z]{1,8}\r\n$"));

    QHash<LineNoise::Kind, int> kinds;
    QSet<char> randomBytesSeen;
    double gapSum = 0;
    constexpr int kDraws = 5000;
    for (int i = 0; i < kDraws; ++i) {
        gapSum += double(noise.nextGapMs());
        const LineNoise::Burst burst = noise.next();
        const QByteArray &b = burst.bytes;
        ++kinds[burst.kind];
        const QByteArray shown = b.toHex(' ');
        // Whatever the window expects next, it must not take a burst for an answer.
        for (const quint8 slave : bank.servedSlaves())
            for (quint16 count = 1; count <= LineNoise::kMaxResponseRegisters + 1; ++count)
                QVERIFY2(!parseReadHoldingResponse(b, slave, count), shown.constData());
        // passesAsResponse is the noise generator's own test for such bytes. It has to agree with
        // the parser loop above that no burst would be taken as data.
        QVERIFY2(!noise.passesAsResponse(b), shown.constData());

        switch (burst.kind) {
        case LineNoise::Kind::RandomBytes:
            QVERIFY(b.size() >= 1 && b.size() <= LineNoise::kMaxRandomBytes);
            for (const char c : b)
                randomBytesSeen.insert(c);
            break;
        case LineNoise::Kind::DollarReply: {
            const QRegularExpressionMatch match = dollar.match(QString::fromLatin1(b));
            QVERIFY2(match.hasMatch(), b.constData());
            // The address is one of the real parameters, so the burst resembles an answer the
            // window could be waiting for.
            QVERIFY(params.contains(match.captured(1).toInt()));
            break;
        }
        case LineNoise::Kind::BrokenResponse:
            // Shaped like a read answer of a served slave; only the CRC is off.
            QVERIFY2(bank.serves(quint8(b.at(0))) && b.at(1) == 0x03, shown.constData());
            // Slave, function, byte count and two CRC bytes make 5, plus the data bytes. The
            // length is right, so nothing but the CRC gives the burst away.
            QCOMPARE(b.size(), 5 + quint8(b.at(2)));
            // A register takes two bytes, so an odd byte count would already betray the burst as
            // noise.
            QVERIFY(quint8(b.at(2)) % 2 == 0 && quint8(b.at(2)) <= 2 * LineNoise::kMaxResponseRegisters);
            QVERIFY2(!hasSoundModbusCrc(b.constData(), int(b.size())), shown.constData());
            break;
        }
    }
    // Loose lower bounds for the mix: more than 2500, 500 and 250 of the 5000 bursts. They catch a
    // kind that is hardly drawn without fixing the exact shares.
    QVERIFY(kinds.value(LineNoise::Kind::RandomBytes) > kDraws / 2);
    QVERIFY(kinds.value(LineNoise::Kind::DollarReply) > kDraws / 10);
    QVERIFY(kinds.value(LineNoise::Kind::BrokenResponse) > kDraws / 20);
    // These bytes mean something to a receiver: line ends, the start of a command, the served
    // slave ids and the read function. Random noise that left them out would be too easy to tell
    // apart.
    for (const char c : {'\0', '$', '\r', '\n', char(7), char(12), char(3)})
        QVERIFY2(randomBytesSeen.contains(c), QByteArray(1, c).toHex().constData());
    // 4 a second: 250 ms apart on average; the mean of 5000 draws lies well within 10 %.
    const double meanGap = gapSum / kDraws;
    QVERIFY2(meanGap > 225 && meanGap < 275, QByteArray::number(meanGap).constData());
}

void TestDeviceLogic::noiseIsRepeatableBySeed()
{
    const QList<quint8> slaves = {7, 12};
    // The first two differ in nothing, and the third only in its seed. The list of parameter
    // addresses is empty, which the generator has to accept as well.
    LineNoise first(10, 99, slaves, {});
    LineNoise second(10, 99, slaves, {});
    LineNoise other(10, 100, slaves, {});
    QByteArray a;
    QByteArray b;
    QByteArray c;
    for (int i = 0; i < 50; ++i) {
        // The second stream skips moments: the bursts still come in the same order.
        first.nextGapMs();
        // On every third pass the second generator draws three gaps where the first draws one. The
        // bursts can stay equal only if the gaps do not use up random numbers meant for the
        // bursts.
        if (i % 3 == 0) {
            second.nextGapMs();
            second.nextGapMs();
        }
        a += first.next().bytes;
        b += second.next().bytes;
        c += other.next().bytes;
    }
    QCOMPARE(a, b);
    QVERIFY(a != c);
}

void TestDeviceLogic::noiseGuard_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("passes");

    // A complete answer with two registers: slave 7, function 3, 4 data bytes with the values 1
    // and 2, and the CRC. The other rows each change one thing about such an answer.
    const QByteArray sound = withModbusCrc(QByteArray::fromHex("07030400010002"));
    QByteArray badCrc = sound;
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x01);
    QTest::newRow("sound answer of a served slave") << sound << true;
    QTest::newRow("the same from a slave not served") << withModbusCrc(QByteArray::fromHex("09030400010002")) << false;
    QTest::newRow("bad CRC") << badCrc << false;
    // A byte count of 6 calls for 11 bytes, but the frame is cut to 9, the length of an answer
    // with two registers.
    QTest::newRow("byte count disagrees with the length") << withModbusCrc(QByteArray::fromHex("070306000100020003")).left(9) << false;
    QTest::newRow("exception answer") << exception(7, 3, 2) << false;
    // The bytes are judged as a whole from the first one on; an answer further inside does not
    // pass.
    QTest::newRow("sound answer with a byte in front") << QByteArray(1, '\0') + sound << false;
}

void TestDeviceLogic::noiseGuard()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, passes);
    const LineNoise noise(1, 0, {7, 12}, {});
    QCOMPARE(noise.passesAsResponse(bytes), passes);
}

void TestDeviceLogic::statsCountAnswersByKind()
{
    VirtualDevice device(fixtureConfig());
    device.setCorruptCrcEvery(3);
    LineStats stats;
    qint64 now = 0;
    // Responses 3 and 6 get a spoiled CRC: an exception and a read.
    const QList<QByteArray> input = {"$GETP=1#\r\n",     request(7, 3, 0, 4), request(7, 3, 100, 2),
                                     request(7, 4, 0, 1), "nonsense\r\n",     request(12, 3, 10, 1),
                                     request(9, 3, 0, 1), request(7, 3, 0, 0), request(7, 3, 0, 1)};
    // The requests to slaves 7 and 12 get responses 1 to 6 in order, the two text lines get ASCII
    // replies, and the one to slave 9 gets none and adds to no count.
    for (const QByteArray &bytes : input)
        for (const DeviceReply &reply : device.answer(bytes, now += 100, 0))
            stats.countSent(reply);
    QCOMPARE(stats.asciiReplies, 2);
    QCOMPARE(stats.modbusResponses, 6);
    // The refused function 4 and the read of 0 registers. The first is also response 3 and
    // spoiled, so one response can add to two counts.
    QCOMPARE(stats.modbusExceptions, 2);
    QCOMPARE(stats.modbusCorrupted, 2);
    // Four reads were answered with data, but response 6 went out with a bad CRC, so only the
    // three a client could accept are counted.
    QCOMPARE(stats.modbusReadData, 3);

    stats.noiseBursts = 7;
    stats.noiseBytes = 81;
    // Larger than a signed 32-bit number can hold, so the seed must be written and read back as
    // unsigned.
    stats.noiseSeed = 4000000000u;
    // The line is found among other output, and comparing the text it gives again covers each
    // field that is written.
    const auto found = LineStats::find("-- client closed the line\n" + stats.line() + "\n");
    QVERIFY(found);
    QCOMPARE(found->line(), stats.line());
    // One misspelled key makes the line unreadable as a whole. That is better than a count
    // silently left at 0.
    QVERIFY(!LineStats::find(stats.line().replace("noise_bytes=", "noise_byte=")));
    QVERIFY(!LineStats::find("serialdesk-device: no stats here\n"));
}

void TestDeviceLogic::writesOutsideLimitsAreCounted_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("counted");
    // The limits belong to the range: with max="100", 100 is still inside.
    QTest::newRow("within min and max") << QByteArray("$SETP=1,100#") << false;
    QTest::newRow("above max") << QByteArray("$SETP=1,100.5#") << true;
    QTest::newRow("below min") << QByteArray("$SETP=1,-1#") << true;
    QTest::newRow("no number where a range holds") << QByteArray("$SETP=1,ten#") << true;
    // Options are compared as numbers, so "1.0" is the option 1.
    QTest::newRow("an option, written another way") << QByteArray("$SETP=16,1.0#") << false;
    QTest::newRow("not an option") << QByteArray("$SETP=16,2#") << true;
    QTest::newRow("a row without limits") << QByteArray("$SETP=40,-99999#") << false;
    QTest::newRow("a read is no write") << QByteArray("$GETP=1#") << false;
    // The device answers ERR and stores nothing, so there is no write to judge, whatever the
    // value.
    QTest::newRow("refused write: no row has the address") << QByteArray("$SETP=2,999#") << false;
}

void TestDeviceLogic::writesOutsideLimitsAreCounted()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, counted);
    VirtualDevice device(fixtureConfig());
    const QVector<DeviceReply> replies = device.answer(line + "\r\n", 0, 0);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(device.outOfLimitWrites(), counted ? 1 : 0);
    // The reply itself carries the reason, so the one that caused the count can be told from the
    // others.
    QCOMPARE(!replies.first().limitFault.isEmpty(), counted);
    if (counted) {
        // Taken all the same, as a device without checks would: the count is what tells.
        QCOMPARE(replies.first().bytes, ParamResponder::ok());
        // The text names the row by caption and decimal address, so the row with addr="0x10"
        // appears as "b (16)".
        QVERIFY2(replies.first().limitFault.startsWith(line.startsWith("$SETP=1,") ? "a (1): " : "b (16): "),
                 qPrintable(replies.first().limitFault));
    }
}

// The limits are in shown units: register 30 shows tenths, so 0..50 is raw 0..500.
void TestDeviceLogic::registerWritesOutsideLimitsAreCounted_data()
{
    QTest::addColumn<QByteArray>("request"); // without CRC
    QTest::addColumn<bool>("counted");
    // 0x1E is register 30 and 0x01F4 is 500, which shows as 50.0 and is just allowed. One raw step
    // more, 501, is 50.1.
    QTest::newRow("fn 6 at max") << QByteArray::fromHex("0406001e01f4") << false;
    QTest::newRow("fn 6 a step above max") << QByteArray::fromHex("0406001e01f5") << true;
    // Register 32 gets 2, one of its options. QByteArray::fromHex skips the blank in the text,
    // which only sets the value apart.
    QTest::newRow("fn 16 an option") << QByteArray::fromHex("04100020000102 0002") << false;
    QTest::newRow("fn 16 not an option") << QByteArray::fromHex("04100020000102 0003") << true;
    // Registers 30 to 32 get 501, 0 and 2. One value outside is enough, and the request counts
    // once, not once per row.
    QTest::newRow("fn 16 three rows, one outside") << QByteArray::fromHex("0410001e00030601f50000 0002") << true;
    QTest::newRow("fn 16 three rows, all within") << QByteArray::fromHex("0410001e00030600640000 0002") << false;
    QTest::newRow("a read is no write") << QByteArray::fromHex("0403001e0001") << false;
    // 0x28 is register 40, which has no row. The device answers with an exception, so there is
    // still one reply but nothing to count.
    QTest::newRow("refused write: no row there") << QByteArray::fromHex("0406002801f5") << false;
}

void TestDeviceLogic::registerWritesOutsideLimitsAreCounted()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, counted);
    const ConfigReadResult read = readConfig(configXml(R"(    <PAGE caption="A" protocol="MODBUS" equAddr="4">
      <ITEM caption="tenths" hint="" addr="30" constM="0.1" min="0" max="50"/>
      <ITEM caption="gap" hint="" addr="31"/>
      <ITEM caption="mode" hint="" addr="32" options="0:a|2:b"/>
    </PAGE>
)"));
    QVERIFY2(!read.fault, qPrintable(read.fault ? read.fault->message : QString()));
    VirtualDevice device(read.config);
    const QVector<DeviceReply> replies = device.answer(withModbusCrc(request), 0, 0);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(device.outOfLimitWrites(), counted ? 1 : 0);
    QCOMPARE(!replies.first().limitFault.isEmpty(), counted);
}

// As a strict device: function 6 where a register's rows all take only 16 is an illegal function
// (01), any write to a register whose rows are all read-only an illegal data address (02); neither
// changes the register, each is counted and told why. Register 40 is shown by a read-only row and
// by a writable one, register 41 by a 16-only row and by one that takes 6.
void TestDeviceLogic::strictDeviceRefusesWrites_data()
{
    QTest::addColumn<QByteArray>("request"); // without CRC
    QTest::addColumn<int>("exceptionCode");  // 0: written
    QTest::addColumn<QString>("why");        // the refusal's text, in part
    QTest::newRow("fn 6 on a read-only row") << QByteArray::fromHex("04060014 0007") << 2 << "register 20 (fixed) is read-only";
    QTest::newRow("fn 16 on a read-only row") << QByteArray::fromHex("04100014000102 0007") << 2 << "read-only";
    // 0x16 is register 22. Both registers of the uint32 row are written, so the refusal is not
    // about half a row.
    QTest::newRow("fn 16 on a read-only 32-bit row") << QByteArray::fromHex("04100016000204 00070008") << 2 << "register 22 (total)";
    // Registers 19 and 20: the first would accept the write by itself. The check at the end covers
    // both, so 19 must not change when 20 refuses.
    QTest::newRow("fn 16 over a writable and a read-only row")
        << QByteArray::fromHex("04100013000204 00070008") << 2 << "register 20 (fixed)";
    QTest::newRow("fn 6 on a 16-only row") << QByteArray::fromHex("0406001e 0001") << 1 << "register 30 (mode) is written with function 16 only";
    QTest::newRow("fn 16 on a 16-only row") << QByteArray::fromHex("0410001e000102 0001") << 0 << "";
    QTest::newRow("fn 6 on a row that takes it") << QByteArray::fromHex("04060013 0007") << 0 << "";
    // Register 32 breaks both rules. The expected code 01 fixes the order: the function is checked
    // before the read-only flag.
    QTest::newRow("fn 6 on a 16-only read-only row: the function first")
        << QByteArray::fromHex("04060020 0001") << 1 << "register 32 (locked mode)";
    // 0x28 is register 40. It is refused only if each of its rows is read-only, and page B has one
    // that is not.
    QTest::newRow("fn 6 where one row of the register is writable") << QByteArray::fromHex("04060028 0001") << 0 << "";
    QTest::newRow("fn 6 where one row of the register takes it") << QByteArray::fromHex("04060029 0001") << 0 << "";
}

void TestDeviceLogic::strictDeviceRefusesWrites()
{
    QFETCH(QByteArray, request);
    QFETCH(int, exceptionCode);
    QFETCH(QString, why);
    const ConfigReadResult read = readConfig(configXml(R"(    <PAGE caption="A" protocol="MODBUS" equAddr="4">
      <ITEM caption="free" hint="" addr="19"/>
      <ITEM caption="fixed" hint="" addr="20" readOnly="1"/>
      <ITEM caption="total" hint="" addr="22" dataType="uint32" readOnly="1"/>
      <ITEM caption="mode" hint="" addr="30" writeFunc="16"/>
      <ITEM caption="locked mode" hint="" addr="32" writeFunc="16" readOnly="1"/>
      <ITEM caption="shown" hint="" addr="40" readOnly="1"/>
      <ITEM caption="set" hint="" addr="41" writeFunc="16"/>
    </PAGE>
    <PAGE caption="B" protocol="MODBUS" equAddr="4">
      <ITEM caption="shown, writable" hint="" addr="40"/>
      <ITEM caption="set by 6" hint="" addr="41" writeFunc="6"/>
    </PAGE>
)"));
    QVERIFY2(!read.fault, qPrintable(read.fault ? read.fault->message : QString()));
    VirtualDevice device(read.config);
    // Taken from the frame itself: bytes 2 and 3 are the start. The casts keep a byte above 0x7F
    // from becoming negative where char is signed.
    const qint32 start = quint8(request.at(2)) << 8 | quint8(request.at(3));
    // Function 6 writes one register and has no count field. For function 16 the low byte of the
    // count is enough for the small counts used here.
    const int count = request.at(1) == 6 ? 1 : quint8(request.at(5));
    // Read before the request, so that a refusal can be checked against the state it found.
    QVector<std::optional<quint16>> before;
    for (int k = 0; k < count; ++k)
        before << device.paramRegisters().value(4, start + k);

    const QVector<DeviceReply> replies = device.answer(withModbusCrc(request), 0, 0);
    QCOMPARE(replies.size(), 1);
    if (exceptionCode == 0) {
        QCOMPARE(replies.first().kind, DeviceReply::Kind::ModbusData);
        QCOMPARE(device.refusedWrites(), 0);
        QVERIFY(replies.first().refusedWrite.isEmpty());
        // The accepted rows each write one register with a value below 256, so the last byte of
        // the request is the whole value.
        QCOMPARE(device.paramRegisters().value(4, start), std::optional<quint16>(quint16(request.at(request.size() - 1))));
        return;
    }
    QCOMPARE(replies.first().bytes, exception(4, quint8(request.at(1)), quint8(exceptionCode)));
    QCOMPARE(device.refusedWrites(), 1);
    QVERIFY2(replies.first().refusedWrite.contains(why), qPrintable(replies.first().refusedWrite));
    // Notes tell of rows that were changed, so a refused write must leave none.
    QCOMPARE(device.takeNotes(), QStringList());
    for (int k = 0; k < count; ++k)
        QCOMPARE(device.paramRegisters().value(4, start + k), before.at(k));
}

// A soak compares the poll answers the device sent with those that arrived: a parameter set's
// reads and writes on the same device must not count among them.
void TestDeviceLogic::parameterAnswersAreNoPollAnswers()
{
    const ConfigReadResult read = readConfig(configXml(R"(    <PAGE caption="A" protocol="MODBUS" equAddr="4">
      <ITEM caption="tenths" hint="" addr="30" constM="0.1"/>
      <ITEM caption="wide" hint="" addr="31" dataType="uint32" writeFunc="16"/>
    </PAGE>
)",
                                                       R"(    <PAGE caption="P" protocol="MODBUS" equAddr="4" startReg="0" regLen="2">
      <ITEM caption="t" hint="" addr="0" constA="0" constM="1" unit=""/>
    </PAGE>
    <PAGE caption="I" protocol="MODBUS" equAddr="4" startReg="10" regLen="1" funcCode="4">
      <ITEM caption="i" hint="" addr="10" constA="0" constM="1" unit=""/>
    </PAGE>
)"));
    QVERIFY2(!read.fault, qPrintable(read.fault ? read.fault->message : QString()));
    VirtualDevice device(read.config);
    LineStats stats;
    qint64 now = 0;
    // All for device 4, which has parameters at 30 to 32, a polled page at 0 and 1 and an input
    // page at 10. The hex addresses 0x1E, 0x1F and 0x28 are 30, 31 and 40.
    const QList<QByteArray> input = {
        withModbusCrc(QByteArray::fromHex("040300000002")),           // the auto-read page
        withModbusCrc(QByteArray::fromHex("0403001e0003")),           // every parameter
        withModbusCrc(QByteArray::fromHex("0406001e0005")),           // a single write
        withModbusCrc(QByteArray::fromHex("0410001f00020400000007")), // a wide write
        withModbusCrc(QByteArray::fromHex("040300280001")),           // no register there: exception
        withModbusCrc(QByteArray::fromHex("040300000002")),
        withModbusCrc(QByteArray::fromHex("0404000a0001")),           // the input-register page
    };
    for (const QByteArray &bytes : input)
        for (const DeviceReply &reply : device.answer(bytes, now += 100, 0))
            stats.countSent(reply);
    // The two reads of the holding page and the one of the input page. Which rows the registers
    // belong to decides the count, not the function code.
    QCOMPARE(stats.modbusReadData, 3);
    // The read of three parameters and both kinds of write.
    QCOMPARE(stats.parameterData, 3);
    QCOMPARE(stats.modbusExceptions, 1);
    // The sum of the three kinds: 3 + 3 + 1. Each of the seven requests was answered and falls
    // into one of them.
    QCOMPARE(stats.modbusResponses, 7);
}

void TestDeviceLogic::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    // config|link|delay|split|corrupt|verbose|frozen|noise|seed|stats; empty: rejected with an error
    QTest::addColumn<QString>("summary");

    const QStringList config{"--config", "c.xml"};
    // The values left out show the defaults: a corrupt count of 0 means no response is spoiled, a
    // noise rate of 0 means no noise, and "-" stands for a seed that was not given.
    QTest::newRow("config only; quiet, no seed, no stats") << config << "c.xml||0|0|0|0|0|0|-|0";
    // Mixes both ways to pass a value, with an equals sign and as the next argument.
    QTest::newRow("everything")
        << QStringList{"--config=c.xml", "--link", "/tmp/l", "--delay", "25", "--split", "--corrupt-crc", "3",
                       "--verbose", "--frozen"}
        << "c.xml|/tmp/l|25|1|3|1|1|0|-|0";
    QTest::newRow("no config") << QStringList{"--split"} << "";
    QTest::newRow("negative delay") << QStringList{"--config", "c", "--delay", "-1"} << "";
    QTest::newRow("delay not a number") << QStringList{"--config", "c", "--delay", "soon"} << "";
    // 0 is what the options hold when nothing is to be spoiled, but asking for it by name is an
    // error.
    QTest::newRow("corrupt every 0th") << QStringList{"--config", "c", "--corrupt-crc", "0"} << "";
    QTest::newRow("unknown option") << QStringList{"--config", "c", "--fast"} << "";
    QTest::newRow("stray argument") << QStringList{"--config", "c", "extra"} << "";

    // 4294967295 is the largest 32-bit seed. The row further down with one more must be rejected
    // and not wrap to 0.
    QTest::newRow("noise: rate, seed and stats")
        << config + QStringList{"--noise", "2.5", "--seed", "4294967295", "--stats"} << "c.xml||0|0|0|0|0|2.5|4294967295|1";
    QTest::newRow("noise: a burst every ten seconds") << config + QStringList{"--noise=0.1"} << "c.xml||0|0|0|0|0|0.1|-|0";
    QTest::newRow("noise: rate 0") << config + QStringList{"--noise", "0"} << "";
    QTest::newRow("noise: negative rate") << config + QStringList{"--noise", "-3"} << "";
    QTest::newRow("noise: rate not a number") << config + QStringList{"--noise", "loud"} << "";
    // Qt's number parsing accepts "inf", so a check that the text is a number would let it
    // through.
    QTest::newRow("noise: rate infinite") << config + QStringList{"--noise", "inf"} << "";
    QTest::newRow("noise: seed too big") << config + QStringList{"--noise", "1", "--seed", "4294967296"} << "";
}

void TestDeviceLogic::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, summary);

    // The program name goes first, as in the argument list of a running application, and is not
    // taken as a stray argument.
    const DeviceOptionsResult result = parseDeviceOptions(QStringList{"serialdesk-device"} + arguments);
    const bool valid = !summary.isEmpty();
    // Either options or an error text comes back, not both and not neither.
    QCOMPARE(bool(result.options), valid);
    QCOMPARE(result.error.isEmpty(), valid);
    // Must return here, since a rejected command line leaves no options to dereference below.
    if (!valid)
        return;
    const DeviceOptions &o = *result.options;
    // The fields are joined into one string so that a row can state the whole result and a failure
    // shows each field at once. Each arg() fills the lowest marker left, so the order of the calls
    // has to follow the order of the summary.
    const QString seen = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                             .arg(o.configPath, o.linkPath)
                             .arg(o.delayMs)
                             .arg(int(o.split))
                             .arg(o.corruptCrcEvery)
                             .arg(int(o.verbose))
                             .arg(int(o.frozen))
                             .arg(o.noiseRate)
                             .arg(o.noiseSeed ? QString::number(*o.noiseSeed) : QStringLiteral("-"))
                             .arg(int(o.stats));
    QCOMPARE(seen, summary);
}

QTEST_GUILESS_MAIN(TestDeviceLogic)
#include "test_device_logic.moc"
