#pragma once
// The engine's recursive lock: a critical section over a recursive POSIX mutex. The
// mutex exists only between `initMutex` and `destroyMutex`; while it does not, `lock`
// and `unlock` do nothing, so a section whose mutex could not be made never blocks.
// The destructor leaves the mutex alone: owners destroy it first with `destroyMutex`.
// Take it through `CriticalSection::enter` or a `CriticalSectionLocker`, so that an
// out-of-memory abort releases it.

#include <pthread.h>

#include "base/memory/CriticalSection.h"

namespace Zunder {

class PlatformCriticalSection : public CriticalSection {
public:
    PlatformCriticalSection() = default;
    ~PlatformCriticalSection() override = default;
    PlatformCriticalSection(const PlatformCriticalSection&) = delete;
    PlatformCriticalSection& operator=(const PlatformCriticalSection&) = delete;

    // Creates the recursive mutex; answers the POSIX result (0 on success).
    int initMutex();
    // Destroys the mutex unless another thread still holds it (then it is left as it
    // is); the section counts as uncreated afterwards in either case.
    void destroyMutex();

    void lock() override;
    void unlock() override;

    bool created() const { return m_created; }
    // For condition waits; meaningful only while `created`.
    pthread_mutex_t* nativeMutex() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
    bool m_created = false;
};

}  // namespace Zunder
