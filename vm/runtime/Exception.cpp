/*
 * Makes the collected record for a thrown atom and takes part in its collection, reporting both
 * references when traced and giving up the counted atom at the end.
 */
#include "vm/runtime/Exception.h"

#include "vm/core/AvmCore.h"
#include "vm/runtime/StackTrace.h"

namespace Quenvar {

Exception* Exception::create(AvmCore* core, Atom atom) {
    auto* exception = new (core->gc, Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize |
                                         Zunder::kGCExactlyTraced) Exception();
    AvmCore::atomWriteBarrierInit(core->gc, exception, &exception->atom, atom);
    exception->stackTrace = core->stackTraceOf(atom);
    return exception;
}

Exception::~Exception() {
    // Reached on collection because create asks for kGCFinalize; without that flag the atom's
    // count would stay raised.
    AvmCore::atomWriteBarrierClear(&atom);
}

bool Exception::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceAtom(atom);
    gc->traceObjectPointer(stackTrace);
    return false;
}

}  // namespace Quenvar
