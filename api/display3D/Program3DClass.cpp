/*
 * Gives the class closure a factory for Program3DObject instances and the class a plain prototype.
 */
#include "api/display3D/Program3DClass.h"

#include "api/display3D/Program3DObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

Program3DClass::Program3DClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<Program3DObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
