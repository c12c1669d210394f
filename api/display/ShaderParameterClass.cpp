/*
 * Makes the class object that creates native ShaderParameterObject instances and gives it a
 * vanilla prototype.
 */
#include "api/display/ShaderParameterClass.h"

#include "api/display/ShaderParameterObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ShaderParameterClass::ShaderParameterClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ShaderParameterObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
