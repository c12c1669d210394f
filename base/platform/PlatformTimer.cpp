#include "base/platform/PlatformTimer.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include "base/platform/PlatformClocks.h"

namespace Zunder {

namespace {
// 0 until recorded; threads may race on the first call, so it is set only from 0.
std::atomic<uint64_t> clockStartMicros{0};

constexpr double kWrap = 2147483648.0;
}  // namespace

void platformTimerInit() {
    uint64_t unset = 0;
    clockStartMicros.compare_exchange_strong(unset, platformMediaTimeMicros());
}

uint32_t platformTimerMillis() {
    // Signed, so that a clock source installed after the start and reading behind it
    // wraps like any other time instead of jumping by 2^64 microseconds.
    const int64_t elapsedMicros = int64_t(platformMediaTimeMicros() - clockStartMicros.load());
    double millis = std::fmod(double(elapsedMicros) * 0.001, kWrap);
    if (millis < 0) millis += kWrap;
    // Rounding up the last fraction below 2^31 wraps to 0 like the rest.
    millis = std::round(millis);
    return millis >= kWrap ? 0 : uint32_t(millis);
}

}  // namespace Zunder
