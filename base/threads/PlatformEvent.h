#pragma once
// An auto-reset event: `signal` sets it and wakes one waiter; a wait that finds it set
// clears it. Signals do not count: two signals before one wait satisfy that wait only.
// `signalled` changes only under the event's mutex, except in `reset`; it is atomic so
// that `reset` needs no lock. Timed waits follow the engine's clock source.

#include <atomic>
#include <cstdint>

#include <pthread.h>

namespace Zunder {

class PlatformEvent {
public:
    static constexpr uint32_t kWaitForever = 0xFFFFFFFF;

    PlatformEvent() = default;
    // Destroys the condition and mutex when `destroy` has not.
    ~PlatformEvent();
    PlatformEvent(const PlatformEvent&) = delete;
    PlatformEvent& operator=(const PlatformEvent&) = delete;

    // Creates the condition and the mutex, unsignalled; false when either failed.
    bool init(void* owner);
    void destroy();

    void signal();
    void reset();
    // Waits until signalled or until `timeoutMillis` have passed (kWaitForever: no
    // limit). True when it returns without the signal (time-out, or a failed wait);
    // false when it took the signal, which it clears.
    bool wait(uint32_t timeoutMillis);

    void* owner() const { return m_owner; }
    bool isSignalled() const { return m_signalled.load(std::memory_order_acquire); }

private:
    void* m_owner = nullptr;
    pthread_cond_t m_condition;
    pthread_mutex_t m_mutex;
    std::atomic<bool> m_signalled{false};
    bool m_created = false;
};

}  // namespace Zunder
