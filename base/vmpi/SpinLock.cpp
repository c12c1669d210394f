/*
 * Handles the lock's slow paths: first-use thread tokens and back-off between attempts.
 */
#include "base/vmpi/SpinLock.h"

#include <sched.h>

namespace Zunder {

uint64_t SpinLock::assignThreadToken() {
    // Starts at 1 because holder 0 means unlocked.
    static std::atomic<uint64_t> nextToken{1};
    t_threadToken = nextToken.fetch_add(1, std::memory_order_relaxed);
    return t_threadToken;
}

void SpinLock::pause(uint32_t spins) {
    if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else {
        // Lets a preempted holder run and unlock.
        sched_yield();
    }
}

}  // namespace Zunder
