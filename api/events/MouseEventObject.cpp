#include "api/events/MouseEventObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

StagePoint displayObjectLocalToStage(ScriptObject* target, double /*localX*/, double /*localY*/) {
    AvmCore* core = target->core();
    target->toplevel()->throwError(ErrorId::MethodNotImplemented,
                                   core->internStringLatin1("vantor.display::DisplayObject/localToGlobal"));
}

MouseEventObject::MouseEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}

bool MouseEventObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return EventObject::gcTrace(gc, cursor);
}

StagePoint MouseEventObject::stagePoint() {
    ScriptObject* eventTarget = target();
    if (!eventTarget) return {};
    ClassClosure* interactive =
        apiClass(toplevel(), abcblock::Api::vantor_display_InteractiveObject::classIndex);
    if (!interactive || !core()->istype(eventTarget->toAtom(), interactive->ivtable()->traits())) return {};
    return displayObjectLocalToStage(eventTarget, m_localX, m_localY);
}

}  // namespace Quenvar
