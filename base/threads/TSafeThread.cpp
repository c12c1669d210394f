#include "base/threads/TSafeThread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sched.h>

#include "base/memory/CriticalSection.h"
#include "base/memory/FreeQuarantine.h"
#include "base/memory/GCHeap.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/memory/VMPIMemory.h"
#include "base/threads/LifeEventsLog.h"
#include "base/threads/TMutex.h"
#include "base/threads/ThreadList.h"
#include "base/vmpi/ClockSource.h"

namespace Zunder {

// What the object and its running thread share. `lock` guards `exitRequested`,
// `running`, `threadList` and the start fields; `suspendMutex` guards
// `suspendRequested`. `exitCondition` (with the lock's mutex) is broadcast when
// `running` drops. The record goes when the last of its two holders lets it go.
struct TSafeThreadState {
    TSafeThreadState() {
        pthread_mutex_init(&suspendMutex, nullptr);
        vmpiCondVarInit(&suspendCondition);
        vmpiCondVarInit(&exitCondition);
    }
    ~TSafeThreadState() {
        pthread_cond_destroy(&exitCondition);
        pthread_cond_destroy(&suspendCondition);
        pthread_mutex_destroy(&suspendMutex);
    }

    std::atomic<uint32_t> references{1};
    char name[TSafeThread::kNameCapacity] = {};
    TMutex lock;
    bool exitRequested = false;
    bool running = false;
    ThreadFunction function = nullptr;
    void* argument = nullptr;
    pthread_t handle{};
    bool hasHandle = false;
    pthread_mutex_t suspendMutex;
    pthread_cond_t suspendCondition;
    uint32_t suspendRequested = 0;
    ThreadList* threadList = nullptr;  // the list the thread is registered in
    TSafeThread* owner = nullptr;      // its identity in that list
    pthread_cond_t exitCondition;
};

namespace {

void retainState(TSafeThreadState* state) {
    state->references.fetch_add(1, std::memory_order_relaxed);
}

void releaseState(TSafeThreadState* state) {
    if (state->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete state;
}

// The log shows 32-bit identities.
unsigned callingThreadId() {
    return unsigned(uintptr_t(pthread_self()));
}
unsigned instanceId(const void* instance) {
    return unsigned(uintptr_t(instance));
}

void reportSchedulingFailure(int error) {
    errno = error;
    std::perror("thread_policy_set");
}

// The elevated mode: a fixed-priority (non-timesharing) policy at the highest
// precedence, for the calling thread. Without the privilege for it both steps fail and
// are reported; the thread keeps its scheduling.
void elevateCallingThread() {
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR);
    if (int error = pthread_setschedparam(pthread_self(), SCHED_RR, &parameters))
        reportSchedulingFailure(error);
    if (int error = pthread_setschedprio(pthread_self(), sched_get_priority_max(SCHED_RR)))
        reportSchedulingFailure(error);
}

// Takes the thread out of its list; the lock is held.
void unregisterLocked(TSafeThreadState* state) {
    if (!state->threadList) return;
    state->threadList->remove(state->owner);
    state->threadList = nullptr;
}

void runInHeapFrame(TSafeThreadState* state) {
    if (GCHeap::mustNotEnter()) return;
    HeapEntryFrame frame;
    const auto stackBase = uintptr_t(__builtin_frame_address(0));
    // An out-of-memory abort has unwound the thread's registered objects when `run`
    // answers; the function is over either way.
    frame.run([&] {
        FreeQuarantineScope quarantine(stackBase);
        state->function(state->argument);
    });
}

// The thread's last bookkeeping; it runs on unwinding too, so a cancelled thread
// finishes like any other.
class ThreadFinish {
public:
    explicit ThreadFinish(TSafeThreadState* state) : m_state(state) {}
    ~ThreadFinish() {
        // Locked directly: the thread has left its heap entry frame, and the heap may
        // be going away while a thread that outlived its owner finishes.
        PlatformCriticalSection* section = m_state->lock.section();
        section->lock();
        unregisterLocked(m_state);
        m_state->running = false;
        m_state->exitRequested = false;
        pthread_cond_broadcast(&m_state->exitCondition);
        section->unlock();
        releaseState(m_state);
    }
    ThreadFinish(const ThreadFinish&) = delete;
    ThreadFinish& operator=(const ThreadFinish&) = delete;

private:
    TSafeThreadState* m_state;
};

// Waits for the finish with the lock held.
bool waitForExitLocked(TSafeThreadState* state, uint32_t timeoutMillis) {
    PlatformCriticalSection* section = state->lock.section();
    if (!state->running) return true;
    state->exitRequested = true;
    // Monotonic nanoseconds: a deadline on the wrapping millisecond clock could lie
    // beyond its wrap and never be reached.
    ClockSource& clock = clockSource();
    const uint64_t deadline = clock.monotonicNanos() + uint64_t(timeoutMillis) * 1'000'000u;
    constexpr uint64_t kPollNanos = uint64_t(TSafeThread::kExitPollMillis) * 1'000'000u;
    for (;;) {
        if (!state->running) return true;
        const uint64_t now = clock.monotonicNanos();
        if (now >= deadline) return false;
        const uint64_t slice = std::min(deadline - now, kPollNanos);
        if (section->created()) {
            clock.timedWait(&state->exitCondition, section->nativeMutex(), slice);
        } else {
            clock.sleepFor(slice);
        }
    }
}

void* threadEntry(void* argument) {
    auto* state = static_cast<TSafeThreadState*>(argument);
    ThreadFinish finish(state);
    if (state->name[0]) {
        char systemName[16] = {};  // the system keeps 15 characters
        std::memcpy(systemName, state->name, strnlen(state->name, sizeof systemName - 1));
        pthread_setname_np(pthread_self(), systemName);
    }
    runInHeapFrame(state);
    return nullptr;
}

}  // namespace

TSafeThread::TSafeThread(uint32_t kind) : m_kind(kind), m_state(new TSafeThreadState) {
    m_state->owner = this;
}

TSafeThread::~TSafeThread() {
    waitForExit(kDestructorWaitMillis);
    {
        // A thread still running keeps the record, but its list entry must not outlive
        // this object.
        CriticalSectionLocker locker(m_state->lock.section());
        unregisterLocked(m_state);
        m_state->owner = nullptr;
    }
    releaseState(m_state);
}

bool TSafeThread::start(ThreadFunction function, void* argument, int schedulingMode, const char* name,
                        ThreadList* list) {
    TSafeThreadState* state = m_state;
    CriticalSectionLocker locker(state->lock.section());
    writeLifeEvent("Thread Start: id=%x, instance=%x\n", callingThreadId(), instanceId(this));
    // A second thread on the same record would clear `running` for the first.
    if (state->running) return false;
    state->function = function;
    state->argument = argument;
    bool registered = true;
    if (list) {
        registered = list->add(this);
        if (registered) state->threadList = list;
    }
    const size_t length = name ? strnlen(name, kNameCapacity - 1) : 0;
    std::memcpy(state->name, name ? name : "", length);
    state->name[length] = '\0';

    if (registered && !state->exitRequested) {
        retainState(state);  // the thread's reference
        if (vmpiThreadCreate(&state->handle, nullptr, threadEntry, state)) {
            if (schedulingMode == kSchedulingElevated) elevateCallingThread();
            vmpiThreadDetach(state->handle);
            state->hasHandle = true;
            state->running = true;
            return true;
        }
        releaseState(state);
    }
    state->running = false;
    unregisterLocked(state);
    return false;
}

bool TSafeThread::isRunning() const {
    CriticalSectionLocker locker(m_state->lock.section());
    return m_state->running;
}

bool TSafeThread::isExitRequested() const {
    CriticalSectionLocker locker(m_state->lock.section());
    return m_state->exitRequested;
}

bool TSafeThread::waitForExit(uint32_t timeoutMillis) {
    TSafeThreadState* state = m_state;
    PlatformCriticalSection* section = state->lock.section();
    // Held without counting: the section's hold count is one for all threads, and the
    // condition wait lets the finishing thread in while this thread still holds it.
    // Nothing here can take the out-of-memory abort.
    section->lock();
    const bool stopped = waitForExitLocked(state, timeoutMillis);
    section->unlock();
    return stopped;
}

void TSafeThread::cancel() {
    CriticalSectionLocker locker(m_state->lock.section());
    // Only a thread that has not finished still has a valid handle.
    if (m_state->hasHandle && m_state->running) pthread_cancel(m_state->handle);
}

void TSafeThread::markForSuspend() {
    pthread_mutex_lock(&m_state->suspendMutex);
    writeLifeEvent("Mark thread for suspending: id=%x, instance=%x\n", callingThreadId(), instanceId(this));
    writeLifeEvent("TSafeThread %x: Marked for suspending\n", instanceId(this));
    m_state->suspendRequested = 1;
    pthread_mutex_unlock(&m_state->suspendMutex);
}

void TSafeThread::resume() {
    pthread_mutex_lock(&m_state->suspendMutex);
    m_state->suspendRequested = 0;
    writeLifeEvent("Thread Resumed: id=%x, instance=%x\n", callingThreadId(), instanceId(this));
    pthread_cond_signal(&m_state->suspendCondition);
    pthread_mutex_unlock(&m_state->suspendMutex);
}

void TSafeThread::checkSuspend() {
    pthread_mutex_lock(&m_state->suspendMutex);
    if (m_state->suspendRequested) {
        writeLifeEvent("Thread Suspended: id=%x, instance=%x\n", callingThreadId(), instanceId(this));
        // Until resumed: a spurious wake-up does not end the suspension.
        while (m_state->suspendRequested)
            pthread_cond_wait(&m_state->suspendCondition, &m_state->suspendMutex);
    }
    pthread_mutex_unlock(&m_state->suspendMutex);
}

const char* TSafeThread::name() const {
    return m_state->name;
}

ThreadList* TSafeThread::threadList() const {
    CriticalSectionLocker locker(m_state->lock.section());
    return m_state->threadList;
}

}  // namespace Zunder
