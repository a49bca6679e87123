#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// A short timer on the GUI thread: the largest gap between its ticks beyond the
// interval is the longest time the event loop could not answer.
class StallMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 5;

    explicit StallMonitor(QObject *parent = nullptr);

    void restart();
    double longestStallMs() const { return m_longestNs / 1e6; }
    // Gaps of more than 50 ms since restart().
    int stallsOver50Ms() const { return m_over50; }

private:
    void tick();

    QTimer *m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    int m_over50 = 0;
};
