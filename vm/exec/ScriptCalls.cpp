/*
 * Calls script objects and finds the code context they belong to. A function reports its own
 * context, while other objects are traced through their VTable's init method and its scope to the
 * AbcEnv. The two context queries exclude each other through isFunctionObject, and null means
 * there is no context to report.
 */
#include "vm/exec/ScriptCalls.h"

#include "vm/abc/AbcEnv.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

bool isFunctionObject(ScriptObject* object) {
    if (!object) return false;
    AvmCore* core = object->core();
    Traits* function = core->objectModel->functionType();
    // While the function type is still null, no object counts as a function.
    return function && core->istype(object->toAtom(), function);
}

CodeContext* getFunctionCodeContext(ScriptObject* object) {
    return isFunctionObject(object) ? object->getCodeContext() : nullptr;
}

CodeContext* getObjectCodeContext(ScriptObject* object) {
    // Null needs its own test, because isFunctionObject answers false for it and the code below
    // would dereference it.
    if (!object || isFunctionObject(object)) return nullptr;
    const Traits::Role role = object->traits()->role();
    if (role == Traits::kCatchRole || role == Traits::kActivationRole) return nullptr;
    MethodEnv* init = object->vtable()->init();
    if (!init || !init->scope() || !init->scope()->abcEnv()) return nullptr;
    return init->scope()->abcEnv()->codeContext();
}

Atom callScriptObject(ScriptObject* object, int argc, Atom* argv) {
    return object->call(argc, argv);
}

Atom callAtom(Toplevel* toplevel, Atom value, int argc, Atom* argv) {
    if (!isObjectAtom(value)) toplevel->throwNotAFunction();
    return atomObject(value)->call(argc, argv);
}

Atom callScriptObjectNoArgs(ScriptObject* object) {
    // The callee still gets a receiver slot, filled with the null object.
    Atom receiver[1] = {kNullObjectAtom};
    return object->call(0, receiver);
}

}  // namespace Quenvar
