/*
 * Paints from a cached image while the label's look is unchanged, and through QLabel otherwise. A
 * paint event that finds the image stale draws the label directly and queues drawPicture, which
 * renders a new image for later paints.
 */
#include "LinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

bool LinkLabel::Look::operator==(const Look &other) const
{
    return text == other.text && size == other.size && pixelRatio == other.pixelRatio && font == other.font
            && palette == other.palette && alignment == other.alignment && enabled == other.enabled;
}

LinkLabel::Look LinkLabel::currentLook() const
{
    return {text(), size(), devicePixelRatioF(), font(), palette(), alignment(), isEnabled()};
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that slides off the label before the release does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit clicked();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void LinkLabel::paintEvent(QPaintEvent *event)
{
    // render() in drawPicture comes back here, and m_drawingPicture sends it to QLabel instead of
    // the old picture.
    if (m_drawingPicture || m_picture.isNull() || !(currentLook() == m_pictureLook)) {
        QLabel::paintEvent(event);
        // A widget cannot render itself from inside its own paint event.
        if (!m_drawingPicture && !m_picturePlanned) {
            // Further paints before the queued call runs must not queue more.
            m_picturePlanned = true;
            QMetaObject::invokeMethod(this, &LinkLabel::drawPicture, Qt::QueuedConnection);
        }
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_picture);
    // Focus is not part of Look, so its frame is drawn live over the picture.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void LinkLabel::drawPicture()
{
    m_picturePlanned = false;
    const Look look = currentLook();
    // The image is sized in device pixels: a 100 by 20 label at ratio 1.5 gets 150 by 30.
    QImage picture(look.size * look.pixelRatio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(look.pixelRatio);
    picture.fill(Qt::transparent);
    m_drawingPicture = true;
    render(&picture, QPoint(), QRegion(), RenderFlags());
    m_drawingPicture = false;
    m_picture = picture;
    m_pictureLook = look;
}
