#pragma once

#include "RippleField.h"

#include <QImage>
#include <QRegion>

#include <vector>

// The picture as the water shows it. Each update redraws only the tiles the water bends now or
// bent last time, and says which pixels changed, so a widget repaints no more than that.
class RippleFrame
{
public:
    // The still picture, at the size of the field it is shown with. A 32-bit picture is kept as it
    // is, so one in the screen's format (RGB32 or ARGB32_Premultiplied) paints as a plain copy;
    // others become RGB32.
    void setSource(const QImage &source);
    // Back to the still source, as if the water had never moved.
    void reset();
    const QImage &source() const { return m_source; }
    const QImage &image() const { return m_image; }
    // The image is the source, untouched by water.
    bool isStill() const;

    // Brings the image up to date with the field and returns where it changed. Nothing happens
    // while the source is missing or of another size than the field.
    QRegion update(const RippleField &field);

private:
    QImage m_source;
    QImage m_image;
    // Per tile, a bit per row: some pixel of m_image there is taken from elsewhere in m_source.
    std::vector<RippleField::TileRows> m_bent;
    // Kept between updates so a frame allocates nothing.
    std::vector<QRect> m_changed;
};
