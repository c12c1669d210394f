#include "vm/conversion/ShortestDigits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "vm/conversion/DigitGenerator.h"

namespace Quenvar {
namespace {

// The digits as text with their exponent, from both sides.
std::string generatorDigits(double value) {
    const std::unique_ptr<DigitGenerator> generator(new DigitGenerator(value, false, 15));
    std::string text;
    for (int32_t digit; (digit = generator->nextDigit()) >= 0;) text += char('0' + digit);
    return text + "e" + std::to_string(generator->base10Exp);
}

std::string shortestDigits(double value) {
    const ShortestDigits shortest(value);
    std::string text;
    for (int32_t i = 0; i < shortest.count; ++i) text += char('0' + shortest.digits[i]);
    return text + "e" + std::to_string(shortest.base10Exp);
}

uint64_t nextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Values of each kind compared in the ordinary run; the disabled long run compares ten
// million of each.
constexpr int64_t kValuesPerKind = 100000;
constexpr int64_t kValuesPerKindInTheLongRun = 10000000;

struct ValueKind {
    const char* name;
    std::function<double(uint64_t& state)> draw;
};

// The double nearest to a decimal text.
double nearest(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// A random decimal of 14 to 17 significant digits, the first one not 0: with a 5
// after it, one digit more than a double's shortest text ever needs.
std::string randomDigits(uint64_t& state) {
    const int32_t count = 14 + int32_t(nextRandom(state) % 4);
    std::string digits(1, char('1' + nextRandom(state) % 9));
    for (int32_t i = 1; i < count; ++i) digits += char('0' + nextRandom(state) % 10);
    return digits;
}

// Kinds that reach every branch: any bit pattern, subnormals (whose gaps are those of
// a 53-bit mantissa), integers past 2^31 and past 2^53, everyday values as texts and
// results show them, values next to powers of ten, and values next to ties: half-way
// decimals (a digit run ending in 5) read to their nearest double and its neighbours,
// where the rest after the last digit kept is within a hair of one half.
const ValueKind kKinds[] = {
    {"any bit pattern", [](uint64_t& state) { return std::bit_cast<double>(nextRandom(state) >> 1); }},
    {"subnormal", [](uint64_t& state) { return std::bit_cast<double>(nextRandom(state) >> 12); }},
    {"integer past 2^31",
     [](uint64_t& state) { return double(int64_t(nextRandom(state) >> (11 + nextRandom(state) % 22))); }},
    {"integer past 2^53",
     [](uint64_t& state) {
         return std::ldexp(double(nextRandom(state) >> 11), int(nextRandom(state) % 40));
     }},
    {"short decimal",
     [](uint64_t& state) {
         const uint64_t bits = nextRandom(state);
         return double((bits >> 40) % 100000) / 100 * std::pow(10.0, int32_t(bits % 41) - 20);
     }},
    {"everyday value",
     [](uint64_t& state) {
         const uint64_t bits = nextRandom(state);
         return (1 + std::ldexp(double(bits >> 11), -53)) * std::pow(10.0, int32_t(bits % 21) - 5);
     }},
    {"next to a power of ten",
     [](uint64_t& state) {
         const uint64_t bits = nextRandom(state);
         const double power = std::pow(10.0, int32_t(bits % 617) - 308);
         return std::nextafter(power, (bits >> 32) & 1 ? 0.0 : std::numeric_limits<double>::infinity());
     }},
    {"next to a half-way decimal",
     [](uint64_t& state) {
         const int32_t exponent = int32_t(nextRandom(state) % 630) - 325;
         const double value = nearest(randomDigits(state) + "5e" + std::to_string(exponent));
         const uint64_t side = nextRandom(state) % 3;
         return side == 0 ? value
                          : std::nextafter(value, side == 1 ? 0.0 : std::numeric_limits<double>::infinity());
     }},
};

// Compares the digits of `count` values of every kind; the failures name the first few.
void compareEveryKind(int64_t count) {
    for (const ValueKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        uint64_t state = 0x9E3779B97F4A7C15;
        int64_t differences = 0;
        for (int64_t i = 0; i < count; ++i) {
            const double value = std::fabs(kind.draw(state));
            if (!std::isfinite(value) || value == 0) continue;
            const std::string expected = generatorDigits(value);
            const std::string actual = shortestDigits(value);
            if (actual != expected && ++differences <= 5)
                ADD_FAILURE() << std::hexfloat << value << ": " << actual << " != " << expected;
        }
        EXPECT_EQ(differences, 0);
    }
}

TEST(ShortestDigits, EveryKindOfValueGivesTheGeneratorsDigitsAndExponent) {
    compareEveryKind(kValuesPerKind);
}

// Run with --gtest_also_run_disabled_tests (some minutes).
TEST(ShortestDigits, DISABLED_TenMillionValuesOfEveryKindGiveTheGeneratorsDigitsAndExponent) {
    compareEveryKind(kValuesPerKindInTheLongRun);
}

TEST(ShortestDigits, EveryPowerOfTenAndItsNeighboursGiveTheGeneratorsDigits) {
    for (int32_t exponent = -323; exponent <= 308; ++exponent) {
        const double power = nearest("1e" + std::to_string(exponent));
        for (const double value : {power, std::nextafter(power, 0.0), std::nextafter(power, 2 * power)}) {
            if (!std::isfinite(value) || value == 0) continue;
            ASSERT_EQ(shortestDigits(value), generatorDigits(value)) << value;
        }
    }
}

TEST(ShortestDigits, EveryPowerOfTwoAndItsNeighboursGiveTheGeneratorsDigits) {
    // A power of two has the nearer lower neighbour; the smallest normal and the
    // subnormal powers too, as the gaps are those of a 53-bit mantissa.
    for (int32_t exponent = -1074; exponent <= 1023; ++exponent) {
        const double power = std::ldexp(1.0, exponent);
        for (const double value : {power, std::nextafter(power, 0.0), std::nextafter(power, 2 * power)}) {
            if (!std::isfinite(value) || value == 0) continue;
            ASSERT_EQ(shortestDigits(value), generatorDigits(value)) << value;
        }
    }
}

TEST(ShortestDigits, KnownValuesGiveTheirShortestDigits) {
    const struct {
        double value;
        const char* digits;
    } kCases[] = {
        {0.1, "1e0"},
        {5e-324, "49406564584124654e-323"},  // the subnormal as a 53-bit mantissa
        {std::numeric_limits<double>::max(), "17976931348623157e309"},
        {9007199254740993.0 * 2, "18014398509481984e17"},
        {1.5, "15e1"},
        {123456.789, "123456789e6"},
    };
    for (const auto& c : kCases) EXPECT_EQ(shortestDigits(c.value), c.digits) << c.value;
}

}  // namespace
}  // namespace Quenvar
