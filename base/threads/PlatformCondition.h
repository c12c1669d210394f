#pragma once
// A condition variable used with the mutex of a `PlatformCriticalSection`. Timed waits
// follow the engine's clock source, so tests run them on virtual time. The waiter
// holds the section exactly once: a recursive hold below it would stay taken while
// the thread waits. Its hold should not be counted for the out-of-memory abort
// (`lock` rather than `CriticalSection::enter`): the count belongs to the section, not
// to a thread, and the wait lets other threads take the section meanwhile.

#include <cstdint>

#include <pthread.h>

#include "base/threads/PlatformCriticalSection.h"

namespace Zunder {

class PlatformCondition {
public:
    static constexpr uint32_t kWaitForever = 0xFFFFFFFF;

    PlatformCondition();
    ~PlatformCondition();
    PlatformCondition(const PlatformCondition&) = delete;
    PlatformCondition& operator=(const PlatformCondition&) = delete;

    // Waits once for a signal, at most `timeoutMillis` (kWaitForever: no limit). False
    // only when the time ran out; a wake-up may be spurious, so the caller checks its
    // own state again.
    bool wait(PlatformCriticalSection* section, uint32_t timeoutMillis);
    void signal();
    void broadcast();

private:
    pthread_cond_t m_condition;
    bool m_created;
};

}  // namespace Zunder
