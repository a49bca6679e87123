// How a chunk off the line splits into the poll's answer and the bytes around it.
#include "ModbusPoller.h"
#include "ReferenceCrc.h"

#include <QtTest>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Device 1 answering a read of two registers with function 3: 1234 and 4000.
const QByteArray kAnswer = withBitwiseModbusCrc(hex("01030404D20FA0"));
const AwaitedRead kAwaited{1, 3, 2};

QByteArray spoilt(QByteArray frame)
{
    frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x01);
    return frame;
}

} // namespace

class TestPollChunk : public QObject
{
    Q_OBJECT

private slots:
    void splitsTheAnswerFromTheRest_data();
    void splitsTheAnswerFromTheRest();
    void awaitedUntilAnswered();
};

void TestPollChunk::splitsTheAnswerFromTheRest_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<bool>("awaiting");   // the poll still waits for kAnswer's shape
    QTest::addColumn<QByteArray>("frame"); // what is cut out for the poller
    QTest::addColumn<QByteArray>("rest");  // what is left for the "$" parse, in order

    // Noise that opens like the polled device's answer and declares more bytes than follow.
    const QByteArray noise = hex("0103ff5501fe00");
    const QByteArray other = withBitwiseModbusCrc(hex("02030404D20FA0"));
    const QByteArray f4 = withBitwiseModbusCrc(hex("01040404D20FA0"));
    const QByteArray threeRegs = withBitwiseModbusCrc(hex("01030604D20FA00001"));
    const QByteArray second = withBitwiseModbusCrc(hex("0103040001000A"));

    QTest::newRow("the answer alone") << kAnswer << true << kAnswer << QByteArray();
    QTest::newRow("noise before") << noise + kAnswer << true << kAnswer << noise;
    QTest::newRow("noise behind") << kAnswer + noise << true << kAnswer << noise;
    QTest::newRow("noise around") << noise + kAnswer + noise << true << kAnswer << noise + noise;
    QTest::newRow("a false start overlapping the answer")
        << hex("0103") + kAnswer << true << kAnswer << hex("0103");
    QTest::newRow("two answers: the first is taken") << noise + kAnswer + second << true << kAnswer << noise + second;
    QTest::newRow("a spoilt copy first, the sound one taken")
        << spoilt(kAnswer) + kAnswer << true << kAnswer << spoilt(kAnswer);
    QTest::newRow("CRC fails inside noise: nothing") << hex("ff") + spoilt(kAnswer) + noise << true << QByteArray()
                                                     << hex("ff") + spoilt(kAnswer) + noise;
    QTest::newRow("another device's frame inside noise")
        << hex("ff") + other + noise << true << QByteArray() << hex("ff") + other + noise;
    QTest::newRow("another device's frame, then the answer") << other + kAnswer << true << kAnswer << other;
    QTest::newRow("the other function") << hex("ff") + f4 << true << QByteArray() << hex("ff") + f4;
    QTest::newRow("another byte count") << hex("ff") + threeRegs << true << QByteArray() << hex("ff") + threeRegs;
    QTest::newRow("cut off by the chunk's end")
        << noise + kAnswer.left(6) << true << noise + kAnswer.left(6) << QByteArray();
    QTest::newRow("\"$\" lines around") << "$2=7\r\n" + kAnswer + "$3=8\r\n" << true << kAnswer
                                       << QByteArray("$2=7\r\n$3=8\r\n");
    QTest::newRow("\"$\" and noise around") << noise + "$2=7\r\n" + kAnswer + "$3=8\r\n" << true << kAnswer
                                           << noise + "$2=7\r\n$3=8\r\n";

    // A frame that opens the chunk is cut as its bytes declare, to be refused with its reason.
    QTest::newRow("a spoilt answer first") << spoilt(kAnswer) + "$2=7\r\n" << true << spoilt(kAnswer)
                                           << QByteArray("$2=7\r\n");
    QTest::newRow("a spoilt answer behind replies") << "$2=7\r\n" + spoilt(kAnswer) << true << spoilt(kAnswer)
                                                    << QByteArray("$2=7\r\n");
    // Answered already: a second copy is no longer looked for inside the chunk.
    QTest::newRow("nothing awaited: noise before") << noise.mid(2) + kAnswer << false << QByteArray()
                                                   << noise.mid(2) + kAnswer;
    QTest::newRow("nothing awaited: a frame first") << kAnswer + noise << false << kAnswer << noise;
}

void TestPollChunk::splitsTheAnswerFromTheRest()
{
    QFETCH(QByteArray, chunk);
    QFETCH(bool, awaiting);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, rest);

    const PollChunkSplit split = splitPollChunk(chunk, 1, awaiting ? std::optional(kAwaited) : std::nullopt);
    QCOMPARE(split.frame(chunk), frame);
    QCOMPARE(split.rest(chunk), rest);
}

void TestPollChunk::awaitedUntilAnswered()
{
    TAutoRead read;
    read.protocol = QStringLiteral("MODBUS");
    read.equAddr = 1;
    read.funcCode = 3;
    read.regLen = 2;
    TAutoRead far = read;
    far.equAddr = 256;
    ModbusPoller poller;
    poller.setAutoReads({read, far});
    QVERIFY(!poller.awaitedRead());

    QVERIFY(poller.tick(0));
    const auto awaited = poller.awaitedRead();
    QVERIFY(awaited);
    QCOMPARE(awaited->address, quint8(1));
    QCOMPARE(awaited->function, quint8(3));
    QCOMPARE(awaited->registers, quint16(2));

    // A spoilt answer leaves the poll waiting; the sound one ends it.
    QVERIFY(!poller.takeResponse(spoilt(kAnswer), 10));
    QVERIFY(poller.awaitedRead());
    const QByteArray chunk = hex("0103ff") + kAnswer;
    QVERIFY(poller.takeResponse(splitPollChunk(chunk, 1, poller.awaitedRead()).frame(chunk), 20));
    QVERIFY(!poller.awaitedRead());

    // No frame carries device 256: nothing of it is looked for.
    QVERIFY(poller.tick(2000));
    QVERIFY(!poller.awaitedRead());
}

QTEST_APPLESS_MAIN(TestPollChunk)
#include "test_poll_chunk.moc"
