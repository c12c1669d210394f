#pragma once
// The processor count and the process's CPU time. The count is asked of the system
// once and cached; tests may put another count in its place.

#include <cstdint>

namespace Zunder {

// The number of processors the calling thread may run on (of those online), at least 1.
uint32_t platformProcessorCount();
// Replaces the cached count (tests run the background pool with 1 and 4 processors);
// 0 asks the system again at the next call.
void setPlatformProcessorCount(uint32_t count);
// The process's user and system CPU time in seconds, divided by the processor count;
// 0 when the system cannot tell.
double platformCpuTimePerProcessor();

}  // namespace Zunder
