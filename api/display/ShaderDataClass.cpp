/*
 * Makes the class object that creates native ShaderDataObject instances and gives it a vanilla
 * prototype.
 */
#include "api/display/ShaderDataClass.h"

#include "api/display/ShaderDataObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ShaderDataClass::ShaderDataClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ShaderDataObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
