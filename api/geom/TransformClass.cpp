/*
 * Makes TransformObject the native half of each Transform instance, using the creation function
 * handed to ClassClosure.
 */
#include "api/geom/TransformClass.h"

#include "api/geom/TransformObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

TransformClass::TransformClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TransformObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
