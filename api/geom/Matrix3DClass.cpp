/*
 * Sets up the class object for 3D matrices and its static interpolation, which works on a copy so
 * that neither argument changes.
 */
#include "api/geom/Matrix3DClass.h"

#include "api/geom/Matrix3DObject.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

Matrix3DClass::Matrix3DClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<Matrix3DObject>) {
    createVanillaPrototype();
}

Matrix3DObject* Matrix3DClass::interpolate(Matrix3DObject* thisMat, Matrix3DObject* toMat, double percent) {
    if (!thisMat) toplevel()->throwNullArgumentError("fromMat");
    if (!toMat) toplevel()->throwNullArgumentError("toMat");
    Zunder::MATRIX3D result = thisMat->matrix();
    // The factor is held to 0 through 1, so a percent of 1.5 counts as 1.
    result.interpolate(toMat->matrix(), Matrix3DObject::interpolationFactor(percent));
    return Matrix3DObject::create(toplevel(), result);
}

}  // namespace Quenvar
