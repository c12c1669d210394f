#include "base/vmpi/SafepointManager.h"

#include <system_error>

#include <sched.h>
#include <unistd.h>

#include "base/platform/GCThreadLocal.h"
#include "base/vmpi/VMPI.h"

namespace Zunder {

namespace {

// The thread-local slot of the current record, made before first use and deleted at
// process exit.
GCThreadLocal<SafepointRecord*>& currentRecordSlot() {
    static GCThreadLocal<SafepointRecord*> slot;
    return slot;
}
// Made by a static initialiser, so the slot exists before any thread starts.
[[maybe_unused]] GCThreadLocal<SafepointRecord*>& s_currentRecordSlotAtStart = currentRecordSlot();

uint32_t systemProcessorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1u : uint32_t(count);
}

// Ends a parked state: under the manager's mutex, which a requester holds for the
// whole of its task, so a parked thread cannot go on while a task runs.
void unpark(SafepointRecord* record) {
    WaitNotifyMonitor& monitor = record->manager->monitor();
    monitor.lock();
    record->parked.store(0);
    monitor.notifyAll();
    monitor.unlock();
}

class Unparker {
public:
    explicit Unparker(SafepointRecord* record) : m_record(record) {}
    ~Unparker() { unpark(m_record); }
    Unparker(const Unparker&) = delete;
    Unparker& operator=(const Unparker&) = delete;

private:
    SafepointRecord* m_record;
};

struct Parking {
    SafepointRecord* record;
    pthread_mutex_t* mutexToLock;      // a parked lock
    WaitNotifyMonitor* monitorToWait;  // or a parked wait
    int32_t waitMillis = -1;           // a timed parked wait when 0 or more
    int lockResult = 0;
    bool timedOut = false;
};

// Runs below a frame that holds the caller's callee-saved registers, so the recorded
// stack top covers them.
void parkAndBlock(void* stackTop, void* argument, void* /*registers*/) {
    auto* parking = static_cast<Parking*>(argument);
    SafepointRecord* record = parking->record;
    record->stackTop.store(stackTop);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    record->parked.store(1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    Unparker unparker(record);
    if (parking->mutexToLock)
        parking->lockResult = pthread_mutex_lock(parking->mutexToLock);
    else if (parking->waitMillis >= 0)
        parking->timedOut = parking->monitorToWait->timedWait(parking->waitMillis);
    else
        parking->monitorToWait->wait();
}

int parkedLock(SafepointRecord* record, pthread_mutex_t& mutex) {
    Parking parking{record, &mutex, nullptr};
    vmpiCallWithSavedRegisters(parkAndBlock, &parking);
    return parking.lockResult;
}

void parkedWait(SafepointRecord* record, WaitNotifyMonitor& monitor) {
    Parking parking{record, nullptr, &monitor};
    vmpiCallWithSavedRegisters(parkAndBlock, &parking);
}

bool parkedTimedWait(SafepointRecord* record, WaitNotifyMonitor& monitor, int32_t milliseconds) {
    Parking parking{record, nullptr, &monitor, milliseconds};
    vmpiCallWithSavedRegisters(parkAndBlock, &parking);
    return parking.timedOut;
}

// A record that is registered and not at a safe point already.
bool isRunning(const SafepointRecord* record) {
    return record && record->parked.load() == 0;
}

}  // namespace

SafepointRecord* SafepointRecord::current() {
    return currentRecordSlot().get();
}

void safepointAwareLock(pthread_mutex_t& mutex) {
    if (pthread_mutex_trylock(&mutex) == 0) return;
    SafepointRecord* record = SafepointRecord::current();
    const int result = isRunning(record) ? parkedLock(record, mutex) : pthread_mutex_lock(&mutex);
    if (result != 0) throw std::system_error(result, std::generic_category(), "safepointAwareLock");
}

void safepointAwareWait(WaitNotifyMonitor& monitor) {
    SafepointRecord* record = SafepointRecord::current();
    // A record that is already parked (a requester during its task) stays parked; a
    // parked wait would end by clearing the mark.
    if (isRunning(record))
        parkedWait(record, monitor);
    else
        monitor.wait();
}

bool safepointAwareTimedWait(WaitNotifyMonitor& monitor, int32_t milliseconds) {
    SafepointRecord* record = SafepointRecord::current();
    if (milliseconds < 0) milliseconds = 0;
    return isRunning(record) ? parkedTimedWait(record, monitor, milliseconds)
                             : monitor.timedWait(milliseconds);
}

SafepointManager::SafepointManager() : SafepointManager(systemProcessorCount()) {}

SafepointManager::SafepointManager(uint32_t processorCount)
    : m_processorCount(processorCount < 1 ? 1 : processorCount) {}

SafepointManager::~SafepointManager() = default;

void SafepointManager::pushRecord(SafepointRecord* record) {
    record->listPrev = nullptr;
    record->listNext = m_records;
    if (m_records) m_records->listPrev = record;
    m_records = record;
}

void SafepointManager::unlinkRecord(SafepointRecord* record) {
    if (record->listPrev)
        record->listPrev->listNext = record->listNext;
    else if (m_records == record)
        m_records = record->listNext;
    if (record->listNext) record->listNext->listPrev = record->listPrev;
    record->listPrev = nullptr;
    record->listNext = nullptr;
}

void SafepointManager::enter(SafepointRecord* record) {
    SafepointRecord* outer = SafepointRecord::current();
    record->previous = outer;
    if (outer) {
        // The inner record lives on this thread's stack, so the outer record's stack
        // extent ends at it.
        outer->stackTop.store(record);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        outer->parked.store(1);
    }
    record->parked.store(0);
    // A plain lock: the thread is either not registered yet or parked by its outer
    // record, so no requester waits for it.
    m_monitor.lock();
    pushRecord(record);
    record->manager = this;
    m_monitor.notifyAll();
    m_monitor.unlock();
    currentRecordSlot().set(record);
}

void SafepointManager::leave(SafepointRecord* record) {
    safepointAwareLock(m_monitor.mutex());
    unlinkRecord(record);
    record->manager = nullptr;
    m_monitor.notifyAll();
    m_monitor.unlock();

    SafepointRecord* previous = record->previous;
    currentRecordSlot().set(previous);
    if (previous) {
        WaitNotifyMonitor& outerMonitor = previous->manager->monitor();
        outerMonitor.lock();
        previous->parked.store(0);
        outerMonitor.notifyAll();
        outerMonitor.unlock();
    }
}

bool SafepointManager::requestParking(SafepointRecord* own) {
    for (SafepointRecord* record = m_records; record; record = record->listNext) {
        if (record == own || (own && record->ownerId == own->ownerId)) continue;
        if (record->parked.load() != 0 || !record->requestWord) continue;
        // The value the swap found decides, so a reason that arrives between a read
        // and the swap is not mistaken for a granted request.
        int32_t found = 0;
        if (record->requestWord->compare_exchange_strong(found, SafepointRecord::kSafepointRequest)) continue;
        if (found != SafepointRecord::kSafepointRequest) return false;
    }
    return true;
}

void SafepointManager::waitUntilAllParked() {
    uint32_t turns = 0;
    for (SafepointRecord* record = m_records; record; record = record->listNext) {
        while (record->parked.load() == 0) {
            ++turns;
            if (m_processorCount < 2 || turns % 128 == 0) sched_yield();
        }
    }
}

void SafepointManager::requestSafepointTask(SafepointTask* task) {
    safepointAwareLock(m_monitor.mutex());
    SafepointRecord* own = SafepointRecord::current();

    // Ends the request also when the task throws, so the parked threads can go on.
    struct RequestEnd {
        SafepointManager* manager;
        SafepointRecord* own;
        ~RequestEnd() {
            if (own) own->parked.store(0);
            manager->m_requester.store(0);
            manager->m_monitor.unlock();
        }
    } requestEnd{this, own};

    for (;;) {
        if (own) own->parked.store(1);
        m_requester.store(pthread_self());
        if (requestParking(own)) break;
        // A core is busy with another interrupt: let it go on, and retry after the
        // next change the manager's condition announces.
        if (own) own->parked.store(0);
        m_requester.store(0);
        safepointAwareWait(m_monitor);
    }
    waitUntilAllParked();

    // A request this thread received before it became the requester is void now; any
    // other reason in the word stays for the core to handle.
    if (own && own->requestWord) {
        int32_t request = SafepointRecord::kSafepointRequest;
        own->requestWord->compare_exchange_strong(request, 0);
    }
    task->run();
}

}  // namespace Zunder
