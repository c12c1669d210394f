// Reading a JPEG XR codestream: the image and plane headers, the index table, the
// profile and level records, the tile packets and the macroblocks of each band, and
// the order in which finished macroblock rows go on to reconstruction.

#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/image/jpegxr/JxrBandDecoding.h"
#include "codecs/image/jpegxr/JxrBitReader.h"
#include "codecs/image/jpegxr/JxrCodec.h"

namespace codecs::jpegxr {

namespace {

constexpr uint8_t kCodestreamSignature[8] = {'W', 'M', 'P', 'H', 'O', 'T', 'O', 0};

enum Band { kBandDc = 0, kBandLowpass = 1, kBandHighpass = 2 };

// The first byte selects the length. Up to 250 it is the high byte of a 16-bit number, so 01 2C
// gives 300 and the largest is 64255; 251 announces 32 bits and 252 announces 64, high word first.
// The values 253 to 255 give 0 and read nothing more.
uint64_t readVariableLength(JxrBitReader& in) {
    const uint32_t first = in.bits(8);
    if (first <= 250) return uint64_t(first) * 256 + in.bits(8);
    if (first == 251) return in.bits(32);
    if (first == 252) {
        const uint64_t high = in.bits(32);
        return high << 32 | in.bits(32);
    }
    return 0;
}

uint32_t readAbsLevel(JxrCodec& codec, JxrBitReader& in, int state) {
    return jxrReadAbsLevel(codec, in, state);
}

// The DC pattern of the YUV formats: Y is 4, U 2, V 1.
uint32_t readDcPattern(JxrBitReader& in) {
    // A prefix code of 2 to 5 bits: 10 is 0, 11 is 4, 010 is 5, 011 is 7, 001 is 1, 0001 is 3,
    // 00000 is 6 and 00001 is 2. The bits 010 therefore mark Y and V as significant and leave U
    // out.
    if (in.bit()) return in.bit() ? 4 : 0;
    if (in.bit()) return in.bit() ? 7 : 5;
    if (in.bit()) return 1;
    if (in.bit()) return 3;
    return in.bit() ? 2 : 6;
}

void readQp(JxrBitReader& in, uint32_t channels, uint8_t* indices, uint32_t stride, uint32_t& mode) {
    jxrReadQp(in, channels, indices, stride, mode);
}

}  // namespace

namespace jxrdecode {
namespace {

int32_t readImageHeader(JxrCodec& codec, JxrBitReader& in) {
    uint8_t signature[8];
    for (uint8_t& byte : signature) byte = uint8_t(in.bits(8));
    if (std::memcmp(signature, kCodestreamSignature, 8) != 0) return -2;
    // Reads whose result is dropped, here and further down, step over fields the decoder does not
    // keep. Removing one would shift every field after it.
    in.bits(4);
    codec.hardTilingFlag = in.bit();
    in.bits(3);
    // Bits tested in this decoder: in imageFlags1, 0x80 is tiling, 0x40 frequency mode, 0x04 an
    // index table and 0x02 two-stage overlap; in imageFlags2, 0x80 is the short header, 0x20
    // explicit margins, 0x10 trimmed flexbits and 0x01 an alpha plane.
    codec.imageFlags1 = uint8_t(in.bits(8));
    codec.imageFlags2 = uint8_t(in.bits(8));
    codec.outputFormat = uint8_t(in.bits(8));
    codec.externalColorFormat = codec.outputFormat >> 4;
    const bool shortHeader = codec.imageFlags2 & 0x80;
    const bool tiling = codec.imageFlags1 & 0x80;
    const bool windowing = codec.imageFlags2 & 0x20;
    const auto readSize = [&]() { return shortHeader ? in.bits(16) : in.bits(16) << 16 | in.bits(16); };
    // Sizes are stored minus one, so a size of 0 cannot be expressed. Adding the one back can
    // overflow 32 bits, which is why the comparisons and padded sizes below use 64.
    const uint32_t widthMinus1 = readSize();
    const uint32_t heightMinus1 = readSize();
    uint32_t columns = 1, rows = 1;
    if (tiling) {
        columns = in.bits(12) + 1;
        rows = in.bits(12) + 1;
    }
    // A containerWidth of 0 means there is nothing to compare the header with. Otherwise format,
    // depth and size must agree, and an alpha plane must have been announced; an announced alpha
    // without a plane here passes.
    if (codec.containerWidth != 0) {
        // The bilevel format is coded with either value as white (BD1WHITE1 or BD1BLACK1).
        const uint32_t depth = codec.outputFormat & 15;
        const bool bilevel = codec.containerBitDepth == 0 && depth == 15;
        if (codec.externalColorFormat != codec.containerColorFormat ||
            (depth != codec.containerBitDepth && !bilevel))
            return codec.fail(-5);
        if ((codec.imageFlags2 & 1) && !codec.containerHasAlpha) return codec.fail(-5);
        if (uint64_t(widthMinus1) + 1 != codec.containerWidth ||
            uint64_t(heightMinus1) + 1 != codec.containerHeight)
            return codec.fail(-5);
    }
    if (codec.tileColumnWidths || codec.tileRowHeights) return codec.fail(-5);
    // Eight bytes per column make one array of two halves: the sizes, then the starting positions.
    // For 3 columns, elements 0 to 2 are widths and 3 to 5 are starts.
    auto* widths = static_cast<uint32_t*>(codec.allocateOwned(uint64_t(columns) * 8));
    auto* heights = static_cast<uint32_t*>(codec.allocateOwned(uint64_t(rows) * 8));
    if (codec.error) return codec.error;
    for (uint32_t i = 0; i + 1 < columns; ++i) widths[i] = shortHeader ? in.bits(8) : in.bits(16);
    for (uint32_t i = 0; i + 1 < rows; ++i) heights[i] = shortHeader ? in.bits(8) : in.bits(16);
    uint32_t top = 0, left = 0, bottom, right;
    if (windowing) {
        top = in.bits(6), left = in.bits(6), bottom = in.bits(6), right = in.bits(6);
    } else {
        // Without explicit margins the image is padded on the right and bottom to whole
        // macroblocks. A width of 100 leaves 4 over 96, so right is 12 and the padded width is
        // 112, or 7 macroblocks.
        bottom = (16 - (heightMinus1 + 1) % 16) % 16;
        right = (16 - (widthMinus1 + 1) % 16) % 16;
    }
    const uint64_t paddedWidth = uint64_t(widthMinus1) + 1 + left + right;
    const uint64_t paddedHeight = uint64_t(heightMinus1) + 1 + top + bottom;
    if (paddedWidth % 16 || paddedWidth > 0xFFFFFFF0u) return codec.fail(-5);
    if (paddedHeight % 16 || paddedHeight > 0xFFFFFFF0u) return codec.fail(-5);
    codec.widthMinus1 = widthMinus1;
    codec.heightMinus1 = heightMinus1;
    codec.paddedWidth = uint32_t(paddedWidth);
    codec.paddedHeight = uint32_t(paddedHeight);
    codec.topMargin = uint16_t(top), codec.leftMargin = uint16_t(left);
    codec.bottomMargin = uint16_t(bottom), codec.rightMargin = uint16_t(right);
    codec.tileColumnCount = columns;
    codec.tileRowCount = rows;
    codec.tileColumnWidths = widths, codec.tileColumnStarts = widths + columns;
    codec.tileRowHeights = heights, codec.tileRowStarts = heights + rows;
    // Fills in the starts and the last size, which the stream leaves out. With 10 macroblocks and
    // stored widths 4 and 3, the starts become 0, 4 and 7 and the last width 3. The bound checked
    // at each step keeps start at or below macroblocks, so the subtraction for the last size
    // cannot wrap. A size of 0 passes.
    const auto settle = [&](uint32_t* sizes, uint32_t count, uint64_t macroblocks) {
        uint64_t start = 0;
        for (uint32_t i = 0; i < count; ++i) {
            sizes[count + i] = uint32_t(start);
            if (i + 1 == count) sizes[i] = uint32_t(macroblocks - start);
            if (int32_t(sizes[i]) < 0 || start + sizes[i] > macroblocks) return false;
            start += sizes[i];
        }
        return true;
    };
    if (!settle(widths, columns, paddedWidth / 16) || !settle(heights, rows, paddedHeight / 16))
        return codec.fail(-5);
    return 0;
}

// Two-stage overlap of subsampled chroma needs two macroblocks across the image, and
// across every hard tile.
int32_t checkOverlapWidth(JxrCodec& codec) {
    const bool subsampled = codec.internalColorFormat == kYuv420 || codec.internalColorFormat == kYuv422;
    if (!(codec.imageFlags1 & 2) || !subsampled) return 0;
    if (codec.paddedWidth < 32) return codec.fail(-5);
    if (codec.hardTilingFlag)
        for (uint32_t i = 0; i < codec.tileColumnCount; ++i)
            if (codec.tileColumnWidths[i] < 2) return codec.fail(-5);
    return 0;
}

// Reads the header of the image plane or, with alpha set, of the alpha plane, which must be Y
// only. It relies on outputFormat from the image header, because the sample depth decides which
// fields follow.
int32_t readPlaneHeader(JxrCodec& codec, JxrBitReader& in, bool alpha) {
    const uint32_t format = in.bits(3);
    const uint32_t scaled = in.bit();
    const uint32_t bands = in.bits(4);
    if (format == 5 || format == 7 || (alpha && format != kYOnly)) return codec.fail(-5);
    uint32_t channels = 1;
    // The extra fields have to be consumed in full whether kept or not: 4:2:0 spends 1+3+1+3 bits,
    // 4:2:2 1+3+4, 4:4:4 8 and the n-component format 4+4. The remaining formats have none.
    switch (format) {
        case kYuv420:
            in.bit();
            codec.chromaCenteringX = uint8_t(in.bits(3));
            in.bit();
            codec.chromaCenteringY = uint8_t(in.bits(3));
            channels = 3;
            break;
        case kYuv422:
            in.bit();
            codec.chromaCenteringX = uint8_t(in.bits(3));
            in.bits(4);
            codec.chromaCenteringY = 0;
            channels = 3;
            break;
        case kYuv444:
            in.bits(8);
            channels = 3;
            break;
        case kYuvK:
            channels = 4;
            break;
        case kNComponent: {
            const uint32_t minus1 = in.bits(4);
            if (minus1 == 15) return codec.fail(-5);
            in.bits(4);
            channels = minus1 + 1;
            if (channels > 8) return codec.fail(-5);
            break;
        }
        default:
            break;
    }
    const uint32_t depth = codec.outputFormat & 15;
    if (depth == 5 || (depth >= 11 && depth <= 14)) return codec.fail(-5);
    codec.setInternalColorFormat(format, channels);
    codec.bandsPresent = codec.bandsWanted = uint8_t(bands);
    codec.planeFlags = uint8_t(scaled);
    codec.shiftBits = 0;
    if (depth == 2 || depth == 3 || depth == 6) codec.shiftBits = int8_t(in.bits(8));
    if (depth == 7) {
        codec.mantissa = uint8_t(in.bits(8));
        codec.exponentBias = int8_t(in.bits(8));
    }
    // A set bit means one quantiser setting for the whole plane, read here and noted in planeFlags
    // as 2 for DC, 8 for LP and 0x20 for HP. A clear DC bit makes readTileDcHeader read the
    // indices tile by tile. LP and HP fields exist only when the plane holds those bands.
    if (in.bit()) {
        codec.planeFlags |= 2;
        readQp(in, channels, codec.dcQp, 1, codec.channelModes[0]);
    }
    if (bands != 3) {
        in.bit();
        if (in.bit()) {
            codec.planeFlags |= 8;
            codec.lpQpCount = 1;
            readQp(in, channels, &codec.lpQp[0][0], 16, codec.channelModes[1]);
        }
        if (bands != 2) {
            in.bit();
            if (in.bit()) {
                codec.planeFlags |= 0x20;
                codec.hpQpCount = 1;
                readQp(in, channels, &codec.hpQp[0][0], 16, codec.channelModes[2]);
            }
        }
    }
    in.align();
    return 0;
}

// The index table, stepped over (store null) or stored.
int32_t readIndexTable(JxrCodec& codec, JxrBitReader& in, uint64_t* store, uint32_t entries) {
    // decodeImage runs this twice over the same bytes: first without a store to find where the
    // table ends, then with one after the profile checks. The table opens with the bytes 0 and 1.
    if (in.bits(8) != 0 || in.bits(8) != 1) return codec.fail(-1);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t offset = readVariableLength(in);
        if (store) store[i] = offset;
    }
    return 0;
}

// Walks records of 4 bytes (profile, level, 15 bits stepped over, a last flag), and the final
// record's values stay in the codec. The flag ends the loop, not the count; the position test
// stops a list that runs off the data. With a count of 6 and one record, 2 bytes remain and are
// stepped over. A count of 0 leaves the defaults 111 and 255.
int32_t readProfileLevel(JxrCodec& codec, JxrBitReader& in) {
    codec.profile = 111;
    codec.level = 255;
    uint64_t count = readVariableLength(in);
    if (count == 0) return 0;
    for (;;) {
        codec.profile = uint8_t(in.bits(8));
        codec.level = uint8_t(in.bits(8));
        in.bits(15);
        const bool last = in.bit();
        count = count >= 4 ? count - 4 : 0;
        if (last) break;
        if (in.bytePosition() >= in.size) return codec.fail(-5);
    }
    in.seekTo(in.bytePosition() + count);
    return 0;
}

// Indices read for a tile overwrite codec.dcQp, so a copy goes into the tile's own record before
// the next tile replaces them. When the plane header set them, each tile receives the same copy.
void readTileDcHeader(JxrCodec& codec, JxrBitReader& in, uint32_t tile) {
    if (!(codec.planeFlags & 2)) readQp(in, codec.channelCount, codec.dcQp, 1, codec.channelModes[0]);
    std::memcpy(codec.tileQp[tile].dc, codec.dcQp, 16);
}

// One macroblock's DC values of one plane, at column x and row y of the tile whose
// first macroblock is (column, row).
int32_t decodeMacroblockDc(JxrCodec& codec, JxrBitReader& in, uint32_t tileColumn, uint32_t x, uint32_t y,
                           uint32_t column, uint32_t row) {
    if (codec.error) return codec.error;
    // The adaptive state starts afresh at the first macroblock of a tile, so a tile's DC values do
    // not depend on the tiles decoded before it.
    if (x == 0 && y == 0) {
        codec.resetVlcTable(0);
        codec.resetVlcTable(1);
        JxrModel::reset(codec.models[kBandDc], kBandDc);
    }
    const uint32_t channels = codec.channelCount;
    const uint8_t format = codec.internalColorFormat;
    int32_t counts[2] = {};
    // Builds a value from an entropy-coded upper part, the model's count of raw low bits and a
    // sign that is present only for nonzero results. A level of 3 with 2 low bits 01 gives (3 - 1)
    // * 4 + 1 = 9, and a set sign bit makes it -9. An insignificant value still reads its low bits
    // and may end up nonzero, but is not counted for the model.
    const auto value = [&](bool significant, int cls) {
        int32_t v = significant ? int32_t(readAbsLevel(codec, in, cls) - 1) : 0;
        const int bits = codec.models[kBandDc].bits[cls];
        if (bits) v = int32_t(uint32_t(v) << bits | in.bits(bits));
        if (v != 0 && in.bit()) v = -v;
        if (significant) ++counts[cls];
        return v;
    };
    if (format == kYuv420 || format == kYuv422 || format == kYuv444) {
        if (channels != 3) return codec.fail(-5);
        const uint32_t pattern = readDcPattern(in);
        for (uint32_t c = 0; c < 3; ++c) {
            // Shifting 4 by the channel tests Y, U and V in turn: pattern 5 selects channels 0 and
            // 2.
            const bool significant = pattern & (4 >> c);
            codec.macroblockAt(c, column + x, row + y).coefficients[0] = value(significant, c == 0 ? 0 : 1);
        }
    } else {
        for (uint32_t c = 0; c < channels; ++c) {
            const bool significant = in.bit();
            codec.macroblockAt(c, column + x, row + y).coefficients[0] = value(significant, c == 0 ? 0 : 1);
        }
    }
    // Adaptation follows the last channel, so this macroblock is read with one fixed set of bit
    // counts and the changes take effect from the next one.
    JxrModel::update(codec, counts, codec.models[kBandDc], kBandDc);
    if (codec.isAdaptPoint(tileColumn, x)) {
        codec.adaptTwoTableVlc(0);
        codec.adaptTwoTableVlc(1);
    }
    return codec.error;
}

int32_t allocateDecodeStore(JxrCodec& codec) {
    const uint32_t columns = codec.paddedWidth / 16;
    const uint32_t rows = codec.paddedHeight / 16;
    codec.macroblockColumns = columns;
    codec.macroblockRows = rows;
    uint32_t tallest = 0;
    for (uint32_t i = 0; i < codec.tileRowCount; ++i)
        if (codec.tileRowHeights[i] > tallest) tallest = codec.tileRowHeights[i];
    // The store holds a window of macroblock rows. Frequency mode needs the whole image, since
    // later packets return to each macroblock. With several tile columns a row is complete only
    // when the last column's tile is decoded, so the window covers the tallest tile row plus 3:
    // tile rows of 8, 8 and 4 need 11 of the 20 rows. A single column manages with 4.
    if (codec.imageFlags1 & 0x40)
        codec.storeRows = rows;
    else if (codec.tileColumnCount > 1)
        codec.storeRows = tallest + 3;
    else
        codec.storeRows = 4;
    if (codec.storeRows > rows) codec.storeRows = rows;
    if (codec.sizeLimit &&
        !codec.sizeLimit->isSizeAllowed(int32_t(codec.paddedWidth), int32_t(codec.storeRows * 16)))
        return codec.fail(-6);
    const uint64_t count = uint64_t(columns) * codec.storeRows;
    for (uint32_t c = 0; c < codec.channelCount; ++c) {
        codec.store[c] = static_cast<JxrMacroblock*>(codec.allocateOwned(count * sizeof(JxrMacroblock)));
        // One coefficient array and one predictor array serve a whole channel; macroblock i owns
        // 256 coefficients from i * 256 and 8 predictors from i * 8.
        auto* coefficients = static_cast<int32_t*>(codec.allocateOwned(count * 256 * 4));
        auto* predictors = static_cast<int32_t*>(codec.allocateOwned(count * 8 * 4));
        if (codec.error) return codec.error;
        for (uint64_t i = 0; i < count; ++i) {
            new (&codec.store[c][i]) JxrMacroblock();
            codec.store[c][i].coefficients = coefficients + i * 256;
            codec.store[c][i].predictors = predictors + i * 8;
        }
    }
    codec.tileOfColumn = static_cast<uint32_t*>(codec.allocateOwned(uint64_t(columns) * 4));
    codec.tileOfRow = static_cast<uint32_t*>(codec.allocateOwned(uint64_t(rows) * 4));
    codec.outputBuffer = static_cast<int32_t*>(codec.allocateOwned(17 * 256 * 4));
    if (codec.error) return codec.error;
    for (uint32_t t = 0; t < codec.tileColumnCount; ++t)
        for (uint32_t i = 0; i < codec.tileColumnWidths[t]; ++i)
            codec.tileOfColumn[codec.tileColumnStarts[t] + i] = t;
    for (uint32_t t = 0; t < codec.tileRowCount; ++t)
        for (uint32_t i = 0; i < codec.tileRowHeights[t]; ++i)
            codec.tileOfRow[codec.tileRowStarts[t] + i] = t;
    const uint64_t tiles = uint64_t(codec.tileColumnCount) * codec.tileRowCount;
    codec.tileQp = static_cast<JxrCodec::QuantizerRecord*>(
        codec.allocateOwned(tiles * sizeof(JxrCodec::QuantizerRecord)));
    // The macroblock rows that reach the output: all, or those of the selected tile row
    // (none for a tile row past the last).
    codec.firstRow = 0;
    codec.endRow = int32_t(rows);
    if (codec.decodeTileRow >= 0) {
        const uint32_t selected = uint32_t(codec.decodeTileRow);
        codec.firstRow = selected < codec.tileRowCount ? int32_t(codec.tileRowStarts[selected]) : 0;
        codec.endRow =
            selected < codec.tileRowCount ? codec.firstRow + int32_t(codec.tileRowHeights[selected]) : 0;
    }
    return codec.error;
}

// Clears a macroblock row of the store before it is decoded into.
void clearStoreRow(JxrCodec& codec, uint32_t row, uint32_t firstColumn, uint32_t columns) {
    // With the HP band every coefficient a macroblock's transforms read is written by
    // its DC, LP and HP decoding: only the predictors start from zero.
    const bool everyBand = codec.bandsPresent <= 1;
    for (uint32_t c = 0; c < codec.channelCount; ++c)
        for (uint32_t x = firstColumn; x < firstColumn + columns; ++x) {
            // The store can have fewer rows than the image, so a slot may still hold an earlier
            // row's macroblock, whose predictors and quantiser index must not leak into this one.
            JxrMacroblock& mb = codec.macroblockAt(c, x, row);
            if (!everyBand) std::memset(mb.coefficients, 0, 256 * 4);
            std::memset(mb.predictors, 0, 8 * 4);
            mb.quantizer = mb.codedPattern = 0;
        }
}

// One macroblock of one plane, in the bands the stream holds.
int32_t decodeMacroblock(JxrCodec& codec, JxrBitReader& in, uint32_t u, uint32_t x, uint32_t y,
                         uint32_t column, uint32_t row) {
    // Follows the stream order of spatial mode: the LP and HP quantiser indices, then the DC, LP
    // and HP data. Reading the indices any later would take coefficient bits for them.
    const bool lowpass = codec.bandsPresent != 3;
    const bool highpass = lowpass && codec.bandsPresent != 2;
    if (lowpass) {
        // Every component shares the macroblock's quantiser indices.
        uint32_t quantizer = 0;
        {
            JxrMacroblock& mb = codec.macroblockAt(0, column + x, row + y);
            if (jxrReadLowpassQpIndex(codec, in, mb)) return codec.error;
            if (highpass && jxrReadHighpassQpIndex(codec, in, mb)) return codec.error;
            quantizer = mb.quantizer;
        }
        for (uint32_t c = 1; c < codec.channelCount; ++c)
            codec.macroblockAt(c, column + x, row + y).quantizer = quantizer;
    }
    if (decodeMacroblockDc(codec, in, u, x, y, column, row)) return codec.error;
    if (lowpass && jxrDecodeMacroblockLowpass(codec, in, u, x, y, column, row)) return codec.error;
    // x and y count from the tile's corner, so the two conditions tell whether a left and an upper
    // neighbour exist inside the same tile. Prediction therefore stops at tile borders.
    codec.predictDcLp(column + x, row + y, x > 0, y > 0);
    // In spatial mode the flexbits are interleaved with the HP coefficients, unless bandsPresent
    // is 1 and there are none, so HP prediction can run at once.
    if (highpass &&
        jxrDecodeMacroblockHighpass(codec, in, u, x, y, column, row, codec.bandsPresent != 1, true))
        return codec.error;
    return codec.error;
}

// The LP quantiser index and coefficients of one macroblock in frequency mode, then
// the DC and LP prediction that waited for them.
int32_t decodeMacroblockLowpassPacket(JxrCodec& codec, JxrBitReader& in, uint32_t u, uint32_t x, uint32_t y,
                                      uint32_t column, uint32_t row) {
    // The DC value is already in place from the DC pass of decodeTile, which is why prediction can
    // follow directly once the LP coefficients are read.
    JxrMacroblock& mb = codec.macroblockAt(0, column + x, row + y);
    if (jxrReadLowpassQpIndex(codec, in, mb)) return codec.error;
    for (uint32_t c = 1; c < codec.channelCount; ++c)
        codec.macroblockAt(c, column + x, row + y).quantizer = mb.quantizer;
    if (jxrDecodeMacroblockLowpass(codec, in, u, x, y, column, row)) return codec.error;
    codec.predictDcLp(column + x, row + y, x > 0, y > 0);
    return codec.error;
}

// An LP packet of frequency mode: the start code, both planes' LP tile headers and the
// LP band of every macroblock of the tile.
int32_t decodeLowpassPacket(JxrCodec& codec, JxrBitReader& in, uint32_t u, uint32_t t) {
    JxrCodec* alpha = codec.alphaCodec;
    const uint32_t tile = t * codec.tileColumnCount + u;
    if (in.bits(8) != 0 || in.bits(8) != 0 || in.bits(8) != 1) return codec.fail(-1);
    in.bits(8);
    if (jxrReadTileLowpassHeader(codec, in, tile)) return codec.error;
    // The alpha plane keeps its own error word. Copying it into the image codec lets callers look
    // at one place.
    if (alpha && jxrReadTileLowpassHeader(*alpha, in, tile)) return codec.fail(alpha->error);
    const uint32_t column = codec.tileColumnStarts[u], width = codec.tileColumnWidths[u];
    const uint32_t row = codec.tileRowStarts[t], height = codec.tileRowHeights[t];
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            if (decodeMacroblockLowpassPacket(codec, in, u, x, y, column, row)) return codec.error;
            if (alpha && decodeMacroblockLowpassPacket(*alpha, in, u, x, y, column, row))
                return codec.fail(alpha->error);
        }
    in.align();
    return 0;
}

// The start code of a band packet of frequency mode, then its fourth byte.
bool readPacketStart(JxrBitReader& in) {
    if (in.bits(8) != 0 || in.bits(8) != 0 || in.bits(8) != 1) return false;
    in.bits(8);
    return true;
}

// Visits every macroblock of a tile in raster order, the main plane's before the alpha
// plane's; a plane's failure is the image's.
template <typename Visit>
int32_t forEachTileMacroblock(JxrCodec& codec, uint32_t u, uint32_t t, Visit visit) {
    const uint32_t column = codec.tileColumnStarts[u], width = codec.tileColumnWidths[u];
    const uint32_t row = codec.tileRowStarts[t], height = codec.tileRowHeights[t];
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (JxrCodec* plane : {&codec, codec.alphaCodec}) {
                // Without an alpha plane the second pointer is null and is passed over. Any
                // nonzero result from visit stops the tile, but the code reported is plane->error,
                // so a visitor has to record its failure there.
                if (plane && visit(*plane, x, y, column, row)) return codec.fail(plane->error);
            }
    return 0;
}

// An HP packet of frequency mode: both planes' HP tile headers and, for every
// macroblock, its HP quantiser index, coded block pattern and HP coefficients. The HP
// prediction waits for the flexbits when the stream has them.
int32_t decodeHighpassPacket(JxrCodec& codec, JxrBitReader& in, uint32_t u, uint32_t t) {
    JxrCodec* alpha = codec.alphaCodec;
    const uint32_t tile = t * codec.tileColumnCount + u;
    if (!readPacketStart(in)) return codec.fail(-1);
    if (jxrReadTileHighpassHeader(codec, in, tile)) return codec.error;
    if (alpha && jxrReadTileHighpassHeader(*alpha, in, tile)) return codec.fail(alpha->error);
    return forEachTileMacroblock(codec, u, t,
                                 [&](JxrCodec& plane, uint32_t x, uint32_t y, uint32_t column, uint32_t row) {
                                     JxrMacroblock& mb = plane.macroblockAt(0, column + x, row + y);
                                     if (jxrReadHighpassQpIndex(plane, in, mb)) return plane.error;
                                     // The LP packet copied the quantiser word to the other
                                     // channels before the HP index was read, so the copy has to
                                     // be repeated here.
                                     for (uint32_t c = 1; c < plane.channelCount; ++c)
                                         plane.macroblockAt(c, column + x, row + y).quantizer = mb.quantizer;
                                     // Flexbits have their own packet in this mode, hence the
                                     // false. Prediction runs right away only when bandsPresent is
                                     // 1, as no flexbits pass will follow.
                                     return jxrDecodeMacroblockHighpass(plane, in, u, x, y, column, row,
                                                                        false, plane.bandsPresent == 1);
                                 });
}

// A flexbits packet of frequency mode (or its absence), then the HP prediction of
// every macroblock of the tile.
int32_t decodeFlexbitsPacket(JxrCodec& codec, JxrBitReader& in, uint32_t u, uint32_t t, bool present) {
    JxrCodec* alpha = codec.alphaCodec;
    if (present) {
        if (!readPacketStart(in)) return codec.fail(-1);
        // Without flag 0x10 the trim is set back to 0. The alpha plane has no trim field of its
        // own in this packet and takes over the image's.
        codec.trimFlexbits = codec.imageFlags2 & 0x10 ? uint8_t(in.bits(4)) : 0;
        if (alpha) alpha->trimFlexbits = codec.trimFlexbits;
    }
    return forEachTileMacroblock(codec, u, t,
                                 [&](JxrCodec& plane, uint32_t x, uint32_t y, uint32_t column, uint32_t row) {
                                     if (present && jxrReadMacroblockFlexbits(plane, in, column + x, row + y))
                                         return plane.error;
                                     // Runs even when the packet is absent, because
                                     // decodeHighpassPacket left the prediction to this pass.
                                     jxrPredictHighpass(plane, column + x, row + y);
                                     return 0;
                                 });
}

// Decodes one tile. In spatial mode that covers every band present and passes finished rows on;
// with frequencyDcPass set it reads the DC packet alone, and the LP, HP and flexbits passes of
// decodeImage complete the macroblocks later.
int32_t decodeTile(JxrCodec& codec, JxrBitReader& in, uint32_t u, uint32_t t, bool frequencyDcPass) {
    JxrCodec* alpha = codec.alphaCodec;
    const uint32_t tile = t * codec.tileColumnCount + u;
    in.bits(32);
    if (!frequencyDcPass && (codec.imageFlags2 & 0x10)) codec.trimFlexbits = uint8_t(in.bits(4));
    const bool lowpass = codec.bandsPresent != 3;
    const bool highpass = lowpass && codec.bandsPresent != 2;
    // The image's DC, LP and HP headers come first and the alpha plane's follow in the same order,
    // ahead of the first macroblock.
    readTileDcHeader(codec, in, tile);
    if (!frequencyDcPass && lowpass && jxrReadTileLowpassHeader(codec, in, tile)) return codec.error;
    if (!frequencyDcPass && highpass && jxrReadTileHighpassHeader(codec, in, tile)) return codec.error;
    if (alpha) {
        readTileDcHeader(*alpha, in, tile);
        if (!frequencyDcPass && lowpass && jxrReadTileLowpassHeader(*alpha, in, tile))
            return codec.fail(alpha->error);
        if (!frequencyDcPass && highpass && jxrReadTileHighpassHeader(*alpha, in, tile))
            return codec.fail(alpha->error);
    }
    const uint32_t column = codec.tileColumnStarts[u], width = codec.tileColumnWidths[u];
    const uint32_t row = codec.tileRowStarts[t], height = codec.tileRowHeights[t];
    const bool lastColumn = u + 1 == codec.tileColumnCount;
    for (uint32_t y = 0; y < height; ++y) {
        // Clearing belongs to this pass alone: in frequency mode the later packets add their bands
        // to what the DC pass has left in the store.
        clearStoreRow(codec, row + y, column, width);
        if (alpha) clearStoreRow(*alpha, row + y, column, width);
        for (uint32_t x = 0; x < width; ++x) {
            if (frequencyDcPass) {
                // The prediction waits for the LP band when there is one.
                if (decodeMacroblockDc(codec, in, u, x, y, column, row)) return codec.error;
                if (codec.bandsPresent == 3) codec.predictDcLp(column + x, row + y, x > 0, y > 0);
                if (alpha) {
                    if (decodeMacroblockDc(*alpha, in, u, x, y, column, row)) return codec.fail(alpha->error);
                    if (alpha->bandsPresent == 3) alpha->predictDcLp(column + x, row + y, x > 0, y > 0);
                }
                continue;
            }
            if (decodeMacroblock(codec, in, u, x, y, column, row)) return codec.error;
            if (alpha && decodeMacroblock(*alpha, in, u, x, y, column, row)) return codec.fail(alpha->error);
        }
        const int32_t global = int32_t(row + y);
        // Tiles are decoded from left to right, so a macroblock row is complete across the image
        // only in the last tile column. With two columns, the first tile's rows wait in the store
        // until the second tile reaches them. The range test holds back rows outside the selected
        // tile row.
        if (lastColumn && !frequencyDcPass && global >= codec.firstRow && global < codec.endRow) {
            if (alpha && alpha->rowDecoded(global)) return codec.fail(alpha->error);
            if (codec.rowDecoded(global)) return codec.error;
        }
    }
    in.align();
    return 0;
}

// The alpha plane's codec: the image codec's parameters without any of its buffers.
JxrCodec* createAlphaCodec(const JxrCodec& codec) {
    JxrCodec* alpha = JxrCodec::create();
    if (!alpha) return nullptr;
    alpha->copyParametersOf(codec);
    return alpha;
}

}  // namespace
}  // namespace jxrdecode

using namespace jxrdecode;

// Reads the headers, checks them, and only then allocates the buffers. Spatial mode then decodes
// each tile in one pass and emits rows on the way. Frequency mode makes a pass over the tiles for
// DC, then LP, HP and flexbits as far as present, and emits the rows at the end. Errors of the
// alpha plane become the image's.
int32_t JxrCodec::decodeImage(const uint8_t* data, uint32_t size, uint32_t flags) {
    if (error) return error;
    if (!data) return fail(-1);
    JxrBitReader in;
    in.data = data;
    in.size = size;
    if (int32_t result = readImageHeader(*this, in)) return result;
    // With bit 0 of flags set the call stops after the image header: sizes, format and tile layout
    // are filled in, but no plane header is read.
    if (flags & 1) return 0;
    // The overlap check needs the tile widths from the image header and the colour format from the
    // plane header, so it cannot run earlier.
    if (readPlaneHeader(*this, in, false) || checkOverlapWidth(*this)) return error;
    if (imageFlags2 & 1) {
        alphaCodec = createAlphaCodec(*this);
        if (!alphaCodec) return fail(-6);
        if (readPlaneHeader(*alphaCodec, in, true)) return fail(alphaCodec->error);
    }
    // Decoded: every band, all but the flexbits, the DC and LP bands, or the DC band
    // alone (0 to 3); any other value, and an alpha plane with other bands than the
    // image's, is refused.
    if (bandsPresent > 3 || (alphaCodec && alphaCodec->bandsPresent != bandsPresent)) return fail(-5);
    const bool frequencyMode = imageFlags1 & 0x40;
    const bool indexTablePresent = imageFlags1 & 0x04;
    const uint64_t tiles = uint64_t(tileColumnCount) * tileRowCount;
    // A frequency-mode tile has one packet per band present.
    const uint64_t entries = frequencyMode ? tiles * (4 - bandsPresent) : tiles;
    // In frequency mode the later passes find each tile's packets through the table, so decoding
    // cannot go on without it.
    if (frequencyMode && !indexTablePresent) return fail(-1);
    // The profile and level come after the index table; the table is stepped over
    // first so that they are checked before anything the size of the image is made.
    const uint64_t tableStart = in.bytePosition();
    // Every entry takes a byte at least: a table longer than the data is refused before
    // it is read or stored.
    if (indexTablePresent && (in.bytePosition() > size || entries + 2 > size - in.bytePosition()))
        return fail(-5);
    if (indexTablePresent && readIndexTable(*this, in, nullptr, uint32_t(entries))) return error;
    if (readProfileLevel(*this, in)) return error;
    if (checkProfile(true) || checkLevel(true)) return error;
    if (alphaCodec) {
        alphaCodec->profile = profile, alphaCodec->level = level;
    }
    if (indexTablePresent) {
        indexTable = static_cast<uint64_t*>(allocateOwned(entries * 8));
        if (!indexTable) return error;
        indexEntryCount = int32_t(entries);
        // The second reading goes over bytes that already passed, now with a place to store them.
        // The profile records are read again to bring the position back to the end of the headers,
        // where the tile data begins.
        in.seekTo(tableStart);
        readIndexTable(*this, in, indexTable, uint32_t(entries));
        readProfileLevel(*this, in);
    }
    in.align();
    // Table entries count from this point, not from the start of the data, so it is fixed before
    // the first tile is sought.
    in.origin = in.bytePosition();
    if (allocateBuffers(false) || allocateDecodeStore(*this)) return error;
    if (alphaCodec) {
        if (alphaCodec->allocateBuffers(false) || allocateDecodeStore(*alphaCodec))
            return fail(alphaCodec->error);
    }
    // The number of table entries per tile: 1 in spatial mode, 4 - bandsPresent in frequency mode.
    // The packets of one tile lie side by side in the table, so with 4 bands tile 5 owns entries
    // 20 to 23 for DC, LP, HP and flexbits.
    const uint32_t k = uint32_t(entries / tiles);
    for (uint32_t t = 0; t < tileRowCount; ++t) {
        // Another tile row than the selected one is stepped over through the index
        // table; without one its tiles are read (the next tile starts after them) but
        // reach no output.
        const bool selected = decodeTileRow < 0 || uint32_t(decodeTileRow) == t;
        if (!selected && indexTablePresent) continue;
        for (uint32_t u = 0; u < tileColumnCount; ++u) {
            const uint32_t tile = t * tileColumnCount + u;
            if (indexTablePresent) in.seekTo(in.origin + indexTable[uint64_t(tile) * k]);
            if (decodeTile(*this, in, u, t, frequencyMode)) return error;
        }
    }
    if (frequencyMode && bandsPresent != 3) {
        for (uint32_t t = 0; t < tileRowCount; ++t) {
            if (decodeTileRow >= 0 && uint32_t(decodeTileRow) != t) continue;
            for (uint32_t u = 0; u < tileColumnCount; ++u) {
                const uint32_t tile = t * tileColumnCount + u;
                in.seekTo(in.origin + indexTable[uint64_t(tile) * k + 1]);
                if (decodeLowpassPacket(*this, in, u, t)) return error;
            }
        }
    }
    // The HP packets, then the flexbits packets (an entry past the data: none).
    for (uint32_t band = 2; frequencyMode && band <= 3 && bandsPresent < 4 - band; ++band) {
        for (uint32_t t = 0; t < tileRowCount; ++t) {
            if (decodeTileRow >= 0 && uint32_t(decodeTileRow) != t) continue;
            for (uint32_t u = 0; u < tileColumnCount; ++u) {
                const uint64_t entry = indexTable[uint64_t(t * tileColumnCount + u) * k + band];
                // The entry is compared with the bytes left after origin, and the first test keeps
                // that subtraction from wrapping. A missing HP packet is an error; missing
                // flexbits still lead to decodeFlexbitsPacket for the prediction.
                const bool present = in.origin <= size && entry < size - in.origin;
                if (!present && band == 2) return fail(-1);
                if (present) in.seekTo(in.origin + entry);
                if (band == 2 ? decodeHighpassPacket(*this, in, u, t)
                              : decodeFlexbitsPacket(*this, in, u, t, present))
                    return error;
            }
        }
    }
    if (frequencyMode) {
        // Rows can go on to reconstruction only now, after the last band pass. The store holds the
        // whole image in this mode, so none has been overwritten.
        for (int32_t r = firstRow; r < endRow; ++r) {
            if (alphaCodec && alphaCodec->rowDecoded(r)) return fail(alphaCodec->error);
            if (rowDecoded(r)) return error;
        }
    }
    // The alpha plane is finished before the image, the same order in which their rows are handed
    // on above.
    if (alphaCodec && alphaCodec->finishRows()) return fail(alphaCodec->error);
    return finishRows();
}

}  // namespace codecs::jpegxr
