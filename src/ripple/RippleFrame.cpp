/*
 * Keeps a refracted copy of a still picture in step with a height field, tile by tile. Setting or
 * resetting the source restores the plain picture and empties the per-tile row masks. The next
 * update sizes those masks to the field, redraws tiles bent now or last time, and returns the
 * changed area as merged rectangles.
 */
#include "RippleFrame.h"

#include "RippleField.h"

#include <algorithm>

namespace {

constexpr int kJoinedGap = 4;

QRect tileSpan(const RippleField &field, int firstColumn, int endColumn, int row)
{
    const int left = firstColumn * RippleField::kTileWidth;
    const int top = row * RippleField::kTileHeight;
    // Edge tiles may reach past the field: at width 40, endColumn 3 gives 48, cut to 40.
    const int right = std::min(field.width(), endColumn * RippleField::kTileWidth);
    const int bottom = std::min(field.height(), top + RippleField::kTileHeight);
    return {left, top, right - left, bottom - top};
}

} // namespace

void RippleFrame::setSource(const QImage &source)
{
    m_source = source.depth() == 32 || source.isNull() ? source : source.convertToFormat(QImage::Format_RGB32);
    reset();
}

void RippleFrame::reset()
{
    m_image = m_source.copy();
    m_bent.clear();
}

bool RippleFrame::isStill() const
{
    return std::all_of(m_bent.begin(), m_bent.end(), [](RippleField::TileRows rows) { return rows == 0; });
}

QRegion RippleFrame::update(const RippleField &field)
{
    if (m_source.isNull() || m_source.size() != QSize(field.width(), field.height()))
        return {};
    const int columns = field.tileColumns();
    const std::size_t tiles = std::size_t(columns) * std::size_t(field.tileRows());
    // Zeroed masks claim that the image equals the source, so the image is copied afresh along
    // with them.
    if (m_bent.size() != tiles) {
        m_image = m_source.copy();
        m_bent.assign(tiles, 0);
    }

    // Changed tiles in a tile row become one rectangle when at most kJoinedGap still tiles lie between
    // them: a few more pixels copied cost less than one more rectangle to paint and flush. The rows
    // are bands, as QRegion::setRects wants them.
    std::vector<QRect> &changed = m_changed;
    changed.clear();
    for (int row = 0; row < field.tileRows(); ++row) {
        int runStart = -1;
        int runEnd = -1;
        for (int column = 0; column < columns; ++column) {
            RippleField::TileRows &bent = m_bent[std::size_t(row) * std::size_t(columns) + std::size_t(column)];
            // A tile with old bits is rendered even in calm water, since its displaced pixels must
            // be copied back from the source.
            if (!bent && !field.mayBend(column, row))
                continue;
            const RippleField::TileRows bentNow = field.renderTile(m_source, m_image, column, row, bent);
            const bool tileChanged = (bentNow | bent) != 0;
            bent = bentNow;
            if (!tileChanged)
                continue;
            // runEnd is one past the last changed column, so the difference counts the still tiles
            // between: after column 2, column 7 (gap 4) joins the run and column 8 (gap 5) starts
            // another.
            if (runStart >= 0 && column - runEnd > kJoinedGap) {
                changed.push_back(tileSpan(field, runStart, runEnd, row));
                runStart = -1;
            }
            if (runStart < 0)
                runStart = column;
            runEnd = column + 1;
        }
        if (runStart >= 0)
            changed.push_back(tileSpan(field, runStart, runEnd, row));
    }
    QRegion region;
    region.setRects(changed.data(), int(changed.size()));
    return region;
}
