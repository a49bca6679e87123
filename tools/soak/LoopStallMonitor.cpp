/*
 * Records how late a 5 ms timer fires, as a histogram and as the single worst case with its CPU
 * time and moment. start() sets the baselines that the first tick is compared with.
 */
#include "LoopStallMonitor.h"

#include <QTimer>

#include <ctime>

namespace {

constexpr qint64 kMsNs = 1000000;

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

const QVector<int> &LoopStallMonitor::bucketBounds()
{
    static const QVector<int> bounds = {1, 5, 10, 20, 50, 100, 250, 1000};
    return bounds;
}

LoopStallMonitor::LoopStallMonitor(QObject *parent)
    : QObject(parent), m_timer(new QTimer(this)), m_histogram(bucketBounds().size() + 1, 0)
{
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &LoopStallMonitor::tick);
}

void LoopStallMonitor::start()
{
    m_clock.start();
    m_lastNs = 0;
    m_lastCpuNs = threadCpuNs();
    m_timer->start();
}

void LoopStallMonitor::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    // A tick that comes early counts as 0 and lands in the first bucket.
    const qint64 late = qMax<qint64>(0, now - m_lastNs - kIntervalMs * kMsNs);
    if (late > m_longestNs) {
        m_longestNs = late;
        m_longestCpuNs = cpu - m_lastCpuNs;
        m_longestAtNs = now;
    }
    const QVector<int> &bounds = bucketBounds();
    qsizetype bucket = 0;
    // A lateness of 7 ms passes the bounds 1 and 5 and stops at 10, giving bucket 2; 1000 ms or
    // more passes all eight and gives the last, 8.
    while (bucket < bounds.size() && late >= bounds.at(bucket) * kMsNs)
        ++bucket;
    ++m_histogram[bucket];
    ++m_ticks;
    m_lastNs = now;
    m_lastCpuNs = cpu;
}
