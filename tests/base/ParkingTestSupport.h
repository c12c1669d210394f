#pragma once
// Helpers for tests of parking threads: a wait for a condition that another thread
// brings about, a pause that lets other threads run, and a scope that binds the calling
// thread to one processor. None of them sleeps. A wait lasts until its event; only one
// that never comes true ends, at a last guard far beyond what starting threads takes on
// a loaded machine, so that it fails instead of hanging.

#include <chrono>
#include <thread>

#include <pthread.h>
#include <sched.h>

namespace Zunder {
namespace {

// The last guard of a wait: minutes, yet short of the test runner's own time limit.
inline constexpr std::chrono::seconds kWaitGuard{120};

// True once `condition` holds; false when it did not within kWaitGuard of `Clock`.
template <typename Clock = std::chrono::steady_clock, typename Condition>
bool waitUntil(Condition condition) {
    const auto giveUp = Clock::now() + kWaitGuard;
    while (!condition()) {
        if (Clock::now() > giveUp) return false;
        std::this_thread::yield();
    }
    return true;
}

// Lets other threads run for a while, so that a fault that lets one of them move on
// shows in the state the test then checks.
inline void letOthersRun() {
    for (int turn = 0; turn < 2000; ++turn) std::this_thread::yield();
}

// Binds the calling thread to the first processor it may run on for the lifetime of a
// scope, so that threads bound this way share one processor.
class OneProcessorScope {
public:
    OneProcessorScope() {
        m_saved = pthread_getaffinity_np(pthread_self(), sizeof m_allowed, &m_allowed) == 0;
        if (!m_saved) return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &m_allowed)) continue;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            pthread_setaffinity_np(pthread_self(), sizeof one, &one);
            return;
        }
    }
    ~OneProcessorScope() {
        if (m_saved) pthread_setaffinity_np(pthread_self(), sizeof m_allowed, &m_allowed);
    }
    OneProcessorScope(const OneProcessorScope&) = delete;
    OneProcessorScope& operator=(const OneProcessorScope&) = delete;

private:
    cpu_set_t m_allowed;
    bool m_saved;
};

}  // namespace
}  // namespace Zunder
