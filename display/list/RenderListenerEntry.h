#pragma once
// One registration in a stage's render registry: the display object that listens for
// "render" (held weakly, so the registration never keeps it alive), the security context
// of the code that registered it, and how many registrations it stands for.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/memory/GCWeakRef.h"

namespace coreplayer {

struct SecurityContext;

class RenderListenerEntry final : public Zunder::GCTraceableObject {
public:
    static RenderListenerEntry* create(Zunder::GC* gc, const void* listener, SecurityContext* context) {
        return new (gc) RenderListenerEntry(gc->getWeakRef(listener), context);
    }
    // Null once the listener was collected.
    void* listener() const { return object->get(); }
    bool isFor(const void* listener, const SecurityContext* context) const {
        return securityContext == context && this->listener() == listener;
    }

    Zunder::GCMember<Zunder::GCWeakRef> object;
    // The player's table owns the contexts for the player's life.
    SecurityContext* securityContext;
    int32_t count = 1;

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(object);
        return false;
    }

private:
    RenderListenerEntry(Zunder::GCWeakRef* ref, SecurityContext* context)
        : object(ref), securityContext(context) {}
};

}  // namespace coreplayer
