#pragma once
// Every clock the engine reads goes through one source. The system source reads the
// operating system's clocks; a virtual source moves only when told to, so tests run
// timers, time-outs and the frame loop on virtual time. Wall-clock and monotonic time
// of a virtual source advance together.
//
// Timed condition waits go through the source as well. Conditions waited on this way
// are made with the monotonic clock attribute (vmpiCondVarInit): the system source
// waits for an absolute deadline of CLOCK_MONOTONIC. A virtual source wakes the waiter
// when `advance` passes its deadline; it takes the waiter's mutex before broadcasting,
// and the waiter is registered while it still holds that mutex, so no wake-up is lost.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <pthread.h>

namespace Zunder {

enum class TimedWaitResult {
    kWoken,  // signalled, or a spurious wake-up: the caller checks its state again
    kTimedOut,
    kFailed,  // the system reported an error other than the time-out
};

class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Wall-clock time since 1970 in microseconds.
    virtual int64_t wallMicros() = 0;
    // Monotonic time in nanoseconds from an arbitrary origin.
    virtual uint64_t monotonicNanos() = 0;
    // Blocks the calling thread until this clock has moved on by `nanos`.
    virtual void sleepFor(uint64_t nanos) = 0;
    // Waits on `condition` at most `nanos` of this clock. The caller holds `mutex`
    // (once), which is released during the wait and held again on return.
    virtual TimedWaitResult timedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t nanos) = 0;
};

// The source in use; the system clock unless a test installed another.
ClockSource& clockSource();
// Installs a source (null restores the system clock). The caller keeps ownership and
// must keep it alive until it is replaced.
void setClockSource(ClockSource* source);

class SystemClock final : public ClockSource {
public:
    int64_t wallMicros() override;
    uint64_t monotonicNanos() override;
    void sleepFor(uint64_t nanos) override;
    TimedWaitResult timedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t nanos) override;
};

class VirtualClock final : public ClockSource {
public:
    explicit VirtualClock(int64_t wallMicrosAtStart = 1'700'000'000'000'000);

    int64_t wallMicros() override;
    uint64_t monotonicNanos() override;
    void sleepFor(uint64_t nanos) override;
    TimedWaitResult timedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t nanos) override;

    // Moves time on and wakes every sleeper and timed waiter whose time has come. The
    // caller must not hold the mutex of a timed waiter. While the clock is held it first
    // waits, in real time, for the last hold to go.
    void advance(uint64_t nanos);
    // Work in flight that takes none of this clock's time (a file read on a thread of its
    // own) holds the clock, so that everything it posts is there before time moves on.
    // Each `hold` is ended by one `release`, from any thread.
    void hold();
    void release();
    bool isHeld();
    // Waits (in real time) until at least `count` threads sleep or wait on this clock
    // with a wake-up time still ahead.
    void waitForSleepers(uint32_t count);

private:
    struct TimedWaiter {
        pthread_cond_t* condition;
        pthread_mutex_t* mutex;
        uint64_t deadline;
        bool beingWoken = false;  // `advance` may still use the condition and mutex
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int64_t m_wallAtStart;
    uint64_t m_now = 0;
    std::vector<uint64_t> m_wakeTimes;  // one per sleeping or waiting thread
    std::vector<TimedWaiter*> m_timedWaiters;
    uint32_t m_holds = 0;
};

// Installs a source for the lifetime of a scope.
class ScopedClockSource {
public:
    explicit ScopedClockSource(ClockSource& source) { setClockSource(&source); }
    ~ScopedClockSource() { setClockSource(nullptr); }
    ScopedClockSource(const ScopedClockSource&) = delete;
    ScopedClockSource& operator=(const ScopedClockSource&) = delete;
};

}  // namespace Zunder
