// Bytes on the line read as the answer to a "read holding registers" request, both straight
// through parseReadHoldingResponse and through the poller that sent the request. What is
// accepted must be a sound frame by a CRC computed bit by bit here, and every sound frame
// of the right shape must be accepted.
#include "FuzzCheck.h"
#include "Modbus.h"
#include "ModbusPoller.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

namespace {

// CRC-16/MODBUS bit by bit, without the lookup tables under test.
quint16 bitwiseCrc(const char *data, qsizetype size)
{
    quint16 crc = 0xFFFF;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

bool crcSound(const QByteArray &frame)
{
    if (frame.size() < 2)
        return false;
    const quint16 crc = bitwiseCrc(frame.constData(), frame.size() - 2);
    // Low byte first on the wire.
    return quint8(frame.at(frame.size() - 2)) == (crc & 0xFF) && quint8(frame.at(frame.size() - 1)) == crc >> 8;
}

void sealCrc(QByteArray &frame)
{
    if (frame.size() < 2)
        return;
    const quint16 crc = bitwiseCrc(frame.constData(), frame.size() - 2);
    frame[frame.size() - 2] = char(crc & 0xFF);
    frame[frame.size() - 1] = char(crc >> 8);
}

// Everything a sound answer from addr with regs registers must be.
bool soundAnswer(const QByteArray &frame, quint8 addr, quint16 regs)
{
    return frame.size() == 5 + 2 * qsizetype(regs) && quint8(frame.at(0)) == addr && frame.at(1) == 0x03
        && quint8(frame.at(2)) == 2 * regs && crcSound(frame);
}

quint16 registerAt(const QByteArray &frame, int k)
{
    return quint16(quint8(frame.at(3 + 2 * k)) << 8 | quint8(frame.at(4 + 2 * k)));
}

QByteArray takeFrame(FuzzedDataProvider &in)
{
    // Most frames get a right CRC, so the checks past the CRC are reached too.
    const bool seal = in.ConsumeBool();
    const std::string raw = in.ConsumeRandomLengthString(300);
    QByteArray frame(raw.data(), qsizetype(raw.size()));
    if (seal)
        sealCrc(frame);
    return frame;
}

void checkParse(FuzzedDataProvider &in)
{
    const auto addr = in.ConsumeIntegral<quint8>();
    const auto regs = in.ConsumeBool() ? in.ConsumeIntegralInRange<quint16>(0, 130) : in.ConsumeIntegral<quint16>();
    const QByteArray frame = takeFrame(in);

    const auto values = parseReadHoldingResponse(frame, addr, regs);
    FUZZ_CHECK(values.has_value() == soundAnswer(frame, addr, regs));
    if (values) {
        FUZZ_CHECK(values->size() == regs);
        for (int k = 0; k < regs; ++k)
            FUZZ_CHECK(values->at(k) == registerAt(frame, k));
    }
}

void checkPoller(FuzzedDataProvider &in)
{
    QVector<TAutoRead> pages(in.ConsumeIntegralInRange(0, 4));
    for (TAutoRead &page : pages) {
        page.protocol = in.ConsumeBool() ? QStringLiteral("MODBUS") : QStringLiteral("ASCII");
        // Mostly near the real range, sometimes anything a config file can hold.
        const bool wild = in.ConsumeBool();
        page.equAddr = wild ? in.ConsumeIntegral<qint32>() : in.ConsumeIntegralInRange(-1, 256);
        page.startReg = in.ConsumeIntegral<qint32>();
        page.regLen = wild ? in.ConsumeIntegral<qint32>() : in.ConsumeIntegralInRange(0, 128);
    }
    ModbusPoller poller;
    poller.setAutoReads(pages);

    const int ticks = in.ConsumeIntegralInRange(0, 6);
    for (int t = 0; t < ticks; ++t) {
        const int index = poller.pollIndex();
        const std::optional<QByteArray> request = poller.tick();
        FUZZ_CHECK(request.has_value() == (!pages.isEmpty() && pages.at(index).protocol == QLatin1String("MODBUS")));
        if (request) {
            FUZZ_CHECK(request->size() == 8 && crcSound(*request));
            FUZZ_CHECK(quint8(request->at(0)) == quint8(pages.at(index).equAddr & 0xFF));
        }
        if (!pages.isEmpty())
            FUZZ_CHECK(poller.pollIndex() == (index + 1) % pages.size());
    }

    // A frame made for the request on the line, or any bytes at all.
    QByteArray frame;
    if (in.ConsumeBool() && poller.pollEquAddr() >= 0 && poller.pollEquAddr() <= 0xFF) {
        const auto regs = quint16(poller.pollRegLen() & 0xFFFF);
        frame = QByteArray(5 + 2 * qsizetype(regs), '\0');
        frame[0] = char(poller.pollEquAddr());
        frame[1] = 0x03;
        frame[2] = char(2 * regs);
        const std::string payload = in.ConsumeBytesAsString(2 * qsizetype(regs));
        frame.replace(3, qsizetype(payload.size()), payload.data(), qsizetype(payload.size()));
        sealCrc(frame);
    } else {
        frame = takeFrame(in);
    }

    const auto registers = poller.acceptResponse(frame);
    const bool expected = poller.pollProtocol() == QLatin1String("MODBUS") && poller.pollEquAddr() >= 0
        && poller.pollEquAddr() <= 0xFF
        && soundAnswer(frame, quint8(poller.pollEquAddr()), quint16(poller.pollRegLen() & 0xFFFF));
    FUZZ_CHECK(registers.has_value() == expected);
    if (registers) {
        FUZZ_CHECK(frame.size() == 5 + 2 * registers->size());
        for (int k = 0; k < registers->size(); ++k) {
            FUZZ_CHECK(registers->at(k).raw == registerAt(frame, k));
            FUZZ_CHECK(registers->at(k).reg == qint32(quint32(poller.pollStartReg()) + quint32(k)));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool())
        checkParse(in);
    else
        checkPoller(in);
    return 0;
}
