/*
 * Builds the Stage3D class closure, which creates Stage3DObject instances and gets a vanilla
 * prototype.
 */
#include "api/display3D/Stage3DClass.h"

#include "api/display3D/Stage3DObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

Stage3DClass::Stage3DClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<Stage3DObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
