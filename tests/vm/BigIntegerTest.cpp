/*
 * Checks BigInteger against the compiler's 128-bit integers and doubles, drawing random operands
 * from fixed seeds. fromWide and toWide carry values between the two kinds, so many tests compute
 * a result both ways and compare. Where values outgrow 128 bits, the tests start from a known
 * answer, such as a chosen quotient and remainder, or look at single words and bit lengths. Word 0
 * is the least significant. The last test expects the process to end when a number outgrows
 * kMaxWords.
 */
#include "vm/conversion/BigInteger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>

namespace Quenvar {
namespace {

using uint128_t = unsigned __int128;

BigInteger fromWide(uint128_t value) {
    BigInteger number;
    number.setFromInteger(uint64_t(value >> 64));
    number.shiftLeft(64);
    BigInteger low;
    low.setFromInteger(uint64_t(value));
    number.addMagnitude(low);
    return number;
}

// Holds for at most four words. A longer number fails the expectation, but the loop still runs and
// shifts the upper words out.
uint128_t toWide(const BigInteger& number) {
    EXPECT_LE(number.wordCount(), 4);
    uint128_t value = 0;
    for (int32_t i = number.wordCount() - 1; i >= 0; --i) value = (value << 32) | number.word(i);
    return value;
}

// Most significant word first, as written.
BigInteger fromWords(std::initializer_list<uint32_t> words) {
    BigInteger number;
    number.setFromInteger(0);
    for (uint32_t word : words) {
        number.shiftLeft(32);
        // A factor of 1 makes this a plain addition, so each round computes number * 2^32 + word;
        // {1, 0, 0} becomes 2^64.
        number.multiplyAndAdd(1, word);
    }
    return number;
}

BigInteger randomNumber(std::mt19937_64& random, int32_t words) {
    BigInteger number;
    number.setFromInteger(0);
    for (int32_t i = 0; i < words; ++i) {
        number.shiftLeft(32);
        number.multiplyAndAdd(1, uint32_t(random()));
    }
    return number;
}

uint128_t randomWide(std::mt19937_64& random, int32_t bits) {
    const uint128_t value = (uint128_t(random()) << 64) | random();
    // A shift by the full 128 bits is undefined, so that width skips the mask.
    return bits >= 128 ? value : value & ((uint128_t(1) << bits) - 1);
}

TEST(BigInteger, ZeroIsOneWordOfZero) {
    BigInteger number;
    EXPECT_TRUE(number.isZero());
    EXPECT_EQ(number.wordCount(), 1);
    number = fromWords({5, 0, 0});
    number.subtractMagnitude(fromWords({5, 0, 0}));
    EXPECT_TRUE(number.isZero());
    EXPECT_EQ(number.wordCount(), 1);
    number.shiftLeft(100);
    EXPECT_TRUE(number.isZero());
    number.multiplyAndAdd(0, 0);
    EXPECT_EQ(number.wordCount(), 1);
    EXPECT_EQ(number.bitLength(), 0);
}

TEST(BigInteger, ArithmeticAgreesWithWideIntegers) {
    std::mt19937_64 random(1);
    for (int i = 0; i < 3000; ++i) {
        // At most 96 bits each, so a * factor + addend stays below 2^128 and the wide result never
        // wraps.
        const uint128_t a = randomWide(random, 1 + int32_t(random() % 96));
        const uint128_t b = randomWide(random, 1 + int32_t(random() % 96));
        const uint32_t factor = uint32_t(random());
        const uint32_t addend = uint32_t(random());
        // At most 26, which keeps a << shift within 122 bits; three times that, 78, carries the
        // right shift across word borders.
        const int32_t shift = int32_t(random() % 27);

        BigInteger number = fromWide(a);
        EXPECT_EQ(toWide(number), a);
        number.multiplyAndAdd(factor, addend);
        EXPECT_EQ(toWide(number), a * factor + addend);

        number = fromWide(a);
        number.addMagnitude(fromWide(b));
        EXPECT_EQ(toWide(number), a + b);

        number = fromWide(a > b ? a : b);
        number.subtractMagnitude(fromWide(a > b ? b : a));
        EXPECT_EQ(toWide(number), a > b ? a - b : b - a);

        number = fromWide(a);
        number.shiftLeft(shift);
        EXPECT_EQ(toWide(number), a << shift);
        number = fromWide(a);
        number.shiftRight(shift * 3);
        EXPECT_EQ(toWide(number), a >> (shift * 3));

        const uint64_t small = uint64_t(a);
        const uint64_t other = uint64_t(b);
        BigInteger product;
        product.setProduct(fromWide(small), fromWide(other));
        EXPECT_EQ(toWide(product), uint128_t(small) * other);

        const int32_t expected = a < b ? -1 : (a > b ? 1 : 0);
        EXPECT_EQ(fromWide(a).compare(fromWide(b)), expected);
        EXPECT_EQ(fromWide(a).compare(fromWide(a)), 0);
        // a + b needs at most 97 bits, so a c of up to 101 falls on both sides of it. Equality
        // hardly ever comes up at random, so the last check builds it.
        const uint128_t c = randomWide(random, 101);
        const int32_t sumExpected = a + b < c ? -1 : (a + b > c ? 1 : 0);
        EXPECT_EQ(fromWide(a).compareSum(fromWide(b), fromWide(c)), sumExpected);
        EXPECT_EQ(fromWide(a).compareSum(fromWide(b), fromWide(a + b)), 0);
    }
}

TEST(BigInteger, CompareSumCountsTheCarryOutOfTheTopWord) {
    // 2^64 - 1 plus 1 is exactly 2^64, a number one word longer than either addend. Without the
    // carry out of the top word the sum would look like 0 and compare as smaller.
    const BigInteger allOnes = fromWords({0xFFFFFFFF, 0xFFFFFFFF});
    EXPECT_EQ(allOnes.compareSum(fromWords({1}), fromWords({1, 0, 0})), 0);
    EXPECT_EQ(allOnes.compareSum(fromWords({2}), fromWords({1, 0, 0})), 1);
    EXPECT_EQ(allOnes.compareSum(fromWords({0}), fromWords({1, 0, 0})), -1);
}

TEST(BigInteger, ShiftsAcrossManyWords) {
    BigInteger number;
    number.setFromInteger(0x8000000000000001u);
    // 100 words and 5 bits: bit 0 lands on bit 5 of word 100, and bit 63 on bit 68 counted from
    // there, which is bit 4 of word 102.
    number.shiftLeft(32 * 100 + 5);
    EXPECT_EQ(number.wordCount(), 103);
    EXPECT_EQ(number.bitLength(), 64 + 3205);
    EXPECT_EQ(number.word(100), 1u << 5);
    EXPECT_EQ(number.word(102), 1u << 4);
    number.shiftRight(32 * 100 + 5);
    EXPECT_EQ(toWide(number), uint128_t(0x8000000000000001u));
    number.shiftRight(64);
    EXPECT_TRUE(number.isZero());
}

TEST(BigInteger, ToDoubleRoundsToNearestEven) {
    constexpr uint128_t two53 = uint128_t(1) << 53;
    struct Case {
        uint128_t value;
        double result;
    };
    // 2^53 + 1 lies halfway between two doubles and goes down to the even 2^53, while 2^53 + 3
    // goes up to 2^53 + 4. The fifth case is such a tie plus one far lower bit, which must push it
    // up. All ones carries through the whole mantissa to 2^128.
    for (auto [value, result] : {Case{0, 0.0},
                                 {1, 1.0},
                                 {two53 + 1, 9007199254740992.0},
                                 {two53 + 3, 9007199254740996.0},
                                 {((two53 + 1) << 10) + 1, std::ldexp(double(two53 + 2), 10)},
                                 {~uint128_t(0), std::ldexp(1.0, 128)},
                                 {(two53 - 1) << 70, std::ldexp(double(two53 - 1), 70)}}) {
        EXPECT_EQ(fromWide(value).toDouble(), result);
    }
    std::mt19937_64 random(2);
    for (int i = 0; i < 5000; ++i) {
        const uint128_t value = randomWide(random, 1 + int32_t(random() % 128));
        EXPECT_EQ(fromWide(value).toDouble(), double(value));
    }

    // Around the top of the double range: half an ulp above the largest double is a tie
    // that rounds to the even 2^1024, which is out of range.
    BigInteger largest;
    largest.setFromDouble(std::numeric_limits<double>::max());
    EXPECT_EQ(largest.toDouble(), std::numeric_limits<double>::max());
    BigInteger halfUlp;
    halfUlp.setFromInteger(1);
    // The largest double is 2^1024 - 2^971, so its last place is worth 2^971 and half of it 2^970.
    halfUlp.shiftLeft(970);
    BigInteger justBelowTie = largest;
    justBelowTie.addMagnitude(halfUlp);
    justBelowTie.subtractMagnitude(fromWords({1}));
    EXPECT_EQ(justBelowTie.toDouble(), std::numeric_limits<double>::max());
    largest.addMagnitude(halfUlp);
    EXPECT_EQ(largest.toDouble(), std::numeric_limits<double>::infinity());
    largest.shiftLeft(2000);
    EXPECT_EQ(largest.toDouble(), std::numeric_limits<double>::infinity());
}

TEST(BigInteger, SetFromDoubleKeepsTheIntegerPart) {
    struct Case {
        double value;
        uint128_t result;
    };
    for (auto [value, result] : {Case{0.0, 0},
                                 {0.9, 0},
                                 {2.5, 2},
                                 {4294967296.75, uint128_t(1) << 32},
                                 {std::ldexp(1.0, 100), uint128_t(1) << 100},
                                 {1e30, uint128_t(1000000000000000019884624838656.0)}}) {
        BigInteger number;
        number.setFromDouble(value);
        EXPECT_EQ(toWide(number), result) << value;
    }
    std::mt19937_64 random(3);
    for (int i = 0; i < 2000; ++i) {
        // 52 random bits over 2^52 give a factor in [1, 2), and the exponent stays at most 1023,
        // so the value is finite and its integer part is at least 1.
        const double value =
            std::ldexp(1 + double(random() >> 12) / 4503599627370496.0, int32_t(random() % 1024));
        BigInteger number;
        number.setFromDouble(value);
        EXPECT_EQ(number.toDouble(), std::floor(value));
        EXPECT_EQ(number.bitLength(), std::ilogb(value) + 1);
    }
}

TEST(BigInteger, CopyWordsTakesARangeAndTrims) {
    // Counted from the low end the words are 4, 5, 6, 0, 7. Start 1 and count 2 thus take 5 and 6;
    // start 3 takes 0 and 7 and then two zeros, which are trimmed.
    const BigInteger number = fromWords({7, 0, 6, 5, 4});
    BigInteger part;
    part.copyWords(number, 1, 2);
    EXPECT_EQ(toWide(part), (uint128_t(6) << 32) | 5);
    part.copyWords(number, 3, 4);  // words past the end read as 0
    EXPECT_EQ(toWide(part), uint128_t(7) << 32);
    part.copyWords(number, 5, 3);
    EXPECT_TRUE(part.isZero());
    part.copyWords(number, 0, 5);
    EXPECT_EQ(part.compare(number), 0);
    part.copyWords(number, 2, 0);
    EXPECT_TRUE(part.isZero());
}

TEST(BigInteger, DigitDivisionLeavesTheRemainder) {
    std::mt19937_64 random(4);
    for (int i = 0; i < 4000; ++i) {
        const int32_t words = 1 + int32_t(random() % 40);
        BigInteger divisor = randomNumber(random, words);
        // Top words that strain the estimate: tiny, full, or anything.
        switch (random() % 3) {
            case 0:
                // Leaves only the top one to three bits, which go back up as a top word of at most
                // 7 over zero words. They can all be 0, hence the check for zero below.
                divisor.shiftRight(32 * (words - 1) + 31 - int32_t(random() % 3));
                divisor.shiftLeft(32 * (words - 1));
                break;
            case 1:
                divisor.addMagnitude(fromWords({1}));
                break;
            default:
                break;
        }
        if (divisor.isZero()) divisor.setFromInteger(1);
        // One word longer than the divisor at first, then shifted down until it is smaller, as a
        // remainder must be. One time in four it becomes divisor - 1, the largest allowed.
        BigInteger remainder = randomNumber(random, words + 1);
        while (remainder.compare(divisor) >= 0) remainder.shiftRight(1 + int32_t(random() % 8));
        if (random() % 4 == 0) remainder = divisor, remainder.subtractMagnitude(fromWords({1}));

        const uint32_t quotient = uint32_t(random() % 10);
        BigInteger dividend = divisor;
        dividend.multiplyAndAdd(quotient, 0);
        dividend.addMagnitude(remainder);

        // dividend is divisor * quotient + remainder, so the call has one right answer: it returns
        // the digit and leaves the remainder in dividend.
        EXPECT_EQ(dividend.divideWithDigitQuotient(divisor), quotient);
        EXPECT_EQ(dividend.compare(remainder), 0);
    }
}

TEST(BigIntegerDeathTest, GrowingPastTheWordLimitStopsTheProcess) {
    BigInteger number;
    number.setFromInteger(0xFFFFFFFFu);
    // Puts a full word in the last place, so one more bit needs a word too many. EXPECT_DEATH runs
    // its statement in a child process, so number is unchanged here and serves every check.
    number.shiftLeft(32 * (BigInteger::kMaxWords - 1));
    EXPECT_EQ(number.wordCount(), BigInteger::kMaxWords);
    EXPECT_DEATH(number.shiftLeft(1), "");
    EXPECT_DEATH(number.multiplyAndAdd(2, 0), "");
    EXPECT_DEATH(number.addMagnitude(number), "");
    BigInteger product;
    EXPECT_DEATH(product.setProduct(number, fromWords({1, 0})), "");
}

}  // namespace
}  // namespace Quenvar
