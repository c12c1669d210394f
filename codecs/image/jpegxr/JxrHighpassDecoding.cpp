// The highpass band of a JPEG XR macroblock: the tile HP quantisers, the macroblock's
// HP quantiser index, the coded block pattern with its prediction, the run-level
// blocks through the adaptive HP scans, the flexbits and the HP prediction.

#include <array>
#include <cstdlib>
#include <cstring>

#include "codecs/image/jpegxr/JxrBandDecoding.h"
#include "codecs/image/jpegxr/JxrCodeTables.h"

namespace codecs::jpegxr {

namespace jxrhighpass {
namespace {

constexpr int kHighpassBand = 2;
// USE_LP_QP_FLAG of the current tile, kept in the plane flag byte.
constexpr uint8_t kUsesLpQpFlag = 0x40;

constexpr JxrDecodeTables<2, 5> kCbpCountTables = jxrDecodeTablesOf(kJxrCbpCountCodes);
constexpr JxrDecodeTables<2, 9> kCbpBlockTables = jxrDecodeTablesOf(kJxrCbpBlockCodes);

// One symbol of a two-table state, its first discriminant moved by the delta row.
template <uint32_t Symbols>
uint32_t readTwoTable(JxrCodec& codec, JxrBitReader& in, int state, const JxrDecodeTables<2, Symbols>& tables,
                      const int8_t (&delta)[Symbols]) {
    JxrVlcState& vlc = codec.vlcTables[state];
    if (vlc.table < 0 || vlc.table > 1) return codec.fail(-5), Symbols;
    const uint32_t symbol = jxrReadCode(in, tables.tables[vlc.table]);
    if (symbol >= Symbols) return codec.fail(-5), Symbols;
    vlc.discriminant += delta[symbol];
    return symbol;
}

// The blocks of a group of four (quadrants of a macroblock, or blocks of a quadrant)
// from a count class: 0 none, 1 one block, 2 a pair side by side or one above the
// other, 3 a pair otherwise, 4 three blocks, 5 all four; the fixed-length field after
// the class picks among its members.
uint32_t readFourBlocks(JxrBitReader& in, uint32_t kind) {
    static constexpr uint8_t kSingles[4] = {1, 2, 4, 8};
    static constexpr uint8_t kPairs[2] = {3, 12};
    static constexpr uint8_t kOtherPairs[4] = {5, 6, 9, 10};
    static constexpr uint8_t kTriples[4] = {7, 11, 13, 14};
    switch (kind) {
        case 0:
            return 0;
        case 1:
            return kSingles[in.bits(2)];
        case 2:
            return kPairs[in.bit()];
        case 3:
            return kOtherPairs[in.bits(2)];
        case 4:
            return kTriples[in.bits(2)];
        default:
            return 15;
    }
}

// A group of four blocks (or quadrants) coded by how many of them are set, then which:
// one of four, one of six pairs, the three but one, or all four.
uint32_t readByCount(JxrBitReader& in, uint32_t count) {
    static constexpr uint8_t kPairs[6] = {3, 5, 6, 9, 10, 12};
    switch (count) {
        case 0:
            return 0;
        case 1:
            return 1u << in.bits(2);
        case 2:
            if (!in.bit()) return kPairs[in.bit()];
            return kPairs[2 + in.bits(2)];
        case 3:
            return 15 & ~(1u << in.bits(2));
        default:
            return 15;
    }
}

// The quadrants of a macroblock that hold coded blocks: their count (state 12), then
// which.
uint32_t readQuadrants(JxrCodec& codec, JxrBitReader& in) {
    const uint32_t count = readTwoTable(codec, in, 12, kCbpCountTables, kJxrCbpCountDelta);
    return codec.error ? 0 : readByCount(in, count);
}

// The coded block pattern of one component alone (YONLY, YUVK, NCOMPONENT): the
// quadrants, then each coded quadrant's blocks (state 13).
uint32_t readComponentPattern(JxrCodec& codec, JxrBitReader& in) {
    const uint32_t quadrants = readQuadrants(codec, in);
    uint32_t pattern = 0;
    for (uint32_t q = 0; q < 4 && !codec.error; ++q) {
        if (!(quadrants >> q & 1)) continue;
        const uint32_t symbol = readTwoTable(codec, in, 13, kCbpCountTables, kJxrCbpCountDelta);
        if (codec.error) return 0;
        pattern |= readFourBlocks(in, symbol + 1) << (4 * q);
    }
    return pattern;
}

// The chroma blocks of one quadrant of a component: their count of 1 to 4 in a fixed
// code ("1", "01", "000", "001"), then which.
uint32_t readChromaQuadrant(JxrBitReader& in) {
    if (in.bit()) return readByCount(in, 1);
    if (in.bit()) return readByCount(in, 2);
    return readByCount(in, in.bit() ? 4 : 3);
}

// The 4:2:2 chroma blocks of one component under quadrant q: the upper (code "1"), the
// lower ("01") or both ("00") of the two blocks of the chroma grid (two blocks across,
// four down) that lie under it.
uint32_t readChroma422Quadrant(JxrBitReader& in, uint32_t q) {
    const uint32_t pair = in.bit() ? 1 : in.bit() ? 2 : 3;
    const uint32_t upper = q < 2 ? q : q + 2;
    return (pair & 1) << upper | (pair >> 1) << (upper + 2);
}

// The coded patterns of the three components of a YUV macroblock, one pattern read
// for all: per quadrant a symbol (state 13) telling the luma blocks' class and
// whether chroma blocks of the same area are coded; with chroma, which components have
// them, the luma blocks and then each such component's blocks.
void readYuvPatterns(JxrCodec& codec, JxrBitReader& in, uint32_t* patterns) {
    const uint32_t quadrants = readQuadrants(codec, in);
    const uint8_t format = codec.internalColorFormat;
    patterns[0] = patterns[1] = patterns[2] = 0;
    for (uint32_t q = 0; q < 4 && !codec.error; ++q) {
        if (!(quadrants >> q & 1)) continue;
        const uint32_t symbol = readTwoTable(codec, in, 13, kCbpBlockTables, kJxrCbpBlockDelta);
        if (codec.error) return;
        if (symbol < 5) {
            patterns[0] |= readFourBlocks(in, symbol + 1) << (4 * q);
            continue;
        }
        // Which chroma components: "1" the first, "01" the second, "00" both.
        const uint32_t which = in.bit() ? 1 : in.bit() ? 2 : 3;
        uint32_t luma = 0;
        if (symbol == 8) {
            // The luma's larger classes: a pair not side by side, three, or all four.
            luma = in.bit() ? readFourBlocks(in, 3) : in.bit() ? readFourBlocks(in, 4) : 15;
        } else {
            luma = readFourBlocks(in, symbol - 5);
        }
        patterns[0] |= luma << (4 * q);
        for (uint32_t k = 0; k < 2; ++k) {
            if (!(which >> k & 1)) continue;
            if (format == kYuv444)
                patterns[1 + k] |= readChromaQuadrant(in) << (4 * q);
            else if (format == kYuv420)
                patterns[1 + k] |= 1u << q;
            else
                patterns[1 + k] |= readChroma422Quadrant(in, q);
        }
    }
}

// A sum that wraps around as 32-bit arithmetic does: damaged values stay defined.
int32_t wrappingSum(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}

// Flexbits of one block: `n` (1-15) bits for each of its 15 positions, placed `trim`
// bits up, away from zero; a value still 0 takes a sign bit after nonzero bits. Each
// position is read from one look at the next n + 1 bits, without branches on the
// values; `order` gives the place in `v` of each position in turn.
void readBlockFlexbits(JxrBitReader& in, int32_t* v, int n, int trim, bool keep, const uint8_t* order) {
    for (int j = 0; j < 15; ++j) {
        const int k = order[j];
        const uint32_t next = in.peek(n + 1);
        const int32_t f = int32_t((next >> 1) << trim);
        const int32_t value = v[k];
        // A value of 0 with nonzero bits: the bit after them is its sign.
        const uint32_t signed0 = uint32_t(value == 0) & uint32_t(f != 0);
        in.skip(n + int(signed0));
        const int32_t negative = value < 0 || (signed0 & next) ? -1 : 0;
        if (keep) v[k] = wrappingSum(value, (f ^ negative) - negative);
    }
}

// The places of a block's flexbits positions, in turn, among its HP values as they are
// stored (the inverse transform's input order, from 0).
constexpr auto kStoredFlexbitsOrder = [] {
    std::array<uint8_t, 15> order{};
    for (int j = 0; j < 15; ++j) order[size_t(j)] = uint8_t(kJxrTransformInput[kJxrRefinementOrder[j]] - 1);
    return order;
}();

// HP values of a macroblock in block order: for block b of a component, entries
// [b][1..15] by HP position.
struct BlockValues {
    int32_t v[16][16];
};

void storeValues(JxrMacroblock& mb, uint32_t blocks, const BlockValues& in) {
    for (uint32_t b = 0; b < blocks; ++b)
        for (int k = 1; k < 16; ++k) mb.coefficients[16 + 15 * b + kJxrTransformInput[k] - 1] = in.v[b][k];
}

uint32_t directionOf(const JxrMacroblock& mb) {
    return (mb.quantizer >> 16) & 7;
}

// The HP prediction direction from the LP values of the macroblock.
uint32_t predictionDirection(JxrCodec& codec, uint32_t column, uint32_t row) {
    const auto lp = [&](uint32_t c, int i) {
        return std::abs(int64_t(codec.macroblockAt(c, column, row).coefficients[i]));
    };
    int64_t across = lp(0, 1) + lp(0, 2) + lp(0, 3);
    int64_t down = lp(0, 4) + lp(0, 8) + lp(0, 12);
    switch (codec.internalColorFormat) {
        case kYuv420:
            across += lp(1, 1) + lp(2, 1);
            down += lp(1, 2) + lp(2, 2);
            break;
        case kYuv422:
            across += lp(1, 1) + lp(2, 1) + lp(1, 5) + lp(2, 5);
            down += lp(1, 2) + lp(2, 2) + lp(1, 6) + lp(2, 6);
            break;
        case kYuv444:
        case kYuvK:
            across += lp(1, 1) + lp(2, 1);
            down += lp(1, 4) + lp(2, 4);
            break;
        default:
            break;
    }
    return 4 * across < down ? 0 : 4 * down < across ? 1 : 2;
}

}  // namespace
}  // namespace jxrhighpass

using namespace jxrhighpass;

int32_t jxrReadTileHighpassHeader(JxrCodec& codec, JxrBitReader& in, uint32_t tile) {
    if (codec.error) return codec.error;
    if (!codec.tileQp) return codec.fail(-5);
    codec.planeFlags &= uint8_t(~kUsesLpQpFlag);
    if (!(codec.planeFlags & 0x20)) {
        if (in.bit()) {
            codec.planeFlags |= kUsesLpQpFlag;
            codec.hpQpCount = codec.lpQpCount;
            std::memcpy(codec.hpQp, codec.lpQp, sizeof codec.hpQp);
        } else {
            codec.hpQpCount = jxrReadQpSets(codec, in, codec.hpQp, codec.channelModes[2]);
        }
    }
    std::memcpy(codec.tileQp[tile].hp, codec.hpQp, sizeof codec.hpQp);
    return codec.error;
}

int32_t jxrReadHighpassQpIndex(JxrCodec& codec, JxrBitReader& in, JxrMacroblock& mb) {
    if (codec.error) return codec.error;
    uint32_t index = 0;
    const uint32_t sets = codec.hpQpCount;
    if (sets > 16) return codec.fail(-5);
    if (sets >= 2) {
        index = codec.planeFlags & kUsesLpQpFlag ? mb.quantizer & 0xFF : jxrReadQpIndexField(in, sets);
        // An index past the tile's sets names no quantiser.
        if (index >= sets) return codec.fail(-5);
    }
    mb.quantizer = (mb.quantizer & ~0xFF00u) | index << 8;
    return 0;
}

int32_t jxrDecodeMacroblockHighpass(JxrCodec& codec, JxrBitReader& in, uint32_t tileColumn, uint32_t x,
                                    uint32_t y, uint32_t column, uint32_t row, bool flexbits, bool predict) {
    if (codec.error) return codec.error;
    const uint32_t channels = codec.channelCount;
    const bool yuv = jxrIsYuv(codec.internalColorFormat);
    if (yuv && channels != 3) return codec.fail(-5);
    const uint32_t mx = column + x, my = row + y;
    const uint32_t direction = predictionDirection(codec, mx, my);
    if (x == 0 && y == 0) {
        codec.resetCbpVlcTables();
        codec.resetCbpPredictors();
        codec.resetHighpassContexts();
        codec.resetHighpassScans();
        JxrModel::reset(codec.models[kHighpassBand], kHighpassBand);
    }
    if (codec.isContextResetPoint(x)) codec.resetHighpassScanTotals();
    // The coded patterns as read, then as predicted from the neighbours.
    uint32_t coded[16] = {};
    if (yuv)
        readYuvPatterns(codec, in, coded);
    else
        for (uint32_t c = 0; c < channels && !codec.error; ++c) coded[c] = readComponentPattern(codec, in);
    if (codec.error) return codec.error;
    for (uint32_t c = 0; c < channels; ++c) {
        JxrMacroblock& mb = codec.macroblockAt(c, mx, my);
        mb.quantizer = (mb.quantizer & ~0x70000u) | direction << 16;
        const uint32_t blocks = jxrBlockCount(codec, c);
        const int layout = blocks == 16 ? 0 : blocks == 8 ? 1 : 2;
        const uint32_t pattern = codec.decodeStoredCbp(layout, coded[c], c, mx, my, x > 0, y > 0);
        if (codec.error) return codec.error;
        mb.codedPattern = pattern;
    }
    const JxrModel& model = codec.models[kHighpassBand];
    const int trim = codec.trimFlexbits;
    const bool discardHighpass = codec.decodeOptions & 1;
    const bool discardFlexbits = codec.decodeOptions & 2;
    JxrScan& scan = direction == 1 ? codec.verticalScan : codec.horizontalScan;
    int32_t counts[2] = {};
    JxrRunLevelPair pairs[16];
    for (uint32_t c = 0; c < channels; ++c) {
        JxrMacroblock& mb = codec.macroblockAt(c, mx, my);
        const int cls = c == 0 ? 0 : 1;
        const int bits = model.bits[cls];
        mb.hpModelBits[0] = uint8_t(model.bits[0]);
        mb.hpModelBits[1] = uint8_t(model.bits[1]);
        const uint32_t blocks = jxrBlockCount(codec, c);
        BlockValues values;
        std::memset(&values, 0, sizeof values);
        for (uint32_t i = 0; i < blocks; ++i) {
            const uint32_t block = blocks == 16 ? kJxrHighpassBlockOrder[i] : i;
            int32_t* v = values.v[block];
            if (mb.codedPattern >> i & 1) {
                const int count = jxrReadRunLevelBlock(codec, in, cls == 1, 1, pairs, true);
                if (count < 0) return codec.error;
                if (jxrPlaceThroughScan(codec, scan, pairs, count, v)) return codec.fail(-1);
                counts[cls] += count;
                if (discardHighpass)
                    std::memset(v, 0, 16 * 4);
                else
                    for (int k = 1; k < 16; ++k) v[k] = int32_t(uint32_t(v[k]) << bits);
            }
            if (flexbits && bits - trim > 0)
                readBlockFlexbits(in, v, bits - trim, trim, !discardFlexbits, kJxrRefinementOrder);
        }
        storeValues(mb, blocks, values);
    }
    if (predict) jxrPredictHighpass(codec, mx, my);
    JxrModel::update(codec, counts, codec.models[kHighpassBand], kHighpassBand);
    if (codec.isAdaptPoint(tileColumn, x)) codec.adaptHighpassVlcTables();
    return codec.error;
}

int32_t jxrReadMacroblockFlexbits(JxrCodec& codec, JxrBitReader& in, uint32_t column, uint32_t row) {
    if (codec.error) return codec.error;
    const int trim = codec.trimFlexbits;
    const bool keep = !(codec.decodeOptions & 2);
    for (uint32_t c = 0; c < codec.channelCount; ++c) {
        JxrMacroblock& mb = codec.macroblockAt(c, column, row);
        const int n = mb.hpModelBits[c == 0 ? 0 : 1] - trim;
        if (n <= 0) continue;
        const uint32_t blocks = jxrBlockCount(codec, c);
        // Straight into the stored values, block by block.
        int32_t* const hp = mb.coefficients + 16;
        for (uint32_t i = 0; i < blocks; ++i)
            readBlockFlexbits(in, hp + 15 * (blocks == 16 ? kJxrHighpassBlockOrder[i] : i), n, trim, keep,
                              kStoredFlexbitsOrder.data());
    }
    return codec.error;
}

void jxrPredictHighpass(JxrCodec& codec, uint32_t column, uint32_t row) {
    const uint32_t direction = directionOf(codec.macroblockAt(0, column, row));
    if (direction > 1) return;
    // HP positions 4, 8 and 12 (the first column) or 1, 2 and 3 (the first row) of each
    // block, at their places in the stored order.
    static constexpr int kFirstColumn[3] = {kJxrTransformInput[4] - 1, kJxrTransformInput[8] - 1,
                                            kJxrTransformInput[12] - 1};
    static constexpr int kFirstRow[3] = {kJxrTransformInput[1] - 1, kJxrTransformInput[2] - 1,
                                         kJxrTransformInput[3] - 1};
    for (uint32_t c = 0; c < codec.channelCount; ++c) {
        int32_t* hp = codec.macroblockAt(c, column, row).coefficients + 16;
        const uint32_t blocks = jxrBlockCount(codec, c), across = blocks == 16 ? 4 : 2;
        for (uint32_t b = 0; b < blocks; ++b) {
            int32_t* here = hp + 15 * b;
            if (direction == 0 && b % across != 0)
                for (int i : kFirstColumn) here[i] = wrappingSum(here[i], here[i - 15]);
            else if (direction == 1 && b >= across)
                for (int i : kFirstRow) here[i] = wrappingSum(here[i], here[i - 15 * int(across)]);
        }
    }
}

}  // namespace codecs::jpegxr
