/*
 * Builds, applies, multiplies, inverts and compares 2D affine matrices whose four linear entries
 * are 16.16 integers or floats in the same storage. The form tag decides which reading of that
 * storage is valid, so code that replaces the linear part with the other form writes the tag along
 * with it. Products and inverses are computed in a local matrix and copied out last, which lets an
 * output be one of the operands. Inversion, line widths and skew detection are built on the same
 * transform, product and comparison routines, so a change of rounding in those reaches them as
 * well.
 */
#include "base/geom/MATRIX.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "base/geom/FixedArithmetic.h"
#include "base/math/FixedPointMath.h"

namespace Zunder {

namespace {

// Rounds to the nearest raw unit, ties to even in the default rounding mode: 1/3 becomes 21845.
// Nothing saturates here, unlike doubleToFixed, so v has to lie within [-32768, 32768) to have a
// 16.16 value.
int32_t floatToFixed(float v) {
    return int32_t(lrintf(v * 65536.0f));
}

// Ties go to the even integer in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t lrintToInt(float v) {
    return int32_t(lrintf(v));
}

// Translations wrap in 32 bits, as each product does.
int32_t wrappingSum(int32_t a, int32_t b, int32_t c = 0) {
    // The additions run unsigned because signed overflow is undefined; INT32_MAX + 1 comes back as
    // INT32_MIN.
    return int32_t(uint32_t(a) + uint32_t(b) + uint32_t(c));
}

// Toward zero, saturating to the int32 range; NaN gives 0.
int32_t doubleToFixed(double v) {
    const double scaled = v * 65536.0;
    // Has to come before the range tests: a NaN fails both comparisons and would reach the cast,
    // which is undefined for it.
    if (std::isnan(scaled)) return 0;
    // Both limits are exact in double, so the comparisons are exact too: 40000.0 scales to
    // 2621440000 and yields INT32_MAX.
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    return int32_t(scaled);
}

// Stricter than a comparison with 0.0f: negative zero has its sign bit set and does not pass.
// transformPoint chooses its short path with this test, while the other methods compare by value.
bool isZeroBits(float v) {
    return std::bit_cast<uint32_t>(v) == 0;
}

// Zero or denormal: the reciprocal would overflow or be meaningless.
bool hasZeroExponent(float v) {
    // The mask keeps the eight exponent bits. The smallest normal value, 2^-126, passes and has
    // the finite reciprocal 2^126.
    return (std::bit_cast<uint32_t>(v) & 0x7F800000u) == 0;
}

}  // namespace

// The default constructor runs this too, so a fresh matrix is in fixed form until something
// assigns the other one.
void MATRIX::setFixedIdentity() {
    _fixed = FixedLinear{kFixedOne, 0, 0, kFixedOne};
    tx = ty = 0;
    type = kFixedForm;
}

void MATRIX::setFloatIdentity() {
    _fp = FloatLinear{1.0f, 0.0f, 0.0f, 1.0f};
    tx = ty = 0;
    type = kFloatForm;
}

void MATRIX::setIdentity(const ContentVersionSource* player) {
    if (prefersFloatMatrices(player)) {
        setFloatIdentity();
    } else {
        setFixedIdentity();
    }
}

void MATRIX::setTranslation(int32_t x, int32_t y, const ContentVersionSource* player) {
    setIdentity(player);
    // Stored after setIdentity, which clears both translation words.
    tx = x;
    ty = y;
}

// Both factors are raw 16.16 values: 0x18000 scales by 1.5.
void MATRIX::setFixedScale(int32_t scaleA, int32_t scaleD) {
    _fixed = FixedLinear{scaleA, 0, 0, scaleD};
    tx = ty = 0;
    type = kFixedForm;
}

void MATRIX::setFloatScale(float sx, float sy) {
    _fp = FloatLinear{sx, 0.0f, 0.0f, sy};
    tx = ty = 0;
    type = kFloatForm;
}

// The x axis goes to (cosine, sine) and the y axis to (-sine, cosine), so a quarter turn takes (1,
// 0) to (0, 1). The angle is in the unit decompose returns, which feeds its own rotation back in
// here to rebuild the matrix.
void MATRIX::setFixedRotation(int32_t angle) {
    const int32_t cosine = fixedCos(angle, 16, 16), sine = fixedSin(angle, 16, 16);
    _fixed = FixedLinear{cosine, sine, -sine, cosine};
    tx = ty = 0;
    type = kFixedForm;
}

void MATRIX::setFloatRotation(float degrees) {
    // Sine and cosine are taken in double and narrowed once. With this factor 90 degrees leaves a
    // and d near -2e-10, which an exact test against 0 tells apart from a true quarter turn.
    const double radians = double(degrees) * 0.017453292522222223;
    const float cosine = float(std::cos(radians)), sine = float(std::sin(radians));
    _fp = FloatLinear{cosine, sine, -sine, cosine};
    tx = ty = 0;
    type = kFloatForm;
}

void MATRIX::toFloatMatrix(FloatMatrix& out) const {
    if (type == kFloatForm) {
        out.a = _fp.a;
        out.b = _fp.b;
        out.c = _fp.c;
        out.d = _fp.d;
    } else {
        // An int32 with more than 24 significant bits is rounded on its way to float: raw 16777217
        // reads as 256.0.
        out.a = float(_fixed.a) * kFixedScale;
        out.b = float(_fixed.b) * kFixedScale;
        out.c = float(_fixed.c) * kFixedScale;
        out.d = float(_fixed.d) * kFixedScale;
    }
    // Translations beyond 2^24 in magnitude can lose their low bits here, for example 16777217
    // becomes 16777216.
    out.tx = float(tx);
    out.ty = float(ty);
}

// Both branches are exact, since double holds every float and every 16.16 value. Rounding enters
// when a value is written back.
double MATRIX::getA() const {
    return isFloat() ? double(_fp.a) : _fixed.a / 65536.0;
}
double MATRIX::getB() const {
    return isFloat() ? double(_fp.b) : _fixed.b / 65536.0;
}
double MATRIX::getC() const {
    return isFloat() ? double(_fp.c) : _fixed.c / 65536.0;
}
double MATRIX::getD() const {
    return isFloat() ? double(_fp.d) : _fixed.d / 65536.0;
}

// The value narrows to float before it is scaled, so a fixed entry keeps 24 significant bits: raw
// 16777217 read with getA and stored again becomes 16777216. The void casts give both arms of the
// conditional one type.
void MATRIX::setA(double v) {
    isFloat() ? void(_fp.a = float(v)) : void(_fixed.a = floatToFixed(float(v)));
}
void MATRIX::setB(double v) {
    isFloat() ? void(_fp.b = float(v)) : void(_fixed.b = floatToFixed(float(v)));
}
void MATRIX::setC(double v) {
    isFloat() ? void(_fp.c = float(v)) : void(_fixed.c = floatToFixed(float(v)));
}
void MATRIX::setD(double v) {
    isFloat() ? void(_fp.d = float(v)) : void(_fixed.d = floatToFixed(float(v)));
}

void MATRIX::setComponents(int32_t x, int32_t y, double a, double b, double c, double d) {
    if (isFloat()) {
        _fp = FloatLinear{float(a), float(b), float(c), float(d)};
    } else {
        // Truncates where the single setters round: 0.000025 scales to 1.6384, which is stored as
        // 1 here and as 2 by setA.
        _fixed = FixedLinear{doubleToFixed(a), doubleToFixed(b), doubleToFixed(c), doubleToFixed(d)};
    }
    tx = x;
    ty = y;
}

// Requires the fixed form and does not test for it: the float 1.0, whose bits are 0x3F800000,
// would be reread as an integer and become 16256.0. The callers here check isFloat first. The
// words are copied out before the shared storage is rewritten.
void MATRIX::convertToFloat() {
    const FixedLinear f = _fixed;
    _fp = FloatLinear{float(f.a) * kFixedScale, float(f.b) * kFixedScale, float(f.c) * kFixedScale,
                      float(f.d) * kFixedScale};
    type = kFloatForm;
}

// Requires the float form, for the same reason that convertToFloat requires the fixed one.
// Anything finer than 2^-16 is rounded away, so converting to fixed and back need not restore the
// entries.
void MATRIX::convertToFixed() {
    const FloatLinear f = _fp;
    _fixed = FixedLinear{floatToFixed(f.a), floatToFixed(f.b), floatToFixed(f.c), floatToFixed(f.d)};
    type = kFixedForm;
}

bool MATRIX::isIdentity() const {
    // The translation has the same meaning in both forms, so it is tested before the form matters.
    if (tx != 0 || ty != 0) return false;
    if (isFloat()) return _fp.a == 1.0f && _fp.b == 0.0f && _fp.c == 0.0f && _fp.d == 1.0f;
    return _fixed.a == kFixedOne && _fixed.b == 0 && _fixed.c == 0 && _fixed.d == kFixedOne;
}

bool MATRIX::isPositiveScaleOnly() const {
    if (isFloat()) {
        // The same slack as the 16 raw units of the fixed branch, since 16 / 65536 = 1 / 4096. An
        // off-diagonal of 16 passes and 17 fails. The translation plays no part.
        constexpr float kSlack = 1.0f / 4096.0f;
        return std::fabs(_fp.b) <= kSlack && std::fabs(_fp.c) <= kSlack && _fp.a > 0.0f && _fp.d > 0.0f;
    }
    return std::llabs(_fixed.b) <= 16 && std::llabs(_fixed.c) <= 16 && _fixed.a >= 1 && _fixed.d > 0;
}

bool MATRIX::isNearIdentityLinear() const {
    if (isFloat()) {
        constexpr float kSlack = 1.0f / 4096.0f;
        return std::fabs(_fp.a - 1.0f) <= kSlack && std::fabs(_fp.b) <= kSlack &&
               std::fabs(_fp.c) <= kSlack && std::fabs(_fp.d - 1.0f) <= kSlack;
    }
    // On integers, below 17 is the same bound as at most 16. The differences are taken in 64 bits
    // because INT32_MIN - 0x10000 does not fit in 32.
    return std::llabs(int64_t(_fixed.a) - kFixedOne) < 17 && std::llabs(_fixed.b) < 17 &&
           std::llabs(_fixed.c) < 17 && std::llabs(int64_t(_fixed.d) - kFixedOne) < 17;
}

bool MATRIX::isRotatedOrSkewed() const {
    if (isFloat()) {
        if (_fp.b == 0.0f && _fp.c == 0.0f) return false;
        // With a and d both zero the axes trade places, so an upright rectangle stays upright even
        // though b or c is set.
        return !(_fp.a == 0.0f && _fp.d == 0.0f);
    }
    if (_fixed.b == 0 && _fixed.c == 0) return false;
    return !(_fixed.a == 0 && _fixed.d == 0);
}

void MATRIX::transformPoint(const SPOINT& p, SPOINT& out) const {
    // Copied because p and out may be one object; otherwise the new x would enter the computation
    // of y.
    const int32_t x = p.x, y = p.y;
    if (type & 1) {
        const float fx = float(x), fy = float(y);
        if (isZeroBits(_fp.b) && isZeroBits(_fp.c)) {
            out.x = lrintToInt(_fp.a * fx) + tx;
            out.y = lrintToInt(_fp.d * fy) + ty;
        } else {
            // The two products are added as floats and rounded once. With a = c = 0.5 the point
            // (1, 1) gives 1.0 and so 1; rounding each half to even on its own would give 0.
            out.x = lrintToInt(_fp.c * fy + fx * _fp.a) + tx;
            out.y = lrintToInt(fx * _fp.b + _fp.d * fy) + ty;
        }
        return;
    }
    if (_fixed.b == 0 && _fixed.c == 0) {
        // A 16.16 factor times whole twips gives whole twips: 0x18000 times 20 is 30.
        out.x = fixedProduct(_fixed.a, x) + tx;
        out.y = fixedProduct(_fixed.d, y) + ty;
    } else {
        out.x = fixedProduct(_fixed.a, x) + tx + fixedProduct(_fixed.c, y);
        out.y = fixedProduct(_fixed.d, y) + ty + fixedProduct(_fixed.b, x);
    }
}

// Leaves the translation out, which suits distances and directions. transformLength measures a
// diagonal with it, and invertFixedGeneral carries a translation through an inverse linear part.
void MATRIX::deltaTransformPoint(const SPOINT& p, SPOINT& out) const {
    const int32_t x = p.x, y = p.y;
    if (type & 1) {
        const float fx = float(x), fy = float(y);
        out.x = lrintToInt(_fp.c == 0.0f ? fx * _fp.a : _fp.c * fy + fx * _fp.a);
        out.y = lrintToInt(_fp.b == 0.0f ? _fp.d * fy : fx * _fp.b + _fp.d * fy);
        return;
    }
    out.x = fixedProduct(_fixed.a, x) + fixedProduct(_fixed.c, y);
    out.y = fixedProduct(_fixed.d, y) + fixedProduct(_fixed.b, x);
}

// Reads the float words without testing the form, so the matrix has to be in float form. The
// result is not rounded, and the integer translation is widened to float before it is added.
void MATRIX::transformFloatPoint(const FloatPoint& p, FloatPoint& out) const {
    const float x = p.x, y = p.y;
    out.x = _fp.c * y + _fp.a * x + float(tx);
    out.y = _fp.b * x + _fp.d * y + float(ty);
}

// Three corners determine the image: up to rounding, the fourth is p1 + p2 - p0.
void MATRIX::transformRectCorners(const SRECT& r, SPOINT& p0, SPOINT& p1, SPOINT& p2) const {
    const SRECT rect = r;
    transformPoint(SPOINT{rect.xmin, rect.ymin}, p0);
    transformPoint(SPOINT{rect.xmax, rect.ymin}, p1);
    transformPoint(SPOINT{rect.xmin, rect.ymax}, p2);
}

void MATRIX::transformRect(const SRECT& r, SRECT& out) const {
    // An empty rectangle stays empty instead of having its edge values scaled and moved like real
    // coordinates.
    if (r.isEmpty()) {
        out.setEmpty();
        return;
    }
    const SRECT rect = r;
    const bool axisAligned = isFloat() ? (_fp.b == 0.0f && _fp.c == 0.0f) : (_fixed.b == 0 && _fixed.c == 0);
    if (axisAligned) {
        auto scale = [this](bool horizontal, int32_t v) {
            if (type & 1) return lrintToInt((horizontal ? _fp.a : _fp.d) * float(v));
            return fixedProduct(horizontal ? _fixed.a : _fixed.d, v);
        };
        const int32_t x0 = scale(true, rect.xmin), x1 = scale(true, rect.xmax);
        const int32_t y0 = scale(false, rect.ymin), y1 = scale(false, rect.ymax);
        // A negative scale swaps the edges, so each pair is ordered again before the translation
        // is added: x from 10 to 30 with a = -1 and tx = 5 gives -30 and -10, then -25 to -5.
        out = {std::min(x0, x1) + tx, std::max(x0, x1) + tx, std::min(y0, y1) + ty, std::max(y0, y1) + ty};
        return;
    }
    SPOINT corner;
    transformPoint(rect.getPoint(0), corner);
    // The bounds start at a transformed corner, not at zeros, which would pull the origin into the
    // result. The other three corners then widen them, since a rotation can make a different
    // corner the extreme on each side.
    SRECT bounds{corner.x, corner.x, corner.y, corner.y};
    for (int index = 1; index < 4; ++index) {
        transformPoint(rect.getPoint(index), corner);
        bounds.xmin = std::min(bounds.xmin, corner.x);
        bounds.xmax = std::max(bounds.xmax, corner.x);
        bounds.ymin = std::min(bounds.ymin, corner.y);
        bounds.ymax = std::max(bounds.ymax, corner.y);
    }
    out = bounds;
}

// The diagonal (l, l) is transformed and its length divided by √2 (0xB505 in 16.16),
// so rotation does not change a line's width.
int32_t MATRIX::transformLength(int32_t length) const {
    SPOINT diagonal;
    deltaTransformPoint(SPOINT{length, length}, diagonal);
    // Adding 0x8000 rounds to nearest, and the product needs 64 bits. Under the identity a length
    // of 100 has a diagonal of about 141, and (141 * 46341 + 32768) >> 16 gives 100.
    const int32_t n = int32_t((int64_t(diagonal.length()) * 0xB505 + 0x8000) >> 16);
    // The floor of 1 applies to positive lengths alone, so a width of 0 stays 0.
    return length > 0 ? std::max(n, 1) : n;
}

// Fixed operands: every product is rounded on its own before the sums. Otherwise both
// operands become float first, which the callers see.
void MATRIX::concat(MATRIX& m1, MATRIX& m2, MATRIX& out) {
    // Built apart from out, which may be m1 or m2: both operands are still read for the
    // translation after the linear part is complete.
    MATRIX result;
    if (!m1.isFloat() && !m2.isFloat()) {
        const FixedLinear& f1 = m1._fixed;
        const FixedLinear& f2 = m2._fixed;
        if (f1.b == 0 && f1.c == 0 && f2.b == 0 && f2.c == 0) {
            result._fixed = {fixedProduct(f2.a, f1.a), 0, 0, fixedProduct(f2.d, f1.d)};
        } else {
            // m1 acts first, so each entry sums m1's coefficients weighted by m2's: a is the x
            // that m2 produces from m1's image of the x axis, (a, b).
            result._fixed.a = fixedProduct(f2.c, f1.b) + fixedProduct(f2.a, f1.a);
            result._fixed.b = fixedProduct(f2.b, f1.a) + fixedProduct(f2.d, f1.b);
            result._fixed.c = fixedProduct(f2.c, f1.d) + fixedProduct(f2.a, f1.c);
            result._fixed.d = fixedProduct(f2.b, f1.c) + fixedProduct(f2.d, f1.d);
        }
        result.type = kFixedForm;
    } else {
        // After these two lines both operands are in float form, as concatTranslation needs,
        // because it looks at the form of m1 alone.
        if (!m1.isFloat()) m1.convertToFloat();
        if (!m2.isFloat()) m2.convertToFloat();
        const FloatLinear& f1 = m1._fp;
        const FloatLinear& f2 = m2._fp;
        if (f1.b == 0.0f && f1.c == 0.0f && f2.b == 0.0f && f2.c == 0.0f)
            result._fp = {f1.a * f2.a, 0.0f, 0.0f, f1.d * f2.d};
        else
            result._fp = {f1.a * f2.a + f1.b * f2.c, f1.a * f2.b + f1.b * f2.d, f1.c * f2.a + f1.d * f2.c,
                          f1.c * f2.b + f1.d * f2.d};
        result.type = kFloatForm;
    }
    const SPOINT moved = concatTranslation(m1, m2, m1.tx, m1.ty);
    result.tx = moved.x;
    result.ty = moved.y;
    out = result;
}

// Reads the words of both operands in m1's form. Without rotation or skew in either
// operand the cross terms are left out rather than added as zeros.
SPOINT MATRIX::concatTranslation(const MATRIX& m1, const MATRIX& m2, int32_t x, int32_t y) {
    if (!m1.isFloat()) {
        const FixedLinear& f1 = m1._fixed;
        const FixedLinear& f2 = m2._fixed;
        if (f1.b == 0 && f1.c == 0 && f2.b == 0 && f2.c == 0)
            return {wrappingSum(m2.tx, fixedProduct(f2.a, x)), wrappingSum(m2.ty, fixedProduct(f2.d, y))};
        // m1's translation passes through m2's linear part and then m2's own is added: x = 10 with
        // m2 doubling and moving by 5 gives 2 * 10 + 5 = 25.
        return {wrappingSum(m2.tx, fixedProduct(f2.a, x), fixedProduct(f2.c, y)),
                wrappingSum(m2.ty, fixedProduct(f2.d, y), fixedProduct(f2.b, x))};
    }
    const FloatLinear& f1 = m1._fp;
    const FloatLinear& f2 = m2._fp;
    const float t1x = float(x), t1y = float(y);
    if (f1.b == 0.0f && f1.c == 0.0f && f2.b == 0.0f && f2.c == 0.0f)
        return {wrappingSum(lrintToInt(t1x * f2.a), m2.tx), wrappingSum(lrintToInt(t1y * f2.d), m2.ty)};
    // The rounded product is added to m2's translation as an integer, so m2.tx and m2.ty keep all
    // 32 bits instead of passing through float.
    return {wrappingSum(lrintToInt(t1x * f2.a + t1y * f2.c), m2.tx),
            wrappingSum(lrintToInt(t1y * f2.d + t1x * f2.b), m2.ty)};
}

void MATRIX::concatFloat(const MATRIX& m1, const MATRIX& m2, MATRIX& out, bool roundHalfUp) {
    FloatMatrix f1, f2;
    m1.toFloatMatrix(f1);
    m2.toFloatMatrix(f2);
    auto round = [roundHalfUp](float v) {
        // The two roundings differ on ties: 2.5 gives 3 with roundHalfUp and 2 without, and -1.5
        // gives -1 against -2.
        return roundHalfUp ? int32_t(lrint(floorf(v + 0.5f))) : lrintToInt(v);
    };
    MATRIX result;
    if (f1.b == 0.0f && f1.c == 0.0f && f2.b == 0.0f && f2.c == 0.0f) {
        result._fp = {f1.a * f2.a, 0.0f, 0.0f, f1.d * f2.d};
        result.tx = round(f2.tx + f1.tx * f2.a);
        result.ty = round(f2.ty + f1.ty * f2.d);
    } else {
        result._fp = {f1.a * f2.a + f1.b * f2.c, f1.a * f2.b + f1.b * f2.d, f1.c * f2.a + f1.d * f2.c,
                      f1.c * f2.b + f1.d * f2.d};
        // The whole sum is formed in float and rounded once, unlike concatTranslation, which
        // rounds the product first. With an m2.tx of 1 and a product of 0.5, this gives 1.5 and so
        // 2 with ties to even, where the other gives 0 + 1 = 1.
        result.tx = round(f2.tx + f1.tx * f2.a + f1.ty * f2.c);
        result.ty = round(f2.ty + f1.ty * f2.d + f1.tx * f2.b);
    }
    result.type = kFloatForm;
    out = result;
}

namespace {

// The translation of an inverse is the negated product, and INT32_MIN, which has no
// negation in 32 bits, gives INT32_MAX.
int32_t negatedTranslation(int32_t value) {
    return value == INT32_MIN ? INT32_MAX : -value;
}

// The general fixed inverse. The entries are first brought to a common scale that
// keeps their largest magnitude near bit 29, so the determinant keeps its precision
// in 32 bits, and the adjugate entries are rescaled by the same amount before the
// quotient.
bool invertFixedGeneral(const MATRIX& m, MATRIX& out) {
    const MATRIX::FixedLinear& f = m._fixed;
    // Negating in unsigned arithmetic gives INT32_MIN the magnitude 0x80000000 without overflow.
    auto magnitude = [](int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); };
    // The OR has the same highest set bit as the largest of the four magnitudes, and the leading
    // zero count below needs nothing more.
    const uint32_t mag = magnitude(f.a) | magnitude(f.b) | magnitude(f.c) | magnitude(f.d);
    if (mag == 0) return false;
    const int n = std::max(0, std::countl_zero(mag) - 2);
    // Shifting both factors left by n and keeping the high 32 bits of the product equals one right
    // shift by 32 - 2n. For entries near 1.0 the top bit is 16, so n = 13 and s = 6, and the
    // product 2^32 becomes 2^26.
    const int s = 32 - 2 * n;
    int32_t det;
    if (s > 0) {
        const int64_t half = int64_t(1) << (s - 1);
        det = int32_t(
            uint32_t(uint64_t(((int64_t(f.a) * f.d + half) >> s) - ((int64_t(f.b) * f.c + half) >> s))));
    } else {
        // Reached when n is at least 16, so the magnitudes are below 2^14 and each product is
        // below 2^28: both fit in 32 bits without a shift.
        det = int32_t(uint32_t(f.a) * uint32_t(f.d) - uint32_t(f.b) * uint32_t(f.c));
    }
    // Tests the scaled determinant, so a matrix whose determinant rounds to 0 at this scale also
    // counts as singular.
    if (det == 0) return false;
    // s and k add up to 16 when s is positive, which makes the quotient come out in 16.16.
    // Continuing with s = 6, k is 10: 0x10000 << 10 is 2^26, and divided by a determinant of 2^26
    // it gives 1.0. k turns negative when the largest entry is 64.0 or more, and the entries are
    // then shifted right.
    const int k = 16 - std::max(s, 0);
    auto quotient = [k, det](int32_t e) {
        const int32_t rescaled = k >= 0 ? int32_t(uint32_t(e) << k) : (e >> -k);
        return rescaled == 0 ? 0 : fixedQuotient(rescaled, det);
    };
    // The adjugate swaps a with d and negates b and c.
    out._fixed = {quotient(f.d), -quotient(f.b), -quotient(f.c), quotient(f.a)};
    out.type = MATRIX::kFixedForm;
    out.tx = out.ty = 0;
    SPOINT moved;
    // Undoing p -> L(p) + t means applying the inverse linear part to -t. The form and the linear
    // entries have to be set by now, because deltaTransformPoint reads them.
    out.deltaTransformPoint(SPOINT{m.tx, m.ty}, moved);
    out.tx = negatedTranslation(moved.x);
    out.ty = negatedTranslation(moved.y);
    return true;
}

// Sets the form of out before it knows whether m can be inverted, so out is usable only when this
// returns true. invert passes a local matrix and discards it on failure.
bool invertFloat(const MATRIX& m, MATRIX& out) {
    const MATRIX::FloatLinear& f = m._fp;
    out.type = MATRIX::kFloatForm;
    const float x = float(m.tx), y = float(m.ty);
    if (f.b == 0.0f && f.c == 0.0f) {
        if (hasZeroExponent(f.a) || hasZeroExponent(f.d)) return false;
        out._fp = {1.0f / f.a, 0.0f, 0.0f, 1.0f / f.d};
        // The rounding comes before the negation: a = 2 with tx = 5 gives 2.5, then 2, and stores
        // -2.
        out.tx = negatedTranslation(lrintToInt(x * out._fp.a));
        out.ty = negatedTranslation(lrintToInt(y * out._fp.d));
        return true;
    }
    const float det = f.a * f.d - f.b * f.c;
    if (det == 0.0f) return false;
    out._fp = {f.d / det, -f.b / det, -f.c / det, f.a / det};
    out.tx = negatedTranslation(lrintToInt(out._fp.c * y + x * out._fp.a));
    out.ty = negatedTranslation(lrintToInt(x * out._fp.b + out._fp.d * y));
    return true;
}

}  // namespace

int MATRIX::invert(MATRIX& out, const ContentVersionSource* player) const {
    // Kept apart from out, which may be this matrix. The entries and translation of the original
    // are needed until the inverse is finished.
    MATRIX result;
    bool invertible;
    if (isFloat()) {
        invertible = invertFloat(*this, result);
    } else if (_fixed.b == 0 && _fixed.c == 0) {
        invertible = _fixed.a != 0 && _fixed.d != 0;
        if (invertible) {
            // With no cross terms each axis inverts by its own reciprocal: 0x20000 gives 0x8000.
            // The zero test above keeps the division defined.
            result._fixed = {fixedQuotient(kFixedOne, _fixed.a), 0, 0, fixedQuotient(kFixedOne, _fixed.d)};
            result.tx = negatedTranslation(fixedProduct(result._fixed.a, tx));
            result.ty = negatedTranslation(fixedProduct(result._fixed.d, ty));
            result.type = kFixedForm;
        }
    } else {
        invertible = invertFixedGeneral(*this, result);
    }
    if (!invertible) {
        out.setIdentity(player);
        return 0;
    }
    out = result;
    return 1;
}

void MATRIX::setRectMapping(const SRECT& src, const SRECT& dst, const ContentVersionSource* player) {
    int32_t sw = src.xmax - src.xmin, sh = src.ymax - src.ymin;
    // A source extent of 0 or less counts as 1, which keeps the divisions defined. A source with
    // no width mapped onto 100 twips therefore gets a scale of 100.
    if (sw < 2) sw = 1;
    if (sh < 2) sh = 1;
    const int32_t dw = dst.xmax - dst.xmin, dh = dst.ymax - dst.ymin;
    if (prefersFloatMatrices(player)) {
        const float sx = float(dw) / float(sw), sy = float(dh) / float(sh);
        _fp = FloatLinear{sx, 0.0f, 0.0f, sy};
        tx = lrintToInt(float(dst.xmin) - float(src.xmin) * sx);
        // The maximum y edges are made to meet, so rounding error in the scale shows up at the
        // minimum edge: source y 0 to 100 onto 0 to 50 gives sy = 0.5 and ty = 50 - 100 * 0.5 = 0.
        ty = lrintToInt(float(dst.ymax) - float(src.ymax) * sy);
        type = kFloatForm;
        return;
    }
    // The quotient of two twip lengths is a 16.16 scale, 200 over 100 giving 0x20000. A
    // destination of zero extent takes scale 0 directly.
    const int32_t sx = dw == 0 ? 0 : fixedQuotient(dw, sw), sy = dh == 0 ? 0 : fixedQuotient(dh, sh);
    _fixed = FixedLinear{sx, 0, 0, sy};
    tx = dst.xmin - fixedProduct(sx, src.xmin);
    ty = dst.ymax - fixedProduct(sy, src.ymax);
    type = kFixedForm;
}

void MATRIX::setTriangleMapping(const SPOINT src[3], const SPOINT dst[3]) {
    // The matrix that takes (0, 0), (1, 0) and (0, 1) to the three points. Inverting the source
    // frame and following it with the destination frame maps one triangle onto the other.
    auto frame = [](const SPOINT p[3]) {
        return FloatMatrix{float(p[1].x - p[0].x), float(p[1].y - p[0].y), float(p[2].x - p[0].x),
                           float(p[2].y - p[0].y), float(p[0].x),          float(p[0].y)};
    };
    FloatMatrix inverse;
    // Source points on one line give a singular frame, whose inverse is the identity, so the
    // result is then the destination frame itself.
    frame(src).invert(inverse);
    const FloatMatrix m = FloatMatrix::concat(inverse, frame(dst));
    _fp = FloatLinear{m.a, m.b, m.c, m.d};
    tx = lrintToInt(m.tx);
    ty = lrintToInt(m.ty);
    type = kFloatForm;
}

void MATRIX::decompose(SPOINT& scales, int32_t& rotation, bool* hasSkew, int32_t version) const {
    FixedLinear f = _fixed;
    if (isFloat()) {
        auto toFixed = [](float v) { return int32_t(lrint(double(v) * 65536.0)); };
        f = FixedLinear{toFixed(_fp.a), toFixed(_fp.b), toFixed(_fp.c), toFixed(_fp.d)};
    }
    // Raw 16.16 pairs have raw 16.16 lengths. Lengths carry no sign, so a mirrored matrix cannot
    // be rebuilt: a = 1, d = -1 gives scales of 1 and rotation 0, and hasSkew comes out true.
    scales.x = SPOINT{f.a, f.b}.length();
    scales.y = SPOINT{f.c, f.d}.length();
    rotation = fixedAtan2(f.b, f.a, 16, 16);
    // A null hasSkew skips the rebuilding altogether.
    if (!hasSkew) return;
    MATRIX linear = *this;
    if (linear.isFloat()) linear.convertToFixed();
    // The rebuilt matrix has no translation, and the comparison below includes it, so it is
    // cleared here.
    linear.tx = linear.ty = 0;
    MATRIX scale, turn, rebuilt;
    scale.setFixedScale(scales.x, scales.y);
    turn.setFixedRotation(rotation);
    concat(scale, turn, rebuilt);
    // The tolerance is 1/256 of the smaller scale but at least 16 raw units: scales of 1.0 allow
    // 65536 >> 8 = 256.
    const int32_t tolerance = std::max(16, std::min(scales.x, scales.y) >> 8);
    const bool equal = version >= 9 ? nearlyEquals(rebuilt, linear, tolerance)
                                    : nearlyEqualsFixed(rebuilt, linear, tolerance);
    *hasSkew = !equal;
}

// Both matrices have to be in fixed form. One tolerance serves two units: 16 allows 1/4096 in the
// linear entries and 16 twips in the translation.
bool MATRIX::nearlyEqualsFixed(const MATRIX& m1, const MATRIX& m2, int32_t tolerance) {
    auto near = [tolerance](int32_t p, int32_t q) { return std::llabs(int64_t(p) - q) <= tolerance; };
    return near(m1._fixed.a, m2._fixed.a) && near(m1._fixed.b, m2._fixed.b) &&
           near(m1._fixed.c, m2._fixed.c) && near(m1._fixed.d, m2._fixed.d) && near(m1.tx, m2.tx) &&
           near(m1.ty, m2.ty);
}

// Both matrices have to be in float form. The translation is held to the same small tolerance in
// whole twips: 16 units passed through nearlyEquals become about 0.00024, so the translations must
// then agree exactly as floats.
bool MATRIX::nearlyEqualsFloat(const MATRIX& m1, const MATRIX& m2, float tolerance) {
    auto near = [tolerance](float p, float q) { return std::fabs(double(p) - double(q)) <= tolerance; };
    return near(m1._fp.a, m2._fp.a) && near(m1._fp.b, m2._fp.b) && near(m1._fp.c, m2._fp.c) &&
           near(m1._fp.d, m2._fp.d) && std::fabs(float(m1.tx) - float(m2.tx)) <= tolerance &&
           std::fabs(float(m1.ty) - float(m2.ty)) <= tolerance;
}

bool MATRIX::nearlyEquals(const MATRIX& m1, MATRIX& m2, int32_t tolerance) {
    if (!m1.isFloat()) {
        if (m2.isFloat()) m2.convertToFixed();
        return nearlyEqualsFixed(m1, m2, tolerance);
    }
    if (!m2.isFloat()) m2.convertToFloat();
    return nearlyEqualsFloat(m1, m2, float(tolerance) * kFixedScale);
}

bool MATRIX::nearlyEqualsLinear(MATRIX& m1, MATRIX& m2, int32_t tolerance,
                                const ContentVersionSource* player) {
    if (prefersFloatMatrices(player)) {
        if (!m1.isFloat()) m1.convertToFloat();
        if (!m2.isFloat()) m2.convertToFloat();
        const float t = float(tolerance);
        return std::fabs(m1._fp.a - m2._fp.a) <= t && std::fabs(m1._fp.b - m2._fp.b) <= t &&
               std::fabs(m1._fp.c - m2._fp.c) <= t && std::fabs(m1._fp.d - m2._fp.d) <= t;
    }
    if (m1.isFloat()) m1.convertToFixed();
    if (m2.isFloat()) m2.convertToFixed();
    // The subtraction runs in 64 bits, so entries at opposite ends of the int32 range do not
    // overflow it.
    auto near = [tolerance](int32_t p, int32_t q) { return std::llabs(int64_t(p) - q) <= tolerance; };
    return near(m1._fixed.a, m2._fixed.a) && near(m1._fixed.b, m2._fixed.b) &&
           near(m1._fixed.c, m2._fixed.c) && near(m1._fixed.d, m2._fixed.d);
}

}  // namespace Zunder
