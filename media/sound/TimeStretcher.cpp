#include "media/sound/TimeStretcher.h"

#include <algorithm>
#include <cmath>

namespace coreplayer {

bool TimeStretcher::configure(int rate, double speed) {
    return apply(rate, speed, true);
}

bool TimeStretcher::setSpeed(double speed) {
    return apply(sampleRate(), speed, false);
}

// The block lengths are checked before anything changes, so a refused speed leaves the
// stream playing as it did.
bool TimeStretcher::apply(int rate, double speed, bool restart) {
    const int outLength = blockLengthForRate(rate);
    const double inLength = std::isfinite(speed) ? std::trunc(speed * outLength) : 0;
    if (!(inLength >= 1 && inLength <= kInputCapacity) || !lengthsFit(outLength, int(inLength))) return false;
    setRate(rate);
    speedFactor = speed;
    blockLen = outLength;
    inBlockLen = int(inLength);
    setLengths(blockLen, inBlockLen);
    if (restart) {
        staged = 0;
        clearCarry();
    }
    if (staging.size() < size_t(inBlockLen + kStagingSlack)) {
        staging.assign(size_t(inBlockLen + kStagingSlack), 0);
        staged = 0;
    }
    return true;
}

// Whole blocks run straight from the input; only a block begun in an earlier call goes
// through the staging buffer. A staged count left above the block length by a slower
// speed runs as whole blocks first.
bool TimeStretcher::process(const int16_t* input, int count, int16_t* output, int& outCount, bool flush,
                            int& lag) {
    if (blockLen == 0 || count < 0) return false;
    const int available = staged + count;
    const int blocks = available / inBlockLen;
    int produced = blocks * blockLen;
    int extra = 0;
    if (flush) extra = std::min(int((available - blocks * inBlockLen) / speedFactor), blockLen);
    if (outCount < produced + extra) {
        outCount = produced + extra;
        return false;
    }

    const int16_t* in = input;
    int remaining = count;
    int16_t* out = output;
    int lagUsed = -1;
    while (staged > 0) {
        const int take = std::min(std::max(inBlockLen - staged, 0), remaining);
        std::copy(in, in + take, staging.begin() + staged);
        staged += take;
        in += take;
        remaining -= take;
        if (staged < inBlockLen) break;
        const int used = processBlock(staging.data(), out, lagUsed < 0 ? lag : -1);
        if (lagUsed < 0) lagUsed = used;
        out += blockLen;
        staged -= inBlockLen;
        std::copy(staging.begin() + inBlockLen, staging.begin() + inBlockLen + staged, staging.begin());
    }
    while (remaining >= inBlockLen) {
        processBlock(in, out, -1);
        in += inBlockLen;
        remaining -= inBlockLen;
        out += blockLen;
    }
    std::copy(in, in + remaining, staging.begin() + staged);
    staged += remaining;

    if (flush && staged > 0) {
        std::fill(staging.begin() + staged, staging.begin() + inBlockLen, int16_t(0));
        std::vector<int16_t> tail(static_cast<size_t>(blockLen));
        processBlock(staging.data(), tail.data(), -1);
        std::copy(tail.begin(), tail.begin() + extra, out);
        staged = 0;
    }
    outCount = produced + extra;
    lag = lagUsed;
    return true;
}

}  // namespace coreplayer
