// One macroblock of codec samples made 8-bit R, G, B and alpha: the YCC formats
// through the inverse colour transform with the chroma sample that covers each pixel,
// direct CMYK by its inks, N components by their first three. Values worked out by
// hand from the transform G = Y - ((128 - Cb) >> 1), R = (128 - Cb) - ceil((Cr - 128)
// / 2) + G, B = R + (Cr - 128).

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "codecs/image/jpegxr/JxrImage.h"

using namespace codecs::jpegxr;

// Named, so that its helpers stand apart from those of the sources built with it.
namespace jxrsampleconversion {

// Pixel-format indices.
constexpr uint32_t kYcc420 = 63, kYcc422 = 64, kYcc422Deep10 = 65, kYcc444 = 67, kYcc444Deep16 = 69,
                   kYcc444Fixed = 70, kYcc420Alpha = 71, kCmykDirect = 59, kCmykDirectAlpha = 61,
                   kCmykDirect16 = 60, kSevenChannelsAlpha = 33, kFiveChannels16 = 38;

struct Rgba {
    int32_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgba& p) {
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// A macroblock of planar samples: every pixel's channels the same, the values past a
// subsampled plane's end poisoned.
std::vector<int32_t> uniformPlanes(std::initializer_list<int32_t> values) {
    std::vector<int32_t> planes;
    for (int32_t v : values) planes.insert(planes.end(), 256, v);
    return planes;
}

std::vector<Rgba> converted(const JxrSampleLayout& layout, const std::vector<int32_t>& samples) {
    std::vector<int32_t> out(256 * 4, -1);
    convertJxrSamples(layout, samples.data(), out.data(), 4);
    std::vector<Rgba> pixels;
    for (size_t i = 0; i < 256; ++i)
        pixels.push_back({out[i * 4], out[i * 4 + 1], out[i * 4 + 2], out[i * 4 + 3]});
    return pixels;
}

JxrSampleLayout planarYcc(uint32_t format, uint32_t depth, uint32_t colorFormat) {
    JxrSampleLayout layout;
    layout.pixelFormat = format;
    layout.bitDepth = layout.alphaBitDepth = depth;
    layout.colorFormat = colorFormat;
    layout.channels = 3;
    layout.planar = true;
    return layout;
}

TEST(JxrSampleConversion, YccBecomesRgbByTheInverseTransform) {
    struct Case {
        int32_t y, cb, cr;
        Rgba rgb;
    } cases[] = {
        {128, 128, 128, {128, 128, 128, 0}},
        // 128 - Cb = 38, Cr - 128 = 72: G = 100 - 19, R = 38 - 36 + 81, B = 83 + 72.
        {100, 90, 200, {83, 81, 155, 0}},
        // Odd negative halves: (128 - 201) >> 1 = -37, ceil(-67 / 2) = -33; B = 47 - 67 clamps.
        {50, 201, 61, {47, 87, 0, 0}},
        // B = 243 + 122 clamps high.
        {250, 20, 250, {243, 196, 255, 0}},
        // G = 0 - 64 clamps, but R is made from the unclamped G: 128 - 0 - 64.
        {0, 0, 128, {64, 0, 64, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.cb << " " << c.cr);
        const std::vector<Rgba> pixels =
            converted(planarYcc(kYcc444, 1, 3), uniformPlanes({c.y, c.cb, c.cr}));
        EXPECT_EQ(pixels[0], c.rgb);
        EXPECT_EQ(pixels[255], c.rgb);
    }
}

// Each pixel of a 4:2:0 picture takes the chroma of its 2 x 2 group, of a 4:2:2 one
// that of its 2 x 1 group: chroma sample j (eight to a row) is Cb 128, Cr 2j, giving
// R 192 - j, G 128, B 64 + j. The values past the plane's samples are never read.
TEST(JxrSampleConversion, SubsampledChromaCoversItsPixelGroup) {
    struct Case {
        const char* name;
        uint32_t format, colorFormat;
        uint8_t shiftY;
        uint32_t chromaSamples;
    } cases[] = {{"4:2:0", kYcc420, 1, 1, 64}, {"4:2:2", kYcc422, 2, 0, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JxrSampleLayout layout = planarYcc(c.format, 1, c.colorFormat);
        layout.chromaShiftX = 1, layout.chromaShiftY = c.shiftY;
        std::vector<int32_t> samples = uniformPlanes({128, 255, 255});
        for (uint32_t j = 0; j < c.chromaSamples; ++j)
            samples[256 + j] = 128, samples[512 + j] = int32_t(2 * j);
        const std::vector<Rgba> pixels = converted(layout, samples);
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t x = i % 16, y = i / 16;
            const int32_t j = int32_t((y >> c.shiftY) * 8 + x / 2);
            ASSERT_EQ(pixels[i], (Rgba{192 - j, 128, 64 + j, 0})) << "pixel " << x << ", " << y;
        }
    }
    // A planar alpha follows the three planes.
    JxrSampleLayout layout = planarYcc(kYcc420Alpha, 1, 1);
    layout.chromaShiftX = layout.chromaShiftY = 1;
    layout.alpha = true;
    std::vector<int32_t> samples = uniformPlanes({100, 90, 200, 0});
    for (uint32_t i = 0; i < 256; ++i) samples[768 + i] = int32_t(i);
    const std::vector<Rgba> pixels = converted(layout, samples);
    EXPECT_EQ(pixels[0], (Rgba{83, 81, 155, 0}));
    EXPECT_EQ(pixels[77], (Rgba{83, 81, 155, 77}));
}

// The deeper YCC samples become 8-bit first (10-bit shifted by 2, 16-bit by 8) and go
// through the same transform; fixed point becomes floats (x 2^-13, the chroma centred
// at 0), transformed exactly and then sRGB-encoded.
TEST(JxrSampleConversion, DeepYccSamplesAreMadeEightBitOrFloat) {
    struct Case {
        const char* name;
        uint32_t format, depth;
        int32_t y, cb, cr;
        Rgba rgb;
    } cases[] = {
        {"10-bit", kYcc422Deep10, 9, 403, 360, 801, {83, 81, 155, 0}},
        {"16-bit", kYcc444Deep16, 2, 100 * 256 + 255, 90 * 256 + 7, 200 * 256, {83, 81, 155, 0}},
        // Y 0.5, Cb 0.25, Cr -0.125: G 0.625, R 0.4375, B 0.3125; 255 x sRGB of each.
        {"fixed point", kYcc444Fixed, 3, 4096, 2048, -1024, {177, 207, 152, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t colorFormat = c.format == kYcc422Deep10 ? 2 : 3;
        EXPECT_EQ(converted(planarYcc(c.format, c.depth, colorFormat), uniformPlanes({c.y, c.cb, c.cr}))[5],
                  c.rgb);
    }
}

// Direct CMYK comes in planes; each colour is 255 less its ink and the black.
TEST(JxrSampleConversion, DirectCmykPlanesLoseTheirInks) {
    JxrSampleLayout layout = planarYcc(kCmykDirect, 1, 5);
    layout.channels = 4;
    EXPECT_EQ(converted(layout, uniformPlanes({10, 20, 30, 40}))[9], (Rgba{205, 195, 185, 0}));
    EXPECT_EQ(converted(layout, uniformPlanes({200, 100, 50, 100}))[9], (Rgba{0, 55, 105, 0}));
    layout.pixelFormat = kCmykDirect16;
    layout.bitDepth = 2;
    EXPECT_EQ(converted(layout, uniformPlanes({10 << 8, 20 << 8 | 255, 30 << 8, 40 << 8}))[9],
              (Rgba{205, 195, 185, 0}));
    layout.pixelFormat = kCmykDirectAlpha;
    layout.bitDepth = 1;
    layout.alpha = true;
    EXPECT_EQ(converted(layout, uniformPlanes({10, 20, 30, 40, 99}))[9], (Rgba{205, 195, 185, 99}));
}

// N components are interleaved; the first three show as R, G, B and the alpha comes
// last.
TEST(JxrSampleConversion, NComponentsShowTheirFirstThree) {
    JxrSampleLayout layout;
    layout.pixelFormat = kSevenChannelsAlpha;
    layout.colorFormat = 6;
    layout.channels = 6;
    layout.alpha = true;
    std::vector<int32_t> samples;
    for (int i = 0; i < 256; ++i) samples.insert(samples.end(), {11, 22, 33, 44, 55, 66, i});
    std::vector<Rgba> pixels = converted(layout, samples);
    EXPECT_EQ(pixels[0], (Rgba{11, 22, 33, 0}));
    EXPECT_EQ(pixels[200], (Rgba{11, 22, 33, 200}));
    layout = JxrSampleLayout();
    layout.pixelFormat = kFiveChannels16;
    layout.bitDepth = 2;
    layout.colorFormat = 6;
    layout.channels = 5;
    samples.clear();
    for (int i = 0; i < 256; ++i) samples.insert(samples.end(), {0x1100, 0x22FF, 0x3380, 0x4400, 0x5500});
    EXPECT_EQ(converted(layout, samples)[100], (Rgba{0x11, 0x22, 0x33, 0}));
}

}  // namespace jxrsampleconversion
