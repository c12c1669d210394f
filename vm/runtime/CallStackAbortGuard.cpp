/*
 * Saves the head of the core's call stack on construction and puts it back in unwind(); without a
 * current heap entry frame it is registered nowhere.
 */
#include "vm/runtime/CallStackAbortGuard.h"

#include "base/memory/HeapEntryFrame.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

CallStackAbortGuard::CallStackAbortGuard(AvmCore* core)
    : m_owner(Zunder::HeapEntryFrame::current()), m_core(core), m_savedCallStack(core->callStack) {
    if (m_owner) m_owner->addAbortUnwindObject(this);
}

CallStackAbortGuard::~CallStackAbortGuard() {
    if (m_owner) m_owner->removeAbortUnwindObject(this);
}

void CallStackAbortGuard::unwind() {
    m_core->callStack = m_savedCallStack;
}

}  // namespace Quenvar
