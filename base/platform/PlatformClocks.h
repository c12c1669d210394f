#pragma once
// Clocks derived from the machine's absolute time, which here is the monotonic time of
// the engine's clock source, counted in nanoseconds.

#include <cstdint>

namespace Zunder {

// Ticks of the absolute time per nanosecond; computed once per process.
double ticksPerNanosecond();
// The absolute time in whole sixtieths of a second, rounded down.
uint64_t uptimeTicks60();

}  // namespace Zunder
