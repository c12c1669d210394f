#include "vm/conversion/ShortestDigits.h"

#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

namespace Quenvar {

namespace {

using uint128 = unsigned __int128;

// Bits kept of each power of five and of each inverse: enough that every product
// below is exact in the digits it keeps, over the whole exponent range.
constexpr int32_t kPowerBits = 125;
// Both tables run to the power the smallest subnormal, shifted to a 53-bit
// mantissa, needs.
constexpr int32_t kTableSize = 342;

// ceil(log2(5^e)), or 1 for e = 0.
constexpr int32_t powerOfFiveBits(int32_t e) {
    return int32_t(((uint32_t(e) * 1217359u) >> 19) + 1);
}
// floor(log10(2^e)) and floor(log10(5^e)).
constexpr uint32_t log10OfPowerOfTwo(int32_t e) {
    return (uint32_t(e) * 78913u) >> 18;
}
constexpr uint32_t log10OfPowerOfFive(int32_t e) {
    return (uint32_t(e) * 732923u) >> 20;
}

// A multi-word integer just wide enough for 5^341 and twice it, for building the
// tables at compile time. Only the words up to `used` take part, to keep the work of
// the compiler small.
struct TableInteger {
    static constexpr int32_t kWords = 14;
    uint64_t words[kWords] = {};
    int32_t used = 1;

    constexpr void multiplyBy(uint64_t factor) {
        uint128 carry = 0;
        for (int32_t i = 0; i < used; ++i) {
            carry += uint128(words[i]) * factor;
            words[i] = uint64_t(carry);
            carry >>= 64;
        }
        if (carry != 0) words[used++] = uint64_t(carry);
    }
    constexpr void doubleIt() {
        if (words[used - 1] >> 63) ++used;
        for (int32_t i = used - 1; i > 0; --i) words[i] = (words[i] << 1) | (words[i - 1] >> 63);
        words[0] <<= 1;
    }
    constexpr bool atLeast(const TableInteger& other) const {
        if (used != other.used) return used > other.used;
        for (int32_t i = used - 1; i >= 0; --i) {
            if (words[i] != other.words[i]) return words[i] > other.words[i];
        }
        return true;
    }
    // For a value at least as large as `other`.
    constexpr void subtract(const TableInteger& other) {
        uint64_t borrow = 0;
        for (int32_t i = 0; i < used; ++i) {
            const uint64_t subtrahend = i < other.used ? other.words[i] : 0;
            const uint64_t difference = words[i] - subtrahend - borrow;
            borrow = (words[i] < subtrahend || (words[i] == subtrahend && borrow)) ? 1 : 0;
            words[i] = difference;
        }
        while (used > 1 && words[used - 1] == 0) --used;
    }
    constexpr void setBit(int32_t bit) {
        words[bit / 64] |= uint64_t(1) << (bit % 64);
        if (bit / 64 + 1 > used) used = bit / 64 + 1;
    }
    // The 64 bits from `shift` upwards; a negative shift reads the value shifted left.
    constexpr uint64_t wordAt(int32_t shift) const {
        const auto wordFrom = [this](int32_t index) { return index >= 0 && index < used ? words[index] : 0; };
        const int32_t index = shift >= 0 ? shift / 64 : -((-shift + 63) / 64);
        const int32_t offset = shift - index * 64;
        if (offset == 0) return wordFrom(index);
        return (wordFrom(index) >> offset) | (wordFrom(index + 1) << (64 - offset));
    }
};

struct Split {
    uint64_t low;
    uint64_t high;
};

struct PowerTables {
    Split powers[kTableSize];    // the top kPowerBits bits of 5^i, cut
    Split inverses[kTableSize];  // floor(2^(bits(5^i) - 1 + kPowerBits) / 5^i) + 1
};

constexpr PowerTables makePowerTables() {
    PowerTables tables{};
    TableInteger power;
    power.words[0] = 1;
    for (int32_t i = 0; i < kTableSize; ++i) {
        const int32_t bits = powerOfFiveBits(i);
        const int32_t shift = bits - kPowerBits;
        tables.powers[i] = {power.wordAt(shift), power.wordAt(shift + 64)};

        // 2^(bits - 1) x 2^kPowerBits divided by 5^i one quotient bit at a time.
        TableInteger remainder;
        remainder.setBit(bits - 1);
        uint128 quotient = 0;
        for (int32_t step = 0; step <= kPowerBits; ++step) {
            if (step > 0) remainder.doubleIt();
            quotient <<= 1;
            if (remainder.atLeast(power)) {
                remainder.subtract(power);
                quotient |= 1;
            }
        }
        quotient += 1;
        tables.inverses[i] = {uint64_t(quotient), uint64_t(quotient >> 64)};
        power.multiplyBy(5);
    }
    return tables;
}

constexpr PowerTables kTables = makePowerTables();

// (m x multiplier) >> shift, for a shift of 64 or more.
inline uint64_t multiplyShift(uint64_t m, const Split& multiplier, int32_t shift) {
    const uint128 low = uint128(m) * multiplier.low;
    const uint128 high = uint128(m) * multiplier.high;
    return uint64_t(((low >> 64) + high) >> (shift - 64));
}

inline uint32_t powerOfFiveFactor(uint64_t value) {
    uint32_t count = 0;
    while (value % 5 == 0) {
        value /= 5;
        ++count;
    }
    return count;
}

inline bool isMultipleOfPowerOfFive(uint64_t value, uint32_t exponent) {
    return powerOfFiveFactor(value) >= exponent;
}

inline int32_t decimalLength(uint64_t value) {
    int32_t length = 1;
    for (uint64_t bound = 10; length < 20 && value >= bound; bound *= 10) ++length;
    return length;
}

}  // namespace

ShortestDigits::ShortestDigits(double value) {
    assert(std::isfinite(value) && value > 0);
    // value = mantissa x 2^exponent with bit 52 of the mantissa set.
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const int32_t biasedExponent = int32_t(bits >> 52) & 0x7FF;
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    int32_t exponent;
    if (biasedExponent == 0) {
        const int32_t shift = std::countl_zero(mantissa) - 11;
        mantissa <<= shift;
        exponent = -1074 - shift;
    } else {
        mantissa |= uint64_t(1) << 52;
        exponent = biasedExponent - 1075;
    }

    // Four times the value and the half-way points, so that all three are integers:
    // the upper one 2 above, the lower one 2 below, or 1 below at a power of two,
    // whose lower neighbour is half as far away.
    const int32_t e2 = exponent - 2;
    const bool boundsReadBack = (mantissa & 1) == 0;
    const uint64_t middle = 4 * mantissa;
    const uint32_t lowerGapShift = mantissa != (uint64_t(1) << 52) ? 1 : 0;
    const uint64_t upper = middle + 2;
    const uint64_t lower = middle - 1 - lowerGapShift;

    // Step 1: the three in decimal, value x 10^-e10 for each, cut to integers.
    uint64_t vr, vp, vm;
    int32_t e10;
    // The lower end is exactly a decimal of the digits kept so far and may be taken.
    // The middle's own exactness does not matter: the tie it allows goes up, as a rest
    // above one half does.
    bool vmIsTrailingZeros = false;
    if (e2 >= 0) {
        const uint32_t q = log10OfPowerOfTwo(e2) - (e2 > 3);
        e10 = int32_t(q);
        const int32_t k = kPowerBits + powerOfFiveBits(int32_t(q)) - 1;
        const int32_t shift = -e2 + int32_t(q) + k;
        const Split& multiplier = kTables.inverses[q];
        vr = multiplyShift(middle, multiplier, shift);
        vp = multiplyShift(upper, multiplier, shift);
        vm = multiplyShift(lower, multiplier, shift);
        // At most one of the three is a multiple of 5; an exact upper end that may not
        // be taken is stepped below.
        if (q <= 21 && middle % 5 != 0) {
            if (boundsReadBack) {
                vmIsTrailingZeros = isMultipleOfPowerOfFive(lower, q);
            } else {
                vp -= isMultipleOfPowerOfFive(upper, q);
            }
        }
    } else {
        const uint32_t q = log10OfPowerOfFive(-e2) - (-e2 > 1);
        e10 = int32_t(q) + e2;
        const int32_t i = -e2 - int32_t(q);
        const int32_t k = powerOfFiveBits(i) - kPowerBits;
        const int32_t shift = int32_t(q) - k;
        assert(i < kTableSize);
        const Split& multiplier = kTables.powers[i];
        vr = multiplyShift(middle, multiplier, shift);
        vp = multiplyShift(upper, multiplier, shift);
        vm = multiplyShift(lower, multiplier, shift);
        if (q <= 1) {
            // The lower end has a trailing zero bit exactly when it lies 2 below; the
            // upper end always has one.
            if (boundsReadBack) {
                vmIsTrailingZeros = lowerGapShift == 1;
            } else {
                --vp;
            }
        }
    }

    // Step 2: drop digits while the ends still differ above them.
    int32_t removed = 0;
    uint32_t lastRemovedDigit = 0;
    const auto dropDigits = [&](uint64_t divisor, int32_t digitCount) {
        lastRemovedDigit = uint32_t(vr % divisor / (divisor / 10));
        vr /= divisor;
        vp /= divisor;
        vm /= divisor;
        removed += digitCount;
    };
    uint64_t output;
    if (!vmIsTrailingZeros) {
        // Most values lose two digits or more.
        if (vp / 100 > vm / 100) dropDigits(100, 2);
        while (vp / 10 > vm / 10) dropDigits(10, 1);
        output = vr + (vr == vm || lastRemovedDigit >= 5);
    } else {
        while (vp / 10 > vm / 10) {
            vmIsTrailingZeros &= vm % 10 == 0;
            dropDigits(10, 1);
        }
        // An exact lower end that may be taken loses its zeros too.
        if (vmIsTrailingZeros) {
            while (vm % 10 == 0) dropDigits(10, 1);
        }
        output = vr + ((vr == vm && (!boundsReadBack || !vmIsTrailingZeros)) || lastRemovedDigit >= 5);
    }

    count = decimalLength(output);
    base10Exp = e10 + removed + count;
    for (int32_t i = count - 1; i >= 0; --i) {
        digits[i] = uint8_t(output % 10);
        output /= 10;
    }
}

}  // namespace Quenvar
