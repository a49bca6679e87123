/*
 * Gathers incoming bytes in one buffer and hands them out in full chunks.
 */
#include "Chunker.h"

QVector<QByteArray> Chunker::feed(const QByteArray &bytes)
{
    m_pending.append(bytes);
    QVector<QByteArray> chunks;
    qsizetype offset = 0;
    // Feeding 5000 bytes into an empty buffer yields two chunks and leaves 904.
    while (m_pending.size() - offset >= kChunkSize) {
        chunks.append(m_pending.mid(offset, kChunkSize));
        offset += kChunkSize;
    }
    // One removal per feed keeps large reads linear.
    m_pending.remove(0, offset);
    return chunks;
}

QByteArray Chunker::takePending()
{
    QByteArray out;
    out.swap(m_pending);
    return out;
}
