/*
 * Passes the closure a factory that makes TextureBase3DObject natives, then builds the prototype
 * on the finished closure.
 */
#include "api/display3D/TextureBaseClass.h"

#include "api/display3D/TextureBase3DObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

TextureBaseClass::TextureBaseClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TextureBase3DObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
