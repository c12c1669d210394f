#include "codecs/image/jpegxr/JxrOverlap.h"

#include <bit>
#include <cstdint>

#include "codecs/image/jpegxr/JxrTransform.h"

namespace codecs::jpegxr {

namespace jxroverlap {
namespace {

// One level of one channel as a grid of values across the image: block DC values
// (stage 2) or samples (stage 4). Filters sit on the corners of a lattice of
// boundaries and reach `reach` values to each side: the 4 x 4 and 4-value filters
// reach 2, the 2 x 2 and 2-value filters of subsampled chroma DC values reach 1.
enum class OverlapLevel { kBlockDc, kChromaDc, kSamples, kChromaSamples };

struct OverlapGrid {
    OverlapLevel level;
    uint32_t unitsX, unitsY;  // values per macroblock across and down
    uint32_t spacingX, spacingY;
    uint32_t reach;
};

OverlapGrid gridOf(const JxrCodec& codec, uint32_t channel, bool dcLevel) {
    const bool chroma = jxrIsSubsampledChroma(codec, channel);
    const uint32_t chromaHeight = codec.internalColorFormat == kYuv420 ? 8 : 16;
    if (dcLevel)
        return chroma ? OverlapGrid{OverlapLevel::kChromaDc, 2, chromaHeight / 4, 2, 2, 1}
                      : OverlapGrid{OverlapLevel::kBlockDc, 4, 4, 4, 4, 2};
    return chroma ? OverlapGrid{OverlapLevel::kChromaSamples, 8, chromaHeight, 4, 4, 2}
                  : OverlapGrid{OverlapLevel::kSamples, 16, 16, 4, 4, 2};
}

// The value at (lx, ly) of the grid inside one macroblock.
int32_t* valueIn(JxrMacroblock& mb, const OverlapGrid& grid, uint32_t lx, uint32_t ly) {
    switch (grid.level) {
        case OverlapLevel::kBlockDc:
            return &mb.coefficients[lx * 4 + ly];
        case OverlapLevel::kChromaDc:
            return &mb.coefficients[ly * 2 + lx];
        case OverlapLevel::kSamples:
            return &mb.coefficients[16 * ((ly / 4) * 4 + lx / 4) + (ly % 4) * 4 + lx % 4];
        default:
            return &mb.coefficients[16 * ((ly / 4) * 2 + lx / 4) + (ly % 4) * 4 + lx % 4];
    }
}

int32_t* valueAt(const JxrOverlapRows& rows, uint32_t channel, const OverlapGrid& grid, uint32_t x,
                 uint32_t y) {
    JxrMacroblock& mb = rows.macroblock(rows, channel, x / grid.unitsX, y / grid.unitsY);
    return valueIn(mb, grid, x % grid.unitsX, y % grid.unitsY);
}

// How far apart in a macroblock's coefficients the values one step right and one step
// down of (lx, ly) lie, for even lx and ly of a grid that reaches 2 (the 2 x 2 values
// there share a block).
struct QuadrantSteps {
    uint32_t right, down;
};

QuadrantSteps quadrantSteps(const OverlapGrid& grid) {
    return grid.level == OverlapLevel::kBlockDc ? QuadrantSteps{4, 1} : QuadrantSteps{1, 4};
}

// The 16 values around the lattice corner (x, y) of a grid that reaches 2, first row
// first. Each quadrant's 2 x 2 values lie in one macroblock (corners are 4 apart and
// macroblocks a multiple of 4 wide and high); the quadrants left and right of the
// corner share theirs unless the corner is on a macroblock's edge.
void squareAround(const JxrOverlapRows& rows, uint32_t channel, const OverlapGrid& grid, uint32_t x,
                  uint32_t y, int32_t* p[16]) {
    const QuadrantSteps steps = quadrantSteps(grid);
    const bool sharedColumn = x % grid.unitsX != 0;
    for (uint32_t half = 0; half < 2; ++half) {
        const uint32_t qy = y - 2 + half * 2, ly = qy % grid.unitsY;
        JxrMacroblock* left = &rows.macroblock(rows, channel, (x - 2) / grid.unitsX, qy / grid.unitsY);
        JxrMacroblock* right =
            sharedColumn ? left : &rows.macroblock(rows, channel, x / grid.unitsX, qy / grid.unitsY);
        int32_t* const corners[2] = {valueIn(*left, grid, (x - 2) % grid.unitsX, ly),
                                     valueIn(*right, grid, x % grid.unitsX, ly)};
        for (uint32_t side = 0; side < 2; ++side) {
            int32_t* const at = corners[side];
            int32_t** const out = p + 8 * half + 2 * side;
            out[0] = at, out[1] = at + steps.right;
            out[4] = at + steps.down, out[5] = at + steps.down + steps.right;
        }
    }
}

// The values of the square filters along one lattice line of a grid that reaches 2,
// with the macroblocks above and below the line looked up once per macroblock column
// (the grids' sizes are powers of two).
class LineSquares {
public:
    LineSquares(const JxrOverlapRows& rows, uint32_t channel, const OverlapGrid& grid, uint32_t y)
        : m_rows(rows),
          m_grid(grid),
          m_channel(channel),
          m_shiftX(uint32_t(std::countr_zero(grid.unitsX))),
          m_steps(quadrantSteps(grid)) {
        const uint32_t shiftY = uint32_t(std::countr_zero(grid.unitsY));
        m_rowOf[0] = (y - 2) >> shiftY, m_rowOf[1] = y >> shiftY;
        m_lineOf[0] = (y - 2) & (grid.unitsY - 1), m_lineOf[1] = y & (grid.unitsY - 1);
    }

    // The 16 values around the corner at x, as squareAround gives them.
    void around(uint32_t x, int32_t* p[16]) {
        const uint32_t columns[2] = {(x - 2) >> m_shiftX, x >> m_shiftX};
        const uint32_t offsets[2] = {(x - 2) & (m_grid.unitsX - 1), x & (m_grid.unitsX - 1)};
        // Copies: looking up the right column may replace the left one's entry.
        const ColumnBlocks left = blocksOf(columns[0]), right = blocksOf(columns[1]);
        for (uint32_t half = 0; half < 2; ++half)
            for (uint32_t side = 0; side < 2; ++side) {
                int32_t* const at =
                    valueIn(*(side ? right : left).half[half], m_grid, offsets[side], m_lineOf[half]);
                int32_t** const out = p + 8 * half + 2 * side;
                out[0] = at, out[1] = at + m_steps.right;
                out[4] = at + m_steps.down, out[5] = at + m_steps.down + m_steps.right;
            }
    }

private:
    struct ColumnBlocks {
        uint32_t column = UINT32_MAX;
        JxrMacroblock* half[2] = {};
    };

    // The corners walk left to right, so the two columns last used are kept.
    const ColumnBlocks& blocksOf(uint32_t column) {
        if (m_recent[1].column == column) return m_recent[1];
        if (m_recent[0].column == column) return m_recent[0];
        m_recent[0] = m_recent[1];
        ColumnBlocks& newest = m_recent[1];
        newest.column = column;
        newest.half[0] = &m_rows.macroblock(m_rows, m_channel, column, m_rowOf[0]);
        newest.half[1] = m_rowOf[1] == m_rowOf[0] ? newest.half[0]
                                                  : &m_rows.macroblock(m_rows, m_channel, column, m_rowOf[1]);
        return newest;
    }

    const JxrOverlapRows& m_rows;
    const OverlapGrid& m_grid;
    uint32_t m_channel;
    uint32_t m_shiftX;
    QuadrantSteps m_steps;
    uint32_t m_rowOf[2], m_lineOf[2];
    ColumnBlocks m_recent[2];
};

// The filtering region of the value at (x, y): the whole image, or with hard tiling
// its tile; -1 outside the rows being filtered.
int64_t regionOf(const JxrCodec& codec, const OverlapGrid& grid, int64_t x, int64_t y) {
    const int64_t width = int64_t(codec.macroblockColumns) * grid.unitsX;
    if (x < 0 || x >= width || y < int64_t(codec.firstRow) * grid.unitsY ||
        y >= int64_t(codec.endRow) * grid.unitsY)
        return -1;
    if (!codec.hardTilingFlag) return 0;
    return int64_t(codec.tileOfRow[y / grid.unitsY]) * codec.tileColumnCount +
           codec.tileOfColumn[x / grid.unitsX];
}

// A line of 2 reach values across a boundary, starting at (x, y) and stepping by
// (dx, dy).
void filterLine(const JxrOverlapRows& rows, uint32_t channel, const OverlapGrid& grid, uint32_t x, uint32_t y,
                uint32_t dx, uint32_t dy) {
    int32_t* v[4];
    for (uint32_t i = 0; i < grid.reach * 2; ++i) v[i] = valueAt(rows, channel, grid, x + i * dx, y + i * dy);
    if (grid.reach == 2) {
        (rows.preFilter ? jxrOverlapPreFilter4Edge : jxrOverlapPostFilter4Edge)(*v[0], *v[1], *v[2], *v[3]);
        return;
    }
    const int32_t before[2] = {*v[0], *v[1]};
    (rows.preFilter ? jxrOverlapPreFilter2 : jxrOverlapPostFilter2)(*v[0], *v[1]);
    if (dx == 0) return;
    // Along a top or bottom border of subsampled chroma DC values, the value at a
    // region's corner moves by as much as its neighbour along the border (in either
    // direction: the pre-filter's move is undone by the post-filter's).
    const int64_t corners[2] = {int64_t(x) - 1, int64_t(x) + 2};
    for (int side = 0; side < 2; ++side) {
        const int64_t corner = corners[side], outside = side == 0 ? corner - 1 : corner + 1;
        if (regionOf(rows.codec, grid, corner, y) < 0 ||
            regionOf(rows.codec, grid, outside, y) == regionOf(rows.codec, grid, corner, y))
            continue;
        int32_t& value = *valueAt(rows, channel, grid, uint32_t(corner), y);
        value = int32_t(uint32_t(value) + uint32_t(*v[side]) - uint32_t(before[side]));
    }
}

// The square filter on the lattice corner (x, y), whose four quadrants lie in one
// region.
void filterSquare(const JxrOverlapRows& rows, uint32_t channel, const OverlapGrid& grid, uint32_t x,
                  uint32_t y) {
    if (grid.reach == 2) {
        int32_t* p[16];
        squareAround(rows, channel, grid, x, y, p);
        (rows.preFilter ? jxrOverlapPreFilter4x4 : jxrOverlapPostFilter4x4)(p);
        return;
    }
    const uint32_t x0 = x - 1, y0 = y - 1;
    (rows.preFilter ? jxrOverlapPreFilter2x2 : jxrOverlapPostFilter2x2)(
        *valueAt(rows, channel, grid, x0, y0), *valueAt(rows, channel, grid, x, y0),
        *valueAt(rows, channel, grid, x0, y), *valueAt(rows, channel, grid, x, y));
}

// The filters on the lattice corner (x, y): the square filter when the four values
// around it lie in one region, else the line filters across the boundaries that two
// values of one region straddle (along the borders of the image or of hard tiles).
void filterCorner(const JxrOverlapRows& rows, uint32_t channel, const OverlapGrid& grid, uint32_t x,
                  uint32_t y) {
    const int64_t r = grid.reach;
    const int64_t topLeft = regionOf(rows.codec, grid, int64_t(x) - 1, int64_t(y) - 1);
    const int64_t topRight = regionOf(rows.codec, grid, x, int64_t(y) - 1);
    const int64_t bottomLeft = regionOf(rows.codec, grid, int64_t(x) - 1, y);
    const int64_t bottomRight = regionOf(rows.codec, grid, x, y);
    if (topLeft >= 0 && topLeft == topRight && topLeft == bottomLeft && topLeft == bottomRight)
        return filterSquare(rows, channel, grid, x, y);
    // A quadrant alone in its region is the corner of the image or of a hard tile: its
    // 2 x 2 samples take the 4-value filter.
    if (r == 2) {
        const int64_t quadrants[4] = {topLeft, topRight, bottomLeft, bottomRight};
        for (int q = 0; q < 4; ++q) {
            const int64_t region = quadrants[q];
            if (region < 0 || quadrants[q ^ 1] == region || quadrants[q ^ 2] == region) continue;
            const uint32_t cx = q & 1 ? x : x - 2, cy = q & 2 ? y : y - 2;
            (rows.preFilter ? jxrOverlapPreFilter4Edge : jxrOverlapPostFilter4Edge)(
                *valueAt(rows, channel, grid, cx, cy), *valueAt(rows, channel, grid, cx + 1, cy),
                *valueAt(rows, channel, grid, cx, cy + 1), *valueAt(rows, channel, grid, cx + 1, cy + 1));
        }
    }
    if (topLeft >= 0 && topLeft == bottomLeft)
        for (uint32_t cx = x - uint32_t(r); cx < x; ++cx)
            filterLine(rows, channel, grid, cx, y - uint32_t(r), 0, 1);
    if (topRight >= 0 && topRight == bottomRight)
        for (uint32_t cx = x; cx < x + uint32_t(r); ++cx)
            filterLine(rows, channel, grid, cx, y - uint32_t(r), 0, 1);
    if (topLeft >= 0 && topLeft == topRight)
        for (uint32_t cy = y - uint32_t(r); cy < y; ++cy)
            filterLine(rows, channel, grid, x - uint32_t(r), cy, 1, 0);
    if (bottomLeft >= 0 && bottomLeft == bottomRight)
        for (uint32_t cy = y; cy < y + uint32_t(r); ++cy)
            filterLine(rows, channel, grid, x - uint32_t(r), cy, 1, 0);
}

// Every filter on the horizontal lattice line y of one channel, across the width.
void filterAlongLine(const JxrOverlapRows& rows, uint32_t channel, const OverlapGrid& grid, uint32_t y) {
    const JxrCodec& codec = rows.codec;
    const uint32_t width = codec.macroblockColumns * grid.unitsX;
    const bool tiled = codec.hardTilingFlag;
    // The values either side of a boundary share a region when they lie in the rows
    // being filtered and, with hard tiles, in one tile row (or column). On a line that
    // holds across, every corner whose columns hold too takes the square filter.
    const bool insideRows =
        int64_t(y) > int64_t(codec.firstRow) * grid.unitsY &&
        int64_t(y) < int64_t(codec.endRow) * grid.unitsY &&
        (!tiled || codec.tileOfRow[(y - 1) / grid.unitsY] == codec.tileOfRow[y / grid.unitsY]);
    LineSquares squares(rows, channel, grid, y);
    for (uint32_t x = 0; x <= width; x += grid.spacingX) {
        const bool inside =
            insideRows && x > 0 && x < width &&
            (!tiled || x % grid.unitsX != 0 ||
             codec.tileOfColumn[(x - 1) / grid.unitsX] == codec.tileOfColumn[x / grid.unitsX]);
        if (!inside) {
            filterCorner(rows, channel, grid, x, y);
        } else if (grid.reach == 2) {
            int32_t* p[16];
            squares.around(x, p);
            (rows.preFilter ? jxrOverlapPreFilter4x4 : jxrOverlapPostFilter4x4)(p);
        } else {
            filterSquare(rows, channel, grid, x, y);
        }
    }
}

}  // namespace
}  // namespace jxroverlap

uint32_t jxrOverlapLinesPerRow(const JxrCodec& codec, uint32_t channel, JxrOverlapLevel level) {
    const jxroverlap::OverlapGrid grid =
        jxroverlap::gridOf(codec, channel, level == JxrOverlapLevel::kBlockDc);
    return grid.unitsY / grid.spacingY;
}

void jxrFilterOverlapLines(const JxrOverlapRows& rows, uint32_t channel, JxrOverlapLevel level, uint32_t row,
                           uint32_t firstLine, uint32_t endLine) {
    const jxroverlap::OverlapGrid grid =
        jxroverlap::gridOf(rows.codec, channel, level == JxrOverlapLevel::kBlockDc);
    for (uint32_t line = firstLine; line < endLine; ++line)
        jxroverlap::filterAlongLine(rows, channel, grid, row * grid.unitsY + line * grid.spacingY);
}

}  // namespace codecs::jpegxr
