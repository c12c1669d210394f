/*
 * Keeps the hot spot as two numbers and not as a Point, so reading builds a new object and writing
 * copies the coordinates out; changing either Point afterwards leaves the stored hot spot as it
 * was.
 */
#include "api/ui/MouseCursorDataObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/geom/PointObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

MouseCursorDataObject::MouseCursorDataObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

bool MouseCursorDataObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_data);
    return ScriptObject::gcTrace(gc, cursor);
}

ScriptObject* MouseCursorDataObject::get_hotSpot() {
    return constructBlockClass(toplevel(), ClassBlock::Api, abcblock::Api::vantor_geom_Point::classIndex,
                               {core()->doubleToAtom(m_hotSpotX), core()->doubleToAtom(m_hotSpotY)});
}

void MouseCursorDataObject::set_hotSpot(ScriptObject* point) {
    auto* hotSpot = dynamic_cast<PointObject*>(point);
    // The cast gives null for a null argument and also for an object that is no PointObject, so
    // both raise this error.
    if (!hotSpot) toplevel()->throwNullArgumentError("hotSpot");
    m_hotSpotX = hotSpot->m_slots.x;
    m_hotSpotY = hotSpot->m_slots.y;
}

}  // namespace Quenvar
