#pragma once
// The platform's millisecond clock: milliseconds of the media clock
// (`platformMediaTimeMicros`, the engine's monotonic clock source in whole
// microseconds) since the start that `platformTimerInit` records, wrapped into
// [0, 2^31). Before a start is recorded it counts from the media clock's own origin.
// Callable from any thread.

#include <cstdint>

namespace Zunder {

// Records the start once; later calls leave it alone.
void platformTimerInit();
uint32_t platformTimerMillis();

}  // namespace Zunder
