// Whole pictures are converted with the converter's lane tables, rows and pixels with its
// packed sums; both must give the same bytes for every input.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "media/video/codec/YuvRgbConverter.h"

using namespace coreplayer;

namespace {

// One way to set up the converter. Both members go unchanged to YuvRgbConverter::create, and both
// are printed in failure messages so a mismatch can be traced to its setting.
struct Setting {
    int32_t matrix;
    bool fullRange;
};

// Matrix numbers 0 to 3, each with and without full range. Both tests loop over this table, so a
// new matrix needs two entries here to be covered by both.
constexpr Setting kSettings[] = {{0, false}, {0, true}, {1, false}, {1, true},
                                 {2, false}, {2, true}, {3, false}, {3, true}};

// Takes ownership of the raw pointer that create returns. Callers assert that it is not null
// before they use it.
std::unique_ptr<YuvRgbConverter> converterFor(const Setting& setting) {
    return std::unique_ptr<YuvRgbConverter>(YuvRgbConverter::create(setting.matrix, setting.fullRange));
}

// Cuts a 32-bit pixel down to the top five bits of each colour, with red taken from bits 16 to 23,
// green from 8 to 15 and blue from 0 to 7. Format 4 packs them at bits 10, 5 and 0. Otherwise
// green sits at bit 6 and bit 5 stays zero, so white gives 0x7FFF in format 4 and 0xFFDF in format
// 5.
uint16_t fiveBits(uint32_t pixel, uint32_t format) {
    const uint32_t r = pixel >> 19 & 31, g = pixel >> 11 & 31, b = pixel >> 3 & 31;
    return uint16_t(format == 4 ? r << 10 | g << 5 | b : r << 11 | g << 6 | b);
}

}  // namespace

TEST(YuvRgbRows, EveryLumaAndChromaGivesThePackedSum) {
    // A chroma sample serves two neighbouring pixels, so 256 luma values need only 128 samples of
    // each chroma plane.
    std::vector<uint8_t> luma(256), cb(128), cr(128);
    for (int i = 0; i < 256; ++i) luma[size_t(i)] = uint8_t(i);
    std::vector<uint32_t> row(256);
    for (const Setting& setting : kSettings) {
        auto converter = converterFor(setting);
        ASSERT_TRUE(converter);
        int mismatches = 0;
        for (int u = 0; u < 256; ++u)
            for (int v = 0; v < 256; ++v) {
                std::fill(cb.begin(), cb.end(), uint8_t(u));
                std::fill(cr.begin(), cr.end(), uint8_t(v));
                converter->convertRow(luma.data(), cb.data(), cr.data(), 256, row.data());
                // The counter goes up only when the values differ, because && stops early. The
                // first five mismatches of a setting are printed and the rest are only counted,
                // which keeps a broken table from flooding the log.
                for (int y = 0; y < 256; ++y)
                    if (row[size_t(y)] != converter->convert(uint8_t(y), uint8_t(u), uint8_t(v)) &&
                        ++mismatches <= 5)
                        ADD_FAILURE() << "matrix " << setting.matrix << " full " << setting.fullRange
                                      << " at " << y << "," << u << "," << v;
            }
        EXPECT_EQ(mismatches, 0) << "matrix " << setting.matrix << " full " << setting.fullRange;
    }
}

// Random planes of every small odd and even size, with strides wider than the picture and
// both row orders, against the pixel forms in 32 and 16 bits.
TEST(YuvRgbRows, RandomPicturesOfSmallSizesMatchThePixelForms) {
    // The seed is fixed, so a failing picture comes back on the next run.
    std::mt19937 random(121);
    auto byte = [&] { return uint8_t(random() & 255); };
    for (const Setting& setting : kSettings) {
        auto converter = converterFor(setting);
        ASSERT_TRUE(converter);
        for (int32_t width = 1; width <= 33; ++width)
            for (int32_t height = 1; height <= 5; ++height) {
                // Odd widths round the chroma width up: width 5 gives a luma stride of 8 and a
                // chroma stride of 3 + 2 = 5.
                const uint32_t lumaStride = uint32_t(width) + 3, chromaStride = uint32_t(width + 1) / 2 + 2;
                std::vector<uint8_t> y(size_t(lumaStride) * height),
                    u(size_t(chromaStride) * ((height + 1) / 2)), v(u.size());
                for (auto* plane : {&y, &u, &v})
                    for (uint8_t& sample : *plane) sample = byte();
                // The handle holds plain pointers to the planes and the converter, so those must
                // outlive the calls below.
                SoftwareVideoHandle handle;
                handle.converter = converter.get();
                handle.width = width;
                handle.height = height;
                handle.planes = {y.data(), u.data(), v.data(), nullptr};
                handle.lumaStride = lumaStride;
                handle.chromaStride = chromaStride;
                for (bool bottomUp : {false, true}) {
                    // One spare pixel per row, prefilled with a pattern, shows whether a row is
                    // written past its end.
                    const uint32_t destWidth = uint32_t(width) + 1;
                    std::vector<uint32_t> pixels(size_t(destWidth) * height, 0x5A5A5A5Au);
                    PixelBufferDesc dest{PixelBufferDesc::kFormat32,
                                         destWidth,
                                         uint32_t(height),
                                         bottomUp,
                                         destWidth * 4,
                                         reinterpret_cast<uint8_t*>(pixels.data())};
                    ASSERT_EQ(convertPictureToBuffer(&handle, &dest), 0);
                    for (int32_t row = 0; row < height; ++row) {
                        // Maps a picture row to its place in memory. In a bottom-up buffer of
                        // height 5, picture row 0 is memory row 4.
                        const size_t memoryRow = size_t(bottomUp ? height - 1 - row : row);
                        // Runs one past the width on purpose, to reach the spare pixel.
                        for (int32_t column = 0; column <= width; ++column) {
                            const uint32_t got = pixels[memoryRow * destWidth + size_t(column)];
                            if (column == width) {
                                EXPECT_EQ(got, 0x5A5A5A5Au) << "past the row end, width " << width;
                                continue;
                            }
                            uint32_t single = 0;
                            convertPixel32(&handle, column, row, &single);
                            ASSERT_EQ(got, single)
                                << "matrix " << setting.matrix << " full " << setting.fullRange << " size "
                                << width << "x" << height << " at " << column << "," << row;
                        }
                        std::vector<uint16_t> narrow(static_cast<size_t>(width));
                        for (uint32_t format : {4u, 5u}) {
                            // The source row is passed shifted left by 16 bits, so row 2 goes in
                            // as 131072.
                            convertRow16(&handle, 0, row << 16, uint32_t(width), narrow.data(), format);
                            for (int32_t column = 0; column < width; ++column)
                                ASSERT_EQ(narrow[size_t(column)],
                                          fiveBits(pixels[memoryRow * destWidth + size_t(column)], format))
                                    << "16-bit format " << format << " at " << column << "," << row;
                        }
                    }
                }
            }
    }
}
