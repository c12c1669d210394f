#pragma once
// The native half of an EventDispatcher: the object's listeners and the dispatch of an
// event to them. An object given to the constructor stands in for this one as the
// events' target. The listener table exists from the first listener on.
//
// A dispatcher that is not a display object has no propagation path: its events reach
// only its own listeners, at the target phase, and those are the listeners added
// without `useCapture`. Listeners run in descending priority and, within one priority,
// in the order they were added; one removed while the dispatch runs still runs when
// its list held two or more listeners when the dispatch reached it. A listener that
// throws does not stop the others: its error is reported as an uncaught error of this
// object (`PlayerAvmCore::reportUncaughtExceptionForObject`), and so is an error raised
// while engine code builds and dispatches an event here. A weak listener whose function
// or receiver was collected is never called and leaves its list after the next
// collection.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class EventObject;
class ListenerTable;
class String;

class EventDispatcherObject : public ScriptObject {
public:
    EventDispatcherObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    void ctor(ScriptObject* target);
    void addEventListener(String* type, ScriptObject* listener, bool useCapture, int32_t priority,
                          bool useWeakReference) {
        addListener(type, listener, useCapture, priority, useWeakReference);
    }
    void removeEventListener(String* type, ScriptObject* listener, bool useCapture) {
        removeListener(type, listener, useCapture);
    }
    bool dispatchEventFunction(EventObject* event);
    // A null type is TypeError 2007 naming "type".
    bool hasEventListener(String* type);
    bool willTrigger(String* type);

    // ----- what engine code and subclasses use
    // The registration of the natives; true when a listener was added (removed). Null
    // arguments are TypeError 2007 naming them; a listener that is no function is
    // ArgumentError 2005.
    bool addListener(String* type, ScriptObject* listener, bool useCapture, int32_t priority,
                     bool useWeakReference);
    bool removeListener(String* type, ScriptObject* listener, bool useCapture);
    // Whether this object has a listener for the interned type.
    virtual bool hasListenersFor(String* type, bool checkAccess);
    // Sets the event's target and runs the phases (here the target phase alone).
    virtual void dispatchAlongPath(EventObject* event);
    // Calls this object's listeners for the event's phase.
    virtual void invokeListeners(EventObject* event);
    // The object events name as their target.
    ScriptObject* eventTarget() { return m_targetOverride ? m_targetOverride.get() : this; }

    // A new plain Event of the type (not bubbling, not cancelable) dispatched to this
    // object; nothing when the toplevel has no Event class yet. An error it raises is
    // reported as this object's.
    void dispatchPlainEvent(String* type);

protected:
    // The report of an error a script or engine call made for this object raised.
    void reportUncaughtError(Atom error);

private:
    // Calls one listener with the event; an error it throws is reported.
    void callListener(ScriptObject* function, EventObject* event);

    Zunder::RCMember<ScriptObject> m_targetOverride;
    Zunder::GCMember<ListenerTable> m_listeners;
    // gcTrace names m_targetOverride and m_listeners.
};

}  // namespace Quenvar
