#pragma once
// A weak handle to a collected object, held from outside the collected heap. The root
// keeps the handle alive, never the object: `get` answers null once the object died,
// also while its finalizer has yet to run, so code outside the heap that may still
// reach a dead object (a list it is removed from only by its destructor) never works
// on it.

#include "base/memory/GC.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"
#include "base/memory/GCWeakRef.h"

namespace Zunder {

class GCWeakHold final : public GCRoot {
public:
    GCWeakHold(GC* gc, const void* object) : GCRoot(gc, this, sizeof(*this), false, true) {
        m_handle = gc->getWeakRef(object);
    }
    void* get() const { return m_handle ? m_handle->get() : nullptr; }

    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(m_handle);
        return false;
    }

private:
    GCMember<GCWeakRef> m_handle;
};

}  // namespace Zunder
