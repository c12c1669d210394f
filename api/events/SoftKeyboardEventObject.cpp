/*
 * Adds traced script slots to the base event; everything else, including construction, is left to
 * EventObject.
 */
#include "api/events/SoftKeyboardEventObject.h"

namespace Quenvar {

SoftKeyboardEventObject::SoftKeyboardEventObject(VTable* vtable, ScriptObject* delegate)
    : EventObject(vtable, delegate) {}

bool SoftKeyboardEventObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return EventObject::gcTrace(gc, cursor);
}

}  // namespace Quenvar
