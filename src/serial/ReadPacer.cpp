#include "ReadPacer.h"

bool ReadPacer::restAfterRead(qint64 nowNs, qint64 bytes)
{
    if (bytes <= 0)
        return false;
    if (m_spanStartNs < 0) {
        // What this first read brought arrived before it, over a time nobody saw.
        m_spanStartNs = nowNs;
        m_spanBytes = 0;
        return bytes < kFullReadBytes;
    }
    m_spanBytes += bytes;
    const qint64 span = nowNs - m_spanStartNs;
    if (span >= kBatchNs) {
        m_fast = m_spanBytes * kBatchNs >= kFastBytesPerBatch * span;
        m_spanStartNs = nowNs;
        m_spanBytes = 0;
    }
    return !m_fast && bytes < kFullReadBytes;
}

void ReadPacer::reset()
{
    m_spanStartNs = -1;
    m_spanBytes = 0;
    m_fast = false;
}
