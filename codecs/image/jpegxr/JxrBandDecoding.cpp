// The lowpass band of a JPEG XR macroblock: its quantiser syntax, coded-block
// pattern, run-level blocks and refinement.

#include "codecs/image/jpegxr/JxrBandDecoding.h"

#include <cstring>
#include <utility>

#include "codecs/image/jpegxr/JxrCodeTables.h"

namespace codecs::jpegxr {

namespace jxrlowpass {
namespace {

constexpr int kLowpassModel = 1;

constexpr JxrDecodeTables<5, 12> kFirstIndexTables = jxrDecodeTablesOf(kJxrFirstIndexCodes);
constexpr JxrDecodeTables<4, 6> kIndex6Tables = jxrDecodeTablesOf(kJxrIndex6Codes);
constexpr JxrDecodeTables<2, 7> kAbsLevelTables = jxrDecodeTablesOf(kJxrAbsLevelCodes);
constexpr JxrDecodeTable kIndex4Table = jxrDecodeTableOf(kJxrIndex4Code, 4);

// A symbol of a state with several code tables: read with the state's table, both
// discriminants moved by their delta rows.
template <uint32_t Symbols, uint32_t Tables>
uint32_t readAdaptive(JxrCodec& codec, JxrBitReader& in, int state,
                      const JxrDecodeTables<Tables, Symbols>& tables,
                      const int8_t (&delta)[Tables - 1][Symbols]) {
    JxrVlcState& vlc = codec.vlcTables[state];
    if (vlc.table < 0 || uint32_t(vlc.table) >= Tables || vlc.delta1 < 0 ||
        uint32_t(vlc.delta1) >= Tables - 1 || vlc.delta2 < 0 || uint32_t(vlc.delta2) >= Tables - 1)
        return codec.fail(-5), Symbols;
    const uint32_t symbol = jxrReadCode(in, tables.tables[vlc.table]);
    if (symbol >= Symbols) return codec.fail(-5), Symbols;
    vlc.discriminant += delta[vlc.delta1][symbol];
    vlc.discriminant2 += delta[vlc.delta2][symbol];
    return symbol;
}

// DECODE_RUN with the largest run `maximum` (1 or more). The runs up to 4 are a unary
// code of up to maximum - 1 bits; past 4 a prefix of up to four bits ("1", "01", "001",
// "0001", "0000") picks a base and a count of bits that follow. Both are read from one
// look at the next four bits.
uint32_t readRun(JxrBitReader& in, uint32_t maximum) {
    if (maximum <= 1) return 1;
    const uint32_t next = in.peek(4);
    // The zeros before the first one of the four bits (4 when all are zero).
    const int zeros = next ? __builtin_clz(next) - 28 : 4;
    if (maximum <= 4) {
        const int limit = int(maximum) - 1;
        const int run = zeros < limit ? zeros : limit;
        in.skip(run < limit ? run + 1 : limit);
        return uint32_t(run) + 1;
    }
    in.skip(zeros < 4 ? zeros + 1 : 4);
    const uint32_t prefix = zeros < 3 ? uint32_t(zeros) : zeros == 3 ? 4 : 3;
    const uint32_t bin = maximum <= 6 ? 2 : maximum <= 10 ? 1 : 0;
    const JxrRunStep step = kJxrRunSteps[bin][prefix];
    return step.base + in.bits(step.bits);
}

// DECODE_ABS_LEVEL, inlined into the block reader.
[[gnu::always_inline]] inline uint32_t readAbsoluteLevel(JxrCodec& codec, JxrBitReader& in, int state) {
    JxrVlcState& vlc = codec.vlcTables[state];
    const uint32_t index = jxrReadCode(in, kAbsLevelTables.tables[vlc.table & 1]);
    vlc.discriminant += kJxrAbsLevelDelta[index];
    switch (index) {
        case 0:
            return 2;
        case 1:
            return 3;
        case 2:
            return 4 + in.bits(1);
        case 3:
            return 6 + in.bits(2);
        case 4:
            return 10 + in.bits(2);
        case 5:
            return 14 + in.bits(2);
        default: {
            uint32_t escape = in.bits(4) + 4;
            if (escape == 19) {
                escape += in.bits(2);
                if (escape == 22) escape += in.bits(3);
            }
            if (escape > 30) escape = 30;
            return 2 + (1u << escape) + in.bits(int(escape));
        }
    }
}

// A signed level: the sign bit, then the magnitude (1, or DECODE_ABS_LEVEL in `state`).
[[gnu::always_inline]] inline int32_t readLevel(JxrCodec& codec, JxrBitReader& in, bool large, int state) {
    const bool negative = in.bit();
    const int32_t magnitude = large ? int32_t(readAbsoluteLevel(codec, in, state)) : 1;
    return negative ? -magnitude : magnitude;
}

// DECODE_BLOCK of a band from location `start`: up to 16 values with their locations
// (start to 15). Returns the number of values, or -1 with the error set.
int readRunLevelBlock(JxrCodec& codec, JxrBitReader& in, bool chroma, uint32_t start, JxrRunLevelPair* pairs,
                      bool highpass) {
    if (start >= 15) return codec.fail(-5), -1;
    const int firstState = highpass ? (chroma ? 17 : 16) : chroma ? 9 : 2;
    const int indexState = highpass ? (chroma ? 18 : 14) : chroma ? 10 : 7;
    const int levelState = highpass ? 5 : 3;
    const uint32_t first = readAdaptive(codec, in, firstState, kFirstIndexTables, kJxrFirstIndexDelta);
    if (codec.error) return -1;
    uint32_t context = (first & 1) & (first >> 2);
    int32_t level = readLevel(codec, in, first & 2, levelState + int(context));
    uint32_t run = first & 1 ? 0 : readRun(in, 15 - start);
    uint32_t position = start + run;
    if (position > 15) return codec.fail(-5), -1;
    pairs[0] = {position, level};
    int count = 1;
    uint32_t more = first >> 2;
    while (more != 0) {
        uint32_t location = position + 1;
        if (more & 1) {
            run = 0;
        } else {
            if (location >= 15) return codec.fail(-5), -1;
            run = readRun(in, 15 - location);
        }
        position = location + run;
        if (position > 15 || count == 16) return codec.fail(-5), -1;
        // The index of a value: at the last location of the block a single bit (no value
        // can follow), at the one before a code of four symbols.
        uint32_t index;
        if (position == 15) {
            index = in.bit();
        } else if (position == 14) {
            index = jxrReadCode(in, kIndex4Table);
        } else {
            index = readAdaptive(codec, in, indexState + int(context), kIndex6Tables, kJxrIndex6Delta);
            if (codec.error) return -1;
        }
        context &= index >> 1;
        level = readLevel(codec, in, index & 1, levelState + int(context));
        pairs[count++] = {position, level};
        more = index >> 1;
    }
    return count;
}

// The LP coded-block pattern over `groups` groups.
uint32_t readLowpassPattern(JxrCodec& codec, JxrBitReader& in, uint32_t groups) {
    const uint32_t largest = (1u << groups) - 1;
    uint32_t pattern;
    if (codec.lpCbpCounters[1] >= 1 && codec.lpCbpCounters[0] >= 0) {
        pattern = in.bits(int(groups));
    } else {
        if (groups == 2) {
            pattern = !in.bit() ? 0 : !in.bit() ? 1 : !in.bit() ? 2 : 3;
        } else if (!in.bit()) {
            pattern = 0;
        } else if (!in.bit()) {
            // "100" is 1, "101x" 2 and 3.
            pattern = !in.bit() ? 1 : 2 + in.bit();
        } else {
            pattern = 4 + in.bits(2);
        }
        if (codec.lpCbpCounters[0] < codec.lpCbpCounters[1]) pattern = largest - pattern;
    }
    codec.updateLpCbpCounters(pattern, largest);
    return pattern;
}

}  // namespace
}  // namespace jxrlowpass

using namespace jxrlowpass;

int jxrReadRunLevelBlock(JxrCodec& codec, JxrBitReader& in, bool chroma, uint32_t start,
                         JxrRunLevelPair* pairs, bool highpass) {
    return readRunLevelBlock(codec, in, chroma, start, pairs, highpass);
}

int32_t jxrPlaceThroughScan(JxrCodec& codec, JxrScan& scan, const JxrRunLevelPair* pairs, int count,
                            int32_t* out) {
    for (int i = 0; i < count; ++i) {
        const uint32_t k = pairs[i].position;
        if (k < 1 || k > 15) return codec.fail(-5);
        const uint32_t at = scan.order[k - 1];
        out[at] = pairs[i].level;
        ++scan.totals[k - 1];
        if (k >= 2 && scan.totals[k - 1] > scan.totals[k - 2]) {
            std::swap(scan.order[k - 1], scan.order[k - 2]);
            std::swap(scan.totals[k - 1], scan.totals[k - 2]);
        }
    }
    return 0;
}

int32_t jxrRefine(JxrBitReader& in, int32_t v, int n) {
    const int32_t f = int32_t(in.bits(n));
    if (v > 0) return int32_t(uint32_t(v) << n) + f;
    if (v < 0) return -(int32_t(uint32_t(-int64_t(v)) << n) + f);
    if (f != 0 && in.bit()) return -f;
    return f;
}

uint32_t jxrReadAbsLevel(JxrCodec& codec, JxrBitReader& in, int state) {
    return readAbsoluteLevel(codec, in, state);
}

void jxrReadQp(JxrBitReader& in, uint32_t channels, uint8_t* indices, uint32_t stride, uint32_t& mode) {
    if (channels == 1) {
        indices[0] = uint8_t(in.bits(8));
        mode = 0;
        return;
    }
    mode = in.bits(2);
    switch (mode) {
        case 0: {
            const uint8_t all = uint8_t(in.bits(8));
            for (uint32_t c = 0; c < channels; ++c) indices[c * stride] = all;
            break;
        }
        case 1: {
            indices[0] = uint8_t(in.bits(8));
            const uint8_t chroma = uint8_t(in.bits(8));
            for (uint32_t c = 1; c < channels; ++c) indices[c * stride] = chroma;
            break;
        }
        case 2:
            for (uint32_t c = 0; c < channels; ++c) indices[c * stride] = uint8_t(in.bits(8));
            break;
        default:
            break;
    }
}

uint32_t jxrReadQpSets(JxrCodec& codec, JxrBitReader& in, uint8_t (&qp)[16][16], uint32_t& mode) {
    const uint32_t count = in.bits(4) + 1;
    for (uint32_t i = 0; i < count; ++i) jxrReadQp(in, codec.channelCount, &qp[0][i], 16, mode);
    return count;
}

int32_t jxrReadTileLowpassHeader(JxrCodec& codec, JxrBitReader& in, uint32_t tile) {
    if (codec.error) return codec.error;
    if (!codec.tileQp) return codec.fail(-5);
    codec.planeFlags &= uint8_t(~kJxrUsesDcQpFlag);
    if (!(codec.planeFlags & 8)) {
        if (in.bit()) {
            codec.planeFlags |= kJxrUsesDcQpFlag;
            codec.lpQpCount = 1;
            for (uint32_t c = 0; c < codec.channelCount; ++c) codec.lpQp[c][0] = codec.tileQp[tile].dc[c];
        } else {
            codec.lpQpCount = jxrReadQpSets(codec, in, codec.lpQp, codec.channelModes[1]);
        }
    }
    std::memcpy(codec.tileQp[tile].lp, codec.lpQp, sizeof codec.lpQp);
    return codec.error;
}

uint32_t jxrReadQpIndexField(JxrBitReader& in, uint32_t sets) {
    if (!in.bit()) return 0;
    const int width = sets <= 3 ? 1 : sets <= 5 ? 2 : sets <= 9 ? 3 : 4;
    return in.bits(width) + 1;
}

int32_t jxrReadLowpassQpIndex(JxrCodec& codec, JxrBitReader& in, JxrMacroblock& mb) {
    if (codec.error) return codec.error;
    uint32_t index = 0;
    const uint32_t sets = codec.lpQpCount;
    if (sets > 16) return codec.fail(-5);
    if (sets >= 2 && !(codec.planeFlags & kJxrUsesDcQpFlag)) {
        index = jxrReadQpIndexField(in, sets);
        // An index past the tile's sets names no quantiser.
        if (index >= sets) return codec.fail(-5);
    }
    mb.quantizer = (mb.quantizer & ~0xFFu) | index;
    return 0;
}

int32_t jxrDecodeMacroblockLowpass(JxrCodec& codec, JxrBitReader& in, uint32_t tileColumn, uint32_t x,
                                   uint32_t y, uint32_t column, uint32_t row) {
    if (codec.error) return codec.error;
    if (x == 0 && y == 0) {
        codec.resetLpCbpCounters();
        codec.resetLowpassContexts();
        codec.resetLowpassScan();
        JxrModel::reset(codec.models[kLowpassModel], kLowpassModel);
    }
    if (codec.isContextResetPoint(x)) codec.resetLowpassScanTotals();
    const uint32_t channels = codec.channelCount;
    const uint8_t format = codec.internalColorFormat;
    const bool subsampled = format == kYuv420 || format == kYuv422;
    const bool yuv = subsampled || format == kYuv444;
    if (yuv && channels != 3) return codec.fail(-5);
    const uint32_t groups = subsampled ? 2 : yuv ? 3 : channels;
    uint32_t pattern = 0;
    if (yuv) {
        pattern = readLowpassPattern(codec, in, groups);
    } else {
        for (uint32_t c = 0; c < channels; ++c) pattern |= in.bit() << c;
    }
    int32_t values[16][16] = {};
    int32_t counts[2] = {};
    JxrRunLevelPair pairs[16];
    const JxrModel& model = codec.models[kLowpassModel];
    // The refinement of a full-resolution component, stored with its values.
    const auto refineFullResolution = [&](uint32_t c) {
        const int bits = model.bits[c > 0 ? 1 : 0];
        if (bits)
            for (uint32_t i = 0; i < 15; ++i)
                values[c][kJxrRefinementOrder[i]] = jxrRefine(in, values[c][kJxrRefinementOrder[i]], bits);
        int32_t* coefficients = codec.macroblockAt(c, column + x, row + y).coefficients;
        for (uint32_t i = 1; i < 16; ++i) coefficients[i] = values[c][i];
    };
    // Each group's run-level block, then the refinement of its components.
    for (uint32_t g = 0; g < groups; ++g) {
        const bool chroma = g > 0;
        const int bits = model.bits[chroma ? 1 : 0];
        if (subsampled && chroma) {
            const bool quarter = format == kYuv420;
            if (pattern >> g & 1) {
                const uint32_t start = quarter ? 10 : 2;
                const int count = readRunLevelBlock(codec, in, true, start, pairs, false);
                if (count < 0) return codec.error;
                for (int i = 0; i < count; ++i) {
                    const uint32_t index = pairs[i].position - start;
                    if (index > (quarter ? 5u : 13u)) return codec.fail(-5);
                    const uint8_t position =
                        quarter ? kJxrChroma420Positions[index / 2] : kJxrChroma422Positions[index / 2];
                    values[1 + (index & 1)][position] = pairs[i].level;
                }
                counts[1] += count;
            }
            const uint8_t* positions = quarter ? kJxrChroma420Refinement : kJxrChroma422Refinement;
            const uint32_t n = quarter ? 3 : 7;
            if (bits)
                for (uint32_t i = 0; i < n; ++i)
                    for (uint32_t k = 1; k <= 2; ++k)
                        values[k][positions[i]] = jxrRefine(in, values[k][positions[i]], bits);
            for (uint32_t k = 1; k <= 2; ++k) {
                int32_t* target = codec.macroblockAt(k, column + x, row + y).coefficients;
                for (uint32_t i = 1; i <= n; ++i) target[i] = values[k][i];
            }
            continue;
        }
        if (pattern >> g & 1) {
            const int count = readRunLevelBlock(codec, in, chroma, 1, pairs, false);
            if (count < 0) return codec.error;
            if (jxrPlaceThroughScan(codec, codec.lowpassScan, pairs, count, values[g])) return codec.error;
            counts[chroma ? 1 : 0] += count;
        }
        refineFullResolution(g);
    }
    JxrModel::update(codec, counts, codec.models[kLowpassModel], kLowpassModel);
    if (codec.isAdaptPoint(tileColumn, x)) codec.adaptLowpassVlcTables();
    return codec.error;
}

}  // namespace codecs::jpegxr
