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

QRect toRect(const RippleArea &area)
{
    return area.isEmpty() ? QRect() : QRect(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1));
}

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
    m_dropTimer->stop();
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

void WaterImage::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    if (m_frame.size() != size()) {
        painter.fillRect(area, palette().window());
        return;
    }
    painter.drawImage(area, m_frame, area);
}

void WaterImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int damping = m_field.damping();
    m_field = RippleField(width(), height());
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
    updateTimers();
}

void WaterImage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimers();
}

void WaterImage::advanceFrame()
{
    m_field.step();
    const RippleArea waves = m_field.activeArea().grownBy(1, m_field.width(), m_field.height());
    // The old area is drawn again too, so pixels the waves have left return to the picture.
    const RippleArea changed = waves.united(m_shownArea);
    if (!changed.isEmpty()) {
        m_field.render(m_source, m_frame, changed);
        update(toRect(changed));
    }
    m_shownArea = waves;
    if (m_field.isCalm() && m_shownArea.isEmpty())
        m_frameTimer->stop();
}

void WaterImage::dropAtRandom()
{
    QRandomGenerator *random = QRandomGenerator::global();
    if (width() > 0 && height() > 0) {
        const QPoint at(random->bounded(width()), random->bounded(height()));
        startRipple(at, m_rippleRadius, kDropStrength / 2 + random->bounded(kDropStrength / 2 + 1));
    }
    scheduleNextDrop();
}

void WaterImage::startRipple(const QPoint &at, int radius, int strength)
{
    if (!m_active)
        return;
    m_field.disturb(at.x(), at.y(), radius, strength);
    updateTimers();
}

void WaterImage::scheduleNextDrop()
{
    if (m_randomDropDelay <= 0)
        return;
    // Uneven gaps around the mean look less mechanical than a fixed beat.
    m_dropTimer->start(m_randomDropDelay / 2 + QRandomGenerator::global()->bounded(m_randomDropDelay + 1));
}

void WaterImage::updateTimers()
{
    const bool running = m_active && isVisible() && m_field.width() > 0 && m_field.height() > 0;
    if (!running) {
        m_frameTimer->stop();
        m_dropTimer->stop();
        return;
    }
    if (!m_field.isCalm() || !m_shownArea.isEmpty()) {
        if (!m_frameTimer->isActive())
            m_frameTimer->start();
    }
    if (m_randomDropDelay > 0 && !m_dropTimer->isActive())
        scheduleNextDrop();
}

void WaterImage::rebuildSource()
{
    if (width() <= 0 || height() <= 0) {
        m_source = QImage();
        m_frame = QImage();
        return;
    }
    // Flattened onto the window colour once, so frames are plain opaque copies.
    m_source = QImage(size(), QImage::Format_RGB32);
    m_source.fill(palette().color(QPalette::Window));
    if (!m_picture.isNull()) {
        QPainter painter(&m_source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), size()), m_picture);
    }
    m_field.render(m_source, m_frame);
    m_shownArea = m_field.activeArea().grownBy(1, m_field.width(), m_field.height());
    update();
}

void WaterImage::showStillPicture()
{
    m_field.clear();
    m_shownArea = {};
    if (!m_source.isNull())
        m_frame = m_source.copy();
    update();
}
