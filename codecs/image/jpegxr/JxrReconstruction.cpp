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

#include "codecs/image/jpegxr/JxrCodeTables.h"
#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrOverlap.h"
#include "codecs/image/jpegxr/JxrTransform.h"

namespace codecs::jpegxr {

namespace {

// A product that wraps around as 32-bit arithmetic does: damaged coefficients stay
// defined.
int32_t wrappingProduct(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) * uint32_t(b));
}

// The places in the inverse transform's input of the LP coefficients of 4:2:0 and 4:2:2
// chroma: the first two change places in each 2 x 2 step.
constexpr uint8_t kChroma420Input[4] = {0, 2, 1, 3};
constexpr uint8_t kChroma422Input[8] = {0, 2, 1, 3, 4, 6, 5, 7};

JxrMacroblock& storedMacroblock(const JxrOverlapRows& rows, uint32_t channel, uint32_t column, uint32_t row) {
    return rows.codec.macroblockAt(channel, column, row);
}

// The post-filters of one level on lines firstLine to endLine - 1 of row `row`, for
// every channel.
void filterRow(JxrCodec& codec, JxrOverlapLevel level, uint32_t row, uint32_t firstLine, bool topOnly) {
    const JxrOverlapRows rows{codec, false, storedMacroblock};
    for (uint32_t c = 0; c < codec.channelCount; ++c)
        jxrFilterOverlapLines(rows, c, level, row, firstLine,
                              topOnly ? 1 : jxrOverlapLinesPerRow(codec, c, level));
}

// The block DC filters on the boundary at the top of macroblock row `row` (and inside
// it, when it is decoded).
void filterDcBoundary(JxrCodec& codec, uint32_t row) {
    filterRow(codec, JxrOverlapLevel::kBlockDc, row, 0, row >= uint32_t(codec.endRow));
}

// The sample filters on the lattice lines of macroblock row `row` (its top boundary
// and those inside it), or with `topOnly` the boundary at its top alone.
void filterSampleRow(JxrCodec& codec, uint32_t row, bool topOnly) {
    filterRow(codec, JxrOverlapLevel::kSamples, row, 0, topOnly);
}

}  // namespace

namespace jxrreconstruct {
namespace {

int32_t dequantizeLowpass(JxrCodec& codec, uint32_t row) {
    for (uint32_t c = 0; c < codec.channelCount; ++c) {
        const bool quarter = jxrIsSubsampledChroma(codec, c) && codec.internalColorFormat == kYuv420;
        const bool half = jxrIsSubsampledChroma(codec, c) && codec.internalColorFormat == kYuv422;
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
                for (int i = 1; i < 8; ++i)
                    p[kChroma422Input[i]] = wrappingProduct(mb.coefficients[i], lpStep);
                jxrLiftForward2(p[0], p[4]);
                jxrHadamard2x2(p[0], p[1], p[2], p[3]);
                jxrHadamard2x2(p[4], p[5], p[6], p[7]);
                for (int i = 0; i < 8; ++i)
                    mb.coefficients[i] = codec.planeFlags & 1 ? wrappingProduct(p[i], 2) : p[i];
                continue;
            }
            if (quarter) {
                // 4:2:0 chroma: four block DCs, block (r, c) at 2r + c.
                for (int i = 1; i < 4; ++i)
                    p[kChroma420Input[i]] = wrappingProduct(mb.coefficients[i], lpStep);
                jxrHadamard2x2(p[0], p[1], p[2], p[3]);
                for (int i = 0; i < 4; ++i)
                    mb.coefficients[i] = codec.planeFlags & 1 ? wrappingProduct(p[i], 2) : p[i];
                continue;
            }
            for (int i = 1; i < 16; ++i)
                p[kJxrTransformInput[i]] = wrappingProduct(mb.coefficients[i], lpStep);
            jxrInverseCoreTransform4x4InPlace(p);
            for (int i = 0; i < 16; ++i)
                mb.coefficients[i] = c > 0 && (codec.planeFlags & 1) ? wrappingProduct(p[i], 2) : p[i];
        }
    }
    return codec.error;
}

// The 16 results of a block's inverse transform, in column-major order, into raster
// order.
void transposeInto(const int32_t* p, int32_t* out) {
    out[0] = p[0], out[4] = p[1], out[8] = p[2], out[12] = p[3];
    out[1] = p[4], out[5] = p[5], out[9] = p[6], out[13] = p[7];
    out[2] = p[8], out[6] = p[9], out[10] = p[10], out[14] = p[11];
    out[3] = p[12], out[7] = p[13], out[11] = p[14], out[15] = p[15];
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
            const uint32_t blocks = jxrBlockCount(codec, c);
            const bool subsampled = blocks < 16;
            for (uint32_t k = 0; k < blocks; ++k) {
                const uint32_t br = k / 4, bc = k % 4;
                const int32_t* hp = coefficients + 16 + 15 * k;
                int32_t p[16];
                const int32_t dc = subsampled ? coefficients[k] : coefficients[bc * 4 + br];
                // A block without HP values (all of them in streams without the band)
                // takes the short transform of its DC.
                const int32_t any = hp[0] | hp[1] | hp[2] | hp[3] | hp[4] | hp[5] | hp[6] | hp[7] | hp[8] |
                                    hp[9] | hp[10] | hp[11] | hp[12] | hp[13] | hp[14];
                if (any == 0) {
                    jxrInverseCoreTransformDcOnly(dc, p);
                } else {
                    p[0] = dc;
                    for (int i = 1; i < 16; ++i) p[i] = wrappingProduct(hp[i - 1], hpStep);
                    jxrInverseCoreTransform4x4InPlace(p);
                }
                transposeInto(p, mb.coefficients + 16 * k);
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
