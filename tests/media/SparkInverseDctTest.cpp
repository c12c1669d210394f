#include "media/video/codec/SparkInverseDct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace coreplayer;

// The form the decoder runs (eight lanes at once where the processor has them) against
// the plain one over blocks of every shape: DC only, one row or column, a few terms
// and dense blocks, with levels up to the largest dequantised ones (coefficients are
// clamped to -2048..2047), and the extreme blocks whose signs follow a pattern of the
// basis, where the sums of the 32-bit arithmetic grow most.
TEST(SparkInverseDct, TheChosenFormGivesThePlainFormsValues) {
    std::mt19937 random(121);
    auto level = [&](int32_t limit) {
        return std::min(int32_t(random() % uint32_t(2 * limit + 1)) - limit, 2047);
    };
    const auto compare = [](const int32_t* coefficients, int trial) {
        int32_t chosen[64], plain[64];
        sparkInverseDct(coefficients, chosen);
        sparkInverseDctPlain(coefficients, plain);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(chosen[i], plain[i]) << "trial " << trial << " at " << i;
    };
    for (int pattern = 0; pattern < 8; ++pattern) {
        int32_t coefficients[64];
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) {
                const bool negative = pattern & 4 ? !((pattern & 1 ? u : 0) + (pattern & 2 ? v : 0)) % 2 == 0
                                                  : ((pattern & 1 ? u : 0) + (pattern & 2 ? v : 0)) % 2 != 0;
                coefficients[v * 8 + u] = negative ? -2048 : 2047;
            }
        compare(coefficients, -1 - pattern);
    }
    for (int trial = 0; trial < 20000; ++trial) {
        int32_t coefficients[64] = {};
        const int shape = trial % 5;
        const int32_t limit = trial % 3 == 0 ? 2048 : 300;
        if (shape == 0) coefficients[0] = level(limit);
        if (shape == 1)
            for (int i = 0; i < 8; ++i) coefficients[(trial / 5 % 8) * 8 + i] = level(limit);
        if (shape == 2)
            for (int i = 0; i < 8; ++i) coefficients[i * 8 + trial / 5 % 8] = level(limit);
        if (shape == 3)
            for (int i = 0; i < 4; ++i) coefficients[random() % 64] = level(limit);
        if (shape == 4)
            for (int32_t& coefficient : coefficients) coefficient = level(limit);
        compare(coefficients, trial);
    }
}
