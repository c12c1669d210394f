#include "api/display/ShaderClass.h"

#include "api/display/ShaderObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ShaderClass::ShaderClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ShaderObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
