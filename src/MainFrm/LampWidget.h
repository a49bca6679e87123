#pragma once

#include <QColor>
#include <QWidget>

// A filled circle without outline: the connection and traffic lamps.
class LampWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LampWidget(const QColor &color, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
