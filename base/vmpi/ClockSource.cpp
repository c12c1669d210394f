/*
 * Supplies time, sleeps and timed waits through one replaceable source: the system's clocks by
 * default, or a virtual clock whose time moves only in `advance`. Virtual sleepers and timed
 * waiters record their wake times and block. `advance` waits until no hold is left, moves the
 * time, then wakes sleepers through the clock's own condition and timed waiters through theirs. A
 * driving thread can call `waitForSleepers` first, so that the threads it means to wake are
 * already registered.
 */
#include "base/vmpi/ClockSource.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include <sys/time.h>

namespace Zunder {

namespace {
SystemClock s_systemClock;
std::atomic<ClockSource*> s_source{&s_systemClock};
}  // namespace

ClockSource& clockSource() {
    return *s_source.load(std::memory_order_acquire);
}

// Null brings the system clock back. The source is not owned, so it must outlive its use by any
// thread.
void setClockSource(ClockSource* source) {
    s_source.store(source ? source : &s_systemClock, std::memory_order_release);
}

int64_t SystemClock::wallMicros() {
    timeval now;
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1'000'000 + now.tv_usec;
}

uint64_t SystemClock::monotonicNanos() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

void SystemClock::sleepFor(uint64_t nanos) {
    timespec remaining{time_t(nanos / 1'000'000'000u), long(nanos % 1'000'000'000u)};
    // A signal ends the sleep early and leaves the rest in `remaining`, so the loop sleeps only
    // that.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

TimedWaitResult SystemClock::timedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t nanos) {
    // Linux has no relative timed wait: the deadline is absolute on the condition's
    // monotonic clock. Longer than a century counts as a century, so the seconds
    // cannot overflow.
    constexpr uint64_t kLongestWait = uint64_t(100) * 365 * 24 * 3600 * 1'000'000'000u;
    nanos = std::min(nanos, kLongestWait);
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += time_t(nanos / 1'000'000'000u);
    deadline.tv_nsec += long(nanos % 1'000'000'000u);
    // Nanoseconds must stay below one second: 700'000'000 + 600'000'000 carries into one more
    // second and 300'000'000.
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    const int result = pthread_cond_timedwait(condition, mutex, &deadline);
    if (result == 0) return TimedWaitResult::kWoken;
    return result == ETIMEDOUT ? TimedWaitResult::kTimedOut : TimedWaitResult::kFailed;
}

VirtualClock::VirtualClock(int64_t wallMicrosAtStart) : m_wallAtStart(wallMicrosAtStart) {}

int64_t VirtualClock::wallMicros() {
    std::lock_guard lock(m_mutex);
    return m_wallAtStart + int64_t(m_now / 1000);
}

uint64_t VirtualClock::monotonicNanos() {
    std::lock_guard lock(m_mutex);
    return m_now;
}

void VirtualClock::sleepFor(uint64_t nanos) {
    std::unique_lock lock(m_mutex);
    const uint64_t wakeTime = m_now + nanos;
    m_wakeTimes.push_back(wakeTime);
    // Wakes `waitForSleepers`, which counts the entry just added.
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_now >= wakeTime; });
    // Sleepers may share a wake time; one equal entry goes for each of them.
    m_wakeTimes.erase(std::find(m_wakeTimes.begin(), m_wakeTimes.end(), wakeTime));
}

TimedWaitResult VirtualClock::timedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t nanos) {
    TimedWaiter waiter{condition, mutex, 0};
    {
        std::lock_guard lock(m_mutex);
        waiter.deadline = nanos > UINT64_MAX - m_now ? UINT64_MAX : m_now + nanos;
        // A zero wait ends here, with the caller's mutex never let go.
        if (waiter.deadline <= m_now) return TimedWaitResult::kTimedOut;
        // Registered while the caller still holds `mutex`: `advance` cannot take it,
        // and so cannot broadcast, before this thread waits.
        m_timedWaiters.push_back(&waiter);
        m_wakeTimes.push_back(waiter.deadline);
        m_changed.notify_all();
    }
    const int result = pthread_cond_wait(condition, mutex);
    std::unique_lock lock(m_mutex);
    // `waiter` lives on this stack and `advance` keeps a pointer to it while the flag is set, so
    // this call must not return before the flag drops.
    const bool wasBeingWoken = waiter.beingWoken;
    if (wasBeingWoken) {
        // `advance` is about to take the mutex for its broadcast: let it, so that the
        // caller may destroy condition and mutex as soon as this returns.
        pthread_mutex_unlock(mutex);
        m_changed.wait(lock, [&] { return !waiter.beingWoken; });
    }
    m_timedWaiters.erase(std::find(m_timedWaiters.begin(), m_timedWaiters.end(), &waiter));
    m_wakeTimes.erase(std::find(m_wakeTimes.begin(), m_wakeTimes.end(), waiter.deadline));
    // The time decides, not the waker: a signal noticed once the deadline has passed still counts
    // as a time-out.
    const bool timedOut = m_now >= waiter.deadline;
    // The clock's lock goes first, because the order everywhere is the caller's mutex, then the
    // clock's.
    lock.unlock();
    if (wasBeingWoken) pthread_mutex_lock(mutex);
    if (result != 0) return TimedWaitResult::kFailed;
    return timedOut ? TimedWaitResult::kTimedOut : TimedWaitResult::kWoken;
}

void VirtualClock::hold() {
    std::lock_guard lock(m_mutex);
    ++m_holds;
}

void VirtualClock::release() {
    std::lock_guard lock(m_mutex);
    // A surplus release is ignored, so the count cannot wrap below zero.
    if (m_holds > 0) --m_holds;
    m_changed.notify_all();
}

bool VirtualClock::isHeld() {
    std::lock_guard lock(m_mutex);
    return m_holds > 0;
}

void VirtualClock::advance(uint64_t nanos) {
    std::vector<TimedWaiter*> due;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_holds == 0; });
        m_now += nanos;
        for (TimedWaiter* waiter : m_timedWaiters) {
            // A waiter already marked belongs to another `advance` call, which broadcasts for it
            // and clears its flag.
            if (!waiter->beingWoken && waiter->deadline <= m_now) {
                waiter->beingWoken = true;
                due.push_back(waiter);
            }
        }
        m_changed.notify_all();
    }
    if (due.empty()) return;
    // Outside the clock's own lock: a waiter takes its mutex before the clock's.
    for (TimedWaiter* waiter : due) {
        // Getting this mutex proves the waiter has begun waiting, so the broadcast cannot come too
        // early and be lost.
        pthread_mutex_lock(waiter->mutex);
        pthread_cond_broadcast(waiter->condition);
        pthread_mutex_unlock(waiter->mutex);
    }
    std::lock_guard lock(m_mutex);
    for (TimedWaiter* waiter : due) waiter->beingWoken = false;
    m_changed.notify_all();
}

void VirtualClock::waitForSleepers(uint32_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] {
        // Entries already due but not yet erased do not count: at time 100, wake times 100 and 250
        // make one sleeper.
        return uint32_t(std::count_if(m_wakeTimes.begin(), m_wakeTimes.end(),
                                      [&](uint64_t wakeTime) { return wakeTime > m_now; })) >= count;
    });
}

}  // namespace Zunder
