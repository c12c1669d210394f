#include "base/math/NumberHelpers.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace Zunder {

namespace {
constexpr uint64_t kExponentBits = 0x7FF0000000000000;
constexpr uint64_t kMantissaBits = 0x000FFFFFFFFFFFFF;
constexpr uint64_t kSignBit = 0x8000000000000000;

// x ^ (x << 13) - (x >> 21), with an arithmetic right shift and 32-bit wrap-around.
uint32_t scramble(uint32_t x) {
    return (x ^ (x << 13)) - uint32_t(int32_t(x) >> 21);
}
}  // namespace

int isInfinite(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    if ((bits & ~kSignBit) != kExponentBits) return 0;
    return (bits & kSignBit) ? -1 : 1;
}

bool isNaN(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    return (bits & kExponentBits) == kExponentBits && (bits & kMantissaBits) != 0;
}

bool sameNumber(double a, double b) {
    return !isNaN(a) && !isNaN(b) && a == b;
}

double safeFmod(double x, double y) {
    if (y == 0) return getNaN();
    return std::fmod(x, y);
}

double truncateDouble(double value) {
    return value < 0 ? -std::floor(-value) : std::floor(value);
}

double roundHalfUp(double value) {
    return std::floor(value + 0.5);
}

int32_t hashNoise32(int32_t input) {
    uint32_t x = scramble(uint32_t(input));
    x = ((((x * x * 15731u) + 789221u) * x + 1376312589u) & 0x7FFFFFFFu) + x;
    return int32_t(scramble(x));
}

uint32_t nextPowerOfTwo(uint32_t n) {
    if (n <= 2) return 2;
    if (n > 0x80000000u) return 0;
    return std::bit_ceil(n);
}

}  // namespace Zunder
