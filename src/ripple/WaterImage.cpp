#include "WaterImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kDropStrength = 320;
constexpr int kTrailStrength = 128;
constexpr int kPressStrength = 512;

} // namespace

WaterImage::WaterImage(QWidget *parent)
    : QWidget(parent)
    , m_frameTimer(new QTimer(this))
    , m_dropTimer(new QTimer(this))
{
    setMouseTracking(true);
    // Every pixel comes from the frame, so the background need not be cleared first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_field.setDamping(5);
    m_frameTimer->setInterval(20);
    m_dropTimer->setSingleShot(true);
    connect(m_frameTimer, &QTimer::timeout, this, &WaterImage::advanceFrame);
    connect(m_dropTimer, &QTimer::timeout, this, &WaterImage::dropAtRandom);
    m_clock.start();
    watchWindow();
}

void WaterImage::setPicture(const QImage &picture)
{
    m_picture = picture;
    rebuildSource();
}

void WaterImage::setDamping(int shift)
{
    m_field.setDamping(shift);
}

void WaterImage::setRippleRadius(int radius)
{
    m_rippleRadius = std::max(0, radius);
}

void WaterImage::setInterval(int ms)
{
    m_frameTimer->setInterval(std::max(1, ms));
}

int WaterImage::interval() const
{
    return m_frameTimer->interval();
}

void WaterImage::setRandomDropDelay(int ms)
{
    m_randomDropDelay = std::max(0, ms);
    m_nextDropAt = -1;
    updateTimers();
}

void WaterImage::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active)
        showStillPicture();
    updateTimers();
}

QSize WaterImage::sizeHint() const
{
    return {1320, 95};
}

bool WaterImage::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    return QWidget::event(event);
}

bool WaterImage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            updateTimers();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WaterImage::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (devicePixelRatioF() != m_ratio)
        rebuildField();  // moved to a screen of another scale
    const QImage &frame = m_frame.image();
    if (frame.size() != pixelSize()) {
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    // The frame has the widget's size in device pixels and, normally, the screen's format: each
    // rectangle is a plain copy.
    for (const QRect &area : event->region()) {
        if (m_ratio == 1.0)
            painter.drawImage(area.topLeft(), frame, area);
        else
            painter.drawImage(QRectF(area), frame,
                              QRectF(area.x() * m_ratio, area.y() * m_ratio, area.width() * m_ratio,
                                     area.height() * m_ratio));
    }
}

void WaterImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuildField();
}

QSize WaterImage::pixelSize() const
{
    return (QSizeF(size()) * m_ratio).toSize();
}

void WaterImage::rebuildField()
{
    // On a scaled screen the water runs at device pixels, so the picture stays sharp.
    m_ratio = devicePixelRatioF();
    const QSize pixels = pixelSize();
    const int damping = m_field.damping();
    m_field = RippleField(pixels.width(), pixels.height());
    m_field.setDamping(damping);
    rebuildSource();
    updateTimers();
}

void WaterImage::mouseMoveEvent(QMouseEvent *event)
{
    startRipple(event->position().toPoint(), m_rippleRadius, kTrailStrength);
    QWidget::mouseMoveEvent(event);
}

void WaterImage::mousePressEvent(QMouseEvent *event)
{
    startRipple(event->position().toPoint(), m_rippleRadius + 1, kPressStrength);
    QWidget::mousePressEvent(event);
}

void WaterImage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // By now the widget sits in the window it is shown in, whoever its parents were at construction.
    watchWindow();
    updateTimers();
}

void WaterImage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimers();
}

void WaterImage::advanceFrame()
{
    // A drop shows from the next frame on either way, so it need not wake the loop by itself.
    if (m_nextDropAt >= 0 && m_clock.elapsed() >= m_nextDropAt)
        dropAtRandom();
    m_field.step();
    QRegion changed = m_frame.update(m_field);
    if (m_ratio != 1.0 && !changed.isEmpty()) {
        QRegion logical;
        for (const QRect &r : changed)
            logical += QRectF(r.x() / m_ratio, r.y() / m_ratio, r.width() / m_ratio, r.height() / m_ratio)
                           .toAlignedRect();
        changed = logical;
    }
    // Painted at once: a frame is due now anyway, and a posted update would cost the event loop
    // one more turn for each of the 50 frames a second.
    if (!changed.isEmpty())
        repaint(changed);
    if (m_field.isCalm() && m_frame.isStill()) {
        m_frameTimer->stop();
        updateTimers();
    }
}

void WaterImage::dropAtRandom()
{
    m_nextDropAt = -1;
    scheduleNextDrop();
    QRandomGenerator *random = QRandomGenerator::global();
    if (width() > 0 && height() > 0) {
        const QPoint at(random->bounded(width()), random->bounded(height()));
        startRipple(at, m_rippleRadius, kDropStrength / 2 + random->bounded(kDropStrength / 2 + 1));
    }
}

void WaterImage::startRipple(const QPoint &at, int radius, int strength)
{
    if (!m_active)
        return;
    m_field.disturb(int(at.x() * m_ratio), int(at.y() * m_ratio), qRound(radius * m_ratio), strength);
    updateTimers();
}

void WaterImage::scheduleNextDrop()
{
    if (m_randomDropDelay <= 0)
        return;
    // Uneven gaps around the mean look less mechanical than a fixed beat.
    m_nextDropAt = m_clock.elapsed() + m_randomDropDelay / 2 + QRandomGenerator::global()->bounded(m_randomDropDelay + 1);
}

bool WaterImage::isOnScreen() const
{
    // A minimized window keeps its widgets "visible"; only its state tells that nothing shows.
    const QWidget *top = window();
    return isVisible() && top->isVisible() && !top->isMinimized();
}

void WaterImage::updateTimers()
{
    const bool running = m_active && isOnScreen() && m_field.width() > 0 && m_field.height() > 0;
    if (!running) {
        m_frameTimer->stop();
        m_dropTimer->stop();
        m_nextDropAt = -1;
        return;
    }
    if (!m_field.isCalm() || !m_frame.isStill()) {
        if (!m_frameTimer->isActive())
            m_frameTimer->start();
    }
    if (m_nextDropAt < 0)
        scheduleNextDrop();
    if (m_nextDropAt >= 0 && !m_frameTimer->isActive())
        m_dropTimer->start(int(std::max<qint64>(0, m_nextDropAt - m_clock.elapsed())));
    else
        m_dropTimer->stop();
}

void WaterImage::watchWindow()
{
    QWidget *top = window();
    if (top == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    // A widget that is its own window gets these events directly.
    m_watchedWindow = top == this ? nullptr : top;
    if (m_watchedWindow)
        m_watchedWindow->installEventFilter(this);
}

void WaterImage::rebuildSource()
{
    const QSize pixels = pixelSize();
    if (pixels.isEmpty()) {
        m_frame.setSource(QImage());
        return;
    }
    // Flattened onto the window colour once, in the format the screen takes as a plain copy.
    QImage source(pixels, QImage::Format_RGB32);
    source.fill(palette().color(QPalette::Window));
    if (!m_picture.isNull()) {
        QPainter painter(&source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), pixels), m_picture);
    }
    m_frame.setSource(source);
    m_frame.update(m_field);
    update();
}

void WaterImage::showStillPicture()
{
    m_field.clear();
    m_frame.reset();
    update();
}
