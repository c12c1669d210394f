/*
 * Pairs a recursive mutex with a count of its holds and a note of who used it last.
 */
#include "render/gpu/context/DisplayGPULock.h"

namespace render {

DisplayGPULock::DisplayGPULock(DisplayContext* creator) : creator(creator) {
    m_section.initMutex();
}

DisplayGPULock::~DisplayGPULock() {
    while (m_holds) leave();
    m_section.destroyMutex();
}

void DisplayGPULock::enter() {
    m_section.lock();
    ++m_holds;
}

void DisplayGPULock::leave() {
    // A leave without a matching enter does nothing, so the mutex is not unlocked too often.
    if (m_holds == 0) return;
    --m_holds;
    m_section.unlock();
}

DisplayGPULockScope::DisplayGPULockScope(DisplayGPULock* lock, GpuLockOperation operation, const void* holder)
    : m_lock(lock) {
    if (!m_lock) return;
    m_lock->enter();
    m_previousOperation = m_lock->operation;
    m_previousHolder = m_lock->holder;
    m_lock->operation = operation;
    m_lock->holder = holder;
}

// The operation and holder stay as written, so the next scope can see who was here last.
DisplayGPULockScope::~DisplayGPULockScope() {
    if (m_lock) m_lock->leave();
}

}  // namespace render
