/*
 * Passes the closure a factory that makes TextureVideo3DObject natives, then builds the prototype
 * on the finished closure.
 */
#include "api/display3D/TextureVideo3DClass.h"

#include "api/display3D/TextureVideo3DObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

TextureVideo3DClass::TextureVideo3DClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TextureVideo3DObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
