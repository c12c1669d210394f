#pragma once
// A function closure: a script object over the method environment newfunction made.
// Calling it runs that environment with the caller's receiver; constructing it makes a
// plain object delegating to the function's prototype object and runs the environment
// on it, answering the object unless the function returns an object of its own.
//
// Only what method environments need of functions lives here: the Function class and
// its natives (length, apply, call) belong to the builtin classes.

#include "core/Atom.h"
#include "memory/GCMember.h"
#include "runtime/ScriptObject.h"

namespace Quenvar {

class CodeContext;
class MethodEnv;

class FunctionObject : public ScriptObject {
public:
    FunctionObject(VTable* vtable, ScriptObject* delegate, MethodEnv* callEnv);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    Atom call(int argc, Atom* argv) override;
    Atom construct(int argc, Atom* argv) override;
    MethodEnv* getCallMethodEnv() override { return m_callEnv; }
    // "[object Function-" + the index of the method in its block + "]".
    String* toObjectString() override;
    CodeContext* getCodeContext() override;

    // The object instances made with new delegate to; null for none.
    ScriptObject* prototypeObject() const { return m_prototype; }
    void setPrototypeObject(ScriptObject* prototype) { m_prototype = prototype; }

private:
    Zunder::GCMember<MethodEnv> m_callEnv;
    Zunder::RCMember<ScriptObject> m_prototype;
    // gcTrace names m_callEnv and m_prototype after the script object's fields.
};

}  // namespace Quenvar
