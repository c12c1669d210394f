#pragma once
// Every clock the engine reads goes through one source. The system source reads the
// operating system's clocks; a virtual source moves only when told to, so tests run
// timers, time-outs and the frame loop on virtual time. Wall-clock and monotonic time
// of a virtual source advance together.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Zunder {

class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Wall-clock time since 1970 in microseconds.
    virtual int64_t wallMicros() = 0;
    // Monotonic time in nanoseconds from an arbitrary origin.
    virtual uint64_t monotonicNanos() = 0;
    // Blocks the calling thread until this clock has moved on by `nanos`.
    virtual void sleepFor(uint64_t nanos) = 0;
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
};

class VirtualClock final : public ClockSource {
public:
    explicit VirtualClock(int64_t wallMicrosAtStart = 1'700'000'000'000'000);

    int64_t wallMicros() override;
    uint64_t monotonicNanos() override;
    void sleepFor(uint64_t nanos) override;

    // Moves time on and wakes every sleeper whose time has come.
    void advance(uint64_t nanos);
    // Waits (in real time) until at least `count` threads sleep on this clock with a
    // wake-up time still ahead.
    void waitForSleepers(uint32_t count);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int64_t m_wallAtStart;
    uint64_t m_now = 0;
    std::vector<uint64_t> m_wakeTimes;  // one per sleeping thread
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
