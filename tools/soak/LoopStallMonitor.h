#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QVector>

class QTimer;

// A 5 ms timer on the GUI thread: how late each tick comes is how long the
// event loop could not answer. Keeps the largest lateness and a histogram.
class LoopStallMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 5;
    // Upper bounds (ms, exclusive) of the histogram's buckets; a last bucket
    // holds everything beyond.
    static const QVector<int> &bucketBounds();

    explicit LoopStallMonitor(QObject *parent = nullptr);

    void start();
    qint64 ticks() const { return m_ticks; }
    double longestMs() const { return double(m_longestNs) / 1e6; }
    // CPU time the GUI thread spent during the longest stall: near the stall
    // itself means the window was busy, near 0 that the machine did not run it.
    double longestCpuMs() const { return double(m_longestCpuNs) / 1e6; }
    // When the longest stall ended, in ms after start().
    qint64 longestAtMs() const { return m_longestAtNs / 1000000; }
    // bucketBounds().size() + 1 counts.
    const QVector<qint64> &histogram() const { return m_histogram; }

private:
    void tick();

    QTimer *m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_longestCpuNs = 0;
    qint64 m_longestAtNs = 0;
    qint64 m_ticks = 0;
    QVector<qint64> m_histogram;
};
