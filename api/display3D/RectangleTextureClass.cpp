/*
 * Gives the class closure a factory for RectangleTexture3DObject instances and the class a plain
 * prototype.
 */
#include "api/display3D/RectangleTextureClass.h"

#include "api/display3D/RectangleTexture3DObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

RectangleTextureClass::RectangleTextureClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<RectangleTexture3DObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
