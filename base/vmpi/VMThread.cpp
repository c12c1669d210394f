#include "base/vmpi/VMThread.h"

#include <atomic>
#include <cstdio>

#include "base/memory/VMPIMemory.h"
#include "base/platform/GCThreadLocal.h"
#include "base/vmpi/SafepointManager.h"

namespace Zunder {

namespace {

std::atomic<uint32_t> s_threadCounter{0};

// The thread-local slot of the current VM thread, made before first use and deleted at
// process exit.
GCThreadLocal<VMThread*>& currentThreadSlot() {
    static GCThreadLocal<VMThread*> slot;
    return slot;
}
// Made by a static initialiser, so the slot exists before any thread starts.
[[maybe_unused]] GCThreadLocal<VMThread*>& s_currentThreadSlotAtStart = currentThreadSlot();

class ThreadAttributes {
public:
    ThreadAttributes() { m_ready = vmpiThreadAttrInit(&m_attributes); }
    ~ThreadAttributes() {
        if (m_ready) pthread_attr_destroy(&m_attributes);
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
    bool ready() const { return m_ready; }
    pthread_attr_t* get() { return &m_attributes; }

private:
    pthread_attr_t m_attributes;
    bool m_ready;
};

}  // namespace

VMThread::VMThread(Runnable* runnable) : m_runnable(runnable) {
    const int32_t number = int32_t(s_threadCounter.fetch_add(1) + 1);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Thread-%d", number);
    m_name = buffer;
}

VMThread::~VMThread() {
    SafepointAwareLocker locker(m_monitor.mutex());
    // The entry routine touches this object until it has published the end of the
    // body, and a joiner until it has left `join`.
    while (m_state == kRunning || m_joinWaiters != 0) safepointAwareWait(m_monitor);
}

bool VMThread::start() {
    ThreadAttributes attributes;
    if (!attributes.ready() || !vmpiThreadAttrSetStackSize(attributes.get(), kStackSize)) return false;
    return startWithAttributes(attributes.get());
}

bool VMThread::startWithAttributes(const pthread_attr_t* attributes) {
    // The new thread synchronises on this lock first, so it sees the running state.
    SafepointAwareLocker locker(m_monitor.mutex());
    if (m_state != kNotStarted) return false;
    if (!vmpiThreadCreate(&m_handle, attributes, &VMThread::entry, this)) return false;
    m_state = kRunning;
    return true;
}

void* VMThread::entry(void* argument) {
    auto* thread = static_cast<VMThread*>(argument);
    currentThreadSlot().set(thread);
    thread->m_monitor.lock();
    thread->m_monitor.unlock();

    thread->m_runnable->run();

    // The last use of the object: once the lock is released, the destructor may run.
    thread->m_monitor.lock();
    vmpiThreadDetach(thread->m_handle);
    thread->m_state = kFinished;
    thread->m_monitor.notifyAll();
    thread->m_monitor.unlock();
    return nullptr;
}

void VMThread::join() {
    SafepointAwareLocker locker(m_monitor.mutex());
    // A thread that never started has no body to wait for.
    if (m_state != kRunning) return;

    // Lowers the count also when the wait ends by an exception, and tells a waiting
    // destructor that the last joiner has left.
    struct JoinWaiter {
        VMThread* thread;
        explicit JoinWaiter(VMThread* t) : thread(t) { ++thread->m_joinWaiters; }
        ~JoinWaiter() {
            if (--thread->m_joinWaiters == 0) thread->m_monitor.notifyAll();
        }
    } waiter(this);
    while (m_state == kRunning) safepointAwareWait(m_monitor);
}

void VMThread::setName(const char* name) {
    SafepointAwareLocker locker(m_monitor.mutex());
    m_name = name ? name : "";
}

std::string VMThread::name() {
    SafepointAwareLocker locker(m_monitor.mutex());
    return m_name;
}

VMThread::State VMThread::state() {
    SafepointAwareLocker locker(m_monitor.mutex());
    return m_state;
}

VMThread* VMThread::current() {
    return currentThreadSlot().get();
}

}  // namespace Zunder
