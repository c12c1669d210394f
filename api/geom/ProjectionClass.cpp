/*
 * Sets up a class object whose instances are ProjectionObject, by handing its creation function to
 * ClassClosure.
 */
#include "api/geom/ProjectionClass.h"

#include "api/geom/ProjectionObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ProjectionClass::ProjectionClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ProjectionObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
