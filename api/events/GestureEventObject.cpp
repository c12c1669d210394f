#include "api/events/GestureEventObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

GestureEventObject::GestureEventObject(VTable* vtable, ScriptObject* delegate)
    : EventObject(vtable, delegate) {}

bool GestureEventObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return EventObject::gcTrace(gc, cursor);
}

StagePoint GestureEventObject::stagePointOf(double localX, double localY) {
    ScriptObject* eventTarget = target();
    if (!eventTarget) return {};
    if (!isApiInstance(toplevel(), eventTarget, abcblock::Api::vantor_display_InteractiveObject::classIndex))
        return {};
    return displayObjectLocalToStage(eventTarget, localX, localY);
}

bool TransformGestureEventObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return GestureEventObject::gcTrace(gc, cursor);
}

}  // namespace Quenvar
