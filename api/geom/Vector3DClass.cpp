/*
 * Sets up the Vector3D class object and keeps its static slots alive.
 */
#include "api/geom/Vector3DClass.h"

#include "api/geom/Vector3DObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

Vector3DClass::Vector3DClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<Vector3DObject>) {
    createVanillaPrototype();
}

// The slots hold collected vectors, so they are traced before the base class's own members.
bool Vector3DClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

}  // namespace Quenvar
