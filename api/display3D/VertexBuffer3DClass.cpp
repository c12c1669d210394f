/*
 * Passes the closure a factory that makes VertexBuffer3DObject natives, then builds the prototype
 * on the finished closure.
 */
#include "api/display3D/VertexBuffer3DClass.h"

#include "api/display3D/VertexBuffer3DObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

VertexBuffer3DClass::VertexBuffer3DClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<VertexBuffer3DObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
