#pragma once
// A Responder: the result function and the status function that an asynchronous
// operation calls with its outcome instead of dispatching an event. What either
// function throws is reported as an uncaught error of the responder.

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class ResponderObject : public ScriptObject {
public:
    ResponderObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    void ctor(ScriptObject* result, ScriptObject* status);

    // Calls the result (status) function with `value`; nothing happens without one.
    void callResult(Atom value) { callReporting(m_result, value); }
    void callStatus(Atom value) { callReporting(m_status, value); }
    // The result (`isResult`) or status function hears `value`; false when there is none.
    bool respond(bool isResult, Atom value) {
        ScriptObject* function = isResult ? m_result.get() : m_status.get();
        if (!function) return false;
        callReporting(function, value);
        return true;
    }

private:
    void callReporting(ScriptObject* function, Atom value);

    Zunder::RCMember<ScriptObject> m_result;
    Zunder::RCMember<ScriptObject> m_status;
    // gcTrace names m_result and m_status.
};

}  // namespace Quenvar
