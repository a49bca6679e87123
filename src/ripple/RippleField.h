#pragma once

#include <cstdint>
#include <vector>

class QImage;

// The classic two-buffer water height field: each step a cell becomes half the sum of its four
// neighbours minus its own height two steps ago, then loses 1/2^damping of that. Cells beyond the
// border stay at zero, so waves reflect there.
//
// The field is cut into tiles, and each buffer remembers which tiles hold waves. A step visits only
// tiles that can move, so scattered drops cost what they cover rather than their bounding box.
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

    // No wave left: both the current and the previous heights are all zero. After a disturbance
    // that raised nothing it may take one more step to say so.
    bool isCalm() const;
    int heightAt(int x, int y) const;

    // Writes source refracted by the height gradient into target. source should have the field's size
    // and 32 bits per pixel; otherwise it is converted first, which costs an allocation.
    void render(const QImage &source, QImage &target) const;

    // Tiles: columns x rows of kTileWidth x kTileHeight cells; those at the right and bottom may be cut off.
    static constexpr int kTileWidth = 16;
    static constexpr int kTileHeight = 8;
    int tileColumns() const { return m_tileColumns; }
    int tileRows() const { return m_tileRows; }
    // Whether waves can bend the picture in that tile now: they are in it or next to it.
    bool mayBend(int column, int row) const;
    // Renders one tile as render() does, row by row. source has the field's size and 32 bits per
    // pixel, target the same size and format. Bit n of the result is set when some pixel of the
    // tile's row n comes from somewhere else. Rows neither bent now nor in bentBefore are taken to
    // hold the source already and are not written.
    using TileRows = std::uint8_t;
    TileRows renderTile(const QImage &source, QImage &target, int column, int row, TileRows bentBefore = 0xff) const;

    // Largest height a disturbance builds up to; keeps the integer math far from overflow.
    static constexpr int kMaxHeight = 1 << 14;
    // A gradient of 2^kRefractionShift moves the picture by one pixel.
    static constexpr int kRefractionShift = 3;

private:
    int index(int x, int y) const { return (y + 1) * m_stride + x + 1; }
    int tileIndex(int column, int row) const { return row * m_tileColumns + column; }
    bool anyActive(int buffer) const;
    // Current waves are in the tile or on an edge next to it.
    bool wavesReach(int column, int row) const;
    void stepTile(int column, int row);

    int m_width = 0;
    int m_height = 0;
    int m_tileColumns = 0;
    int m_tileRows = 0;
    // Rows are padded to whole tiles so the inner loops always run kTileWidth cells; the padding
    // is border and stays zero.
    int m_stride = 0;
    int m_damping = 5;
    int m_current = 0;
    // Each buffer has a one-cell frame of zeros, so neighbours are read without bounds checks.
    std::vector<int> m_heights[2];
    // Per tile and buffer: where it may hold non-zero heights (see TileWaves). A flag is never
    // clear where a height is non-zero.
    std::vector<std::uint8_t> m_active[2];
};
