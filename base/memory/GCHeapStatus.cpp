// The page heap's memory status: the limits, the listeners told about memory running
// short, external memory, and the fatal out-of-memory paths.

#include <cstdlib>

#include "base/memory/GCHeap.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/memory/VMPIMemory.h"

namespace Zunder {

void GCHeap::addGC(GC* gc) {
    SpinLockGuard guard(m_lock);
    m_gcs.add(gc);
}

void GCHeap::removeGC(GC* gc) {
    {
        SpinLockGuard guard(m_lock);
        m_gcs.remove(gc);
    }
    if (HeapEntryFrame* frame = threadEntryFrame(); frame && frame->currentGC() == gc)
        frame->setCurrentGC(nullptr);
}

void GCHeap::addOOMListener(OOMListener* listener) {
    SpinLockGuard guard(m_lock);
    m_listeners.add(listener);
}

void GCHeap::removeOOMListener(OOMListener* listener) {
    SpinLockGuard guard(m_lock);
    m_listeners.remove(listener);
}

void GCHeap::signalExternalAllocation(size_t bytes) {
    SpinLockGuard guard(m_lock);
    m_externalBytes += bytes;
    checkLimits();
}

void GCHeap::signalExternalDeallocation(size_t bytes) {
    SpinLockGuard guard(m_lock);
    m_externalBytes -= std::min<uint64_t>(m_externalBytes, bytes);
    checkForReturnToNormal();
}

void GCHeap::signalMemoryWarning(size_t bytes) {
    SpinLockGuard guard(m_lock);
    sendFreeMemorySignal(bytes == 0xFFFFFFFF ? size_t(0xFFFFFFFF) : bytes / kPageSize);
}

// A first failure asks the listeners to free a little more than the request; a repeated
// one, or one while they are being asked, is the out-of-memory abort.
void GCHeap::signalSystemAllocFailure(size_t bytes, int attempt) {
    GCHeap* heap = instance();
    if (!heap) abortOutOfMemoryStatic();
    SpinLockGuard guard(heap->m_lock);
    if (attempt == 0 && !heap->m_notificationInProgress) {
        heap->sendFreeMemorySignal(bytes / kPageSize + 1);
        return;
    }
    heap->abortOutOfMemory();
}

// Asks the listeners, one at a time, to free memory, until the heap has shrunk by more
// than `pages` or every listener has been asked.
void GCHeap::sendFreeMemorySignal(size_t pages) {
    if (m_notificationInProgress || m_status != MemoryStatus::kNormal || !m_oomHandling) return;
    m_notificationInProgress = true;
    const uint64_t startTotal = totalHeapPages();
    {
        SafeIterableList<OOMListener>::Iterator listeners(m_listeners);
        while (OOMListener* listener = listeners.next()) {
            {
                SpinLockReleaser released(m_lock);
                listener->memoryStatusChange(MemoryStatus::kFreeMemoryRequest,
                                             MemoryStatus::kFreeMemoryRequest);
                decommit();
            }
            const uint64_t total = totalHeapPages();
            if (total < startTotal && startTotal - total > pages) break;
        }
    }
    m_notificationInProgress = false;
}

// Over the soft limit, the listeners are asked to free the excess; over the hard limit,
// the excess and a tenth of the limit. Still over the hard limit is the abort; still
// over the soft limit turns the status to soft-limit.
void GCHeap::checkLimits() {
    if (m_status == MemoryStatus::kAbort || m_notificationInProgress) return;
    const uint64_t total = totalWithExternalPages();
    if (m_config.softLimit && total > m_config.softLimit) {
        sendFreeMemorySignal(size_t(total - m_config.softLimit));
    } else if (total > m_config.hardLimit) {
        sendFreeMemorySignal(size_t(total - m_config.hardLimit + m_config.hardLimit / 10));
    } else {
        return;
    }
    const uint64_t after = totalWithExternalPages();
    if (after > m_config.hardLimit) abortOutOfMemory();
    if (m_config.softLimit && m_status == MemoryStatus::kNormal && after > m_config.softLimit &&
        !m_notificationInProgress)
        statusChange(MemoryStatus::kSoftLimit);
}

void GCHeap::checkForReturnToNormal() {
    if (m_notificationInProgress || m_status != MemoryStatus::kSoftLimit) return;
    if (totalWithExternalPages() <= m_config.softLimit) statusChange(MemoryStatus::kNormal);
}

// Tells every listener, with the heap lock released; the abort is reported against the
// status before it.
void GCHeap::statusChange(MemoryStatus newStatus) {
    if (!m_oomHandling || (m_notificationInProgress && m_status == newStatus)) return;
    m_notificationInProgress = true;
    const MemoryStatus oldStatus = newStatus == MemoryStatus::kAbort ? m_statusBeforeAbort : m_status.get();
    m_status = newStatus;
    {
        SafeIterableList<OOMListener>::Iterator listeners(m_listeners);
        while (OOMListener* listener = listeners.next()) {
            SpinLockReleaser released(m_lock);
            listener->memoryStatusChange(oldStatus, newStatus);
        }
    }
    m_notificationInProgress = false;
    checkForReturnToNormal();
}

// ---------------------------------------------------------------------------------
// Fatal paths

// The out-of-memory abort: the status becomes abort, the lock is let go, and the
// thread's entry frame unwinds its registered objects and is thrown to. Without a frame
// of this heap the process ends.
void GCHeap::abortOutOfMemory() {
    if (m_status != MemoryStatus::kAbort) m_statusBeforeAbort = m_status;
    m_status = MemoryStatus::kAbort;
    m_oomHandling = true;
    gcLog("error: out of memory\n");
    if (m_lock.heldByCurrentThread()) m_lock.unlock();
    if (m_config.oomExitCode) std::exit(int(m_config.oomExitCode));
    HeapEntryFrame* frame = threadEntryFrame();
    if (frame && frame->heap() == this) {
        frame->unwindAbortObjects();
        throw OutOfMemoryAbort{frame};
    }
    std::abort();
}

void GCHeap::abortOutOfMemoryStatic() {
    if (GCHeap* heap = instance()) heap->abortOutOfMemory();
    fatalAbort();
}

void GCHeap::fatalAbort() {
    gcLog("error: out of memory\n");
    std::abort();
}

void GCHeap::signalObjectTooLarge() {
    gcLog("Implementation limit exceeded: attempting to allocate too-large object\n");
    abortOutOfMemoryStatic();
}

void GCHeap::signalInconsistentHeapState(const char* reason) {
    gcLog("Inconsistent heap state: %s\n", reason);
    abortOutOfMemoryStatic();
}

void signalListTooLarge() {
    GCHeap::signalObjectTooLarge();
}

}  // namespace Zunder
