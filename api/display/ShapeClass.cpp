#include "api/display/ShapeClass.h"

#include "ApiConstants.h"
#include "api/display/ShapeObject.h"

namespace Quenvar {

ShapeClass::ShapeClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<ShapeObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
