/*
 * Checks the arguments of the Utils3D natives and hands the work to the matrix they are given.
 */
#include "api/geom/Utils3DClass.h"

#include "api/geom/Matrix3DObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

// The create-instance procedure is the one that refuses, so script cannot construct this class.
Utils3DClass::Utils3DClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

Vector3DObject* Utils3DClass::projectVector(Matrix3DObject* m, Vector3DObject* v) {
    if (!m) toplevel()->throwNullArgumentError("matrix");
    if (!v) toplevel()->throwNullArgumentError("vector");
    return m->projectVector(v);
}

// Checks run in argument order, so with several nulls the first one names the error: a null matrix
// and null uvts report "matrix".
void Utils3DClass::projectVectors(Matrix3DObject* m, ScriptObject* verts, ScriptObject* projectedVerts,
                                  ScriptObject* uvts) {
    if (!m) toplevel()->throwNullArgumentError("matrix");
    if (!verts) toplevel()->throwNullArgumentError("vertices");
    if (!projectedVerts) toplevel()->throwNullArgumentError("projectedVertices");
    if (!uvts) toplevel()->throwNullArgumentError("uvts");
    m->projectVectors(verts, projectedVerts, uvts);
}

// The errors use the names "fromMat" and "target" for `mat` and `pos`. `at` and `up` are not
// checked and reach the matrix even when null.
Matrix3DObject* Utils3DClass::pointTowards(double percent, Matrix3DObject* mat, Vector3DObject* pos,
                                           Vector3DObject* at, Vector3DObject* up) {
    if (!mat) toplevel()->throwNullArgumentError("fromMat");
    if (!pos) toplevel()->throwNullArgumentError("target");
    return mat->pointTowards(percent, pos, at, up);
}

}  // namespace Quenvar
