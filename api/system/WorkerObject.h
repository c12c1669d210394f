#pragma once
// A worker as one toplevel sees it. It refers to the worker's isolate, or to none (a
// Worker made by script's own constructor, or by a core bound to no worker), and then
// answers as the natives say of a Worker without a worker: no state but "aborted", no
// shared properties, nothing to terminate. A toplevel holds at most one Worker per
// isolate, entered in its shared-object map, which keeps it alive while the toplevel
// lives; so a Worker that travels to another worker and back arrives as itself.
//
// "workerState" listeners: a registration that adds one tells the watched isolate that
// the calling worker listens, so the host's isolate posts its state changes to it;
// `handleStateNotice` turns such a notice into the event on the listening worker's
// thread.

#include <cstdint>

#include "api/events/EventDispatcherObject.h"
#include "vm/workers/FixedHeapRef.h"

namespace Quenvar {

class Aggregate;
class Isolate;
class MessageChannelObject;
class String;
class Toplevel;

class WorkerObject : public EventDispatcherObject {
public:
    WorkerObject(VTable* vtable, ScriptObject* delegate);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Makes this the toplevel's Worker of `isolate` and enters it in the map.
    void bind(Isolate* isolate);
    Isolate* isolate() const { return m_isolate.get(); }
    // The movie the worker runs once started; held until `start` hands it over.
    void setByteCode(ScriptObject* byteArray) { m_byteCode = byteArray; }

    // ----- natives
    // A new channel from this Worker's worker to the receiver's (TypeError 2007 for a
    // null receiver), whichever worker makes the call.
    MessageChannelObject* createMessageChannel(WorkerObject* receiver);
    bool get_isPrimordial();
    // Hands the movie to the isolate and starts its thread; nothing without an isolate.
    // IllegalOperationError 1511 unless the worker is new, 1521 unless the calling
    // worker is its parent, 1512 when it failed before.
    void start();
    // IllegalOperationError 3732 for the primordial worker; false without an isolate;
    // otherwise whether a started worker was asked to end. A worker that terminates
    // itself does not return.
    bool terminate();
    void internalSetSharedProperty(String* key, Atom value);
    Atom internalGetSharedProperty(String* key);
    String* internalGetState();
    void internalAddEventListener(String* type, ScriptObject* listener, bool useCapture, int32_t priority,
                                  bool useWeakReference);
    void internalRemoveEventListener(String* type, ScriptObject* listener, bool useCapture);

    // On the listening worker's thread: dispatches "workerState" on the toplevel's
    // Worker of `target`, if it has one.
    static void handleStateNotice(Toplevel* toplevel, Isolate* target);

private:
    // The aggregate of the calling worker, else of this Worker's isolate; null when
    // neither exists.
    Aggregate* currentAggregate();
    int32_t descriptorOf(WorkerObject* worker) const;

    FixedHeapRef<Isolate> m_isolate;
    Zunder::RCMember<ScriptObject> m_byteCode;
    // gcTrace names m_byteCode.
};

}  // namespace Quenvar
