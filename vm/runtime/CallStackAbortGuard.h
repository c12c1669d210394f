#pragma once
// Restores the core's debugger call stack when an out-of-memory abort passes over the
// code it guards: the entries above the guard live in native frames the abort leaves
// behind. The host derives its own guard from it.

#include "base/memory/AbortUnwindObject.h"

namespace Zunder {
class HeapEntryFrame;
}

namespace Quenvar {

class AvmCore;
class CallStackNode;

class CallStackAbortGuard : public Zunder::AbortUnwindObject {
public:
    explicit CallStackAbortGuard(AvmCore* core);
    ~CallStackAbortGuard() override;
    CallStackAbortGuard(const CallStackAbortGuard&) = delete;
    CallStackAbortGuard& operator=(const CallStackAbortGuard&) = delete;

    void unwind() override;

private:
    Zunder::HeapEntryFrame* m_owner;
    AvmCore* m_core;
    CallStackNode* m_savedCallStack;
};

}  // namespace Quenvar
