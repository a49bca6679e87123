/*
 * Paints an ellipse filling the widget's rectangle, so it is round only in a square widget;
 * setColor schedules a repaint just for a different colour.
 */
#include "LampWidget.h"

#include <QPainter>

LampWidget::LampWidget(const QColor &color, QWidget *parent)
    : QWidget(parent), m_color(color)
{
}

void LampWidget::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void LampWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(rect());
}
