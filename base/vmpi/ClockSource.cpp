#include "vmpi/ClockSource.h"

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

ClockSource& clockSource() { return *s_source.load(std::memory_order_acquire); }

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
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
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
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_now >= wakeTime; });
    m_wakeTimes.erase(std::find(m_wakeTimes.begin(), m_wakeTimes.end(), wakeTime));
}

void VirtualClock::advance(uint64_t nanos) {
    std::lock_guard lock(m_mutex);
    m_now += nanos;
    m_changed.notify_all();
}

void VirtualClock::waitForSleepers(uint32_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] {
        return uint32_t(std::count_if(m_wakeTimes.begin(), m_wakeTimes.end(),
                                      [&](uint64_t wakeTime) { return wakeTime > m_now; })) >= count;
    });
}

}  // namespace Zunder
