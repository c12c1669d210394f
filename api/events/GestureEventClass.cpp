#include "api/events/GestureEventClass.h"

#include "api/events/GestureEventObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

GestureEventClass::GestureEventClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<GestureEventObject>) {
    createVanillaPrototype();
}

bool GestureEventClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

PressAndTapGestureEventClass::PressAndTapGestureEventClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<PressAndTapGestureEventObject>) {
    createVanillaPrototype();
}

bool PressAndTapGestureEventClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

TransformGestureEventClass::TransformGestureEventClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TransformGestureEventObject>) {
    createVanillaPrototype();
}

bool TransformGestureEventClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
