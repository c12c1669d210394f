#pragma once

#include "memory/GC.h"

namespace Zunder {

// A handle to a collected object that does not keep it alive. Each object has at most
// one, found through its collector; the referent becomes null when the object dies.
class GCWeakRef {
public:
    void* get() const {
        void* referent = m_referent;
        // Reading an unmarked referent while the before-sweep callbacks run keeps it.
        if (referent && GC::gcOf(referent)->beforeSweepCallbacksRunning()) GC::gcOf(referent)->traceObjectPointer(referent);
        return referent;
    }
    void* peek() const { return m_referent; }

private:
    friend class GC;
    void* m_referent;
};
static_assert(sizeof(GCWeakRef) == 8);

}  // namespace Zunder
