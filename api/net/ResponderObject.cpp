/*
 * Keeps a responder's two functions reachable for the collector and calls one with an outcome, so
 * that a script error goes to the error report and not to the caller.
 */
#include "api/net/ResponderObject.h"

#include "vm/core/AvmCore.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace Quenvar {

bool ResponderObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_result);
    gc->traceObjectPointer(m_status);
    return ScriptObject::gcTrace(gc, cursor);
}

void ResponderObject::ctor(ScriptObject* result, ScriptObject* status) {
    m_result = result;
    m_status = status;
}

void ResponderObject::callReporting(ScriptObject* function, Atom value) {
    if (!function) return;
    AvmCore* vm = core();
    ExceptionFrame frame(vm);
    try {
        // Slot 0 is the receiver, here null; the count of 1 covers the value alone.
        Atom arguments[2] = {kNullObjectAtom, value};
        function->call(1, arguments);
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        vm->reportUncaughtErrorForObject(this, vm->currentException);
    }
}

}  // namespace Quenvar
