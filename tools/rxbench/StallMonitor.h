#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// A short timer on the GUI thread: the largest gap between its ticks beyond the
// interval is the longest time the event loop could not answer. The thread's CPU
// time between ticks tells the program's own work from time the system gave to
// other processes on a busy machine.
class StallMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 5;

    explicit StallMonitor(QObject *parent = nullptr);

    void restart();
    double longestStallMs() const { return m_longestNs / 1e6; }
    // GUI-thread CPU time spent within that longest gap.
    double longestStallCpuMs() const { return m_longestCpuNs / 1e6; }
    // The most GUI-thread CPU time between two ticks beyond the interval: the
    // stall an otherwise idle machine would see.
    double longestBusyMs() const { return m_busiestNs / 1e6; }
    // Gaps of more than 50 ms since restart().
    int stallsOver50Ms() const { return m_over50; }

private:
    void tick();

    QTimer *m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_longestCpuNs = 0;
    qint64 m_busiestNs = 0;
    int m_over50 = 0;
};
