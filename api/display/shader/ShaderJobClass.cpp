/*
 * Instances come from the ShaderJobObject creator given to the base, which is built before the
 * prototype.
 */
#include "api/display/shader/ShaderJobClass.h"

#include "api/display/shader/ShaderJobObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ShaderJobClass::ShaderJobClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ShaderJobObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
