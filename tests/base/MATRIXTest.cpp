/*
 * Checks an affine matrix record whose four linear entries are held either as 16.16 fixed point or
 * as floats, while the translation stays integer in both forms. The conversion tests read the
 * entries back as floats, by value or by bit pattern. The product tests build operands with
 * fixedLinear and floatLinear, multiply them with concat and compare whole records through
 * sameWords, so the type word and the sign of zero count too. That comparison relies on the
 * seven-word layout which the layout test pins down.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"

namespace Zunder {
namespace {

TEST(MATRIX, IdentitiesOfBothForms) {
    MATRIX matrix;
    EXPECT_EQ(matrix.type, MATRIX::kFixedForm);
    // In 16.16 form 1.0 is 65536, or 0x10000, so the default matrix is an identity without any
    // setter being called.
    EXPECT_EQ(matrix._fixed.a, 0x10000);
    EXPECT_EQ(matrix._fixed.b, 0);
    EXPECT_EQ(matrix._fixed.c, 0);
    EXPECT_EQ(matrix._fixed.d, 0x10000);
    EXPECT_EQ(matrix.tx, 0);
    EXPECT_EQ(matrix.ty, 0);
    // A stale translation goes in first, so the last check shows that the setter clears tx as well
    // as the linear part.
    matrix.tx = 5;
    matrix.setFloatIdentity();
    EXPECT_EQ(matrix.type, MATRIX::kFloatForm);
    EXPECT_EQ(matrix._fp.a, 1.0f);
    EXPECT_EQ(matrix._fp.b, 0.0f);
    EXPECT_EQ(matrix._fp.c, 0.0f);
    EXPECT_EQ(matrix._fp.d, 1.0f);
    EXPECT_EQ(matrix.tx, 0);
}

TEST(MATRIX, ToFloatMatrixScalesTheFixedForm) {
    struct Case {
        int32_t fixed;
        float expected;
    };
    // Each input is divided by 65536. INT32_MIN gives exactly -32768, while 0x7FFFFFFF gives about
    // 32767.99998, which needs more bits than a float has and rounds up to 32768.
    const Case cases[] = {
        {0x10000, 1.0f}, {0x8000, 0.5f},         {-0x10000, -1.0f},      {1, 1.0f / 65536.0f},
        {0, 0.0f},       {INT32_MIN, -32768.0f}, {0x7FFFFFFF, 32768.0f},
    };
    for (const Case& c : cases) {
        MATRIX matrix;
        matrix._fixed = {c.fixed, c.fixed, c.fixed, c.fixed};
        FloatMatrix out;
        matrix.toFloatMatrix(out);
        for (float value : {out.a, out.b, out.c, out.d}) EXPECT_EQ(value, c.expected) << c.fixed;
    }
}

TEST(MATRIX, ToFloatMatrixKeepsEachEntryInPlace) {
    MATRIX matrix;
    // Four different values make a swapped b and c visible, which the equal entries of the scaling
    // test would not show.
    matrix._fixed = {0x10000, 0x20000, 0x30000, 0x40000};
    matrix.tx = -20;
    matrix.ty = 16777217;  // rounds to the nearest float, unscaled
    FloatMatrix out;
    matrix.toFloatMatrix(out);
    EXPECT_EQ(out.a, 1.0f);
    EXPECT_EQ(out.b, 2.0f);
    EXPECT_EQ(out.c, 3.0f);
    EXPECT_EQ(out.d, 4.0f);
    EXPECT_EQ(out.tx, -20.0f);
    // 16777217 is 2^24 + 1 and lies halfway between two floats, so the tie goes to the even
    // neighbour, 16777216.
    EXPECT_EQ(out.ty, 16777216.0f);
}

TEST(MATRIX, ToFloatMatrixCopiesTheFloatFormBitForBit) {
    // One, negative zero, the smallest denormal and a NaN with a payload.
    const uint32_t patterns[] = {0x3F800000, 0x80000000, 0x00000001, 0x7FC12345};
    MATRIX matrix;
    matrix.type = MATRIX::kFloatForm;
    matrix._fp = {std::bit_cast<float>(patterns[0]), std::bit_cast<float>(patterns[1]),
                  std::bit_cast<float>(patterns[2]), std::bit_cast<float>(patterns[3])};
    matrix.tx = 7;
    FloatMatrix out;
    matrix.toFloatMatrix(out);
    // The bits are compared because a NaN is unequal even to itself and negative zero equals zero,
    // so a float comparison would fail on the one and miss a lost sign on the other.
    EXPECT_EQ(std::bit_cast<uint32_t>(out.a), patterns[0]);
    EXPECT_EQ(std::bit_cast<uint32_t>(out.b), patterns[1]);
    EXPECT_EQ(std::bit_cast<uint32_t>(out.c), patterns[2]);
    EXPECT_EQ(std::bit_cast<uint32_t>(out.d), patterns[3]);
    EXPECT_EQ(out.tx, 7.0f);
}

TEST(MATRIX, ATypeWordOtherThanOneReadsAsFixed) {
    for (uint32_t type : {0u, 2u, 3u, 0xFFFFFFFFu}) {
        MATRIX matrix;
        // 0x18000 is 98304, and 98304 / 65536 = 1.5. Taken as float bits the same word would be a
        // tiny denormal, so the expected value tells the two readings apart.
        matrix._fixed.a = 0x18000;
        matrix.type = type;
        FloatMatrix out;
        matrix.toFloatMatrix(out);
        EXPECT_EQ(out.a, 1.5f) << type;
    }
}

TEST(MATRIX, LayoutOfTheRecords) {
    MATRIX matrix;
    matrix._fixed = {1, 2, 3, 4};
    matrix.tx = 5;
    matrix.ty = 6;
    matrix.type = 7;
    int32_t words[7];
    // Seven 32-bit words with no padding: the linear part, tx, ty and the type word last. Both the
    // copy below and sameWords depend on this.
    static_assert(sizeof words == sizeof matrix);
    std::memcpy(words, &matrix, sizeof words);
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(words[i], i + 1);

    // Both x edges come before the y edges, so code that fills the record by position must not use
    // a left, top, right, bottom order.
    const SRECT rect{1, 2, 3, 4};
    int32_t edges[4];
    std::memcpy(edges, &rect, sizeof edges);
    EXPECT_EQ(edges[0], 1) << "xmin";
    EXPECT_EQ(edges[1], 2) << "xmax";
    EXPECT_EQ(edges[2], 3) << "ymin";
    EXPECT_EQ(edges[3], 4) << "ymax";
}

MATRIX fixedLinear(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx = 0, int32_t ty = 0) {
    MATRIX m;
    m._fixed = {a, b, c, d};
    m.tx = tx, m.ty = ty;
    return m;
}

// The identity call switches the type word to the float form. The entries and translation it
// resets are then overwritten, so it has to come before them.
MATRIX floatLinear(float a, float b, float c, float d, int32_t tx = 0, int32_t ty = 0) {
    MATRIX m;
    m.setFloatIdentity();
    m._fp = {a, b, c, d};
    m.tx = tx, m.ty = ty;
    return m;
}

// Stricter than comparing entries: 0.0 and -0.0 differ here, equal NaN patterns match, and a wrong
// type word fails even when the numbers agree.
bool sameWords(const MATRIX& x, const MATRIX& y) {
    return std::memcmp(&x, &y, sizeof(MATRIX)) == 0;
}

// Worked by hand: the fixed product rounds each 16.16 product half up, and a mixed
// product is taken in float.
TEST(MATRIX, ConcatOfEachFormAndShape) {
    struct Case {
        const char* name;
        MATRIX m1, m2, expected;
    };
    // A point goes through m1 first: x' = x*a + y*c + tx and y' = x*b + y*d + ty, with m2's
    // entries. In "fixed scales", tx is 3*2 + 100 = 106, and -5*0.5 = -2.5 rounds half up to -2,
    // giving ty 198. In "fixed under float", tx is 7 + 9*0.5 = 11.5, stored as 12, and the result
    // takes the float form.
    const Case cases[] = {
        {"fixed scales", fixedLinear(0x8000, 0, 0, 0x30000, 3, -5),
         fixedLinear(0x20000, 0, 0, 0x8000, 100, 200), fixedLinear(0x10000, 0, 0, 0x18000, 106, 198)},
        {"fixed turned", fixedLinear(0x10000, 0, 0, 0x10000, 10, 20),
         fixedLinear(0, 0x10000, -0x10000, 0, 1, 2), fixedLinear(0, 0x10000, -0x10000, 0, -19, 12)},
        {"float scales", floatLinear(0.5f, 0, 0, 2.0f, 3, -5), floatLinear(4.0f, 0, 0, 0.25f, 100, 200),
         floatLinear(2.0f, 0, 0, 0.5f, 112, 199)},
        {"fixed under float", fixedLinear(0x8000, 0, 0, 0x8000, 7, 9), floatLinear(1.0f, 0, 0.5f, 1.0f),
         floatLinear(0.5f, 0, 0.25f, 0.5f, 12, 9)},
    };
    for (const Case& c : cases) {
        MATRIX m1 = c.m1, m2 = c.m2, out;
        MATRIX::concat(m1, m2, out);
        EXPECT_TRUE(sameWords(out, c.expected))
            << c.name << ": " << out.tx << ", " << out.ty << " form " << out.type;
    }
}

// A run of matrices that differ only by their translation shares one product's linear
// part, and each one's translation comes from concatTranslation on the operands as the
// product left them: every word equals the whole product taken for each.
TEST(MATRIX, ConcatTranslationGivesTheWholeProductsTranslation) {
    const MATRIX firsts[] = {fixedLinear(0x500, 0, 0, 0x500), fixedLinear(0x380, 0x200, -0x200, 0x380),
                             floatLinear(0.0625f, 0, 0, 0.0625f), floatLinear(0.05f, 0.01f, 0.02f, 0.06f)};
    // The seconds include a negative zero entry, whose sign must survive in the product, and a
    // scale of 3.0e9, which takes even a translation of 1 beyond the 32-bit range.
    const MATRIX seconds[] = {fixedLinear(0x10000, 0, 0, 0x10000, 40, 60),
                              fixedLinear(0xE000, 0x1000, 0, 0x11000, -300, 7),
                              floatLinear(1.0f, -0.0f, 0, 1.0f, 20, -20),
                              floatLinear(0.7f, 0.7f, -0.7f, 0.7f, 5, 5), floatLinear(3.0e9f, 0, 0, -3.0e9f)};
    // The places include both ends of the 32-bit range, and -65537 and 65535, which lie next to
    // the 16.16 scale of 65536.
    const SPOINT places[] = {{0, 0},         {1, 3}, {-7, -1}, {123457, -98765}, {INT32_MAX, INT32_MIN},
                             {-65537, 65535}};
    for (const MATRIX& first : firsts) {
        for (const MATRIX& second : seconds) {
            // run and text are passed to concatTranslation in whatever state concat leaves them.
            // The whole product gets fresh copies, so neither way of computing sees the other's
            // operands.
            MATRIX run = first, text = second, shared;
            MATRIX::concat(run, text, shared);
            for (const SPOINT place : places) {
                MATRIX placed = first, eachText = second, whole;
                placed.tx = place.x, placed.ty = place.y;
                MATRIX::concat(placed, eachText, whole);
                // Starting from the shared product keeps its linear part and type word. Replacing
                // just the translation must then be enough to match the whole product.
                MATRIX moved = shared;
                const SPOINT translation = MATRIX::concatTranslation(run, text, place.x, place.y);
                moved.tx = translation.x, moved.ty = translation.y;
                EXPECT_TRUE(sameWords(moved, whole))
                    << "forms " << first.type << "/" << second.type << " at " << place.x << ", " << place.y
                    << ": " << moved.tx << ", " << moved.ty << " against " << whole.tx << ", " << whole.ty;
            }
        }
    }
}

}  // namespace
}  // namespace Zunder
