/*
 * Passes createNativeInstance<MatrixObject> to the base class, so instances of this class get
 * MatrixObject as native half.
 */
#include "api/geom/MatrixClass.h"

#include "api/geom/MatrixObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

MatrixClass::MatrixClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<MatrixObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
