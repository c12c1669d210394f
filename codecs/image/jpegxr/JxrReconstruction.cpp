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

bool isSubsampledChroma(const JxrCodec& codec, uint32_t channel) {
    return channel > 0 && (codec.internalColorFormat == kYuv420 || codec.internalColorFormat == kYuv422);
}

// The region filters stay inside: the whole padded image, or with hard tiling the
// tile, in units of the level (blocks or samples).
struct Region {
    uint32_t x0, x1, y0, y1;
};

Region regionOf(const JxrCodec& codec, uint32_t column, uint32_t row, uint32_t unitsPerMacroblock) {
    if (!codec.hardTilingFlag)
        return {0, codec.macroblockColumns * unitsPerMacroblock, 0,
                codec.macroblockRows * unitsPerMacroblock};
    const uint32_t u = codec.tileOfColumn[column], t = codec.tileOfRow[row];
    return {codec.tileColumnStarts[u] * unitsPerMacroblock,
            (codec.tileColumnStarts[u] + codec.tileColumnWidths[u]) * unitsPerMacroblock,
            codec.tileRowStarts[t] * unitsPerMacroblock,
            (codec.tileRowStarts[t] + codec.tileRowHeights[t]) * unitsPerMacroblock};
}

// A value of one channel at (x, y) in units of the level across the image.
using ValueAt = int32_t* (*)(JxrCodec& codec, uint32_t channel, uint32_t x, uint32_t y);

int32_t* blockDcAt(JxrCodec& codec, uint32_t channel, uint32_t x, uint32_t y) {
    return &codec.macroblockAt(channel, x / 4, y / 4).coefficients[(x % 4) * 4 + y % 4];
}

int32_t* sampleAt(JxrCodec& codec, uint32_t channel, uint32_t x, uint32_t y) {
    const uint32_t lx = x % 16, ly = y % 16;
    return &codec.macroblockAt(channel, x / 16, y / 16)
                .coefficients[16 * ((ly / 4) * 4 + lx / 4) + (ly % 4) * 4 + lx % 4];
}

// Every filter whose rows are centred on the horizontal boundary y (in units), along
// the whole width: the 4 x 4 filter at inner corners, the 4-value filter along the
// left and right borders and along the top and bottom borders.
void filterAlongBoundary(JxrCodec& codec, uint32_t channel, uint32_t y, uint32_t unitsPerMacroblock,
                         ValueAt at) {
    const uint32_t width = codec.macroblockColumns * unitsPerMacroblock;
    for (uint32_t x = 0; x <= width; x += 4) {
        // The regions on each side of the corner.
        const uint32_t column = (x < width ? x : x - 1) / unitsPerMacroblock;
        const uint32_t rowBelow =
            y / unitsPerMacroblock < codec.macroblockRows ? y / unitsPerMacroblock : codec.macroblockRows - 1;
        const Region region = regionOf(codec, column, rowBelow, unitsPerMacroblock);
        // A boundary that is a region's top or bottom border, seen from below or above.
        const bool innerRow = y > region.y0 && y < region.y1;
        const bool innerColumn = x > region.x0 && x < region.x1;
        if (innerRow && innerColumn) {
            int32_t* p[16];
            for (int i = 0; i < 16; ++i) p[i] = at(codec, channel, x - 2 + i % 4, y - 2 + i / 4);
            jxrOverlapPostFilter4x4(p);
        } else if (innerRow && (x == region.x0 || x == region.x1)) {
            const uint32_t first = x == region.x0 ? x : x - 2;
            for (uint32_t cx = first; cx < first + 2; ++cx)
                jxrOverlapPostFilter4Edge(*at(codec, channel, cx, y - 2), *at(codec, channel, cx, y - 1),
                                          *at(codec, channel, cx, y), *at(codec, channel, cx, y + 1));
        } else if (innerColumn && (y == region.y0 || y == region.y1)) {
            const uint32_t first = y == region.y0 ? y : y - 2;
            for (uint32_t cy = first; cy < first + 2; ++cy)
                jxrOverlapPostFilter4Edge(*at(codec, channel, x - 2, cy), *at(codec, channel, x - 1, cy),
                                          *at(codec, channel, x, cy), *at(codec, channel, x + 1, cy));
        }
        // Hard tiles: a corner on a tile border is also another region's border.
        if (codec.hardTilingFlag && x < width && x > 0 &&
            (x / unitsPerMacroblock) != ((x - 1) / unitsPerMacroblock)) {
            const Region left = regionOf(codec, (x - 1) / unitsPerMacroblock, rowBelow, unitsPerMacroblock);
            if (left.x1 == x && (y > left.y0 && y < left.y1))
                for (uint32_t cx = x - 2; cx < x; ++cx)
                    jxrOverlapPostFilter4Edge(*at(codec, channel, cx, y - 2), *at(codec, channel, cx, y - 1),
                                              *at(codec, channel, cx, y), *at(codec, channel, cx, y + 1));
        }
        if (codec.hardTilingFlag && y > 0 && y / unitsPerMacroblock < codec.macroblockRows &&
            codec.tileOfRow[y / unitsPerMacroblock] != codec.tileOfRow[(y - 1) / unitsPerMacroblock]) {
            const Region above = regionOf(codec, column, (y - 1) / unitsPerMacroblock, unitsPerMacroblock);
            if (x > above.x0 && x < above.x1)
                for (uint32_t cy = y - 2; cy < y; ++cy)
                    jxrOverlapPostFilter4Edge(*at(codec, channel, x - 2, cy), *at(codec, channel, x - 1, cy),
                                              *at(codec, channel, x, cy), *at(codec, channel, x + 1, cy));
        }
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
            p[0] = mb.coefficients[0] * dcStep;
            if (half) {
                // 4:2:2 chroma: eight block DCs, block (r, c) at 2r + c; the two halves
                // first, then the 2 x 2 step of each.
                for (int i = 1; i < 8; ++i) p[i] = mb.coefficients[i] * lpStep;
                jxrLiftForward2(p[0], p[4]);
                jxrHadamard2x2(p[0], p[1], p[2], p[3]);
                jxrHadamard2x2(p[4], p[5], p[6], p[7]);
                for (int i = 0; i < 8; ++i) mb.coefficients[i] = codec.planeFlags & 1 ? p[i] * 2 : p[i];
                continue;
            }
            if (quarter) {
                // 4:2:0 chroma: four block DCs, block (r, c) at 2r + c.
                for (int i = 1; i < 4; ++i) p[i] = mb.coefficients[i] * lpStep;
                jxrHadamard2x2(p[0], p[1], p[2], p[3]);
                for (int i = 0; i < 4; ++i) mb.coefficients[i] = codec.planeFlags & 1 ? p[i] * 2 : p[i];
                continue;
            }
            for (int i = 1; i < 16; ++i) p[i] = mb.coefficients[i] * lpStep;
            jxrInverseCoreTransform4x4InPlace(p);
            for (int i = 0; i < 16; ++i)
                mb.coefficients[i] = c > 0 && (codec.planeFlags & 1) ? p[i] * 2 : p[i];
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
                for (int i = 1; i < 16; ++i) p[i] = coefficients[16 + 15 * k + i - 1] * hpStep;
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

// Rows: the decoded row r goes through stage 1; the boundary above it is filtered
// at the DC level; row r - 1 goes through stage 3 and the sample filters around it;
// row r - 2 is finished.
int32_t JxrCodec::rowDecoded(int32_t row) {
    if (error) return error;
    const uint32_t overlap = imageFlags1 & 3;
    if (dequantizeLowpass(*this, uint32_t(row))) return error;
    if (overlap >= 2)
        for (uint32_t c = 0; c < channelCount; ++c)
            filterAlongBoundary(*this, c, uint32_t(row) * 4, 4, blockDcAt);
    if (row - 1 >= firstRow) {
        const uint32_t previous = uint32_t(row - 1);
        if (transformHighpass(*this, previous)) return error;
        if (overlap >= 1)
            for (uint32_t c = 0; c < channelCount; ++c)
                for (uint32_t y = previous * 16; y < previous * 16 + 16; y += 4)
                    filterAlongBoundary(*this, c, y, 16, sampleAt);
    }
    if (row - 2 >= firstRow) return outputRow(row - 2);
    return 0;
}

int32_t JxrCodec::finishRows() {
    if (error) return error;
    const uint32_t overlap = imageFlags1 & 3;
    const int32_t last = endRow - 1;
    if (last < firstRow) return 0;
    if (overlap >= 2)
        for (uint32_t c = 0; c < channelCount; ++c)
            filterAlongBoundary(*this, c, uint32_t(endRow) * 4, 4, blockDcAt);
    if (transformHighpass(*this, uint32_t(last))) return error;
    if (overlap >= 1)
        for (uint32_t c = 0; c < channelCount; ++c)
            for (uint32_t y = uint32_t(last) * 16; y < uint32_t(last) * 16 + 16; y += 4)
                filterAlongBoundary(*this, c, y, 16, sampleAt);
    if (last - 1 >= firstRow && outputRow(last - 1)) return error;
    if (overlap >= 1)
        for (uint32_t c = 0; c < channelCount; ++c)
            filterAlongBoundary(*this, c, uint32_t(endRow) * 16, 16, sampleAt);
    return outputRow(last);
}

}  // namespace codecs::jpegxr
