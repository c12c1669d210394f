#pragma once
// Clocks derived from the machine's absolute time, which here is the monotonic time of
// the engine's clock source, counted in nanoseconds; the media clock is the same time
// in microseconds, and wall-clock time is the clock source's. The millisecond clock
// counted from the player's start is `platformTimerMillis` (base/platform/PlatformTimer.h).
// Callable from any thread.

#include <cstdint>

namespace Zunder {

// Ticks of the absolute time per nanosecond; computed once per process.
double ticksPerNanosecond();
// The absolute time in whole sixtieths of a second, rounded down.
uint64_t uptimeTicks60();

// The media clock in whole microseconds, from the clock's own origin.
uint64_t platformMediaTimeMicros();
// Wall-clock milliseconds since 1970-01-01, with the fraction.
double platformUTCMillis();
// The local time zone's standard offset from UTC at `timeMillis` (ms since 1970), in
// milliseconds: the daylight-saving shift of that moment is taken out. 0 when the
// system has no time zone for that time.
double platformLocalTimeZoneOffset(double timeMillis);
// 3,600,000 when the local time zone observes daylight-saving time at `timeMillis`,
// else 0.
double platformDaylightSavingOffset(double timeMillis);

}  // namespace Zunder
