/*
 * Binds a thread's frame to the heap and keeps the list that an out-of-memory abort unwinds.
 * Nested frames return early with m_heap null, so their destructors leave nothing.
 */
#include "base/memory/HeapEntryFrame.h"

#include "base/memory/GCHeap.h"

namespace Zunder {

HeapEntryFrame::HeapEntryFrame() {
    GCHeap* heap = GCHeap::instance();
    if (!heap) return;
    HeapEntryFrame* existing = heap->threadEntryFrame();
    // A suspended frame does not stop a new one from entering: the new frame inherits its current
    // collector and links back to it.
    if (existing && !existing->m_suspended) return;
    if (existing) m_currentGC = existing->m_currentGC;
    m_previous = existing;
    heap->enter(this);
}

HeapEntryFrame::~HeapEntryFrame() {
    if (GCHeap* heap = m_heap) {
        m_heap = nullptr;
        heap->leave(this);
    }
}

HeapEntryFrame* HeapEntryFrame::current() {
    GCHeap* heap = GCHeap::instance();
    return heap ? heap->threadEntryFrame() : nullptr;
}

void HeapEntryFrame::addAbortUnwindObject(AbortUnwindObject* object) {
    object->m_previous = nullptr;
    object->m_next = m_abortUnwindList;
    if (m_abortUnwindList) m_abortUnwindList->m_previous = object;
    m_abortUnwindList = object;
}

void HeapEntryFrame::removeAbortUnwindObject(AbortUnwindObject* object) {
    if (object->m_previous)
        object->m_previous->m_next = object->m_next;
    else if (m_abortUnwindList == object)
        m_abortUnwindList = object->m_next;
    if (object->m_next) object->m_next->m_previous = object->m_previous;
    object->m_next = object->m_previous = nullptr;
}

void HeapEntryFrame::unwindAbortObjects() {
    while (AbortUnwindObject* head = m_abortUnwindList) {
        head->unwind();
        // GCEnterScope::unwind may already have unregistered the head through GC::leave; an object
        // still at the head is removed here, so the loop advances.
        if (m_abortUnwindList == head) removeAbortUnwindObject(head);
    }
}

}  // namespace Zunder
