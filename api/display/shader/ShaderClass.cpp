/*
 * Hands the base closure the function that creates ShaderObject instances, then sets up the
 * prototype.
 */
#include "api/display/shader/ShaderClass.h"

#include "api/display/shader/ShaderObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ShaderClass::ShaderClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ShaderObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
