#pragma once
// A VM thread: a POSIX thread with a 2 MB stack that runs a runnable's body once, and
// a numbered name ("Thread-1", "Thread-2", ... from one process-wide counter).
// State goes 0 (constructed) -> 1 (started) -> 2 (body returned). Every field is read
// and written under the thread's monitor. The object is never freed while its thread
// may still use it: the destructor blocks until the body has returned and every `join`
// has left. Locks and waits here are safepoint-aware, so a registered thread that
// starts, joins or destroys a VM thread counts as parked while it blocks.

#include <cstdint>
#include <string>

#include <pthread.h>

#include "base/vmpi/WaitNotifyMonitor.h"

namespace Zunder {

// The body of a VM thread.
class Runnable {
public:
    virtual void run() = 0;

protected:
    ~Runnable() = default;
};

class VMThread {
public:
    static constexpr size_t kStackSize = 0x200000;

    enum State : int32_t { kNotStarted = 0, kRunning = 1, kFinished = 2 };

    // Takes the next thread number; the runnable must outlive the body's run.
    explicit VMThread(Runnable* runnable);
    // Blocks until the body has returned and no thread is in `join`.
    virtual ~VMThread();
    VMThread(const VMThread&) = delete;
    VMThread& operator=(const VMThread&) = delete;

    // Starts the thread with a 2 MB stack; false when it was started before or the
    // system could not create it.
    bool start();
    bool startWithAttributes(const pthread_attr_t* attributes);
    // Returns when the body has returned (at once for a thread that never started).
    void join();

    void setName(const char* name);
    std::string name();
    State state();
    WaitNotifyMonitor& monitor() { return m_monitor; }

    // Answers its argument unchanged.
    static VMThread* identity(VMThread* thread) { return thread; }
    // The VM thread running the calling code, or null on other threads.
    static VMThread* current();

private:
    static void* entry(void* argument);

    Runnable* m_runnable;
    std::string m_name;
    pthread_t m_handle{};
    State m_state = kNotStarted;
    WaitNotifyMonitor m_monitor;
    int32_t m_joinWaiters = 0;
};

}  // namespace Zunder
