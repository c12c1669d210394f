/*
 * Reads and writes the trace settings kept on the VM core, not on the class object, so a change
 * holds for the whole core.
 */
#include "api/sampler/TraceClass.h"

#include "vm/core/ErrorId.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

TraceClass::TraceClass(VTable* classVTable) : ClassClosure(classVTable) {
    createVanillaPrototype();
}

Atom TraceClass::setLevel(int32_t level, int32_t target) {
    // The level is stored as given, with no range check: setLevel(3, 2) sets the listener's level
    // to 3 and setLevel(3, 1) the file's.
    AvmCore::TraceSettings& settings = core()->traceSettings;
    (target >= 2 ? settings.listenerLevel : settings.fileLevel) = level;
    return kUndefinedAtom;
}

int32_t TraceClass::getLevel(int32_t target) {
    const AvmCore::TraceSettings& settings = core()->traceSettings;
    return target >= 2 ? settings.listenerLevel : settings.fileLevel;
}

Atom TraceClass::setListener(Atom function) {
    if (isNullAtom(function) || isUndefinedAtom(function)) {
        core()->setTraceListener(nullptr);
        return kUndefinedAtom;
    }
    // An unsuitable value throws before the store, so the listener set earlier stays in place.
    ScriptObject* object = isObjectAtom(function) ? atomObject(function) : nullptr;
    if (!object || !isFunctionObject(object))
        toplevel()->throwArgumentError(ErrorId::InvalidArgumentValue, "Function");
    core()->setTraceListener(object);
    return kUndefinedAtom;
}

ScriptObject* TraceClass::getListener() {
    return core()->traceSettings.listener;
}

}  // namespace Quenvar
