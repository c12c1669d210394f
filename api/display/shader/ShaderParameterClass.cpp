/*
 * Sets up the class object so that its instances are built as ShaderParameterObject, and gives it
 * its prototype.
 */
#include "api/display/shader/ShaderParameterClass.h"

#include "api/display/shader/ShaderParameterObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ShaderParameterClass::ShaderParameterClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ShaderParameterObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
