/*
 * Forwards a script's halt request to the debugger of the global object's core, if one is
 * attached.
 */
#include "api/debugger/VantorDebuggerScript.h"

#include "vm/core/AvmCore.h"
#include "vm/debugger/VMDebugger.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

void VantorDebuggerScript::enterDebugger(ScriptObject* global) {
    if (VMDebugger* debugger = global->core()->debugger) debugger->enterDebugger();
}

}  // namespace Quenvar
