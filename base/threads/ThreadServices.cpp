/*
 * Sleeping follows the installed clock source, virtual or real, while yielding goes straight to
 * the system scheduler.
 */
#include "base/threads/ThreadServices.h"

#include <sched.h>

#include "base/vmpi/ClockSource.h"

namespace Zunder {

void platformSleepMillis(int32_t millis) {
    if (millis <= 0) return;
    clockSource().sleepFor(uint64_t(millis) * 1'000'000u);
}

void platformYieldThread() {
    sched_yield();
}

}  // namespace Zunder
