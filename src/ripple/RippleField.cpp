#include "RippleField.h"

#include <QImage>

#include <algorithm>

namespace {

constexpr int kMaxDamping = 15;
constexpr int kTileWidth = RippleField::kTileWidth;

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

// One row of one tile: the source pixel each of the first count pixels shows, offset by the slope
// of the water there. Returns non-zero when any of them comes from somewhere else.
int refractCells(const int *__restrict above, const int *__restrict row, const int *__restrict below,
                 const quint32 *__restrict source, int sourceStride, quint32 *__restrict out, int left, int y, int count,
                 int maxX, int maxY)
{
    // The offsets are worked out for a whole tile width in vector registers; the reads from the
    // picture that follow cannot be.
    int offsets[kTileWidth];
    int bent = 0;
    for (int x = 0; x < kTileWidth; ++x) {
        const int shiftX = (row[x - 1] - row[x + 1]) >> RippleField::kRefractionShift;
        const int shiftY = (above[x] - below[x]) >> RippleField::kRefractionShift;
        bent |= (shiftX | shiftY) & -int(x < count);
        const int fromX = std::clamp(left + x + shiftX, 0, maxX);
        const int fromY = std::clamp(y + shiftY, 0, maxY);
        offsets[x] = fromY * sourceStride + fromX;
    }
    for (int x = 0; x < count; ++x)
        out[x] = source[offsets[x]];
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
            m_active[m_current][tileIndex(column, row)] = 1;
}

void RippleField::step()
{
    const int previous = 1 - m_current;
    if (!anyActive(m_current) && !anyActive(previous))
        return;

    const std::uint8_t *now = m_active[m_current].data();
    // Becomes the next heights' flags. A tile whose flag is clear there and that has no wave in
    // or next to it now stays all zero, so it is skipped.
    std::uint8_t *next = m_active[previous].data();
    for (int row = 0; row < m_tileRows; ++row) {
        for (int column = 0; column < m_tileColumns; ++column) {
            const int tile = tileIndex(column, row);
            const bool moves = next[tile] || now[tile] || (column > 0 && now[tile - 1])
                    || (column + 1 < m_tileColumns && now[tile + 1]) || (row > 0 && now[tile - m_tileColumns])
                    || (row + 1 < m_tileRows && now[tile + m_tileColumns]);
            if (moves)
                stepTile(column, row);
        }
    }
    m_current = previous;
}

void RippleField::stepTile(int column, int row)
{
    const int *now = m_heights[m_current].data();
    int *next = m_heights[1 - m_current].data();
    const int left = column * kTileWidth;
    const int cells = std::min(kTileWidth, m_width - left);
    const int bottom = std::min(m_height, (row + 1) * kTileHeight);
    int anyWave = 0;
    for (int y = row * kTileHeight; y < bottom; ++y) {
        int *out = next + index(left, y);
        int rowWave = stepCells(now + index(left, y - 1), now + index(left, y), now + index(left, y + 1), out, m_damping);
        if (cells < kTileWidth) {
            // The padding past the right edge is border: back to zero, and no wave of its own.
            std::fill(out + cells, out + kTileWidth, 0);
            rowWave = anyNonZero(out, cells);
        }
        anyWave |= rowWave;
    }
    m_active[1 - m_current][tileIndex(column, row)] = anyWave != 0;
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
    return std::find(flags.begin(), flags.end(), 1) != flags.end();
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
    const std::uint8_t *now = m_active[m_current].data();
    const int tile = tileIndex(column, row);
    return now[tile] || (column > 0 && now[tile - 1]) || (column + 1 < m_tileColumns && now[tile + 1])
            || (row > 0 && now[tile - m_tileColumns]) || (row + 1 < m_tileRows && now[tile + m_tileColumns]);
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

bool RippleField::renderTile(const QImage &source, QImage &target, int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_tileColumns || row >= m_tileRows)
        return false;
    const auto *pixels = reinterpret_cast<const quint32 *>(source.constBits());
    const int sourceStride = int(source.bytesPerLine() / 4);
    auto *output = reinterpret_cast<quint32 *>(target.bits());
    const qsizetype targetStride = target.bytesPerLine() / 4;
    const int *heights = m_heights[m_current].data();
    const int left = column * kTileWidth;
    const int count = std::min(kTileWidth, m_width - left);
    const int bottom = std::min(m_height, (row + 1) * kTileHeight);
    int bent = 0;
    for (int y = row * kTileHeight; y < bottom; ++y) {
        const int *cells = heights + index(left, y);
        bent |= refractCells(cells - m_stride, cells, cells + m_stride, pixels, sourceStride, output + y * targetStride + left,
                             left, y, count, m_width - 1, m_height - 1);
    }
    return bent != 0;
}
