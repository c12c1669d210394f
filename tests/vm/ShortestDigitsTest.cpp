#include "conversion/ShortestDigits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "conversion/DigitGenerator.h"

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

// Values of each kind compared; GLIMMERHOP_SHORTEST_DIGITS_VALUES asks for a longer run.
int64_t valuesPerKind() {
    const char* requested = std::getenv("GLIMMERHOP_SHORTEST_DIGITS_VALUES");
    return requested ? std::atoll(requested) : 100000;
}

struct ValueKind {
    const char* name;
    std::function<double(uint64_t& state)> draw;
};

// Kinds that reach every branch: any bit pattern, subnormals (whose gaps are those of
// a 53-bit mantissa), integers past 2^53 and short decimals, where the rest can be
// exactly one half and the tie goes up, and values next to powers of ten.
const ValueKind kKinds[] = {
    {"any bit pattern", [](uint64_t& state) { return std::bit_cast<double>(nextRandom(state) >> 1); }},
    {"subnormal", [](uint64_t& state) { return std::bit_cast<double>(nextRandom(state) >> 12); }},
    {"integer past 2^53",
     [](uint64_t& state) { return std::ldexp(double(nextRandom(state) >> 11), int(nextRandom(state) % 40)); }},
    {"short decimal",
     [](uint64_t& state) {
         const uint64_t bits = nextRandom(state);
         return double((bits >> 40) % 100000) / 100 * std::pow(10.0, int32_t(bits % 41) - 20);
     }},
    {"next to a power of ten",
     [](uint64_t& state) {
         const uint64_t bits = nextRandom(state);
         const double power = std::pow(10.0, int32_t(bits % 617) - 308);
         return std::nextafter(power, (bits >> 32) & 1 ? 0.0 : std::numeric_limits<double>::infinity());
     }},
};

TEST(ShortestDigits, EveryKindOfValueGivesTheGeneratorsDigitsAndExponent) {
    const int64_t count = valuesPerKind();
    for (const ValueKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        uint64_t state = 0x9E3779B97F4A7C15;
        int64_t differences = 0;
        for (int64_t i = 0; i < count; ++i) {
            const double value = kind.draw(state);
            if (!std::isfinite(value) || value == 0) continue;
            const std::string expected = generatorDigits(value);
            const std::string actual = shortestDigits(value);
            if (actual != expected && ++differences <= 5) ADD_FAILURE() << value << ": " << actual << " != " << expected;
        }
        EXPECT_EQ(differences, 0);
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
