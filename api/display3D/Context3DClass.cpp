/*
 * Gives the base closure the factory for Context3DObject instances, then creates the class's
 * prototype.
 */
#include "api/display3D/Context3DClass.h"

#include "api/display3D/Context3DObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

Context3DClass::Context3DClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<Context3DObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
