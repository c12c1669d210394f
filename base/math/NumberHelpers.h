#pragma once
// The engine's NaN and infinity with their tests, rounding and remainder helpers, an
// integer noise hash and the power of two that sizes tables. The tests read bit
// patterns, so they hold whatever floating-point mode the compiler uses.

#include <bit>
#include <cstdint>
#include <limits>

namespace Zunder {

// Every bit set but the sign: the one NaN the engine produces.
constexpr double getNaN() {
    return std::bit_cast<double>(uint64_t(0x7FFFFFFFFFFFFFFF));
}
constexpr double getInfinity() {
    return std::numeric_limits<double>::infinity();
}

// 1 for +infinity, -1 for -infinity, 0 otherwise.
int isInfinite(double value);
// True when the exponent bits are all set and the mantissa is not zero.
bool isNaN(double value);
// IEEE equality: NaN equals nothing, +0 equals -0.
bool sameNumber(double a, double b);

// fmod(x, y), and the engine's NaN when y is zero of either sign.
double safeFmod(double x, double y);
// Rounds toward zero; NaN stays NaN.
double truncateDouble(double value);
// floor(value + 0.5).
double roundHalfUp(double value);

int32_t hashNoise32(int32_t x);

// The smallest power of two that is at least n, and at least 2; 0 when no 32-bit power
// of two is (n above 2^31).
uint32_t nextPowerOfTwo(uint32_t n);

}  // namespace Zunder
