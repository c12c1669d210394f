#pragma once
// Helpers for tests of parking threads: a wait for a condition that another thread
// brings about, a pause that lets other threads run, and a scope that binds the calling
// thread to one processor. None of them sleeps; a wait that never comes true fails
// after a generous real-time bound instead of hanging.

#include <chrono>
#include <thread>

#include <pthread.h>
#include <sched.h>

namespace Zunder {
namespace {

// True once `condition` holds; false when it did not within 10 s.
template <typename Condition>
bool waitUntil(Condition condition) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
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
