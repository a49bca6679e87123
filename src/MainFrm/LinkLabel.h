#pragma once

#include <QImage>
#include <QLabel>

// A label that reports clicks, for the "联系我们" link.
//
// It sits over the rippling banner, so it is repainted with every frame that moves water under
// it. Laying the text out each time costs more than the ripple itself; the label is drawn once
// into a picture and the picture is what each frame paints.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Enter or Space opens the link when it has the keyboard focus.
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What the picture shows depends on; a change of any of them draws it again.
    struct Look
    {
        QString text;
        QSize size;
        qreal pixelRatio = 0;
        QFont font;
        QPalette palette;
        Qt::Alignment alignment;
        bool enabled = false;
        bool operator==(const Look &other) const;
    };
    Look currentLook() const;
    void drawPicture();

    QImage m_picture;
    Look m_pictureLook;
    bool m_drawingPicture = false;
    bool m_picturePlanned = false;
};
