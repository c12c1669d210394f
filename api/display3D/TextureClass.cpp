/*
 * Passes the closure a factory that makes Texture3DObject natives, then builds the prototype on
 * the finished closure.
 */
#include "api/display3D/TextureClass.h"

#include "api/display3D/Texture3DObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

TextureClass::TextureClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<Texture3DObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
