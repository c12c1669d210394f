#include "media/sound/TimeScaleModifier.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace coreplayer {

namespace {

struct RateBlock {
    int rate;
    int blockLength;
};

constexpr RateBlock kRateBlocks[] = {{8000, 270},  {10000, 270}, {11000, 360}, {11025, 360},  {12000, 370},
                                     {16000, 510}, {22000, 730}, {22050, 730}, {44000, 1200}, {44100, 1480}};

// A repeated period longer than 1/60 s would be heard as an echo, not as the pitch.
bool periodTooLong(int rate, int lag) {
    return lag > 0 && rate / lag < 60;
}

// The weight of the earlier audio at step k of a cross-fade over `length` samples.
double fadeWeight(int k, int length) {
    return (std::cos(k * std::numbers::pi / length) + 1) / 2;
}

}  // namespace

TimeScaleModifier::TimeScaleModifier() : inBuf(kInputCapacity, 0.0), accum(kAccumulatorCapacity, 0.0) {}

int TimeScaleModifier::blockLengthForRate(int rate) {
    for (const RateBlock& entry : kRateBlocks)
        if (entry.rate == rate) return entry.blockLength;
    return int(rate / 30.625);
}

bool TimeScaleModifier::lengthsFit(int outLength, int inLength) {
    return outLength >= 1 && outLength <= kLongestOutputBlock && inLength >= 1 &&
           inLength <= kInputCapacity && 2 * inLength >= outLength && inLength <= 2 * outLength;
}

int TimeScaleModifier::setRate(int newRate) {
    rate = newRate;
    return blockLengthForRate(newRate);
}

bool TimeScaleModifier::setLengths(int outLength, int inLength) {
    if (!lengthsFit(outLength, inLength)) return false;
    if (outLength != outLen) carry = 0;
    outLen = outLength;
    inLen = inLength;
    return true;
}

int TimeScaleModifier::processBlock(const int16_t* input, int16_t* output, int lagHint) {
    if (outLen == 0) return 0;
    loadInput(input);
    if (inLen > outLen) return compressBlock(output, lagHint);
    if (inLen < outLen) {
        expandBlock(output);
        return 0;
    }
    if (carry == 0) {
        std::copy(input, input + inLen, output);
        return 0;
    }
    copyThrough(output);
    return 0;
}

void TimeScaleModifier::loadInput(const int16_t* input) {
    std::copy(input, input + inLen, inBuf.begin());
    std::fill(inBuf.begin() + inLen, inBuf.end(), 0.0);
}

// The carried samples move to the front; the emitted block before them goes.
void TimeScaleModifier::shiftAccumulator(int keep) {
    std::copy(accum.begin() + outLen, accum.begin() + outLen + keep, accum.begin());
}

void TimeScaleModifier::emitBlock(int16_t* output) const {
    for (int i = 0; i < outLen; ++i) output[i] = int16_t(std::clamp(std::trunc(accum[i]), -32767.0, 32767.0));
}

// The block follows the carried samples unchanged: the carry keeps its length.
void TimeScaleModifier::copyThrough(int16_t* output) {
    const int held = carry;
    shiftAccumulator(held);
    std::copy(inBuf.begin(), inBuf.begin() + inLen, accum.begin() + held);
    carry = held + inLen - outLen;
    emitBlock(output);
}

// The lag in [from, to) at which the block best matches its own start; `from` when the
// range is empty. Samples past the block read as silence.
int TimeScaleModifier::bestLag(int from, int to) const {
    if (from >= to) return from;
    int best = from;
    double bestSum = 0;
    for (int lag = from; lag < to; ++lag) {
        double sum = 0;
        for (int k = 0; k < to - lag; ++k) sum += inBuf[lag + k] * inBuf[k];
        if (lag == from || sum > bestSum) {
            best = lag;
            bestSum = sum;
        }
    }
    return best;
}

// Where in the block the carried tail (the `carry` samples after the emitted block)
// joins best; a usable hint is taken as it is.
int TimeScaleModifier::bestSpliceLag(int hint) const {
    const int lags = inLen - outLen;
    if (hint >= 0 && hint < lags) return hint;
    if (carry == 0) return 0;
    int best = 0;
    double bestSum = 0;
    for (int lag = 0; lag < lags; ++lag) {
        double sum = 0;
        for (int k = 0; k < carry; ++k) sum += accum[outLen + k] * inBuf[lag + k];
        if (lag == 0 || sum > bestSum) {
            best = lag;
            bestSum = sum;
        }
    }
    return best;
}

// Shortening: the carried tail fades into the block at the lag where they match, and
// the block's samples before that lag are left out.
int TimeScaleModifier::compressBlock(int16_t* output, int lagHint) {
    if (inLen + carry <= 2 * outLen) {
        copyThrough(output);
        return 0;
    }
    if (carry > outLen) {
        // Only after lengthening: the oldest carried samples make way so that the fade
        // stays within the block.
        std::copy(accum.begin() + outLen + (carry - outLen), accum.begin() + outLen + carry,
                  accum.begin() + outLen);
        carry = outLen;
    }
    const int held = carry;
    const int lag = bestSpliceLag(lagHint);
    for (int k = 0; k < held; ++k) {
        const double w = fadeWeight(k, held);
        accum[k] = w * accum[outLen + k] + (1 - w) * inBuf[lag + k];
    }
    std::copy(inBuf.begin() + held + lag, inBuf.begin() + inLen, accum.begin() + held);
    carry = inLen - lag - outLen;
    emitBlock(output);
    return lag;
}

// The whole block written again at `at`, its first inLen - lag samples cross-faded from
// the continuation of the copy before it (block sample lag + k) into the new start.
void TimeScaleModifier::writeRepeat(int at, int lag) {
    // A lag past the block's end would leave a stretch of stale samples before the copy.
    if (lag > inLen) std::fill(accum.begin() + at - (lag - inLen), accum.begin() + at, 0.0);
    std::copy(inBuf.begin(), inBuf.begin() + inLen, accum.begin() + at);
    if (lag == inLen - 1) {
        accum[at] = (inBuf[lag] + inBuf[0]) / 2;
        return;
    }
    const int overlap = inLen - lag;
    for (int k = 0; k < overlap; ++k) {
        const double w = fadeWeight(k, overlap);
        accum[at + k] = w * inBuf[lag + k] + (1 - w) * inBuf[k];
    }
}

// Lengthening: after the carried samples come the block's first lag1 samples and then
// the block again, and while that is still short of a block, the block a second and a
// third time, each shifted by the period found past a growing least lag.
void TimeScaleModifier::expandBlock(int16_t* output) {
    const int held = carry;
    if (held > 0) shiftAccumulator(held);
    const double ratio = double(inLen) / outLen;
    int overlap;
    if (ratio >= 0.66)
        overlap = outLen - inLen - held;
    else if (ratio >= 0.61)
        overlap = (2 * inLen - outLen) / 2;
    else if (ratio >= 0.55)
        overlap = int((2.3 * inLen - outLen) / 3.0);
    else
        overlap = int((2.8 * inLen - outLen) / 3.3);

    if (outLen - held <= inLen) {
        std::copy(inBuf.begin(), inBuf.begin() + inLen, accum.begin() + held);
        carry = held - outLen + inLen;
        emitBlock(output);
        return;
    }

    int lag1 = bestLag(overlap, inLen);
    if (periodTooLong(rate, lag1)) lag1 = overlap;
    std::copy(inBuf.begin(), inBuf.begin() + lag1, accum.begin() + held);
    writeRepeat(held + lag1, lag1);
    int total = inLen + held + lag1 - outLen;
    int written = held + lag1 + inLen;

    if (total < 0) {
        const int overlap2 = int(overlap + (ratio >= 0.55 ? overlap / 2.2 : overlap * 0.3));
        int lag2 = bestLag(overlap2, inLen);
        if (periodTooLong(rate, lag2)) lag2 = bestLag(overlap2, overlap2 + inLen / 2);
        writeRepeat(held + lag1 + lag2, lag2);
        total = inLen + held + lag1 + lag2 - outLen;
        written = held + lag1 + lag2 + inLen;

        if (total < 0) {
            const int overlap3 = ratio >= 0.55 ? 2 * overlap2 : int(overlap2 + 0.9 * overlap2);
            const int lag3 = bestLag(overlap3, inLen);
            writeRepeat(held + lag1 + lag2 + lag3, lag3);
            total = lag1 + lag2 + lag3 + inLen - outLen + held;
            written = held + lag1 + lag2 + lag3 + inLen;
        }
    }
    if (total < 0) {
        // Three repeats fell short of the block: the rest of it is silence.
        std::fill(accum.begin() + written, accum.begin() + outLen, 0.0);
        total = 0;
    }
    carry = total;
    emitBlock(output);
}

}  // namespace coreplayer
