/*
 * Builds, multiplies, inverts, decomposes and applies 4x4 float matrices in which m[4 * j + i] is
 * row i of column j and the translation sits in m[12] to m[14]. The builders fill a local matrix
 * and pass it to one helper that either replaces the current matrix or appends to it.
 * Decomposition by Gram-Schmidt is the base for Euler angles, shears and lookAt, while
 * interpolation goes through quaternions. The projecting methods divide by w when it is not zero,
 * and the plain transforms leave that to the caller.
 */
#include "base/geom/MATRIX3D.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "base/geom/FixedArithmetic.h"

namespace Zunder {

namespace {

constexpr float kScaleSnap = 0.001f;
constexpr float kMirroredTolerance = 1e-5f;
// Compared with a squared length in lookAt, not with a length.
constexpr float kParallelUpLimit = 1e-5f;
constexpr double kLinearSlerpLimit = 0.01;
constexpr double kQuarterTurn = 1.5707963267948966;

struct Column {
    float x, y, z, w;
};

// Column j is the image of input axis j, and column 3 is the translation. Its four floats are
// adjacent in m.
Column columnOf(const MATRIX3D& matrix, int j) {
    return {matrix.m[4 * j], matrix.m[4 * j + 1], matrix.m[4 * j + 2], matrix.m[4 * j + 3]};
}

void setColumn(MATRIX3D& matrix, int j, const Column& c) {
    matrix.m[4 * j] = c.x;
    matrix.m[4 * j + 1] = c.y;
    matrix.m[4 * j + 2] = c.z;
    matrix.m[4 * j + 3] = c.w;
}

float dot4(const Column& a, const Column& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// The x, y, z length; 0 when the squared length is not above 0.
float lengthXYZ(const Column& c) {
    const float squared = c.x * c.x + c.y * c.y + c.z * c.z;
    // A NaN sum also fails the comparison and yields 0, which isNormalisable then rejects.
    return squared > 0.0f ? std::sqrt(squared) : 0.0f;
}

Column dividedBy(const Column& c, float s) {
    return {c.x / s, c.y / s, c.z / s, c.w / s};
}

// A column of length 0 has no direction, and one of infinite length normalises to zero:
// neither leaves an orthonormal rotation.
bool isNormalisable(float length) {
    return length > 0.0f && std::isfinite(length);
}

// Removes rounding noise around unit scale: 0.9995 becomes 1 while 1.002 stays. It looks near +1
// only, so decompose applies it before a mirror makes the scale negative.
float snappedScale(float scale) {
    return std::fabs(scale - 1.0f) < kScaleSnap ? 1.0f : scale;
}

float upperDeterminant(const float* m) {
    return m[0] * (m[5] * m[10] - m[6] * m[9]) + m[1] * (m[6] * m[8] - m[4] * m[10]) +
           m[2] * (m[4] * m[9] - m[5] * m[8]);
}

float determinantOfColumns(const Column& c0, const Column& c1, const Column& c2) {
    return c0.x * (c1.y * c2.z - c1.z * c2.y) + c0.y * (c1.z * c2.x - c1.x * c2.z) +
           c0.z * (c1.x * c2.y - c1.y * c2.x);
}

// The right-handed product, x cross y giving z. The w parts of the inputs are ignored and the
// result has w = 0.
void crossXYZ(const Vector4& a, const Vector4& b, Vector4& out) {
    out = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// Appending makes the built transform act after what the matrix already does. The matrix is both
// operand and destination here, which concat permits.
void setOrAppendBuilt(MATRIX3D& matrix, MATRIX3D::Compose compose, const MATRIX3D& built) {
    if (compose == MATRIX3D::Compose::Set)
        matrix = built;
    else
        MATRIX3D::concat(matrix, matrix, built);
}

// A default-constructed matrix is the identity, so builders that need zeros on the diagonal start
// from this one.
MATRIX3D zeroMatrix() {
    MATRIX3D zero;
    std::memset(zero.m, 0, sizeof zero.m);
    return zero;
}

// A null second matrix stands for the identity. Where both are given, second acts on the result of
// first.
MATRIX3D projectionThrough(const MATRIX3D& first, const MATRIX3D* second) {
    MATRIX3D through;
    MATRIX3D::concat(through, first, second ? *second : MATRIX3D::identity());
    return through;
}

// The even types 0 and 2 both hold 16.16 fixed point; 1 holds floats.
bool isFixedForm(const MATRIX& matrix) {
    return matrix.type == MATRIX::kFixedForm || matrix.type == 2;
}

int32_t roundToInt(float v) {
    return int32_t(lrintf(v));
}

}  // namespace

const MATRIX3D& MATRIX3D::identity() {
    static const MATRIX3D theIdentity;
    return theIdentity;
}

// Maps p to second(first(p)). The product is collected in a local, so destination may be either
// operand. Moving x by 10 and then scaling by 2 gives m[12] = 10 * 2 = 20.
void MATRIX3D::concat(MATRIX3D& destination, const MATRIX3D& first, const MATRIX3D& second) {
    const float* a = first.m;
    const float* b = second.m;
    MATRIX3D product;
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < 4; ++j)
            product.m[4 * r + j] = a[4 * r] * b[j] + a[4 * r + 1] * b[4 + j] + a[4 * r + 2] * b[8 + j] +
                                   a[4 * r + 3] * b[12 + j];
    destination = product;
}

void MATRIX3D::setScaledIdentity(float s) {
    *this = zeroMatrix();
    // w is scaled along with x, y and z, so dividing by w afterwards gives the original point:
    // with s = 2, (1, 1, 1) becomes (2, 2, 2, 2).
    m[0] = m[5] = m[10] = m[15] = s;
}

void MATRIX3D::setFromDoubles(const double values[16]) {
    for (int i = 0; i < 16; ++i) m[i] = float(values[i]);
}

void MATRIX3D::setOrAppend(Compose compose, const float values[16]) {
    MATRIX3D built;
    // The values are copied before the matrix is touched, so they may point into this matrix's own
    // elements.
    std::memcpy(built.m, values, sizeof built.m);
    setOrAppendBuilt(*this, compose, built);
}

void MATRIX3D::setOrAppendScale(Compose compose, float sx, float sy, float sz) {
    MATRIX3D built;
    built.m[0] = sx;
    built.m[5] = sy;
    built.m[10] = sz;
    setOrAppendBuilt(*this, compose, built);
}

void MATRIX3D::setOrAppendTranslation(Compose compose, float tx, float ty, float tz) {
    MATRIX3D built;
    built.m[12] = tx;
    built.m[13] = ty;
    built.m[14] = tz;
    setOrAppendBuilt(*this, compose, built);
}

void MATRIX3D::setAxisRotation(Axis axis, Compose compose, double angle) {
    // The angle is in radians. A positive quarter turn takes y to z about X, z to x about Y and x
    // to y about Z, which is why the signs in the Y case sit the other way round.
    const float s = float(std::sin(angle));
    const float c = float(std::cos(angle));
    MATRIX3D built;
    switch (axis) {
        case Axis::X:
            built.m[5] = c;
            built.m[6] = s;
            built.m[9] = -s;
            built.m[10] = c;
            break;
        case Axis::Y:
            built.m[0] = c;
            built.m[2] = -s;
            built.m[8] = s;
            built.m[10] = c;
            break;
        case Axis::Z:
            built.m[0] = c;
            built.m[1] = s;
            built.m[4] = -s;
            built.m[5] = c;
            break;
        default:
            // An axis outside the three leaves the matrix as it was, even when the caller asked
            // for Set.
            return;
    }
    setOrAppendBuilt(*this, compose, built);
}

void MATRIX3D::prependAxisRotation(Axis axis, double angle) {
    if (axis != Axis::X && axis != Axis::Y && axis != Axis::Z) return;
    MATRIX3D rotation;
    rotation.setAxisRotation(axis, Compose::Set, angle);
    // The rotation is the first operand, so it acts on points before the existing transform does.
    concat(*this, rotation, *this);
}

// The squares and products of the axis components are rounded to float before the
// double arithmetic, which rounds each element once at the end.
void MATRIX3D::setRotation(const Vector4& axis, Compose compose, double angle) {
    const double k = std::cos(angle);
    // The sine is of the negated angle, and the signs below make up for it: for the axis (0, 0,
    // 1), m[1] is 0 - sin(-angle) = sin(angle), the same direction as setAxisRotation. The axis is
    // not normalised here and has to have unit length for the result to be a rotation.
    const double s = std::sin(-angle);
    const double t = 1.0 - k;
    const double x = axis.x, y = axis.y, z = axis.z;
    const double xx = float(axis.x * axis.x), yy = float(axis.y * axis.y), zz = float(axis.z * axis.z);
    const double xy = float(axis.x * axis.y), xz = float(axis.x * axis.z), yz = float(axis.y * axis.z);
    MATRIX3D built;
    built.m[0] = float(xx + k * (1.0 - xx));
    built.m[1] = float(t * xy - s * z);
    built.m[2] = float(s * y + t * xz);
    built.m[4] = float(t * xy + s * z);
    built.m[5] = float(yy + k * (1.0 - yy));
    built.m[6] = float(t * yz - s * x);
    built.m[8] = float(t * xz - s * y);
    built.m[9] = float(s * x + t * yz);
    built.m[10] = float(zz + k * (1.0 - zz));
    setOrAppendBuilt(*this, compose, built);
}

// Expects a unit quaternion, since no division by its norm takes place. (0, 0, 0.7071, 0.7071)
// gives m[0] = 1 - 2 * 0.5 = 0 and m[1] = 2 * 0.5 = 1, a quarter turn about z.
void MATRIX3D::setFromQuaternion(const Quaternion& q, Compose compose) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    MATRIX3D built;
    built.m[0] = 1.0f - 2.0f * (y * y + z * z);
    built.m[1] = 2.0f * x * y + 2.0f * z * w;
    built.m[2] = 2.0f * x * z - 2.0f * y * w;
    built.m[4] = 2.0f * x * y - 2.0f * z * w;
    built.m[5] = 1.0f - 2.0f * (x * x + z * z);
    built.m[6] = 2.0f * y * z + 2.0f * x * w;
    built.m[8] = 2.0f * x * z + 2.0f * y * w;
    built.m[9] = 2.0f * y * z - 2.0f * x * w;
    built.m[10] = 1.0f - 2.0f * (x * x + y * y);
    setOrAppendBuilt(*this, compose, built);
}

float MATRIX3D::setOrAppendPerspective(Compose compose, float width, float height, double fieldOfView) {
    // The cotangent of half the angle, in radians: a 90 degree field of view gives 1. With width
    // 400 and height 200, m[5] is then 2 and the returned value is 400.
    const float k = float(std::cos(fieldOfView / 2.0) / std::sin(fieldOfView / 2.0));
    // m[15] has to be 0, so that with m[11] = 1 the resulting w is z itself and the later division
    // shrinks x and y with depth.
    MATRIX3D built = zeroMatrix();
    built.m[0] = k;
    built.m[5] = (width / height) * k;
    built.m[10] = 1.0f;
    built.m[11] = 1.0f;
    setOrAppendBuilt(*this, compose, built);
    return k * width;
}

// Gauss-Jordan elimination with partial pivoting over the rows of the matrix, each
// followed by the matching row of the identity. The pivot of each column is found by
// one upward pass of swaps on strictly larger magnitudes, so ties keep the earlier row;
// the rows are worked on in a copy, so a zero pivot leaves the matrix untouched.
bool MATRIX3D::invert() {
    float rows[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Element (r, c) lies at m[4 * c + r], so the working copy is indexed by row first,
            // and the result is written back through the same mapping.
            rows[r][c] = m[4 * c + r];
            rows[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    }
    for (int pivot = 0; pivot < 4; ++pivot) {
        for (int r = 3; r > pivot; --r)
            if (std::fabs(rows[r][pivot]) > std::fabs(rows[r - 1][pivot])) std::swap(rows[r], rows[r - 1]);
        if (rows[pivot][pivot] == 0.0f) return false;
        float multiples[4];
        for (int r = pivot + 1; r < 4; ++r) multiples[r] = rows[r][pivot] / rows[pivot][pivot];
        // Starts to the right of the pivot. The entries below the pivot keep their old values
        // because no later step reads them.
        for (int c = pivot + 1; c < 4; ++c) {
            const float s = rows[pivot][c];
            for (int r = pivot + 1; r < 4; ++r) rows[r][c] -= multiples[r] * s;
        }
        for (int c = 4; c < 8; ++c) {
            const float s = rows[pivot][c];
            // A zero would subtract nothing, and skipping it also keeps an infinite multiple from
            // producing NaN.
            if (s == 0.0f) continue;
            for (int r = pivot + 1; r < 4; ++r) rows[r][c] -= multiples[r] * s;
        }
    }
    // Back substitution runs from the last row up: a row is finished before it is subtracted from
    // the rows above it. The left half is not updated, as each multiple in it is read just once.
    for (int pivot = 3; pivot >= 0; --pivot) {
        const float reciprocal = 1.0f / rows[pivot][pivot];
        for (int c = 4; c < 8; ++c) rows[pivot][c] = reciprocal * rows[pivot][c];
        for (int r = pivot - 1; r >= 0; --r) {
            const float multiple = rows[r][pivot];
            for (int c = 4; c < 8; ++c) rows[r][c] -= rows[pivot][c] * multiple;
        }
    }
    // Reached after all four pivots proved nonzero, and the first point at which the matrix itself
    // is written.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[4 * c + r] = rows[r][4 + c];
    return true;
}

void MATRIX3D::transpose() {
    // Starting j at i + 1 swaps each pair once; a full range would swap every pair back again.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) std::swap(m[4 * i + j], m[4 * j + i]);
}

// An affine matrix is m[15] times its upper 3x3 determinant, m[15] multiplied into each
// product of the 2x2 minors; any other is expanded over its first column.
float MATRIX3D::determinant() const {
    if (m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f) {
        const float w = m[15];
        return m[0] * (m[5] * m[10] * w - m[6] * m[9] * w) + m[1] * (m[6] * m[8] * w - m[4] * m[10] * w) +
               m[2] * (m[4] * m[9] * w - m[5] * m[8] * w);
    }
    auto minor2 = [this](int r0, int r1, int c0, int c1) {
        return m[4 * c0 + r0] * m[4 * c1 + r1] - m[4 * c0 + r1] * m[4 * c1 + r0];
    };
    // The 3x3 minor of three rows and columns, expanded over the first of its rows.
    auto minor3 = [this, &minor2](int row0, int row1, int row2, int c0, int c1, int c2) {
        return m[4 * c0 + row0] * minor2(row1, row2, c1, c2) - m[4 * c1 + row0] * minor2(row1, row2, c0, c2) +
               m[4 * c2 + row0] * minor2(row1, row2, c0, c1);
    };
    // The signs alternate down the first column, +, -, +, -, and each minor leaves out the row of
    // its multiplier.
    return m[0] * minor3(1, 2, 3, 1, 2, 3) - m[1] * minor3(0, 2, 3, 1, 2, 3) +
           m[2] * minor3(0, 1, 3, 1, 2, 3) - m[3] * minor3(0, 1, 2, 1, 2, 3);
}

// Expanded over the bottom row m[3], m[7], m[11], m[15], each 3x3 minor over the
// remaining elements of row 2, each 2x2 minor over rows 0 and 1. A zero multiplier's
// term is skipped, so an infinite minor behind it cannot make the result NaN. The bottom
// row's cofactor signs are -, +, -, +: the row index 3 is odd.
float MATRIX3D::determinantLaplace() const {
    auto minor2 = [this](int p, int q) { return m[4 * p] * m[4 * q + 1] - m[4 * p + 1] * m[4 * q]; };
    auto minor3 = [this, &minor2](int skipped) {
        int columns[3];
        // Collects the three columns that remain, in ascending order, so that the alternating
        // signs below hold.
        for (int c = 0, n = 0; c < 4; ++c)
            if (c != skipped) columns[n++] = c;
        float sum = 0.0f;
        for (int n = 0; n < 3; ++n) {
            const float multiplier = m[4 * columns[n] + 2];
            if (multiplier == 0.0f) continue;
            // Selects the two columns other than columns[n]. With column 3 skipped and n = 1, m[6]
            // multiplies the minor of columns 0 and 2, and that term is subtracted.
            const float term = multiplier * minor2(columns[n == 0 ? 1 : 0], columns[n == 2 ? 1 : 2]);
            sum = n % 2 == 0 ? sum + term : sum - term;
        }
        return sum;
    };
    float sum = 0.0f;
    for (int c = 0; c < 4; ++c) {
        // For an affine matrix the first three of these are 0, and the sum comes down to m[15]
        // times the upper 3x3 determinant.
        const float multiplier = m[4 * c + 3];
        if (multiplier == 0.0f) continue;
        const float term = multiplier * minor3(c);
        sum = c % 2 == 0 ? sum - term : sum + term;
    }
    return sum;
}

// Gram-Schmidt over the first three columns with four-component dot products; all the
// outputs are written only once every column has been normalised.
bool MATRIX3D::decompose(Vector4& translation, MATRIX3D& rotation, AxisScales& scale) const {
    // A zero determinant means the three axis images lie in one plane, so no rotation can be
    // recovered from them.
    if (upperDeterminant(m) == 0.0f) return false;

    const Column c0Raw = columnOf(*this, 0);
    const float sx = lengthXYZ(c0Raw);
    if (!isNormalisable(sx)) return false;
    const Column c0 = dividedBy(c0Raw, sx);

    const Column v1 = columnOf(*this, 1);
    const float d10 = dot4(v1, c0);
    // Takes away the part of column 1 that lies along c0. That part is the shear, which this
    // method drops and decomposeWithShear measures again from the original column.
    const Column c1Raw = {v1.x - c0.x * d10, v1.y - c0.y * d10, v1.z - c0.z * d10, v1.w - c0.w * d10};
    const float sy = lengthXYZ(c1Raw);
    if (!isNormalisable(sy)) return false;
    const Column c1 = dividedBy(c1Raw, sy);

    const Column v2 = columnOf(*this, 2);
    const float d20 = dot4(v2, c0);
    const float d21 = dot4(v2, c1);
    const Column c2Raw = {v2.x - c0.x * d20 - c1.x * d21, v2.y - c0.y * d20 - c1.y * d21,
                          v2.z - c0.z * d20 - c1.z * d21, v2.w - c0.w * d20 - c1.w * d21};
    const float szLength = lengthXYZ(c2Raw);
    if (!isNormalisable(szLength)) return false;
    Column c2 = dividedBy(c2Raw, szLength);

    // Snapped while still positive; the sign is applied afterwards.
    float sz = snappedScale(szLength);
    // Orthonormal columns have a determinant of 1 or -1, and -1 means a mirror, which is assigned
    // to z whichever axis was mirrored. Scaling x by -1 therefore comes out as scales (1, 1, -1)
    // with c0 and c2 both reversed.
    if (std::fabs(determinantOfColumns(c0, c1, c2) + 1.0f) < kMirroredTolerance) {
        sz = -sz;
        c2 = {-c2.x, -c2.y, -c2.z, c2.w};
    }

    translation = {m[12], m[13], m[14], 0.0f};
    scale = {snappedScale(sx), snappedScale(sy), sz};
    rotation = MATRIX3D{};
    setColumn(rotation, 0, c0);
    setColumn(rotation, 1, c1);
    setColumn(rotation, 2, c2);
    return true;
}

bool MATRIX3D::decomposeEuler(Vector4& translation, EulerAngles& euler, AxisScales& scale) const {
    MATRIX3D rotation;
    if (!decompose(translation, rotation, scale)) return false;
    // Works on the orthonormal rotation rather than on this matrix, so scale and shear do not
    // disturb the angles. On failure euler is left alone.
    euler = rotationToEuler(rotation);
    return true;
}

bool MATRIX3D::decomposeWithShear(Vector4& translation, MATRIX3D& firstShear, MATRIX3D& secondShear,
                                  MATRIX3D& rotation, AxisScales& scale) const {
    if (!decompose(translation, rotation, scale)) return false;
    const Column c0 = columnOf(rotation, 0);
    const Column c1 = columnOf(rotation, 1);
    const Column c2 = columnOf(rotation, 2);
    const float c0xyz[3] = {c0.x, c0.y, c0.z};
    const float c1xyz[3] = {c1.x, c1.y, c1.z};
    const float c2xyz[3] = {c2.x, c2.y, c2.z};

    // How far column 1 leans toward c0, relative to its own scale. With columns (1, 0, 0) and
    // (0.5, 1, 0), h is 0.5 and firstShear gets 0.5 in m[4].
    const float h = dot4(columnOf(*this, 1), c0) / scale.y;
    firstShear = MATRIX3D{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            firstShear.m[4 * j + i] = (i == j ? 1.0f : 0.0f) + h * c0xyz[i] * c1xyz[j];

    const Column v2 = columnOf(*this, 2);
    const float a = dot4(v2, c0);
    const float b = dot4(v2, c1);
    // The length of the part of column 2 that lies in the plane of c0 and c1, over the z scale. It
    // takes the sign of scale.z, so the product scale.z * g used as divisor below is positive.
    const float g = std::sqrt(a * a + b * b) / scale.z;
    secondShear = MATRIX3D{};
    // Without any lean the divisor would be 0; secondShear then stays the identity.
    if (g != 0.0f) {
        const float divisor = scale.z * g;
        for (int i = 0; i < 3; ++i) {
            const float u = (a * c0xyz[i] + b * c1xyz[i]) / divisor;
            for (int j = 0; j < 3; ++j) secondShear.m[4 * j + i] = (i == j ? 1.0f : 0.0f) + g * u * c2xyz[j];
        }
    }
    return true;
}

Quaternion MATRIX3D::toQuaternion(bool normalise) const {
    Quaternion q;
    const float trace = m[0] + m[5] + m[10];
    if (trace > 0.0f) {
        // For a rotation r is twice the scalar part: the identity has trace 3, so r = 2, w = 1 and
        // the vector part is 0.
        const float r = std::sqrt(trace + 1.0f);
        const float f = 0.5f / r;
        q = {f * (m[6] - m[9]), f * (m[8] - m[2]), f * (m[1] - m[4]), r / 2.0f};
    } else {
        // With a trace of 0 or less w may be near 0, so the largest diagonal entry picks the
        // component to solve for first, which keeps r away from 0. A half turn about x has the
        // diagonal 1, -1, -1, giving r = 2 and the quaternion (1, 0, 0, 0).
        int i = 0;
        if (m[5] > m[0]) i = 1;
        if (m[10] > m[5 * i]) i = 2;
        // j and k follow i in cyclic order, and the sign of the scalar part depends on that order.
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        const float r = std::sqrt(m[5 * i] - (m[5 * j] + m[5 * k]) + 1.0f);
        const float f = r == 0.0f ? 0.0f : 0.5f / r;
        float parts[3];
        parts[i] = r / 2.0f;
        parts[j] = f * (m[4 * i + j] + m[4 * j + i]);
        parts[k] = f * (m[4 * i + k] + m[4 * k + i]);
        q = {parts[0], parts[1], parts[2], f * (m[4 * j + k] - m[4 * k + j])};
    }
    if (normalise) {
        const float squaredNorm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        // A zero norm would divide by zero, and a norm of exactly 1 needs no work.
        if (squaredNorm != 0.0f && squaredNorm != 1.0f) {
            const float s = 1.0f / std::sqrt(squaredNorm);
            q = {q.x * s, q.y * s, q.z * s, q.w * s};
        }
    }
    return q;
}

void MATRIX3D::interpolate(const MATRIX3D& target, float t) {
    const Quaternion from = toQuaternion(true);
    const Quaternion to = target.toQuaternion(true);
    // Saved first because setFromQuaternion replaces the whole matrix. The target's translation is
    // read after that, so target has to be a different object. Scale, shear and perspective of
    // both matrices are not carried over.
    const float oldTranslation[3] = {m[12], m[13], m[14]};
    setFromQuaternion(slerpQuaternion(from, to, t), Compose::Set);
    for (int i = 0; i < 3; ++i) m[12 + i] = (1.0f - t) * oldTranslation[i] + t * target.m[12 + i];
    m[15] = 1.0f;
}

// The scale acts on points before the rest of the matrix does, and column 3 is left alone, so the
// translation stays. The constant result lets lookAt return the call directly.
bool MATRIX3D::scaleColumns(float sx, float sy, float sz) {
    for (int i = 0; i < 4; ++i) {
        m[i] *= sx;
        m[4 + i] *= sy;
        m[8 + i] *= sz;
    }
    return true;
}

bool MATRIX3D::lookAt(const Vector4& target, const Vector4& up) {
    Vector4 position;
    MATRIX3D firstShear, secondShear, rotation;
    AxisScales scale;
    // This matrix is not written until the last of the failing returns is past, so false means it
    // is unchanged.
    if (!decomposeWithShear(position, firstShear, secondShear, rotation, scale)) return false;
    if (target.x == position.x && target.y == position.y && target.z == position.z) return false;

    // Points from the target back to the position, so the turned z axis faces away from the
    // target.
    Vector4 dir = {position.x - target.x, position.y - target.y, position.z - target.z,
                   position.w - target.w};
    normalizeXYZW(dir);
    Vector4 side;
    crossXYZ(up, dir, side);
    normalizeXYZW(side);
    // After normalizeXYZW the squared length is about 1, or still 0 when up is zero or parallel to
    // dir; the limit separates the two cases.
    if (side.x * side.x + side.y * side.y + side.z * side.z < kParallelUpLimit) return false;
    Vector4 upright;
    // dir and side are perpendicular unit vectors, so their product already has unit length.
    crossXYZ(dir, side, upright);

    MATRIX3D turn;
    setColumn(turn, 0, {side.x, side.y, side.z, 0.0f});
    setColumn(turn, 1, {upright.x, upright.y, upright.z, 0.0f});
    setColumn(turn, 2, {dir.x, dir.y, dir.z, 0.0f});

    *this = MATRIX3D{};
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
    // Each of these products puts the new factor before what is already there, so points meet the
    // scale first, then the turn, secondShear, firstShear and the translation last. The old
    // rotation is dropped in favour of the turn.
    concat(*this, firstShear, *this);
    concat(*this, secondShear, *this);
    concat(*this, turn, *this);
    return scaleColumns(scale.x, scale.y, scale.z);
}

// The input counts as having w = 1, and the resulting w is returned without dividing by it.
void MATRIX3D::transformPoint(Vector4& out, float x, float y, float z) const {
    out = {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
           m[2] * x + m[6] * y + m[10] * z + m[14], m[3] * x + m[7] * y + m[11] * z + m[15]};
}

void MATRIX3D::projectPointXY(Vector4& out, float x, float y, float z) const {
    transformPoint(out, x, y, z);
    // A w of 0 has no finite projection, so x and y then stay undivided. z and w keep their
    // transformed values in either case: (10, 20, 6, 2) becomes (5, 10, 6, 2).
    if (out.w != 0.0f) {
        out.x /= out.w;
        out.y /= out.w;
    }
}

void MATRIX3D::transformVector4s(Vector4* out, const Vector4* in, size_t count) const {
    for (size_t i = 0; i < count; ++i) {
        // Copied so that out may be the same array as in. The input's own w is used, so a vector
        // with w = 0 is not translated.
        const Vector4 p = in[i];
        out[i] = {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12] * p.w,
                  m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13] * p.w,
                  m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14] * p.w,
                  m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15] * p.w};
    }
}

void MATRIX3D::transformPoints(const double* in, double* out, size_t count) const {
    for (size_t i = 0; i < count; ++i) {
        // The three coordinates of a point are read before its outputs are written, which is what
        // transformPointsInPlace relies on. The sums run in double, and the w row of the matrix is
        // not used.
        const double x = in[3 * i], y = in[3 * i + 1], z = in[3 * i + 2];
        out[3 * i] = double(m[12]) + x * m[0] + y * m[4] + z * m[8];
        out[3 * i + 1] = double(m[13]) + x * m[1] + y * m[5] + z * m[9];
        out[3 * i + 2] = double(m[14]) + x * m[2] + y * m[6] + z * m[10];
    }
}

void MATRIX3D::transformPointsInPlace(double* points, size_t count) const {
    transformPoints(points, points, count);
}

void MATRIX3D::transformStridedPoints(const uint8_t* source, size_t stride, size_t count,
                                      Vector4* out) const {
    for (size_t i = 0; i < count; ++i) {
        float p[3];
        // stride counts bytes, so other data may follow the three floats, and copying them out
        // avoids any demand on the alignment of source.
        std::memcpy(p, source + i * stride, sizeof p);
        transformPoint(out[i], p[0], p[1], p[2]);
    }
}

void MATRIX3D::projectSPOINT(const MATRIX3D& first, const SPOINT& p, SPOINT& out, const MATRIX3D* second) {
    Vector4 projected;
    // The 2D point is placed at z = 0. The two matrices are multiplied again on each call.
    projectionThrough(first, second).projectPointXY(projected, float(p.x), float(p.y), 0.0f);
    out = {roundToInt(projected.x), roundToInt(projected.y)};
}

void MATRIX3D::projectPointToInts(const MATRIX3D& first, const float p[3], int32_t out[3],
                                  const MATRIX3D* second) {
    Vector4 projected;
    projectionThrough(first, second).transformPoint(projected, p[0], p[1], p[2]);
    // Divides z as well, because all three coordinates are returned here.
    if (projected.w != 0.0f) {
        projected.x /= projected.w;
        projected.y /= projected.w;
        projected.z /= projected.w;
    }
    out[0] = roundToInt(projected.x);
    out[1] = roundToInt(projected.y);
    out[2] = roundToInt(projected.z);
}

void MATRIX3D::setFromMATRIX(const MATRIX& matrix, float zScale) {
    float a, b, c, d;
    if (isFixedForm(matrix)) {
        a = float(matrix._fixed.a) * kFixedScale;
        b = float(matrix._fixed.b) * kFixedScale;
        c = float(matrix._fixed.c) * kFixedScale;
        d = float(matrix._fixed.d) * kFixedScale;
    } else if (matrix.type == MATRIX::kFloatForm) {
        a = matrix._fp.a;
        b = matrix._fp.b;
        c = matrix._fp.c;
        d = matrix._fp.d;
    } else {
        // An unknown form leaves this matrix untouched, since the clearing comes after this point.
        return;
    }
    *this = zeroMatrix();
    // (a, b) is the image of the x axis and fills column 0, and (c, d) fills column 1. The
    // translation stays in the integer units of the source, widened but not scaled.
    m[0] = a;
    m[1] = b;
    m[4] = c;
    m[5] = d;
    m[10] = zScale;
    m[12] = float(matrix.tx);
    m[13] = float(matrix.ty);
    m[15] = 1.0f;
}

// The angle about y from the sine in R[2]; where rounding has left |R[2]| just above 1
// the angle is the quarter turn of that sign, with cos y = 0: the turns about x and z
// are then one turn about x, read from the y column, and z is 0.
EulerAngles rotationToEuler(const MATRIX3D& rotation) {
    const float* r = rotation.m;
    EulerAngles euler;
    // Matches rotations that turn about x, then y, then z, where this element is -sin y. An
    // argument outside [-1, 1] makes the arc sine NaN, and the test below detects that through the
    // cosine.
    euler.y = float(-std::asin(double(r[2])));
    if (!std::isnan(std::cos(euler.y))) {
        // Both arguments carry the factor cos y, which is not negative for an arc sine result, so
        // it cancels in the quotient; the z angle works the same way.
        euler.x = float(std::atan2(double(r[6]), double(r[10])));
        euler.z = float(std::atan2(double(r[1]), double(r[0])));
        return euler;
    }
    euler.z = 0.0f;
    if (std::isnan(r[2])) {
        euler.x = float(std::atan2(double(r[4]), double(r[5])));
        return euler;
    }
    const bool turnsUp = r[2] < 0.0f;
    euler.y = float(turnsUp ? kQuarterTurn : -kQuarterTurn);
    // With y at the positive quarter turn and z = 0 the second column is (sin x, cos x, 0). At the
    // negative one its first entry is -sin x, so the sign is turned back.
    euler.x = float(std::atan2(turnsUp ? double(r[4]) : -double(r[4]), double(r[5])));
    return euler;
}

// A scalar part rounded just beyond ±1 still means no rotation, so it is clamped before
// the arc cosine.
void quaternionToAxisAngle(const Quaternion& q, Vector4& axis, double& angle) {
    const double w = std::fmax(-1.0, std::fmin(1.0, double(q.w)));
    angle = 2.0 * std::acos(w);
    // For a unit quaternion this is the length of the vector part, so dividing by it gives a unit
    // axis. w = 1 gives angle 0 and s = 0, and the axis is then set to zero instead of being
    // divided.
    const double s = std::sin(angle / 2.0);
    if (s != 0.0)
        axis = {float(q.x / s), float(q.y / s), float(q.z / s), 1.0f};
    else
        axis = {0.0f, 0.0f, 0.0f, 1.0f};
}

Quaternion slerpQuaternion(const Quaternion& q0, const Quaternion& q1, float t) {
    float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    Quaternion other = q1;
    // q and -q stand for the same rotation. Negating one of them when the dot product is negative
    // makes the interpolation take the shorter way round.
    if (d < 0.0f) {
        d = -d;
        other = {-q1.x, -q1.y, -q1.z, -q1.w};
    }
    float a, b;
    // Close quaternions, less than about 8 degrees apart, use linear weights because sin(omega)
    // nears 0. This also keeps a dot product rounded just above 1 away from the arc cosine.
    if (1.0 - double(d) > kLinearSlerpLimit) {
        const double omega = std::acos(double(d));
        const double sinOmega = std::sin(omega);
        // The weights follow the arc: at omega = 90 degrees and t = 0.5 both are about 0.7071.
        a = float(std::sin((1.0 - t) * omega) / sinOmega);
        b = float(std::sin(t * omega) / sinOmega);
    } else {
        a = 1.0f - t;
        b = t;
    }
    return {a * q0.x + b * other.x, a * q0.y + b * other.y, a * q0.z + b * other.z, a * q0.w + b * other.w};
}

void normalizeXYZW(Vector4& v) {
    const float squaredLength = v.x * v.x + v.y * v.y + v.z * v.z;
    // Written as a negated comparison so that NaN also returns here. A zero vector is left
    // unchanged, and lookAt depends on that to detect a parallel up vector.
    if (!(squaredLength > 0.0f)) return;
    const float s = 1.0f / std::sqrt(squaredLength);
    // w is scaled by the same factor although it does not count toward the length.
    v = {v.x * s, v.y * s, v.z * s, v.w * s};
}

}  // namespace Zunder
