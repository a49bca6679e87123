/*
 * Measures how late a repeating timer fires and how much CPU time its thread used meanwhile.
 * start() clears the figures and sets the baselines; each tick() then compares both clocks with
 * the previous tick, updates the maxima and the histogram, and becomes the next baseline.
 */
#include "StallMonitor.h"

#include "ProcessStats.h"

#include <QTimer>

namespace {

constexpr qint64 kMsNs = 1000000;

} // namespace

const QVector<int> &StallMonitor::bucketBounds()
{
    static const QVector<int> bounds = {1, 5, 10, 20, kLongStallMs, 100, 250, 1000};
    return bounds;
}

qsizetype StallMonitor::bucketOf(qint64 lateNs)
{
    const QVector<int> &bounds = bucketBounds();
    qsizetype bucket = 0;
    // A bound belongs to the bucket above it: exactly 5 ms passes the bounds 1 and 5 and lands in
    // bucket 2, 4.9 ms in bucket 1.
    while (bucket < bounds.size() && lateNs >= bounds.at(bucket) * kMsNs)
        ++bucket;
    return bucket;
}

StallMonitor::StallMonitor(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_histogram(bucketBounds().size() + 1, 0)
{
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &StallMonitor::tick);
}

void StallMonitor::start()
{
    m_clock.start();
    m_lastNs = 0;
    m_lastCpuNs = ProcessStats::threadCpuNs();
    m_longestNs = 0;
    m_longestCpuNs = 0;
    m_longestAtNs = 0;
    m_busiestNs = 0;
    m_ticks = 0;
    m_histogram.fill(0);
    m_timer->start();
}

qint64 StallMonitor::longStalls() const
{
    qint64 count = 0;
    for (qsizetype i = bucketOf(kLongStallMs * kMsNs); i < m_histogram.size(); ++i)
        count += m_histogram.at(i);
    return count;
}

void StallMonitor::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 cpu = ProcessStats::threadCpuNs();
    // A gap of 12 ms is 7 ms late; a gap shorter than the interval counts as 0.
    const qint64 late = qMax<qint64>(0, now - m_lastNs - kIntervalMs * kMsNs);
    const qint64 busy = cpu - m_lastCpuNs;
    if (late > m_longestNs) {
        m_longestNs = late;
        m_longestCpuNs = busy;
        m_longestAtNs = now;
    }
    m_busiestNs = qMax(m_busiestNs, busy - kIntervalMs * kMsNs);
    ++m_histogram[bucketOf(late)];
    ++m_ticks;
    m_lastNs = now;
    m_lastCpuNs = cpu;
}
