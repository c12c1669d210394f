#include "base/memory/CriticalSection.h"

#include "base/memory/GCHeap.h"
#include "base/memory/HeapEntryFrame.h"

namespace Zunder {

CriticalSection::~CriticalSection() {
    while (m_lockCount) decrementLockCount();
}

bool CriticalSection::enter(CriticalSection* section) {
    section->lock();
    HeapEntryFrame* frame = HeapEntryFrame::current();
    if (!frame) return false;
    if (section->m_lockCount++ == 0) frame->addAbortUnwindObject(section);
    return true;
}

void CriticalSection::decrementLockCount() {
    if (m_lockCount == 0) return;
    if (--m_lockCount == 0) {
        if (HeapEntryFrame* frame = HeapEntryFrame::current()) frame->removeAbortUnwindObject(this);
    }
}

void CriticalSection::unwind() {
    while (m_lockCount) {
        decrementLockCount();
        unlock();
    }
}

}  // namespace Zunder
