// The adaptive state the decoder keeps in step with the encoder: quantiser steps, the
// code-table records and their adaptation, the band models, the coded-block-pattern
// predictors, the adaptive scans and the DC/LP prediction.

#include <cstdlib>

#include "codecs/image/jpegxr/JxrCodec.h"

namespace codecs::jpegxr {

namespace {

// Each order is a permutation of positions 1 to 15 of a 4 x 4 block; position 0 is absent because
// the DC is not scanned.
constexpr uint8_t kLowpassScanOrder[15] = {4, 1, 5, 8, 2, 9, 6, 12, 3, 10, 13, 7, 14, 11, 15};
constexpr uint8_t kVerticalScanOrder[15] = {1, 2, 5, 4, 3, 6, 9, 8, 7, 12, 15, 13, 10, 11, 14};

// Starting totals fall in steps of two, from 32 for the first scan slot to 4 for the last. The
// order itself is left alone, so totals can be restarted without losing what the scan has adapted
// to.
void resetTotals(JxrScan& scan) {
    for (int i = 0; i < 15; ++i) scan.totals[i] = uint32_t(32 - 2 * i);
}

void resetScan(JxrScan& scan, const uint8_t* order) {
    for (int i = 0; i < 15; ++i) scan.order[i] = order[i];
    resetTotals(scan);
}

// The start is table 1 with deltas 0 and 1, the same pair adaptMultiTableVlc writes on arriving at
// table 1 from elsewhere.
void resetMultiTable(JxrVlcState& state) {
    state.discriminant = state.discriminant2 = 0;
    state.table = 1;
    state.delta1 = 0;
    state.delta2 = 1;
}

int32_t clampInt(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : v;
}

// Indexed by band, then by channel count minus 1. Column 0 is zero since a single channel has no
// chroma. The last row is scaled up by 16, which JxrModel::update shifts out again.
constexpr int32_t kChromaWeights[3][16] = {
    {0, 240, 120, 80, 60, 48, 40, 34, 30, 27, 24, 22, 20, 18, 17, 16},
    {0, 12, 6, 4, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1},
    {0, 16, 8, 5, 4, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1},
};

}  // namespace

// Builds the step as a mantissa shifted by an exponent. While the error is set the negative error
// code comes back instead of a step, so callers must check the error before using the result.
int32_t JxrCodec::quantizerStep(uint32_t qp, uint32_t extra) const {
    if (error) return error;
    if (qp == 0) return 1;
    int32_t mantissa, exponent;
    // With the flag set, qp 35 and extra 0 give mantissa 19 and exponent 1, a step of 38. Without
    // it extra is ignored and low indexes are compressed: qp 20 gives 5, qp 40 gives 12 and qp 50
    // gives 18.
    if (planeFlags & 1) {
        mantissa = qp < 16 ? int32_t(qp) : int32_t(16 + qp % 16);
        exponent = qp < 16 ? int32_t(extra) : int32_t(extra + qp / 16 - 1);
    } else if (qp <= 31) {
        mantissa = int32_t((qp + 3) >> 2), exponent = 0;
    } else if (qp <= 47) {
        mantissa = int32_t(((qp % 16) + 17) >> 1), exponent = 0;
    } else {
        mantissa = int32_t(16 + qp % 16), exponent = int32_t(qp / 16 - 3);
    }
    return mantissa << exponent;
}

// Results 3 to 6 are the slots that the lowpass and highpass routines adapt as two-table states; 2
// is skipped because that slot is a multi-table state.
int JxrCodec::absLevelTableIndex(int band, bool chroma) {
    switch (band) {
        case 0:
            return chroma ? 1 : 0;
        case 1:
            return chroma ? 4 : 3;
        case 2:
            return chroma ? 6 : 5;
        default:
            return 0;
    }
}

// Clears just the fields a two-table state uses; discriminant2 and delta2 keep their values. k is
// not range-checked and must be below 20.
void JxrCodec::resetVlcTable(int k) {
    if (error) return;
    vlcTables[k].discriminant = 0;
    vlcTables[k].table = 0;
    vlcTables[k].delta1 = 0;
}

// One discriminant drives both directions: 9 or more moves to table 1, -9 or less back to table 0,
// and a switch restarts it at 0. If the wanted table is already in use, the value is held within
// 64 of zero, so a long run one way can still be reversed.
void JxrCodec::adaptTwoTableVlc(int k) {
    if (error) return;
    JxrVlcState& state = vlcTables[k];
    state.delta1 = 0;
    if (state.discriminant >= 9) {
        if (state.table == 0)
            state.table = 1, state.discriminant = 0;
        else if (state.discriminant > 64)
            state.discriminant = 64;
    } else if (state.discriminant <= -9) {
        if (state.table == 1)
            state.table = 0, state.discriminant = 0;
        else if (state.discriminant < -64)
            state.discriminant = -64;
    }
}

// Here discriminant asks for a lower table and discriminant2 for a higher one. The lower is tested
// first and wins if both pass their threshold; a call moves by one table at most.
void JxrCodec::adaptMultiTableVlc(int k, int maxIndex) {
    if (error) return;
    JxrVlcState& state = vlcTables[k];
    bool changed = false;
    if (state.discriminant <= -9 && state.table >= 1) {
        --state.table, changed = true;
    } else if (state.discriminant2 >= 9 && state.table < maxIndex) {
        ++state.table, changed = true;
    } else {
        state.discriminant = clampInt(state.discriminant, -64, 64);
        state.discriminant2 = clampInt(state.discriminant2, -64, 64);
    }
    // Without a move the deltas still fit the table, and the clamped discriminants carry on into
    // the next interval.
    if (!changed) return;
    state.discriminant = state.discriminant2 = 0;
    // Delta indexes run from 0 to maxIndex - 1, one for each pair of adjoining tables. With
    // maxIndex 4, table 2 gets 1 and 2, while the end tables 0 and 4 have one neighbour and get 0,
    // 0 and 3, 3.
    if (state.table == maxIndex)
        state.delta1 = state.delta2 = maxIndex - 1;
    else if (state.table == 0)
        state.delta1 = state.delta2 = 0;
    else
        state.delta1 = state.table - 1, state.delta2 = state.table;
}

// The second argument is the highest table index of that slot, so it must agree with the number of
// code tables the slot selects from.
void JxrCodec::adaptLowpassVlcTables() {
    adaptMultiTableVlc(2, 4);
    adaptMultiTableVlc(7, 3);
    adaptMultiTableVlc(8, 3);
    adaptMultiTableVlc(9, 4);
    adaptMultiTableVlc(10, 3);
    adaptMultiTableVlc(11, 3);
    adaptTwoTableVlc(3);
    adaptTwoTableVlc(4);
}

// Slots 12 and 13 adapt here with the highpass ones but are reset by resetCbpVlcTables, not by
// resetHighpassContexts; a full restart needs both calls.
void JxrCodec::adaptHighpassVlcTables() {
    adaptMultiTableVlc(16, 4);
    adaptMultiTableVlc(14, 3);
    adaptMultiTableVlc(15, 3);
    adaptMultiTableVlc(17, 4);
    adaptMultiTableVlc(18, 3);
    adaptMultiTableVlc(19, 3);
    adaptTwoTableVlc(5);
    adaptTwoTableVlc(6);
    adaptTwoTableVlc(12);
    adaptTwoTableVlc(13);
}

void JxrCodec::resetLowpassContexts() {
    if (error) return;
    for (int k : {2, 7, 8, 9, 10, 11}) resetMultiTable(vlcTables[k]);
    resetVlcTable(3);
    resetVlcTable(4);
}

void JxrCodec::resetHighpassContexts() {
    if (error) return;
    for (int k : {14, 15, 16, 17, 18, 19}) resetMultiTable(vlcTables[k]);
    resetVlcTable(5);
    resetVlcTable(6);
}

void JxrCodec::resetCbpVlcTables() {
    resetVlcTable(12);
    resetVlcTable(13);
}

// Starts at 8, 4 and 0 bits for bands 0, 1 and 2. A band out of range leaves the model as it was
// and, unlike in update, sets no error.
void JxrModel::reset(JxrModel& model, int band) {
    if (band < 0 || band > 2) return;
    model.bits[0] = model.bits[1] = (2 - band) * 4;
    model.state[0] = model.state[1] = 0;
}

// Scales the counts to a common measure and moves the bit count once the state has drifted far
// enough. The counts array is overwritten with the weighted values, so a caller cannot reuse it
// afterwards.
void JxrModel::update(JxrCodec& codec, int32_t counts[2], JxrModel& model, int band) {
    if (codec.error) return;
    if (band < 0 || band > 2) return void(codec.fail(-1));
    static constexpr int32_t kLumaWeights[3] = {240, 12, 1};
    static constexpr int32_t k420Weights[3] = {120, 37, 2};
    static constexpr int32_t k422Weights[3] = {120, 18, 1};
    counts[0] *= kLumaWeights[band];
    if (codec.internalColorFormat == 1) {
        counts[1] *= k420Weights[band];
    } else if (codec.internalColorFormat == 2) {
        counts[1] *= k422Weights[band];
    } else {
        const uint32_t n = codec.channelCount;
        // The range test keeps the index inside the table; a channel count of 0 gives weight 0.
        counts[1] *= n >= 1 && n <= 16 ? kChromaWeights[band][n - 1] : 0;
        if (band == 2) counts[1] >>= 4;
    }
    // A luma-only image leaves the second entry of bits and state untouched.
    const int classes = codec.internalColorFormat == 0 ? 1 : 2;
    for (int i = 0; i < classes; ++i) {
        // Weighted counts from 42 to 101 give a delta of -7 to 7 and change nothing. A band 1 luma
        // count of 3 weighs 36, delta -9, and moves the state by -5; a second one takes it from -5
        // to -10, which drops one bit and restarts the state at 0.
        const int32_t delta = (counts[i] - 70) >> 2;
        if (delta < -7) {
            model.state[i] += delta + 4 < -16 ? -16 : delta + 4;
            if (model.state[i] < -8) {
                if (model.bits[i] == 0) {
                    // With no bit left to drop the state rests at its limit instead of sinking
                    // further, so later busy macroblocks take effect without delay.
                    model.state[i] = -8;
                } else {
                    --model.bits[i];
                    model.state[i] = 0;
                }
            }
        } else if (delta >= 8) {
            model.state[i] += delta - 4 > 15 ? 15 : delta - 4;
            if (model.state[i] > 8) {
                if (model.bits[i] >= 15) {
                    model.bits[i] = 15;
                    model.state[i] = 8;
                } else {
                    ++model.bits[i];
                    model.state[i] = 0;
                }
            }
        }
    }
}

// Mode 0 holds for the first pattern of each class although these counters would select mode 1;
// the mode is chosen from them only after an update.
void JxrCodec::resetCbpPredictors() {
    if (error) return;
    for (int c = 0; c < 2; ++c) cbpMode[c] = 0, cbpCounterA[c] = -4, cbpCounterB[c] = 4;
}

void JxrCodec::resetLpCbpCounters() {
    if (error) return;
    // Both counts start at 1: the first pattern of a tile is a plain field.
    lpCbpCounters[0] = 1;
    lpCbpCounters[1] = 1;
}

// Counter 1 falls on an empty pattern and counter 0 on a full one, by 3 against a rise of 1
// otherwise. From 1 and 1, an empty pattern with a nonzero full value leaves counter 0 at 2 and
// counter 1 at -2.
void JxrCodec::updateLpCbpCounters(uint32_t pattern, uint32_t full) {
    if (error) return;
    lpCbpCounters[1] = clampInt(lpCbpCounters[1] + (pattern != 0 ? 1 : -3), -8, 7);
    lpCbpCounters[0] = clampInt(lpCbpCounters[0] + (pattern == full ? -3 : 1), -8, 7);
}

void JxrCodec::resetLowpassScan() {
    if (error) return;
    resetScan(lowpassScan, kLowpassScanOrder);
}

// The horizontal scan starts from the same order as the lowpass scan but adapts in its own record.
void JxrCodec::resetHighpassScans() {
    if (error) return;
    resetScan(horizontalScan, kLowpassScanOrder);
    resetScan(verticalScan, kVerticalScanOrder);
}

void JxrCodec::resetLowpassScanTotals() {
    if (error) return;
    resetTotals(lowpassScan);
}

void JxrCodec::resetHighpassScanTotals() {
    if (error) return;
    resetTotals(horizontalScan);
    resetTotals(verticalScan);
}

// The tile indexes are ignored, so x and y must count from the tile's own corner.
bool JxrCodec::isTileStart(uint32_t, uint32_t, uint32_t x, uint32_t y) const {
    return !error && x == 0 && y == 0;
}

// In a tile 20 macroblocks wide the points are x = 0, 16 and 19; the last column counts so that a
// tile ends adapted whatever its width. A tile column out of range or a missing width table sets
// -5.
bool JxrCodec::isAdaptPoint(uint32_t tileColumn, uint32_t x) {
    if (error) return false;
    if (tileColumn >= (tileColumnCount ? tileColumnCount : 1) || !tileColumnWidths) return fail(-5), false;
    return x % 16 == 0 || x + 1 == tileColumnWidths[tileColumn];
}

// The count is on a scale of 16: below 3 pulls counter A down, above 13 pulls B down. After a
// reset, an empty pattern gives -7 and 15, hence mode 1 (pattern as coded); two full ones give 15
// and -2, hence mode 2 (pattern inverted).
void JxrCodec::updateCbpPredictor(int cls, int weightedCount) {
    cbpCounterA[cls] = clampInt(cbpCounterA[cls] + weightedCount - 3, -16, 15);
    cbpCounterB[cls] = clampInt(cbpCounterB[cls] + 13 - weightedCount, -16, 15);
    if (cbpCounterA[cls] >= 0 && cbpCounterB[cls] >= 0)
        cbpMode[cls] = 0;
    else if (cbpCounterA[cls] < 0 && cbpCounterA[cls] < cbpCounterB[cls])
        cbpMode[cls] = 1;
    else
        cbpMode[cls] = 2;
}

namespace {

uint32_t patternBits(uint32_t v) {
    return uint32_t(__builtin_popcount(v));
}

// One coded-block-pattern layout: its width in bits, the weight of a set bit for the
// predictor, the neighbour bits of the macroblocks to the left and above, and the
// spreading network of mode 0.
struct JxrPatternLayout {
    uint32_t mask;
    // Chosen so that a full pattern weighs 16 in every layout: 16 x 1, 8 x 2 or 4 x 4.
    int weight;
    int leftBit, aboveBit;
    uint32_t (*spread)(uint32_t);
};

// Undoes differences between neighbouring blocks: along the top row through bits 0, 1, 4 and 5,
// then down row by row. Each step reads bits the previous one finished, so the order is fixed. An
// input of 1 spreads to 0xFFFF.
uint32_t spread444(uint32_t v) {
    v ^= (v & 1) << 1;
    v ^= (v << 3) & 0x10;
    v ^= (v << 1) & 0x20;
    v ^= (v << 2) & 0xCC;
    v ^= (v << 6) & 0x3300;
    return v ^ ((v << 2) & 0xCC00);
}

// The same for blocks two wide and four high: across the top pair, then down one pair at a time,
// so 1 becomes 3, 0xF, 0x3F and 0xFF.
uint32_t spread422(uint32_t v) {
    v ^= (v & 1) << 1;
    v ^= (v & 3) << 2;
    v ^= (v << 2) & 0x30;
    return v ^ ((v << 2) & 0xC0);
}

uint32_t spread420(uint32_t v) {
    v ^= (v & 1) << 1;
    return v ^ ((v & 3) << 2);
}

constexpr JxrPatternLayout kLayout444{0xFFFF, 1, 5, 10, spread444};
constexpr JxrPatternLayout kLayout422{0xFF, 2, 1, 6, spread422};
constexpr JxrPatternLayout kLayout420{0xF, 4, 1, 2, spread420};

// The prediction of a coded pattern once the neighbour bit of mode 0 is known
// (`neighbour` gives it from the layout's left and upper bit positions).
template <typename Neighbour>
uint32_t predictCodedPattern(JxrCodec& codec, const JxrPatternLayout& layout, uint32_t coded,
                             uint32_t channel, Neighbour neighbour) {
    if (codec.error) return 0;
    // Tested before the neighbour is looked up, which indexes the 16-entry store by channel.
    if (channel >= 16) return codec.fail(-5), 0;
    // All channels above 0 share one predictor class, so they must be decoded in the order they
    // were coded.
    const int cls = channel == 0 ? 0 : 1;
    uint32_t v = coded;
    if (codec.cbpMode[cls] == 0)
        v = layout.spread(v ^ neighbour());
    else if (codec.cbpMode[cls] == 2)
        v ^= layout.mask;
    // Stray high bits have to go before the count, or the weighted count could exceed 16. The mode
    // derived from it applies to the next pattern of the class, not this one.
    v &= layout.mask;
    codec.updateCbpPredictor(cls, int(patternBits(v)) * layout.weight);
    return v;
}

}  // namespace

// The left neighbour is preferred, then the upper one, and 1 stands in when neither exists. The
// result is returned, not stored; later macroblocks read it from codedPattern, so it must be put
// there before they are decoded.
uint32_t JxrCodec::decodeStoredCbp(int layoutIndex, uint32_t coded, uint32_t channel, uint32_t column,
                                   uint32_t row, bool hasLeft, bool hasTop) {
    const JxrPatternLayout& layout = layoutIndex == 0   ? kLayout444
                                     : layoutIndex == 1 ? kLayout422
                                                        : kLayout420;
    return predictCodedPattern(*this, layout, coded, channel, [&] {
        return hasLeft  ? (macroblockAt(channel, column - 1, row).codedPattern >> layout.leftBit) & 1
               : hasTop ? (macroblockAt(channel, column, row - 1).codedPattern >> layout.aboveBit) & 1
                        : 1u;
    });
}

namespace {

// Adds as 32-bit arithmetic wraps around: damaged values stay defined.
void addWrapping(int32_t& value, int32_t add) {
    value = int32_t(uint32_t(value) + uint32_t(add));
}

}  // namespace

// Works in place, turning coded differences into values. The left, upper and upper-left
// macroblocks must be finished first, still be in the ring, and have their quantiser index set, as
// must this one.
void JxrCodec::predictDcLp(uint32_t column, uint32_t row, bool hasLeft, bool hasTop) {
    if (error) return;
    enum Direction { kNone, kLeft, kTop, kBoth } direction = kNone;
    const uint8_t format = internalColorFormat;
    const bool subsampled = format == 1 || format == 2;
    if (hasLeft && hasTop) {
        const uint32_t colourChannels = format == 0 || format == 6 ? 1 : 3;
        const int32_t lumaWeight = format == 1 ? 8 : format == 2 ? 4 : 2;
        // 64-bit sums keep differences of extreme 32-bit values from overflowing.
        int64_t horizontal = 0, vertical = 0;
        for (uint32_t c = 0; c < colourChannels && c < channelCount; ++c) {
            const int32_t left = macroblockAt(c, column - 1, row).predictors[0];
            const int32_t top = macroblockAt(c, column, row - 1).predictors[0];
            const int32_t topLeft = macroblockAt(c, column - 1, row - 1).predictors[0];
            const int32_t weight = c == 0 ? lumaWeight : 1;
            horizontal += int64_t(weight) * std::abs(int64_t(topLeft) - left);
            vertical += int64_t(weight) * std::abs(int64_t(topLeft) - top);
        }
        // Little change from the upper-left to the left macroblock suggests the value above
        // predicts well. With luma only, upper-left 100, left 102 and top 140 give 4 and 80; 16 is
        // below 80, so the top is used.
        direction = 4 * horizontal < vertical ? kTop : 4 * vertical < horizontal ? kLeft : kBoth;
    } else if (hasLeft) {
        direction = kLeft;
    } else if (hasTop) {
        direction = kTop;
    }
    for (uint32_t c = 0; c < channelCount; ++c) {
        JxrMacroblock& here = macroblockAt(c, column, row);
        int32_t* coefficients = here.coefficients;
        const JxrMacroblock* left = hasLeft ? &macroblockAt(c, column - 1, row) : nullptr;
        const JxrMacroblock* top = hasTop ? &macroblockAt(c, column, row - 1) : nullptr;
        const bool chroma = c > 0 && subsampled;
        switch (direction) {
            case kLeft:
                addWrapping(coefficients[0], left->predictors[0]);
                break;
            case kTop:
                addWrapping(coefficients[0], top->predictors[0]);
                break;
            case kBoth:
                // Halving rounds down, except that subsampled chroma rounds up: 5 and 8 average to
                // 6, or to 7 for such chroma.
                addWrapping(
                    coefficients[0],
                    int32_t((int64_t(left->predictors[0]) + top->predictors[0] + (chroma ? 1 : 0)) >> 1));
                break;
            default:
                break;
        }
        // Saved after prediction, because the neighbours to come need the full DC, not the coded
        // difference.
        here.predictors[0] = coefficients[0];
        // LP values are predicted only from a neighbour with the same quantiser index, since
        // values scaled by different steps cannot be added. The averaged direction predicts no LP
        // at all.
        const uint32_t index = here.quantizer & 0xFF;
        const bool lowpassTop = direction == kTop && (top->quantizer & 0xFF) == index;
        const bool lowpassLeft = direction == kLeft && (left->quantizer & 0xFF) == index;
        int32_t* p = here.predictors;
        if (!chroma) {
            if (lowpassLeft) {
                addWrapping(coefficients[4], left->predictors[4]);
                addWrapping(coefficients[8], left->predictors[5]);
                addWrapping(coefficients[12], left->predictors[6]);
            } else if (lowpassTop) {
                addWrapping(coefficients[1], top->predictors[1]);
                addWrapping(coefficients[2], top->predictors[2]);
                addWrapping(coefficients[3], top->predictors[3]);
            }
            // Slots 1 to 3 keep the values a macroblock below may use, slots 4 to 6 those for one
            // to the right.
            p[1] = coefficients[1], p[2] = coefficients[2], p[3] = coefficients[3];
            p[4] = coefficients[4], p[5] = coefficients[8], p[6] = coefficients[12];
        } else if (format == 2) {
            if (lowpassLeft) {
                addWrapping(coefficients[4], left->predictors[4]);
                addWrapping(coefficients[2], left->predictors[2]);
                addWrapping(coefficients[6], left->predictors[6]);
            } else if (lowpassTop) {
                addWrapping(coefficients[4], top->predictors[4]);
                // Coefficient 1 continues from the upper macroblock's coefficient 5, kept in slot
                // 5. It must be complete before the next line adds it to this macroblock's own
                // coefficient 5.
                addWrapping(coefficients[1], top->predictors[5]);
                addWrapping(coefficients[5], coefficients[1]);
            } else if (direction == kTop) {
                // This addition stays inside one macroblock, so it applies even when the quantiser
                // indexes differ.
                addWrapping(coefficients[5], coefficients[1]);
            }
            p[1] = coefficients[1], p[2] = coefficients[2], p[4] = coefficients[4];
            p[5] = coefficients[5], p[6] = coefficients[6];
        } else {
            if (lowpassLeft)
                addWrapping(coefficients[2], left->predictors[2]);
            else if (lowpassTop)
                addWrapping(coefficients[1], top->predictors[1]);
            p[1] = coefficients[1], p[2] = coefficients[2];
        }
    }
}

// Passes the sink's result through; with no sink set or an error pending nothing is delivered and
// 0 is returned.
int JxrCodec::deliverMacroblock(uint32_t x, uint32_t y, const int32_t* buffer) {
    if (error || !macroblockSink) return 0;
    return macroblockSink(*this, x, y, buffer);
}

}  // namespace codecs::jpegxr
