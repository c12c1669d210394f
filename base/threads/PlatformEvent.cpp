#include "base/threads/PlatformEvent.h"

#include "base/memory/VMPIMemory.h"
#include "base/vmpi/ClockSource.h"

namespace Zunder {

PlatformEvent::~PlatformEvent() {
    destroy();
}

bool PlatformEvent::init(void* owner) {
    destroy();
    m_owner = owner;
    m_signalled.store(false, std::memory_order_relaxed);
    if (!vmpiCondVarInit(&m_condition)) return false;
    if (pthread_mutex_init(&m_mutex, nullptr) != 0) {
        pthread_cond_destroy(&m_condition);
        return false;
    }
    m_created = true;
    return true;
}

void PlatformEvent::destroy() {
    if (!m_created) return;
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
    m_created = false;
}

void PlatformEvent::signal() {
    if (!m_created) return;
    pthread_mutex_lock(&m_mutex);
    m_signalled.store(true, std::memory_order_release);
    pthread_mutex_unlock(&m_mutex);
    pthread_cond_signal(&m_condition);
}

void PlatformEvent::reset() {
    m_signalled.store(false, std::memory_order_release);
}

bool PlatformEvent::wait(uint32_t timeoutMillis) {
    if (!m_created) return true;
    pthread_mutex_lock(&m_mutex);
    if (timeoutMillis == kWaitForever) {
        while (!m_signalled.load(std::memory_order_acquire)) pthread_cond_wait(&m_condition, &m_mutex);
    } else {
        // The deadline is monotonic time, so changes of the wall clock neither stretch
        // nor cut the wait.
        ClockSource& clock = clockSource();
        const uint64_t deadline = clock.monotonicNanos() + uint64_t(timeoutMillis) * 1'000'000u;
        while (!m_signalled.load(std::memory_order_acquire)) {
            const uint64_t now = clock.monotonicNanos();
            TimedWaitResult result = now >= deadline
                                         ? TimedWaitResult::kTimedOut
                                         : clock.timedWait(&m_condition, &m_mutex, deadline - now);
            // A failed wait is no signal: the event stays as it is and the waiter is
            // told it did not get one.
            if (result != TimedWaitResult::kWoken) {
                pthread_mutex_unlock(&m_mutex);
                return true;
            }
        }
    }
    m_signalled.store(false, std::memory_order_release);
    pthread_mutex_unlock(&m_mutex);
    return false;
}

}  // namespace Zunder
