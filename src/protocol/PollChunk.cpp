#include "PollChunk.h"

#include "Modbus.h"
#include "ParamCommands.h"

qsizetype findAwaitedAnswer(const QByteArray &chunk, const AwaitedRead &awaited)
{
    // The byte count is one byte: a read of more registers has no answer that fits a frame.
    if (awaited.registers == 0 || awaited.registers > kMaxReadRegisters)
        return -1;
    const auto count = quint8(2 * awaited.registers);
    const qsizetype length = 5 + count;
    const char head[] = {char(awaited.address), char(awaited.function), char(count)};
    for (qsizetype at = chunk.indexOf(QByteArray::fromRawData(head, 3)); at >= 0 && at + length <= chunk.size();
         at = chunk.indexOf(QByteArray::fromRawData(head, 3), at + 1)) {
        if (hasSoundModbusCrc(chunk.constData() + at, int(length)))
            return at;
    }
    return -1;
}

PollChunkSplit splitPollChunk(const QByteArray &chunk, quint8 polledAddress, const std::optional<AwaitedRead> &awaited)
{
    if (awaited) {
        const qsizetype at = findAwaitedAnswer(chunk, *awaited);
        if (at >= 0)
            return {at, 5 + 2 * qsizetype(awaited->registers)};
    }
    if (const qsizetype leading = leadingModbusReadLength(chunk, polledAddress))
        return {0, leading};
    // Replies the device sent right before a frame: only a frame that has come whole behind them.
    const qsizetype replies = leadingReplyLinesLength(chunk);
    if (replies == 0)
        return {};
    const QByteArray after = chunk.mid(replies);
    const qsizetype whole = modbusReadFrameLength(after).value_or(0);
    if (whole > 0 && whole <= after.size() && leadingModbusReadLength(after, polledAddress) > 0)
        return {replies, leadingModbusReadLength(after, polledAddress)};
    return {};
}
