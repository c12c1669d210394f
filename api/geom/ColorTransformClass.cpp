/*
 * Ties the script class to its native instance type, so constructing one makes a
 * ColorTransformObject through the factory passed here.
 */
#include "api/geom/ColorTransformClass.h"

#include "api/geom/ColorTransformObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ColorTransformClass::ColorTransformClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ColorTransformObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
