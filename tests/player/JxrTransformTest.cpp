// The lifting steps of the JPEG XR overlap filters: each pre-filter is undone exactly
// by its post-filter, over small, negative and large values.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "codecs/image/jpegxr/JxrTransform.h"

using namespace codecs::jpegxr;

namespace {

// Values as the reconstruction carries them: samples of up to 16 bits with three
// fraction bits, and their sums inside a filter.
std::vector<std::array<int32_t, 4>> sampleQuads() {
    std::vector<std::array<int32_t, 4>> quads = {{0, 0, 0, 0}, {1, -1, 2, -2}, {-1, -1, -1, -1}};
    std::mt19937 random(72);
    std::uniform_int_distribution<int32_t> small(-300, 300), wide(-(1 << 22), 1 << 22);
    for (int i = 0; i < 2000; ++i)
        quads.push_back(
            i % 2 ? std::array<int32_t, 4>{small(random), small(random), small(random), small(random)}
                  : std::array<int32_t, 4>{wide(random), wide(random), wide(random), wide(random)});
    return quads;
}

}  // namespace

TEST(JxrTransform, PostFiltersUndoThePreFilters) {
    for (const auto& q : sampleQuads()) {
        int32_t a = q[0], b = q[1], c = q[2], d = q[3];
        jxrOverlapPreFilter2(a, b);
        jxrOverlapPostFilter2(a, b);
        EXPECT_EQ(a, q[0]);
        EXPECT_EQ(b, q[1]);
        jxrOverlapRotatePre(a, b);
        jxrOverlapRotatePost(a, b);
        EXPECT_EQ(a, q[0]);
        EXPECT_EQ(b, q[1]);
        jxrOverlapPreFilter2x2(a, b, c, d);
        jxrOverlapPostFilter2x2(a, b, c, d);
        EXPECT_EQ((std::array<int32_t, 4>{a, b, c, d}), q);
        jxrOverlapPreFilter4Edge(a, b, c, d);
        jxrOverlapPostFilter4Edge(a, b, c, d);
        ASSERT_EQ((std::array<int32_t, 4>{a, b, c, d}), q);
        jxrLiftInverse2(a, b);
        jxrLiftForward2(a, b);
        EXPECT_EQ(a, q[0]);
        EXPECT_EQ(b, q[1]);
    }
}

TEST(JxrTransform, TheSquarePostFilterUndoesTheSquarePreFilter) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> small(-300, 300), wide(-(1 << 22), 1 << 22);
    for (int round = 0; round < 4000; ++round) {
        std::array<int32_t, 16> square, original;
        for (int32_t& value : square) value = round % 2 ? small(random) : wide(random);
        if (round < 2) square.fill(round == 0 ? 0 : -1);
        original = square;
        int32_t* p[16];
        for (int i = 0; i < 16; ++i) p[i] = &square[size_t(i)];
        jxrOverlapPreFilter4x4(p);
        if (round > 1) {
            EXPECT_NE(square, original);
        }
        jxrOverlapPostFilter4x4(p);
        ASSERT_EQ(square, original) << "round " << round;
    }
}

TEST(JxrTransform, SmallStepsOnKnownValues) {
    int32_t a = 0, b = 0;
    jxrOverlapPostFilter2(a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    // The Hadamard step of a lone value: its halves, rounded down.
    int32_t c0 = 5, c1 = 0, c2 = 0, c3 = 0;
    jxrHadamard2x2(c0, c1, c2, c3);
    EXPECT_EQ((std::array<int32_t, 4>{c0, c1, c2, c3}), (std::array<int32_t, 4>{3, 2, 2, 2}));
    int32_t x = 7, y = 9;
    jxrSwap(x, y);
    EXPECT_EQ(x, 9);
    EXPECT_EQ(y, 7);
}

TEST(JxrTransform, TheSquareFilterScalesAFlatAreaAsTheEdgeFilterDoes) {
    // A flat area stays flat (to within the rounding of the smallest lifting steps)
    // through the 4 x 4 filter, at the value the 4-value filter gives a flat line: the
    // border and the inside of an image take one scale.
    for (int32_t flat : {0, 1, -1, 95 * 8, -264, 4095, -32768 * 8, 1 << 24}) {
        SCOPED_TRACE(flat);
        const int32_t rounding = 1 + std::abs(flat) / (1 << 14);
        int32_t a = flat, b = flat, c = flat, d = flat;
        jxrOverlapPostFilter4Edge(a, b, c, d);
        for (int32_t value : {b, c, d}) EXPECT_LE(std::abs(value - a), rounding);
        std::array<int32_t, 16> square;
        square.fill(flat);
        int32_t* p[16];
        for (int i = 0; i < 16; ++i) p[i] = &square[size_t(i)];
        jxrOverlapPostFilter4x4(p);
        for (int32_t value : square) EXPECT_LE(std::abs(value - a), rounding);
    }
    // Damaged values at the 32-bit limits wrap around instead of overflowing.
    std::array<int32_t, 16> extreme;
    for (size_t i = 0; i < 16; ++i) extreme[i] = i % 2 ? INT32_MAX : INT32_MIN;
    int32_t* p[16];
    for (int i = 0; i < 16; ++i) p[i] = &extreme[size_t(i)];
    jxrOverlapPostFilter4x4(p);
    int32_t e = INT32_MAX, f = INT32_MAX;
    jxrLiftForward2(e, f);
    EXPECT_EQ(e, int32_t(uint32_t(INT32_MAX) - (uint32_t(1) << 30)));
}

// The short transform of a lone DC gives what the whole inverse transform gives, for
// even and odd values, around zero and at both ends of the range (where the sums wrap).
TEST(JxrTransform, TheDcOnlyInverseTransformMatchesTheWholeOne) {
    for (int32_t dc :
         {0, 1, -1, 2, -2, 3, 255 * 8 + 5, -4097, 1 << 30, INT32_MAX, INT32_MIN, INT32_MIN + 1}) {
        std::array<int32_t, 16> whole{}, shortened{};
        whole[0] = dc;
        jxrInverseCoreTransform4x4InPlace(whole.data());
        shortened.fill(0x5A5A5A5A);
        jxrInverseCoreTransformDcOnly(dc, shortened.data());
        EXPECT_EQ(shortened, whole) << "DC " << dc;
    }
}
