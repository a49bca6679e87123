#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QVector>

class QTimer;

// A 5 ms precise timer on the GUI thread. A tick's lateness is how far the gap
// since the previous tick exceeds the interval (never below 0): the time the
// event loop could not answer. The thread's CPU time between ticks tells the
// program's own work from time the system gave to other processes.
class StallMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 5;
    // A stall counted as long: lateness of this much or more, the histogram's buckets from here on.
    static constexpr int kLongStallMs = 50;
    // Upper bounds (ms, exclusive) of the lateness histogram's buckets; a last
    // bucket holds everything from the last bound on.
    static const QVector<int> &bucketBounds();
    // The histogram bucket a tick late by lateNs falls into.
    static qsizetype bucketOf(qint64 lateNs);

    explicit StallMonitor(QObject *parent = nullptr);

    // Starts, or starts again with every figure cleared.
    void start();
    qint64 ticks() const { return m_ticks; }
    double longestMs() const { return double(m_longestNs) / 1e6; }
    // GUI-thread CPU time within the longest stall: near the stall itself means
    // the window was busy, near 0 that the machine did not run it.
    double longestCpuMs() const { return double(m_longestCpuNs) / 1e6; }
    // When the longest stall ended, in ms after start().
    qint64 longestAtMs() const { return m_longestAtNs / 1000000; }
    // The most GUI-thread CPU time between two ticks beyond the interval: the
    // stall an otherwise idle machine would see.
    double longestBusyMs() const { return double(m_busiestNs) / 1e6; }
    // bucketBounds().size() + 1 counts.
    const QVector<qint64> &histogram() const { return m_histogram; }
    // Ticks late by kLongStallMs or more.
    qint64 longStalls() const;

private:
    void tick();

    QTimer *m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_longestCpuNs = 0;
    qint64 m_longestAtNs = 0;
    qint64 m_busiestNs = 0;
    qint64 m_ticks = 0;
    QVector<qint64> m_histogram;
};
