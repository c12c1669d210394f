// The JPEG XR encoder's prediction and entropy coding: stage 4 of the row pipeline
// (DC, LP and HP prediction, the HP model and the coded-block patterns) and the
// macroblock coders that write the oldest row, in step with the decoder's adaptive
// state.

#include <cstdlib>

#include "codecs/image/jpegxr/JxrCodeTables.h"
#include "codecs/image/jpegxr/JxrEncoder.h"
#include "codecs/image/jpegxr/JxrStream.h"

namespace codecs::jpegxr {

namespace {

// Prepares a row for coding by replacing DC, LP and HP values with differences from their
// neighbours, then writes the DC values once that row has become the oldest. jxrPredictRow takes
// each macroblock through the direction choices, DC and LP prediction, HP prediction and finally
// the patterns, an order that matters because the directions are judged on unpredicted LP values
// and the patterns on predicted HP ones. Unpredicted DC and LP values are kept in each
// macroblock's predictors for the ones to its right and beneath it. Directions, bit counts and
// patterns are stored in the macroblock too, where the later coders read them.
enum EncodeBand { kEncodeDc = 0, kEncodeLowpass = 1, kEncodeHighpass = 2 };

// A code of `length` bits, most significant first.
struct CodeWord {
    uint8_t bits;
    uint8_t length;
};

void writeCode(JxrStream& out, CodeWord code) {
    out.writeBits(code.bits, code.length);
}

// The DC pattern of the YUV formats (Y 4, U 2, V 1).
constexpr CodeWord kDcPatternCodes[8] = {{2, 2}, {1, 3}, {1, 5}, {1, 4}, {3, 2}, {2, 3}, {0, 5}, {3, 3}};

// Where a channel's neighbours lie: the macroblock to the left in the same buffer and
// the one above in the buffer one row older.
struct Neighbours {
    // A neighbour outside the tile is null, so code may follow left, top or topLeft only under a
    // direction that implies it exists.
    JxrMacroblock* here;
    JxrMacroblock* left;
    JxrMacroblock* top;
    JxrMacroblock* topLeft;
};

Neighbours neighboursOf(JxrCodec& codec, uint32_t channel, uint32_t column, bool hasLeft, bool hasTop) {
    // While the fourth row is being predicted, the oldest row is the one directly above it. The
    // flags and not the column decide what exists: the first column of a later tile has a buffer
    // entry to its left that must not be used.
    JxrMacroblock* row = jxrEncodeRow(codec, channel, kFourthRow);
    JxrMacroblock* above = jxrEncodeRow(codec, channel, kOldestRow);
    return {&row[column], hasLeft ? &row[column - 1] : nullptr, hasTop ? &above[column] : nullptr,
            hasLeft && hasTop ? &above[column - 1] : nullptr};
}

// Has to run before predictDcLowpass, which overwrites the LP values compared here with
// differences.
uint32_t hpDirectionOf(JxrCodec& codec, uint32_t column) {
    const int32_t* y = jxrEncodeRow(codec, 0, kFourthRow)[column].coefficients;
    // Entries 1 to 3 are the purely horizontal frequencies and 4, 8 and 12 the purely vertical
    // ones. The chroma terms below add the matching entries of each format's smaller layout.
    int64_t horizontal = std::abs(y[1]) + std::abs(y[2]) + std::abs(y[3]);
    int64_t vertical = std::abs(y[4]) + std::abs(y[8]) + std::abs(y[12]);
    const uint8_t format = codec.internalColorFormat;
    if (format != kYOnly && format != kNComponent && codec.channelCount >= 3) {
        const int32_t* u = jxrEncodeRow(codec, 1, kFourthRow)[column].coefficients;
        const int32_t* v = jxrEncodeRow(codec, 2, kFourthRow)[column].coefficients;
        if (format == kYuv420) {
            horizontal += std::abs(u[1]) + std::abs(v[1]);
            vertical += std::abs(u[2]) + std::abs(v[2]);
        } else if (format == kYuv422) {
            horizontal += std::abs(u[1]) + std::abs(v[1]) + std::abs(u[5]) + std::abs(v[5]);
            vertical += std::abs(u[2]) + std::abs(v[2]) + std::abs(u[6]) + std::abs(v[6]);
        } else {
            horizontal += std::abs(u[1]) + std::abs(v[1]);
            vertical += std::abs(u[4]) + std::abs(v[4]);
        }
    }
    // One sum must be more than four times the other. Horizontal 3 and vertical 13 give 0,
    // prediction from the left; 3 and 12 give 2, no prediction, as do two zero sums. Result 1
    // predicts from above.
    return 4 * horizontal < vertical ? 0 : 4 * vertical < horizontal ? 1 : 2;
}

enum DcDirection { kFromLeft = 0, kFromTop = 1, kFromBoth = 2, kFromNone = 3 };

DcDirection dcDirectionOf(JxrCodec& codec, uint32_t column, bool hasLeft, bool hasTop) {
    // At tile edges the choice follows from what exists, which also keeps the comparison below
    // from touching a null neighbour.
    if (!hasLeft && !hasTop) return kFromNone;
    if (!hasLeft) return kFromTop;
    if (!hasTop) return kFromLeft;
    const uint8_t format = codec.internalColorFormat;
    const uint32_t colourChannels = jxrIsYuv(format) || format == kYuvK ? 3 : 1;
    // Luma counts for more the stronger the chroma subsampling: 8, 4 or 2 against 1 for each
    // chroma channel. A lone channel has weight 1.
    const int64_t lumaWeight = format == kYuv420 ? 8 : format == kYuv422 ? 4 : 2;
    int64_t dl = 0, dt = 0;
    for (uint32_t c = 0; c < colourChannels && c < codec.channelCount; ++c) {
        const Neighbours n = neighboursOf(codec, c, column, true, true);
        const int64_t weight = colourChannels == 1 ? 1 : c == 0 ? lumaWeight : 1;
        // The change from the top-left to the left neighbour is a change down the image. If it's
        // small, the macroblock above is the better guess, so a small dl selects the top.
        dl += weight * std::abs(int64_t(n.topLeft->predictors[0]) - n.left->predictors[0]);
        dt += weight * std::abs(int64_t(n.topLeft->predictors[0]) - n.top->predictors[0]);
    }
    // With dl 2 and dt 9, 8 < 9 picks the top; with dt 8 neither test holds and both neighbours
    // are averaged. Equal sums, zeros included, also average.
    return 4 * dl < dt ? kFromTop : 4 * dt < dl ? kFromLeft : kFromBoth;
}

void predictDcLowpass(JxrCodec& codec, uint32_t column, DcDirection direction, bool hasLeft, bool hasTop) {
    const uint8_t format = codec.internalColorFormat;
    for (uint32_t c = 0; c < codec.channelCount; ++c) {
        const Neighbours n = neighboursOf(codec, c, column, hasLeft, hasTop);
        int32_t* v = n.here->coefficients;
        int32_t* p = n.here->predictors;
        const bool chroma = jxrIsSubsampledChroma(codec, c);
        // Saved before the subtraction, so that later macroblocks predict from true values and not
        // from differences.
        p[0] = v[0];
        switch (direction) {
            case kFromLeft:
                v[0] -= n.left->predictors[0];
                break;
            case kFromTop:
                v[0] -= n.top->predictors[0];
                break;
            case kFromBoth:
                // The mean rounds down for full-resolution channels and up for subsampled chroma:
                // neighbours 3 and 4 give 3 or 4.
                v[0] -= (n.left->predictors[0] + n.top->predictors[0] + (chroma ? 1 : 0)) >> 1;
                break;
            default:
                break;
        }
        const uint32_t index = n.here->quantizer & 0xFF;
        // LP values are predicted only from a neighbour with the same quantizer index, as
        // differently scaled values can't be compared. DC has no such condition. The direction is
        // tested first, which keeps the pointer from being followed when it's null.
        const bool fromTop = direction == kFromTop && (n.top->quantizer & 0xFF) == index;
        const bool fromLeft = direction == kFromLeft && (n.left->quantizer & 0xFF) == index;
        if (!chroma) {
            // Seven slots hold DC, the first row and the first column, so 8 and 12 move to slots 5
            // and 6. A left neighbour predicts the column, one above the row.
            p[1] = v[1], p[2] = v[2], p[3] = v[3], p[4] = v[4], p[5] = v[8], p[6] = v[12];
            if (fromLeft) {
                v[4] -= n.left->predictors[4];
                v[8] -= n.left->predictors[5];
                v[12] -= n.left->predictors[6];
            } else if (fromTop) {
                v[1] -= n.top->predictors[1];
                v[2] -= n.top->predictors[2];
                v[3] -= n.top->predictors[3];
            }
        } else if (format == kYuv422) {
            // Here the slots match the coefficient numbers, with 3 unused.
            p[1] = v[1], p[2] = v[2], p[4] = v[4], p[5] = v[5], p[6] = v[6];
            if (fromLeft) {
                v[4] -= n.left->predictors[4];
                v[2] -= n.left->predictors[2];
                v[6] -= n.left->predictors[6];
            } else if (fromTop) {
                v[4] -= n.top->predictors[4];
                // Entry 5 is predicted from entry 1 of this same macroblock, and entry 1 from
                // entry 5 of the one above. The saved p[1] is used since a reader restores entry 1
                // first and then has its true value for entry 5.
                v[5] -= p[1];
                v[1] -= n.top->predictors[5];
            } else if (direction == kFromTop) {
                // The step inside the macroblock doesn't involve the neighbour, so it still
                // applies when the quantizer indices differ.
                v[5] -= p[1];
            }
        } else {
            p[1] = v[1], p[2] = v[2];
            if (fromLeft)
                v[2] -= n.left->predictors[2];
            else if (fromTop)
                v[1] -= n.top->predictors[1];
        }
    }
}

// The HP prediction inside one macroblock of a channel, from the last block to the
// first so that each block takes its neighbour's unpredicted values.
void predictHighpass(JxrCodec& codec, uint32_t channel, int32_t* v, uint32_t direction) {
    if (direction == 2) return;
    const uint32_t blocks = jxrBlockCount(codec, channel);
    const uint32_t across = blocks == 16 ? 4 : 2;
    // HP positions 4, 8 and 12 (the first column) and 1, 2 and 3 (the first row) of a
    // block, at their places in the transform's order.
    static constexpr int kFirstColumn[3] = {kJxrTransformInput[4], kJxrTransformInput[8],
                                            kJxrTransformInput[12]};
    // The table entries count from 1, hence the i - 1 where they index a block's 15 values.
    static constexpr int kFirstRow[3] = {kJxrTransformInput[1], kJxrTransformInput[2], kJxrTransformInput[3]};
    // In ascending order, a block would subtract values already turned into differences. Blocks on
    // the macroblock's left edge, or in its top row for direction 1, stay as they are: with 4
    // across, block 5 uses block 4 or block 1.
    for (int32_t k = int32_t(blocks) - 1; k >= 0; --k) {
        int32_t* here = v + 16 + 15 * k;
        if (direction == 0 && k % across != 0) {
            const int32_t* left = here - 15;
            for (int i : kFirstColumn) here[i - 1] -= left[i - 1];
        } else if (direction == 1 && uint32_t(k) >= across) {
            const int32_t* above = here - 15 * int32_t(across);
            for (int i : kFirstRow) here[i - 1] -= above[i - 1];
        }
    }
}

uint32_t patternBitCount(uint32_t v) {
    return uint32_t(__builtin_popcount(v));
}

}  // namespace

namespace {

// One pattern layout of the encoder's side: width, weight, neighbour bits and the
// inverse of the decoder's spreading network (each of its steps undoes itself, so the
// inverse runs them in the opposite order).
struct EncodePatternLayout {
    uint32_t mask;
    // Scales the number of coded blocks to a common range: 16 x 1, 8 x 2 and 4 x 4 all reach 16.
    int weight;
    // The blocks of the neighbouring macroblocks whose coded flag predicts this pattern. For the
    // layouts two blocks across, they are the left one's top right block and the upper one's
    // bottom left block.
    int leftBit, aboveBit;
    uint32_t (*unspread)(uint32_t);
};

// High bits are reduced first, while the lower bits they are compared with are still untouched. A
// full 0xFFFF shrinks to 0x33FF, 0x00FF, 0x33, 0x13, 0x03 and finally 1.
uint32_t unspread444(uint32_t v) {
    v ^= (v << 2) & 0xCC00;
    v ^= (v << 6) & 0x3300;
    v ^= (v << 2) & 0xCC;
    v ^= (v << 1) & 0x20;
    v ^= (v << 3) & 0x10;
    return v ^ ((v & 1) << 1);
}

uint32_t unspread422(uint32_t v) {
    v ^= (v << 2) & 0xC0;
    v ^= (v << 2) & 0x30;
    v ^= (v & 3) << 2;
    return v ^ ((v & 1) << 1);
}

// A full pattern 15 becomes 3 and then 1, so uniform patterns leave at most the lowest bit set.
uint32_t unspread420(uint32_t v) {
    v ^= (v & 3) << 2;
    return v ^ ((v & 1) << 1);
}

constexpr EncodePatternLayout kEncode444{0xFFFF, 1, 5, 10, unspread444};
constexpr EncodePatternLayout kEncode422{0xFF, 2, 1, 6, unspread422};
constexpr EncodePatternLayout kEncode420{0xF, 4, 1, 2, unspread420};

// The actual pattern of a macroblock is in the low 16 bits of its pattern word, the
// value to code in the high 16.
uint32_t predictPattern(JxrCodec& codec, const EncodePatternLayout& layout, uint32_t channel, uint32_t column,
                        uint32_t x, uint32_t y) {
    if (codec.error) return 0;
    if (channel >= 16) return codec.fail(-1), 0;
    const int cls = channel == 0 ? 0 : 1;
    JxrMacroblock* row = jxrEncodeRow(codec, channel, kFourthRow);
    const JxrMacroblock* above = jxrEncodeRow(codec, channel, kOldestRow);
    const uint32_t actual = row[column].codedPattern & layout.mask;
    uint32_t coded = actual;
    if (codec.cbpMode[cls] == 0) {
        // The left macroblock takes precedence over the one above, and the first of a tile assumes
        // a coded neighbour. A full 4:2:0 pattern there gives 1 ^ 1 = 0, an empty one 0 ^ 1 = 1.
        const uint32_t neighbour = x > 0   ? (row[column - 1].codedPattern >> layout.leftBit) & 1
                                   : y > 0 ? (above[column].codedPattern >> layout.aboveBit) & 1
                                           : 1;
        coded = layout.unspread(actual) ^ neighbour;
    } else if (codec.cbpMode[cls] == 2) {
        // Mode 2 codes the complement, which suits mostly full patterns; modes other than 0 and 2
        // leave the pattern unchanged.
        coded = actual ^ layout.mask;
    }
    coded &= layout.mask;
    // Comes after the mode has been used, because a reader has to undo the prediction before it
    // can count the blocks. The count is of the actual pattern, not the coded one.
    codec.updateCbpPredictor(cls, int(patternBitCount(actual)) * layout.weight);
    row[column].codedPattern = actual | coded << 16;
    return coded;
}

}  // namespace

uint32_t JxrCodec::encodeCbp444(uint32_t channel, uint32_t tileColumn, uint32_t x, uint32_t y) {
    return predictPattern(*this, kEncode444, channel, tileColumnStarts[tileColumn] + x, x, y);
}

uint32_t JxrCodec::encodeCbp422(uint32_t channel, uint32_t tileColumn, uint32_t x, uint32_t y) {
    return predictPattern(*this, kEncode422, channel, tileColumnStarts[tileColumn] + x, x, y);
}

uint32_t JxrCodec::encodeCbp420(uint32_t channel, uint32_t tileColumn, uint32_t x, uint32_t y) {
    return predictPattern(*this, kEncode420, channel, tileColumnStarts[tileColumn] + x, x, y);
}

namespace {

// The HP patterns of a macroblock from its predicted HP values, with the HP model.
void patternMacroblock(JxrCodec& codec, uint32_t tileColumn, uint32_t x, uint32_t y) {
    const uint32_t column = codec.tileColumnStarts[tileColumn] + x;
    if (x == 0 && y == 0) JxrModel::reset(codec.models[kEncodeHighpass], kEncodeHighpass);
    int32_t counts[2] = {};
    JxrModel& model = codec.models[kEncodeHighpass];
    for (uint32_t c = 0; c < codec.channelCount; ++c) {
        JxrMacroblock& mb = jxrEncodeRow(codec, c, kFourthRow)[column];
        const int cls = c == 0 ? 0 : 1;
        const int bits = model.bits[cls];
        const uint32_t blocks = jxrBlockCount(codec, c);
        uint32_t pattern = 0;
        for (uint32_t i = 0; i < blocks; ++i) {
            const uint32_t k = blocks == 16 ? kJxrHighpassBlockOrder[i] : i;
            const int32_t* hp = mb.coefficients + 16 + 15 * k;
            for (int j = 0; j < 15; ++j)
                if (uint32_t(std::abs(hp[j])) >> bits) {
                    pattern |= 1u << i;
                    ++counts[cls];
                }
        }
        mb.codedPattern = pattern;
        // Saved for every channel before the update, since the HP coder needs the counts this
        // pattern was made with.
        mb.hpModelBits[0] = uint8_t(model.bits[0]);
        mb.hpModelBits[1] = uint8_t(model.bits[1]);
    }
    JxrModel::update(codec, counts, model, kEncodeHighpass);
    // Must precede the pattern prediction of a tile's first macroblock, which reads the mode.
    if (x == 0 && y == 0) codec.resetCbpPredictors();
    for (uint32_t c = 0; c < codec.channelCount; ++c) {
        if (!jxrIsSubsampledChroma(codec, c))
            codec.encodeCbp444(c, tileColumn, x, y);
        else if (codec.internalColorFormat == kYuv422)
            codec.encodeCbp422(c, tileColumn, x, y);
        else
            codec.encodeCbp420(c, tileColumn, x, y);
    }
}

// Loads (or saves) the HP model and pattern predictors of tile column `u`.
bool tileColumnStateOf(JxrCodec& codec, uint32_t u, bool load) {
    if (!codec.tileColumnState[0] || !codec.tileColumnState[1]) return false;
    auto* model = reinterpret_cast<int32_t*>(codec.tileColumnState[0] + size_t(u) * 16);
    auto* cbp = reinterpret_cast<int32_t*>(codec.tileColumnState[1] + size_t(u) * 32);
    JxrModel& hp = codec.models[kEncodeHighpass];
    // One list serves loading and saving, so the two directions can't drift apart. The first four
    // fields go to the 16-byte model record, the other six to the 32-byte predictor record.
    int32_t* fields[10] = {&hp.bits[0],           &hp.bits[1],           &hp.state[0],
                           &hp.state[1],          &codec.cbpMode[0],     &codec.cbpMode[1],
                           &codec.cbpCounterA[0], &codec.cbpCounterA[1], &codec.cbpCounterB[0],
                           &codec.cbpCounterB[1]};
    for (int i = 0; i < 10; ++i) {
        int32_t& stored = i < 4 ? model[i] : cbp[i - 4];
        if (load)
            *fields[i] = stored;
        else
            stored = *fields[i];
    }
    return true;
}

}  // namespace

int32_t jxrPredictRow(JxrCodec& codec, uint32_t row) {
    if (codec.error) return codec.error;
    const uint32_t tileRow = jxrTileRowOf(codec, row);
    // Counting rows within the tile leaves its first row without a top neighbour, so prediction
    // doesn't cross tile borders.
    const uint32_t y = row - codec.tileRowStarts[tileRow];
    // With a single tile column the codec's own fields carry the state from row to row, and
    // without HP data there is none to carry.
    const bool perTileColumn = codec.tileColumnCount > 1 && codec.bandsPresent < 2;
    for (uint32_t u = 0; u < codec.tileColumnCount; ++u) {
        // The HP model and pattern predictors belong to the tile, while the row runs
        // across all tile columns.
        if (perTileColumn && !tileColumnStateOf(codec, u, true)) return codec.fail(-5);
        const uint32_t first = codec.tileColumnStarts[u];
        for (uint32_t x = 0; x < codec.tileColumnWidths[u]; ++x) {
            const uint32_t column = first + x;
            const bool hasLeft = x > 0, hasTop = y > 0;
            const uint32_t direction = hpDirectionOf(codec, column);
            const DcDirection dc = dcDirectionOf(codec, column, hasLeft, hasTop);
            predictDcLowpass(codec, column, dc, hasLeft, hasTop);
            for (uint32_t c = 0; c < codec.channelCount; ++c) {
                JxrMacroblock& mb = jxrEncodeRow(codec, c, kFourthRow)[column];
                // Replaces bits 16 to 18 and keeps the rest, including the quantizer index in the
                // low byte that later macroblocks compare.
                mb.quantizer = (mb.quantizer & ~(7u << 16)) | direction << 16;
                if (codec.bandsPresent < 2) predictHighpass(codec, c, mb.coefficients, direction);
            }
            if (codec.bandsPresent < 2) patternMacroblock(codec, u, x, y);
        }
        if (perTileColumn) tileColumnStateOf(codec, u, false);
    }
    return codec.error;
}

int32_t JxrCodec::encodeMacroblockDc(JxrStream& out, uint32_t tileColumn, uint32_t x, uint32_t y) {
    if (error) return error;
    if (isTileStart(tileColumn, 0, x, y)) {
        resetVlcTable(0);
        resetVlcTable(1);
        JxrModel::reset(models[kEncodeDc], kEncodeDc);
    }
    const uint32_t column = tileColumnStarts[tileColumn] + x;
    int32_t counts[2] = {};
    const auto significant = [&](uint32_t c) {
        const int32_t v = jxrEncodeRow(*this, c, kOldestRow)[column].coefficients[0];
        // Must agree with the test in `value`, as the flag written from it tells the reader
        // whether a level follows.
        return (uint32_t(std::abs(v)) >> models[kEncodeDc].bits[c == 0 ? 0 : 1]) != 0;
    };
    const auto value = [&](uint32_t c) {
        const int cls = c == 0 ? 0 : 1;
        const int32_t v = jxrEncodeRow(*this, c, kOldestRow)[column].coefficients[0];
        const int bits = models[kEncodeDc].bits[cls];
        const uint32_t magnitude = uint32_t(std::abs(v));
        if (magnitude >> bits) {
            // The absolute-level code starts at 2 and a level here is at least 1, hence the + 1.
            // With 2 bits, -13 has level 3, sent as 4, then the low bits "01" and a 1 for the
            // sign.
            jxrWriteAbsLevel(*this, out, (magnitude >> bits) + 1, cls);
            ++counts[cls];
        }
        if (bits) out.writeBits(magnitude & ((1u << bits) - 1), bits);
        // The sign comes last and is sent for any nonzero value, even one made up of low bits
        // alone.
        if (v != 0) out.writeBit(v < 0 ? 1 : 0);
    };
    if (jxrIsYuv(internalColorFormat)) {
        if (channelCount != 3) return fail(-5);
        const uint32_t pattern =
            (significant(0) ? 4 : 0) | (significant(1) ? 2 : 0) | (significant(2) ? 1 : 0);
        // All three flags go out as one code before the first value, while the other formats put
        // each channel's flag directly before its value.
        writeCode(out, kDcPatternCodes[pattern]);
        for (uint32_t c = 0; c < 3; ++c) value(c);
    } else {
        for (uint32_t c = 0; c < channelCount; ++c) {
            out.writeBit(significant(c) ? 1 : 0);
            value(c);
        }
    }
    // The bit counts must stay fixed until all channels are written, since both lambdas read them
    // from the live model.
    JxrModel::update(*this, counts, models[kEncodeDc], kEncodeDc);
    if (isAdaptPoint(tileColumn, x)) {
        adaptTwoTableVlc(0);
        adaptTwoTableVlc(1);
    }
    return error;
}

}  // namespace codecs::jpegxr
