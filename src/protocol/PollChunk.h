#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// What the poll on the line waits for: a read of registers registers with function from address.
struct AwaitedRead
{
    quint8 address = 0;
    quint8 function = 0;
    quint16 registers = 0;
};

// Where a chunk holds the poll's answer. The frame is bytes [start, start + length); the bytes
// before and after it, in their order, are what the device sent besides (noise, "$" replies).
struct PollChunkSplit
{
    qsizetype start = 0;
    qsizetype length = 0;  // 0: no frame is cut out of the chunk

    QByteArray frame(const QByteArray &chunk) const { return chunk.mid(start, length); }
    QByteArray rest(const QByteArray &chunk) const { return chunk.left(start) + chunk.mid(start + length); }
};

// Where in chunk the first exact answer to awaited lies (its address, function, the byte count the
// request implies and a sound CRC); -1 when there is none.
qsizetype findAwaitedAnswer(const QByteArray &chunk, const AwaitedRead &awaited);

// Splits a chunk off the line while the polled device may be answering. The exact awaited answer is
// taken wherever it lies; failing that, a frame of the polled device that opens the chunk, or
// follows whole "$" reply lines, is cut out as its bytes declare it (to be refused with its reason,
// a bad CRC say). A frame is only ever found inside the one chunk.
PollChunkSplit splitPollChunk(const QByteArray &chunk, quint8 polledAddress, const std::optional<AwaitedRead> &awaited);
