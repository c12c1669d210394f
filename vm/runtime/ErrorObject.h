#pragma once
// The native side of Error and its subclasses: a script object that remembers the stack
// it was made on, when traces are on for the running code (or a debugger is attached).

#include "memory/GCMember.h"
#include "runtime/ScriptObject.h"

namespace Quenvar {

class StackTrace;

class ErrorObject : public ScriptObject {
public:
    ErrorObject(VTable* vtable, ScriptObject* delegate);
    ~ErrorObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The Error object `atom` refers to; null for any other value.
    static ErrorObject* fromAtom(Atom atom);

    StackTrace* getStackTraceObject() const { return m_stackTrace; }
    // Null when traces are off for the running code; otherwise the error as a string,
    // "\n" and the trace's text when the error has one.
    String* getStackTrace();

private:
    // The script class's slots (message, name, _errorID) lie inside the native part, where
    // the type's layout puts them: right after the script object, the int area first and
    // then the atoms. The VM stores them through its slot barriers; this class traces and
    // releases them as its own fields.
    int32_t m_errorIDSlot = 0;
    Atom m_messageSlot = 0;
    Atom m_nameSlot = 0;
    Zunder::GCMember<StackTrace> m_stackTrace;
    // gcTrace names m_messageSlot, m_nameSlot and m_stackTrace.
};

}  // namespace Quenvar
