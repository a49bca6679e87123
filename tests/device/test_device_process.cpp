// serialdesk-device as a client sees it: the real program on its pty, driven
// with raw bytes.

#include "ConfigReader.h"
#include "DeviceSession.h"
#include "DeviceProcess.h"
#include "LineNoise.h"
#include "LineStats.h"
#include "Modbus.h"
#include "ParamCommands.h"

#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// How long a request that gets no answer is given to prove it.
constexpr int kSilenceMs = 300;

// Works on its own copy of the request, so the caller's frame stays whole.
QByteArray withBadCrc(QByteArray request)
{
    // Byte 7 is the last of the eight in a read request, the second half of its CRC. XOR with a
    // value other than zero is sure to change it, whatever the CRC was. The request must hold at
    // least eight bytes.
    request[7] = char(request.at(7) ^ 0x5A);
    return request;
}

// Whether stream is, from its start, the replies in order with whole bursts
// (also in order) between them; the stream may stop inside a burst.
bool interleavesWhole(const QByteArray &stream, const QList<QByteArray> &replies, const QList<QByteArray> &bursts)
{
    const qsizetype r = replies.size();
    const qsizetype b = bursts.size();
    // reach[i][j]: the stream starts with i replies and j bursts.
    QVector<QVector<qsizetype>> at(r + 1, QVector<qsizetype>(b + 1, -1));
    // A cell holds the byte position reached after i replies and j bursts, or -1 while no order of
    // them fits the stream. The position is the sum of the same sizes on any path, so one number
    // per cell is enough.
    at[0][0] = 0;
    // A cell is filled only from i - 1 or from j - 1, so going up in both indexes means it is
    // settled before it is looked at.
    for (qsizetype i = 0; i <= r; ++i) {
        for (qsizetype j = 0; j <= b; ++j) {
            const qsizetype pos = at[i][j];
            if (pos < 0)
                continue;
            const QByteArray rest = stream.mid(pos);
            // All replies must be used up, but not all bursts: the client may stop reading before
            // the device stops sending. The test of j < b comes first, as there is no next burst
            // to look at once j is b.
            if (i == r && (rest.isEmpty() || (j < b && bursts.at(j).startsWith(rest))))
                return true;
            // Both steps are tried, for a burst may begin like a reply. With reply "OK\r\n", burst
            // "OK" and stream "OKOK\r\n", the burst gives at[0][1] = 2 and the reply then at[1][1]
            // = 6, the end of the stream.
            if (i < r && rest.startsWith(replies.at(i)))
                at[i + 1][j] = pos + replies.at(i).size();
            if (j < b && rest.startsWith(bursts.at(j)))
                at[i][j + 1] = pos + bursts.at(j).size();
        }
    }
    // Each way to lay out replies and bursts ended at bytes that fit neither, so some reply or
    // burst was cut, lost or out of order.
    return false;
}

// An existing file is emptied first. The file is closed when the function returns, so a program
// started afterwards finds the bytes in place. A short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Each test starts the device program afresh, so values set or counted in one do not show in the
// next. What the tests share is the fixture config, which must be written before the first of
// them. Qt Test runs a slot once for each row of the _data slot of the same name.
class TestDeviceProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void asciiCommands_data();
    void asciiCommands();
    void setThenGetReturnsTheValue();
    void mixedLine();
    void unansweredFrames_data();
    void unansweredFrames();
    void paramRequestsAnswered_data();
    void paramRequestsAnswered();
    void paramPagesLeaveTheAsciiSideAlone();
    void clientsComeAndGo();
    void repliesArriveWholeWhenDelayedAndSplit();
    void nowAndThenLateOrSplit();
    void verboseLogsFramesBothWays();
    void writesOutsideLimitsAreLoggedAndCounted();
    void noiseGoesBetweenRepliesNeverIntoThem();

    void linkFollowsTheLineAndGoes_data();
    void linkFollowsTheLineAndGoes();
    void linkDoesNotReplaceAFile();
    void startupFaults_data();
    void startupFaults();

private:
    // The options that name the fixture config, followed by extra. Tests on the parameter config
    // or on bad configs build their own list instead.
    QStringList args(const QStringList &extra = {}) const { return m_config.args(extra); }

    // Written once by initTestCase(); it also gives the paths for links and files that single
    // tests make.
    FixtureConfigFile m_config;
};

void TestDeviceProcess::initTestCase()
{
    // When initTestCase() fails, Qt Test runs none of the other slots. A missing program is thus
    // told once, with its path, and not as a failed start in each test.
    QVERIFY2(QFileInfo(deviceProgram()).isExecutable(), qPrintable(deviceProgram()));
    QVERIFY(m_config.write());
}

// The entries of "pieces" go out as separate writes; "reply" is the one line that must come back
// for all of them together.
void TestDeviceProcess::asciiCommands_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("reply");

    // The line is expanded here with the current time, so the device must accept a real date and
    // time and not the [NOW] mark itself.
    const QByteArray time = fixedCommandLine(QStringLiteral("$TIME=[NOW]#"), QDateTime::currentDateTime(),
                                             systemSeparators())
                                .toUtf8();
    QTest::newRow("get, known addr") << QList<QByteArray>{"$GETP=40#\r\n"} << QByteArray("$40=400\r\n");
    QTest::newRow("get, unknown addr") << QList<QByteArray>{"$GETP=41#\r\n"} << QByteArray("ERR\r\n");
    QTest::newRow("fixed command, [NOW] as the window expands it") << QList<QByteArray>{time} << QByteArray("OK\r\n");
    QTest::newRow("garbage") << QList<QByteArray>{"hello world\r\n"} << QByteArray("ERR\r\n");
    QTest::newRow("command in two writes") << QList<QByteArray>{"$GETP", "=16#\r\n"} << QByteArray("$16=160\r\n");
    QTest::newRow("CR and LF in separate writes") << QList<QByteArray>{"$VER#\r", "\n"} << QByteArray("OK\r\n");
    // The line is 3003 bytes long with its "$" and line end. It must bring a single ERR, not one
    // for each stretch the device may have read it in.
    QTest::newRow("overlong line") << QList<QByteArray>{'$' + QByteArray(3000, '7') + "\r\n"} << QByteArray("ERR\r\n");
}

void TestDeviceProcess::asciiCommands()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, reply);

    DeviceWithClient line;
    QVERIFY2(line.start(args()), qPrintable(line.error));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QVERIFY(line.client.write(pieces.at(i)));
        // A part of a command gets no answer; the pause also keeps the parts apart.
        if (i + 1 < pieces.size())
            QCOMPARE(line.client.readFor(100), QByteArray());
    }
    // readUntil() takes the first line only, so a second reply would still be waiting and would
    // show up in the readFor() after it.
    QCOMPARE(line.client.readUntil("\r\n"), reply);
    // One reply per command, nothing after it.
    QCOMPARE(line.client.readFor(50), QByteArray());
    // The signal must lead to an orderly exit with code 0.
    QCOMPARE(line.device.stop(SIGTERM), 0);
}

void TestDeviceProcess::setThenGetReturnsTheValue()
{
    DeviceWithClient line;
    QVERIFY2(line.start(args()), qPrintable(line.error));

    // The window's own command texts; the value is UTF-8 and holds a comma.
    const QString value = QStringLiteral("25.5,℃");
    // The comma inside the value comes after the one that parts address and value, as in
    // "$SETP=1,500#". A device that cut at the last comma, or kept bytes outside ASCII badly,
    // would not give the same text back.
    QVERIFY(line.client.write(writeParamCommand(1, value).toUtf8()));
    QCOMPARE(line.client.readUntil("\r\n"), QByteArray("OK\r\n"));
    QVERIFY(line.client.write(readParamCommand(1).toUtf8()));
    const QByteArray reply = line.client.readUntil("\r\n");
    // The reply is read back through the client's own parser, so command text, device and parser
    // must agree on the value.
    QCOMPARE(parseReply(chunkReplyText(reply)), std::optional<QString>(value));
    // Other parameters keep theirs.
    QVERIFY(line.client.write(readParamCommand(-3).toUtf8()));
    QCOMPARE(line.client.readUntil("\r\n"), QByteArray("$-3=-30\r\n"));
}

void TestDeviceProcess::mixedLine()
{
    DeviceWithClient line;
    // The frame in this test reads live registers, so --frozen is set to have a value that can be
    // compared.
    QVERIFY2(line.start(args({QStringLiteral("--frozen")})), qPrintable(line.error));

    // One write holds a text command, a binary frame of eight bytes and another text command, with
    // nothing between them. The device has to find the borders itself and answer in that order.
    QVERIFY(line.client.write("$GETP=1#\r\n" + buildReadHoldingRequest(7, 0, 4) + "$VER#\r\n"));
    QCOMPARE(line.client.readUntil("\r\n"), QByteArray("$1=10\r\n"));
    // Slave, function and byte count take three bytes and the CRC two; the four registers add
    // eight. The count must be exact, for the bytes of the next text reply follow directly.
    const QByteArray response = line.client.readCount(5 + 8);
    const auto values = parseReadHoldingResponse(response, 7, 4);
    QVERIFY2(values, response.toHex(' ').constData());
    QCOMPARE(values->at(2), quint16(0));
    QCOMPARE(line.client.readUntil("\r\n"), QByteArray("OK\r\n"));
}

// In each row the frame is one the device must pass over in silence, and after which it must still
// find the next request.
void TestDeviceProcess::unansweredFrames_data()
{
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("bad CRC") << withBadCrc(buildReadHoldingRequest(7, 0, 4));
    QTest::newRow("slave not served") << buildReadHoldingRequest(9, 0, 4);
    QTest::newRow("broadcast") << buildReadHoldingRequest(0, 0, 4);
    // This frame has 11 bytes with its CRC, three more than a read request, and goes to slave 7,
    // which is served. Were only eight bytes dropped, the other three would stand before the next
    // request.
    QTest::newRow("write multiple registers, longer than a read")
        << withModbusCrc(QByteArray::fromHex("0710000000010200ff"));
}

void TestDeviceProcess::unansweredFrames()
{
    QFETCH(QByteArray, request);

    DeviceWithClient line;
    QVERIFY2(line.start(args()), qPrintable(line.error));

    QVERIFY(line.client.write(request));
    // Silence is waited out before the next request, or a wrong late answer could be taken for the
    // reply to that one. Hex keeps a failure message readable.
    QCOMPARE(line.client.readFor(kSilenceMs).toHex(' '), QByteArray());
    // Still listening, and not thrown off by what came before.
    QVERIFY(line.client.write(buildReadHoldingRequest(12, 10, 1)));
    const QByteArray response = line.client.readCount(5 + 2);
    QVERIFY2(parseReadHoldingResponse(response, 12, 1), response.toHex(' ').constData());
}

QString paramConfig()
{
    // The folder comes from the environment. If the variable is not set, the path is relative to
    // the working directory.
    return QDir(qEnvironmentVariable("SERIALDESK_TESTDATA")).filePath(QStringLiteral("config/modbus-params.xml"));
}

// Requests libmodbus will not send, to device 5 of the parameter config: each answer in full.
void TestDeviceProcess::paramRequestsAnswered_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer"); // empty: none at all

    // Data for 124 registers of two bytes each, one register more than function 16 may write.
    const QByteArray words124 = QByteArray(248, '\0');
    // A refusal is the slave, the function with its top bit set and a code: 0x10 becomes 0x90, and
    // 03 stands for a bad value. The quantity 0x7c is 124 and the byte count 0xf8 is 248, so they
    // agree and only the size is wrong.
    QTest::newRow("function 16 of 124 registers")
        << withModbusCrc(QByteArray::fromHex("0510000a007cf8") + words124) << withModbusCrc(QByteArray::fromHex("059003"));
    // Quantity 2 needs a byte count of 4 but the frame says 2. The next row has the opposite case,
    // 4 bytes for one register.
    QTest::newRow("function 16, byte count not twice the quantity")
        << withModbusCrc(QByteArray::fromHex("0510000a0002020001")) << withModbusCrc(QByteArray::fromHex("059003"));
    QTest::newRow("function 16, byte count 4 for 1 register")
        << withModbusCrc(QByteArray::fromHex("0510000a00010400010002")) << withModbusCrc(QByteArray::fromHex("059003"));
    // A read may ask for 125 registers at most, so 126 is the first quantity refused.
    QTest::newRow("function 3 of 126 registers") << buildReadHoldingRequest(5, 10, 126) << withModbusCrc(QByteArray::fromHex("058303"));
    // Two registers from 0xffff would need register 65536. The quantity is in order, so the code
    // is 02 for the address, not 03.
    QTest::newRow("function 16 past register 65535")
        << withModbusCrc(QByteArray::fromHex("0510ffff00020400010002")) << withModbusCrc(QByteArray::fromHex("059002"));
    // 123 registers (0x7b, 246 bytes) is the largest write allowed. It passes the check of the
    // quantity and is refused for its address, which shows the limit itself is not cut short.
    QTest::newRow("function 16 of 123 registers from 0: no rows there")
        << withModbusCrc(QByteArray::fromHex("0510000000" "7bf6") + QByteArray(246, '\0')) << withModbusCrc(QByteArray::fromHex("059002"));
    // The one row that changes registers 10 and 11, to 1 and 2. The answer repeats start and
    // quantity without the data.
    QTest::newRow("function 16 answered with start and quantity")
        << withModbusCrc(QByteArray::fromHex("0510000a00020400010002")) << withModbusCrc(QByteArray::fromHex("0510000a0002"));
    QTest::newRow("function 6 answered with the request")
        << withModbusCrc(QByteArray::fromHex("0506001e0003")) << withModbusCrc(QByteArray::fromHex("0506001e0003"));
    QTest::newRow("function 6 on a writeFunc=16 row: illegal function")
        << withModbusCrc(QByteArray::fromHex("0506001c0003")) << withModbusCrc(QByteArray::fromHex("058601"));
    // Slave 0 addresses every device and is not answered. The value 0x0309 is meant for register
    // 10, and the test reads that register afterwards to see that it was not stored.
    QTest::newRow("broadcast function 6") << withModbusCrc(QByteArray::fromHex("0006000a0309")) << QByteArray();
    QTest::newRow("broadcast function 16")
        << withModbusCrc(QByteArray::fromHex("0010000a00020400010002")) << QByteArray();
}

void TestDeviceProcess::paramRequestsAnswered()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);

    DeviceWithClient line;
    QVERIFY2(line.start({QStringLiteral("--config"), paramConfig()}), qPrintable(line.error));
    QVERIFY(line.client.write(request));
    // An empty answer stands for silence, which only waiting can show; any other answer is read by
    // its exact length.
    if (answer.isEmpty())
        QCOMPARE(line.client.readFor(kSilenceMs).toHex(' '), QByteArray());
    else
        QCOMPARE(line.client.readCount(int(answer.size())).toHex(' '), answer.toHex(' '));
    // Nothing more, and registers 10..11 hold what only an answered write put there.
    QVERIFY(line.client.write(buildReadHoldingRequest(5, 10, 2)));
    const QByteArray response = line.client.readCount(5 + 4);
    const auto values = parseReadHoldingResponse(response, 5, 2);
    QVERIFY2(values, response.toHex(' ').constData());
    // Only the good function 16 answer begins with 05 10. A refusal begins with 05 90, and the
    // function 6 rows aim at other registers, so all of these must leave the first values.
    const bool written = answer.startsWith(QByteArray::fromHex("0510"));
    // The register holding -20 travels as 65516, hence the double cast. The brackets keep the
    // commas in the braces from splitting the macro's arguments.
    QCOMPARE(*values, written ? (QVector<quint16>{1, 2}) : (QVector<quint16>{20000, quint16(qint16(-20))}));
}

void TestDeviceProcess::paramPagesLeaveTheAsciiSideAlone()
{
    DeviceWithClient line;
    // Address 10 is a register row in this config and 16 an ASCII row; both are asked in one write
    // and answered in turn.
    QVERIFY2(line.start({QStringLiteral("--config"), paramConfig()}), qPrintable(line.error));
    // Register rows are no $GETP addresses; the ASCII page's row still is one.
    QVERIFY(line.client.write("$GETP=10#\r\n$GETP=16#\r\n"));
    QCOMPARE(line.client.readUntil("\r\n"), QByteArray("ERR\r\n"));
    QCOMPARE(line.client.readUntil("\r\n"), QByteArray("$16=160\r\n"));
}

void TestDeviceProcess::clientsComeAndGo()
{
    DeviceProcess device;
    QVERIFY2(device.start(args()), qPrintable(device.errorString()));
    // Between two clients the device's end reports EIO; each new client is served.
    for (int session = 0; session < 3; ++session) {
        // Declared inside the loop so that one client is gone before the next opens the line.
        PtyClient client;
        QVERIFY(client.open(device.slavePath()));
        QVERIFY(client.write("$GETP=1#\r\n"));
        QCOMPARE(client.readUntil("\r\n"), QByteArray("$1=10\r\n"));
        QVERIFY(client.write(buildReadHoldingRequest(12, 10, 1)));
        QVERIFY(parseReadHoldingResponse(client.readCount(7), 12, 1));
    }
    QCOMPARE(device.stop(SIGTERM), 0);
}

void TestDeviceProcess::repliesArriveWholeWhenDelayedAndSplit()
{
    DeviceWithClient line;
    QVERIFY2(line.start(args({QStringLiteral("--split"), QStringLiteral("--delay"), QStringLiteral("30")})), qPrintable(line.error));

    // Two commands back to back: their halves must not interleave.
    QVERIFY(line.client.write("$GETP=16#\r\n$GETP=40#\r\n"));
    // The read goes on to the end of the second reply and compares all that came, so halves sent
    // in the order 1, 2, 1, 2 would fail here.
    QCOMPARE(line.client.readUntil("$40=400\r\n"), QByteArray("$16=160\r\n$40=400\r\n"));
    QVERIFY(line.client.write(buildReadHoldingRequest(7, 100, 2)));
    const QByteArray response = line.client.readCount(5 + 4);
    QVERIFY2(parseReadHoldingResponse(response, 7, 2), response.toHex(' ').constData());
}

// Only every Nth reply is held back or cut, and the stats say how many read answers were.
void TestDeviceProcess::nowAndThenLateOrSplit()
{
    DeviceWithClient line;
    QVERIFY2(line.start(args({QStringLiteral("--stats"), QStringLiteral("--frozen"), QStringLiteral("--split"),
                              QStringLiteral("--split-every"), QStringLiteral("2"), QStringLiteral("--delay"),
                              QStringLiteral("300"), QStringLiteral("--delay-every"), QStringLiteral("3")})),
             qPrintable(line.error));
    const QByteArray request = buildReadHoldingRequest(7, 0, 2);
    // Counting from 1 keeps i in step with the device's count of replies: 2, 4 and 6 are cut, 3
    // and 6 come late. Reply 6 is both, which gives 3 split and 2 late in the stats below.
    for (int i = 1; i <= 6; ++i) {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(line.client.write(request));
        // A whole reply is one write: its first byte comes with all the rest, unless it is cut.
        const QByteArray first = line.client.readCount(5);
        QCOMPARE(first.size(), 5);
        // The answer has 9 bytes, so 4 remain after the first 5. Cut or not, the two parts must
        // join into a good frame.
        const QByteArray rest = line.client.readCount(4);
        QVERIFY2(parseReadHoldingResponse(first + rest, 7, 2), (first + rest).toHex(' ').constData());
        // Both clocks count whole milliseconds: the device's 300 may read 299 here.
        if (i % 3 == 0)
            QVERIFY2(clock.elapsed() >= 299, qPrintable(QString::number(clock.elapsed())));
    }
    // The device is stopped first, so that the log is complete when the stats are looked for.
    QCOMPARE(line.device.stop(SIGTERM), 0);
    const QByteArray log = line.device.standardError();
    const auto stats = LineStats::find(log);
    QVERIFY2(stats, log.constData());
    QCOMPARE(stats->modbusReadData, 6);
    QCOMPARE(stats->modbusReadSplit, 3);
    QCOMPARE(stats->modbusReadLate, 2);
}

void TestDeviceProcess::verboseLogsFramesBothWays()
{
    DeviceWithClient line;
    QVERIFY2(line.start(args({QStringLiteral("--verbose")})), qPrintable(line.error));
    QVERIFY(line.client.write("$GETP=1#\r\n"));
    QCOMPARE(line.client.readUntil("\r\n"), QByteArray("$1=10\r\n"));
    QCOMPARE(line.device.stop(SIGTERM), 0);
    const QByteArray log = line.device.standardError();
    // The request "$GETP=1#" with its line end in hex; the next check looks for the reply "$1=10"
    // in the same form.
    QVERIFY2(log.contains("24 47 45 54 50 3d 31 23 0d 0a"), log.constData());
    QVERIFY2(log.contains("24 31 3d 31 30 0d 0a"), log.constData());
}

void TestDeviceProcess::writesOutsideLimitsAreLoggedAndCounted()
{
    DeviceWithClient line;
    QVERIFY2(line.start(args({QStringLiteral("--verbose"), QStringLiteral("--stats")})), qPrintable(line.error));
    // All three writes are answered OK, limits or not. 500 for address 1 and 2 for address 16 lie
    // outside, 50 for address 1 lies inside, so two are logged and counted.
    QVERIFY(line.client.write("$SETP=1,500#\r\n$SETP=1,50#\r\n$SETP=16,2#\r\n"));
    QCOMPARE(line.client.readUntil("OK\r\nOK\r\nOK\r\n"), QByteArray("OK\r\nOK\r\nOK\r\n"));
    QCOMPARE(line.device.stop(SIGTERM), 0);
    const QByteArray log = line.device.standardError();
    QCOMPARE(log.count("-- write outside the row's limits: "), 2);
    QVERIFY2(log.contains("-- write outside the row's limits: a (1): "), log.constData());
    QVERIFY2(log.contains("-- write outside the row's limits: b (16): "), log.constData());
    const auto stats = LineStats::find(log);
    QVERIFY2(stats, log.constData());
    QCOMPARE(stats->outOfLimitWrites, 2);
    QCOMPARE(stats->asciiReplies, 3);
}

void TestDeviceProcess::noiseGoesBetweenRepliesNeverIntoThem()
{
    constexpr double kRate = 40;
    constexpr quint32 kSeed = 77;
    DeviceWithClient line;
    QVERIFY2(line.start(args({QStringLiteral("--frozen"), QStringLiteral("--stats"), QStringLiteral("--noise"),
                                QString::number(kRate), QStringLiteral("--seed"), QString::number(kSeed)})), qPrintable(line.error));

    // The expected register answers come from a bank built from the same fixture, asked for time
    // 0, which is what --frozen holds the device to.
    const DeviceConfig config = readConfig(deviceFixtureXml()).config;
    const RegisterBank bank(config);
    QList<QByteArray> replies;
    QByteArray stream;
    for (int i = 0; i < 12; ++i) {
        // Rounds 3, 7 and 11 are text, the other nine are register reads; the counts in the stats
        // follow from this.
        const bool ascii = i % 4 == 3;
        const QByteArray request = ascii ? QByteArray("$GETP=40#\r\n") : buildReadHoldingRequest(7, 0, 4);
        const QByteArray reply = ascii ? QByteArray("$40=400\r\n") : bank.respond(request, 0);
        QVERIFY(line.client.write(request));
        // Noise that came before the reply is kept in the stream, for the layout check at the end
        // needs every byte.
        stream += line.client.readUntil(reply);
        QVERIFY2(stream.endsWith(reply), stream.toHex(' ').constData());
        replies.append(reply);
    }
    // Let a few more bursts come while the line is otherwise quiet.
    stream += line.client.readFor(200);
    QCOMPARE(line.device.stop(SIGTERM), 0);

    const QByteArray log = line.device.standardError();
    const auto stats = LineStats::find(log);
    QVERIFY2(stats, log.constData());
    QCOMPARE(stats->modbusReadData, 9);
    QCOMPARE(stats->modbusResponses, 9);
    QCOMPARE(stats->asciiReplies, 3);
    QCOMPARE(stats->droppedReplies, 0);
    QCOMPARE(stats->noiseSeed, kSeed);
    QVERIFY(stats->noiseBursts > 0);
    // The first reply is a register answer and the last a text one, so the sum is the length of
    // the replies alone. A longer stream proves that noise reached the client and the layout check
    // has something to judge.
    QVERIFY(stream.size() > 9 * replies.first().size() + 3 * replies.last().size());

    // The seed tells which bursts went out, in order: every one of them lies
    // whole between two replies.
    LineNoise noise(kRate, kSeed, config);
    QList<QByteArray> bursts;
    qint64 burstBytes = 0;
    // A generator with the same rate, seed and config gives the same bursts again; the device's
    // own count says how many to draw.
    for (qint64 k = 0; k < stats->noiseBursts; ++k) {
        bursts.append(noise.next().bytes);
        burstBytes += bursts.last().size();
    }
    QCOMPARE(stats->noiseBytes, burstBytes);
    QVERIFY2(interleavesWhole(stream, replies, bursts), stream.toHex(' ').constData());
}

void TestDeviceProcess::linkFollowsTheLineAndGoes_data()
{
    QTest::addColumn<int>("stopSignal");
    QTest::addColumn<bool>("staleLink");

    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT, stale link replaced") << int(SIGINT) << true;
}

void TestDeviceProcess::linkFollowsTheLineAndGoes()
{
    QFETCH(int, stopSignal);
    QFETCH(bool, staleLink);

    const QString link = m_config.filePath(QStringLiteral("ttyDEVICE"));
    // The rows use the same path, so a link left by an earlier failed row is cleared away first.
    QFile::remove(link);
    // The target is not there, so the link points nowhere; the device has to replace it all the
    // same.
    if (staleLink)
        QVERIFY(QFile::link(m_config.filePath(QStringLiteral("gone")), link));

    DeviceProcess device;
    QVERIFY2(device.start(args({QStringLiteral("--link"), link})), qPrintable(device.errorString()));
    QCOMPARE(QFileInfo(link).symLinkTarget(), device.slavePath());

    PtyClient client;
    QVERIFY(client.open(link));
    QVERIFY(client.write("$GETP=40#\r\n"));
    QCOMPARE(client.readUntil("\r\n"), QByteArray("$40=400\r\n"));

    QCOMPARE(device.stop(stopSignal), 0);
    // Both checks are needed: exists() follows a link and is false for one whose target has gone,
    // as the pty has by now.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(link));
}

void TestDeviceProcess::linkDoesNotReplaceAFile()
{
    const QString path = m_config.filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(path, "keep me"));
    DeviceProcess device;
    QVERIFY(!device.start(args({QStringLiteral("--link"), path})));
    // The start must fail and the process must end with an error, not run on without its link.
    QVERIFY(device.stop(SIGTERM) != 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

void TestDeviceProcess::startupFaults_data()
{
    QTest::addColumn<QString>("fileName"); // empty: no file written
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("extra");

    // The fixture without one attribute is still well-formed XML, so this row gets past the XML
    // parser and fails on the content.
    QByteArray missingAttribute = deviceFixtureXml();
    missingAttribute.replace("cmdStr=\"$VER#\"", "");
    QTest::newRow("config missing") << "absent.xml" << QByteArray() << QStringList();
    QTest::newRow("config not well-formed") << "broken.xml" << QByteArray("<KAVREL appName=") << QStringList();
    QTest::newRow("config lacks an attribute") << "lacking.xml" << missingAttribute << QStringList();
    // Here and in the next row the config is good, so only the option can stop the start.
    QTest::newRow("unknown option") << "config.xml" << deviceFixtureXml() << QStringList{"--turbo"};
    QTest::newRow("bad delay") << "config.xml" << deviceFixtureXml() << QStringList{"--delay", "x"};
}

void TestDeviceProcess::startupFaults()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, extra);

    const QString path = m_config.filePath(fileName);
    if (!content.isEmpty())
        QVERIFY(writeFile(path, content));

    QProcess process;
    // The program is run directly, to see its exit code and both output streams apart.
    process.start(deviceProgram(), QStringList{QStringLiteral("--config"), path} + extra);
    QVERIFY(process.waitForFinished(DeviceProcess::kTimeoutMs));
    // A crash would also end the process, so the way it ended is checked before the code. A fault
    // in config or options gives 2, a word on standard error and nothing on standard output.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QVERIFY(!process.readAllStandardError().isEmpty());
}

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDeviceProcess)
#include "test_device_process.moc"
