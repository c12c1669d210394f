/*
 * Carries out rounded division, multiplication and square roots on fixed-point integers, plus
 * small area, box and bitmap helpers. The divisions work on unsigned 64-bit magnitudes, put the
 * sign back at the end and clamp to 32 bits, and a zero divisor gives an extreme value instead of
 * trapping. Two rounding rules coexist: roundedDivide and fixMulDiv send exact halves toward +∞,
 * while wideDivRound, and fracDiv through it, sends them away from zero, so they are not
 * interchangeable for negative values.
 */
#include "text/layout/fonts/FixedPoint.h"

#include <cstdlib>

namespace coreplayer {

namespace {

int32_t saturate(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// (a × unit) / b with halves toward +∞, saturated.
int32_t roundedDivide(int32_t a, int32_t b, int64_t unit) {
    if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
    bool negative = (a < 0) != (b < 0);
    // Widened before taking the magnitude, because that of INT32_MIN does not fit in 32 bits.
    uint64_t magnitudeA = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(a)));
    uint64_t magnitudeB = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(b)));
    // The bias is half the divisor, made just too small for exact halves when the result is
    // negative. With unit 2048 and b = 4096, a = 1 gives (2048 + 2048) / 4096 = 1 and a = -1 gives
    // (2048 + 2047) / 4096 = 0.
    uint64_t q =
        (magnitudeA * static_cast<uint64_t>(unit) + ((magnitudeB - (negative ? 1 : 0)) >> 1)) / magnitudeB;
    // From here on q fits in an int32_t, so the cast and the negation cannot overflow.
    if (q >= (uint64_t{1} << 31)) return negative ? INT32_MIN : INT32_MAX;
    return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

}  // namespace

int32_t fixDiv16(int32_t a, int32_t b) {
    return roundedDivide(a, b, 65536);
}

int32_t div2048(int32_t a, int32_t b) {
    return roundedDivide(a, b, 2048);
}

int32_t fixMulDiv(int32_t a, int32_t b, int32_t c) {
    int64_t p = int64_t{a} * b;
    if (c == 0) return p < 0 ? INT32_MIN : INT32_MAX;
    if (p == 0) return 0;
    bool same = (p < 0) == (c < 0) || p == 0;
    uint64_t magnitudeP = p < 0 ? static_cast<uint64_t>(-p) : static_cast<uint64_t>(p);
    uint64_t magnitudeC = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(c)));
    // Same bias as in roundedDivide. The product's magnitude is at most 2^62, so adding half the
    // divisor cannot overflow.
    uint64_t q = (magnitudeP + ((magnitudeC - (same ? 0 : 1)) >> 1)) / magnitudeC;
    if (q >= (uint64_t{1} << 31)) return same ? INT32_MAX : INT32_MIN;
    return same ? static_cast<int32_t>(q) : -static_cast<int32_t>(q);
}

int32_t fracMul(int32_t a, int32_t b) {
    return saturate((int64_t{a} * b + 0x20000000) >> 30);
}

int32_t fracDiv(int32_t a, int32_t b) {
    if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
    // At most 2^61 in magnitude, which stays under the 2^62 limit of wideDivRound.
    int64_t numerator = int64_t{a} * kFracOne;
    return wideDivRound(numerator, b);
}

namespace {

// floor(√value) by the bit-serial method.
uint64_t integerSqrt(uint64_t value) {
    uint64_t root = 0;
    // Starts at the largest power of four in 64 bits and drops to the largest one not above the
    // value. For 10 it starts at 4: root becomes 4 with 6 left, then 3 with 1 left, and 3 is
    // returned.
    uint64_t bit = uint64_t{1} << 62;
    while (bit > value) bit >>= 2;
    while (bit) {
        if (value >= root + bit) {
            value -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}

// round(√value): the floor plus one when value lies above root² + root.
uint64_t roundedSqrt(uint64_t value) {
    uint64_t root = integerSqrt(value);
    // (root + ½)² is root² + root + ¼, so for integers this test is exact: 12 stays at 3 and 13
    // rounds to 4.
    return value > root * root + root ? root + 1 : root;
}

}  // namespace

int32_t fracSqrt(int32_t a) {
    if (a < 0) return INT32_MIN;
    // √(a / 2^30) × 2^30 = √(a × 2^30).
    return saturate(static_cast<int64_t>(roundedSqrt(static_cast<uint64_t>(a) << 30)));
}

int32_t wideDivRound(int64_t numerator, int32_t divisor) {
    constexpr int64_t kBound = int64_t{1} << 62;
    bool negative = (numerator < 0) != (divisor < 0);
    // The bounds are tested before the negation below, which would overflow for INT64_MIN.
    if (numerator >= kBound || numerator <= -kBound || divisor == 0) return negative ? INT32_MIN : INT32_MAX;
    uint64_t magnitudeN = static_cast<uint64_t>(numerator < 0 ? -numerator : numerator);
    uint64_t magnitudeD = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(divisor)));
    // Halves move away from zero: 5 / 2 gives 3 and -5 / 2 gives -3.
    uint64_t q = (magnitudeN + magnitudeD / 2) / magnitudeD;
    return saturate(negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q));
}

int32_t wideSqrt(int64_t value) {
    if (value <= 0) return 0;
    return saturate(static_cast<int64_t>(roundedSqrt(static_cast<uint64_t>(value))));
}

int32_t roundDownToThird(int32_t value) {
    int32_t remainder = value % 3;
    // The % operator truncates toward zero, so -4 leaves -1; adding 3 makes it 2 and the result
    // -6, a true round down.
    if (remainder < 0) remainder += 3;
    return value - remainder;
}

int32_t roundUpToThird(int32_t value) {
    int32_t down = roundDownToThird(value);
    return down == value ? value : down + 3;
}

// Summed over a closed outline this gives twice its signed area: the unit square walked (0,0),
// (1,0), (1,1), (0,1) adds 0, 1, 1 and 0.
void signedAreaAdd(int64_t& accumulator, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The terms reach 2^63 for coordinates at the ends of the range: summed in 128 bits
    // and saturated, so that only the sign of a huge area is kept.
    __int128 sum = static_cast<__int128>(accumulator) + static_cast<__int128>(int64_t{y1} - y0) * x0 -
                   static_cast<__int128>(int64_t{x1} - x0) * y0;
    accumulator = sum > INT64_MAX ? INT64_MAX : sum < INT64_MIN ? INT64_MIN : static_cast<int64_t>(sum);
}

void boxInclude(FontBox& box, int32_t x, int32_t y) {
    if (x < box.xMin) box.xMin = x;
    // Not an else branch: the first point put into an empty box has to set both the minimum and
    // the maximum.
    if (x > box.xMax) box.xMax = x;
    if (y < box.yMin) box.yMin = y;
    if (y > box.yMax) box.yMax = y;
}

void coverageToMono(const uint8_t* coverage, int32_t width, int32_t height, uint8_t* out,
                    uint32_t threshold) {
    int32_t rowBytes = (width + 7) / 8;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = coverage + static_cast<size_t>(y) * width;
        uint8_t* packed = out + static_cast<size_t>(y) * rowBytes;
        // Packed rows never pass the coverage rows they come from, so a row may be read
        // fully into bits before its bytes are stored.
        for (int32_t byte = 0; byte < rowBytes; ++byte) {
            uint8_t bits = 0;
            for (int32_t bit = 0; bit < 8; ++bit) {
                int32_t x = byte * 8 + bit;
                // The width test leaves the padding bits 0. With width 10 a row takes 2 bytes, and
                // pixel 9 is bit 0x40 of the second.
                if (x < width && row[x] >= threshold) bits |= static_cast<uint8_t>(0x80 >> bit);
            }
            packed[byte] = bits;
        }
    }
}

}  // namespace coreplayer
