/*
 * Gives the class closure a factory for IndexBuffer3DObject instances and the class a plain
 * prototype.
 */
#include "api/display3D/IndexBuffer3DClass.h"

#include "api/display3D/IndexBuffer3DObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

IndexBuffer3DClass::IndexBuffer3DClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<IndexBuffer3DObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
