#pragma once
// A method read as a value: a function object that remembers the method environment
// and the receiver it was read from (the saved receiver). Calling it runs the method
// with the saved receiver, whatever receiver the caller passes.
//
// `MethodClosureClass::create` caches closures per (environment, receiver) in the
// environment's method-closure table, whose keys (the receivers) and values (the
// closures) are both weak: reading a method of an object twice gives the same closure,
// and neither the receiver nor an unreferenced closure is kept alive by the cache.
// Receivers the table cannot hold as keys (the words 0 and undefined) are not cached.
//
// The weak form (`weaken`) holds the environment and the receiver through weak
// references only. Once its receiver is collected it is inert: its receiver reads as
// the null object and `isReceiverAlive` answers false; clients test that before calling,
// and a call that comes all the same runs nothing and answers undefined, as does a call
// of a weak closure whose environment was collected.
//
// Two closures are equal when they have the same environment and the same saved
// receiver, which the listener lists rely on to count two reads of one method of one
// object as one listener; `hashCode` agrees with that equality.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCWeakRef.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class MethodEnv;
class PrintWriter;

class MethodClosure : public FunctionObject {
public:
    // A strong closure of `env` bound to `savedThis`.
    MethodClosure(VTable* vtable, ScriptObject* delegate, MethodEnv* env, Atom savedThis);
    ~MethodClosure() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // argv[0] is replaced by the receiver for the call.
    Atom call(int argc, Atom* argv) override;
    // TypeError 1064 naming the method.
    Atom construct(int argc, Atom* argv) override;
    MethodClosure* asMethodClosure() override { return this; }
    MethodEnv* getCallMethodEnv() override { return callEnv(); }
    // The code context of the environment's block (of the weak environment's for a weak
    // closure); null once that is gone.
    CodeContext* getCodeContext() override;
    // "MC{" receiver " " method "()}@" the closure's atom in hexadecimal.
    void printDebug(PrintWriter& writer) override;

    // The receiver a call runs with; the caller's is ignored.
    Atom getCoercedReceiver(Atom callerReceiver) override;
    // The environment a call runs; null once a weak closure's environment is collected.
    MethodEnv* callEnv() override;
    virtual bool isReceiverAlive() { return true; }
    // A new weak closure when the saved receiver is an object, else this closure.
    virtual MethodClosure* weaken();
    virtual Atom receiverForPrinting() { return m_savedThis; }
    virtual Atom receiverForComparison() { return m_savedThis; }

    bool equals(MethodClosure* other);
    uintptr_t hashCode();

    Atom savedThis() const { return m_savedThis; }

protected:
    // A weak closure: no environment of its own, no delegate, the null object saved.
    MethodClosure(VTable* vtable, MethodEnv* weakEnv, ScriptObject* weakThis);

    static void* referentOf(const Zunder::GCMember<Zunder::GCWeakRef>& ref) {
        return ref ? ref->get() : nullptr;
    }

    Atom m_savedThis = 0;
    Zunder::GCMember<Zunder::GCWeakRef> m_weakEnv;
    Zunder::GCMember<Zunder::GCWeakRef> m_weakThis;
    // gcTrace names m_savedThis, m_weakEnv and m_weakThis after the function's fields.
};

// The weak form: the receiver and the environment are the weak references' referents.
class WeakMethodClosure final : public MethodClosure {
public:
    WeakMethodClosure(VTable* vtable, MethodEnv* weakEnv, ScriptObject* weakThis)
        : MethodClosure(vtable, weakEnv, weakThis) {}

    Atom getCoercedReceiver(Atom callerReceiver) override;
    MethodEnv* callEnv() override;
    bool isReceiverAlive() override { return referentOf(m_weakThis) != nullptr; }
    MethodClosure* weaken() override { return this; }
    Atom receiverForPrinting() override { return getCoercedReceiver(kUndefinedAtom); }
    Atom receiverForComparison() override { return getCoercedReceiver(kUndefinedAtom); }
};
static_assert(sizeof(WeakMethodClosure) == sizeof(MethodClosure), "both kinds share one allocation size");

// The class object of the builtin class "MethodClosure". Its prototype is an empty
// function the Function class makes (none while that class does not exist).
class MethodClosureClass : public ClassClosure {
public:
    explicit MethodClosureClass(VTable* classVTable);

    // The cached closure of `env` bound to `receiver`, or a new one entered in the cache.
    MethodClosure* create(MethodEnv* env, Atom receiver);

    // The class makes no closures when called or constructed: both answer null.
    Atom call(int argc, Atom* argv) override;
    Atom construct(int argc, Atom* argv) override;

    // The toplevel's MethodClosure class object, or null while it does not exist.
    static MethodClosureClass* of(Toplevel* toplevel);

private:
    MethodClosure* newClosure(MethodEnv* env, Atom receiver);
};

}  // namespace Quenvar
