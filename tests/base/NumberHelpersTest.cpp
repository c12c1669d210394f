/*
 * Checks the number helpers against tables of worked cases, with most of the attention on values
 * where ordinary comparison misleads: NaNs of several bit patterns, both zeros, infinities and the
 * ends of the integer ranges. NaN results are tested through their bits or isNaN, since == is
 * false for them, and the sign of a zero through signbit.
 */
#include "base/math/NumberHelpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Zunder {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kQuietNaN = std::numeric_limits<double>::quiet_NaN();
const double kSignallingNaN = std::numeric_limits<double>::signaling_NaN();
// A NaN with the sign bit set and a payload of 1, so a classifier that compared against one fixed
// pattern would miss it.
const double kNegativeNaN = std::bit_cast<double>(uint64_t(0xFFF8000000000001));

TEST(NumberHelpers, EngineNaNHasEveryBitButTheSign) {
    EXPECT_EQ(std::bit_cast<uint64_t>(getNaN()), 0x7FFFFFFFFFFFFFFFu);
    EXPECT_TRUE(std::isinf(getInfinity()));
    EXPECT_GT(getInfinity(), 0);
}

TEST(NumberHelpers, ClassifiesSpecialValuesByTheirBits) {
    struct Case {
        double value;
        int infinite;
        bool nan;
    };
    // The largest finite double and the smallest denormal lie right beside infinity and zero, so a
    // test of the exponent bits that is off by one shows up here. The infinity result also carries
    // the sign: 1, -1 or 0.
    for (auto [value, infinite, nan] : {Case{kInf, 1, false},
                                        {-kInf, -1, false},
                                        {getNaN(), 0, true},
                                        {kQuietNaN, 0, true},
                                        {kSignallingNaN, 0, true},
                                        {kNegativeNaN, 0, true},
                                        {0.0, 0, false},
                                        {-0.0, 0, false},
                                        {std::numeric_limits<double>::max(), 0, false},
                                        {std::numeric_limits<double>::denorm_min(), 0, false},
                                        {-1.5, 0, false}}) {
        EXPECT_EQ(isInfinite(value), infinite) << value;
        EXPECT_EQ(isNaN(value), nan) << value;
    }
}

TEST(NumberHelpers, SameNumberIsIEEEEquality) {
    struct Case {
        double a;
        double b;
        bool same;
    };
    // 1.5000000000000002 is the next double above 1.5, so the last case shows that the comparison
    // has no tolerance.
    for (auto [a, b, same] : {Case{getNaN(), getNaN(), false},
                              {kQuietNaN, 1.0, false},
                              {1.0, kNegativeNaN, false},
                              {0.0, -0.0, true},
                              {kInf, -kInf, false},
                              {kInf, kInf, true},
                              {-kInf, -kInf, true},
                              {1.5, 1.5, true},
                              {1.5, 1.5000000000000002, false}})
        EXPECT_EQ(sameNumber(a, b), same) << a << " " << b;
}

TEST(NumberHelpers, SafeFmodGivesTheEngineNaNForAZeroDivisor) {
    // Both zeros count as a zero divisor, and the result must be the very bit pattern of getNaN,
    // not just some NaN.
    for (double y : {0.0, -0.0}) EXPECT_EQ(std::bit_cast<uint64_t>(safeFmod(5, y)), 0x7FFFFFFFFFFFFFFFu) << y;
    struct Case {
        double x;
        double y;
        double remainder;
    };
    // The remainder takes the sign of the dividend, not of the divisor: -5.5 = -2*2 - 1.5, while
    // 5.5 = -2*-2 + 1.5. A finite value is left whole by an infinite divisor.
    for (auto [x, y, remainder] : {Case{5.5, 2, 1.5}, {-5.5, 2, -1.5}, {5.5, -2, 1.5}, {1, kInf, 1}})
        EXPECT_EQ(safeFmod(x, y), remainder) << x << " % " << y;
    EXPECT_TRUE(isNaN(safeFmod(kInf, 2)));
    EXPECT_TRUE(isNaN(safeFmod(getNaN(), 2)));
}

TEST(NumberHelpers, TruncateRoundsTowardZero) {
    struct Case {
        double value;
        double truncated;
    };
    // 1e300 is beyond every built-in integer type, so truncating through an integer conversion
    // could not return it.
    for (auto [value, truncated] :
         {Case{-2.7, -2}, {2.7, 2}, {-0.5, 0}, {3, 3}, {-3, -3}, {1e300, 1e300}, {-kInf, -kInf}})
        EXPECT_EQ(truncateDouble(value), truncated) << value;
    // The table accepts either zero for -0.5, because -0.0 == 0. This line requires the negative
    // one.
    EXPECT_TRUE(std::signbit(truncateDouble(-0.5)));
    EXPECT_TRUE(isNaN(truncateDouble(getNaN())));
}

TEST(NumberHelpers, RoundHalfUpRoundsTiesTowardPlusInfinity) {
    struct Case {
        double value;
        double rounded;
    };
    // Ties go up, not away from zero: -2.5 becomes -2 while 2.5 becomes 3. -2.6 is not a tie and
    // goes to its nearest integer, -3.
    for (auto [value, rounded] : {Case{-2.5, -2}, {2.5, 3}, {-2.6, -3}, {0.49, 0}, {-0.5, 0}, {7, 7}})
        EXPECT_EQ(roundHalfUp(value), rounded) << value;
}

TEST(NumberHelpers, NoiseHashMatchesWorkedValues) {
    // Worked through the three scrambling steps in 32-bit arithmetic.
    struct Case {
        int32_t x;
        int32_t hash;
    };
    // The inputs include 0, its two neighbours and both ends of the range. Hashes may be negative,
    // so a caller wanting an index has to deal with the sign.
    for (auto [x, hash] : {Case{0, 1235843709},
                           {1, -288242957},
                           {-1, -524010894},
                           {12345, -104729739},
                           {std::numeric_limits<int32_t>::max(), -1550080524},
                           {std::numeric_limits<int32_t>::min(), 1284888316}})
        EXPECT_EQ(hashNoise32(x), hash) << x;
}

TEST(NumberHelpers, NextPowerOfTwoIsAtLeastTwo) {
    struct Case {
        uint32_t n;
        uint32_t power;
    };
    // A power of two from 2 up is returned unchanged, and 3 gives 4. Above 2^31 the next power
    // would be 2^32, which does not fit in 32 bits, so the result is 0 and a caller must be ready
    // for that.
    for (auto [n, power] : {Case{0, 2},
                            {1, 2},
                            {2, 2},
                            {3, 4},
                            {4, 4},
                            {5, 8},
                            {1025, 2048},
                            {1u << 30, 1u << 30},
                            {(1u << 30) + 1, 1u << 31},
                            {1u << 31, 1u << 31},
                            {(1u << 31) + 1, 0},
                            {0xFFFFFFFF, 0}})
        EXPECT_EQ(nextPowerOfTwo(n), power) << n;
}

}  // namespace
}  // namespace Zunder
