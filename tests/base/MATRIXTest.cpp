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
    EXPECT_EQ(matrix._fixed.a, 0x10000);
    EXPECT_EQ(matrix._fixed.b, 0);
    EXPECT_EQ(matrix._fixed.c, 0);
    EXPECT_EQ(matrix._fixed.d, 0x10000);
    EXPECT_EQ(matrix.tx, 0);
    EXPECT_EQ(matrix.ty, 0);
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
    EXPECT_EQ(std::bit_cast<uint32_t>(out.a), patterns[0]);
    EXPECT_EQ(std::bit_cast<uint32_t>(out.b), patterns[1]);
    EXPECT_EQ(std::bit_cast<uint32_t>(out.c), patterns[2]);
    EXPECT_EQ(std::bit_cast<uint32_t>(out.d), patterns[3]);
    EXPECT_EQ(out.tx, 7.0f);
}

TEST(MATRIX, ATypeWordOtherThanOneReadsAsFixed) {
    for (uint32_t type : {0u, 2u, 3u, 0xFFFFFFFFu}) {
        MATRIX matrix;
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
    static_assert(sizeof words == sizeof matrix);
    std::memcpy(words, &matrix, sizeof words);
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(words[i], i + 1);

    const SRECT rect{1, 2, 3, 4};
    int32_t edges[4];
    std::memcpy(edges, &rect, sizeof edges);
    EXPECT_EQ(edges[0], 1) << "xmin";
    EXPECT_EQ(edges[1], 2) << "xmax";
    EXPECT_EQ(edges[2], 3) << "ymin";
    EXPECT_EQ(edges[3], 4) << "ymax";
}

}  // namespace
}  // namespace Zunder
