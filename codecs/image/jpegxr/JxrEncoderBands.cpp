// The JPEG XR encoder's LP, coded-block-pattern, HP and flexbits coders for one
// macroblock of the oldest row: the exact mirror of the decoder's reading, so that both
// sides walk through the same adaptive code tables, scans and pattern models.
//
// The LP values of a macroblock are kept by LP position (4 x vertical + horizontal
// frequency), the HP values of a block in the inverse transform's input order; a
// block's HP position k lies at entry kJxrTransformInput[k] - 1.

#include <cstdlib>
#include <utility>

#include "codecs/image/jpegxr/JxrCodeTables.h"
#include "codecs/image/jpegxr/JxrEncoder.h"
#include "codecs/image/jpegxr/JxrStream.h"

namespace codecs::jpegxr {

namespace jxrencodebands {
namespace {

// Splits each quantized, predicted coefficient of a macroblock into a level above the model's bit
// count and raw low bits beneath it, then writes both. Levels go from levelOf through
// pairsThroughScan, or a fixed interleaving for subsampled chroma, into writeRunLevelBlock, which
// picks code tables from the shared state in the codec. The pattern coder writes the predicted
// patterns that the prediction stage left in the high half of each pattern word. The coders reset
// their state at a tile start and move it with the symbols they write, so macroblocks have to be
// coded once each and in order.
constexpr int kLowpassBand = 1;
void writeWord(JxrStream& out, JxrCodeWord code) {
    out.writeBits(code.value, code.length);
}

// A symbol of a state with several code tables, both discriminants moved.
template <uint32_t Symbols, uint32_t Tables>
void writeAdaptive(JxrCodec& codec, JxrStream& out, int state, uint32_t symbol,
                   const JxrCodeWord (&codes)[Tables][Symbols], const int8_t (&delta)[Tables - 1][Symbols]) {
    // The record's table selects the code, while delta1 and delta2 each select a row of
    // discriminant steps. The table itself stays as it is here, so a run of symbols uses one code
    // until an adapt step elsewhere moves it.
    JxrVlcState& vlc = codec.vlcTables[state];
    // There is one delta row fewer than there are code tables, hence the bound of Tables - 1. A
    // symbol or record out of range sets the codec's error before a bit is written or a
    // discriminant moves.
    if (symbol >= Symbols || vlc.table < 0 || uint32_t(vlc.table) >= Tables || vlc.delta1 < 0 ||
        uint32_t(vlc.delta1) >= Tables - 1 || vlc.delta2 < 0 || uint32_t(vlc.delta2) >= Tables - 1) {
        codec.fail(-5);
        return;
    }
    writeWord(out, codes[vlc.table][symbol]);
    vlc.discriminant += delta[vlc.delta1][symbol];
    vlc.discriminant2 += delta[vlc.delta2][symbol];
}

// A symbol of a two-table state, its discriminant moved.
template <uint32_t Symbols>
void writeTwoTable(JxrCodec& codec, JxrStream& out, int state, uint32_t symbol,
                   const JxrCodeWord (&codes)[2][Symbols], const int8_t (&delta)[Symbols]) {
    // Two tables share a single row of steps, so only one discriminant moves and the record's
    // delta indices aren't consulted.
    JxrVlcState& vlc = codec.vlcTables[state];
    if (symbol >= Symbols || vlc.table < 0 || vlc.table > 1) {
        codec.fail(-5);
        return;
    }
    writeWord(out, codes[vlc.table][symbol]);
    vlc.discriminant += delta[symbol];
}

// A run of 1 to `maximum` skipped locations.
void writeRun(JxrStream& out, uint32_t run, uint32_t maximum) {
    // With one possible run length the reader already knows it, so no bits are spent. Callers
    // write a run only when it isn't zero, which is why the codes start at 1.
    if (maximum <= 1) return;
    if (maximum <= 4) {
        // "1", "01", "001", then all zeros for the largest.
        for (uint32_t r = 1; r < maximum; ++r) {
            // With a maximum of 4, run 2 gives "01", run 3 gives "001" and run 4 gives "000"; the
            // largest needs no closing 1 because no longer run is possible.
            if (run == r) return out.writeBit(1);
            out.writeBit(0);
        }
        return;
    }
    static constexpr JxrCodeWord kPrefix[5] = {{1, 1}, {1, 2}, {1, 3}, {0, 4}, {1, 4}};
    // Longer ranges use a prefix plus a remainder. The bin follows the maximum: 5 and 6 take bin
    // 2, 7 to 10 take bin 1, larger ones bin 0.
    const uint32_t bin = maximum <= 6 ? 2 : maximum <= 10 ? 1 : 0;
    uint32_t prefix = 4;
    for (uint32_t p = 0; p < 4; ++p)
        if (run < uint32_t(kJxrRunSteps[bin][p + 1].base)) {
            // The first step whose successor starts above the run is the one containing it, which
            // relies on ascending bases. If none matches, the preset last step, prefix 4, applies.
            prefix = p;
            break;
        }
    writeWord(out, kPrefix[prefix]);
    const JxrRunStep step = kJxrRunSteps[bin][prefix];
    out.writeBits(run - step.base, step.bits);
}

// A nonzero level and where it lies. The location is an index along the scan, or along the
// interleaved chroma order, and not a frequency position; it ends at 15 in both cases.
struct Pair {
    uint32_t position;  // the block location
    int32_t level;
};

// The sign goes first, and a magnitude of 1 ends there: the index symbol written just before
// already says whether the level is larger than 1, so the absolute-level code needs to cover 2 and
// up.
void writeLevel(JxrCodec& codec, JxrStream& out, int32_t level, int state) {
    out.writeBit(level < 0 ? 1 : 0);
    const uint32_t magnitude = uint32_t(std::abs(level));
    if (magnitude > 1) jxrWriteAbsLevel(codec, out, magnitude, state);
}

// The run-level block of `count` values at increasing locations from `start`.
void writeRunLevelBlock(JxrCodec& codec, JxrStream& out, bool chroma, uint32_t start, const Pair* pairs,
                        int count, bool highpass) {
    // An empty block has no representation, since the first symbol describes a value. Callers
    // therefore come here only when the pattern bit is set, which guarantees at least one nonzero
    // level.
    if (count < 1 || count > 16 || start >= 15) {
        codec.fail(-5);
        return;
    }
    // The state numbers differ by band and, for the index symbols, by luma and chroma. Level
    // states are shared by both: 3 and 4 for LP, 5 and 6 for HP, the second of each pair being for
    // context 1.
    const int firstState = highpass ? (chroma ? 17 : 16) : chroma ? 9 : 2;
    const int indexState = highpass ? (chroma ? 18 : 14) : chroma ? 10 : 7;
    const int levelState = highpass ? 5 : 3;
    // What follows a value: 0 nothing, 1 a value at the next location, 2 one after a run.
    const auto following = [&](int i) -> uint32_t {
        if (i + 1 >= count) return 0;
        return pairs[i + 1].position == pairs[i].position + 1 ? 1 : 2;
    };
    const uint32_t run0 = pairs[0].position - start;
    const bool large0 = std::abs(pairs[0].level) > 1;
    // Joins three facts into a symbol from 0 to 11. For levels 1, -3, 1 at locations 1, 2, 5 with
    // start 1, the next value adjoins (1 << 2), the level is small (0) and there is no leading run
    // (1), giving 5.
    const uint32_t first = following(0) << 2 | (large0 ? 2 : 0) | (run0 == 0 ? 1 : 0);
    writeAdaptive(codec, out, firstState, first, kJxrFirstIndexCodes, kJxrFirstIndexDelta);
    // Context is 1 when the first value sits at the start and the next one adjoins it. A following
    // code of 2 leaves bit 2 of the symbol clear, so it yields 0. Symbol 5 gives 1.
    uint32_t context = (first & 1) & (first >> 2);
    writeLevel(codec, out, pairs[0].level, levelState + int(context));
    // The leading run comes after the first level, unlike later runs, which come before their
    // index symbol. The reader learns of it from the lowest bit of the first symbol.
    if (run0 != 0) writeRun(out, run0, 15 - start);
    for (int i = 1; i < count && !codec.error; ++i) {
        const uint32_t location = pairs[i - 1].position + 1;
        const uint32_t run = pairs[i].position - location;
        // The previous symbol has already announced that a gap exists, so only its length is
        // written. The bound shrinks with the location, because the last value can't lie past 15.
        if (run != 0) writeRun(out, run, 15 - location);
        const uint32_t position = pairs[i].position;
        const bool large = std::abs(pairs[i].level) > 1;
        const uint32_t index = following(i) << 1 | (large ? 1 : 0);
        // Nothing can follow location 15, so the symbol is reduced to its "larger than 1" bit,
        // sent without a table.
        if (position == 15) {
            out.writeBit(index & 1);
        } else if (position == 14) {
            // After location 14 only location 15 is left, so a gap is impossible and the index
            // stays within 0 to 3. This fixed code moves no discriminant.
            writeWord(out, kJxrIndex4Code[index]);
        } else {
            writeAdaptive(codec, out, indexState + int(context), index, kJxrIndex6Codes, kJxrIndex6Delta);
        }
        // The context can drop to 0 but never rise again within a block. It stays 1 while each
        // value is directly followed by another; in the example above, the gap after location 2
        // gives index 5, and 5 >> 1 has its low bit clear.
        context &= index >> 1;
        writeLevel(codec, out, pairs[i].level, levelState + int(context));
    }
}

// The values of a full-resolution block through an adaptive scan: the pairs by scan
// index, the totals raised as the decoder raises them.
int pairsThroughScan(JxrScan& scan, const int32_t* byPosition, Pair* pairs) {
    int count = 0;
    for (uint32_t k = 1; k <= 15; ++k) {
        // The scan entry turns index k into a frequency position. The pair keeps k, because runs
        // are measured along the scan.
        const int32_t level = byPosition[scan.order[k - 1]];
        if (level == 0) continue;
        pairs[count++] = {k, level};
        ++scan.totals[k - 1];
        // A position that has become more frequent than its predecessor moves one place forward.
        // With totals 5 and 5, a nonzero level at k makes 6 > 5 and swaps the two. Both places
        // have been visited by then, so the change first matters for the next block; skipping or
        // repeating a call would shift later scans away from the reader's.
        if (k >= 2 && scan.totals[k - 1] > scan.totals[k - 2]) {
            std::swap(scan.order[k - 1], scan.order[k - 2]);
            std::swap(scan.totals[k - 1], scan.totals[k - 2]);
        }
    }
    return count;
}

// The low `bits` bits of a value, and its sign when nothing is left above them.
void writeRefinement(JxrStream& out, int32_t value, int bits) {
    const uint32_t magnitude = uint32_t(std::abs(value));
    const uint32_t low = magnitude & ((1u << bits) - 1);
    out.writeBits(low, bits);
    // When bits remain above, the sign was already sent with the level, and a zero has none. For
    // -5 with 2 bits the level is -1 and "01" goes out alone; with 3 bits the level is 0, so "101"
    // is followed by a sign bit.
    if ((magnitude >> bits) == 0 && low != 0) out.writeBit(value < 0 ? 1 : 0);
}

// Shifts the magnitude, so it rounds toward zero: -5 with 2 bits gives -1, where a signed shift
// would give -2. That keeps the level and the low bits of writeRefinement two halves of the same
// magnitude.
int32_t levelOf(int32_t value, int bits) {
    const int32_t magnitude = int32_t(uint32_t(std::abs(value)) >> bits);
    return value < 0 ? -magnitude : magnitude;
}

}  // namespace
}  // namespace jxrencodebands

using namespace jxrencodebands;

// A level of 2 or more with the two-table record `state` (the absolute-level code).
void jxrWriteAbsLevel(JxrCodec& codec, JxrStream& out, uint32_t level, int state) {
    static constexpr uint32_t kBounds[6] = {2, 3, 5, 9, 13, 17};
    static constexpr uint32_t kBases[4] = {4, 6, 10, 14};
    static constexpr int kBits[4] = {1, 2, 2, 2};
    uint32_t symbol = 6;
    // The first bound not below the level gives the symbol: 2 and 3 stand alone, 4-5, 6-9, 10-13
    // and 14-17 are ranges with a base and extra bits, and anything above 17 takes symbol 6.
    for (uint32_t i = 0; i < 6; ++i)
        if (level <= kBounds[i]) {
            symbol = i;
            break;
        }
    writeTwoTable(codec, out, state, symbol, kJxrAbsLevelCodes, kJxrAbsLevelDelta);
    if (symbol >= 2 && symbol <= 5) {
        out.writeBits(level - kBases[symbol - 2], kBits[symbol - 2]);
    } else if (symbol == 6) {
        const uint32_t rest = level - 2;
        // Symbol 6 implies level >= 18, so rest is at least 16 and e at least 4; the bit scan
        // never sees zero. Level 20 gives rest 18 and e 4: the exponent field is 0 and the
        // remainder 2 goes out in 4 bits.
        const int e = 31 - __builtin_clz(rest);
        if (e < 19) {
            out.write4Bits(uint32_t(e - 4));
        } else if (e < 22) {
            // The 4-bit field holds e - 4 up to 14; 15 is an escape to 2 more bits for e of 19 to
            // 21, and a 3 there escapes again to a 3-bit field from 22 on.
            out.write4Bits(15);
            out.write2Bits(uint32_t(e - 19));
        } else {
            out.write4Bits(15);
            out.write2Bits(3);
            out.write3Bits(uint32_t(e - 22));
        }
        out.writeBits(rest - (1u << e), e);
    }
}

int32_t JxrCodec::encodeMacroblockLowpass(JxrStream& out, uint32_t tileColumn, uint32_t x, uint32_t y) {
    if (error) return error;
    if (isTileStart(tileColumn, 0, x, y)) {
        resetLpCbpCounters();
        resetLowpassContexts();
        resetLowpassScan();
        JxrModel::reset(models[kLowpassBand], kLowpassBand);
    }
    // The scan totals restart at these points while the learned order is kept, except at a tile
    // start, where the whole scan has just been reset.
    if (isContextResetPoint(x)) resetLowpassScanTotals();
    const uint32_t column = tileColumnStarts[tileColumn] + x;
    const uint8_t format = internalColorFormat;
    const bool subsampled = format == kYuv420 || format == kYuv422;
    const bool yuv = jxrIsYuv(format);
    if (yuv && channelCount != 3) return fail(-5);
    // Subsampled chroma codes U and V as one joint group, so these formats have 2 groups; in the
    // others, a group is a channel.
    const uint32_t groups = subsampled ? 2 : yuv ? 3 : channelCount;
    const JxrModel& model = models[kLowpassBand];
    int32_t levels[16][16] = {};
    uint32_t pattern = 0;
    for (uint32_t c = 0; c < channelCount; ++c) {
        const int32_t* v = jxrEncodeRow(*this, c, kOldestRow)[column].coefficients;
        const int bits = model.bits[c == 0 ? 0 : 1];
        const uint32_t count = jxrIsSubsampledChroma(*this, c) ? jxrBlockCount(*this, c) - 1 : 15;
        for (uint32_t i = 1; i <= count; ++i) {
            levels[c][i] = levelOf(v[i], bits);
            // Both subsampled chroma channels set bit 1, matching their joint group; otherwise the
            // bit is the channel number.
            if (levels[c][i]) pattern |= 1u << (subsampled && c > 0 ? 1 : c);
        }
    }
    if (yuv) {
        const uint32_t largest = (1u << groups) - 1;
        // The counters choose the form of the pattern: raw bits here, otherwise a variable-length
        // code whose shortest word goes to 0. They're read before being updated, as the reader can
        // only know them from earlier macroblocks.
        if (lpCbpCounters[1] >= 1 && lpCbpCounters[0] >= 0) {
            out.writeBits(pattern, int(groups));
        } else {
            // When the first counter is the lower one, the complement is coded, so a full pattern
            // becomes the one-bit word: with 3 groups, 7 turns into 7 - 7 = 0.
            const uint32_t coded = lpCbpCounters[0] < lpCbpCounters[1] ? largest - pattern : pattern;
            static constexpr JxrCodeWord kTwo[4] = {{0, 1}, {2, 2}, {6, 3}, {7, 3}};
            static constexpr JxrCodeWord kThree[8] = {{0, 1},  {4, 3},  {10, 4}, {11, 4},
                                                      {12, 4}, {13, 4}, {14, 4}, {15, 4}};
            writeWord(out, groups == 2 ? kTwo[coded] : kThree[coded]);
        }
        updateLpCbpCounters(pattern, largest);
    } else {
        for (uint32_t c = 0; c < channelCount; ++c) out.writeBit(pattern >> c & 1);
    }
    int32_t counts[2] = {};
    Pair pairs[16];
    for (uint32_t g = 0; g < groups && !error; ++g) {
        const bool chroma = g > 0;
        const int bits = model.bits[chroma ? 1 : 0];
        if (subsampled && chroma) {
            const bool quarter = format == kYuv420;
            const uint32_t n = quarter ? 3 : 7;
            if (pattern >> 1 & 1) {
                const uint8_t* positions = quarter ? kJxrChroma420Positions : kJxrChroma422Positions;
                const uint32_t start = quarter ? 10 : 2;
                int count = 0;
                for (uint32_t i = 0; i < 2 * n; ++i) {
                    const int32_t level = levels[1 + (i & 1)][positions[i / 2]];
                    // U and V alternate, with i / 2 choosing the position. For 4:2:0, i = 3 is V's
                    // second position at location 13. The starts 10 and 2 make both formats end at
                    // 15, as the block coder requires.
                    if (level) pairs[count++] = {start + i, level};
                }
                writeRunLevelBlock(*this, out, true, start, pairs, count, false);
                counts[1] += count;
            }
            const uint8_t* refinement = quarter ? kJxrChroma420Refinement : kJxrChroma422Refinement;
            // Refinement doesn't depend on the pattern bit: a group whose levels are all zero can
            // still have nonzero low bits.
            if (bits)
                for (uint32_t i = 0; i < n; ++i)
                    for (uint32_t k = 1; k <= 2; ++k)
                        writeRefinement(
                            out, jxrEncodeRow(*this, k, kOldestRow)[column].coefficients[refinement[i]],
                            bits);
            continue;
        }
        if (pattern >> g & 1) {
            // All full-resolution channels share one LP scan, so coding them in a different order
            // would adapt it differently.
            const int count = pairsThroughScan(lowpassScan, levels[g], pairs);
            writeRunLevelBlock(*this, out, chroma, 1, pairs, count, false);
            counts[chroma ? 1 : 0] += count;
        }
        if (bits) {
            const int32_t* v = jxrEncodeRow(*this, g, kOldestRow)[column].coefficients;
            for (uint8_t i : kJxrRefinementOrder) writeRefinement(out, v[i], bits);
        }
    }
    // Comes after all the level and refinement bits, since `model` refers to this same record and
    // its bit counts must hold for the whole macroblock. The counts are of nonzero levels, luma
    // and the rest apart.
    JxrModel::update(*this, counts, models[kLowpassBand], kLowpassBand);
    if (isAdaptPoint(tileColumn, x)) adaptLowpassVlcTables();
    return error;
}

namespace jxrencodebands {
namespace {

// The class of four blocks (or quadrants): 0 none, 1 one, 2 a pair side by side or one
// above the other, 3 another pair, 4 three, 5 all; and the field that picks the member.
struct FourBlocks {
    uint32_t kind;
    uint32_t field;
    int bits;
};

// Expects a 4-bit mask, as any other value lands in the three-block case. Kind 2 holds the masks 3
// and 12 and needs one field bit; the remaining four pairs share kind 3 and need two.
FourBlocks classOf(uint32_t v) {
    switch (v) {
        case 0:
            return {0, 0, 0};
        case 1:
        case 2:
        case 4:
        case 8:
            return {1, uint32_t(__builtin_ctz(v)), 2};
        case 3:
            return {2, 0, 1};
        case 12:
            return {2, 1, 1};
        case 5:
            return {3, 0, 2};
        case 6:
            return {3, 1, 2};
        case 9:
            return {3, 2, 2};
        case 10:
            return {3, 3, 2};
        case 15:
            return {5, 0, 0};
        default:
            // 7, 11, 13, 14: three blocks.
            return {4, v == 7 ? 0u : v == 11 ? 1u : v == 13 ? 2u : 3u, 2};
    }
}

// Four blocks by their count (0-4) and which: the count is the caller's to write.
void writeByCount(JxrStream& out, uint32_t v) {
    // The first two pairs get 2 bits and the other four get 3: mask 5 is "01", mask 9 is "101".
    static constexpr uint8_t kPairs[6] = {3, 5, 6, 9, 10, 12};
    switch (__builtin_popcount(v)) {
        case 1:
            out.write2Bits(uint32_t(__builtin_ctz(v)));
            break;
        case 2:
            for (uint32_t i = 0; i < 6; ++i)
                if (kPairs[i] == v) {
                    if (i < 2) {
                        out.writeBit(0);
                        out.writeBit(i);
                    } else {
                        out.writeBit(1);
                        out.write2Bits(i - 2);
                    }
                }
            break;
        case 3:
            // Three blocks are named by the missing one, so mask 7 writes 3. This is the reverse
            // of classOf, which gives 7 the field 0; the two numberings can't be exchanged.
            out.write2Bits(uint32_t(__builtin_ctz(~v & 15)));
            break;
        default:
            break;
    }
}

void writeQuadrants(JxrCodec& codec, JxrStream& out, uint32_t quadrants) {
    writeTwoTable(codec, out, 12, uint32_t(__builtin_popcount(quadrants)), kJxrCbpCountCodes,
                  kJxrCbpCountDelta);
    writeByCount(out, quadrants);
}

// The 4:2:2 chroma blocks of one component under quadrant q: upper, lower or both.
uint32_t chroma422Of(uint32_t pattern, uint32_t q) {
    // Blocks are two across, so quadrant 0 joins blocks 0 and 2, quadrant 1 blocks 1 and 3,
    // quadrant 2 blocks 4 and 6, and quadrant 3 blocks 5 and 7.
    const uint32_t upper = q < 2 ? q : q + 2;
    return (pattern >> upper & 1) | (pattern >> (upper + 2) & 1) << 1;
}

// The width of the result depends on the format: four bits for 4:4:4, one for 4:2:0, two for
// 4:2:2. Zero means no chroma in the quadrant in each case.
uint32_t chromaOf(const JxrCodec& codec, uint32_t pattern, uint32_t q) {
    switch (codec.internalColorFormat) {
        case kYuv444:
            return pattern >> (4 * q) & 15;
        case kYuv420:
            return pattern >> q & 1;
        default:
            return chroma422Of(pattern, q);
    }
}

}  // namespace
}  // namespace jxrencodebands

int32_t JxrCodec::encodeMacroblockCbp(JxrStream& out, uint32_t tileColumn, uint32_t x, uint32_t y) {
    if (error) return error;
    if (isTileStart(tileColumn, 0, x, y)) resetCbpVlcTables();
    const uint32_t column = tileColumnStarts[tileColumn] + x;
    const auto coded = [&](uint32_t c) {
        // The high half is the value after pattern prediction; the HP coder tests the low half,
        // the actual pattern.
        return jxrEncodeRow(*this, c, kOldestRow)[column].codedPattern >> 16;
    };
    if (!jxrIsYuv(internalColorFormat)) {
        for (uint32_t c = 0; c < channelCount && !error; ++c) {
            const uint32_t pattern = coded(c);
            uint32_t quadrants = 0;
            for (uint32_t q = 0; q < 4; ++q)
                if (pattern >> (4 * q) & 15) quadrants |= 1u << q;
            writeQuadrants(*this, out, quadrants);
            for (uint32_t q = 0; q < 4; ++q) {
                if (!(quadrants >> q & 1)) continue;
                const FourBlocks blocks = classOf(pattern >> (4 * q) & 15);
                // Kind 0 can't occur for a marked quadrant, so kinds 1 to 5 map to symbols 0 to 4.
                // State 13 is used with this table here and with the larger block table for YUV
                // formats.
                writeTwoTable(*this, out, 13, blocks.kind - 1, kJxrCbpCountCodes, kJxrCbpCountDelta);
                out.writeBits(blocks.field, blocks.bits);
            }
        }
        return error;
    }
    if (channelCount != 3) return fail(-5);
    const uint32_t luma = coded(0), u = coded(1), v = coded(2);
    uint32_t quadrants = 0;
    for (uint32_t q = 0; q < 4; ++q)
        if ((luma >> (4 * q) & 15) || chromaOf(*this, u, q) || chromaOf(*this, v, q)) quadrants |= 1u << q;
    writeQuadrants(*this, out, quadrants);
    for (uint32_t q = 0; q < 4 && !error; ++q) {
        if (!(quadrants >> q & 1)) continue;
        const FourBlocks blocks = classOf(luma >> (4 * q) & 15);
        const uint32_t chroma[2] = {chromaOf(*this, u, q), chromaOf(*this, v, q)};
        if (!chroma[0] && !chroma[1]) {
            writeTwoTable(*this, out, 13, blocks.kind - 1, kJxrCbpBlockCodes, kJxrCbpBlockDelta);
            out.writeBits(blocks.field, blocks.bits);
            continue;
        }
        // Symbols 0 to 4 mean luma alone. With chroma, 5, 6 and 7 stand for luma kinds 0, 1 and 2,
        // while 8 covers kinds 3 to 5, told apart after the chroma bits by "1", "01" or "00". Luma
        // mask 5 with only U coded writes symbol 8, "1", "1", then field 0 in 2 bits.
        writeTwoTable(*this, out, 13, blocks.kind <= 2 ? 5 + blocks.kind : 8, kJxrCbpBlockCodes,
                      kJxrCbpBlockDelta);
        // Which chroma components: "1" the first, "01" the second, "00" both.
        if (!chroma[1]) {
            out.writeBit(1);
        } else {
            out.writeBit(0);
            out.writeBit(chroma[0] ? 0 : 1);
        }
        if (blocks.kind == 3) {
            out.writeBit(1);
        } else if (blocks.kind == 4) {
            out.writeBit(0);
            out.writeBit(1);
        } else if (blocks.kind == 5) {
            out.write2Bits(0);
        }
        out.writeBits(blocks.field, blocks.bits);
        for (uint32_t k = 0; k < 2; ++k) {
            if (!chroma[k]) continue;
            if (internalColorFormat == kYuv444) {
                // The count in a fixed code ("1", "01", "000", "001"), then which.
                static constexpr JxrCodeWord kCounts[4] = {{1, 1}, {1, 2}, {0, 3}, {1, 3}};
                writeWord(out, kCounts[__builtin_popcount(chroma[k]) - 1]);
                writeByCount(out, chroma[k]);
            } else if (internalColorFormat == kYuv422) {
                static constexpr JxrCodeWord kHalves[4] = {{0, 0}, {1, 1}, {1, 2}, {0, 2}};
                // Upper alone is "1", lower alone "01", both "00". For 4:2:0 nothing follows, as a
                // quadrant has a single block per chroma component.
                writeWord(out, kHalves[chroma[k]]);
            }
        }
    }
    return error;
}

int32_t JxrCodec::encodeMacroblockHighpass(JxrStream& out, JxrStream& flexOut, uint32_t tileColumn,
                                           uint32_t x, uint32_t y) {
    if (error) return error;
    if (isTileStart(tileColumn, 0, x, y)) {
        resetHighpassContexts();
        resetHighpassScans();
    }
    if (isContextResetPoint(x)) resetHighpassScanTotals();
    const uint32_t column = tileColumnStarts[tileColumn] + x;
    const uint32_t direction = (jxrEncodeRow(*this, 0, kOldestRow)[column].quantizer >> 16) & 7;
    // The direction was stored by the prediction stage. Only 1 selects the vertical scan; 0 and 2
    // both use the horizontal one.
    JxrScan& scan = direction == 1 ? verticalScan : horizontalScan;
    const bool flexbits = bandsPresent == 0;
    const int trim = trimFlexbits;
    Pair pairs[16];
    for (uint32_t c = 0; c < channelCount && !error; ++c) {
        const JxrMacroblock& mb = jxrEncodeRow(*this, c, kOldestRow)[column];
        const int cls = c == 0 ? 0 : 1;
        // Uses the bit counts saved with the macroblock, because the prediction stage runs ahead
        // and the live HP model has since moved on. The pattern was made with these same counts,
        // so a set bit guarantees a nonzero level.
        const int bits = mb.hpModelBits[cls];
        const uint32_t blocks = jxrBlockCount(*this, c);
        for (uint32_t i = 0; i < blocks && !error; ++i) {
            const uint32_t block = blocks == 16 ? kJxrHighpassBlockOrder[i] : i;
            // The first 16 coefficients are DC and LP; each block then has 15 HP values.
            const int32_t* hp = mb.coefficients + 16 + 15 * block;
            int32_t byPosition[16] = {};
            for (int k = 1; k < 16; ++k) byPosition[k] = hp[kJxrTransformInput[k] - 1];
            if (mb.codedPattern >> i & 1) {
                int32_t levels[16] = {};
                for (int k = 1; k < 16; ++k) levels[k] = levelOf(byPosition[k], bits);
                const int count = pairsThroughScan(scan, levels, pairs);
                writeRunLevelBlock(*this, out, cls == 1, 1, pairs, count, true);
            }
            // Flexbits are written for blocks without a pattern bit too, and into their own stream
            // argument. Nothing is left to send when trimming removes all the bits under the
            // level.
            if (flexbits && bits > trim) {
                const int n = bits - trim;
                for (uint8_t k : kJxrRefinementOrder) {
                    // Trimming drops the lowest bits before the split. With 3 bits and a trim of
                    // 1, -6 becomes 3 and goes out as "11" plus a sign; -1 becomes 0 and goes out
                    // as "00" with no sign.
                    const uint32_t magnitude = uint32_t(std::abs(byPosition[k])) >> trim;
                    const uint32_t low = magnitude & ((1u << n) - 1);
                    flexOut.writeBits(low, n);
                    if ((magnitude >> n) == 0 && low != 0) flexOut.writeBit(byPosition[k] < 0 ? 1 : 0);
                }
            }
        }
    }
    if (isAdaptPoint(tileColumn, x)) adaptHighpassVlcTables();
    return error;
}

}  // namespace codecs::jpegxr
