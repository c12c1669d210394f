/*
 * Forwards construction to the base event and traces the instance's slots ahead of the base's own
 * members.
 */
#include "api/events/ThrottleEventObject.h"

namespace Quenvar {

ThrottleEventObject::ThrottleEventObject(VTable* vtable, ScriptObject* delegate)
    : EventObject(vtable, delegate) {}

bool ThrottleEventObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return EventObject::gcTrace(gc, cursor);
}

}  // namespace Quenvar
