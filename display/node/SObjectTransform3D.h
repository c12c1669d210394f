#pragma once
// The 3D transform of a display object: made the first time a script sets a 3D
// property, from the object's 2D state, and kept until the object is destroyed or a
// script gives it a 2D matrix again (`Transform.matrix`).
// `matrix` holds the transform, its translation in twips in m[12] to m[14]. The
// rotations (degrees) and scales decomposed from it are cached while
// `decompositionValid`; a change of the matrix other than through the cache clears it.
// A scale never becomes smaller in magnitude than kSmallestScale, so the matrix stays
// decomposable.

#include "base/geom/MATRIX3D.h"

namespace coreplayer {

struct SObjectTransform3D {
    static constexpr double kSmallestScale = 1.175494351e-36;

    Zunder::MATRIX3D matrix;
    double rotationX = 0, rotationY = 0, rotationZ = 0;
    double scaleX = 1, scaleY = 1, scaleZ = 1;
    bool decompositionValid = false;

    // Brings the cache up to date; false when the matrix cannot be decomposed.
    bool decompose();
    // The matrix from the cache, keeping its translation: the rotations about z, y and
    // x each applied before it, then the scales on the first three columns.
    void recompose();
};

}  // namespace coreplayer
