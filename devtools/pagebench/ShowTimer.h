#pragma once

#include <QObject>

class QWidget;

// Notes, on CLOCK_MONOTONIC, when a window first gets an expose and a paint.
class ShowTimer : public QObject
{
public:
    // Watches every event of the application for the window's sake.
    void watch(QWidget *window);

    qint64 exposedNs() const { return m_exposedNs; }
    qint64 paintedNs() const { return m_paintedNs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window = nullptr;
    qint64 m_exposedNs = 0;
    qint64 m_paintedNs = 0;
};
