/*
 * Passes the generic native creation function straight to ClassClosure, with no further step on
 * the instance it makes.
 */
#include "api/display/BitmapDataClass.h"

#include "api/display/BitmapDataObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

BitmapDataClass::BitmapDataClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<BitmapDataObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
