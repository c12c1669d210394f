/*
 * Parses both character widths with one template, accumulating in 64 bits so that clamping happens
 * before anything can overflow.
 */
#include "base/text/ParseDecimalInt.h"

#include <cstdint>
#include <limits>

namespace Zunder {

namespace {

template <typename Unit>
int32_t parseDecimal(const Unit* text) {
    if (!text) return 0;
    const bool negative = *text == Unit('-');
    if (negative) ++text;
    // The magnitude stops growing at 2^31, the largest any 32-bit result needs.
    constexpr int64_t kMagnitudeLimit = int64_t(1) << 31;
    int64_t magnitude = 0;
    for (; *text >= Unit('0') && *text <= Unit('9'); ++text) {
        // The clamped value times 10 plus 9 still fits in 64 bits, so any number of digits may
        // follow.
        magnitude = magnitude * 10 + (*text - Unit('0'));
        if (magnitude > kMagnitudeLimit) magnitude = kMagnitudeLimit;
    }
    // "-2147483649" is clamped to 2^31 and gives -2147483648, whose magnitude the positive range
    // cannot hold.
    if (negative) return int32_t(-magnitude);
    return magnitude > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                           : int32_t(magnitude);
}

}  // namespace

int32_t parseDecimalInt(const char* text) {
    return parseDecimal(text);
}

int32_t parseDecimalInt16(const char16_t* text) {
    return parseDecimal(text);
}

}  // namespace Zunder
