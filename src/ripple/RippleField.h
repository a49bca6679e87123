#pragma once

#include <vector>

class QImage;

// Cells [left, right) x [top, bottom); empty when either range is.
struct RippleArea
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool isEmpty() const { return left >= right || top >= bottom; }
    RippleArea united(const RippleArea &other) const;
    // Grown by margin on every side, then clipped to [0, width) x [0, height).
    RippleArea grownBy(int margin, int width, int height) const;
};

// The classic two-buffer water height field: each step a cell becomes half the sum of its four
// neighbours minus its own height two steps ago, then loses 1/2^damping of that. Cells beyond the
// border stay at zero, so waves reflect there. Only the area that can hold waves is visited.
class RippleField
{
public:
    RippleField(int width = 0, int height = 0);

    int width() const { return m_width; }
    int height() const { return m_height; }

    void setDamping(int shift);
    int damping() const { return m_damping; }

    // Raises a rounded bump of the given height around (x, y); the parts outside the field are dropped.
    void disturb(int x, int y, int radius, int strength);
    void step();
    void clear();

    // No wave left: both the current and the previous heights are all zero.
    bool isCalm() const;
    int heightAt(int x, int y) const;
    // Where the current heights may be non-zero.
    RippleArea activeArea() const { return m_active[m_current]; }

    // Writes source refracted by the height gradient into target. source should have the field's size
    // and 32 bits per pixel; otherwise it is converted first, which costs an allocation.
    void render(const QImage &source, QImage &target) const;
    // Same, limited to area; target must already hold the picture outside it.
    void render(const QImage &source, QImage &target, const RippleArea &area) const;

    // Largest height a disturbance builds up to; keeps the integer math far from overflow.
    static constexpr int kMaxHeight = 1 << 14;
    // A gradient of 2^kRefractionShift moves the picture by one pixel.
    static constexpr int kRefractionShift = 3;

private:
    int index(int x, int y) const { return (y + 1) * m_stride + x + 1; }
    RippleArea wholeField() const { return {0, 0, m_width, m_height}; }

    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    int m_damping = 5;
    int m_current = 0;
    // Each buffer has a one-cell frame of zeros, so neighbours are read without bounds checks.
    std::vector<int> m_heights[2];
    RippleArea m_active[2];
};
