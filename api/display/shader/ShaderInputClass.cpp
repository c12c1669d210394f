/*
 * The creator passed to the base makes each new instance a ShaderInputObject; the prototype
 * follows in the body.
 */
#include "api/display/shader/ShaderInputClass.h"

#include "api/display/shader/ShaderInputObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ShaderInputClass::ShaderInputClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ShaderInputObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
