/*
 * Drives a ModbusPoller with scripted ticks and reply frames, passing the clock in as plain
 * milliseconds, so neither a serial port nor real waiting is involved. A test sets the list of
 * pages, calls tick to get a request frame, then hands a reply back and checks what was decoded,
 * refused or counted. The order matters, because a reply is judged against the request sent last.
 * checkResponse names the fault and leaves the request open, acceptResponse returns register
 * values, and takeResponse also takes the time and reports through the outcome handler. The larger
 * cases are tables of rows filled by a _data function and run by its namesake.
 */
#include "ModbusPoller.h"

#include <QtTest>

// QFETCH gets its values out of QVariant, so a type used as a table column has to be registered as
// a metatype first.
Q_DECLARE_METATYPE(TAutoRead)
Q_DECLARE_METATYPE(ResponseFault)

// Frames are literals from a bitwise CRC-16/MODBUS computed outside this code.

namespace {

// fromHex skips characters that are not hex digits, so a mistyped literal gives a shorter or
// shifted frame rather than an error. A surprising length fault is worth checking against the
// literal first.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Leaves read.values as it is constructed. Tests that look at decoded outcomes fill in the values
// themselves after calling this.
TAutoRead page(const QString &protocol, int equAddr, int startReg, int regLen)
{
    TAutoRead read;
    read.protocol = protocol;
    read.equAddr = equAddr;
    read.startReg = startReg;
    read.regLen = regLen;
    return read;
}

const QString kModbus = QStringLiteral("MODBUS");

// Device 1 answering two registers: 1234 and 4000.
const QByteArray kTwoRegsFromDevice1 = hex("01030404D20FA05EB2");

} // namespace

using Registers = QVector<QPair<int, int>>;

// One moment of a poller's life: a tick, or a chunk arriving; what it should come to.
struct Step
{
    // Milliseconds on the clock handed to the poller. The steps of a row run in ascending time.
    qint64 at;
    QByteArray reply;  // empty: a tick
    QString expect;    // tick: "send", "busy" or "idle"; reply: "accepted" or the refusal's text;
                       // or with no reply an event of the line: kWentOut, kWithdrawn
};
// The request of the last tick waited behind another asker and went out only now.
const QString kWentOut = QStringLiteral("went out");
// The request of the last tick was dropped from the line before it went out.
const QString kWithdrawn = QStringLiteral("withdrawn");
// Has to stand after Step is complete, and makes a whole run of steps usable as one table column.
Q_DECLARE_METATYPE(QVector<Step>)

class TestModbusPoller : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order declared here. A slot ending in _data is not a
    // test of its own: it is called just before the slot of the same name to fill its table, so
    // the two names must be kept in step.
    void emptyListPollsNothing();
    void rotatesOverPages();
    void setAutoReadsRestartsAtFirstPage();
    void otherProtocolSendsNothingAndKeepsState_data();
    void otherProtocolSendsNothingAndKeepsState();
    void matchesReplyToLastRequest_data();
    void matchesReplyToLastRequest();
    void lineAndCounters_data();
    void lineAndCounters();
    void answeredPollYieldsItsRowsDecoded();
    void resetStartsTheCountsAgain();
    void floatsGiveTheDigitsTheyHold_data();
    void floatsGiveTheDigitsTheyHold();

private:
    // Dereferences the optional without a check, so callers verify it first. The order of the
    // values is kept, which makes the comparison cover the order as well as the numbers.
    static Registers pairs(const std::optional<QVector<RegisterValue>> &values)
    {
        Registers out;
        for (const RegisterValue &v : *values)
            out.append({v.reg, v.raw});
        return out;
    }
};

// With no pages there is nothing to send, the index rests at 0, and even a well-formed reply is
// refused because no request is open.
void TestModbusPoller::emptyListPollsNothing()
{
    ModbusPoller poller;
    QVERIFY(!poller.tick());
    QCOMPARE(poller.pollIndex(), 0);
    QVERIFY(!poller.acceptResponse(kTwoRegsFromDevice1));
    QCOMPARE(poller.checkResponse(kTwoRegsFromDevice1).fault, ResponseFault::NotAsked);

    // Emptying the list after a request keeps matching that request.
    poller.setAutoReads({page(kModbus, 1, 100, 2)});
    // This request asks device 1 for two registers, so the nine-byte reply still fits it after the
    // list is gone. What was asked is therefore remembered apart from the list.
    QVERIFY(poller.tick());
    poller.setAutoReads({});
    QVERIFY(!poller.tick());
    QCOMPARE(poller.pollIndex(), 0);
    QVERIFY(poller.acceptResponse(kTwoRegsFromDevice1));
}

// No reply is given and no baud rate is set, so the ticks are not held back by the line and the
// rotation shows on its own.
void TestModbusPoller::rotatesOverPages()
{
    ModbusPoller poller;
    poller.setAutoReads({page(kModbus, 1, 0, 10), page(kModbus, 2, 0, 10), page(kModbus, 3, 10, 1)});

    // A request is the device address, function 03, the start register and the register count as
    // two bytes each, high byte first, and two CRC bytes. The third frame reads device 3, start
    // 000A = 10, count 0001. The fourth equals the first because three pages have gone round.
    const QList<QByteArray> expected = {
        hex("01030000000AC5CD"), hex("02030000000AC5FE"), hex("0303000A0001A5EA"), hex("01030000000AC5CD"),
    };
    // The index names the page to be asked next, not the one just asked: it goes 0 to 1, 1 to 2,
    // then wraps from 2 to 0.
    const QList<int> indexAfter = {1, 2, 0, 1};
    for (int t = 0; t < expected.size(); ++t) {
        const auto request = poller.tick();
        QVERIFY2(request, qPrintable(QStringLiteral("tick %1").arg(t)));
        // Compared as spaced hex so that a failure prints readable bytes.
        QCOMPARE(request->toHex(' '), expected.at(t).toHex(' '));
        QCOMPARE(poller.pollIndex(), indexAfter.at(t));
    }
}

// The new list is shorter on purpose: the old index 2 would point past the end of two pages. Going
// back to 0 keeps the index in range and makes the next tick ask the new first page.
void TestModbusPoller::setAutoReadsRestartsAtFirstPage()
{
    ModbusPoller poller;
    poller.setAutoReads({page(kModbus, 1, 0, 10), page(kModbus, 2, 0, 10), page(kModbus, 3, 10, 1)});
    poller.tick();
    poller.tick();
    QCOMPARE(poller.pollIndex(), 2);

    poller.setAutoReads({page(kModbus, 2, 0, 1), page(kModbus, 3, 10, 1)});
    QCOMPARE(poller.pollIndex(), 0);
    QCOMPARE(poller.tick()->toHex(' '), hex("0203000000018439").toHex(' '));
}

// The protocol name is matched exactly, so a different case or one trailing blank is enough to
// make a page be passed over.
void TestModbusPoller::otherProtocolSendsNothingAndKeepsState_data()
{
    QTest::addColumn<QString>("protocol");

    QTest::newRow("lower case") << QStringLiteral("modbus");
    QTest::newRow("mixed case") << QStringLiteral("Modbus");
    QTest::newRow("trailing blank") << QStringLiteral("MODBUS ");
    QTest::newRow("empty") << QString();
    QTest::newRow("another protocol") << QStringLiteral("RIPPLE");
}

// The first tick asks the MODBUS page and leaves the index at 1. The second lands on the page of
// the other protocol, where it must return no request and still leave the record of the last
// request untouched.
void TestModbusPoller::otherProtocolSendsNothingAndKeepsState()
{
    QFETCH(QString, protocol);

    ModbusPoller poller;
    poller.setAutoReads({page(kModbus, 1, 100, 2), page(protocol, 2, 0, 1)});
    QCOMPARE(poller.tick()->toHex(' '), hex("01030064000285D4").toHex(' '));

    QVERIFY(!poller.tick());
    // The skipped page uses up its turn, so the index moves from 1 and wraps to 0. Without that
    // step the poller would stay on this page for good.
    QCOMPARE(poller.pollIndex(), 0);
    // The poll getters describe the last request that was sent, which is still the one for
    // registers 100 and 101 of device 1.
    QCOMPARE(poller.pollProtocol(), kModbus);
    QCOMPARE(poller.pollEquAddr(), 1);
    QCOMPARE(poller.pollStartReg(), 100);
    QCOMPARE(poller.pollRegLen(), 2);

    // The reply still on its way belongs to the MODBUS page, not to the skipped one.
    const auto accepted = poller.acceptResponse(kTwoRegsFromDevice1);
    QVERIFY(accepted);
    QCOMPARE(pairs(accepted), (Registers{{100, 1234}, {101, 4000}}));
    // One register holding 1 from device 2, which is what the skipped page would have drawn had it
    // been asked.
    QVERIFY(!poller.acceptResponse(hex("02030200013D84")));
}

// The columns are the page polled, the request it must produce, the reply given back, the fault
// named for it and the registers decoded from it.
void TestModbusPoller::matchesReplyToLastRequest_data()
{
    QTest::addColumn<TAutoRead>("read");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<ResponseFault>("fault");
    QTest::addColumn<Registers>("registers");

    const Registers none;
    using F = ResponseFault;

    // After the byte count 04 come 04D2 = 1234 and 0FA0 = 4000, numbered upward from the start
    // register 100.
    QTest::newRow("two registers from 100") << page(kModbus, 1, 100, 2) << hex("01030064000285D4")
                                            << kTwoRegsFromDevice1 << F::None << Registers{{100, 1234}, {101, 4000}};
    // The frame has two bytes for the start, so 0x10064 goes out as 0064. The decoded registers
    // are numbered from the page's own start and not from the truncated one.
    QTest::newRow("start above 65535 numbers the registers in full")
        << page(kModbus, 1, 0x10064, 2) << hex("01030064000285D4") << kTwoRegsFromDevice1
        << F::None << Registers{{0x10064, 1234}, {0x10065, 4000}};
    // The reply is complete in itself, one register 007B = 123, but brings two data bytes where
    // four were asked. It is named by its byte count even though the frame is also shorter than
    // nine bytes.
    QTest::newRow("fewer registers than asked") << page(kModbus, 1, 100, 2) << hex("01030064000285D4")
                                                << hex("010302007BF867") << F::ByteCount << none;
    // An exception sets the top bit of the function byte, 03 becoming 83, and the next byte is the
    // exception code, here 02.
    QTest::newRow("exception reply") << page(kModbus, 1, 100, 2) << hex("01030064000285D4") << hex("018302C0F1")
                                     << F::Exception << none;
    QTest::newRow("reply from another device") << page(kModbus, 2, 100, 2) << hex("02030064000285E7")
                                               << kTwoRegsFromDevice1 << F::Address << none;
    // One byte carries the address, so 256 goes out as 00. The answer from 00 is compared with the
    // full number 256, and the page stays unanswered rather than taking another device's values.
    QTest::newRow("address 256 goes out as 0 but never matches")
        << page(kModbus, 256, 0, 2) << hex("000300000002C5DA") << hex("00030404D20FA04E72") << F::Address << none;
    // The low byte of 257 is 1, so the request is the very one that device 1 answers. Comparing
    // only that byte would book device 1's registers to this page.
    QTest::newRow("address 257 goes out as 1 but never matches")
        << page(kModbus, 257, 100, 2) << hex("01030064000285D4") << kTwoRegsFromDevice1 << F::Address << none;
    // The last byte is 73 instead of 72. The address byte 00 agrees with the low byte of 256, so
    // the CRC is judged before the comparison with the full address.
    QTest::newRow("address 256 and a bad CRC: the CRC is named")
        << page(kModbus, 256, 0, 2) << hex("000300000002C5DA") << hex("00030404D20FA04E73") << F::Crc << none;
    // This exception and the empty reply of the next row are both five bytes long. Length cannot
    // tell them apart; the function byte, 83 against 03, has to.
    QTest::newRow("zero registers: exception rejected") << page(kModbus, 1, 100, 0) << hex("0103006400000415")
                                                        << hex("0183030131") << F::Exception << none;
    // Byte count 0 is just what a request for zero registers expects, so the reply is accepted
    // with an empty list. Accepted and empty is a different result from refused.
    QTest::newRow("zero registers: empty reply accepted") << page(kModbus, 1, 100, 0) << hex("0103006400000415")
                                                          << hex("01030020F0") << F::None << none;
}

// checkResponse runs first on purpose. It must not use up the request, since acceptResponse then
// judges the same reply and has to agree: values are present exactly when the fault is None.
void TestModbusPoller::matchesReplyToLastRequest()
{
    QFETCH(TAutoRead, read);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(ResponseFault, fault);
    QFETCH(Registers, registers);

    ModbusPoller poller;
    poller.setAutoReads({read});
    const auto sent = poller.tick();
    QVERIFY(sent);
    QCOMPARE(sent->toHex(' '), request.toHex(' '));

    QCOMPARE(poller.checkResponse(reply).fault, fault);
    const auto values = poller.acceptResponse(reply);
    QCOMPARE(values.has_value(), fault == ResponseFault::None);
    if (values)
        QCOMPARE(pairs(values), registers);
}

// The line rule and what each page's counters say after a run of ticks and replies. Two
// pages ask device 1 for two registers each unless the row says otherwise.
void TestModbusPoller::lineAndCounters_data()
{
    // A baud of 0 stands for no open line, which takes away the waiting time.
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("regLen");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QVector<Step>>("steps");
    // One text per page, in page order, compared after the last step.
    QTest::addColumn<QStringList>("counters");
    QTest::addColumn<QStringList>("outcomes");  // "page:values" or "page:none", in order

    const QByteArray good = kTwoRegsFromDevice1;
    const QString accepted = QStringLiteral("accepted");
    // The step recognises this text by its first word alone. The page number is for the reader,
    // and the counters column is what proves the page.
    const QString late = QStringLiteral("late: answers an earlier request, for page 0");

    // 255 bytes at 1200 baud take 2125 ms, and 100 ms of quiet end the chunk.
    QTest::newRow("1200 baud, 125 registers: a request every third tick")
        << 1200 << 125 << 1
        << QVector<Step>{{0, {}, "send"}, {1000, {}, "busy"}, {2224, {}, "busy"}, {2225, {}, "send"}, {3225, {}, "busy"}}
        << QStringList{"请求 2 · 正常 0 · 无应答 1 · 校验错 0 · 异常 0 · 忙 3 · 最近：无应答"}
        << QStringList{"0:none"};
    // An answer of 5 + 2 × 125 = 255 bytes takes about 266 ms at ten bits a byte. With the 100 ms
    // of quiet it is over by about 366 ms, well before the next tick. The third request is still
    // open at the end, hence three requests but two unanswered.
    QTest::newRow("9600 baud, 125 registers: every tick sends")
        << 9600 << 125 << 1 << QVector<Step>{{0, {}, "send"}, {1000, {}, "send"}, {2000, {}, "send"}}
        << QStringList{"请求 3 · 正常 0 · 无应答 2 · 校验错 0 · 异常 0 · 最近：无应答"}
        << QStringList{"0:none", "0:none"};
    // The second tick comes 1 ms after the first and still sends, closing the first request as
    // unanswered.
    QTest::newRow("no line open: nothing waits")
        << 0 << 125 << 1 << QVector<Step>{{0, {}, "send"}, {1, {}, "send"}}
        << QStringList{"请求 2 · 正常 0 · 无应答 1 · 校验错 0 · 异常 0 · 最近：无应答"} << QStringList{"0:none"};
    // 9 bytes at 1200 baud: 75 ms, then the quiet.
    QTest::newRow("an answer frees the line at once")
        << 1200 << 2 << 1
        << QVector<Step>{{0, {}, "send"}, {100, {}, "busy"}, {150, good, accepted}, {151, {}, "send"}}
        << QStringList{"请求 2 · 正常 1 · 无应答 0 · 校验错 0 · 异常 0 · 忙 1"} << QStringList{"0:1234,4000"};
    // The last CRC byte is B3 instead of B2. The frame has the full length, so nothing more is
    // awaited and the tick at 151 sends, before the 175 ms limit. The text shows the CRC bytes in
    // the order they stand in the frame.
    QTest::newRow("a refused answer frees the line too")
        << 1200 << 2 << 1
        << QVector<Step>{{0, {}, "send"}, {150, hex("01030404D20FA05EB3"), "CRC 0x5EB3, computed 0x5EB2"},
                         {151, {}, "send"}}
        << QStringList{"请求 2 · 正常 0 · 无应答 0 · 校验错 1 · 异常 0 · 最近：校验错"} << QStringList{"0:none"};
    // Noise is no answer: the answer behind it may still come, and the next request waits for it.
    QTest::newRow("noise keeps the line: the answer behind it is taken")
        << 1200 << 2 << 1
        << QVector<Step>{{0, {}, "send"}, {50, hex("55AA13"), "length 3, expected 9"}, {100, {}, "busy"},
                         {150, good, accepted}, {151, {}, "send"}}
        << QStringList{"请求 2 · 正常 1 · 无应答 0 · 校验错 0 · 异常 0 · 忙 1 · 最近：长度错"} << QStringList{"0:1234,4000"};
    // The noise does not extend the wait: the limit stays 75 + 100 = 175 ms from the request, so
    // 174 is busy and 175 sends. The request is then counted under the fault seen, not as
    // unanswered as well.
    QTest::newRow("noise, then nothing: the line is free when the time is up")
        << 1200 << 2 << 1
        << QVector<Step>{{0, {}, "send"}, {50, hex("55AA13"), "length 3, expected 9"}, {174, {}, "busy"},
                         {175, {}, "send"}}
        << QStringList{"请求 2 · 正常 0 · 无应答 0 · 校验错 0 · 长度错 1 · 异常 0 · 忙 1 · 最近：长度错"}
        << QStringList{"0:none"};
    // Three exceptions are counted, yet two outcomes are reported. After a refusal the request
    // stays open to a sound answer, so its outcome is given when the next request goes out, and no
    // tick follows the third.
    QTest::newRow("exceptions by code")
        << 9600 << 2 << 1
        << QVector<Step>{{0, {}, "send"}, {50, hex("018302C0F1"), "exception 0x02 (illegal data address)"},
                         {1000, {}, "send"}, {1050, hex("018302C0F1"), "exception 0x02 (illegal data address)"},
                         {2000, {}, "send"}, {2050, hex("01830B00F7"), "exception 0x0B (gateway target failed to respond)"}}
        << QStringList{"请求 3 · 正常 0 · 无应答 0 · 校验错 0 · 异常 3（02 非法数据地址 ×2，0B 网关目标设备响应失败 ×1） · "
                       "最近：0B 网关目标设备响应失败"}
        << QStringList{"0:none", "0:none"};
    // The good answer at 80 replaces the CRC error in the counts, while the last-fault text goes
    // on showing it. The same frame at 90 finds no open request, so a repeated answer is not
    // counted twice.
    QTest::newRow("a sound answer after a spoilt one counts as good")
        << 9600 << 2 << 1
        << QVector<Step>{{0, {}, "send"}, {50, hex("01030404D20FA05EB3"), "CRC 0x5EB3, computed 0x5EB2"},
                         {80, good, accepted}, {90, good, "nothing asked"}, {1000, {}, "send"}}
        << QStringList{"请求 2 · 正常 1 · 无应答 0 · 校验错 0 · 异常 0 · 最近：校验错"} << QStringList{"0:1234,4000"};
    // Byte count 8 would need 5 + 8 = 13 bytes but the frame has 11, which counts as a length
    // fault. The last frame keeps the CRC bytes of device 1's answer and is still named by its
    // address, so a wrong address byte is judged before the CRC.
    QTest::newRow("other refusals are named once they happen")
        << 9600 << 2 << 1
        << QVector<Step>{{0, {}, "send"}, {50, hex("010302007BF867"), "byte count 2, expected 4"},
                         {1000, {}, "send"}, {1050, hex("01030804D20FA00005B416"), "byte count 8, frame length 11"},
                         {2000, {}, "send"}, {2050, hex("02030404D20FA05EB2"), "address 2, asked 1"}}
        << QStringList{"请求 3 · 正常 0 · 无应答 0 · 校验错 0 · 长度错 1 · 地址错 1 · 字节数错 1 · 异常 0 · 最近：地址错"}
        << QStringList{"0:none", "0:none"};
    // A device answering 1.1 s after each request: page 0's answer arrives once page 1 was asked.
    QTest::newRow("a late answer is refused, and the next request waits for its own")
        << 9600 << 2 << 2
        << QVector<Step>{{0, {}, "send"}, {1000, {}, "send"}, {1230, good, late}, {2000, {}, "busy"},
                         {2330, good, accepted}, {3000, {}, "send"}, {4000, {}, "busy"}, {4230, good, accepted},
                         {5000, {}, "send"}}
        << QStringList{"请求 2 · 正常 1 · 无应答 1 · 校验错 0 · 异常 0 · 迟到 1 · 忙 1 · 最近：迟到",
                       "请求 2 · 正常 1 · 无应答 0 · 校验错 0 · 异常 0 · 忙 1"}
        << QStringList{"0:none", "1:1234,4000", "0:1234,4000"};
    // Nothing tells a lost answer from a late one at first; one prompt answer ends the doubt.
    QTest::newRow("after a lost answer, a prompt one resumes the pace")
        << 9600 << 2 << 2
        << QVector<Step>{{0, {}, "send"}, {1000, {}, "send"}, {1050, good, late}, {2000, {}, "busy"},
                         {3000, {}, "send"}, {3050, good, accepted}, {4000, {}, "send"}, {4050, good, accepted},
                         {5000, {}, "send"}}
        << QStringList{"请求 3 · 正常 1 · 无应答 1 · 校验错 0 · 异常 0 · 迟到 1 · 忙 1 · 最近：迟到",
                       "请求 2 · 正常 1 · 无应答 1 · 校验错 0 · 异常 0 · 最近：无应答"}
        << QStringList{"0:none", "1:none", "0:1234,4000", "1:1234,4000"};
    // A device silent for 4 s, then answering 2 ms after the next request: with one page every
    // request asks the same registers, so the answer is the newest request's, not a late one.
    QTest::newRow("after a silence, a prompt answer to the same request is taken")
        << 9600 << 2 << 1
        << QVector<Step>{{0, {}, "send"}, {1000, {}, "send"}, {2000, {}, "send"}, {3000, {}, "send"},
                         {4000, {}, "send"}, {4002, good, accepted}, {5000, {}, "send"}}
        << QStringList{"请求 6 · 正常 1 · 无应答 4 · 校验错 0 · 异常 0 · 最近：无应答"}
        << QStringList{"0:none", "0:none", "0:none", "0:none", "0:1234,4000"};
    // On a shared bus another device's sound frame is no answer to this poll: its own may follow.
    QTest::newRow("another device's frame keeps the line: the answer behind it is taken")
        << 1200 << 2 << 1
        << QVector<Step>{{0, {}, "send"}, {50, hex("02030404D20FA06DB2"), "address 2, asked 1"}, {100, {}, "busy"},
                         {150, good, accepted}, {151, {}, "send"}}
        << QStringList{"请求 2 · 正常 1 · 无应答 0 · 校验错 0 · 异常 0 · 忙 1 · 最近：地址错"} << QStringList{"0:1234,4000"};
    // Asked at the tick, out 900 ms later once the line was free: 175 ms from then are the answer's.
    QTest::newRow("a request that waited for the line is timed from when it went out")
        << 1200 << 2 << 1
        << QVector<Step>{{0, {}, "send"}, {900, {}, kWentOut}, {1000, {}, "busy"}, {1074, {}, "busy"},
                         {1075, {}, "send"}}
        << QStringList{"请求 2 · 正常 0 · 无应答 1 · 校验错 0 · 异常 0 · 忙 2 · 最近：无应答"} << QStringList{"0:none"};
    // Withdrawing also gives page 0 its turn back: the tick at 20 asks page 0 again and the answer
    // is booked there, while page 1 shows no request. The tick sends at once, so the dropped
    // request does not hold the line either.
    QTest::newRow("a request dropped before it went out is neither counted nor awaited")
        << 9600 << 2 << 2
        << QVector<Step>{{0, {}, "send"}, {10, {}, kWithdrawn}, {20, {}, "send"}, {30, good, accepted}}
        << QStringList{"请求 1 · 正常 1 · 无应答 0 · 校验错 0 · 异常 0", "请求 0 · 正常 0 · 无应答 0 · 校验错 0 · 异常 0"}
        << QStringList{"0:1234,4000"};
    // An exception names no registers: it may answer page 0 as well as page 1, and counts as late.
    QTest::newRow("a late exception counts against the page it may answer")
        << 9600 << 2 << 2
        << QVector<Step>{{0, {}, "send"}, {1000, {}, "send"}, {1050, hex("018302C0F1"), late},
                         {1100, good, accepted}}
        << QStringList{"请求 1 · 正常 0 · 无应答 1 · 校验错 0 · 异常 0 · 迟到 1 · 最近：迟到",
                       "请求 1 · 正常 1 · 无应答 0 · 校验错 0 · 异常 0"}
        << QStringList{"0:none", "1:1234,4000"};
}

// Plays the steps of a row against a fresh poller, comparing the result after a tick or a reply,
// then compares the counters and the outcomes gathered on the way.
void TestModbusPoller::lineAndCounters()
{
    QFETCH(int, baud);
    QFETCH(int, regLen);
    QFETCH(int, pages);
    QFETCH(QVector<Step>, steps);
    QFETCH(QStringList, counters);
    QFETCH(QStringList, outcomes);

    QVector<TAutoRead> reads;
    // Pages differ only in their start register, 0, 100 and so on. A read reply does not carry its
    // start register, so the same frame fits any of these pages, and timing alone has to settle
    // whose it is.
    for (int p = 0; p < pages; ++p) {
        TAutoRead read = page(kModbus, 1, 100 * p, regLen);
        read.values = {TAutoValue{100 * p, ModbusDataType::UInt16, ModbusByteOrder::ABCD},
                       TAutoValue{100 * p + 1, ModbusDataType::UInt16, ModbusByteOrder::ABCD}};
        reads.append(read);
    }
    ModbusPoller poller;
    poller.setAutoReads(reads);
    poller.setLineBaud(baud);
    QStringList seen;
    // Outcomes are gathered as they are reported, possibly during a later tick, so their order is
    // part of what is tested.
    poller.setOutcomeHandler([&seen](const PollOutcome &o) {
        QStringList values;
        for (const double v : o.values)
            values << QString::number(v);
        seen << QStringLiteral("%1:%2").arg(o.page).arg(o.usable ? values.join(QLatin1Char(',')) : QStringLiteral("none"));
    });

    for (const Step &step : steps) {
        const QString where = QStringLiteral("at %1 ms").arg(step.at);
        // The two line events have no reply either, so they are tested before the empty-reply
        // case; otherwise they would be played as ticks.
        if (step.expect == kWentOut) {
            poller.requestWentOut(step.at);
        } else if (step.expect == kWithdrawn) {
            poller.requestWithdrawn();
        } else if (step.reply.isEmpty()) {
            // lastTickBusy is asked only when the tick gave no request, to tell a wait for the
            // line from having nothing to send.
            const bool sent = poller.tick(step.at).has_value();
            const QString got = sent ? QStringLiteral("send") : poller.lastTickBusy() ? QStringLiteral("busy")
                                                                                       : QStringLiteral("idle");
            QVERIFY2(got == step.expect, qPrintable(where + QStringLiteral(": ") + got));
        } else {
            // Judged before takeResponse, which may close the request. Asked afterwards, an
            // accepted frame would come back as nothing asked.
            const ReadHoldingCheck before = poller.checkResponse(step.reply);
            const bool taken = poller.takeResponse(step.reply, step.at);
            // A sound answer refused can only have been refused as late; the counters say for whom.
            const QString got = taken ? QStringLiteral("accepted")
                : step.expect.startsWith(QLatin1String("late")) ? step.expect
                : before.accepted() ? QStringLiteral("refused as late")
                                    : responseCheckText(before);
            QVERIFY2(got == step.expect, qPrintable(where + QStringLiteral(": ") + got));
            // A late answer is one the newest request would have taken: only the timing refuses it.
            if (step.expect.startsWith(QLatin1String("late")))
                QVERIFY2(before.accepted() || before.fault == ResponseFault::Exception, qPrintable(where));
        }
    }
    for (int p = 0; p < pages; ++p)
        QCOMPARE(pollCountersText(poller.counters(p)), counters.at(p));
    QCOMPARE(seen, outcomes);
}

void TestModbusPoller::answeredPollYieldsItsRowsDecoded()
{
    // Registers 100..104: FFCE, then 0001 0001, then 0000 41CC (25.5 with its words swapped).
    TAutoRead read = page(kModbus, 1, 100, 5);
    // Rows may overlap and need not follow register order: register 100 is read twice, signed and
    // unsigned. The values must come out in the order of these rows.
    read.values = {TAutoValue{100, ModbusDataType::Int16, ModbusByteOrder::ABCD},
                   TAutoValue{101, ModbusDataType::UInt32, ModbusByteOrder::ABCD},
                   TAutoValue{103, ModbusDataType::Float32, ModbusByteOrder::CDAB},
                   TAutoValue{100, ModbusDataType::UInt16, ModbusByteOrder::ABCD}};
    ModbusPoller poller;
    poller.setAutoReads({read});
    QVector<PollOutcome> seen;
    poller.setOutcomeHandler([&seen](const PollOutcome &o) { seen.append(o); });
    QVERIFY(poller.tick(0));
    // Byte count 0A is ten bytes, the five registers asked for.
    QVERIFY(poller.takeResponse(hex("01030AFFCE00010001000041CC1025"), 50));
    // An accepted answer reports its outcome straight away, without waiting for another tick.
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen[0].usable);
    // FFCE is -50 as a signed number and 65536 - 50 = 65486 as an unsigned one. 0001 0001 is 65536
    // + 1 = 65537.
    QCOMPARE(seen[0].values, (QVector<double>{-50, 65537, 25.5, 65486}));
}

void TestModbusPoller::resetStartsTheCountsAgain()
{
    ModbusPoller poller;
    poller.setAutoReads({page(kModbus, 1, 100, 2)});
    QVERIFY(poller.tick(0));
    // The second request closes the first as unanswered, so the reset has both a count to clear
    // and an open request to forget.
    QVERIFY(poller.tick(1000));
    poller.resetCounters();
    QCOMPARE(pollCountersText(poller.counters(0)), QStringLiteral("请求 0 · 正常 0 · 无应答 0 · 校验错 0 · 异常 0"));
    // The request of the old connection is no longer awaited.
    QVERIFY(!poller.takeResponse(kTwoRegsFromDevice1, 1050));
    // Polling goes on with the same page list: the reset clears counts and the open request, not
    // the pages.
    QVERIFY(poller.tick(2000));
    QVERIFY(poller.takeResponse(kTwoRegsFromDevice1, 2050));
    QCOMPARE(pollCountersText(poller.counters(0)), QStringLiteral("请求 1 · 正常 1 · 无应答 0 · 校验错 0 · 异常 0"));
}

// Supplies a main without an application object. Nothing here needs an event loop, since time
// comes in as an argument.
QTEST_APPLESS_MAIN(TestModbusPoller)
// Widened to double as it stands, 22.75455f would read 22.7545509338379: digits no float holds.
void TestModbusPoller::floatsGiveTheDigitsTheyHold_data()
{
    // The column holds the raw bit pattern of the float, so the input does not itself depend on
    // any decimal conversion.
    QTest::addColumn<quint32>("bits");
    QTest::addColumn<double>("expected");
    QTest::newRow("fraction") << 0x41b60952u << 22.75455;
    // Widened as it stands this pattern reads about 0.100000001490116; the shortest digits that
    // lead back to the same float are 0.1.
    QTest::newRow("tenth") << 0x3dcccccdu << 0.1;
    // -2.5 is exact in binary, so here the shortening must change nothing and the sign must
    // survive.
    QTest::newRow("negative") << 0xc0200000u << -2.5;
    QTest::newRow("largest") << 0x7f7fffffu << 3.4028235e38;
    // The true value is near 1.4e-45, but one digit is enough to single out this float, hence
    // 1e-45.
    QTest::newRow("smallest subnormal") << 0x00000001u << 1e-45;
    QTest::newRow("2^24") << 0x4b800000u << 16777216.0;
}

void TestModbusPoller::floatsGiveTheDigitsTheyHold()
{
    QFETCH(quint32, bits);
    QFETCH(double, expected);
    // Lays the same bits into two registers in each of the four byte orders and decodes them in
    // that order, so the result must not depend on the order.
    for (const ModbusByteOrder order : {ModbusByteOrder::ABCD, ModbusByteOrder::CDAB, ModbusByteOrder::BADC,
                                        ModbusByteOrder::DCBA}) {
        const QVector<quint16> regs = modbusRegistersFor(bits, order);
        // Qt compares doubles to about one part in 10^12. Plain widening of 22.75455f is off by
        // about 4 parts in 10^8, so it would still fail here.
        QCOMPARE(decodeModbusValue(regs.constData(), ModbusDataType::Float32, order), expected);
    }
}

#include "test_modbus_poller.moc"
