#pragma once

#include <QByteArray>
#include <QVector>

// Cuts a byte stream into display chunks: a chunk is full at kChunkSize bytes;
// anything shorter waits in "pending" until the caller decides the line went quiet.
class Chunker
{
public:
    static constexpr int kChunkSize = 2048;

    // Returns every chunk that became full; the remainder stays pending.
    QVector<QByteArray> feed(const QByteArray &bytes);
    QByteArray takePending();
    bool hasPending() const { return !m_pending.isEmpty(); }

private:
    QByteArray m_pending;
};
