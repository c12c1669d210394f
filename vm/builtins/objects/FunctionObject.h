#pragma once
// A function closure: a script object over the method environment newfunction made.
// Calling it runs that environment with the caller's receiver; constructing it makes a
// plain object delegating to the function's prototype object and runs the environment
// on it, answering the object unless the function returns an object of its own.
//
// The receiver rule of every call: null and undefined become the global object of the
// environment's scope (its outermost entry); a receiver that the method's signature
// types and that is not of that type is coerced to it (TypeError 1034 when it cannot
// be). Bound methods (MethodClosure) replace the rule by their saved receiver.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class CodeContext;
class MethodEnv;

class FunctionObject : public ScriptObject {
public:
    FunctionObject(VTable* vtable, ScriptObject* delegate, MethodEnv* callEnv);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // argv[0] is replaced by the coerced receiver, then the method is entered.
    Atom call(int argc, Atom* argv) override;
    Atom construct(int argc, Atom* argv) override;
    MethodEnv* getCallMethodEnv() override { return m_callEnv; }
    // "[object Function-" + the index of the method in its block + "]".
    String* toObjectString() override;
    CodeContext* getCodeContext() override;

    // The receiver a call with `thisArg` runs with.
    virtual Atom getCoercedReceiver(Atom thisArg);
    // The environment a call runs; null only for a bound method whose environment is gone.
    virtual MethodEnv* callEnv() { return m_callEnv; }

    // The object instances made with new delegate to; null for none.
    ScriptObject* prototypeObject() const { return m_prototype; }
    void setPrototypeObject(ScriptObject* prototype) { m_prototype = prototype; }

    // ----- natives of Function
    // The prototype object, undefined when there is none.
    Atom get_prototype();
    // An object, null or undefined (both clear it); anything else is TypeError 1049.
    void set_prototype(Atom value);
    // The declared parameters, optional ones included, the rest parameter not.
    int32_t get_length();
    // AS3 call: the rest arguments are the call's arguments.
    Atom call(Atom thisArg, const Atom* rest, uint32_t restCount);
    // AS3 apply: no arguments for a null or undefined `argArray`, the elements of an
    // Array otherwise; anything else is TypeError 1116.
    Atom apply(Atom thisArg, Atom argArray);

private:
    Zunder::GCMember<MethodEnv> m_callEnv;
    Zunder::RCMember<ScriptObject> m_prototype;
    // gcTrace names m_callEnv and m_prototype after the script object's fields.
};

}  // namespace Quenvar
