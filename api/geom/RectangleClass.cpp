/*
 * Registers RectangleObject as the native type behind Rectangle instances, through the creation
 * function passed to ClassClosure.
 */
#include "api/geom/RectangleClass.h"

#include "api/geom/RectangleObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

RectangleClass::RectangleClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<RectangleObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
