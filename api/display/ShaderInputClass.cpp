/*
 * Makes the class object that creates native ShaderInputObject instances and gives it a vanilla
 * prototype.
 */
#include "api/display/ShaderInputClass.h"

#include "api/display/ShaderInputObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ShaderInputClass::ShaderInputClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ShaderInputObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
