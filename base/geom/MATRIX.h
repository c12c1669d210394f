#pragma once
// A 2x3 affine matrix: maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty). The linear part
// is in one of two forms sharing the same words, told apart by `type`: 0 for 16.16
// fixed point (0x10000 = 1.0), 1 for single-precision float. The translation is integer
// twips in both forms.
//
// New matrices take the float form when their player runs SWF 8 or later content.
// Operations that mix the forms convert their operands to float in place, so a caller's
// matrix may change form. Fixed arithmetic is the product and quotient of
// FixedArithmetic.h; float results become integers with lrintf unless a function says
// otherwise. Bounds and hit tests compare these results for equality, so each rounding
// here is part of the contract.

#include <cstdint>

#include "base/geom/ContentVersionSource.h"
#include "base/geom/FixedArithmetic.h"
#include "base/geom/FloatMatrix.h"
#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"

namespace Zunder {

struct MATRIX {
    static constexpr uint32_t kFixedForm = 0;
    static constexpr uint32_t kFloatForm = 1;

    struct FixedLinear {
        int32_t a, b, c, d;
    };
    struct FloatLinear {
        float a, b, c, d;
    };

    MATRIX() { setFixedIdentity(); }

    bool isFloat() const { return type == kFloatForm; }

    void setFixedIdentity();
    void setFloatIdentity();
    // The float identity for an SWF 8 or later player, else the fixed one.
    void setIdentity(const ContentVersionSource* player);
    void setTranslation(int32_t x, int32_t y, const ContentVersionSource* player);
    void setFixedScale(int32_t scaleA, int32_t scaleD);
    void setFloatScale(float sx, float sy);
    void setFixedRotation(int32_t angle);
    // Radians from degrees with the factor 3.141592654 / 180, not the exact one.
    void setFloatRotation(float degrees);

    // The six floats of this matrix: the linear part copied bit for bit when `type` is
    // 1, else read as fixed point and scaled by 2^-16; the translation converted without
    // scaling.
    void toFloatMatrix(FloatMatrix& out) const;

    double getA() const;
    double getB() const;
    double getC() const;
    double getD() const;
    void setA(double v);
    void setB(double v);
    void setC(double v);
    void setD(double v);
    // Keeps the form: float narrows, fixed converts toward zero with saturation.
    void setComponents(int32_t x, int32_t y, double a, double b, double c, double d);
    void convertToFloat();
    void convertToFixed();

    bool isIdentity() const;
    bool isPositiveScaleOnly() const;
    bool isNearIdentityLinear() const;
    // A pure quarter turn (a and d both zero) counts as not rotated.
    bool isRotatedOrSkewed() const;

    // The output may be the input in every transform.
    void transformPoint(const SPOINT& p, SPOINT& out) const;
    void deltaTransformPoint(const SPOINT& p, SPOINT& out) const;
    void transformFloatPoint(const FloatPoint& p, FloatPoint& out) const;
    void transformRectCorners(const SRECT& r, SPOINT& p0, SPOINT& p1, SPOINT& p2) const;
    void transformRect(const SRECT& r, SRECT& out) const;
    // The width of a line after this matrix; at least 1 for a positive width.
    int32_t transformLength(int32_t length) const;

    // out maps p to m2(m1(p)). Mixed or float operands are converted to float in place.
    static void concat(MATRIX& m1, MATRIX& m2, MATRIX& out);
    // The translation of concat(m1, m2) were m1 moved to (x, y); the linear part of the
    // product does not depend on it. Both operands in one form, as concat leaves them.
    static SPOINT concatTranslation(const MATRIX& m1, const MATRIX& m2, int32_t x, int32_t y);
    // The same in float form whatever the operands' forms, which are read, not converted.
    static void concatFloat(const MATRIX& m1, const MATRIX& m2, MATRIX& out, bool roundHalfUp);

    // 1, or 0 with `out` the identity of the player's form when this is singular. The
    // inverse's translation saturates where its negation leaves 32 bits.
    int invert(MATRIX& out, const ContentVersionSource* player) const;

    // The matrix that maps src onto dst: x anchored at the minimum edges, y at the
    // maximum edges.
    void setRectMapping(const SRECT& src, const SRECT& dst, const ContentVersionSource* player);
    void setTriangleMapping(const SPOINT src[3], const SPOINT dst[3]);

    // Scales as lengths of the columns, rotation in 16.16 degrees, and (when asked)
    // whether scale followed by rotation fails to rebuild the matrix.
    void decompose(SPOINT& scales, int32_t& rotation, bool* hasSkew, int32_t version) const;

    static bool nearlyEqualsFixed(const MATRIX& m1, const MATRIX& m2, int32_t tolerance);
    static bool nearlyEqualsFloat(const MATRIX& m1, const MATRIX& m2, float tolerance);
    // Converts m2 to m1's form in place; a float comparison scales the tolerance by 2^-16.
    static bool nearlyEquals(const MATRIX& m1, MATRIX& m2, int32_t tolerance);
    // Compares the linear parts only, after converting both to the player's form.
    static bool nearlyEqualsLinear(MATRIX& m1, MATRIX& m2, int32_t tolerance,
                                   const ContentVersionSource* player);

    union {
        FixedLinear _fixed;
        FloatLinear _fp;
    };
    int32_t tx;
    int32_t ty;
    uint32_t type;
};

static_assert(sizeof(MATRIX) == 28);

}  // namespace Zunder
