/*
 * Gives the class closure a factory for CubeTexture3DObject instances and the class a plain
 * prototype.
 */
#include "api/display3D/CubeTextureClass.h"

#include "api/display3D/CubeTexture3DObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

CubeTextureClass::CubeTextureClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<CubeTexture3DObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
