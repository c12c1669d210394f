// The row kernels of 32-bit bitmap fills: the SSE2 and AVX2 kernels write the same bytes
// as the plain ones over a table of walks (unit, magnified, shrunk, turned, mirrored,
// falling, at the last column and row where the neighbour wraps to 0), every run length
// around the vector widths, and both alpha masks; the plain bilinear kernel mixes as the
// exact weights say; widening keeps each channel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/soft/fills/BitmapRowKernels.h"

namespace render::testing::rowkernels {
namespace {

constexpr int32_t kWidth = 37, kHeight = 23;

// Premultiplied and translucent, every channel changing along both axes, so a lane
// taken from the wrong corner or pixel shows.
struct Bitmap {
    Bitmap() : words(size_t(kWidth) * kHeight) {
        uint32_t seed = 12345;
        for (uint32_t& word : words) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t alpha = seed >> 24;
            auto channel = [&](int shift) { return ((seed >> shift) & 255) * alpha / 255; };
            word = alpha << 24 | channel(3) << 16 | channel(9) << 8 | channel(15);
        }
    }
    BitmapRowWalk walk(uint32_t u, uint32_t v, uint32_t du, uint32_t dv) const {
        return {reinterpret_cast<const uint8_t*>(words.data()), 4 * kWidth, kWidth, kHeight, u, v, du, dv};
    }
    std::vector<uint32_t> words;
};

struct Walk {
    const char* name;
    int32_t u, v, du, dv;
};

constexpr int32_t kLastU = (kWidth << 16) - 1, kLastV = (kHeight << 16) - 1;

const Walk kWalks[] = {
    {"unit", 0x8000, 0x18000, 0x10000, 0},
    {"magnified 4", 0x1234, 0x56789, 0x4000, 0},
    {"magnified 4 at fractions", 0x30FF, 0x2FF01, 0x3FFF, 0},
    {"shrunk 1.7", 0x2000, 0x40000, 0x1B333, 0},
    {"turned 30 degrees", 0x10000, 0x10000, 0xDDB4, 0x8000},
    {"turned back", 0x20000, 0x150000, 0xDDB4, -0x8000},
    {"mirrored", kLastU, 0x70000, -0x10000, 0},
    {"mirrored magnified", kLastU, kLastV, -0x3000, -0x1000},
    {"mirrored magnified along a row", kLastU, 0x30000, -0x3000, 0},
    {"straight down", 0x5555, 0x100, 0, 0x9000},
    {"along the last row", 0x100, kLastV, 0xC000, 0},
    {"down the last column", kLastU, 0x0, 0, 0x5000},
    {"standing still", 0x7F80, 0x3FC0, 0, 0},
};

// The longest run from the walk's start whose positions all lie inside the bitmap.
int32_t runInside(const Walk& walk, int32_t wanted) {
    int64_t u = walk.u, v = walk.v;
    int32_t n = 0;
    for (; n < wanted; ++n, u += walk.du, v += walk.dv)
        if (u < 0 || v < 0 || u > kLastU || v > kLastV) break;
    return n;
}

std::vector<uint8_t> run(BitmapRowKernel kernel, const BitmapRowWalk& walk, int32_t count, uint32_t mask) {
    // A guard word past the end catches a kernel that writes beyond its count.
    std::vector<uint8_t> out(size_t(count + 1) * 4, 0xA5);
    kernel(walk, count, mask, out.data());
    return out;
}

TEST(BitmapRowKernels, EveryLevelWritesThePlainKernelsBytes) {
    const Bitmap bitmap;
    const BitmapRowKernels& plain = bitmapRowKernelsOf(BitmapKernelLevel::kPlain);
    for (BitmapKernelLevel level : {BitmapKernelLevel::kSse2, BitmapKernelLevel::kAvx2}) {
        if (!bitmapKernelLevelRuns(level)) {
            std::printf("this processor does not run kernel level %d\n", int(level));
            continue;
        }
        const BitmapRowKernels& vector = bitmapRowKernelsOf(level);
        for (const Walk& w : kWalks)
            for (int32_t wanted : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 200}) {
                const int32_t count = runInside(w, wanted);
                const BitmapRowWalk walk =
                    bitmap.walk(uint32_t(w.u), uint32_t(w.v), uint32_t(w.du), uint32_t(w.dv));
                for (uint32_t mask : {0u, 0xFF000000u}) {
                    const auto where = ::testing::Message() << w.name << ", " << count << " pixels, level "
                                                            << int(level) << ", mask " << std::hex << mask;
                    EXPECT_EQ(run(vector.nearest, walk, count, mask), run(plain.nearest, walk, count, mask))
                        << "nearest, " << where;
                    EXPECT_EQ(run(vector.bilinear, walk, count, mask), run(plain.bilinear, walk, count, mask))
                        << "bilinear, " << where;
                }
            }
    }
}

// The mix of the four corners with the 8-bit fractions' weights (three truncated, the
// fourth the rest), done here channel by channel.
uint32_t expectedMix(const Bitmap& bitmap, uint32_t u, uint32_t v) {
    const int32_t column = int32_t(u) >> 16, row = int32_t(v) >> 16;
    const int32_t right = (column + 1) % kWidth, below = (row + 1) % kHeight;
    auto at = [&](int32_t c, int32_t r) { return bitmap.words[size_t(r) * kWidth + size_t(c)]; };
    const uint32_t fx = (u >> 8) & 255, fy = (v >> 8) & 255;
    const uint32_t w[4] = {(256 - fx) * (256 - fy) / 256, fx * (256 - fy) / 256, (256 - fx) * fy / 256};
    const uint32_t w11 = 256 - w[0] - w[1] - w[2];
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        auto lane = [&](uint32_t word) { return (word >> shift) & 255; };
        const uint32_t sum = w[0] * lane(at(column, row)) + w[1] * lane(at(right, row)) +
                             w[2] * lane(at(column, below)) + w11 * lane(at(right, below));
        out |= (sum >> 8) << shift;
    }
    return out;
}

TEST(BitmapRowKernels, BilinearMixesTheFourCornersWrappingPastTheLastColumnAndRow) {
    const Bitmap bitmap;
    const BitmapRowKernels& plain = bitmapRowKernelsOf(BitmapKernelLevel::kPlain);
    for (const Walk& w : kWalks) {
        const int32_t count = runInside(w, 40);
        const std::vector<uint8_t> out =
            run(plain.bilinear, bitmap.walk(uint32_t(w.u), uint32_t(w.v), uint32_t(w.du), uint32_t(w.dv)),
                count, 0);
        for (int32_t i = 0; i < count; ++i) {
            uint32_t got;
            std::memcpy(&got, &out[size_t(i) * 4], 4);
            EXPECT_EQ(got, expectedMix(bitmap, uint32_t(w.u + i * w.du), uint32_t(w.v + i * w.dv)))
                << w.name << " pixel " << i;
        }
    }
}

TEST(BitmapRowKernels, WideningKeepsEveryChannelOfEveryWord) {
    const Bitmap bitmap;
    for (int32_t count : {0, 1, 4, 6, 13}) {
        std::vector<RGBI> lanes(size_t(count) + 1, RGBI{1, 2, 3, 4});
        widenWords(reinterpret_cast<const uint8_t*>(bitmap.words.data()), count, lanes.data());
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(lanes[size_t(i)], RGBI::fromWord(bitmap.words[size_t(i)])) << i;
        EXPECT_EQ(lanes[size_t(count)], (RGBI{1, 2, 3, 4})) << "past " << count;
    }
}

}  // namespace
}  // namespace render::testing::rowkernels
