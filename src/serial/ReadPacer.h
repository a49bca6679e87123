#pragma once

#include <QtGlobal>

// Decides after each read whether the port's read notifications rest for one batch time.
// A slow line that trickles in (a poll answer, a device printing lines) is worth gathering:
// the driver collects its bytes meanwhile, so the thread wakes a few hundred times a second
// instead of once per arrival. A fast line must never rest: a tty hands data over in pieces
// of a few KiB or less, and a rest after each small piece would cap the line at what the
// driver holds per batch. The line's rate over the last batch time tells the two apart,
// not the size of one read.
class ReadPacer
{
public:
    static constexpr qint64 kBatchNs = 4'000'000;
    // At least this much per batch time (1 MB/s) and the line is read as it comes. Well above
    // a slow line's rate, so that a writer catching up in one lump does not stop the batching.
    static constexpr qint64 kFastBytesPerBatch = 4096;
    // A read this large was worth its wake-up whatever the rate.
    static constexpr qint64 kFullReadBytes = 2048;

    // bytes were read at nowNs (any monotonic clock); true: rest for kBatchNs.
    bool restAfterRead(qint64 nowNs, qint64 bytes);
    // A new stream: nothing is known about the line's rate.
    void reset();

private:
    qint64 m_spanStartNs = -1; // when the reads counted in m_spanBytes began
    qint64 m_spanBytes = 0;
    bool m_fast = false;
};
