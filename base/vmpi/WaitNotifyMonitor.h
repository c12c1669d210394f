#pragma once
// A monitor: a recursive mutex with one condition variable. A thread may re-enter a
// monitor it holds; `wait` and `timedWait` must be called with the mutex held exactly
// once, since a condition wait releases only one level of a recursive hold. The
// condition waits on the monotonic clock.

#include <cstdint>

#include <pthread.h>

namespace Zunder {

class WaitNotifyMonitor {
public:
    WaitNotifyMonitor();
    virtual ~WaitNotifyMonitor();
    WaitNotifyMonitor(const WaitNotifyMonitor&) = delete;
    WaitNotifyMonitor& operator=(const WaitNotifyMonitor&) = delete;

    void lock();
    bool tryLock();
    void unlock();

    void wait();
    // Waits at most `milliseconds`; true when the wait ended by time-out.
    bool timedWait(int32_t milliseconds);
    void notify();
    void notifyAll();

    pthread_mutex_t& mutex() { return m_mutex; }
    pthread_cond_t& cond() { return m_cond; }

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
};

}  // namespace Zunder
