/*
 * Ties the class to ShaderDataObject through the instance creator given to the base, then adds the
 * prototype.
 */
#include "api/display/shader/ShaderDataClass.h"

#include "api/display/shader/ShaderDataObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ShaderDataClass::ShaderDataClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ShaderDataObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
