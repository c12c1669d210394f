#include "vm/workers/InterruptibleMonitor.h"

#include <algorithm>
#include <atomic>

#include "base/vmpi/ClockSource.h"
#include "base/vmpi/SafepointManager.h"
#include "base/vmpi/VMPI.h"
#include "vm/workers/Isolate.h"
#include "vm/workers/WorkerCore.h"

namespace Quenvar {

using Zunder::SafepointAwareLocker;
using Zunder::safepointAwareTimedWait;
using Zunder::SafepointRecord;
using Zunder::WaitNotifyMonitor;

namespace {

int64_t nowMillis() {
    return int64_t(Zunder::clockSource().monotonicNanos() / 1'000'000u);
}

// Counts a thread as inside a wait for the lifetime of a scope.
class WaiterCount {
public:
    explicit WaiterCount(std::atomic<int32_t>& waiters) : m_waiters(waiters) { m_waiters.fetch_add(1); }
    ~WaiterCount() { m_waiters.fetch_sub(1); }
    WaiterCount(const WaiterCount&) = delete;
    WaiterCount& operator=(const WaiterCount&) = delete;

private:
    std::atomic<int32_t>& m_waiters;
};

}  // namespace

void InterruptibleMonitor::append(WaitRecord* record) {
    record->next = nullptr;
    if (m_tail)
        m_tail->next = record;
    else
        m_head = record;
    m_tail = record;
}

void InterruptibleMonitor::unlink(WaitRecord* record) {
    WaitRecord* previous = nullptr;
    for (WaitRecord* current = m_head; current; previous = current, current = current->next) {
        if (current != record) continue;
        (previous ? previous->next : m_head) = current->next;
        if (m_tail == current) m_tail = previous;
        current->next = nullptr;
        return;
    }
}

// Chooses the oldest thread waiting for a signal that has none yet. The record says who
// was chosen, so the wake-up goes to every waiter and the others wait again.
bool InterruptibleMonitor::signalOldestWaiter() {
    for (WaitRecord* record = m_head; record; record = record->next) {
        if (!record->waitingForSignal || record->signalled) continue;
        record->signalled = true;
        // Every waiter wakes and looks at its own record; only the chosen one leaves.
        m_monitor.notifyAll();
        return true;
    }
    return false;
}

void InterruptibleMonitor::notifyOne() {
    SafepointAwareLocker locker(m_monitor.mutex());
    signalOldestWaiter();
}

void InterruptibleMonitor::notifyAll() {
    SafepointAwareLocker locker(m_monitor.mutex());
    signalEveryWaiter();
}

void InterruptibleMonitor::signalEveryWaiter() {
    bool any = false;
    for (WaitRecord* record = m_head; record; record = record->next) {
        if (!record->waitingForSignal) continue;
        record->signalled = true;
        any = true;
    }
    if (any) m_monitor.notifyAll();
}

// Wakes every waiter so each looks at its isolate's interrupt state.
void InterruptibleMonitor::interruptWaiters() {
    SafepointAwareLocker locker(m_monitor.mutex());
    if (m_head) m_monitor.notifyAll();
}

// Enters the monitor on behalf of a worker: the isolate records the monitor first, so
// an interrupt arriving while the lock is awaited still knows where to knock.
InterruptibleWait::InterruptibleWait(InterruptibleMonitor& monitor, Isolate& isolate)
    : m_monitor(monitor), m_isolate(isolate) {
    SafepointAwareLocker interruptLocker(*isolate.m_interruptLock.nativeMutex());
    isolate.m_waitingOn = &monitor;
    try {
        Zunder::safepointAwareLock(monitor.m_monitor.mutex());
    } catch (...) {
        isolate.m_waitingOn = nullptr;
        throw;
    }
    m_monitor.append(&m_record);
    m_entered = true;
}

InterruptibleWait::~InterruptibleWait() {
    leave();
}

// Leaves the line and the monitor, waking the next in line when this thread was first.
void InterruptibleWait::leave() {
    if (!m_entered) return;
    m_entered = false;
    const bool wasFirst = isFirstInLine();
    m_monitor.unlink(&m_record);
    // The next in line may be waiting for its turn.
    if (wasFirst && m_monitor.m_head) m_monitor.m_monitor.notifyAll();
    pthread_mutex_unlock(&m_monitor.m_monitor.mutex());

    SafepointAwareLocker interruptLocker(*m_isolate.m_interruptLock.nativeMutex());
    if (m_isolate.m_waitingOn == &m_monitor) m_isolate.m_waitingOn = nullptr;
}

// A pending script timeout counts as an interrupt too: the wait must return so the core
// can run its handler.
bool InterruptibleWait::isolateInterrupted() const {
    if (m_isolate.isInterrupted()) return true;
    WorkerCore* core = m_isolate.core();
    return core && core->interruptWord().load() == WorkerCore::kInterruptScriptTimeout;
}

// Waits for this thread's signal, an interrupt or the deadline (none for a negative
// timeout). A timeout of 0 still gives other threads one chance to signal. A signal
// that arrives together with an interrupt is passed on to the next waiter.
void InterruptibleWait::wait(int32_t timeoutMs) {
    m_timedOut = false;
    m_interrupted = isolateInterrupted();
    if (m_interrupted) return;

    const bool hasDeadline = timeoutMs >= 0;
    const int64_t deadline = hasDeadline ? nowMillis() + timeoutMs : 0;
    WaitNotifyMonitor& monitor = m_monitor.m_monitor;
    WaiterCount counted(m_monitor.m_waiters);
    m_record.waitingForSignal = true;
    struct SignalReset {
        InterruptibleMonitor::WaitRecord& record;
        ~SignalReset() {
            record.waitingForSignal = false;
            record.signalled = false;
        }
    } signalReset{m_record};

    for (bool firstPass = true;; firstPass = false) {
        bool expired = false;
        if (hasDeadline) {
            const int64_t remaining = deadline - nowMillis();
            if (remaining > 0)
                expired = safepointAwareTimedWait(monitor, int32_t(std::min<int64_t>(remaining, INT32_MAX)));
            else
                expired = firstPass ? safepointAwareTimedWait(monitor, 0) : true;
        } else {
            Zunder::safepointAwareWait(monitor);
        }

        m_interrupted = isolateInterrupted();
        if (m_interrupted) {
            // A notify that chose this thread goes to the next waiter instead.
            if (m_record.signalled) {
                m_record.signalled = false;
                m_record.waitingForSignal = false;
                m_monitor.signalOldestWaiter();
            }
            return;
        }
        if (m_record.signalled) return;
        if (expired || (hasDeadline && nowMillis() >= deadline)) {
            m_timedOut = true;
            return;
        }
    }
}

// Waits until every thread that entered before this one has left, or an interrupt.
void InterruptibleWait::waitUntilFirstInLine() {
    m_interrupted = isolateInterrupted();
    if (m_interrupted || isFirstInLine()) return;
    WaiterCount counted(m_monitor.m_waiters);
    while (!isFirstInLine()) {
        Zunder::safepointAwareWait(m_monitor.m_monitor);
        m_interrupted = isolateInterrupted();
        if (m_interrupted) return;
    }
}

}  // namespace Quenvar
