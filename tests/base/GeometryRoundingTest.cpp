#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

#include "base/geom/ColorARGB.h"
#include "base/geom/FixedArithmetic.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"

namespace Zunder {
namespace {

// A player whose running content is SWF 7 (fixed matrices) or SWF 8 (float matrices).
struct ContentOfVersion final : ContentVersionSource {
    explicit ContentOfVersion(int version) : version(version) {}
    bool isSwf8OrLater() const override { return version >= 8; }
    int version;
};

const ContentOfVersion kSwf7{7};
const ContentOfVersion kSwf8{8};

MATRIX fixedMatrix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx = 0, int32_t ty = 0) {
    MATRIX m;
    m._fixed = {a, b, c, d};
    m.tx = tx;
    m.ty = ty;
    return m;
}

MATRIX floatMatrix(float a, float b, float c, float d, int32_t tx = 0, int32_t ty = 0) {
    MATRIX m;
    m.setFloatIdentity();
    m._fp = {a, b, c, d};
    m.tx = tx;
    m.ty = ty;
    return m;
}

SPOINT transformed(const MATRIX& m, SPOINT p) {
    m.transformPoint(p, p);
    return p;
}

int64_t pack(SPOINT p) {
    return int64_t(p.x) * 1000000 + p.y;
}

// The inverse's translation is a negation, which INT32_MIN does not have in 32 bits: it
// saturates to INT32_MAX on every path of both forms.
TEST(GeometryRounding, AnInverseOfTheLeastTranslationSaturates) {
    struct Case {
        const char* path;
        MATRIX matrix;
        int32_t tx, ty;
    };
    const Case cases[] = {
        {"fixed scale", fixedMatrix(0x10000, 0, 0, 0x10000, INT32_MIN, INT32_MIN), INT32_MAX, INT32_MAX},
        {"fixed rotation", fixedMatrix(0, 0x10000, -0x10000, 0, 5, INT32_MIN), INT32_MAX, 5},
        {"float scale", floatMatrix(1, 0, 0, 1, INT32_MIN, 7), INT32_MAX, -7},
        {"float rotation", floatMatrix(0, 1, -1, 0, 5, INT32_MIN), INT32_MAX, 5},
    };
    for (const Case& row : cases) {
        MATRIX out;
        ASSERT_EQ(row.matrix.invert(out, nullptr), 1) << row.path;
        EXPECT_EQ(out.tx, row.tx) << row.path;
        EXPECT_EQ(out.ty, row.ty) << row.path;
    }
}

// Each row names a rounding rule, computes it and gives the value the rule fixes. The
// rows come in pairs or triples where the form of the matrix, and so the rounding,
// follows the content version.
TEST(GeometryRounding, EdgeCasesOfEachRuleByContentVersion) {
    struct Case {
        const char* rule;
        std::function<int64_t()> actual;
        int64_t expected;
    };
    const Case cases[] = {
        // The fixed product rounds half up, so 0.5 · 1 is 1 and 0.5 · -1 is 0; the float
        // form rounds ties to even.
        {"fixed half of 1",
         [] {
             return pack(transformed(fixedMatrix(0x8000, 0, 0, 0x10000), {1, 0}));
         },
         pack({1, 0})},
        {"fixed half of -1",
         [] {
             return pack(transformed(fixedMatrix(0x8000, 0, 0, 0x10000), {-1, 0}));
         },
         pack({0, 0})},
        {"float half of 1",
         [] {
             return pack(transformed(floatMatrix(0.5f, 0, 0, 1), {1, 0}));
         },
         pack({0, 0})},
        {"float half of 3",
         [] {
             return pack(transformed(floatMatrix(0.5f, 0, 0, 1), {3, 0}));
         },
         pack({2, 0})},
        {"fixed skewed point",
         [] {
             return pack(transformed(fixedMatrix(0x8000, 0x8000, 0x8000, 0x8000, 10, 20), {1, 1}));
         },
         pack({12, 22})},
        // The fixed quotient: a negative odd intermediate ends one unit further from zero.
        {"quotient 1/3", [] { return int64_t(fixedQuotient(1, 3)); }, 21845},
        {"quotient -2/3", [] { return int64_t(fixedQuotient(-2, 3)); }, -43692},
        {"quotient 2/3", [] { return int64_t(fixedQuotient(2, 3)); }, 43691},
        {"quotient saturates", [] { return int64_t(fixedQuotient(INT32_MAX, 1)); }, INT32_MAX},
        // New matrices take the form of the running content.
        {"identity SWF 7",
         [] {
             MATRIX m;
             m.setIdentity(&kSwf7);
             return int64_t(m.type);
         },
         MATRIX::kFixedForm},
        {"identity SWF 8",
         [] {
             MATRIX m;
             m.setIdentity(&kSwf8);
             return int64_t(m.type);
         },
         MATRIX::kFloatForm},
        {"identity no player",
         [] {
             MATRIX m;
             m.setIdentity(nullptr);
             return int64_t(m.type);
         },
         MATRIX::kFixedForm},
        // A singular matrix inverts to 0 and the identity of the player's form.
        {"singular SWF 7",
         [] {
             MATRIX out = floatMatrix(2, 0, 0, 2);
             return fixedMatrix(0x10000, 0, 0, 0).invert(out, &kSwf7) * 10 + out.type;
         },
         0 * 10 + MATRIX::kFixedForm},
        {"singular SWF 8",
         [] {
             MATRIX out;
             return fixedMatrix(0x10000, 0, 0, 0).invert(out, &kSwf8) * 10 + out.type;
         },
         0 * 10 + MATRIX::kFloatForm},
        {"singular float denormal",
         [] {
             MATRIX out;
             return floatMatrix(1e-40f, 0, 0, 1).invert(out, &kSwf8) * 10 + out.type;
         },
         0 * 10 + MATRIX::kFloatForm},
        // Inverses: fixed by the quotient, float by lrintf of the float translation.
        {"fixed inverse of half scale",
         [] {
             MATRIX out;
             fixedMatrix(0x8000, 0, 0, 0x8000, 3, -3).invert(out, nullptr);
             return int64_t(out._fixed.a) * 1000 + out.tx + 100;
         },
         int64_t(0x20000) * 1000 - 6 + 100},
        {"fixed general inverse",
         [] {
             MATRIX out;
             fixedMatrix(0x10000, 0x10000, 0, 0x10000, 5, 7).invert(out, nullptr);
             return pack(transformed(out, {12, 19}));
         },
         pack({7, 5})},
        {"float general inverse",
         [] {
             MATRIX out;
             floatMatrix(0, 2, -2, 0, 10, 0).invert(out, nullptr);
             return pack(transformed(out, {10, 4}));
         },
         pack({2, 0})},
        // A rectangle mapping anchors x at the minimum edges and y at the maximum edges.
        {"rect mapping SWF 7",
         [] {
             MATRIX m;
             m.setRectMapping({0, 100, 0, 100}, {0, 50, 10, 60}, &kSwf7);
             return pack(transformed(m, {100, 0})) * 10 + m.type;
         },
         pack({50, 10}) * 10 + MATRIX::kFixedForm},
        {"rect mapping SWF 8",
         [] {
             MATRIX m;
             m.setRectMapping({0, 100, 0, 100}, {0, 50, 10, 60}, &kSwf8);
             return pack(transformed(m, {100, 0})) * 10 + m.type;
         },
         pack({50, 10}) * 10 + MATRIX::kFloatForm},
        {"rect mapping of a sliver",
         [] {
             MATRIX m;
             m.setRectMapping({5, 6, 0, 1}, {0, 7, 0, 7}, &kSwf7);
             return int64_t(m._fixed.a);
         },
         7 * 0x10000},
        // Line widths stay visible however far a matrix shrinks them.
        {"length shrunk 100 times", [] { return int64_t(fixedMatrix(655, 0, 0, 655).transformLength(1)); },
         1},
        {"length of 0", [] { return int64_t(fixedMatrix(655, 0, 0, 655).transformLength(0)); }, 0},
        {"length rotated",
         [] {
             MATRIX m;
             m.setFloatRotation(90);
             return int64_t(m.transformLength(2000));
         },
         2000},
        // Setting a component rounds in single precision in the fixed form and
        // truncates toward zero in setComponents.
        {"setA rounds",
         [] {
             MATRIX m;
             m.setA(1.0 / 131072.0);
             return int64_t(m._fixed.a);
         },
         0},
        {"setA rounds up",
         [] {
             MATRIX m;
             m.setA(3.0 / 131072.0);
             return int64_t(m._fixed.a);
         },
         2},
        {"setComponents truncates",
         [] {
             MATRIX m;
             m.setComponents(0, 0, -1.99999 / 65536.0, 0, 0, 1);
             return int64_t(m._fixed.a);
         },
         -1},
        {"setComponents saturates",
         [] {
             MATRIX m;
             m.setComponents(0, 0, 1e10, 0, 0, NAN);
             return int64_t(m._fixed.a) + m._fixed.d;
         },
         INT32_MAX},
        // Mixing forms converts both operands to float in place.
        {"concat converts operands",
         [] {
             MATRIX f = floatMatrix(1, 0, 0, 1);
             MATRIX x = fixedMatrix(0x20000, 0, 0, 0x20000);
             MATRIX out;
             MATRIX::concat(f, x, out);
             return int64_t(f.type) * 100 + x.type * 10 + out.type;
         },
         111},
        {"concat fixed rounds each product",
         [] {
             MATRIX m1 = fixedMatrix(0x8000, 0, 0, 0x8000, 1, 1);
             MATRIX m2 = fixedMatrix(0x8000, 0, 0, 0x8000, 0, 0);
             MATRIX out;
             MATRIX::concat(m1, m2, out);
             return int64_t(out.tx) * 10 + out.type;
         },
         10},
        {"concatFloat half up",
         [] {
             MATRIX out;
             MATRIX::concatFloat(fixedMatrix(0x10000, 0, 0, 0x10000, 5, 0), floatMatrix(0.5f, 0, 0, 1), out,
                                 true);
             return int64_t(out.tx);
         },
         3},
        {"concatFloat to even",
         [] {
             MATRIX out;
             MATRIX::concatFloat(fixedMatrix(0x10000, 0, 0, 0x10000, 5, 0), floatMatrix(0.5f, 0, 0, 1), out,
                                 false);
             return int64_t(out.tx);
         },
         2},
        // Skew is judged on a rebuilt matrix with a tolerance of at least 16.
        {"no skew in a rotation",
         [] {
             MATRIX m;
             m.setFixedRotation(30 << 16);
             SPOINT s;
             int32_t r;
             bool skew = true;
             m.decompose(s, r, &skew, 9);
             return int64_t(skew);
         },
         0},
        {"skew found",
         [] {
             SPOINT s;
             int32_t r;
             bool skew = false;
             fixedMatrix(0x10000, 0, 0x8000, 0x10000).decompose(s, r, &skew, 8);
             return int64_t(skew);
         },
         1},
        // Rectangles: empty is xmin 0x7FFFFFF alone; shared edges intersect.
        {"empty stays empty",
         [] {
             SRECT r{SRECT::kEmpty, 5, 5, 5};
             SRECT out;
             fixedMatrix(0x10000, 0, 0, 0x10000, 9, 9).transformRect(r, out);
             return int64_t(out.xmax);
         },
         SRECT::kEmpty},
        {"shared edge",
         [] {
             SRECT out;
             SRECT::setIntersection(out, {0, 10, 0, 10}, {10, 20, 0, 10});
             return int64_t(out.xmin) * 100 + out.xmax;
         },
         1010},
        {"float rect bounds",
         [] {
             SRECT out;
             floatMatrix(-0.5f, 0, 0, 1, 0, 0).transformRect({1, 3, 0, 0}, out);
             return int64_t(out.xmin) * 100 + out.xmax;
         },
         -200 + 0},
        // Lengths.
        {"length of 0,0",
         [] {
             return int64_t(SPOINT{0, 0}.length());
         },
         0},
        {"length 3-4-5",
         [] {
             return int64_t(SPOINT{3000, 4000}.length());
         },
         5000},
        {"length of INT32_MIN",
         [] {
             return int64_t(SPOINT{INT32_MIN, 0}.length());
         },
         INT32_MAX},
        {"fast length",
         [] {
             return int64_t(SPOINT{-30, 40}.fastLength());
         },
         55},
        // Colours.
        {"scale by 0", [] { return int64_t(scaleColorARGB(0xFFFFFFFF, 0x100)); }, 0},
        {"scale by 255", [] { return int64_t(scaleColorARGB(0x12345678, 255)); }, 0x12345678},
        {"premultiply by 128", [] { return int64_t(scaleColorARGB(0xFFFF8000, 128)); }, 0x80804000},
        {"unpremultiply", [] { return int64_t(unpremultiplyARGB(0x80400000)); }, 0x807F0000},
        {"unpremultiply opaque", [] { return int64_t(unpremultiplyARGB(0xFF123456)); }, 0xFF123456},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.rule;
}

// Geometry's product keeps the low 32 bits and the font scaler's saturates: both round
// halves up and agree wherever the result fits, and only there.
TEST(GeometryRounding, TheWrappingAndTheSaturatingFixedProductsPartAtOverflow) {
    struct Case {
        const char* what;
        int32_t a, b, wrapped, saturated;
    };
    const Case cases[] = {
        {"1.5 x 3 rounds half up", 0x18000, 3, 5, 5},
        {"-1.5 x 3 rounds half up", -0x18000, 3, -4, -4},
        {"one x one", kFixedOne, kFixedOne, kFixedOne, kFixedOne},
        {"the largest fitting whole", 0x7FFF0000, kFixedOne, 0x7FFF0000, 0x7FFF0000},
        {"too large", INT32_MAX, INT32_MAX, -65536, INT32_MAX},
        {"too small", INT32_MIN, 0x20000, 0, INT32_MIN},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(fixedProduct(row.a, row.b), row.wrapped) << row.what;
        EXPECT_EQ(fixedProductSaturated(row.a, row.b), row.saturated) << row.what;
    }
}

TEST(GeometryRounding, DegreesToRadiansKeepsTheSignOfTheRemainder) {
    EXPECT_DOUBLE_EQ(degreesToRadians(450), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(degreesToRadians(-450), -std::numbers::pi / 2);
}

TEST(GeometryRounding, NearlyEqualsScalesItsToleranceForTheFloatForm) {
    MATRIX fixed = fixedMatrix(0x10000 + 16, 0, 0, 0x10000);
    MATRIX other = floatMatrix(1.0f, 0, 0, 1.0f);
    EXPECT_TRUE(MATRIX::nearlyEquals(fixed, other, 16));
    EXPECT_EQ(other.type, MATRIX::kFixedForm);
    MATRIX floating = floatMatrix(1.0f, 0, 0, 1.0f);
    MATRIX far = fixedMatrix(0x10000 + 17, 0, 0, 0x10000);
    EXPECT_FALSE(MATRIX::nearlyEquals(floating, far, 16));
    EXPECT_EQ(far.type, MATRIX::kFloatForm);
    MATRIX a = fixedMatrix(0x10000, 0, 0, 0x10000, 100, 0), b = fixedMatrix(0x10000, 0, 0, 0x10000);
    EXPECT_TRUE(MATRIX::nearlyEqualsLinear(a, b, 0, &kSwf8)) << "translation is not compared";
    EXPECT_EQ(a.type, MATRIX::kFloatForm);
}

TEST(GeometryRounding, TriangleMappingMapsEachCorner) {
    const SPOINT src[3] = {{0, 0}, {100, 0}, {0, 100}};
    const SPOINT dst[3] = {{10, 10}, {10, 210}, {-90, 10}};
    MATRIX m;
    m.setTriangleMapping(src, dst);
    for (int i = 0; i < 3; ++i) {
        const SPOINT p = transformed(m, src[i]);
        EXPECT_EQ(p.x, dst[i].x) << i;
        EXPECT_EQ(p.y, dst[i].y) << i;
    }
}

TEST(GeometryRounding, MapFromFrameReadsTheFrameBeforeWritingIt) {
    SRECT target{0, 200, 0, 100};
    target.mapFromFrame({0, 10, 0, 10}, {1, 9, 2, 8});
    EXPECT_EQ(target.xmin, 20);
    EXPECT_EQ(target.xmax, 180);
    EXPECT_EQ(target.ymin, 20);
    EXPECT_EQ(target.ymax, 80);
}

}  // namespace
}  // namespace Zunder
