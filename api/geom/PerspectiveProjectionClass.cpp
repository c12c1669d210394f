/*
 * Builds the class object whose instances are created as PerspectiveProjectionObject, through the
 * creation function given to the base class.
 */
#include "api/geom/PerspectiveProjectionClass.h"

#include "api/geom/PerspectiveProjectionObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

PerspectiveProjectionClass::PerspectiveProjectionClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<PerspectiveProjectionObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
