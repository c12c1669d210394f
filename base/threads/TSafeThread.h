#pragma once
// An engine thread. Its life: constructed (not running) -> started (`running`; the
// function runs) -> exit requested (the function is expected to notice
// `isExitRequested` and return) -> finished (`running` and `exitRequested` false again,
// so the object may be started anew). A start that finds the exit already requested
// runs nothing. Threads are detached; `waitForExit` waits for `running` to drop.
//
// The function runs inside a heap entry frame and a free quarantine, so an
// out-of-memory abort unwinds it cleanly; when the memory manager refuses entry the
// function is not run and the thread finishes at once.
//
// The flags, the suspension protocol and the thread-list link live in a state record
// that the object and its running thread share, each holding one reference. The
// destructor waits at most 2000 ms; a thread still running then keeps the record alive
// and finishes its own bookkeeping on it alone, never on the destroyed object, and the
// destructor removes the object from its thread list itself. The function must not
// touch the thread object after that: it may be gone.

#include <cstdint>

#include <pthread.h>

namespace Zunder {

class ThreadList;
struct TSafeThreadState;

using ThreadFunction = void (*)(void* argument);

class TSafeThread {
public:
    // Kinds chosen by owners; the thread does not interpret them.
    static constexpr uint32_t kBackgroundKind = 98;
    static constexpr uint32_t kAgentMessageKind = 99;

    // Scheduling modes of `start`. Only the elevated mode changes anything.
    static constexpr int kSchedulingNormal = 0;
    static constexpr int kSchedulingElevated = 2;

    static constexpr uint32_t kNameCapacity = 128;  // names keep at most 127 characters
    static constexpr uint32_t kDestructorWaitMillis = 2000;
    static constexpr uint32_t kExitPollMillis = 20;

    explicit TSafeThread(uint32_t kind = 0);
    ~TSafeThread();
    TSafeThread(const TSafeThread&) = delete;
    TSafeThread& operator=(const TSafeThread&) = delete;

    // Starts `function(argument)` on a new thread named `name` (null: unnamed),
    // registered in `list` when one is given; true when the thread was created. Nothing
    // starts when the exit is already requested, when the thread is still running, when
    // the list is full or when the system cannot create the thread: false then. A thread
    // that was created may have finished by the time `start` answers, so `isRunning`
    // afterwards does not tell whether it started.
    bool start(ThreadFunction function, void* argument, int schedulingMode, const char* name,
               ThreadList* list);

    bool isRunning() const;
    bool isExitRequested() const;
    // Requests the exit and waits until the thread has finished, at most
    // `timeoutMillis`, checking every 20 ms. True when it is not running (at once,
    // without requesting anything, for a thread that is not running).
    bool waitForExit(uint32_t timeoutMillis);
    // Cancels a started thread (nothing when it was never started).
    void cancel();

    // Suspension: another thread marks, the thread itself stops at its next
    // `checkSuspend` until `resume`.
    void markForSuspend();
    void resume();
    void checkSuspend();

    uint32_t kind() const { return m_kind; }
    const char* name() const;
    ThreadList* threadList() const;

private:
    uint32_t m_kind;
    TSafeThreadState* m_state;
};

}  // namespace Zunder
