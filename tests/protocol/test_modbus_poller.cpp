#include "ModbusPoller.h"

#include <QtTest>

Q_DECLARE_METATYPE(TAutoRead)
Q_DECLARE_METATYPE(ResponseFault)

// Frames are literals from a bitwise CRC-16/MODBUS computed outside this code.

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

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

class TestModbusPoller : public QObject
{
    Q_OBJECT

private slots:
    void emptyListPollsNothing();
    void rotatesOverPages();
    void setAutoReadsRestartsAtFirstPage();
    void otherProtocolSendsNothingAndKeepsState_data();
    void otherProtocolSendsNothingAndKeepsState();
    void matchesReplyToLastRequest_data();
    void matchesReplyToLastRequest();

private:
    static Registers pairs(const std::optional<QVector<RegisterValue>> &values)
    {
        Registers out;
        for (const RegisterValue &v : *values)
            out.append({v.reg, v.raw});
        return out;
    }
};

void TestModbusPoller::emptyListPollsNothing()
{
    ModbusPoller poller;
    QVERIFY(!poller.tick());
    QCOMPARE(poller.pollIndex(), 0);
    QVERIFY(!poller.acceptResponse(kTwoRegsFromDevice1));
    QCOMPARE(poller.checkResponse(kTwoRegsFromDevice1).fault, ResponseFault::NotAsked);

    // Emptying the list after a request keeps matching that request.
    poller.setAutoReads({page(kModbus, 1, 100, 2)});
    QVERIFY(poller.tick());
    poller.setAutoReads({});
    QVERIFY(!poller.tick());
    QCOMPARE(poller.pollIndex(), 0);
    QVERIFY(poller.acceptResponse(kTwoRegsFromDevice1));
}

void TestModbusPoller::rotatesOverPages()
{
    ModbusPoller poller;
    poller.setAutoReads({page(kModbus, 1, 0, 10), page(kModbus, 2, 0, 10), page(kModbus, 3, 10, 1)});

    const QList<QByteArray> expected = {
        hex("01030000000AC5CD"), hex("02030000000AC5FE"), hex("0303000A0001A5EA"), hex("01030000000AC5CD"),
    };
    const QList<int> indexAfter = {1, 2, 0, 1};
    for (int t = 0; t < expected.size(); ++t) {
        const auto request = poller.tick();
        QVERIFY2(request, qPrintable(QStringLiteral("tick %1").arg(t)));
        QCOMPARE(request->toHex(' '), expected.at(t).toHex(' '));
        QCOMPARE(poller.pollIndex(), indexAfter.at(t));
    }
}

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

void TestModbusPoller::otherProtocolSendsNothingAndKeepsState_data()
{
    QTest::addColumn<QString>("protocol");

    QTest::newRow("lower case") << QStringLiteral("modbus");
    QTest::newRow("mixed case") << QStringLiteral("Modbus");
    QTest::newRow("trailing blank") << QStringLiteral("MODBUS ");
    QTest::newRow("empty") << QString();
    QTest::newRow("another protocol") << QStringLiteral("RIPPLE");
}

void TestModbusPoller::otherProtocolSendsNothingAndKeepsState()
{
    QFETCH(QString, protocol);

    ModbusPoller poller;
    poller.setAutoReads({page(kModbus, 1, 100, 2), page(protocol, 2, 0, 1)});
    QCOMPARE(poller.tick()->toHex(' '), hex("01030064000285D4").toHex(' '));

    QVERIFY(!poller.tick());
    QCOMPARE(poller.pollIndex(), 0);
    QCOMPARE(poller.pollProtocol(), kModbus);
    QCOMPARE(poller.pollEquAddr(), 1);
    QCOMPARE(poller.pollStartReg(), 100);
    QCOMPARE(poller.pollRegLen(), 2);

    // The reply still on its way belongs to the MODBUS page, not to the skipped one.
    const auto accepted = poller.acceptResponse(kTwoRegsFromDevice1);
    QVERIFY(accepted);
    QCOMPARE(pairs(accepted), (Registers{{100, 1234}, {101, 4000}}));
    QVERIFY(!poller.acceptResponse(hex("02030200013D84")));
}

void TestModbusPoller::matchesReplyToLastRequest_data()
{
    QTest::addColumn<TAutoRead>("read");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<ResponseFault>("fault");
    QTest::addColumn<Registers>("registers");

    const Registers none;
    using F = ResponseFault;

    QTest::newRow("two registers from 100") << page(kModbus, 1, 100, 2) << hex("01030064000285D4")
                                            << kTwoRegsFromDevice1 << F::None << Registers{{100, 1234}, {101, 4000}};
    QTest::newRow("start above 65535 numbers the registers in full")
        << page(kModbus, 1, 0x10064, 2) << hex("01030064000285D4") << kTwoRegsFromDevice1
        << F::None << Registers{{0x10064, 1234}, {0x10065, 4000}};
    QTest::newRow("fewer registers than asked") << page(kModbus, 1, 100, 2) << hex("01030064000285D4")
                                                << hex("010302007BF867") << F::ByteCount << none;
    QTest::newRow("exception reply") << page(kModbus, 1, 100, 2) << hex("01030064000285D4") << hex("018302C0F1")
                                     << F::Exception << none;
    QTest::newRow("reply from another device") << page(kModbus, 2, 100, 2) << hex("02030064000285E7")
                                               << kTwoRegsFromDevice1 << F::Address << none;
    QTest::newRow("address 256 goes out as 0 but never matches")
        << page(kModbus, 256, 0, 2) << hex("000300000002C5DA") << hex("00030404D20FA04E72") << F::Address << none;
    QTest::newRow("address 257 goes out as 1 but never matches")
        << page(kModbus, 257, 100, 2) << hex("01030064000285D4") << kTwoRegsFromDevice1 << F::Address << none;
    QTest::newRow("address 256 and a bad CRC: the CRC is named")
        << page(kModbus, 256, 0, 2) << hex("000300000002C5DA") << hex("00030404D20FA04E73") << F::Crc << none;
    QTest::newRow("zero registers: exception rejected") << page(kModbus, 1, 100, 0) << hex("0103006400000415")
                                                        << hex("0183030131") << F::Exception << none;
    QTest::newRow("zero registers: empty reply accepted") << page(kModbus, 1, 100, 0) << hex("0103006400000415")
                                                          << hex("01030020F0") << F::None << none;
}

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

QTEST_APPLESS_MAIN(TestModbusPoller)
#include "test_modbus_poller.moc"
