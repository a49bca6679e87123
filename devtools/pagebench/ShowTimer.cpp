/*
 * Filters the events of the whole application and stamps the first expose and the first paint that
 * belong to one window. watch() has to come before the window is shown, or the first events can be
 * missed.
 */
#include "ShowTimer.h"

#include "ProcessStats.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

void ShowTimer::watch(QWidget *window)
{
    m_window = window;
    QCoreApplication::instance()->installEventFilter(this);
}

bool ShowTimer::eventFilter(QObject *watched, QEvent *event)
{
    if (m_window) {
        // Exposes go to the QWindow but paints to the widgets, child widgets included, hence two
        // different tests; 0 means not seen yet.
        if (event->type() == QEvent::Expose && m_exposedNs == 0 && watched == m_window->windowHandle())
            m_exposedNs = ProcessStats::monotonicNs();
        if (event->type() == QEvent::Paint && m_paintedNs == 0) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->window() == m_window)
                m_paintedNs = ProcessStats::monotonicNs();
        }
    }
    return QObject::eventFilter(watched, event);
}
