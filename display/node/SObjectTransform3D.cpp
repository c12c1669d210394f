/*
 * Converts between a 3D matrix and its cached rotations and scales. A caller that changes a
 * rotation or scale runs decompose() first, so the other cached values are current, then
 * recompose().
 */
#include "display/node/SObjectTransform3D.h"

namespace coreplayer {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace

bool SObjectTransform3D::decompose() {
    // A failed decomposition leaves the old cached values and the flag untouched, so the next call
    // tries again.
    if (decompositionValid) return true;
    Zunder::Vector4 translation;
    Zunder::EulerAngles euler;
    Zunder::AxisScales scales;
    if (!matrix.decomposeEuler(translation, euler, scales)) return false;
    rotationX = euler.x * kDegreesPerRadian;
    rotationY = euler.y * kDegreesPerRadian;
    rotationZ = euler.z * kDegreesPerRadian;
    scaleX = scales.x;
    scaleY = scales.y;
    scaleZ = scales.z;
    decompositionValid = true;
    return true;
}

void SObjectTransform3D::recompose() {
    // The translation is not cached, so it is saved before the matrix is replaced.
    const float tx = matrix.m[12], ty = matrix.m[13], tz = matrix.m[14];
    matrix = Zunder::MATRIX3D();
    matrix.m[12] = tx;
    matrix.m[13] = ty;
    matrix.m[14] = tz;
    // Because each rotation is prepended, a point is scaled first, then turned about x, y and z.
    matrix.prependAxisRotation(Zunder::MATRIX3D::Axis::Z, rotationZ * kRadiansPerDegree);
    matrix.prependAxisRotation(Zunder::MATRIX3D::Axis::Y, rotationY * kRadiansPerDegree);
    matrix.prependAxisRotation(Zunder::MATRIX3D::Axis::X, rotationX * kRadiansPerDegree);
    matrix.scaleColumns(float(scaleX), float(scaleY), float(scaleZ));
    decompositionValid = true;
}

}  // namespace coreplayer
