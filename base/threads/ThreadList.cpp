/*
 * Keeps the registered threads packed at the front of a fixed array, with each method holding the
 * list's lock for its whole pass. `TSafeThread` adds and removes itself while holding its own
 * section, so the order is section first, then this lock.
 */
#include "base/threads/ThreadList.h"

#include "base/memory/CriticalSection.h"
#include "base/threads/TSafeThread.h"

namespace Zunder {

bool ThreadList::add(TSafeThread* thread) {
    CriticalSectionLocker locker(m_lock.section());
    if (m_count >= kMaxThreads) return false;
    m_threads[m_count++] = thread;
    return true;
}

void ThreadList::remove(TSafeThread* thread) {
    CriticalSectionLocker locker(m_lock.section());
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_threads[i] != thread) continue;
        // Removing B from A, B, C moves C to index 1, clears index 2 and leaves a count of 2.
        for (uint32_t j = i + 1; j < m_count; ++j) m_threads[j - 1] = m_threads[j];
        m_threads[--m_count] = nullptr;
        return;
    }
}

void ThreadList::suspendAll() {
    CriticalSectionLocker locker(m_lock.section());
    // The held lock keeps entries from being removed, and their objects from going, during the
    // loop.
    for (uint32_t i = 0; i < m_count; ++i) m_threads[i]->markForSuspend();
}

void ThreadList::resumeAll() {
    CriticalSectionLocker locker(m_lock.section());
    for (uint32_t i = 0; i < m_count; ++i) m_threads[i]->resume();
}

uint32_t ThreadList::count() {
    CriticalSectionLocker locker(m_lock.section());
    return m_count;
}

bool ThreadList::contains(TSafeThread* thread) {
    CriticalSectionLocker locker(m_lock.section());
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_threads[i] == thread) return true;
    }
    return false;
}

}  // namespace Zunder
