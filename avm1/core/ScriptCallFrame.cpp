/*
 * Reports to the collector what the call records refer to, and builds scope chain links. The
 * records are allocated as exactly traced, so a collected member added to one of them must also be
 * added to its gcTrace. Each gcTrace does all its work in one call and ignores the cursor.
 */
#include "avm1/core/ScriptCallFrame.h"

#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptObjectHandle.h"
#include "base/memory/GC.h"
#include "display/swf/ScriptThread.h"

namespace avm1 {

// The new link goes in front of `next`, which is stored as it is, so several chains can share one
// tail.
ScopeChainLink* ScopeChainLink::create(Zunder::GC* gc, ScriptObject* object, ScopeChainLink* next) {
    auto* link = new (gc, kAllocFlags) ScopeChainLink;
    link->object = object;
    link->next = next;
    return link;
}

bool ScopeChainLink::gcTrace(Zunder::GC* gc, size_t) {
    gc->traceObjectPointer(object);
    gc->traceObjectPointer(next);
    return false;
}

bool ScriptFunctionBody::gcTrace(Zunder::GC* gc, size_t) {
    gc->traceObjectPointer(parameterNames);
    gc->traceObjectPointer(definingTimeline);
    gc->traceObjectPointer(definingScope);
    return false;
}

bool ScriptCallFrame::gcTrace(Zunder::GC* gc, size_t) {
    gc->traceObjectPointer(activation);
    gc->traceObjectPointer(function);
    gc->traceObjectPointer(scope);
    gc->traceObjectPointer(target);
    // An atom rather than a plain object pointer, so it traces itself.
    thisValue.trace(gc);
    gc->traceObjectPointer(registers);
    return false;
}

bool DeferredCall::gcTrace(Zunder::GC* gc, size_t) {
    gc->traceObjectPointer(target);
    gc->traceObjectPointer(clip);
    gc->traceObjectPointer(explicitFunction);
    name.trace(gc);
    gc->traceObjectPointer(arguments);
    return false;
}

}  // namespace avm1
