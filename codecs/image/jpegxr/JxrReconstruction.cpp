// From quantised coefficients to samples, one macroblock row across the width at a
// time: dequantisation and the second-stage inverse transform of a decoded row, the
// second-stage overlap across the boundary above it, the first-stage inverse
// transform of the row before, and the first-stage overlap around it. A row reaches
// the output once the filters below it have run, two rows after it was decoded.
//
// After stage 1 a full-resolution macroblock holds its 16 block DC values at 0-15,
// block (row r, column c) at 4c + r; after stage 3 block (r, c) holds its 16 samples
// at 16 (4r + c), in raster order inside the block. Subsampled chroma has 2 x 2
// (4:2:0) or 2 x 4 (4:2:2) blocks, numbered 2r + c at both stages.

#include <cstring>

#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrTransform.h"

namespace codecs::jpegxr {

namespace {

// A product that wraps around as 32-bit arithmetic does: damaged coefficients stay
// defined.
int32_t wrappingProduct(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) * uint32_t(b));
}

bool isSubsampledChroma(const JxrCodec& codec, uint32_t channel) {
    return channel > 0 && (codec.internalColorFormat == kYuv420 || codec.internalColorFormat == kYuv422);
}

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
    const bool chroma = isSubsampledChroma(codec, channel);
    const uint32_t chromaHeight = codec.internalColorFormat == kYuv420 ? 8 : 16;
    if (dcLevel)
        return chroma ? OverlapGrid{OverlapLevel::kChromaDc, 2, chromaHeight / 4, 2, 2, 1}
                      : OverlapGrid{OverlapLevel::kBlockDc, 4, 4, 4, 4, 2};
    return chroma ? OverlapGrid{OverlapLevel::kChromaSamples, 8, chromaHeight, 4, 4, 2}
                  : OverlapGrid{OverlapLevel::kSamples, 16, 16, 4, 4, 2};
}

int32_t* valueAt(JxrCodec& codec, uint32_t channel, const OverlapGrid& grid, uint32_t x, uint32_t y) {
    JxrMacroblock& mb = codec.macroblockAt(channel, x / grid.unitsX, y / grid.unitsY);
    const uint32_t lx = x % grid.unitsX, ly = y % grid.unitsY;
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

// The filtering region of the value at (x, y): the whole image, or with hard tiling
// its tile; -1 outside the rows being decoded.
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
void filterLine(JxrCodec& codec, uint32_t channel, const OverlapGrid& grid, uint32_t x, uint32_t y,
                uint32_t dx, uint32_t dy) {
    int32_t* v[4];
    for (uint32_t i = 0; i < grid.reach * 2; ++i)
        v[i] = valueAt(codec, channel, grid, x + i * dx, y + i * dy);
    if (grid.reach == 2) {
        jxrOverlapPostFilter4Edge(*v[0], *v[1], *v[2], *v[3]);
        return;
    }
    const int32_t before[2] = {*v[0], *v[1]};
    jxrOverlapPostFilter2(*v[0], *v[1]);
    if (dx == 0) return;
    // Along a top or bottom border of subsampled chroma DC values, the value at a
    // region's corner moves by as much as its neighbour along the border.
    const int64_t corners[2] = {int64_t(x) - 1, int64_t(x) + 2};
    for (int side = 0; side < 2; ++side) {
        const int64_t corner = corners[side], outside = side == 0 ? corner - 1 : corner + 1;
        if (regionOf(codec, grid, corner, y) < 0 ||
            regionOf(codec, grid, outside, y) == regionOf(codec, grid, corner, y))
            continue;
        int32_t& value = *valueAt(codec, channel, grid, uint32_t(corner), y);
        value = int32_t(uint32_t(value) + uint32_t(*v[side]) - uint32_t(before[side]));
    }
}

// The filters on the lattice corner (x, y): the square filter when the four values
// around it lie in one region, else the line filters across the boundaries that two
// values of one region straddle (along the borders of the image or of hard tiles).
void filterCorner(JxrCodec& codec, uint32_t channel, const OverlapGrid& grid, uint32_t x, uint32_t y) {
    const int64_t r = grid.reach;
    const int64_t topLeft = regionOf(codec, grid, int64_t(x) - 1, int64_t(y) - 1);
    const int64_t topRight = regionOf(codec, grid, x, int64_t(y) - 1);
    const int64_t bottomLeft = regionOf(codec, grid, int64_t(x) - 1, y);
    const int64_t bottomRight = regionOf(codec, grid, x, y);
    if (topLeft >= 0 && topLeft == topRight && topLeft == bottomLeft && topLeft == bottomRight) {
        const uint32_t x0 = x - uint32_t(r), y0 = y - uint32_t(r);
        if (r == 2) {
            int32_t* p[16];
            for (uint32_t i = 0; i < 16; ++i) p[i] = valueAt(codec, channel, grid, x0 + i % 4, y0 + i / 4);
            jxrOverlapPostFilter4x4(p);
        } else {
            jxrOverlapPostFilter2x2(
                *valueAt(codec, channel, grid, x0, y0), *valueAt(codec, channel, grid, x, y0),
                *valueAt(codec, channel, grid, x0, y), *valueAt(codec, channel, grid, x, y));
        }
        return;
    }
    // A quadrant alone in its region is the corner of the image or of a hard tile: its
    // 2 x 2 samples take the 4-value filter.
    if (r == 2) {
        const int64_t quadrants[4] = {topLeft, topRight, bottomLeft, bottomRight};
        for (int q = 0; q < 4; ++q) {
            const int64_t region = quadrants[q];
            if (region < 0 || quadrants[q ^ 1] == region || quadrants[q ^ 2] == region) continue;
            const uint32_t cx = q & 1 ? x : x - 2, cy = q & 2 ? y : y - 2;
            jxrOverlapPostFilter4Edge(
                *valueAt(codec, channel, grid, cx, cy), *valueAt(codec, channel, grid, cx + 1, cy),
                *valueAt(codec, channel, grid, cx, cy + 1), *valueAt(codec, channel, grid, cx + 1, cy + 1));
        }
    }
    if (topLeft >= 0 && topLeft == bottomLeft)
        for (uint32_t cx = x - uint32_t(r); cx < x; ++cx)
            filterLine(codec, channel, grid, cx, y - uint32_t(r), 0, 1);
    if (topRight >= 0 && topRight == bottomRight)
        for (uint32_t cx = x; cx < x + uint32_t(r); ++cx)
            filterLine(codec, channel, grid, cx, y - uint32_t(r), 0, 1);
    if (topLeft >= 0 && topLeft == topRight)
        for (uint32_t cy = y - uint32_t(r); cy < y; ++cy)
            filterLine(codec, channel, grid, x - uint32_t(r), cy, 1, 0);
    if (bottomLeft >= 0 && bottomLeft == bottomRight)
        for (uint32_t cy = y; cy < y + uint32_t(r); ++cy)
            filterLine(codec, channel, grid, x - uint32_t(r), cy, 1, 0);
}

// Every filter on the horizontal lattice line y of one channel, across the width.
void filterAlongLine(JxrCodec& codec, uint32_t channel, const OverlapGrid& grid, uint32_t y) {
    const uint32_t width = codec.macroblockColumns * grid.unitsX;
    for (uint32_t x = 0; x <= width; x += grid.spacingX) filterCorner(codec, channel, grid, x, y);
}

// The block DC filters on the boundary at the top of macroblock row `row`.
void filterDcBoundary(JxrCodec& codec, uint32_t row) {
    for (uint32_t c = 0; c < codec.channelCount; ++c) {
        const OverlapGrid grid = gridOf(codec, c, true);
        for (uint32_t y = row * grid.unitsY; y < (row + 1) * grid.unitsY; y += grid.spacingY)
            if (y == row * grid.unitsY || row < uint32_t(codec.endRow)) filterAlongLine(codec, c, grid, y);
    }
}

// The sample filters on the lattice lines of macroblock row `row` (its top boundary
// and those inside it), or with `bottomOnly` the boundary at its top alone.
void filterSampleRow(JxrCodec& codec, uint32_t row, bool topOnly) {
    for (uint32_t c = 0; c < codec.channelCount; ++c) {
        const OverlapGrid grid = gridOf(codec, c, false);
        const uint32_t end = topOnly ? row * grid.unitsY + 1 : (row + 1) * grid.unitsY;
        for (uint32_t y = row * grid.unitsY; y < end; y += grid.spacingY) filterAlongLine(codec, c, grid, y);
    }
}

}  // namespace

namespace jxrreconstruct {
namespace {

int32_t dequantizeLowpass(JxrCodec& codec, uint32_t row) {
    for (uint32_t c = 0; c < codec.channelCount; ++c) {
        const bool quarter = isSubsampledChroma(codec, c) && codec.internalColorFormat == kYuv420;
        const bool half = isSubsampledChroma(codec, c) && codec.internalColorFormat == kYuv422;
        // The chroma steps are half those of the luma; the chroma values are doubled
        // after the transform instead.
        const uint32_t extra = c == 0 ? 1 : 0;
        for (uint32_t x = 0; x < codec.macroblockColumns; ++x) {
            JxrMacroblock& mb = codec.macroblockAt(c, x, row);
            const uint32_t tile = codec.tileOfRow[row] * codec.tileColumnCount + codec.tileOfColumn[x];
            const JxrCodec::QuantizerRecord& record = codec.tileQp[tile];
            const int32_t dcStep = codec.quantizerStep(record.dc[c], extra);
            const int32_t lpStep = codec.quantizerStep(record.lp[c][mb.quantizer & 0xFF], extra);
            int32_t p[16] = {};
            p[0] = wrappingProduct(mb.coefficients[0], dcStep);
            if (half) {
                // 4:2:2 chroma: eight block DCs, block (r, c) at 2r + c; the two halves
                // first, then the 2 x 2 step of each.
                for (int i = 1; i < 8; ++i) p[i] = wrappingProduct(mb.coefficients[i], lpStep);
                jxrLiftForward2(p[0], p[4]);
                jxrHadamard2x2(p[0], p[1], p[2], p[3]);
                jxrHadamard2x2(p[4], p[5], p[6], p[7]);
                for (int i = 0; i < 8; ++i)
                    mb.coefficients[i] = codec.planeFlags & 1 ? wrappingProduct(p[i], 2) : p[i];
                continue;
            }
            if (quarter) {
                // 4:2:0 chroma: four block DCs, block (r, c) at 2r + c.
                for (int i = 1; i < 4; ++i) p[i] = wrappingProduct(mb.coefficients[i], lpStep);
                jxrHadamard2x2(p[0], p[1], p[2], p[3]);
                for (int i = 0; i < 4; ++i)
                    mb.coefficients[i] = codec.planeFlags & 1 ? wrappingProduct(p[i], 2) : p[i];
                continue;
            }
            for (int i = 1; i < 16; ++i) p[i] = wrappingProduct(mb.coefficients[i], lpStep);
            jxrInverseCoreTransform4x4InPlace(p);
            for (int i = 0; i < 16; ++i)
                mb.coefficients[i] = c > 0 && (codec.planeFlags & 1) ? wrappingProduct(p[i], 2) : p[i];
        }
    }
    return codec.error;
}

int32_t transformHighpass(JxrCodec& codec, uint32_t row) {
    for (uint32_t c = 0; c < codec.channelCount; ++c) {
        for (uint32_t x = 0; x < codec.macroblockColumns; ++x) {
            JxrMacroblock& mb = codec.macroblockAt(c, x, row);
            int32_t coefficients[256];
            std::memcpy(coefficients, mb.coefficients, sizeof coefficients);
            const uint32_t tile = codec.tileOfRow[row] * codec.tileColumnCount + codec.tileOfColumn[x];
            const int32_t hpStep =
                codec.quantizerStep(codec.tileQp[tile].hp[c][(mb.quantizer >> 8) & 0xFF], 1);
            const uint32_t blocks = !isSubsampledChroma(codec, c)          ? 16
                                    : codec.internalColorFormat == kYuv420 ? 4
                                                                           : 8;
            const bool subsampled = blocks < 16;
            for (uint32_t k = 0; k < blocks; ++k) {
                const uint32_t br = k / 4, bc = k % 4;
                int32_t p[16] = {};
                p[0] = subsampled ? coefficients[k] : coefficients[bc * 4 + br];
                for (int i = 1; i < 16; ++i)
                    p[i] = wrappingProduct(coefficients[16 + 15 * k + i - 1], hpStep);
                jxrInverseCoreTransform4x4InPlace(p);
                for (int i = 0; i < 16; ++i) mb.coefficients[16 * k + (i % 4) * 4 + i / 4] = p[i];
            }
        }
    }
    return codec.error;
}

}  // namespace
}  // namespace jxrreconstruct

using namespace jxrreconstruct;

// Rows: the decoded row r goes through stage 1; the block DC boundaries at the top
// of it are filtered; row r - 1 goes through stage 3 and the sample filters of its
// boundaries; row r - 2 is finished.
int32_t JxrCodec::rowDecoded(int32_t row) {
    if (error) return error;
    const uint32_t overlap = imageFlags1 & 3;
    if (dequantizeLowpass(*this, uint32_t(row))) return error;
    if (overlap >= 2) filterDcBoundary(*this, uint32_t(row));
    if (row - 1 >= firstRow) {
        const uint32_t previous = uint32_t(row - 1);
        if (transformHighpass(*this, previous)) return error;
        if (overlap >= 1) filterSampleRow(*this, previous, false);
    }
    if (row - 2 >= firstRow) return outputRow(row - 2);
    return 0;
}

int32_t JxrCodec::finishRows() {
    if (error) return error;
    const uint32_t overlap = imageFlags1 & 3;
    const int32_t last = endRow - 1;
    if (last < firstRow) return 0;
    if (overlap >= 2) filterDcBoundary(*this, uint32_t(endRow));
    if (transformHighpass(*this, uint32_t(last))) return error;
    if (overlap >= 1) filterSampleRow(*this, uint32_t(last), false);
    if (last - 1 >= firstRow && outputRow(last - 1)) return error;
    if (overlap >= 1) filterSampleRow(*this, uint32_t(endRow), true);
    return outputRow(last);
}

}  // namespace codecs::jpegxr
