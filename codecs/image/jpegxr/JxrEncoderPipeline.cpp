// The JPEG XR encoder's macroblock-row pipeline: rows of macroblocks read from the
// caller's source, edge-extended, level-shifted and colour-converted, then, one to
// three rows behind, chroma-filtered, transformed, quantised and predicted, so that
// the coders find a finished row in the oldest buffer.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/image/jpegxr/JxrCodeTables.h"
#include "codecs/image/jpegxr/JxrEncoder.h"
#include "codecs/image/jpegxr/JxrTransform.h"

namespace codecs::jpegxr {

namespace {

uint32_t macroblockRowsOf(const JxrCodec& codec) {
    return codec.paddedHeight / 16;
}

uint32_t macroblockColumnsOf(const JxrCodec& codec) {
    return codec.paddedWidth / 16;
}

// The value subtracted from each sample so that unsigned input is centred on zero: with 128, the
// range 0 to 255 becomes -128 to 127. Formats without an entry are coded unshifted.
int32_t levelOffsetOf(const JxrCodec& codec) {
    if (codec.externalColorFormat == 8) return 0;
    switch (codec.outputFormat & 15) {
        case 1:
            return 128;
        case 2:
            return 32768;
        case 8:
            return 16;
        case 9:
            return 512;
        case 10:
            return 32;
        case 5:
        case 11:
        case 12:
        case 13:
        case 14:
            std::fprintf(stderr, "XXXX Don't know how to scale bit depth %d?\n",
                         int(codec.outputFormat & 15));
            return 0;
        default:
            return 0;
    }
}

// The last rows and columns of the padded macroblock repeat the image's last pixel row
// and column (bottom first, so the corner repeats the last pixel).
void extendEdges(const JxrCodec& codec, uint32_t x, uint32_t y, int32_t* pixels, uint32_t samples) {
    // Both positions include the margins. With no top margin and 100 pixel rows, lastRow is 99:
    // macroblock row 6 holds it as its row 3, and rows 4 to 15 of that macroblock become copies of
    // row 3.
    const uint32_t lastRow = codec.topMargin + codec.heightMinus1;
    const uint32_t lastColumn = codec.leftMargin + codec.widthMinus1;
    const size_t rowWords = size_t(16) * samples;
    if (y == lastRow / 16 && lastRow % 16 != 15)
        for (uint32_t r = lastRow % 16 + 1; r < 16; ++r)
            std::memcpy(pixels + r * rowWords, pixels + (lastRow % 16) * rowWords, rowWords * 4);
    if (x == lastColumn / 16 && lastColumn % 16 != 15)
        for (uint32_t r = 0; r < 16; ++r)
            for (uint32_t c = lastColumn % 16 + 1; c < 16; ++c)
                std::memcpy(pixels + r * rowWords + c * samples,
                            pixels + r * rowWords + (lastColumn % 16) * samples, samples * 4);
}

// One row of macroblocks into the newest buffers of the codec (and of the alpha codec).
int32_t readSourceRow(JxrCodec& codec, uint32_t y) {
    JxrCodec* alpha = codec.alphaCodec;
    const uint32_t channels = codec.channelCount;
    // The alpha sample takes one more place in each interleaved pixel, so colour and alpha
    // together are held to 15 samples.
    if (channels == 0 || channels > 15 || (alpha && channels + 1 >= 16)) return codec.fail(-5);
    const bool cmyk = codec.internalColorFormat == kYuvK && codec.externalColorFormat == 4;
    if (cmyk && channels != 4) return codec.fail(-5);
    const uint32_t samples = channels + (alpha ? 1 : 0);
    const int32_t offset = levelOffsetOf(codec);
    // The scaled mode keeps three extra fraction bits through the transforms. transformLowpass
    // tests the same flag to halve the chroma block DCs.
    const int shift = codec.planeFlags & 1 ? 3 : 0;
    int32_t* pixels = codec.sourceBuffer;
    for (uint32_t x = 0; x < macroblockColumnsOf(codec); ++x) {
        // The source may fill just the part of the macroblock that lies inside the image, so the
        // rest must not keep samples of the previous macroblock.
        std::memset(pixels, 0, size_t(256) * samples * 4);
        if (codec.macroblockSource) codec.macroblockSource(codec, x, y, pixels);
        extendEdges(codec, x, y, pixels, samples);
        for (uint32_t c = 0; c < channels; ++c) {
            int32_t channelOffset = offset;
            // CMYK splits the offset: an offset of 128 takes 64 from each of the first three
            // channels and adds 64 to the fourth.
            if (cmyk) channelOffset = c < 3 ? offset / 2 : -(offset / 2);
            int32_t* out = jxrEncodeRow(codec, c, kNewestRow)[x].coefficients;
            // The shift is done on the unsigned value because the centred sample can be negative.
            for (uint32_t i = 0; i < 256; ++i)
                out[i] = int32_t(uint32_t(pixels[i * samples + c] - channelOffset) << shift);
        }
        // Alpha follows the colour samples of each pixel and goes to channel 0 of its own codec.
        // That codec's row buffers must have been rotated already, which advanceRows does before
        // calling here.
        if (alpha) {
            int32_t* out = jxrEncodeRow(*alpha, 0, kNewestRow)[x].coefficients;
            const int alphaShift = alpha->planeFlags & 1 ? 3 : 0;
            for (uint32_t i = 0; i < 256; ++i)
                out[i] = int32_t(uint32_t(pixels[i * samples + channels] - offset) << alphaShift);
        }
    }
    // These steps wait until the whole row is loaded because the chroma filter reads samples from
    // the macroblocks to the left and right. For 4:2:0 the vertical half comes one row later, in
    // reorderRow, when the row below is present too.
    if (codec.externalColorFormat == 7 &&
        (codec.internalColorFormat == kYuv420 || codec.internalColorFormat == kYuv422)) {
        codec.convertRgbToYuv();
        return codec.downsampleChromaHorizontal();
    }
    if (codec.externalColorFormat == 7 && codec.internalColorFormat == kYuv444) codec.convertRgbToYuv();
    if (cmyk) {
        for (uint32_t x = 0; x < macroblockColumnsOf(codec); ++x) {
            int32_t* c0 = jxrEncodeRow(codec, 0, kNewestRow)[x].coefficients;
            int32_t* c1 = jxrEncodeRow(codec, 1, kNewestRow)[x].coefficients;
            int32_t* c2 = jxrEncodeRow(codec, 2, kNewestRow)[x].coefficients;
            int32_t* c3 = jxrEncodeRow(codec, 3, kNewestRow)[x].coefficients;
            for (uint32_t i = 0; i < 256; ++i) {
                // Integer lifting: each step adds to one value something computed from others that
                // are still recoverable, so the four inputs can be restored exactly by undoing the
                // steps in reverse.
                const int32_t v = c0[i] - c2[i];
                const int32_t u = c0[i] - c1[i] - (v >> 1);
                const int32_t yy = c3[i] - c1[i] - (u >> 1);
                const int32_t k = c3[i] - (yy >> 1);
                c0[i] = yy, c1[i] = u, c2[i] = v, c3[i] = k;
            }
        }
    }
    return codec.error;
}

// The 5-tap chroma filter (1, 4, 6, 4, 1) with its rounding, centred on input 2k of
// 16 inputs `at(i)`, mirrored where no neighbour lies before (i < 0) or after (i > 15).
template <typename At>
int32_t chromaTaps(const At& at, int k, bool before, bool after) {
    // Each variant's weights add up to 16, and the 8 rounds the caller's shift by 4: a flat input
    // of 10 gives 168, which shifts back to 10. At the start inputs 1 and 2 stand in for -1 and
    // -2; at the end input 14 stands in for 16.
    if (k == 0 && !before) return 6 * at(0) + 8 * at(1) + 2 * at(2) + 8;
    if (k == 7 && !after) return at(12) + 4 * at(13) + 7 * at(14) + 4 * at(15) + 8;
    return at(2 * k - 2) + 4 * at(2 * k - 1) + 6 * at(2 * k) + 4 * at(2 * k + 1) + at(2 * k + 2) + 8;
}

// The vertical 4:2:0 chroma filter of the macroblock row `row` held in the second
// buffers: 16 rows of 8 into 8 rows of 8, the input kept at values 128-255.
void downsampleChromaVertical(JxrCodec& codec, uint32_t row) {
    const uint32_t rows = macroblockRowsOf(codec);
    for (uint32_t c = 1; c < 3; ++c) {
        JxrMacroblock* here = jxrEncodeRow(codec, c, kSecondRow);
        JxrMacroblock* above = jxrEncodeRow(codec, c, kThirdRow);
        JxrMacroblock* below = jxrEncodeRow(codec, c, kNewestRow);
        for (uint32_t x = 0; x < macroblockColumnsOf(codec); ++x) {
            int32_t* v = here[x].coefficients;
            // The output overwrites the front of the buffer, so the input is first moved to the
            // back half. That copy also serves the next call, where this row is the one above and
            // its last two unfiltered lines are needed.
            std::memcpy(v + 128, v, 128 * 4);
            const int32_t* in = v + 128;
            const int32_t* up = row > 0 ? above[x].coefficients + 128 : nullptr;
            // The row below is still in the newest buffer and has not been through this function,
            // so its input lies at the front and not at 128.
            const int32_t* down = row + 1 < rows ? below[x].coefficients : nullptr;
            for (uint32_t col = 0; col < 8; ++col) {
                const auto r = [&](int i) -> int32_t {
                    if (i < 0) return up[(16 + i) * 8 + col];
                    if (i > 15) return down[(i - 16) * 8 + col];
                    return in[i * 8 + col];
                };
                for (int k = 0; k < 8; ++k) v[k * 8 + col] = chromaTaps(r, k, up, down) >> 4;
            }
        }
    }
}

// Stage 1 on the second row: the vertical chroma filter and the block reorder.
void reorderRow(JxrCodec& codec, uint32_t row) {
    // This must run before the reorder, since the filter expects plain lines of 8 samples, not 4x4
    // blocks.
    if (codec.internalColorFormat == kYuv420 && codec.externalColorFormat == 7)
        downsampleChromaVertical(codec, row);
    for (uint32_t c = 0; c < codec.channelCount; ++c) {
        JxrMacroblock* mbs = jxrEncodeRow(codec, c, kSecondRow);
        const uint32_t blocks = jxrBlockCount(codec, c);
        for (uint32_t x = 0; x < macroblockColumnsOf(codec); ++x) {
            int32_t* v = mbs[x].coefficients;
            if (blocks == 16) {
                jxrBlockOrder16x16(v);
                continue;
            }
            // 8 samples across, 16 (4:2:2) or 8 (4:2:0) rows: blocks two across.
            int32_t scratch[128];
            std::memcpy(scratch, v, blocks * 16 * 4);
            for (uint32_t b = 0; b < blocks; ++b)
                for (uint32_t j = 0; j < 16; ++j)
                    v[b * 16 + j] = scratch[((b / 2) * 4 + j / 4) * 8 + (b % 2) * 4 + j % 4];
        }
    }
}

int32_t quantizerStepOf(JxrCodec& codec, uint8_t qp, uint32_t extra) {
    const int32_t step = codec.quantizerStep(qp, extra);
    // Zero stands for failure, which the callers test before dividing by the step; a valid step is
    // at least 1.
    if (codec.error) return 0;
    if (step < 1) return codec.fail(-5), 0;
    return step;
}

// Works on the magnitude so that both signs round alike. With step 8 and rounding 3, 4 becomes 0,
// 5 becomes 1 and -13 becomes -(16 / 8) = -2. A step of 1 leaves values untouched, which lossless
// coding depends on.
int32_t quantize(int32_t x, int32_t step, int32_t rounding) {
    if (x == 0 || step == 1) return x;
    const int32_t magnitude = int32_t((int64_t(std::abs(x)) + rounding) / step);
    return x < 0 ? -magnitude : magnitude;
}

// The QP of a channel in a band from the plane's uniform set (the per-tile sets are
// not set up by any caller of the encoder: a plane that is not uniform is refused).
bool planeQp(JxrCodec& codec, int band, uint32_t channel, uint8_t& qp) {
    const uint8_t uniformBit = band == 0 ? 2 : band == 1 ? 8 : 0x20;
    if (!(codec.planeFlags & uniformBit)) return codec.fail(-5), false;
    const uint32_t mode = codec.channelModes[band];
    if (mode > 2) return codec.fail(-5), false;
    // Mode 0 shares one QP among all channels, mode 1 gives channel 0 its own and the others a
    // common second one, and mode 2 gives each channel its own.
    const uint32_t source = mode == 0 ? 0 : mode == 1 ? (channel == 0 ? 0 : 1) : channel;
    qp = band == 0 ? codec.dcQp[source] : band == 1 ? codec.lpQp[source][0] : codec.hpQp[source][0];
    return true;
}

// Stage 2 on the third row: the first transform of every block and the HP quantiser.
void transformBlocks(JxrCodec& codec) {
    for (uint32_t c = 0; c < codec.channelCount && !codec.error; ++c) {
        uint8_t qp = 0;
        if (!planeQp(codec, 2, c, qp)) return;
        const int32_t step = quantizerStepOf(codec, qp, 1);
        if (!step) return;
        // Three eighths of a step instead of half, so values just above half a step still fall to
        // zero: with step 8 the rounding is 3. DC uses a true half in transformLowpass.
        const int32_t rounding = (3 * step + 1) >> 3;
        const uint32_t blocks = jxrBlockCount(codec, c);
        JxrMacroblock* mbs = jxrEncodeRow(codec, c, kThirdRow);
        for (uint32_t x = 0; x < macroblockColumnsOf(codec); ++x) {
            int32_t* v = mbs[x].coefficients;
            int32_t scratch[256];
            // The results are laid out differently from the input, and writing block 0's would
            // overwrite samples of block 1, so all blocks are read from a copy.
            std::memcpy(scratch, v, blocks * 16 * 4);
            for (uint32_t k = 0; k < blocks; ++k) {
                int32_t p[16];
                // The block is transposed on its way into the transform; for 16 blocks dcAt
                // transposes the grid of DCs in the same way.
                for (int i = 0; i < 16; ++i) p[(i % 4) * 4 + i / 4] = scratch[16 * k + i];
                jxrForwardCoreTransform4x4(p);
                // The DCs gather in the first 16 words, where stage 3 and the second overlap level
                // find them, and block k keeps its 15 other values from 16 + 15 * k. With 16
                // blocks, block 6 puts its DC at 2 * 4 + 1 = 9 and the rest at 106 to 120.
                const uint32_t dcAt = blocks == 16 ? (k % 4) * 4 + k / 4 : k;
                v[dcAt] = p[0];
                for (int i = 1; i < 16; ++i) v[16 + 15 * k + i - 1] = quantize(p[i], step, rounding);
            }
        }
    }
}

// Stage 3 on the fourth row: the second transform on the block DCs, the DC and LP
// quantisers.
void transformLowpass(JxrCodec& codec) {
    const bool scaled = codec.planeFlags & 1;
    for (uint32_t c = 0; c < codec.channelCount && !codec.error; ++c) {
        uint8_t dcQp = 0, lpQp = 0;
        if (!planeQp(codec, 0, c, dcQp) || !planeQp(codec, 1, c, lpQp)) return;
        // Here just channel 0 passes 1 to the step lookup, while transformBlocks passes 1 for each
        // channel.
        const uint32_t extra = c == 0 ? 1 : 0;
        const int32_t dcStep = quantizerStepOf(codec, dcQp, extra);
        const int32_t lpStep = quantizerStepOf(codec, lpQp, extra);
        if (!dcStep || !lpStep) return;
        const int32_t dcRounding = dcStep >> 1;
        const int32_t lpRounding = (3 * lpStep + 1) >> 3;
        const uint32_t blocks = jxrBlockCount(codec, c);
        JxrMacroblock* mbs = jxrEncodeRow(codec, c, kFourthRow);
        for (uint32_t x = 0; x < macroblockColumnsOf(codec); ++x) {
            int32_t* v = mbs[x].coefficients;
            // Takes back one of the scaling bits for chroma before its second transform; luma
            // keeps them all.
            if (scaled && c > 0)
                for (uint32_t i = 0; i < blocks; ++i) v[i] >>= 1;
            if (blocks == 16) {
                // The LP values by LP position (4 x vertical + horizontal frequency).
                jxrForwardCoreTransform4x4(v);
                // The reordering goes through a copy because it permutes the values in place.
                // Position 0, the DC, stays where it is.
                int32_t transformed[16];
                std::memcpy(transformed, v, sizeof transformed);
                for (int i = 1; i < 16; ++i) v[i] = transformed[kJxrTransformInput[i]];
            } else if (blocks == 8) {
                // The eight DCs of 4:2:2 form an upper and a lower 2x2 square. Each is transformed
                // alone, then the two leading values are combined, so that v[0] is the single DC
                // and the other seven count as LP.
                jxrSwap(v[1], v[2]);
                jxrSwap(v[5], v[6]);
                jxrHadamard2x2(v[0], v[1], v[2], v[3]);
                jxrHadamard2x2(v[4], v[5], v[6], v[7]);
                jxrLiftInverse2(v[0], v[4]);
            } else {
                jxrSwap(v[1], v[2]);
                jxrHadamard2x2(v[0], v[1], v[2], v[3]);
            }
            mbs[x].quantizer = (mbs[x].quantizer & ~0xFFu);
            v[0] = quantize(v[0], dcStep, dcRounding);
            // Everything after the DC in the low part is LP: 15 values for a full channel, 7 for
            // 4:2:2 chroma and 3 for 4:2:0 chroma.
            const uint32_t lowpass = blocks == 16 ? 15 : blocks - 1;
            for (uint32_t i = 1; i <= lowpass; ++i) v[i] = quantize(v[i], lpStep, lpRounding);
        }
    }
}

}  // namespace

void jxrBlockOrder16x16(int32_t* block) {
    int32_t scratch[256];
    std::memcpy(scratch, block, sizeof scratch);
    for (uint32_t b = 0; b < 16; ++b)
        for (uint32_t j = 0; j < 16; ++j)
            block[b * 16 + j] = scratch[(4 * (b / 4) + j / 4) * 16 + 4 * (b % 4) + j % 4];
}

// Scans for the last tile row that starts at or before the given row, so the starts must ascend.
// With starts 0, 10 and 20, row 9 is in tile row 0, row 10 in 1 and row 25 in 2.
uint32_t jxrTileRowOf(const JxrCodec& codec, uint32_t row) {
    uint32_t t = 0;
    while (t + 1 < codec.tileRowCount && row >= codec.tileRowStarts[t + 1]) ++t;
    return t;
}

uint32_t jxrTileColumnOf(const JxrCodec& codec, uint32_t column) {
    uint32_t u = 0;
    while (u + 1 < codec.tileColumnCount && column >= codec.tileColumnStarts[u + 1]) ++u;
    return u;
}

namespace {

// Copies one macroblock record with the first `words` of its coefficients.
void copyMacroblock(JxrMacroblock& to, const JxrMacroblock& from, uint32_t words) {
    to.quantizer = from.quantizer;
    to.codedPattern = from.codedPattern;
    to.hpModelBits[0] = from.hpModelBits[0];
    to.hpModelBits[1] = from.hpModelBits[1];
    std::memcpy(to.predictors, from.predictors, 7 * 4);
    std::memcpy(to.coefficients, from.coefficients, size_t(words) * 4);
}

// The words transformBlocks leaves in use: 16 for the low part plus 15 per block, so 16 + 4 * 15 =
// 76 for 4:2:0 chroma and 16 + 8 * 15 = 136 for 4:2:2. What lies behind them is leftover input.
uint32_t cachedWords(const JxrCodec& codec, uint32_t channel) {
    if (!jxrIsSubsampledChroma(codec, channel)) return 256;
    return codec.internalColorFormat == kYuv420 ? 76 : 136;
}

}  // namespace

int32_t JxrCodec::saveRow(uint32_t cacheRow) {
    if (error) return error;
    const uint32_t columns = paddedWidth / 16;
    for (uint32_t c = 0; c < channelCount; ++c) {
        if (!frequencyBuffers[c]) return fail(-5);
        // The oldest buffer is the one whose stages are all done, so the cache receives quantised
        // and predicted values that need no more work when restored.
        const JxrMacroblock* row = jxrEncodeRow(*this, c, kOldestRow);
        for (uint32_t x = 0; x < columns; ++x)
            copyMacroblock(frequencyBuffers[c][uint64_t(cacheRow) * columns + x], row[x],
                           cachedWords(*this, c));
    }
    return 0;
}

int32_t JxrCodec::restoreRow(uint32_t cacheRow) {
    if (error) return error;
    const uint32_t columns = paddedWidth / 16;
    for (uint32_t c = 0; c < channelCount; ++c) {
        if (!frequencyBuffers[c]) return fail(-5);
        // Restored rows go to the oldest buffer because that is where the coders look, whether a
        // row was just computed or comes from the cache.
        JxrMacroblock* row = jxrEncodeRow(*this, c, kOldestRow);
        for (uint32_t x = 0; x < columns; ++x)
            copyMacroblock(row[x], frequencyBuffers[c][uint64_t(cacheRow) * columns + x],
                           cachedWords(*this, c));
    }
    return 0;
}

// With a null source, readSourceRow codes zero samples. After an error the call is ignored.
void JxrCodec::setMacroblockSource(JxrMacroblockSource source) {
    if (error) return;
    macroblockSource = source;
}

// Ages each row by one step by moving pointers, not coefficients. The oldest buffer is cleared and
// returns as the newest, so a finished row must have been coded or saved before this runs.
int32_t JxrCodec::rotateRowBuffers() {
    if (error) return error;
    if (channelCount == 0 || channelCount > 15) return fail(-5);
    for (uint32_t c = 0; c < channelCount; ++c) {
        JxrMacroblock** rows = channels[c].rows;
        JxrMacroblock* oldest = rows[kOldestRow];
        // The bound is inclusive: each row buffer holds one record more than there are macroblock
        // columns, and that one is cleared too.
        for (uint32_t x = 0; x <= paddedWidth / 16; ++x) {
            std::memset(oldest[x].coefficients, 0, 256 * 4);
            std::memset(oldest[x].predictors, 0, 7 * 4);
            oldest[x].quantizer = oldest[x].codedPattern = 0;
            oldest[x].hpModelBits[0] = oldest[x].hpModelBits[1] = 0;
        }
        // Runs from the oldest age down so that each pointer is copied before its slot is
        // overwritten.
        for (int age = kOldestRow; age > kNewestRow; --age) rows[age] = rows[age - 1];
        rows[kNewestRow] = oldest;
    }
    return 0;
}

void JxrCodec::convertRgbToYuv() {
    if (error) return;
    for (uint32_t x = 0; x < paddedWidth / 16; ++x) {
        int32_t* r = jxrEncodeRow(*this, 0, kNewestRow)[x].coefficients;
        int32_t* g = jxrEncodeRow(*this, 1, kNewestRow)[x].coefficients;
        int32_t* b = jxrEncodeRow(*this, 2, kNewestRow)[x].coefficients;
        for (uint32_t i = 0; i < 256; ++i) {
            // Reversible integer lifting in place, leaving luma in channel 0 and chroma in 1 and
            // 2. For r = 100, g = 50, b = 20: v = -80, t = 50 - 40 = 10 and y = 55, so 55, -10 and
            // -80 are stored. A grey pixel gives zero chroma.
            const int32_t v = b[i] - r[i];
            const int32_t t = r[i] - g[i] + ((v + 1) >> 1);
            const int32_t y = g[i] + (t >> 1);
            r[i] = y, g[i] = -t, b[i] = v;
        }
    }
}

int32_t JxrCodec::downsampleChromaHorizontal() {
    if (error) return error;
    const uint32_t columns = paddedWidth / 16;
    const size_t lineWords = size_t(columns) * 8;
    // The filtered lines are collected apart because the next macroblock still needs this one's
    // unfiltered last two samples, and the previous one needed its first. The buffers are
    // overwritten after the whole row has been filtered.
    int32_t* lines = new (std::nothrow) int32_t[16 * lineWords];
    if (!lines) return fail(-6);
    for (uint32_t c = 1; c < 3; ++c) {
        JxrMacroblock* mbs = jxrEncodeRow(*this, c, kNewestRow);
        for (uint32_t x = 0; x < columns; ++x) {
            const int32_t* v = mbs[x].coefficients;
            const int32_t* left = x > 0 ? mbs[x - 1].coefficients : nullptr;
            const int32_t* right = x + 1 < columns ? mbs[x + 1].coefficients : nullptr;
            for (uint32_t r = 0; r < 16; ++r) {
                const int32_t* in = v + r * 16;
                const auto s = [&](int i) -> int32_t {
                    if (i < 0) return left[r * 16 + 16 + i];
                    if (i > 15) return right[r * 16 + i - 16];
                    return in[i];
                };
                for (int k = 0; k < 8; ++k) lines[r * lineWords + x * 8 + k] = chromaTaps(s, k, left, right);
            }
        }
        // The result is packed as 16 lines of 8 in the first 128 words, the layout that the
        // vertical filter and the reorder expect.
        for (uint32_t x = 0; x < columns; ++x)
            for (uint32_t r = 0; r < 16; ++r)
                for (uint32_t k = 0; k < 8; ++k)
                    mbs[x].coefficients[r * 8 + k] = lines[r * lineWords + x * 8 + k] >> 4;
    }
    delete[] lines;
    return error;
}

int32_t JxrCodec::transformRow(uint32_t tileRow) {
    if (error) return error;
    if (tileRow >= tileRowCount) return fail(-5);
    // The absolute row in the oldest buffer. The younger buffers hold a + 1 to a + 4, and each
    // stage checks its own row against the image because the pipeline starts above the first row
    // and runs past the last.
    const int64_t a = int64_t(tileRowStarts[tileRow]) + currentRow;
    const int64_t rows = paddedHeight / 16;
    // The stages run from the youngest row to the oldest. The first-level filter on row a + 2 also
    // changes lines of row a + 3, which must be in block order by then, and the second level on a
    // + 1 needs the block DCs that transformBlocks has just made for a + 2.
    if (a + 3 >= 0 && a + 3 < rows) reorderRow(*this, uint32_t(a + 3));
    const uint32_t overlap = imageFlags1 & 3;
    if (a + 2 >= 0 && a + 2 < rows) {
        if (overlap != 0 && jxrPreFilterRow(*this, tileRow, 1)) return error;
        transformBlocks(*this);
    }
    if (a + 1 >= 0 && a + 1 < rows) {
        // The second filter level runs just for overlap mode 2, the first for any mode but 0.
        if ((overlap & 2) && jxrPreFilterRow(*this, tileRow, 2)) return error;
        transformLowpass(*this);
        // Prediction comes last because it works on the quantised values.
        jxrPredictRow(*this, uint32_t(a + 1));
    }
    return error;
}

int32_t JxrCodec::advanceRows(uint32_t tileColumn, uint32_t tileRow, uint32_t row, bool compute) {
    if (error) return error;
    JxrCodec* alpha = alphaCodec;
    // currentRow counts from the start of the tile row, so a new tile begins again at -1. A value
    // already below zero is kept, which lets the first tile make the extra passes that fill the
    // buffers.
    if (row == 0 && currentRow >= 0) {
        currentRow = -1;
        if (alpha) alpha->currentRow = -1;
    }
    // The cache holds the rows of the current tile row in spatial mode and the whole
    // image in frequency mode.
    const uint32_t f = imageFlags1 & 0x40 ? tileRowStarts[tileRow] : 0;
    // The pipeline handles rows at full image width, so the first tile column has already computed
    // this row and later ones fetch it from the cache, with alpha kept in step.
    if (!compute || tileColumn != 0) {
        ++currentRow;
        if (restoreRow(uint32_t(currentRow) + f)) return error;
        if (alpha) {
            ++alpha->currentRow;
            if (alpha->restoreRow(uint32_t(alpha->currentRow) + f)) return fail(alpha->error);
        }
        return error;
    }
    const bool cached = imageFlags1 & 4;
    const uint32_t rows = macroblockRowsOf(*this);
    // Usually one pass per row, since the younger rows are already under way. Starting from -5
    // with the tile row at 0, reaching row 0 takes five passes, which read source rows 0 to 4.
    while (currentRow < int32_t(row) && !error) {
        rotateRowBuffers();
        ++currentRow;
        // Alpha must rotate before the source is read, because readSourceRow writes into its
        // newest buffer as well.
        if (alpha) {
            if (alpha->rotateRowBuffers()) return fail(alpha->error);
            ++alpha->currentRow;
        }
        const int64_t a = int64_t(tileRowStarts[tileRow]) + currentRow;
        // Below the last row nothing is read; the passes go on just to bring the remaining rows
        // through the later stages.
        if (a + 4 >= 0 && a + 4 < int64_t(rows) && readSourceRow(*this, uint32_t(a + 4))) return error;
        transformRow(tileRow);
        // Passes with a negative currentRow have no finished row of this tile row to keep. A
        // failure here or in transformRow is held in error, which the loop condition tests.
        if (cached && currentRow >= 0) saveRow(uint32_t(currentRow) + f);
        // An alpha failure is copied into this codec's error, so the caller has one place to look.
        if (alpha && alpha->transformRow(tileRow)) return fail(alpha->error);
        if (alpha && cached && alpha->currentRow >= 0 && alpha->saveRow(uint32_t(alpha->currentRow) + f))
            return fail(alpha->error);
    }
    return error;
}

}  // namespace codecs::jpegxr
