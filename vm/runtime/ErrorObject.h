#pragma once
// The native side of Error and its subclasses: a script object that remembers the stack
// it was made on, when traces are on for the running code (or a debugger is attached).

#include "BuiltinSlotStorage.h"
#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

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
    Zunder::GCMember<StackTrace> m_stackTrace;
    // gcTrace names m_stackTrace and the slots.

public:
    // The script slots of its instances, where the block's native-class row places them.
    // The VM stores them through its slot barriers; gcTrace traces them.
    abcblock::Builtin::Error::instance::Slots m_slots;
};

}  // namespace Quenvar
