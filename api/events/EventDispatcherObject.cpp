#include "api/events/EventDispatcherObject.h"

#include "api/events/EventObject.h"
#include "api/events/ListenerTable.h"
#include "player/input/BroadcastListeners.h"
#include "player/script/PlayerCodeContext.h"
#include "vm/abc/AbcEnv.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

EventDispatcherObject::EventDispatcherObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

bool EventDispatcherObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_targetOverride);
    gc->traceObjectPointer(m_listeners);
    gc->traceObjectPointer(m_creationContext);
    return ScriptObject::gcTrace(gc, cursor);
}

void EventDispatcherObject::ctor(ScriptObject* target) {
    if (target) m_targetOverride = target;
    m_creationContext = core()->codeContext();
}

bool EventDispatcherObject::addListener(String* type, ScriptObject* listener, bool useCapture,
                                        int32_t priority, bool useWeakReference) {
    if (!type) toplevel()->throwNullArgumentError("type");
    if (!listener) toplevel()->throwNullArgumentError("listener");
    if (!isFunctionObject(listener))
        toplevel()->throwArgumentError(ErrorId::ParameterOfWrongType, core()->internStringLatin1("1"),
                                       core()->internStringLatin1("Function"));
    if (!m_listeners) m_listeners = ListenerTable::create(Zunder::GC::gcOf(this));
    String* interned = core()->internString(type);
    if (!m_listeners->add(interned, listener, useCapture, priority, useWeakReference)) return false;
    coreplayer::BroadcastListeners::listenerAdded(this, interned);
    countUncaughtErrorListener(interned, +1);
    listenerAdded(interned);
    listenerChanged(interned);
    return true;
}

bool EventDispatcherObject::removeListener(String* type, ScriptObject* listener, bool useCapture) {
    if (!type) toplevel()->throwNullArgumentError("type");
    if (!listener) toplevel()->throwNullArgumentError("listener");
    String* interned = core()->internString(type);
    if (!m_listeners || !m_listeners->remove(interned, listener, useCapture)) return false;
    coreplayer::BroadcastListeners::listenerRemoved(this, interned);
    countUncaughtErrorListener(interned, -1);
    listenerRemoved(interned);
    listenerChanged(interned);
    return true;
}

// Only this object's own listeners count, whatever its propagation path.
bool EventDispatcherObject::hasEventListener(String* type) {
    if (!type) toplevel()->throwNullArgumentError("type");
    return EventDispatcherObject::hasListenersFor(core()->internString(type), true);
}

// The listeners of this object and of its propagation path, when it has one.
bool EventDispatcherObject::willTrigger(String* type) {
    if (!type) toplevel()->throwNullArgumentError("type");
    return hasListenersFor(core()->internString(type), true);
}

bool EventDispatcherObject::hasListenersFor(String* type, bool /*checkAccess*/) {
    return m_listeners && (m_listeners->hasListeners(type, true) || m_listeners->hasListeners(type, false));
}

// An event that was dispatched before keeps its target and is not dispatched again;
// the answer is whether no listener prevented the default.
bool EventDispatcherObject::dispatchEventFunction(EventObject* event) {
    if (!event) toplevel()->throwNullArgumentError("event");
    if (event->target()) return true;
    if (!event->type() || !hasListenersFor(core()->internString(event->type()), true)) {
        reportUnhandledScriptEvent(event);
        return true;
    }
    dispatchAlongPath(event);
    return !event->isDefaultPrevented();
}

void EventDispatcherObject::dispatchAlongPath(EventObject* event) {
    ScriptObject* target = eventTarget();
    event->setTarget(target);
    event->setEventPhase(EventObject::kAtTarget);
    event->setCurrentTarget(target);
    invokeListeners(event);
}

// Buckets are visited from the highest priority down, by place among the live table's
// priorities, so a listener added meanwhile at a priority still to come runs too, and a
// new priority below the current one shifts the places still to visit. A list of two
// or more listeners is called over a copy, so a listener removed by another still runs.
void EventDispatcherObject::invokeListeners(EventObject* event) {
    if (!event->type()) return;
    invokeListenersOf(core()->internString(event->type()), event, ListenerErrors::Reported);
}

void EventDispatcherObject::invokeListenersOf(String* type, EventObject* event, ListenerErrors errors) {
    if (!m_listeners) return;
    const bool capturing = event->get_eventPhase() == EventObject::kCapturing;
    for (uint32_t bucket = m_listeners->bucketCount(capturing); bucket-- > 0;) {
        ListenerList* list = m_listeners->listInBucket(bucket, type, capturing);
        if (!list || list->entries.length() == 0) continue;
        ListenerList* calling = list->entries.length() >= 2 ? list->snapshot(Zunder::GC::gcOf(this)) : list;
        const uint32_t count = calling->entries.length();
        for (uint32_t i = 0; i < count && i < calling->entries.length(); ++i) {
            ScriptObject* function = calling->entries.get(i)->liveFunction();
            if (!function) continue;
            callListener(function, event, errors);
            if (event->immediatePropagationStopped() || !m_listeners) return;
        }
    }
}

// The listener runs with the event as its one argument; what it throws ends its own
// call and no other, and goes to the player as an uncaught error of this object unless
// it is to be dropped.
void EventDispatcherObject::callListener(ScriptObject* function, EventObject* event, ListenerErrors errors) {
    Atom arguments[2] = {kNullObjectAtom, event->toAtom()};
    ExceptionFrame frame(core());
    try {
        callScriptObject(function, 1, arguments);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        if (errors == ListenerErrors::Reported) reportUncaughtError(core()->currentException);
    }
}

void EventDispatcherObject::reportUncaughtError(Exception* exception) {
    core()->reportUncaughtErrorForObject(this, exception);
}

void EventDispatcherObject::callReportingErrors(ScriptObject* callback) {
    Atom arguments[1] = {kNullObjectAtom};
    ExceptionFrame frame(core());
    try {
        callScriptObject(callback, 0, arguments);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        reportUncaughtError(core()->currentException);
    }
}

// The player's core sends its console to the trace output.
void EventDispatcherObject::writeReportLine(String* line) {
    Utf8StringHolder text(line);
    core()->console.writeCString(text.data).writeChar('\n');
}

// A listener is code of the movie whose code context its function's environment runs in.
void EventDispatcherObject::removeMovieListeners(const coreplayer::ScriptPlayer* movie) {
    if (!m_listeners || !movie) return;
    m_listeners->removeWhere([movie](ScriptObject* function) {
        auto* callable = dynamic_cast<FunctionObject*>(function);
        MethodEnv* env = callable ? callable->callEnv() : nullptr;
        AbcEnv* abc = env ? env->abcEnv() : nullptr;
        auto* code = abc ? dynamic_cast<coreplayer::PlayerCodeContext*>(abc->codeContext()) : nullptr;
        return code && code->movie() == movie;
    });
}

}  // namespace Quenvar
