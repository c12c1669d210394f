#pragma once
// Mach absolute time over the clock source: nanoseconds of its monotonic time, with a
// time base of 1/1.

#include <cstdint>

namespace host {

struct mach_timebase_info_data_t {
    uint32_t numer;
    uint32_t denom;
};

uint64_t mach_absolute_time();
int mach_timebase_info(mach_timebase_info_data_t* info);

}  // namespace host
