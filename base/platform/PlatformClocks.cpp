#include "base/platform/PlatformClocks.h"

#include <atomic>
#include <cmath>
#include <ctime>

#include "base/vmpi/ClockSource.h"
#include "base/vmpi/VMPI.h"

namespace Zunder {

namespace {

// The clock source's timebase: one tick per nanosecond.
constexpr double kTimebaseNumerator = 1.0;
constexpr double kTimebaseDenominator = 1.0;

// 60 per second is 3 per 50 ms.
constexpr uint64_t kNanosecondsPerThreeSixtieths = 50'000'000;

// Times outside this range (about three million years either side of 1970) have no
// local time worth asking for, and would not fit the system's time type.
constexpr double kLargestLocalTimeMillis = 1e20;

bool hasLocalTime(double timeMillis) {
    return std::isfinite(timeMillis) && std::fabs(timeMillis) < kLargestLocalTimeMillis;
}

}  // namespace

double ticksPerNanosecond() {
    // Zero means not yet computed; racing threads store the same value.
    static std::atomic<double> cached{0.0};
    double value = cached.load(std::memory_order_relaxed);
    if (value == 0.0) {
        value = kTimebaseDenominator / kTimebaseNumerator;
        cached.store(value, std::memory_order_relaxed);
    }
    return value;
}

uint64_t uptimeTicks60() {
    const uint64_t ticks = clockSource().monotonicNanos();
    const double perNanosecond = ticksPerNanosecond();
    const uint64_t nanos = perNanosecond == 1.0 ? ticks : uint64_t(double(ticks) / perNanosecond);
    // In integers: scaling by 6e-8 in doubles turns a whole second into 59.999... sixtieths.
    return nanos / kNanosecondsPerThreeSixtieths * 3 +
           nanos % kNanosecondsPerThreeSixtieths * 3 / kNanosecondsPerThreeSixtieths;
}

uint64_t platformMediaTimeMicros() {
    return clockSource().monotonicNanos() / 1000;
}

double platformUTCMillis() {
    return double(clockSource().wallMicros()) / 1000.0;
}

double platformDaylightSavingOffset(double timeMillis) {
    if (!hasLocalTime(timeMillis)) return 0;
    return vmpiDaylightSavingsOffset(timeMillis);
}

double platformLocalTimeZoneOffset(double timeMillis) {
    if (!hasLocalTime(timeMillis)) return 0;
    const time_t seconds = time_t(std::floor(timeMillis / 1000.0));
    tm local;
    if (!localtime_r(&seconds, &local)) return 0;
    return double(local.tm_gmtoff) * 1000.0 - platformDaylightSavingOffset(timeMillis);
}

}  // namespace Zunder
