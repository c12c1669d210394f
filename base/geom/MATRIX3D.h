#pragma once
// A 4x4 matrix of sixteen single-precision floats. Column j is m[4j] .. m[4j+3] and a
// vector (x, y, z, w) maps to p'_i = m[i]·x + m[4+i]·y + m[8+i]·z + m[12+i]·w, so m[12],
// m[13], m[14] are the translation and m[3], m[7], m[11], m[15] the projective bottom row.
// This element order is the order every copy to and from script vectors uses.
//
// Every result here is observable to scripts, so each operation keeps one fixed order of
// float operations, rounding to float where it says so; transcendental functions run in
// double and are rounded once. Nothing allocates and nothing fails by throwing: an
// operation that cannot produce a sound result (a singular matrix to invert or decompose,
// a look-at direction that does not exist) answers false and leaves its matrix and its
// outputs as they were.
//
// A builder either sets the matrix to the built matrix N or appends N, that is replaces
// the matrix with concat(matrix, N), so that N applies after the old matrix. Prepending
// is concat(N, matrix).

#include <cstddef>
#include <cstdint>

#include "base/geom/MATRIX.h"
#include "base/geom/SPOINT.h"

namespace Zunder {

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// w is the scalar part.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// Radians; the rotation they stand for turns about x first, then y, then z (Rz·Ry·Rx).
struct EulerAngles {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct AxisScales {
    float x = 1.0f;
    float y = 1.0f;
    float z = 1.0f;
};

struct MATRIX3D {
    enum class Compose : uint8_t { Set, Append };
    enum class Axis : int { X = 0, Y = 1, Z = 2 };

    float m[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                   0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    static const MATRIX3D& identity();

    // destination := first then second; the destination may be either operand.
    static void concat(MATRIX3D& destination, const MATRIX3D& first, const MATRIX3D& second);
    static void copy(MATRIX3D& destination, const MATRIX3D& source) { destination = source; }

    void setScaledIdentity(float s);
    void setFromDoubles(const double values[16]);
    void setOrAppend(Compose compose, const float values[16]);
    void setOrAppendScale(Compose compose, float sx, float sy, float sz);
    void setOrAppendTranslation(Compose compose, float tx, float ty, float tz);
    // An axis outside X, Y, Z leaves the matrix unchanged.
    void setAxisRotation(Axis axis, Compose compose, double angle);
    // The rotation applies before this matrix.
    void prependAxisRotation(Axis axis, double angle);
    // The axis is used as given, not normalised; for a unit axis the rotation is
    // right-handed.
    void setRotation(const Vector4& axis, Compose compose, double angle);
    // The quaternion is used as given, not normalised.
    void setFromQuaternion(const Quaternion& q, Compose compose);
    // Maps z into w (m[11] = 1, m[15] = 0); answers the focal length width·cot(fov/2).
    float setOrAppendPerspective(Compose compose, float width, float height, double fieldOfView);

    bool invert();
    void transpose();
    // Both give the determinant and differ only in rounding.
    float determinant() const;
    float determinantLaplace() const;

    // The translation (m[12], m[13], m[14], 0), a rotation with orthonormal first three
    // columns and last column (0, 0, 0, 1), and the column scales, each within 0.001 of
    // 1 snapped to 1; a mirrored matrix gets a negative z scale. False when a column
    // cannot be normalised, the upper 3x3 being singular.
    bool decompose(Vector4& translation, MATRIX3D& rotation, AxisScales& scale) const;
    bool decomposeEuler(Vector4& translation, EulerAngles& euler, AxisScales& scale) const;
    // `decompose` with the shear taken out of the rotation as two matrices: the first
    // shears the y column along x, the second the z column within the x, y plane.
    bool decomposeWithShear(Vector4& translation, MATRIX3D& firstShear, MATRIX3D& secondShear,
                            MATRIX3D& rotation, AxisScales& scale) const;
    Quaternion toQuaternion(bool normalise) const;

    // Rotation slerped between the two matrices' quaternions, translation lerped; the
    // scale and shear of either matrix are lost.
    void interpolate(const MATRIX3D& target, float t);
    bool scaleColumns(float sx, float sy, float sz);
    // Turns the matrix so that its local +z axis points from the target towards its own
    // position, keeping translation, shear and scale. False, with the matrix unchanged,
    // when it cannot be decomposed, the target is its position or `up` is parallel to
    // the view direction.
    bool lookAt(const Vector4& target, const Vector4& up);

    // out = this × (x, y, z, 1), all four components.
    void transformPoint(Vector4& out, float x, float y, float z) const;
    // As transformPoint, then x and y divided by w when w is not 0.
    void projectPointXY(Vector4& out, float x, float y, float z) const;
    // `in` and `out` may be the same array.
    void transformVector4s(Vector4* out, const Vector4* in, size_t count) const;
    // Triples (x, y, z) through the affine part, in double; `count` points.
    void transformPoints(const double* in, double* out, size_t count) const;
    void transformPointsInPlace(double* points, size_t count) const;
    // Three floats at source + i·stride, read without any alignment.
    void transformStridedPoints(const uint8_t* source, size_t stride, size_t count, Vector4* out) const;
    // (x, y, 0, 1) through first then second (identity when null), divided by w when w
    // is not 0, rounded to the nearest integer with ties to even.
    static void projectSPOINT(const MATRIX3D& first, const SPOINT& p, SPOINT& out, const MATRIX3D* second);
    static void projectPointToInts(const MATRIX3D& first, const float p[3], int32_t out[3],
                                   const MATRIX3D* second);

    // The 2D matrix in the x, y plane with zScale on z; a MATRIX of an unknown form
    // leaves this matrix unchanged.
    void setFromMATRIX(const MATRIX& matrix, float zScale = 1.0f);
};

static_assert(sizeof(MATRIX3D) == 64);

// The Euler angles of the 3x3 part of a rotation. At ±90° about y, where rounding can
// leave the sine just beyond 1, the angle about y is the exact quarter turn and the
// whole turn about x is reported with none about z.
EulerAngles rotationToEuler(const MATRIX3D& rotation);
// The axis gets w = 1; a quaternion without rotation gives the axis (0, 0, 0) and 0.
void quaternionToAxisAngle(const Quaternion& q, Vector4& axis, double& angle);
// Along the shorter arc, linear where the two are within 0.01 of each other; not
// normalised.
Quaternion slerpQuaternion(const Quaternion& q0, const Quaternion& q1, float t);
// Scales all four components by the reciprocal length of x, y, z; a vector whose x, y, z
// have no length stays as it is.
void normalizeXYZW(Vector4& v);

}  // namespace Zunder
