/*
 * Checks the CRC-16/MODBUS calculation, the building of read requests and the checking of their
 * answers. Most tests pair a data method with a test method that runs once per row. Frames are
 * written in wire order, which for the CRC means low byte first. CRC results are compared with
 * fixed values and with a bitwise reference, while each bad answer must give one particular fault
 * with its exact text, so the rows also settle which fault is named when several apply.
 */
#include "Modbus.h"
#include "ReferenceCrc.h"

#include <QtTest>

// Expected CRCs and frames below were computed with a bitwise CRC-16/MODBUS
// (reflected polynomial 0xA001, start 0xFFFF) independent of the lookup tables,
// or come from the worked examples of the MODBUS serial line documents.

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

const quint8 *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const quint8 *>(data.constData());
}

} // namespace

// Lets the enum be stored in a test data column and fetched again; the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(ResponseFault)

class TestModbus : public QObject
{
    Q_OBJECT

private slots:
    void crc_data();
    void crc();
    void crcUsesOnlyLengthBytes();
    void crcTablesMatchBitwise();
    void framedCrc_data();
    void framedCrc();
    void readHoldingRequest_data();
    void readHoldingRequest();
    void readHoldingResponse_data();
    void readHoldingResponse();
    void longestResponse();
    void readInputRegisters_data();
    void readInputRegisters();
};

// The columns first and second are the CRC bytes in the order sent. For "123456789" the CRC is
// 0x4B37, so first is 0x37 and second is 0x4B.
void TestModbus::crc_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");

    QTest::newRow("empty keeps the start value") << QByteArray() << 0xFF << 0xFF;
    QTest::newRow("read 10 registers of device 1") << hex("01030000000A") << 0xC5 << 0xCD;
    QTest::newRow("reference request 11 03 00 6B 00 03") << hex("1103006B0003") << 0x76 << 0x87;
    QTest::newRow("check string 123456789") << QByteArray("123456789") << 0x37 << 0x4B;
    QTest::newRow("response 1234 and 4000") << hex("01030404D20FA0") << 0x5E << 0xB2;
    QTest::newRow("exception illegal address") << hex("018302") << 0xC0 << 0xF1;
    QTest::newRow("broadcast address") << hex("0003000A0001") << 0xA5 << 0xD9;

    QByteArray longest;
    for (int b = 0; b < 255; ++b)
        longest.append(char(b));
    QTest::newRow("255 bytes 00..FE") << longest << 0xD6 << 0xAD;
}

// The returned number has the first wire byte on top: bytes C5 CD give 0xC5CD, while the bitwise
// reference returns the plain CRC value, 0xCDC5, for the same data.
void TestModbus::crc()
{
    QFETCH(QByteArray, data);
    QFETCH(int, first);
    QFETCH(int, second);

    quint8 gotFirst = 0;
    quint8 gotSecond = 0;
    const quint16 value = ModbusCRC16(bytesOf(data), quint8(data.size()), gotFirst, gotSecond);
    QCOMPARE(int(gotFirst), first);
    QCOMPARE(int(gotSecond), second);
    QCOMPARE(int(value), first * 256 + second);

    // A frame with its CRC appended in wire order leaves a zero remainder.
    const QByteArray framed = data + char(gotFirst) + char(gotSecond);
    // The 255-byte row grows to 257 bytes with its CRC, which a quint8 would turn into a length of
    // 1, so that row skips the remainder check.
    if (framed.size() <= 255) {
        ModbusCRC16(bytesOf(framed), quint8(framed.size()), gotFirst, gotSecond);
        QCOMPARE(int(gotFirst), 0);
        QCOMPARE(int(gotSecond), 0);
    }
}

void TestModbus::crcUsesOnlyLengthBytes()
{
    const QByteArray buffer = hex("01030000000A") + hex("DEADBEEF");
    quint8 first = 0;
    quint8 second = 0;
    ModbusCRC16(bytesOf(buffer), 6, first, second);
    QCOMPARE(int(first), 0xC5);
    QCOMPARE(int(second), 0xCD);
}

void TestModbus::crcTablesMatchBitwise()
{
    // Every byte value once as the first byte reaches every table index; the
    // second byte then mixes in a second table lookup.
    for (int b0 = 0; b0 < 256; ++b0) {
        for (const int b1 : {0x00, 0x5A, 0xFF}) {
            const QByteArray data = QByteArray(1, char(b0)) + char(b1);
            const quint16 expected = bitwiseModbusCrc(data);
            quint8 first = 0;
            quint8 second = 0;
            ModbusCRC16(bytesOf(data), quint8(data.size()), first, second);
            // The reference returns the plain CRC value, so its low byte is the one expected
            // first.
            QCOMPARE(int(first), expected & 0xFF);
            QCOMPARE(int(second), expected >> 8);
        }
    }
}

void TestModbus::framedCrc_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("sound");

    const QByteArray request = withModbusCrc(hex("01030000000A"));
    QTest::newRow("request") << request << true;
    QTest::newRow("exception answer") << withModbusCrc(hex("018302")) << true;
    QTest::newRow("last byte off") << request.left(7) + char(request.at(7) ^ 0x01) << false;
    // replace works in place and request is const, hence the copy. Byte 3, the low half of the
    // start address, goes from 00 to 01 while the CRC stays as it was.
    QTest::newRow("body byte off") << QByteArray(request).replace(3, 1, "\x01") << false;
    // FF FF is the right CRC for no data at all, yet a frame needs at least one byte before its
    // CRC to count as sound.
    QTest::newRow("CRC alone") << hex("FFFF") << false;
    QTest::newRow("one byte and its CRC") << withModbusCrc(hex("01")) << true;
    // The checked length is a byte: a longer frame is never taken as sound.
    QTest::newRow("255 bytes and CRC") << withModbusCrc(QByteArray(255, 'x')) << true;
    QTest::newRow("256 bytes, past what the check counts") << withModbusCrc(QByteArray(256, 'x')) << false;
}

// For sound rows the last two bytes are also compared with the bitwise reference, so the frame
// itself is checked and not just the verdict on it.
void TestModbus::framedCrc()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, sound);
    QCOMPARE(hasSoundModbusCrc(frame.constData(), int(frame.size())), sound);
    if (sound) {
        const quint16 crc = bitwiseModbusCrc(frame.left(frame.size() - 2));
        QCOMPARE(int(quint8(frame.at(frame.size() - 2))), crc & 0xFF);
        QCOMPARE(int(quint8(frame.at(frame.size() - 1))), crc >> 8);
    }
}

void TestModbus::readHoldingRequest_data()
{
    QTest::addColumn<int>("equAddr");
    QTest::addColumn<int>("startReg");
    QTest::addColumn<int>("regLen");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("device 1, 10 registers from 0") << 1 << 0 << 10 << hex("01030000000AC5CD");
    QTest::newRow("reference request") << 0x11 << 0x6B << 3 << hex("1103006B00037687");
    QTest::newRow("zero registers") << 1 << 0 << 0 << hex("01030000000045CA");
    // 0x12345 is cut to 0x2345 and sent as 23 45.
    QTest::newRow("start above 65535 keeps low 16 bits") << 1 << 0x12345 << 2 << hex("010323450002DE5A");
    QTest::newRow("negative start is 0xFFFF") << 1 << -1 << 1 << hex("0103FFFF0001842E");
    // 0x1000A is cut to 0x000A, which is 10, so the frame equals that of the first row.
    QTest::newRow("regLen above 65535 keeps low 16 bits") << 1 << 0 << 0x1000A << hex("01030000000AC5CD");
    QTest::newRow("last address, highest start, 125 registers") << 247 << 0xFFFF << 125 << hex("F703FFFF007D9159");
    QTest::newRow("broadcast address") << 0 << 10 << 1 << hex("0003000A0001A5D9");
}

void TestModbus::readHoldingRequest()
{
    QFETCH(int, equAddr);
    QFETCH(int, startReg);
    QFETCH(int, regLen);
    QFETCH(QByteArray, frame);

    QCOMPARE(buildReadHoldingRequest(quint8(equAddr), startReg, regLen).toHex(' '), frame.toHex(' '));
}

// A normal answer takes 5 bytes plus 2 per register: address, function, byte count, data and two
// CRC bytes. The rows also fix an order of faults: a byte count at odds with the frame's length is
// named ahead of a wrong CRC, as in the truncated frame, and a wrong CRC ahead of an exception.
// Reasons are compared literally, so rewording responseCheckText breaks these rows.
void TestModbus::readHoldingResponse_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("expectAddr");
    QTest::addColumn<int>("expectRegs");
    QTest::addColumn<ResponseFault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QVector<quint16>>("values");

    const QByteArray twoRegs = hex("01030404D20FA05EB2");
    const QVector<quint16> none;
    using F = ResponseFault;

    // Registers come high byte first: 04 D2 is 1234 and 0F A0 is 4000.
    QTest::newRow("two registers (9 bytes)") << twoRegs << 1 << 2 << F::None << "accepted"
                                             << QVector<quint16>{1234, 4000};
    QTest::newRow("values are unsigned big-endian") << hex("0103040000FFFFFB83") << 1 << 2 << F::None << "accepted"
                                                    << QVector<quint16>{0, 0xFFFF};
    QTest::newRow("one register (7 bytes)") << hex("010302007BF867") << 1 << 1 << F::None << "accepted"
                                            << QVector<quint16>{123};
    // The frame agrees with itself, as 3 + 2 + 2 = 7, so the fault is its count against the 4
    // bytes asked for and not its length.
    QTest::newRow("7 bytes where 2 registers are due") << hex("010302007BF867") << 1 << 2 << F::ByteCount
                                                       << "byte count 2, expected 4" << none;
    QTest::newRow("zero registers (5 bytes)") << hex("01030020F0") << 1 << 0 << F::None << "accepted" << none;
    QTest::newRow("exception frame (5 bytes)") << hex("018302C0F1") << 1 << 2 << F::Exception
                                               << "exception 0x02 (illegal data address)" << none;
    // An answer with no registers is 5 bytes long, just like an exception, so length can't tell
    // them apart. The function byte does: 0x83 is 0x03 with the top bit set.
    QTest::newRow("exception frame where 0 registers are due") << hex("018302C0F1") << 1 << 0 << F::Exception
                                                               << "exception 0x02 (illegal data address)" << none;
    QTest::newRow("exception with a code of no name") << hex("01832040E8") << 1 << 2 << F::Exception
                                                      << "exception 0x20 (unknown code)" << none;
    QTest::newRow("gateway exception") << hex("01830B00F7") << 1 << 2 << F::Exception
                                       << "exception 0x0B (gateway target failed to respond)" << none;
    // The reason shows both CRCs in wire order, so C0 F2 at the end of the frame reads as 0xC0F2.
    QTest::newRow("exception with bad CRC") << hex("018302C0F2") << 1 << 2 << F::Crc
                                            << "CRC 0xC0F2, computed 0xC0F1" << none;
    // An exception is 5 bytes however many registers were asked for, so the expected length is 5
    // here and not 9.
    QTest::newRow("exception one byte long") << hex("018302C0F100") << 1 << 2 << F::Length
                                             << "length 6, expected 5" << none;
    QTest::newRow("bad CRC") << hex("01030404D20FA05EB3") << 1 << 2 << F::Crc << "CRC 0x5EB3, computed 0x5EB2"
                             << none;
    QTest::newRow("CRC bytes swapped") << hex("01030404D20FA0B25E") << 1 << 2 << F::Crc
                                       << "CRC 0xB25E, computed 0x5EB2" << none;
    QTest::newRow("corrupted data byte") << hex("01030404D30FA05EB2") << 1 << 2 << F::Crc
                                         << "CRC 0x5EB2, computed 0x0F72" << none;
    QTest::newRow("wrong address") << twoRegs << 2 << 2 << F::Address << "address 1, asked 2" << none;
    // The address fault wins over the exception, so a refusal from device 1 isn't taken as the
    // answer of device 2.
    QTest::newRow("another device's exception") << hex("018302C0F1") << 2 << 2 << F::Address
                                                << "address 1, asked 2" << none;
    QTest::newRow("wrong function") << hex("01040404D20FA05F05") << 1 << 2 << F::Function
                                    << "function 0x04, expected 0x03" << none;
    // A count of 6 suits the three registers asked for, but it calls for 3 + 6 + 2 = 11 bytes and
    // the chunk has 9.
    QTest::newRow("byte count beyond the chunk") << hex("01030604D20FA02772") << 1 << 3 << F::FrameLength
                                                 << "byte count 6, frame length 9" << none;
    // The count and the frame disagree with each other; what was asked is not the question.
    QTest::newRow("byte count 8 carrying 6 data bytes") << hex("01030804D20FA00005B416") << 1 << 3
                                                        << F::FrameLength << "byte count 8, frame length 11" << none;
    QTest::newRow("more registers than asked") << hex("010306000100020003FD74") << 1 << 2 << F::ByteCount
                                               << "byte count 6, expected 4" << none;
    QTest::newRow("truncated by one byte") << twoRegs.left(8) << 1 << 2 << F::FrameLength
                                           << "byte count 4, frame length 8" << none;
    // Too short for any complete answer, so the expected length comes from the registers asked
    // for: 5 + 2 * 2 = 9.
    QTest::newRow("header only") << twoRegs.left(3) << 1 << 2 << F::Length << "length 3, expected 9" << none;
    QTest::newRow("two bytes") << twoRegs.left(2) << 1 << 2 << F::Length << "length 2, expected 9" << none;
    QTest::newRow("empty") << QByteArray() << 1 << 0 << F::Length << "length 0, expected 5" << none;
    QTest::newRow("extra byte") << twoRegs + char(0) << 1 << 2 << F::FrameLength
                                << "byte count 4, frame length 10" << none;
    // A chunk must hold exactly one frame: a second one behind a good one makes the whole chunk
    // fail, and the first one's values are not returned.
    QTest::newRow("two frames in one chunk") << twoRegs + twoRegs << 1 << 2 << F::FrameLength
                                             << "byte count 4, frame length 18" << none;
}

// Runs two entry points over the same chunk: the check that names the fault, and the parser that
// returns an optional. They must agree, so the parser has a value exactly when the fault is None,
// and a faulty frame leaves the check's values empty.
void TestModbus::readHoldingResponse()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, expectAddr);
    QFETCH(int, expectRegs);
    QFETCH(ResponseFault, fault);
    QFETCH(QString, reason);
    QFETCH(QVector<quint16>, values);

    const ReadHoldingCheck check = checkReadHoldingResponse(chunk, quint8(expectAddr), quint16(expectRegs));
    QCOMPARE(check.fault, fault);
    QCOMPARE(responseCheckText(check), reason);
    QCOMPARE(check.values, values);

    const auto parsed = parseReadHoldingResponse(chunk, quint8(expectAddr), quint16(expectRegs));
    QCOMPARE(parsed.has_value(), fault == ResponseFault::None);
    if (parsed)
        QCOMPARE(*parsed, values);
}

void TestModbus::longestResponse()
{
    // 127 registers make a 259-byte frame, longer than an 8-bit length can cover.
    QByteArray chunk = hex("0103FE");
    QVector<quint16> values;
    for (int k = 0; k < 127; ++k) {
        // The step 0x0203 makes both bytes of a register change with k, and the largest value, 126
        // * 515 = 64890, still fits in 16 bits.
        const auto value = quint16(k * 0x0203);
        values.append(value);
        chunk.append(char(value >> 8)).append(char(value & 0xFF));
    }
    chunk.append(hex("7402"));

    const auto parsed = parseReadHoldingResponse(chunk, 1, 127);
    QVERIFY(parsed);
    QCOMPARE(*parsed, values);

    // Changes the last CRC byte from 02 to 03. The refusal shows that the CRC still counts at a
    // length that 8 bits can't hold.
    chunk[chunk.size() - 1] = char(0x03);
    QVERIFY(!parseReadHoldingResponse(chunk, 1, 127));
}

// Function 4 frames: the check follows the function asked, each answer only to its own.
void TestModbus::readInputRegisters_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<ResponseFault>("fault");
    QTest::addColumn<QString>("reason");

    using F = ResponseFault;
    QTest::newRow("input registers answered") << 4 << hex("01040404D20FA05F05") << F::None << "accepted";
    QTest::newRow("input register exception") << 4 << hex("018402C2C1") << F::Exception
                                              << "exception 0x02 (illegal data address)";
    QTest::newRow("illegal function for input registers") << 4 << hex("01840182C0") << F::Exception
                                                          << "exception 0x01 (illegal function)";
    QTest::newRow("holding answer to an input read") << 4 << hex("01030404D20FA05EB2") << F::Function
                                                     << "function 0x03, expected 0x04";
    // 0x83 has the exception bit set but belongs to function 3. After an input read only 0x84 is
    // an exception, so this is reported as a wrong function.
    QTest::newRow("holding exception to an input read") << 4 << hex("018302C0F1") << F::Function
                                                        << "function 0x83, expected 0x04";
    QTest::newRow("input exception to a holding read") << 3 << hex("018402C2C1") << F::Function
                                                       << "function 0x84, expected 0x03";
}

// The address 1 and the two registers are the same for each row. The row's function goes into both
// the answer check and the request builder, so each row covers both directions.
void TestModbus::readInputRegisters()
{
    QFETCH(int, function);
    QFETCH(QByteArray, chunk);
    QFETCH(ResponseFault, fault);
    QFETCH(QString, reason);

    const ReadHoldingCheck check = checkReadResponse(chunk, 1, quint8(function), 2);
    QCOMPARE(check.fault, fault);
    QCOMPARE(responseCheckText(check), reason);
    if (fault == ResponseFault::None)
        QCOMPARE(check.values, (QVector<quint16>{1234, 4000}));
    // Both expected frames ask for two registers from 10, sent as 00 0A; they differ only in the
    // function byte and the CRC that follows from it.
    QCOMPARE(buildReadRequest(quint8(function), 1, 10, 2).toHex(' '),
             hex(function == 4 ? "0104000A000251C9" : "0103000A0002E409").toHex(' '));
}

QTEST_APPLESS_MAIN(TestModbus)
#include "test_modbus.moc"
