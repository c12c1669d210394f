#pragma once
// The listeners of one type at one priority and one phase, in the order they were
// added; a function is in a list at most once.

#include <cstdint>

#include "base/memory/GC.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class ListenerList final : public Zunder::GCTraceableObject {
public:
    static ListenerList* create(Zunder::GC* gc, String* type, int32_t priority, uint32_t capacity = 1) {
        return new (gc) ListenerList(gc, type, priority, capacity);
    }
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(type);
        functions.gcTrace(gc);
        return false;
    }

    // A copy to call over, so that listeners removed while it runs are still called.
    ListenerList* snapshot(Zunder::GC* gc) const {
        ListenerList* copy = create(gc, type.get(), priority, functions.length());
        for (uint32_t i = 0; i < functions.length(); ++i) copy->functions.add(functions.get(i));
        return copy;
    }

    const Zunder::RCMember<String> type;  // interned
    const int32_t priority;
    Zunder::RCList<ScriptObject> functions;
    // gcTrace names type and functions.

private:
    ListenerList(Zunder::GC* gc, String* listType, int32_t listPriority, uint32_t capacity)
        : type(listType), priority(listPriority), functions(gc, capacity) {}
};

}  // namespace Quenvar
