#pragma once
// Bitmaps of every sampled format made from a pattern of words, and what each format
// keeps of a word, for the bitmap fill tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/raster/PixelTables.h"
#include "render/soft/raster/RGBI.h"

namespace render::testing {

using Pattern = std::function<uint32_t(int32_t x, int32_t y)>;

// Opaque, and different in every channel along both axes.
inline uint32_t ramps(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(x * 15 & 255) << 16 | uint32_t(y * 21 & 255) << 8 |
           uint32_t((x * y * 7) & 255);
}

// A bitmap of format 5 (premultiplied words), 4 (5-5-5 of the pattern's top bits) or 3
// (a palette of the pattern's colours, index x + y * width).
inline std::unique_ptr<SBitmapCore> makeBitmap(int32_t format, int32_t width, int32_t height,
                                               const Pattern& pattern) {
    auto bitmap = std::make_unique<SBitmapCore>();
    std::vector<uint32_t> palette;
    if (format == SBitmapCore::kIndexed8) {
        palette.push_back(uint32_t(width * height));
        for (int32_t i = 0; i < width * height; ++i) palette.push_back(pattern(i % width, i / width));
    }
    EXPECT_TRUE(
        bitmap->allocBits(format, width, height, palette.empty() ? nullptr : palette.data(), false, true));
    uint8_t* bits = bitmap->bits.get();
    const int32_t rowBytes = bitmap->rowBytes.get();
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t word = pattern(x, y);
            uint8_t* row = bits + int64_t(y) * rowBytes;
            if (format == SBitmapCore::kARGB32) {
                std::memcpy(row + 4 * x, &word, 4);
            } else if (format == SBitmapCore::kRGB555) {
                const uint16_t p = packPixel15((word >> 16) & 255, (word >> 8) & 255, word & 255);
                std::memcpy(row + 2 * x, &p, 2);
            } else {
                row[x] = uint8_t(x + y * width);
            }
        }
    }
    return bitmap;
}

// What a bitmap of `format` holds at a pixel of the pattern.
inline RGBI stored(int32_t format, uint32_t word) {
    if (format != SBitmapCore::kRGB555) return RGBI::fromWord(word);
    return {Expand5[(word & 255) >> 3], Expand5[((word >> 8) & 255) >> 3], Expand5[((word >> 16) & 255) >> 3],
            255};
}

}  // namespace render::testing
