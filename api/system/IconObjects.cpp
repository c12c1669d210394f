#include "api/system/IconObjects.h"

#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

bool IconObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

ScriptObject* PlatformIconObject::get_bitmaps() {
    return ArrayClass::of(toplevel())->newArray(0);
}

bool SystemTrayIconObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_tooltip);
    return PlatformIconObject::gcTrace(gc, cursor);
}

bool WindowIconObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_bitmaps);
    return InteractiveIconObject::gcTrace(gc, cursor);
}

IconClass::IconClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<IconObject>) {
    createVanillaPrototype();
}

InteractiveIconClass::InteractiveIconClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<InteractiveIconObject>) {
    createVanillaPrototype();
}

DockIconClass::DockIconClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<DockIconObject>) {
    createVanillaPrototype();
}

WindowIconClass::WindowIconClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<WindowIconObject>) {
    createVanillaPrototype();
}

SystemTrayIconClass::SystemTrayIconClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<SystemTrayIconObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
