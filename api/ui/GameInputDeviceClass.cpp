#include "api/ui/GameInputDeviceClass.h"

namespace Quenvar {

GameInputDeviceClass::GameInputDeviceClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

bool GameInputDeviceClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
