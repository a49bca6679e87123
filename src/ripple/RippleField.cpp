#include "RippleField.h"

#include <QImage>

#include <algorithm>

namespace {

constexpr int kMaxDamping = 15;

// Loses ceil(|v| / 2^shift), so the smallest ripples die instead of lingering at +-1 for ever.
inline int damped(int value, int shift)
{
    const int roundUp = ((1 << shift) - 1) & ~(value >> 31);
    return value - ((value + roundUp) >> shift);
}

} // namespace

RippleArea RippleArea::united(const RippleArea &other) const
{
    if (isEmpty())
        return other;
    if (other.isEmpty())
        return *this;
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

RippleArea RippleArea::grownBy(int margin, int width, int height) const
{
    if (isEmpty())
        return {};
    const RippleArea grown{std::max(0, left - margin), std::max(0, top - margin), std::min(width, right + margin),
            std::min(height, bottom + margin)};
    return grown.isEmpty() ? RippleArea{} : grown;
}

RippleField::RippleField(int width, int height)
    : m_width(std::max(0, width))
    , m_height(std::max(0, height))
    , m_stride(m_width + 2)
{
    const std::size_t cells = std::size_t(m_stride) * std::size_t(m_height + 2);
    m_heights[0].assign(cells, 0);
    m_heights[1].assign(cells, 0);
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
    if ((long long)x + radius < 0 || (long long)x - radius >= m_width || (long long)y + radius < 0
        || (long long)y - radius >= m_height)
        return;
    const RippleArea clipped = RippleArea{x - radius, y - radius, x + radius + 1, y + radius + 1}.grownBy(0, m_width, m_height);
    if (clipped.isEmpty())
        return;

    const long long reach = (long long)radius * radius + 1;
    std::vector<int> &heights = m_heights[m_current];
    for (int cy = clipped.top; cy < clipped.bottom; ++cy) {
        for (int cx = clipped.left; cx < clipped.right; ++cx) {
            const long long distance = (long long)(cx - x) * (cx - x) + (long long)(cy - y) * (cy - y);
            if (distance >= reach)
                continue;
            int &cell = heights[index(cx, cy)];
            const long long raised = cell + strength * (reach - distance) / reach;
            cell = int(std::clamp<long long>(raised, -kMaxHeight, kMaxHeight));
        }
    }
    m_active[m_current] = m_active[m_current].united(clipped);
}

void RippleField::step()
{
    const int previous = 1 - m_current;
    const RippleArea area = m_active[m_current].united(m_active[previous]).grownBy(1, m_width, m_height);
    if (area.isEmpty())
        return;

    const int *now = m_heights[m_current].data();
    // Outside area both buffers are zero, so the next heights there are zero too.
    int *next = m_heights[previous].data();
    const int shift = m_damping;
    RippleArea moving{m_width, m_height, 0, 0};
    for (int y = area.top; y < area.bottom; ++y) {
        const int *above = now + index(0, y - 1);
        const int *row = now + index(0, y);
        const int *below = now + index(0, y + 1);
        int *out = next + index(0, y);
        int anyWave = 0;
        for (int x = area.left; x < area.right; ++x) {
            const int value = damped((row[x - 1] + row[x + 1] + above[x] + below[x]) / 2 - out[x], shift);
            out[x] = value;
            anyWave |= value;
        }
        if (anyWave == 0)
            continue;
        int first = area.left;
        while (out[first] == 0)
            ++first;
        int last = area.right - 1;
        while (out[last] == 0)
            --last;
        moving.left = std::min(moving.left, first);
        moving.right = std::max(moving.right, last + 1);
        moving.top = std::min(moving.top, y);
        moving.bottom = y + 1;
    }
    m_active[previous] = moving.isEmpty() ? RippleArea{} : moving;
    m_current = previous;
}

void RippleField::clear()
{
    for (int buffer = 0; buffer < 2; ++buffer) {
        std::fill(m_heights[buffer].begin(), m_heights[buffer].end(), 0);
        m_active[buffer] = {};
    }
}

bool RippleField::isCalm() const
{
    return m_active[0].isEmpty() && m_active[1].isEmpty();
}

int RippleField::heightAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return m_heights[m_current][index(x, y)];
}

void RippleField::render(const QImage &source, QImage &target) const
{
    render(source, target, wholeField());
}

void RippleField::render(const QImage &source, QImage &target, const RippleArea &area) const
{
    if (source.width() != m_width || source.height() != m_height || source.depth() != 32) {
        if (source.isNull() || m_width == 0 || m_height == 0)
            return;
        const QImage prepared = source.scaled(m_width, m_height).convertToFormat(QImage::Format_RGB32);
        target = prepared;
        render(prepared, target, wholeField());
        return;
    }
    if (target.size() != source.size() || target.format() != source.format())
        target = source.copy();

    const RippleArea visible = area.grownBy(0, m_width, m_height);
    if (visible.isEmpty())
        return;

    const auto *pixels = reinterpret_cast<const quint32 *>(source.constBits());
    const qsizetype sourceStride = source.bytesPerLine() / 4;
    auto *output = reinterpret_cast<quint32 *>(target.bits());
    const qsizetype targetStride = target.bytesPerLine() / 4;
    const int *heights = m_heights[m_current].data();
    const int stride = m_stride;
    const int maxX = m_width - 1;
    const int maxY = m_height - 1;
    for (int y = visible.top; y < visible.bottom; ++y) {
        const int *row = heights + index(0, y);
        quint32 *out = output + y * targetStride;
        for (int x = visible.left; x < visible.right; ++x) {
            const int slopeX = row[x - 1] - row[x + 1];
            const int slopeY = row[x - stride] - row[x + stride];
            const int fromX = std::clamp(x + (slopeX >> kRefractionShift), 0, maxX);
            const int fromY = std::clamp(y + (slopeY >> kRefractionShift), 0, maxY);
            out[x] = pixels[fromY * sourceStride + fromX];
        }
    }
}
