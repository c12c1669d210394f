#pragma once
// The class object of Matrix3D: a plain class object whose prototype is a new empty
// Object, with the static `interpolate`.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class Matrix3DObject;

class Matrix3DClass : public ClassClosure {
public:
    explicit Matrix3DClass(VTable* classVTable);

    // A new unbound copy of `thisMat` interpolated toward `toMat`.
    Matrix3DObject* interpolate(Matrix3DObject* thisMat, Matrix3DObject* toMat, double percent);
};

}  // namespace Quenvar
