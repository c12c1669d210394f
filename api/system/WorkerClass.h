#pragma once
// The class object of Worker: a plain class object whose prototype is a new empty
// Object. It holds the Worker that stands for the calling worker, finds or makes the
// toplevel's Worker for any other worker, and enters itself in its toplevel's
// shared-object map as the toplevel's worker class, so lists of workers are typed by it.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class CrossWorkerValue;
class Isolate;
class Toplevel;
class WorkerObject;

class WorkerClass : public ClassClosure {
public:
    explicit WorkerClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The toplevel's Worker class (its defining script runs first if need be), or null.
    static WorkerClass* of(Toplevel* toplevel);

    // The Worker of the worker this class's core runs (made on first use); without an
    // isolate it is a Worker without one.
    WorkerObject* current();

    // ----- natives
    bool get_isSupported();
    // The toplevel's Worker for `isolate`: the one its map holds, else a new one bound to
    // it and entered in the map (no script constructor runs).
    static WorkerObject* objectFor(Toplevel* toplevel, Isolate* isolate);
    // A Worker on its way to another worker, as a reference to its isolate; null for any
    // other value and for a Worker without an isolate.
    static CrossWorkerValue* transferOf(Atom value);

private:
    Zunder::RCMember<WorkerObject> m_current;
    // gcTrace names m_current.
};

}  // namespace Quenvar
