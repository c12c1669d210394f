#pragma once
// A monitor on which a worker's thread blocks in a way that another worker can break.
//
// Every thread that waits on the monitor has a record on its own stack, linked into
// the monitor's list in order of registration; the list and the flags of every record
// change only under the monitor's mutex. A wait ends for one of three reasons and no
// other: a notify chose its record, its time ran out, or its isolate was interrupted.
// `notifyOne` chooses the oldest record that waits for a signal, `notifyAll` every such
// record. Any other wake-up (a broadcast that asks the threads to look at their
// isolates, a spurious wake of the condition variable, the clock's broadcast on
// virtual time) sends the thread back to wait, so an interrupt of one worker never
// ends the wait of another, and a notify is never taken by a thread it did not choose.
// A chosen record that leaves because of an interrupt hands its notify to the next
// waiter.
//
// Lock order: an isolate's interrupt lock before a monitor's mutex. A thread holding a
// monitor's mutex never takes an interrupt lock. Blocking on the mutex or the condition
// parks the thread for safepoints.

#include <atomic>
#include <cstdint>

#include "base/vmpi/WaitNotifyMonitor.h"

namespace Quenvar {

class Isolate;

class InterruptibleMonitor {
public:
    InterruptibleMonitor() = default;
    InterruptibleMonitor(const InterruptibleMonitor&) = delete;
    InterruptibleMonitor& operator=(const InterruptibleMonitor&) = delete;

    // Wakes the oldest waiting thread.
    void notifyOne();
    // Wakes every waiting thread.
    void notifyAll();
    // Makes every waiting thread look at its isolate; only the interrupted ones leave.
    void interruptWaiters();
    // True while a thread is inside a wait; read without the mutex.
    bool hasWaiters() const { return waiterCount() != 0; }
    int32_t waiterCount() const { return m_waiters.load(); }

    Zunder::WaitNotifyMonitor& monitor() { return m_monitor; }

private:
    friend class InterruptibleWait;

    struct WaitRecord {
        WaitRecord* next = nullptr;
        bool waitingForSignal = false;  // inside `wait`, so a notify may choose it
        bool signalled = false;         // chosen by a notify, not yet seen by its thread
    };

    // With the mutex held.
    void append(WaitRecord* record);
    void unlink(WaitRecord* record);
    bool signalOldestWaiter();
    void signalEveryWaiter();

    Zunder::WaitNotifyMonitor m_monitor;
    std::atomic<int32_t> m_waiters{0};
    WaitRecord* m_head = nullptr;
    WaitRecord* m_tail = nullptr;
};

// One thread's registration with a monitor, on that thread's stack. Construction
// enters: it records the monitor as the one the isolate waits on and leaves the caller
// holding the monitor's mutex, so the caller can test its own condition before it
// waits. Destruction (or `leave`) releases the mutex and the registration.
class InterruptibleWait {
public:
    InterruptibleWait(InterruptibleMonitor& monitor, Isolate& isolate);
    ~InterruptibleWait();
    InterruptibleWait(const InterruptibleWait&) = delete;
    InterruptibleWait& operator=(const InterruptibleWait&) = delete;

    void leave();

    // Wakes every other thread waiting on the monitor, each to test its own condition
    // again; for a caller that changed what they wait for while it holds the mutex
    // through this registration.
    void notifyAll() { m_monitor.signalEveryWaiter(); }

    // Waits until notified, interrupted or, unless `timeoutMs` is -1, until the time
    // has run out; `interrupted` and `timedOut` then tell why. An isolate that is
    // interrupted already does not wait at all. Never reports that the caller's
    // condition holds: the caller tests it again.
    void wait(int32_t timeoutMs);
    // Waits until this record is the oldest of the monitor, or the isolate is
    // interrupted, so threads woken together leave in the order they arrived.
    void waitUntilFirstInLine();

    bool isFirstInLine() const { return m_monitor.m_head == &m_record; }
    bool interrupted() const { return m_interrupted; }
    bool timedOut() const { return m_timedOut; }

private:
    bool isolateInterrupted() const;

    InterruptibleMonitor& m_monitor;
    Isolate& m_isolate;
    InterruptibleMonitor::WaitRecord m_record;
    bool m_entered = false;
    bool m_interrupted = false;
    bool m_timedOut = false;
};

}  // namespace Quenvar
