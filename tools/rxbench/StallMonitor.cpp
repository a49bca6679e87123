/*
 * Times the gaps between 5 ms timer ticks on the calling thread, in wall-clock time and in that
 * thread's CPU time. restart() clears the figures, sets both baselines and starts the timer; each
 * tick is then measured against the one before.
 */
#include "StallMonitor.h"

#include <QTimer>

#include <ctime>

namespace {

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

constexpr qint64 kMs = 1000000;

} // namespace

StallMonitor::StallMonitor(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &StallMonitor::tick);
}

void StallMonitor::restart()
{
    m_clock.start();
    m_lastNs = 0;
    m_lastCpuNs = threadCpuNs();
    m_longestNs = 0;
    m_longestCpuNs = 0;
    m_busiestNs = 0;
    m_over50 = 0;
    m_timer->start();
}

void StallMonitor::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    const qint64 late = now - m_lastNs - kIntervalMs * kMs;
    const qint64 busy = cpu - m_lastCpuNs;
    if (late > m_longestNs) {
        m_longestNs = late;
        m_longestCpuNs = busy;
    }
    // Tracked apart from the longest gap: 12 ms of CPU in a 65 ms gap gives 7 here, while late is
    // 60.
    m_busiestNs = qMax(m_busiestNs, busy - kIntervalMs * kMs);
    if (late > 50 * kMs)
        ++m_over50;
    m_lastNs = now;
    m_lastCpuNs = cpu;
}
