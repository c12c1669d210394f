/*
 * Ties the Point class object to PointObject, the native type its instances are created as.
 */
#include "api/geom/PointClass.h"

#include "api/geom/PointObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

PointClass::PointClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<PointObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
