#pragma once

#include "RippleField.h"
#include "RippleFrame.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QTimer;

// A picture stretched over the widget, with water ripples where the mouse goes and an occasional
// random drop. While inactive, hidden, in a hidden or minimized window, or once the water is calm
// with no drops to come, it runs no timer.
class WaterImage : public QWidget
{
    Q_OBJECT

public:
    explicit WaterImage(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    QImage picture() const { return m_picture; }

    // Each frame a wave keeps 1 - 1/2^shift of its height.
    void setDamping(int shift);
    int damping() const { return m_field.damping(); }

    void setRippleRadius(int radius);
    int rippleRadius() const { return m_rippleRadius; }

    // Time between frames while the water moves.
    void setInterval(int ms);
    int interval() const;

    // Mean time between random drops; 0 turns them off.
    void setRandomDropDelay(int ms);
    int randomDropDelay() const { return m_randomDropDelay; }

    // Off shows the still picture.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void advanceFrame();
    void dropAtRandom();
    void startRipple(const QPoint &at, int radius, int strength);
    void scheduleNextDrop();
    void updateTimers();
    bool isOnScreen() const;
    void watchWindow();
    void rebuildField();
    void rebuildSource();
    // The widget's size in device pixels: the field's and the frame's.
    QSize pixelSize() const;
    void showStillPicture();

    QImage m_picture;
    RippleField m_field;
    // The picture at the widget's size, and the frame shown from it.
    RippleFrame m_frame;
    // The top-level window whose hiding and minimizing pause the water.
    QPointer<QWidget> m_watchedWindow;
    QTimer *m_frameTimer;
    // Wakes calm water for the next drop; while frames run they let drops fall themselves.
    QTimer *m_dropTimer;
    QElapsedTimer m_clock;
    // When the next random drop falls, on m_clock; -1 while none is planned.
    qint64 m_nextDropAt = -1;
    int m_rippleRadius = 3;
    int m_randomDropDelay = 100;
    bool m_active = false;
    // The device pixel ratio the field and frame were made for.
    qreal m_ratio = 1.0;
};
