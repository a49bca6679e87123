// A chunk off the line split into the poll's answer and the bytes around it, for any awaited
// read. Often a sound answer is planted in the chunk. Whatever the bytes: the pieces lie inside
// the chunk and put back together give it; the frame taken is the first sound answer of the
// awaited shape (found here by trying every position with the strict check) whenever the chunk
// holds one, and the poller takes exactly that frame with its registers; without one, nothing
// cut out passes the strict check, and a frame cut out opens the chunk or follows "$" lines.
#include "FuzzCheck.h"
#include "Modbus.h"
#include "ModbusPoller.h"
#include "ParamCommands.h"
#include "PollChunk.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

namespace {

qsizetype firstSoundAnswer(const QByteArray &chunk, const AwaitedRead &awaited)
{
    const qsizetype length = 5 + 2 * qsizetype(awaited.registers);
    for (qsizetype at = 0; at + length <= chunk.size(); ++at)
        if (checkReadResponse(chunk.mid(at, length), awaited.address, awaited.function, awaited.registers).accepted())
            return at;
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool awaiting = in.ConsumeBool();
    AwaitedRead awaited;
    awaited.address = in.ConsumeIntegral<quint8>();
    awaited.function = in.ConsumeBool() ? kReadInputRegisters : kReadHoldingRegisters;
    awaited.registers = in.ConsumeIntegralInRange<quint16>(1, 4);
    const quint8 polled = in.ConsumeBool() ? awaited.address : in.ConsumeIntegral<quint8>();
    const bool plant = in.ConsumeBool();
    const auto plantAt = in.ConsumeIntegral<quint16>();
    QByteArray answer;
    answer.append(char(awaited.address)).append(char(awaited.function)).append(char(2 * awaited.registers));
    answer.append(QByteArray::fromStdString(in.ConsumeBytesAsString(2 * awaited.registers))
                      .leftJustified(2 * awaited.registers, '\0'));
    answer = withModbusCrc(answer);
    QByteArray chunk = QByteArray::fromStdString(in.ConsumeRemainingBytesAsString());
    if (plant)
        chunk.insert(qsizetype(plantAt) % (chunk.size() + 1), answer);

    const std::optional<AwaitedRead> asked = awaiting ? std::optional(awaited) : std::nullopt;
    const PollChunkSplit split = splitPollChunk(chunk, polled, asked);
    FUZZ_CHECK(split.start >= 0 && split.length >= 0 && split.start + split.length <= chunk.size());
    FUZZ_CHECK(chunk.left(split.start) + split.frame(chunk) + chunk.mid(split.start + split.length) == chunk);
    FUZZ_CHECK(split.rest(chunk).size() + split.length == chunk.size());

    const qsizetype sound = awaiting ? firstSoundAnswer(chunk, awaited) : -1;
    if (plant && awaiting)
        FUZZ_CHECK(sound >= 0);
    if (sound >= 0) {
        FUZZ_CHECK(split.start == sound && split.length == answer.size());
    } else if (split.length > 0) {
        if (awaiting)
            FUZZ_CHECK(!checkReadResponse(split.frame(chunk), awaited.address, awaited.function, awaited.registers)
                            .accepted());
        FUZZ_CHECK(split.start == 0 || split.start == leadingReplyLinesLength(chunk));
        FUZZ_CHECK(quint8(chunk.at(split.start)) == polled);
    }

    // The poller, asked the same read, takes the frame cut out exactly when it is the answer.
    if (!awaiting)
        return 0;
    TAutoRead page;
    page.protocol = QStringLiteral("MODBUS");
    page.equAddr = awaited.address;
    page.funcCode = awaited.function;
    page.regLen = awaited.registers;
    ModbusPoller poller;
    poller.setAutoReads({page});
    poller.tick(0);
    const auto registers = poller.acceptResponse(split.frame(chunk));
    FUZZ_CHECK(registers.has_value() == (sound >= 0));
    if (registers) {
        FUZZ_CHECK(registers->size() == awaited.registers);
        for (int k = 0; k < awaited.registers; ++k) {
            const auto raw = quint16(quint8(chunk.at(sound + 3 + 2 * k)) << 8 | quint8(chunk.at(sound + 4 + 2 * k)));
            FUZZ_CHECK(registers->at(k).raw == raw);
        }
    }
    return 0;
}
