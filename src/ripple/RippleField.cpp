#include "RippleField.h"

#include <QImage>

#include <algorithm>

namespace {

constexpr int kMaxDamping = 15;
constexpr int kTileWidth = RippleField::kTileWidth;

// What a tile's flags say may be non-zero: any of its cells, or the cells along one of its edges.
// Waves cross into the next tile only through the edge next to it, so a tile with a calm edge
// leaves its neighbour alone.
enum TileWaves : std::uint8_t {
    kAnyWave = 1,
    kLeftEdge = 2,
    kRightEdge = 4,
    kTopEdge = 8,
    kBottomEdge = 16,
    kEverywhere = kAnyWave | kLeftEdge | kRightEdge | kTopEdge | kBottomEdge,
};

// Loses ceil(|v| / 2^shift), so the smallest ripples die instead of lingering at +-1 for ever.
inline int damped(int value, int shift)
{
    const int roundUp = ((1 << shift) - 1) & ~(value >> 31);
    return value - ((value + roundUp) >> shift);
}

// One row of one tile. A fixed count, no branches and no aliasing let the compiler vectorise it at -O2.
// Returns non-zero when any new height is.
int stepCells(const int *__restrict above, const int *__restrict row, const int *__restrict below, int *__restrict out,
              int shift)
{
    int anyWave = 0;
    for (int x = 0; x < kTileWidth; ++x) {
        const int value = damped((row[x - 1] + row[x + 1] + above[x] + below[x]) / 2 - out[x], shift);
        out[x] = value;
        anyWave |= value;
    }
    return anyWave;
}

int anyNonZero(const int *cells, int count)
{
    int any = 0;
    for (int x = 0; x < count; ++x)
        any |= cells[x];
    return any;
}

// One row of one tile: the offset into the source of the pixel each cell shows, moved by the
// slope of the water there. Worked out for a whole tile width, so it runs in vector registers;
// the reads from the picture that follow cannot. Returns non-zero when any of the first count
// cells shows a pixel from somewhere else.
int refractionOffsets(const int *__restrict above, const int *__restrict row, const int *__restrict below,
                      int sourceStride, int left, int y, int count, int maxX, int maxY, int *__restrict offsets)
{
    int bent = 0;
    for (int x = 0; x < kTileWidth; ++x) {
        const int shiftX = (row[x - 1] - row[x + 1]) >> RippleField::kRefractionShift;
        const int shiftY = (above[x] - below[x]) >> RippleField::kRefractionShift;
        bent |= (shiftX | shiftY) & -int(x < count);
        const int fromX = std::clamp(left + x + shiftX, 0, maxX);
        const int fromY = std::clamp(y + shiftY, 0, maxY);
        offsets[x] = fromY * sourceStride + fromX;
    }
    return bent;
}

} // namespace

RippleField::RippleField(int width, int height)
    : m_width(std::max(0, width))
    , m_height(std::max(0, height))
    , m_tileColumns((m_width + kTileWidth - 1) / kTileWidth)
    , m_tileRows((m_height + kTileHeight - 1) / kTileHeight)
    , m_stride(m_tileColumns * kTileWidth + 2)
{
    const std::size_t cells = std::size_t(m_stride) * std::size_t(m_height + 2);
    const std::size_t tiles = std::size_t(m_tileColumns) * std::size_t(m_tileRows);
    for (int buffer = 0; buffer < 2; ++buffer) {
        m_heights[buffer].assign(cells, 0);
        m_active[buffer].assign(tiles, 0);
    }
}

void RippleField::setDamping(int shift)
{
    m_damping = std::clamp(shift, 1, kMaxDamping);
}

void RippleField::disturb(int x, int y, int radius, int strength)
{
    radius = std::clamp(radius, 0, std::max(m_width, m_height));
    strength = std::clamp(strength, -kMaxHeight, kMaxHeight);
    if (strength == 0)
        return;
    const int left = int(std::max<long long>(0, (long long)x - radius));
    const int top = int(std::max<long long>(0, (long long)y - radius));
    const int right = int(std::min<long long>(m_width, (long long)x + radius + 1));
    const int bottom = int(std::min<long long>(m_height, (long long)y + radius + 1));
    if (left >= right || top >= bottom)
        return;

    const long long reach = (long long)radius * radius + 1;
    std::vector<int> &heights = m_heights[m_current];
    for (int cy = top; cy < bottom; ++cy) {
        for (int cx = left; cx < right; ++cx) {
            const long long distance = (long long)(cx - x) * (cx - x) + (long long)(cy - y) * (cy - y);
            if (distance >= reach)
                continue;
            int &cell = heights[index(cx, cy)];
            const long long raised = cell + strength * (reach - distance) / reach;
            cell = int(std::clamp<long long>(raised, -kMaxHeight, kMaxHeight));
        }
    }
    for (int row = top / kTileHeight; row <= (bottom - 1) / kTileHeight; ++row)
        for (int column = left / kTileWidth; column <= (right - 1) / kTileWidth; ++column)
            m_active[m_current][tileIndex(column, row)] = kEverywhere;
}

void RippleField::step()
{
    const int previous = 1 - m_current;
    if (!anyActive(m_current) && !anyActive(previous))
        return;

    // Becomes the next heights' flags. A tile with no wave there two steps ago, none now, and
    // none on the edges of its neighbours next to it stays all zero, so it is skipped.
    const std::uint8_t *next = m_active[previous].data();
    for (int row = 0; row < m_tileRows; ++row)
        for (int column = 0; column < m_tileColumns; ++column)
            if ((next[tileIndex(column, row)] & kAnyWave) || wavesReach(column, row))
                stepTile(column, row);
    m_current = previous;
}

bool RippleField::wavesReach(int column, int row) const
{
    const std::uint8_t *now = m_active[m_current].data();
    const int tile = tileIndex(column, row);
    return (now[tile] & kAnyWave) || (column > 0 && (now[tile - 1] & kRightEdge))
            || (column + 1 < m_tileColumns && (now[tile + 1] & kLeftEdge))
            || (row > 0 && (now[tile - m_tileColumns] & kBottomEdge))
            || (row + 1 < m_tileRows && (now[tile + m_tileColumns] & kTopEdge));
}

void RippleField::stepTile(int column, int row)
{
    const int *now = m_heights[m_current].data();
    int *next = m_heights[1 - m_current].data();
    const int left = column * kTileWidth;
    const int cells = std::min(kTileWidth, m_width - left);
    const int top = row * kTileHeight;
    const int bottom = std::min(m_height, top + kTileHeight);
    int anyWave = 0;
    int leftEdge = 0;
    int rightEdge = 0;
    int topEdge = 0;
    int bottomEdge = 0;
    for (int y = top; y < bottom; ++y) {
        int *out = next + index(left, y);
        int rowWave = stepCells(now + index(left, y - 1), now + index(left, y), now + index(left, y + 1), out, m_damping);
        if (cells < kTileWidth) {
            // The padding past the right edge is border: back to zero, and no wave of its own.
            std::fill(out + cells, out + kTileWidth, 0);
            rowWave = anyNonZero(out, cells);
        }
        anyWave |= rowWave;
        leftEdge |= out[0];
        rightEdge |= out[cells - 1];
        if (y == top)
            topEdge = rowWave;
        bottomEdge = rowWave;
    }
    m_active[1 - m_current][tileIndex(column, row)] = std::uint8_t((anyWave ? kAnyWave : 0) | (leftEdge ? kLeftEdge : 0)
            | (rightEdge ? kRightEdge : 0) | (topEdge ? kTopEdge : 0) | (bottomEdge ? kBottomEdge : 0));
}

void RippleField::clear()
{
    for (int buffer = 0; buffer < 2; ++buffer) {
        std::fill(m_heights[buffer].begin(), m_heights[buffer].end(), 0);
        std::fill(m_active[buffer].begin(), m_active[buffer].end(), 0);
    }
}

bool RippleField::anyActive(int buffer) const
{
    const std::vector<std::uint8_t> &flags = m_active[buffer];
    return std::any_of(flags.begin(), flags.end(), [](std::uint8_t tile) { return tile != 0; });
}

bool RippleField::isCalm() const
{
    return !anyActive(0) && !anyActive(1);
}

int RippleField::heightAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return m_heights[m_current][index(x, y)];
}

bool RippleField::mayBend(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_tileColumns || row >= m_tileRows)
        return false;
    // A pixel's slope reads the cells left, right, above and below it, which may lie in the next tile.
    return wavesReach(column, row);
}

void RippleField::render(const QImage &source, QImage &target) const
{
    if (source.width() != m_width || source.height() != m_height || source.depth() != 32) {
        if (source.isNull() || m_width == 0 || m_height == 0)
            return;
        const QImage prepared = source.scaled(m_width, m_height).convertToFormat(QImage::Format_RGB32);
        target = prepared;
        render(prepared, target);
        return;
    }
    if (target.size() != source.size() || target.format() != source.format())
        target = source.copy();
    for (int row = 0; row < m_tileRows; ++row)
        for (int column = 0; column < m_tileColumns; ++column)
            renderTile(source, target, column, row);
}

RippleField::TileRows RippleField::renderTile(const QImage &source, QImage &target, int column, int row,
                                             TileRows bentBefore) const
{
    static_assert(kTileHeight <= 8 * sizeof(TileRows), "a bit for each row of a tile");
    if (column < 0 || row < 0 || column >= m_tileColumns || row >= m_tileRows)
        return 0;
    const auto *pixels = reinterpret_cast<const quint32 *>(source.constBits());
    const int sourceStride = int(source.bytesPerLine() / 4);
    auto *output = reinterpret_cast<quint32 *>(target.bits());
    const qsizetype targetStride = target.bytesPerLine() / 4;
    const int *heights = m_heights[m_current].data();
    const int left = column * kTileWidth;
    const int count = std::min(kTileWidth, m_width - left);
    const int top = row * kTileHeight;
    const int bottom = std::min(m_height, top + kTileHeight);
    TileRows bent = 0;
    int offsets[kTileWidth];
    for (int y = top; y < bottom; ++y) {
        const int *cells = heights + index(left, y);
        const TileRows bit = TileRows(1u << (y - top));
        if (refractionOffsets(cells - m_stride, cells, cells + m_stride, sourceStride, left, y, count, m_width - 1,
                              m_height - 1, offsets))
            bent |= bit;
        else if (!(bentBefore & bit))
            continue;
        quint32 *out = output + y * targetStride + left;
        for (int x = 0; x < count; ++x)
            out[x] = pixels[offsets[x]];
    }
    return bent;
}
