/*
 * Has instances created as ProductManagerObject and gives the class object its prototype.
 */
#include "api/utils/ProductManagerObjects.h"

#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ProductManagerClass::ProductManagerClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<ProductManagerObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
