#pragma once
// The class object of Utils3D, which has no instances: projecting points through a
// Matrix3D and turning a matrix toward a point, each on the matrix's own arithmetic.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class Matrix3DObject;
class Vector3DObject;

class Utils3DClass : public ClassClosure {
public:
    explicit Utils3DClass(VTable* classVTable);

    // ----- natives
    Vector3DObject* projectVector(Matrix3DObject* m, Vector3DObject* v);
    void projectVectors(Matrix3DObject* m, ScriptObject* verts, ScriptObject* projectedVerts,
                        ScriptObject* uvts);
    Matrix3DObject* pointTowards(double percent, Matrix3DObject* mat, Vector3DObject* pos, Vector3DObject* at,
                                 Vector3DObject* up);
};

}  // namespace Quenvar
