/*
 * Encodes a label in two passes: the basic code points are copied straight through, then the rest
 * are inserted in ascending order as variable-length base-36 numbers. Each number counts the steps
 * a decoder takes from one insertion to the next, across code points and across positions in the
 * string. The digit thresholds follow a bias that is recomputed after each insertion, so the order
 * of the steps is part of the format. On failure `*size` keeps the capacity, though `output` may
 * already hold some bytes.
 */
#include "ios/shell/net/Punycode.h"

#include <limits>

namespace ios {

namespace {

constexpr uint64_t kBase = 36;
constexpr uint64_t kTMin = 1;
constexpr uint64_t kTMax = 26;
constexpr uint64_t kSkew = 38;
constexpr uint64_t kDamp = 700;
constexpr uint64_t kInitialBias = 72;
constexpr uint64_t kInitialN = 128;
constexpr char kDelimiter = '-';
// Deltas are counted in 32 bits, as the RFC's reference arithmetic does.
constexpr uint64_t kMaxInt = std::numeric_limits<uint32_t>::max();

char digitLetter(uint64_t digit) {
    return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

// The bias after a delta, so that the next deltas' digits fall in the useful range.
uint64_t adaptBias(uint64_t delta, uint64_t pointsSoFar, bool firstTime) {
    delta = firstTime ? delta / kDamp : delta / 2;
    delta += delta / pointsSoFar;
    uint64_t k = 0;
    for (; delta > ((kBase - kTMin) * kTMax) / 2; k += kBase) delta /= kBase - kTMin;
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

uint64_t threshold(uint64_t k, uint64_t bias) {
    if (k <= bias) return kTMin;
    if (k >= bias + kTMax) return kTMax;
    return k - bias;
}

}  // namespace

int32_t punycodeEncode(size_t count, const int64_t* codePoints, size_t* size, char* output) {
    const size_t capacity = *size;
    size_t out = 0;
    for (size_t i = 0; i < count; ++i) {
        // Refusing negatives here lets the later loops cast to uint64_t without a negative turning
        // into a huge code point.
        if (codePoints[i] < 0) return kPunycodeOverflow;
        if (codePoints[i] >= int64_t(kInitialN)) continue;
        if (out == capacity) return kPunycodeBigOutput;
        output[out++] = static_cast<char>(codePoints[i]);
    }
    const size_t basicCount = out;
    if (basicCount > 0) {
        if (out == capacity) return kPunycodeBigOutput;
        output[out++] = kDelimiter;
    }

    uint64_t n = kInitialN;
    uint64_t delta = 0;
    uint64_t bias = kInitialBias;
    for (size_t handled = basicCount; handled < count;) {
        // The smallest code point not yet handled is the next to insert.
        uint64_t next = std::numeric_limits<uint64_t>::max();
        for (size_t i = 0; i < count; ++i)
            if (uint64_t(codePoints[i]) >= n && uint64_t(codePoints[i]) < next)
                next = uint64_t(codePoints[i]);
        // Dividing the limit instead of multiplying the gap keeps the check itself from wrapping;
        // `handled + 1` is the number of places a code point can go.
        if (next - n > (kMaxInt - delta) / (handled + 1)) return kPunycodeOverflow;
        delta += (next - n) * (handled + 1);
        n = next;
        for (size_t i = 0; i < count; ++i) {
            const uint64_t c = uint64_t(codePoints[i]);
            if (c < n && ++delta > kMaxInt) return kPunycodeOverflow;
            if (c != n) continue;
            // For b, 252, c, h, e, r the delta here is 124 * 6 + 1 = 745; with bias 72 the digits
            // are 10, 21 and 0, written kva.
            uint64_t q = delta;
            for (uint64_t k = kBase;; k += kBase) {
                const uint64_t t = threshold(k, bias);
                if (q < t) break;
                if (out == capacity) return kPunycodeBigOutput;
                output[out++] = digitLetter(t + (q - t) % (kBase - t));
                q = (q - t) / (kBase - t);
            }
            if (out == capacity) return kPunycodeBigOutput;
            output[out++] = digitLetter(q);
            bias = adaptBias(delta, handled + 1, handled == basicCount);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    *size = out;
    return kPunycodeSuccess;
}

}  // namespace ios
