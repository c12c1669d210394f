#pragma once
// Thread-level platform services: sleeping (on the engine's clock source), yielding
// the processor, and full-barrier 32-bit counters.

#include <atomic>
#include <cstdint>

namespace Zunder {

// Sleeps `millis` milliseconds of the clock source; nothing for 0 or less.
void platformSleepMillis(int32_t millis);
void platformYieldThread();

// Full-barrier increment and decrement; both answer the new value.
inline int32_t platformAtomicIncrement(std::atomic<int32_t>* counter) {
    return counter->fetch_add(1, std::memory_order_seq_cst) + 1;
}
inline int32_t platformAtomicDecrement(std::atomic<int32_t>* counter) {
    return counter->fetch_sub(1, std::memory_order_seq_cst) - 1;
}

}  // namespace Zunder
