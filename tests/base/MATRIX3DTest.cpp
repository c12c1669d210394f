/*
 * Checks 4 by 4 float matrices, stored column by column as m[4 * column + row], against
 * double-precision arithmetic, hand-worked numbers and round trips. A matrix is widened to double
 * and run through a reference product, inverse or determinant, and the float result must agree
 * within a tolerance scaled to the input. Small builders make the operands with the very methods
 * under test, and one shared table feeds the same mix of matrices to several tests. Results are
 * compared by bits where they must be exact or untouched, by value where a zero may change sign,
 * and by tolerance where rounding enters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "base/geom/MATRIX.h"
#include "base/geom/MATRIX3D.h"
#include "base/geom/SPOINT.h"

namespace Zunder {
namespace {

using Compose = MATRIX3D::Compose;
using Axis = MATRIX3D::Axis;
using DoubleMatrix = std::array<double, 16>;

// Kept in double: the cosine of kPi / 2 then comes out near 6e-17 rather than 0, which the float
// tolerances absorb.
constexpr double kPi = std::numbers::pi;

// The double-precision oracle: the same column layout, exact products up to double
// rounding, and a Gauss-Jordan inverse with full row pivoting.
DoubleMatrix toDouble(const MATRIX3D& matrix) {
    // Widening a float to double is exact, so the reference starts from the very values under
    // test.
    DoubleMatrix out;
    for (int i = 0; i < 16; ++i) out[i] = matrix.m[i];
    return out;
}

// first then second: the column-vector product second · first.
DoubleMatrix referenceConcat(const DoubleMatrix& first, const DoubleMatrix& second) {
    // The sums accumulate with +=, so out must start at zero. Example: a translation by 5 in x,
    // then a scale by 2, gives out[12] = second[0] * first[12] + second[12] * first[15] = 2 * 5 +
    // 0 * 1 = 10.
    DoubleMatrix out{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) out[4 * column + row] += second[4 * k + row] * first[4 * column + k];
    return out;
}

// Reduces the matrix side by side with an identity: once the left half has become the identity,
// the right half is the inverse. Returns false, with inverse not written, when a pivot column has
// nothing but zeros at or below the pivot row.
bool referenceInverse(const DoubleMatrix& matrix, DoubleMatrix& inverse) {
    double rows[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            rows[r][c] = matrix[4 * c + r];
            rows[r][4 + c] = r == c ? 1.0 : 0.0;
        }
    for (int pivot = 0; pivot < 4; ++pivot) {
        // Rows above the pivot are already reduced and must stay in place, so the search covers
        // only this row and those below. The largest entry is taken to avoid dividing by a small
        // one that is mostly rounding error.
        int best = pivot;
        for (int r = pivot + 1; r < 4; ++r)
            if (std::fabs(rows[r][pivot]) > std::fabs(rows[best][pivot])) best = r;
        if (rows[best][pivot] == 0.0) return false;
        std::swap(rows[best], rows[pivot]);
        // Copied first, because the loop divides the pivot entry too: after it became 1, the
        // columns to its right would be divided by 1 instead of by the pivot.
        const double scale = rows[pivot][pivot];
        for (double& v : rows[pivot]) v /= scale;
        for (int r = 0; r < 4; ++r) {
            if (r == pivot) continue;
            // Copied for the same reason: the loop turns this entry into 0 when it reaches the
            // pivot column, and later columns still need the old value.
            const double factor = rows[r][pivot];
            for (int c = 0; c < 8; ++c) rows[r][c] -= factor * rows[pivot][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) inverse[4 * c + r] = rows[r][4 + c];
    return true;
}

// Reduces the matrix to triangular form and multiplies the pivots. Subtracting a multiple of one
// row from another keeps the determinant, while each swap of two rows flips its sign. A column
// with no pivot left means the determinant is 0.
double referenceDeterminant(const DoubleMatrix& matrix) {
    double rows[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) rows[r][c] = matrix[4 * c + r];
    double det = 1.0;
    for (int pivot = 0; pivot < 4; ++pivot) {
        int best = pivot;
        for (int r = pivot + 1; r < 4; ++r)
            if (std::fabs(rows[r][pivot]) > std::fabs(rows[best][pivot])) best = r;
        if (rows[best][pivot] == 0.0) return 0.0;
        if (best != pivot) {
            std::swap(rows[best], rows[pivot]);
            det = -det;
        }
        det *= rows[pivot][pivot];
        for (int r = pivot + 1; r < 4; ++r) {
            // At most 1 in magnitude, as the pivot is the largest entry left in its column. Only
            // rows below are cleared, since the product needs nothing but the diagonal.
            const double factor = rows[r][pivot] / rows[pivot][pivot];
            for (int c = pivot; c < 4; ++c) rows[r][c] -= factor * rows[pivot][c];
        }
    }
    return det;
}

// The largest sum of magnitudes along a row. For a translation by (12.5, -300, 7) the second row
// gives 1 + 300 = 301, the largest of the four.
double infinityNorm(const DoubleMatrix& matrix) {
    double norm = 0.0;
    for (int r = 0; r < 4; ++r) {
        double rowSum = 0.0;
        for (int c = 0; c < 4; ++c) rowSum += std::fabs(matrix[4 * c + r]);
        norm = std::max(norm, rowSum);
    }
    return norm;
}

// Takes the values column by column, so the thirteenth to fifteenth are the translation. No more
// than sixteen may be passed, as the copy does not check; with fewer, the rest would keep the
// default identity.
MATRIX3D matrixOf(std::initializer_list<float> values) {
    MATRIX3D matrix;
    std::copy(values.begin(), values.end(), matrix.m);
    return matrix;
}

// The offsets land in m[12], m[13] and m[14], the elements that later tests read or overwrite
// directly.
MATRIX3D translation(float x, float y, float z) {
    MATRIX3D matrix;
    matrix.setOrAppendTranslation(Compose::Set, x, y, z);
    return matrix;
}

MATRIX3D scaling(float x, float y, float z) {
    MATRIX3D matrix;
    matrix.setOrAppendScale(Compose::Set, x, y, z);
    return matrix;
}

// Rotations about x, then y, then z, as recomposing Euler angles builds them.
MATRIX3D eulerRotation(double x, double y, double z) {
    // Each prepended turn acts before those already in the matrix, so the calls run z, y, x for a
    // point to be turned about x first.
    MATRIX3D matrix;
    matrix.prependAxisRotation(Axis::Z, z);
    matrix.prependAxisRotation(Axis::Y, y);
    matrix.prependAxisRotation(Axis::X, x);
    return matrix;
}

// Points go through first and then through second. The result has its own storage, which makes
// this the reference for the test that writes into an operand.
MATRIX3D then(const MATRIX3D& first, const MATRIX3D& second) {
    MATRIX3D out;
    MATRIX3D::concat(out, first, second);
    return out;
}

// Stricter than comparing numbers: it tells -0 from +0, and a NaN matches a NaN with the same
// bits. It suits checks that a failed call wrote nothing.
bool sameBits(const MATRIX3D& a, const MATRIX3D& b) {
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

// Equal as numbers: a zero may have either sign.
bool sameValues(const MATRIX3D& a, const MATRIX3D& b) {
    return std::equal(std::begin(a.m), std::end(a.m), std::begin(b.m));
}

// The tolerance is absolute, so a caller with large elements has to allow for their size. A NaN in
// the result fails too.
void expectNear(const MATRIX3D& actual, const MATRIX3D& expected, float tolerance, const char* what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << what << " element " << i;
}

// Affine, rotated, sheared, projective, far-off-centre and nearly singular matrices.
std::vector<MATRIX3D> matrixTable() {
    // The order matters, since tests pick entries 2 and 4 by index: 2 is scaled and rotated, 4 has
    // terms that feed w. Each entry must be invertible, because the inverse test asserts it. Entry
    // 6 only just is: its second column (2, 4.0001, 6, 8) is almost twice its first (1, 2, 3, 4).
    return {
        MATRIX3D{},
        translation(12.5f, -300.0f, 7.0f),
        then(scaling(2.0f, 3.0f, 4.0f), eulerRotation(0.3, -1.1, 2.5)),
        matrixOf({1.0f, 0.5f, 0.0f, 0.0f, 0.25f, 1.0f, 0.125f, 0.0f, 0.0f, -0.75f, 1.0f, 0.0f, 10.0f, 20.0f,
                  30.0f, 1.0f}),
        matrixOf({2.0f, -1.0f, 0.5f, 0.001f, 0.3f, 4.0f, -2.0f, 0.002f, 1.0f, 1.0f, 3.0f, 1.0f, -5.0f, 6.0f,
                  7.0f, 0.0f}),
        then(translation(1e4f, -2e4f, 5e3f), eulerRotation(1.0, 0.5, -0.25)),
        matrixOf({1.0f, 2.0f, 3.0f, 4.0f, 2.0f, 4.0001f, 6.0f, 8.0f, 0.0f, 1.0f, 0.0f, 2.0f, 3.0f, 0.0f, 1.0f,
                  1.0f}),
        then(scaling(1e-3f, 1.0f, 1e3f), eulerRotation(0.7, 0.2, 0.1)),
        matrixOf({1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0001f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0002f, 0.0f, 0.0f, 0.0f,
                  0.0f, 1.0f}),
    };
}

TEST(MATRIX3D, ConcatWithTheIdentityKeepsTheMatrix) {
    for (const MATRIX3D& a : matrixTable()) {
        // Compared by value, because adding +0 terms to a -0 element gives +0.
        EXPECT_TRUE(sameValues(then(a, MATRIX3D{}), a));
        EXPECT_TRUE(sameValues(then(MATRIX3D{}, a), a));
    }
}

TEST(MATRIX3D, ConcatOfTwoTranslationsAddsThem) {
    const MATRIX3D sum = then(translation(1.0f, 2.0f, 3.0f), translation(10.0f, -20.0f, 0.5f));
    // The sums 11, -18 and 3.5 are exact in float, so even the bits must match.
    EXPECT_TRUE(sameBits(sum, translation(11.0f, -18.0f, 3.5f)));
}

TEST(MATRIX3D, ConcatAppliesTheFirstMatrixFirst) {
    const MATRIX3D first = translation(5.0f, 0.0f, 0.0f);
    const MATRIX3D second = scaling(2.0f, 3.0f, 1.0f);
    Vector4 p;
    then(first, second).transformPoint(p, 1.0f, 1.0f, 0.0f);
    // Translated first, x becomes (1 + 5) * 2 = 12. In the other order it would be 1 * 2 + 5 = 7.
    EXPECT_EQ(p.x, 12.0f);
    EXPECT_EQ(p.y, 3.0f);
    EXPECT_EQ(p.w, 1.0f);
}

TEST(MATRIX3D, ConcatMayWriteIntoEitherOperand) {
    const std::vector<MATRIX3D> table = matrixTable();
    // Both matrices have many nonzero elements, so an element stored before all the products that
    // read it are done would change the result.
    const MATRIX3D a = table[2], b = table[4];
    const MATRIX3D expected = then(a, b);
    MATRIX3D intoFirst = a;
    MATRIX3D::concat(intoFirst, intoFirst, b);
    MATRIX3D intoSecond = b;
    MATRIX3D::concat(intoSecond, a, intoSecond);
    EXPECT_TRUE(sameBits(intoFirst, expected));
    EXPECT_TRUE(sameBits(intoSecond, expected));
}

// Each element is a four-term dot product: its float error is within a few units of
// rounding of the sum of the terms' magnitudes.
TEST(MATRIX3D, ConcatAgreesWithDoublePrecision) {
    const std::vector<MATRIX3D> table = matrixTable();
    for (size_t i = 0; i < table.size(); ++i) {
        for (size_t j = 0; j < table.size(); ++j) {
            const MATRIX3D product = then(table[i], table[j]);
            const DoubleMatrix expected = referenceConcat(toDouble(table[i]), toDouble(table[j]));
            // The product of the absolute values gives, for each element, the sum of its terms'
            // magnitudes. The element itself will not do as a measure, because terms can cancel:
            // 1000 - 999 is 1, but its rounding error goes with 1999, which allows about 0.00095
            // here.
            const DoubleMatrix magnitudes = [&] {
                DoubleMatrix a = toDouble(table[i]), b = toDouble(table[j]);
                for (double& v : a) v = std::fabs(v);
                for (double& v : b) v = std::fabs(v);
                return referenceConcat(a, b);
            }();
            // FLT_MIN keeps the tolerance above zero for elements whose terms are all zero.
            for (int e = 0; e < 16; ++e)
                EXPECT_NEAR(product.m[e], expected[e], 4.0 * FLT_EPSILON * magnitudes[e] + FLT_MIN)
                    << i << " then " << j << " element " << e;
        }
    }
}

// Gauss-Jordan in float loses about the condition number times the float epsilon.
TEST(MATRIX3D, InverseAgreesWithDoublePrecision) {
    for (const MATRIX3D& matrix : matrixTable()) {
        const DoubleMatrix original = toDouble(matrix);
        DoubleMatrix expected;
        ASSERT_TRUE(referenceInverse(original, expected));
        // The norm of the matrix times the norm of its inverse says how strongly relative errors
        // grow. Multiplying by the inverse's norm once more makes the tolerance absolute. For the
        // identity both norms are 1, which leaves 16 float epsilons, about 1.9e-6.
        const double condition = infinityNorm(original) * infinityNorm(expected);
        const double tolerance = 16.0 * condition * FLT_EPSILON * infinityNorm(expected);
        MATRIX3D inverse = matrix;
        ASSERT_TRUE(inverse.invert());
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(inverse.m[e], expected[e], tolerance)
                << "element " << e << " condition " << condition;
    }
}

TEST(MATRIX3D, InvertingASingularMatrixFailsAndLeavesItUntouched) {
    // These have to be singular in float, not just on paper. Scaling before rotating keeps a whole
    // column at exactly zero whatever the rotation rounds to; the matrices written out have a
    // column twice another, or two equal columns.
    const MATRIX3D singular[] = {
        scaling(0.0f, 1.0f, 1.0f),
        then(scaling(1.0f, 0.0f, 2.0f), eulerRotation(0.4, 0.3, 0.2)),
        matrixOf(
            {1.0f, 2.0f, 3.0f, 4.0f, 2.0f, 4.0f, 6.0f, 8.0f, 0.0f, 1.0f, 0.0f, 2.0f, 3.0f, 0.0f, 1.0f, 1.0f}),
        matrixOf(
            {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f}),
        [] {
            MATRIX3D zero;
            zero.setScaledIdentity(0.0f);
            return zero;
        }(),
    };
    for (const MATRIX3D& matrix : singular) {
        // Works on a copy, so that a partly finished elimination written back before the failure
        // would show up.
        MATRIX3D inverted = matrix;
        EXPECT_FALSE(inverted.invert());
        EXPECT_TRUE(sameBits(inverted, matrix));
    }
}

TEST(MATRIX3D, InverseOfARotationIsItsTranspose) {
    const MATRIX3D rotation = eulerRotation(0.9, -0.4, 2.2);
    MATRIX3D inverse = rotation;
    ASSERT_TRUE(inverse.invert());
    MATRIX3D transposed = rotation;
    transposed.transpose();
    // The rotation's columns are unit length and perpendicular only up to float rounding, so a
    // little over three float epsilons are allowed.
    expectNear(inverse, transposed, 4e-7f, "rotation inverse");
}

TEST(MATRIX3D, TransposeSwapsRowsAndColumns) {
    MATRIX3D matrix;
    // Each element holds its own index, so a misplaced one names where it came from: m[1] starts
    // as 1 and must end as 4.
    for (int i = 0; i < 16; ++i) matrix.m[i] = float(i);
    matrix.transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(matrix.m[4 * c + r], float(4 * r + c));
}

TEST(MATRIX3D, BothDeterminantsAgreeWithDoublePrecision) {
    for (const MATRIX3D& matrix : matrixTable()) {
        const double expected = referenceDeterminant(toDouble(matrix));
        // Each term of a determinant takes one element from each column, so the product of the
        // columns' sums of magnitudes bounds the sum of all the terms' magnitudes, and with it the
        // rounding error.
        double columnSums = 1.0;
        for (int c = 0; c < 4; ++c)
            columnSums *= std::fabs(matrix.m[4 * c]) + std::fabs(matrix.m[4 * c + 1]) +
                          std::fabs(matrix.m[4 * c + 2]) + std::fabs(matrix.m[4 * c + 3]);
        const double tolerance = 16.0 * FLT_EPSILON * columnSums;
        EXPECT_NEAR(matrix.determinant(), expected, tolerance);
        EXPECT_NEAR(matrix.determinantLaplace(), expected, tolerance);
    }
    EXPECT_EQ(MATRIX3D{}.determinant(), 1.0f);
    EXPECT_EQ(MATRIX3D{}.determinantLaplace(), 1.0f);
    const MATRIX3D mirrored = scaling(2.0f, 3.0f, -4.0f);
    // 2 * 3 * -4 is exact in float, so the mirrored case must match exactly, sign included.
    EXPECT_EQ(mirrored.determinant(), -24.0f);
    EXPECT_EQ(mirrored.determinantLaplace(), -24.0f);
}

TEST(MATRIX3D, TheLaplaceDeterminantSkipsTermsWithAZeroMultiplier) {
    // m[7] is 0, and its minor (over columns 0, 2, 3) is not a number.
    MATRIX3D matrix;
    // Infinity times a zero inside that minor is NaN, and 0 times NaN is still NaN. Multiplying by
    // m[7] would therefore spoil the whole sum; the term has to be left out for the result to be
    // 1.
    matrix.m[12] = INFINITY;
    EXPECT_EQ(matrix.determinantLaplace(), 1.0f);
}

TEST(MATRIX3D, BuiltRotationsTurnRightHanded) {
    // A quarter turn about the axis must carry from to to. The axis is given twice, so that the
    // principal and the general way of building the rotation can be compared.
    struct Case {
        Axis axis;
        Vector4 unitAxis;
        float from[3];
        float to[3];
    };
    const Case cases[] = {
        {Axis::X, {1, 0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {Axis::Y, {0, 1, 0, 0}, {0, 0, 1}, {1, 0, 0}},
        {Axis::Z, {0, 0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        MATRIX3D principal, general;
        principal.setAxisRotation(c.axis, Compose::Set, kPi / 2);
        general.setRotation(c.unitAxis, Compose::Set, kPi / 2);
        expectNear(general, principal, 1e-7f, "principal axis");
        Vector4 p;
        principal.transformPoint(p, c.from[0], c.from[1], c.from[2]);
        EXPECT_NEAR(p.x, c.to[0], 1e-7f);
        EXPECT_NEAR(p.y, c.to[1], 1e-7f);
        EXPECT_NEAR(p.z, c.to[2], 1e-7f);
    }
    // A third of a turn about the diagonal carries x to y.
    const float third = float(1.0 / std::sqrt(3.0));
    MATRIX3D diagonal;
    // The axis must have unit length, and three components of 1 / sqrt(3) give squares that add up
    // to 1. This turn passes the axes round: x to y, y to z, z to x.
    diagonal.setRotation({third, third, third, 0.0f}, Compose::Set, 2 * kPi / 3);
    Vector4 p;
    diagonal.transformPoint(p, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    EXPECT_NEAR(p.z, 0.0f, 1e-6f);
}

TEST(MATRIX3D, AnAxisOutsideXYZLeavesTheMatrixUnchanged) {
    const MATRIX3D original = translation(1.0f, 2.0f, 3.0f);
    MATRIX3D matrix = original;
    // Set would replace the translation, so an unknown axis has to be turned away before anything
    // is written.
    matrix.setAxisRotation(static_cast<Axis>(3), Compose::Set, 1.0);
    matrix.prependAxisRotation(static_cast<Axis>(-1), 1.0);
    EXPECT_TRUE(sameBits(matrix, original));
}

TEST(MATRIX3D, AppendAppliesTheBuiltMatrixAfterTheOldOne) {
    MATRIX3D matrix = translation(1.0f, 0.0f, 0.0f);
    matrix.setOrAppendScale(Compose::Append, 3.0f, 1.0f, 1.0f);
    // The old translation by 1 is scaled by 3. Had the scale gone in front, m[12] would still be
    // 1.
    EXPECT_EQ(matrix.m[12], 3.0f);
    matrix.prependAxisRotation(Axis::Z, kPi);
    Vector4 p;
    matrix.transformPoint(p, 1.0f, 0.0f, 0.0f);
    // The prepended half turn acts first: x goes from 1 to -1, then (-1 + 1) * 3 = 0. Appended
    // instead, it would give -((1 + 1) * 3) = -6.
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
}

TEST(MATRIX3D, PerspectiveMapsZIntoWAndAnswersTheFocalLength) {
    MATRIX3D matrix;
    const float focal = matrix.setOrAppendPerspective(Compose::Set, 400.0f, 200.0f, kPi / 2);
    // The tangent of half the angle is tan(pi / 4) = 1, so the focal length equals the first
    // extent, 400. The scales follow as 400 / 400 = 1 and 400 / 200 = 2.
    EXPECT_FLOAT_EQ(focal, 400.0f);
    EXPECT_FLOAT_EQ(matrix.m[0], 1.0f);
    EXPECT_FLOAT_EQ(matrix.m[5], 2.0f);
    // With 1 in m[11] and 0 in m[15], w is simply z, so the point at z = 5 gets w = 5.
    EXPECT_EQ(matrix.m[11], 1.0f);
    EXPECT_EQ(matrix.m[15], 0.0f);
    Vector4 p;
    matrix.transformPoint(p, 1.0f, 1.0f, 5.0f);
    EXPECT_EQ(p.w, 5.0f);
}

TEST(MATRIX3D, DecomposeGivesTheColumnScales) {
    struct Case {
        AxisScales built;
        AxisScales expected;
    };
    // Scales 0.0009 away from 1 come back as exactly 1, while 1.0011 is kept as it is. In the
    // mirrored cases the z scale carries the minus sign, so that the rotation stays free of
    // reflection.
    const Case cases[] = {
        {{2.0f, 3.0f, 4.0f}, {2.0f, 3.0f, 4.0f}},       {{1.0009f, 0.9991f, 1.0f}, {1.0f, 1.0f, 1.0f}},
        {{1.0011f, 1.0f, 0.5f}, {1.0011f, 1.0f, 0.5f}}, {{1.0f, 1.0f, -1.0f}, {1.0f, 1.0f, -1.0f}},
        {{2.0f, 0.25f, -3.0f}, {2.0f, 0.25f, -3.0f}},
    };
    for (const Case& c : cases) {
        MATRIX3D matrix = scaling(c.built.x, c.built.y, c.built.z);
        // Written straight into the matrix, so the scale does not touch it and it must come back
        // as exactly 7.
        matrix.m[12] = 7.0f;
        Vector4 t;
        MATRIX3D rotation;
        AxisScales scale;
        ASSERT_TRUE(matrix.decompose(t, rotation, scale));
        EXPECT_EQ(scale.x, c.expected.x);
        EXPECT_EQ(scale.y, c.expected.y);
        EXPECT_EQ(scale.z, c.expected.z);
        EXPECT_EQ(t.x, 7.0f);
        // Compared by value, as dividing a zero by a negative scale gives -0. The identity here
        // also means that the translation is not left in the rotation.
        EXPECT_TRUE(sameValues(rotation, MATRIX3D{})) << "a proper rotation";
    }
}

TEST(MATRIX3D, DecomposeAndRecomposeRoundTrip) {
    struct Case {
        double x, y, z;
        AxisScales scale;
    };
    const Case cases[] = {
        {0.3, kPi / 6, -0.8, {2.0f, 3.0f, 4.0f}},
        {-2.0, 1.2, 3.0, {1.0f, 0.5f, -2.0f}},
        {0.0, 0.0, 0.0, {10.0f, 10.0f, 10.0f}},
        {1.5, -1.5, 0.1, {0.01f, 1.0f, 100.0f}},
    };
    for (const Case& c : cases) {
        // The scale must come first: then each column of the matrix is a rotated axis times its
        // own scale, which is what decomposing measures.
        MATRIX3D matrix = then(scaling(c.scale.x, c.scale.y, c.scale.z), eulerRotation(c.x, c.y, c.z));
        matrix.m[12] = -3.0f, matrix.m[13] = 4.0f, matrix.m[14] = 5.5f;
        Vector4 t;
        EulerAngles euler;
        AxisScales scale;
        ASSERT_TRUE(matrix.decomposeEuler(t, euler, scale));
        EXPECT_NEAR(scale.x, c.scale.x, 1e-6f * std::fabs(c.scale.x));
        EXPECT_NEAR(scale.y, c.scale.y, 1e-6f * std::fabs(c.scale.y));
        EXPECT_NEAR(scale.z, c.scale.z, 1e-6f * std::fabs(c.scale.z));
        // The rebuilt matrix is compared rather than the angles, because different angle triples
        // can describe the same rotation.
        MATRIX3D rebuilt = then(scaling(scale.x, scale.y, scale.z), eulerRotation(euler.x, euler.y, euler.z));
        rebuilt.m[12] = t.x, rebuilt.m[13] = t.y, rebuilt.m[14] = t.z;
        // The tolerance is relative for elements larger than 1 and absolute below that, so the
        // case scaled by 100 gets proportionally more room.
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(rebuilt.m[e], matrix.m[e], 2e-6f * std::max(1.0f, std::fabs(matrix.m[e]))) << e;
    }
}

TEST(MATRIX3D, DecomposeOfASingularMatrixFailsAndWritesNothing) {
    // Besides a zero column and one twice another, these cover lengths out of range: the square of
    // 1e-25 is 1e-50, too small for a float, and that of 1e20 is 1e40, too large.
    const MATRIX3D singular[] = {
        scaling(0.0f, 1.0f, 1.0f),
        matrixOf(
            {1.0f, 2.0f, 3.0f, 0.0f, 2.0f, 4.0f, 6.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 5.0f, 5.0f, 5.0f, 1.0f}),
        // The determinant is 1, but the squares of the first column's length underflow:
        // that column cannot be normalised.
        scaling(1e-25f, 1e25f, 1.0f),
        scaling(1.0f, 1.0f, 1e-25f),
        // Lengths that overflow would normalise to zero columns.
        scaling(1e20f, 1e-20f, 1.0f),
    };
    for (const MATRIX3D& matrix : singular) {
        // The nines are a mark that no result would leave by chance, so a value written before the
        // failure was noticed shows.
        Vector4 t = {9.0f, 9.0f, 9.0f, 9.0f};
        MATRIX3D rotation = translation(9.0f, 9.0f, 9.0f);
        AxisScales scale = {9.0f, 9.0f, 9.0f};
        EXPECT_FALSE(matrix.decompose(t, rotation, scale));
        EXPECT_EQ(t.x, 9.0f);
        EXPECT_EQ(t.w, 9.0f);
        EXPECT_TRUE(sameBits(rotation, translation(9.0f, 9.0f, 9.0f)));
        EXPECT_EQ(scale.x, 9.0f);
        EXPECT_EQ(scale.z, 9.0f);
    }
}

TEST(MATRIX3D, RotationToEulerRecoversTheAngles) {
    struct Case {
        double x, y, z;
    };
    // At y = 90° the cosine is tiny but real, so the general formula still holds.
    for (const Case& c : {Case{0.4, kPi / 6, -1.0}, Case{-2.5, -1.0, 3.0}, Case{0.4, kPi / 2, 0.7}}) {
        // The angles can be compared directly because y stays within a quarter turn of zero and x
        // and z within a half turn. Beyond that, the same rotation would come back as another
        // triple.
        const EulerAngles euler = rotationToEuler(eulerRotation(c.x, c.y, c.z));
        EXPECT_NEAR(euler.x, c.x, 1e-6);
        EXPECT_NEAR(euler.y, c.y, 1e-6);
        EXPECT_NEAR(euler.z, c.z, 1e-6);
    }
}

// A sine rounded just beyond ±1 is a quarter turn about y: the turn about x then carries
// the whole rotation in the plane that x and z share, and the angles rebuild it.
TEST(MATRIX3D, RotationToEulerOfASineRoundedBeyondOneIsAQuarterTurn) {
    for (double y : {kPi / 2, -kPi / 2}) {
        MATRIX3D rotation = eulerRotation(0.9, y, 0.0);
        // Aiming at twice the value moves one float step away from zero for either sign: 1 goes
        // just above 1, and -1 just below -1.
        rotation.m[2] = std::nextafter(rotation.m[2], rotation.m[2] * 2.0f);
        // Guards the set-up: if the element were not beyond 1 by now, the checks below would not
        // reach the case they are for.
        ASSERT_GT(std::fabs(rotation.m[2]), 1.0f);
        const EulerAngles euler = rotationToEuler(rotation);
        EXPECT_EQ(euler.y, float(y));
        EXPECT_EQ(euler.z, 0.0f);
        EXPECT_NEAR(euler.x, 0.9f, 1e-6f);
        expectNear(eulerRotation(euler.x, euler.y, euler.z), eulerRotation(0.9, y, 0.0), 1e-6f, "rebuilt");
    }
}

TEST(MATRIX3D, QuaternionOfAMatrix) {
    struct Case {
        MATRIX3D matrix;
        Quaternion expected;
    };
    // A quarter turn has a half angle of pi / 4, whose sine and cosine are both the square root of
    // one half; one goes to the axis part, the other to w.
    const float h = float(std::sqrt(0.5));
    const Case cases[] = {
        {MATRIX3D{}, {0.0f, 0.0f, 0.0f, 1.0f}},
        // Half turns have trace -1 and take the branch of their own axis.
        {eulerRotation(kPi, 0.0, 0.0), {1.0f, 0.0f, 0.0f, 0.0f}},
        {eulerRotation(0.0, kPi, 0.0), {0.0f, 1.0f, 0.0f, 0.0f}},
        {eulerRotation(0.0, 0.0, kPi), {0.0f, 0.0f, 1.0f, 0.0f}},
        {eulerRotation(0.0, 0.0, kPi / 2), {0.0f, 0.0f, h, h}},
        {eulerRotation(0.0, kPi / 2, 0.0), {0.0f, h, 0.0f, h}},
    };
    for (const Case& c : cases) {
        // A quaternion and its negation are the same rotation, and no sign is evened out here, so
        // the table also fixes which of the two is returned.
        const Quaternion q = c.matrix.toQuaternion(false);
        EXPECT_NEAR(q.x, c.expected.x, 2e-7f);
        EXPECT_NEAR(q.y, c.expected.y, 2e-7f);
        EXPECT_NEAR(q.z, c.expected.z, 2e-7f);
        EXPECT_NEAR(q.w, c.expected.w, 2e-7f);
    }
}

TEST(MATRIX3D, QuaternionRoundTripsThroughItsMatrix) {
    // Each row has unit length, as in 0.01 + 0.49 + 0.01 + 0.49 = 1, so normalising on the way
    // back changes nothing but rounding.
    const Quaternion table[] = {{0.5f, 0.5f, 0.5f, 0.5f},
                                {0.8f, 0.0f, 0.6f, 0.0f},
                                {0.1f, -0.7f, 0.1f, 0.7f},
                                {0.0f, 0.6f, -0.8f, 0.0f}};
    for (const Quaternion& q : table) {
        MATRIX3D matrix;
        matrix.setFromQuaternion(q, Compose::Set);
        const Quaternion back = matrix.toQuaternion(true);
        // The matrix cannot tell q from -q. A negative dot product means that the opposite one
        // came back, and it is flipped before comparing.
        const float sign = back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(back.x * sign, q.x, 1e-6f);
        EXPECT_NEAR(back.y * sign, q.y, 1e-6f);
        EXPECT_NEAR(back.z * sign, q.z, 1e-6f);
        EXPECT_NEAR(back.w * sign, q.w, 1e-6f);
    }
}

TEST(MATRIX3D, NormalisingAQuaternionScalesItToUnitLength) {
    // A scale by 2 has trace 6, so the raw w is sqrt(6 + 1) / 2, about 1.32. The other parts are
    // zero, so normalising gives exactly one.
    const Quaternion q = scaling(2.0f, 2.0f, 2.0f).toQuaternion(true);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    const Quaternion raw = scaling(2.0f, 2.0f, 2.0f).toQuaternion(false);
    EXPECT_FLOAT_EQ(raw.w, float(std::sqrt(7.0) / 2.0));
}

TEST(MATRIX3D, AxisAndAngleOfAQuaternion) {
    const float h = float(std::sqrt(0.5));
    Vector4 axis;
    double angle = 0.0;
    quaternionToAxisAngle({0.0f, 0.0f, h, h}, axis, angle);
    EXPECT_NEAR(angle, kPi / 2, 1e-7);
    EXPECT_NEAR(axis.z, 1.0f, 1e-7f);
    EXPECT_EQ(axis.w, 1.0f);
    // Without a rotation the axis part has no length to divide by. The axis must come back as zero
    // with an angle of 0, not as NaN.
    quaternionToAxisAngle({0.0f, 0.0f, 0.0f, 1.0f}, axis, angle);
    EXPECT_EQ(angle, 0.0);
    EXPECT_EQ(axis.x, 0.0f);
    EXPECT_EQ(axis.w, 1.0f);
}

// A rotation's quaternion is not normalised when its axis and angle are read, so a scalar
// part rounded to just above 1 must still read as no rotation.
TEST(MATRIX3D, AScalarPartRoundedBeyondOneIsNoRotation) {
    for (float w : {std::nextafter(1.0f, 2.0f), std::nextafter(-1.0f, -2.0f)}) {
        Vector4 axis;
        // Starts at a value that would fail the checks below if the call left it unwritten.
        double angle = -1.0;
        quaternionToAxisAngle({0.0f, 0.0f, 0.0f, w}, axis, angle);
        EXPECT_FALSE(std::isnan(angle)) << w;
        // The arc cosine of a value beyond 1 is NaN, so w has to be limited first. For the value
        // below -1 the angle is then twice pi, a full turn, which the remainder brings to 0.
        EXPECT_NEAR(std::fmod(angle, 2 * kPi), 0.0, 1e-12) << w;
        EXPECT_EQ(axis.x, 0.0f);
        EXPECT_EQ(axis.w, 1.0f);
    }
}

TEST(MATRIX3D, SlerpOfCloseQuaternionsIsLinear) {
    const Quaternion q0 = {0.0f, 0.0f, 0.0f, 1.0f};
    // 0.01 + 0.99 = 1 keeps the length at one. The dot product with q0 is about 0.995, near enough
    // to 1 for the linear branch.
    const Quaternion q1 = {0.1f, 0.0f, 0.0f, float(std::sqrt(0.99))};
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        const Quaternion q = slerpQuaternion(q0, q1, t);
        // Exact equality also says that the result is not brought back to unit length: at t = 0.5
        // the length is about 0.9987. The expression must round as the function does, so its form
        // matters.
        EXPECT_EQ(q.x, (1.0f - t) * q0.x + t * q1.x);
        EXPECT_EQ(q.w, (1.0f - t) * q0.w + t * q1.w);
    }
}

TEST(MATRIX3D, SlerpOfAQuaternionAndItsNegationIsThatQuaternion) {
    // The dot product with the negation is -1. Blending the two as they stand would give zero
    // halfway, so one has to be negated first, which makes both ends equal.
    const Quaternion q = {0.5f, -0.5f, 0.5f, 0.5f};
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        const Quaternion r = slerpQuaternion(q, {-q.x, -q.y, -q.z, -q.w}, t);
        EXPECT_FLOAT_EQ(r.x, q.x);
        EXPECT_FLOAT_EQ(r.y, q.y);
        EXPECT_FLOAT_EQ(r.z, q.z);
        EXPECT_FLOAT_EQ(r.w, q.w);
    }
}

TEST(MATRIX3D, SlerpHalfwayIsTheHalfAngle) {
    // The ends are no turn and a half turn about z, so halfway is a quarter turn, with half angle
    // pi / 4. A plain average would give 0.5 for both parts instead of about 0.707.
    const Quaternion q = slerpQuaternion({0, 0, 0, 1}, {0, 0, 1, 0}, 0.5f);
    EXPECT_NEAR(q.z, std::sin(kPi / 4), 1e-7);
    EXPECT_NEAR(q.w, std::cos(kPi / 4), 1e-7);
}

TEST(MATRIX3D, InterpolateKeepsRotationAndTranslationAndDropsScale) {
    MATRIX3D rigid = then(eulerRotation(0.5, 0.2, -0.3), translation(4.0f, 5.0f, 6.0f));
    const MATRIX3D target = then(eulerRotation(-1.0, 0.7, 1.3), translation(-8.0f, 1.0f, 2.0f));
    // Interpolating overwrites the matrix it is called on, so each value of t starts from a fresh
    // copy.
    MATRIX3D matrix = rigid;
    matrix.interpolate(target, 0.0f);
    expectNear(matrix, rigid, 1e-6f, "t = 0");

    matrix = rigid;
    matrix.interpolate(target, 1.0f);
    expectNear(matrix, target, 1e-6f, "t = 1");

    MATRIX3D scaled = then(scaling(3.0f, 3.0f, 3.0f), rigid);
    scaled.interpolate(target, 0.0f);
    // Each column would have length 3 if the scale had survived.
    for (int column = 0; column < 3; ++column) {
        const float* c = scaled.m + 4 * column;
        EXPECT_NEAR(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), 1.0f, 1e-6f) << "scale lost";
    }
    // The scale was applied before the rigid motion, so it never touched the translation, and at t
    // = 0 that must come back unchanged.
    EXPECT_EQ(scaled.m[12], rigid.m[12]);

    matrix = translation(0.0f, 0.0f, 0.0f);
    // Half of a quarter turn is pi / 4, and the x offset goes half the way from 0 to 10.
    matrix.interpolate(then(eulerRotation(0.0, 0.0, kPi / 2), translation(10.0f, 0.0f, 0.0f)), 0.5f);
    expectNear(matrix, then(eulerRotation(0.0, 0.0, kPi / 4), translation(5.0f, 0.0f, 0.0f)), 1e-6f,
               "halfway");
}

// The shear matrices are defined so that translation · second shear · first shear ·
// rotation · scale rebuilds the matrix.
TEST(MATRIX3D, DecomposeWithShearRebuildsTheMatrix) {
    // A shear with a translation, a shear combined with a reflection and a rotation, and a matrix
    // without shear.
    const MATRIX3D sheared[] = {
        matrixOf({1.0f, 0.5f, 0.0f, 0.0f, 0.25f, 1.0f, 0.125f, 0.0f, 0.0f, -0.75f, 1.0f, 0.0f, 10.0f, 20.0f,
                  30.0f, 1.0f}),
        then(matrixOf({2.0f, 0.0f, 0.0f, 0.0f, 0.3f, 3.0f, 0.0f, 0.0f, 0.2f, 0.4f, -4.0f, 0.0f, 0.0f, 0.0f,
                       0.0f, 1.0f}),
             eulerRotation(0.6, -0.3, 1.9)),
        then(scaling(1.0f, 2.0f, 3.0f), eulerRotation(0.1, 0.2, 0.3)),
    };
    for (const MATRIX3D& matrix : sheared) {
        Vector4 t;
        MATRIX3D first, second, rotation;
        AxisScales scale;
        ASSERT_TRUE(matrix.decomposeWithShear(t, first, second, rotation, scale));
        // Each concat adds a step after the earlier ones, so the product is built from its right
        // end: scale, rotation, first shear, second shear, translation. Another order would not
        // rebuild a sheared matrix.
        MATRIX3D rebuilt = scaling(scale.x, scale.y, scale.z);
        MATRIX3D::concat(rebuilt, rebuilt, rotation);
        MATRIX3D::concat(rebuilt, rebuilt, first);
        MATRIX3D::concat(rebuilt, rebuilt, second);
        MATRIX3D::concat(rebuilt, rebuilt, translation(t.x, t.y, t.z));
        expectNear(rebuilt, matrix, 2e-5f, "rebuilt");
    }
}

TEST(MATRIX3D, LookAtTurnsTheZAxisAwayFromTheTarget) {
    MATRIX3D matrix = then(scaling(2.0f, 3.0f, 4.0f), translation(1.0f, 2.0f, 3.0f));
    // The position is the matrix's own translation (1, 2, 3), so the direction away from the
    // target is (0, 0, 10). The matrix already faces that way, and its scales must survive the
    // turn.
    ASSERT_TRUE(matrix.lookAt({1.0f, 2.0f, -7.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}));
    // From the target to the position is +z; up y keeps the y axis; x = y × z.
    expectNear(matrix, then(scaling(2.0f, 3.0f, 4.0f), translation(1.0f, 2.0f, 3.0f)), 1e-6f, "facing +z");

    ASSERT_TRUE(matrix.lookAt({11.0f, 2.0f, 3.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}));
    Vector4 zAxis;
    // With w = 0 the translation drops out and only the turned and scaled z axis is left. The
    // direction is now (-10, 0, 0), so the z scale of 4 shows up as x = -4.
    matrix.transformVector4s(&zAxis, std::array<Vector4, 1>{Vector4{0.0f, 0.0f, 1.0f, 0.0f}}.data(), 1);
    EXPECT_NEAR(zAxis.x, -4.0f, 1e-6f);
    EXPECT_NEAR(zAxis.y, 0.0f, 1e-6f);
    EXPECT_EQ(matrix.m[12], 1.0f);
    EXPECT_EQ(matrix.m[14], 3.0f);
}

TEST(MATRIX3D, LookAtThatCannotTurnLeavesTheMatrixAsItWas) {
    struct Case {
        MATRIX3D matrix;
        Vector4 target;
        Vector4 up;
    };
    // In turn: the target is at the position, so there is no direction; the direction runs along
    // up, so their cross product has no length; the x scale is zero, so the matrix is singular.
    const Case cases[] = {
        {translation(1.0f, 2.0f, 3.0f), {1.0f, 2.0f, 3.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}},
        {translation(1.0f, 2.0f, 3.0f), {1.0f, 7.0f, 3.0f, 1.0f}, {0.0f, -1.0f, 0.0f, 0.0f}},
        {then(scaling(0.0f, 1.0f, 1.0f), translation(1.0f, 2.0f, 3.0f)),
         {5.0f, 5.0f, 5.0f, 1.0f},
         {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        MATRIX3D matrix = c.matrix;
        EXPECT_FALSE(matrix.lookAt(c.target, c.up));
        EXPECT_TRUE(sameBits(matrix, c.matrix));
    }
}

TEST(MATRIX3D, NormalizeXYZWScalesAllFourByTheLengthOfThree) {
    Vector4 v = {3.0f, 0.0f, 4.0f, 10.0f};
    // The length of (3, 0, 4) is 5. The w of 10 does not count towards it but is divided by it,
    // which gives 2.
    normalizeXYZW(v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    EXPECT_FLOAT_EQ(v.w, 2.0f);
    // No length: zero, or squares that underflow to zero.
    for (Vector4 unchanged : {Vector4{0.0f, 0.0f, 0.0f, 5.0f}, Vector4{1e-30f, 0.0f, -1e-30f, 5.0f}}) {
        Vector4 w = unchanged;
        normalizeXYZW(w);
        EXPECT_EQ(std::memcmp(&w, &unchanged, sizeof w), 0);
    }
}

TEST(MATRIX3D, PointTransformsOfTheAffinePart) {
    MATRIX3D matrix = then(scaling(2.0f, 3.0f, 4.0f), translation(1.0f, 1.0f, 1.0f));
    matrix.m[3] = 5.0f;  // ignored by the double triples
    // 16777217 is 2^24 + 1, which a float cannot hold. Rounded to 16777216 it would give 33554433
    // after scaling by 2 and adding 1, instead of 33554435.
    const double in[] = {1.0, 2.0, 3.0, 16777217.0, 0.0, 0.0};
    double out[6];
    matrix.transformPoints(in, out, 2);
    EXPECT_EQ(out[0], 3.0);
    EXPECT_EQ(out[1], 7.0);
    EXPECT_EQ(out[2], 13.0);
    EXPECT_EQ(out[3], 33554435.0) << "computed in double";
    double inPlace[6];
    std::memcpy(inPlace, in, sizeof in);
    matrix.transformPointsInPlace(inPlace, 2);
    EXPECT_EQ(std::memcmp(inPlace, out, sizeof out), 0);
}

TEST(MATRIX3D, Vector4TransformsUseAllFourComponents) {
    const MATRIX3D matrix = matrixTable()[4];
    Vector4 vectors[] = {{1.0f, 2.0f, 3.0f, 1.0f}, {-1.0f, 0.5f, 0.0f, 0.0f}};
    Vector4 separate[2];
    matrix.transformVector4s(separate, vectors, 2);
    Vector4 point;
    matrix.transformPoint(point, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(std::memcmp(&separate[0], &point, sizeof point), 0);
    // Here w is 0, so the translation of -5 does not count: x = 2 * -1 + 0.3 * 0.5.
    EXPECT_EQ(separate[1].x, -2.0f + 0.15f);
    // Source and destination are the same array, so each vector must be read whole before its
    // result is stored.
    matrix.transformVector4s(vectors, vectors, 2);
    EXPECT_EQ(std::memcmp(vectors, separate, sizeof separate), 0);

    // Three floats every 13 bytes, from an odd address.
    uint8_t bytes[1 + 13 * 2] = {};
    const float first[3] = {1.0f, 2.0f, 3.0f}, second[3] = {-1.0f, 0.5f, 0.0f};
    std::memcpy(bytes + 1, first, sizeof first);
    std::memcpy(bytes + 14, second, sizeof second);
    Vector4 strided[2];
    // The second point starts at 1 + 13 = 14, so the floats are not aligned for direct reading.
    // Each triple gets w = 1, as a single transformed point does.
    matrix.transformStridedPoints(bytes + 1, 13, 2, strided);
    EXPECT_EQ(std::memcmp(&strided[0], &point, sizeof point), 0);
    Vector4 secondPoint;
    matrix.transformPoint(secondPoint, -1.0f, 0.5f, 0.0f);
    EXPECT_EQ(std::memcmp(&strided[1], &secondPoint, sizeof point), 0);
}

TEST(MATRIX3D, ProjectPointXYDividesOnlyXAndY) {
    MATRIX3D matrix;
    matrix.m[15] = 2.0f;
    Vector4 p;
    matrix.projectPointXY(p, 4.0f, 6.0f, 8.0f);
    // w comes out as 2, so x = 4 / 2 and y = 6 / 2, while z stays at 8.
    EXPECT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.y, 3.0f);
    EXPECT_EQ(p.z, 8.0f);
    EXPECT_EQ(p.w, 2.0f);
    // With w = 0 the division is skipped and x keeps its value of 4 rather than becoming infinite.
    matrix.m[15] = 0.0f;
    matrix.projectPointXY(p, 4.0f, 6.0f, 8.0f);
    EXPECT_EQ(p.x, 4.0f);
}

TEST(MATRIX3D, ProjectionsToIntegersRoundTiesToEven) {
    struct Case {
        int32_t x;
        int32_t expected;
    };
    // Through a translation by 10 then a scale by 1/2: (x + 10) / 2, ties to even.
    const MATRIX3D first = translation(10.0f, 10.0f, 0.0f);
    MATRIX3D second = scaling(0.5f, 0.5f, 1.0f);
    for (auto [x, expected] : {Case{-5, 2}, Case{-7, 2}, Case{1, 6}, Case{-10, 0}, Case{-13, -2}}) {
        SPOINT out;
        // For -5 the value is 2.5, which goes to 2; for -7 it is 1.5, also 2; for -13 it is -1.5,
        // which goes to -2. Rounding halves upwards would give 3, 2 and -1.
        MATRIX3D::projectSPOINT(first, SPOINT{x, x}, out, &second);
        EXPECT_EQ(out.x, expected) << x;
        EXPECT_EQ(out.y, expected) << x;
    }
    SPOINT untouchedSecond;
    // Without a second matrix only the translation applies: 3 + 10 and 4 + 10.
    MATRIX3D::projectSPOINT(first, SPOINT{3, 4}, untouchedSecond, nullptr);
    EXPECT_EQ(untouchedSecond.x, 13);
    EXPECT_EQ(untouchedSecond.y, 14);

    // w = 4 divides all three coordinates.
    MATRIX3D perspective;
    // The quotients are 2.5, 1.5 and -4.5, all ties, and the even neighbours are 2, 2 and -4.
    perspective.m[15] = 4.0f;
    const float p[3] = {10.0f, 6.0f, -18.0f};
    int32_t ints[3];
    MATRIX3D::projectPointToInts(perspective, p, ints, nullptr);
    EXPECT_EQ(ints[0], 2);
    EXPECT_EQ(ints[1], 2);
    EXPECT_EQ(ints[2], -4);
}

TEST(MATRIX3D, SetFromMATRIXReadsEitherForm) {
    MATRIX fixed;
    // Fixed values count 65536 as 1, so these are 1, 0.5, -2 and 3. tx and ty are taken as they
    // stand, and the second argument goes to m[10].
    fixed._fixed = {0x10000, 0x8000, -0x20000, 0x30000};
    fixed.tx = 40;
    fixed.ty = -60;
    MATRIX3D matrix;
    matrix.setFromMATRIX(fixed, 5.0f);
    EXPECT_TRUE(sameBits(matrix, matrixOf({1.0f, 0.5f, 0.0f, 0.0f, -2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 5.0f,
                                           0.0f, 40.0f, -60.0f, 0.0f, 1.0f})));
    // Type 2 is read as fixed values too, since m[0] is again 1. Without a second argument m[10]
    // is 1.
    fixed.type = 2;
    MATRIX3D second;
    second.setFromMATRIX(fixed);
    EXPECT_EQ(second.m[0], 1.0f);
    EXPECT_EQ(second.m[10], 1.0f);

    MATRIX floats;
    // Puts the matrix into its float form, so that the values stored next are read as floats and
    // not as fixed numbers.
    floats.setFloatIdentity();
    floats._fp = {0.1f, 0.2f, 0.3f, 0.4f};
    matrix.setFromMATRIX(floats);
    EXPECT_EQ(matrix.m[0], 0.1f);
    EXPECT_EQ(matrix.m[5], 0.4f);

    const MATRIX3D before = matrix;
    // Type 3 is neither form, so the call must leave the earlier contents alone.
    floats.type = 3;
    matrix.setFromMATRIX(floats);
    EXPECT_TRUE(sameBits(matrix, before));
}

TEST(MATRIX3D, SetFromDoublesRoundsEachValue) {
    double values[16];
    for (int i = 0; i < 16; ++i) values[i] = 0.1 * i;
    MATRIX3D matrix;
    matrix.setFromDoubles(values);
    // The expected value narrows the same double once, so equality is exact. Multiplying in float
    // would round twice.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix.m[i], float(0.1 * i));
}

}  // namespace
}  // namespace Zunder
