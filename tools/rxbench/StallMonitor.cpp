#include "StallMonitor.h"

#include <QTimer>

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
    m_longestNs = 0;
    m_over50 = 0;
    m_timer->start();
}

void StallMonitor::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 late = now - m_lastNs - qint64(kIntervalMs) * 1000000;
    m_lastNs = now;
    m_longestNs = qMax(m_longestNs, late);
    if (late > 50 * 1000000LL)
        ++m_over50;
}
