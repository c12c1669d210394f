// The software filters: the shared base (quality factors, the banded driver), the box
// blur engine and the blur filter, the colour matrix and the convolution, each against
// a plain reference computed here on small seeded images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "base/geom/ColorARGB.h"
#include "base/jobs/BackgroundThreadManager.h"
#include "base/memory/GCHeap.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/BoxBlur.h"
#include "render/soft/filters/DisplacementMapFilter.h"
#include "render/soft/filters/FilterList.h"
#include "tests/render/FilterTestSupport.h"
#include "tests/render/MemoryCanvas.h"

namespace render {
namespace {

using Zunder::SPOINT;
using Zunder::SRECT;

TEST(BitmapFilterBase, QualityFactorTable) {
    const struct {
        int32_t quality;
        float factor;
    } cases[] = {{0, 0.0f}, {1, 1.0f}, {2, 2.1f}, {3, 2.7f}, {10, 4.6f}, {11, 5.0f}, {14, 7.0f}, {15, 7.0f}};
    for (const auto& c : cases) EXPECT_EQ(filterQualityFactor(c.quality), c.factor) << c.quality;
}

TEST(BitmapFilterBase, KindsAnswerTheirNamesAndLegacyKinds) {
    struct Case {
        std::unique_ptr<BitmapFilter> filter;
        int32_t type;
        int32_t legacy;
        const char* name;
    };
    Case cases[6] = {
        {std::make_unique<DropShadowFilter>(), 0, 28, "vantor.filters.DropShadowFilter"},
        {std::make_unique<BlurFilter>(), 1, 29, "vantor.filters.BlurFilter"},
        {std::make_unique<GlowFilter>(), 2, 30, "vantor.filters.GlowFilter"},
        {std::make_unique<BevelFilter>(), 3, 31, "vantor.filters.BevelFilter"},
        {std::make_unique<ConvolutionFilter>(), 5, 34, "vantor.filters.ConvolutionFilter"},
        {std::make_unique<ColorMatrixFilter>(), 6, 35, "vantor.filters.ColorMatrixFilter"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.filter->getFilterType(), c.type) << c.name;
        EXPECT_EQ(c.filter->getLegacyObjectKind(), c.legacy) << c.name;
        EXPECT_STREQ(c.filter->getClassName(), c.name);
        std::unique_ptr<BitmapFilter> copy(c.filter->clone());
        EXPECT_TRUE(copy->equals(*c.filter)) << c.name;
    }
    GradientFilter glow(false), bevel(true);
    EXPECT_EQ(glow.getLegacyObjectKind(), 32);
    EXPECT_EQ(bevel.getLegacyObjectKind(), 33);
    EXPECT_STREQ(bevel.getClassName(), "vantor.filters.GradientBevelFilter");
}

TEST(BoxBlurKernel, WordsForTheWorkedWidths) {
    BoxBlurKernel k;
    ASSERT_TRUE(computeBoxBlurKernel(100, 4.0, k));
    EXPECT_EQ(k.stepShift, 4u);  // F = 16
    EXPECT_EQ(k.taps, 2u);       // n = 1
    EXPECT_EQ(k.frac, 8u);
    EXPECT_EQ(k.shift, 6u);  // W = 64
    EXPECT_EQ(k.innerCount, 96u);
    ASSERT_TRUE(computeBoxBlurKernel(1000, 255.0, k));  // limited to 254
    EXPECT_EQ(k.stepShift, 0u);
    EXPECT_EQ(k.taps, 127u);
    EXPECT_EQ(k.frac, 0u);
    EXPECT_EQ(k.shift, 0u);
    EXPECT_EQ(k.mul, uint32_t(16777216.0 / 253) + 1);
    // No blur: a width of at most a pixel, a line too short to hold more, NaN.
    EXPECT_FALSE(computeBoxBlurKernel(100, 1.0, k));
    EXPECT_FALSE(computeBoxBlurKernel(2, 4.0, k));
    EXPECT_FALSE(computeBoxBlurKernel(100, std::numeric_limits<double>::quiet_NaN(), k));
}

// One pixel of 255 in a line of nine, blurred at width 4 (weights 8, 16, 16, 16, 8 over
// 64) one to three times; at the line's start the edge pixel repeats outward.
TEST(BoxBlurKernel, OnePixelGivesTheRunningSumWeights) {
    const struct {
        int32_t position;
        int32_t passes;
        std::vector<uint8_t> expected;
    } cases[] = {
        {4, 1, {0, 0, 31, 63, 63, 63, 31, 0, 0}},   {4, 2, {3, 15, 31, 47, 55, 47, 31, 15, 3}},
        {4, 3, {9, 18, 30, 41, 45, 41, 30, 18, 9}}, {0, 1, {159, 95, 31, 0, 0, 0, 0, 0, 0}},
        {0, 2, {127, 91, 51, 19, 3, 0, 0, 0, 0}},   {0, 3, {108, 85, 56, 29, 11, 3, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> line(9, 0), alpha(9, 0);
        line[c.position] = 255;
        // A single row written transposed is a column of one-byte rows.
        boxBlurPassAlpha(line.data(), 9, alpha.data(), 1, 9, 1, c.passes, 4.0);
        EXPECT_EQ(alpha, c.expected) << c.position << " " << c.passes;
        // The same weights in every channel of an opaque white pixel, two lanes a word.
        std::vector<uint32_t> pixels(9, 0), blurred(9, 0);
        pixels[c.position] = 0xFFFFFFFFu;
        boxBlurPassARGB(reinterpret_cast<uint8_t*>(pixels.data()), 36,
                        reinterpret_cast<uint8_t*>(blurred.data()), 4, 9, 1, c.passes, 4.0);
        for (int i = 0; i < 9; ++i) {
            const uint32_t v = c.expected[i];
            EXPECT_EQ(blurred[i], v ? v * 0x01010101u : 0u) << c.position << " " << c.passes << " at " << i;
        }
    }
}

// A pixel whose alpha sum is 0 comes out 0 whatever its colour lanes hold.
TEST(BoxBlurKernel, ZeroAlphaSumGivesZero) {
    std::vector<uint32_t> pixels(9, 0x00FF00FFu), blurred(9, 1);
    boxBlurPassARGB(reinterpret_cast<uint8_t*>(pixels.data()), 36, reinterpret_cast<uint8_t*>(blurred.data()),
                    4, 9, 1, 1, 4.0);
    for (uint32_t p : blurred) EXPECT_EQ(p, 0u);
}

// The reference box: every output the direct weighted sum of its taps (no running sum),
// divided by the kernel's rule.
std::vector<uint32_t> referenceBox(const std::vector<uint32_t>& line, double width, int32_t passes) {
    BoxBlurKernel k;
    const int32_t length = int32_t(line.size());
    if (!computeBoxBlurKernel(length, width, k)) return line;
    const int32_t n = int32_t(k.taps) - 1;
    std::vector<uint32_t> current = line;
    for (int32_t pass = 0; pass < passes; ++pass) {
        std::vector<uint32_t> next(line.size());
        for (int32_t i = 0; i < length; ++i) {
            uint64_t sums[4] = {};
            for (int32_t j = -n - 1; j <= n + 1; ++j) {
                const uint32_t p = current[std::clamp(i + j, 0, length - 1)];
                const uint64_t weight = (j == -n - 1 || j == n + 1) ? k.frac : (1u << k.stepShift);
                for (int c = 0; c < 4; ++c) sums[c] += ((p >> (8 * c)) & 255) * weight;
            }
            uint32_t out = 0;
            if (sums[3] != 0)
                for (int c = 0; c < 4; ++c)
                    out |= uint32_t(k.shift ? sums[c] >> k.shift : (sums[c] * k.mul) >> 24) << (8 * c);
            next[i] = out;
        }
        current = next;
    }
    return current;
}

// Rows and then columns of a premultiplied image by the reference box, edges repeated.
std::vector<uint32_t> referenceBlur(const std::vector<uint32_t>& image, int32_t width, int32_t height,
                                    double bx, double by, int32_t passes) {
    std::vector<uint32_t> out = image;
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint32_t> row(out.begin() + int64_t(y) * width, out.begin() + int64_t(y + 1) * width);
        row = referenceBox(row, bx, passes);
        std::copy(row.begin(), row.end(), out.begin() + int64_t(y) * width);
    }
    for (int32_t x = 0; x < width; ++x) {
        std::vector<uint32_t> column(static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y) column[y] = out[int64_t(y) * width + x];
        column = referenceBox(column, by, passes);
        for (int32_t y = 0; y < height; ++y) out[int64_t(y) * width + x] = column[y];
    }
    return out;
}

TEST(BlurFilter, BlurredRectangleMatchesTheReference) {
    const struct {
        double bx, by;
        int32_t quality;
    } cases[] = {{4, 4, 1}, {6.5, 3, 2}, {2.25, 9, 3}, {5, 1, 1}, {40, 7, 15}};
    for (const auto& c : cases) {
        Image source(23, 17, Canvas::kAlpha32), destination(23, 17, Canvas::kAlpha32);
        fillSeeded(source, 11);
        BlurFilter filter;
        filter.blurX = c.bx;
        filter.blurY = c.by;
        filter.quality = c.quality;
        blurCanvasRect(filter, nullptr, source.canvas.get(), source.whole(), destination.canvas.get(), {0, 0},
                       {});
        EXPECT_EQ(wordsOf(destination), referenceBlur(wordsOf(source), 23, 17, c.bx, c.by, c.quality))
            << c.bx << " " << c.by << " " << c.quality;
    }
}

TEST(BlurFilter, MarginsAsATable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double blurX, blurY;
        int32_t quality;
        FilterScale scale;
        int32_t unit;
        int32_t hx, hy;
    } cases[] = {
        {4, 4, 1, {}, 1, 2, 2},                    // lrint(5) >> 1
        {0, 0, 1, {}, 1, 1, 1},                    // reach at least one pixel
        {4, 4, 0, {}, 1, 0, 0},                    // quality 0 reaches nowhere
        {10, 2, 3, {}, 1, 14, 3},                  // lrint(10 * 2.7 + 1) >> 1, lrint(2 * 2.7 + 1) >> 1
        {4, 4, 1, {2.0, 0.5}, 20, 80, 40},         // distances scaled, margins in twips
        {255, 255, 15, {}, 1, 893, 893},           // lrint(255 * 7 + 1) >> 1
        {nan, 4, 1, {}, 1, 1, 2},                  // NaN blurs nothing
        {1e300, 4, 1, {1e300, 1}, 1, 8388608, 2},  // clamped before the conversion
    };
    for (const auto& c : cases) {
        BlurFilter filter;
        filter.blurX = c.blurX;
        filter.blurY = c.blurY;
        filter.quality = c.quality;
        SRECT out;
        filter.generateFilterRect({}, {100, 140, 50, 60}, out, c.unit, c.scale);
        EXPECT_EQ(out.xmin, 100 - c.hx) << c.blurX;
        EXPECT_EQ(out.xmax, 140 + c.hx) << c.blurX;
        EXPECT_EQ(out.ymin, 50 - c.hy) << c.blurY;
        EXPECT_EQ(out.ymax, 60 + c.hy) << c.blurY;
    }
    BlurFilter filter;
    SRECT empty, out;
    empty.setEmpty();
    filter.generateFilterRect({}, empty, out, 1, {});
    EXPECT_TRUE(out.isEmpty());
}

// The source placed in transparent margins of (padX, padY), blurred by the reference,
// and the w x h rectangle at (cropX, cropY) of that.
std::vector<uint32_t> paddedReference(Image& source, int32_t padX, int32_t padY, int32_t cropX, int32_t cropY,
                                      int32_t w, int32_t h, const BlurFilter& filter) {
    const int32_t pw = source.width() + 2 * padX, ph = source.height() + 2 * padY;
    std::vector<uint32_t> padded(size_t(pw) * ph, 0);
    for (int32_t y = 0; y < source.height(); ++y)
        for (int32_t x = 0; x < source.width(); ++x)
            padded[size_t(y + padY) * pw + x + padX] = source.at(x, y);
    const std::vector<uint32_t> blurred =
        referenceBlur(padded, pw, ph, filter.blurX, filter.blurY, filter.quality);
    std::vector<uint32_t> cropped;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) cropped.push_back(blurred[size_t(y + cropY) * pw + x + cropX]);
    return cropped;
}

// The filter draws an 8 x 8 object into a surface of its out rectangle: the object with
// transparent margins, blurred. Filling the whole destination it blurs in place; into
// part of a larger one it blurs on a temporary surface with one more pixel of margin.
TEST(BlurFilter, AppliedWithTransparentMarginsByEitherStrategy) {
    SurfaceHost host;
    for (int32_t quality : {1, 2, 3}) {
        Image source(8, 8, Canvas::kAlpha32);
        fillSeeded(source, 5 + quality);
        BlurFilter filter;
        filter.blurX = 5;
        filter.blurY = 3.5;
        filter.quality = quality;
        SRECT out;
        filter.generateFilterRect(source.whole(), source.whole(), out, 1, {});
        const int32_t w = out.xmax - out.xmin, h = out.ymax - out.ymin;
        const int32_t hx = -out.xmin, hy = -out.ymin;
        for (bool inPlace : {true, false}) {
            Image destination(w + (inPlace ? 0 : 3), h + (inPlace ? 0 : 2), Canvas::kAlpha32);
            host.made = 0;
            ASSERT_TRUE(filter.applyFilter({&host, {}, 10}, source.canvas.get(), source.whole(),
                                           destination.canvas.get(), out, source.whole(), {}));
            EXPECT_EQ(host.made, inPlace ? 0 : 1) << quality;
            const std::vector<uint32_t> expected =
                inPlace ? paddedReference(source, hx, hy, 0, 0, w, h, filter)
                        : paddedReference(source, 2 * hx + 1, 2 * hy + 1, hx + 1, hy + 1, w, h, filter);
            std::vector<uint32_t> got;
            for (int32_t y = 0; y < destination.height(); ++y)
                for (int32_t x = 0; x < destination.width(); ++x)
                    if (x < w && y < h)
                        got.push_back(destination.at(x, y));
                    else
                        EXPECT_EQ(destination.at(x, y), 0u) << "outside the area at " << x << ", " << y;
            EXPECT_EQ(got, expected) << quality << (inPlace ? " in place" : " on a surface");
        }
    }
}

TEST(BlurFilter, NoBlurCopiesTheSource) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double blur;
        int32_t quality;
    } cases[] = {{0, 1}, {1, 3}, {8, 0}, {nan, 2}};
    for (const auto& c : cases) {
        Image source(9, 7, Canvas::kAlpha32), destination(9, 7, Canvas::kAlpha32);
        fillSeeded(source, 3);
        BlurFilter filter;
        filter.blurX = filter.blurY = c.blur;
        filter.quality = c.quality;
        blurCanvasRect(filter, nullptr, source.canvas.get(), source.whole(), destination.canvas.get(), {0, 0},
                       {});
        EXPECT_EQ(wordsOf(destination), wordsOf(source)) << c.blur << " " << c.quality;
    }
}

TEST(BlurFilter, FailsWithoutARoomyDestinationOrASurface) {
    Image source(8, 8, Canvas::kAlpha32), destination(4, 4, Canvas::kAlpha32);
    BlurFilter filter;
    // The destination area lies off the canvas.
    EXPECT_FALSE(filter.applyFilter({}, source.canvas.get(), source.whole(), destination.canvas.get(),
                                    {10, 20, 10, 20}, source.whole(), {}));
    // A temporary surface is needed (the area is not the whole canvas) and none can be made.
    EXPECT_FALSE(filter.applyFilter({}, source.canvas.get(), source.whole(), destination.canvas.get(),
                                    {-2, 0, -2, 0}, source.whole(), {}));
    EXPECT_FALSE(filter.applyFilter({}, nullptr, source.whole(), destination.canvas.get(), {-2, 2, -2, 2},
                                    source.whole(), {}));
}

uint32_t referenceClamp(double v) {
    return v <= 0 ? 0 : v >= 255 ? 255 : uint32_t(std::lrint(v));
}

// The unpremultiplied colour of a stored pixel, and the stored form of a colour.
uint32_t readable(uint32_t p, uint32_t kind) {
    return kind == Canvas::kAlpha32 ? Zunder::unpremultiplyARGB(p) : p | 0xFF000000u;
}
uint32_t storedForm(uint32_t argb, uint32_t kind) {
    const uint32_t colour = argb | 0xFF000000u;
    return kind == Canvas::kAlpha32 ? Zunder::scaleColorARGB(colour, argb >> 24) : colour;
}

ColorMatrixFilter matrixFilter(std::initializer_list<float> entries) {
    ColorMatrixFilter filter;
    int i = 0;
    for (float e : entries) filter.matrix[i++] = e;
    filter.prepare();
    return filter;
}

TEST(ColorMatrixFilter, PreparePicksTheForm) {
    const struct {
        const char* name;
        ColorMatrixFilter filter;
        bool alphaOnly, fixed;
    } cases[] = {
        {"identity", matrixFilter({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}), true, false},
        {"half alpha", matrixFilter({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0}), true,
         false},
        {"alpha 1.5", matrixFilter({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1.5f, 0}), false,
         true},
        {"row summing to 16", matrixFilter({8, 8, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}),
         false, false},
        {"big offset", matrixFilter({1, 0, 0, 0, 9000, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}), false,
         false},
        {"NaN",
         matrixFilter({1, 0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                       0, 0, 1, 0}),
         false, false},
        {"NaN multiplier", matrixFilter({std::numeric_limits<float>::quiet_NaN(),
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         1,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         1,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         1,
                                         0}),
         false, false},
        {"NaN alpha",
         matrixFilter(
             {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, std::numeric_limits<float>::quiet_NaN(),
              0}),
         false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.filter.alphaOnly != 0, c.alphaOnly) << c.name;
        EXPECT_EQ(c.filter.fixedFormReady != 0, c.fixed) << c.name;
    }
}

// Every form against the double reference on seeded images of both kinds: the float
// form and the alpha scale exactly, the fixed form within a step of its 11-bit
// fractions (two where a channel and the alpha premultiplying it are both a step off).
TEST(ColorMatrixFilter, MatchesTheReferenceInEveryForm) {
    const struct {
        const char* name;
        ColorMatrixFilter filter;
        uint32_t tolerance;
    } cases[] = {
        {"alpha only", matrixFilter({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.5f, 0}), 0},
        {"fixed", matrixFilter({0.3f, 0.59f, 0.11f, 0,    10, -0.2f, 1.1f, 0, 0,    -20,
                                0,    0.5f,  0.5f,  0.1f, 3,  0,     0,    0, 0.8f, 12}),
         2},
        {"float",
         matrixFilter({4, 4, 4, 4, -300, 0, -1, 0, 0, 255, 0.5f, 0, 0.25f, 0, 0.5f, 0, 9, 0, 1, -100}), 0},
    };
    for (const auto& c : cases) {
        for (uint32_t sourceKind : {Canvas::kOpaque32, Canvas::kAlpha32}) {
            for (uint32_t destinationKind : {Canvas::kOpaque32, Canvas::kAlpha32}) {
                Image source(13, 9, sourceKind), destination(13, 9, destinationKind);
                fillSeeded(source, 21);
                ASSERT_TRUE(c.filter.applyFilter({}, source.canvas.get(), source.whole(),
                                                 destination.canvas.get(), destination.whole(),
                                                 source.whole(), {}));
                const float* m = c.filter.matrix;
                for (int32_t y = 0; y < 9; ++y) {
                    for (int32_t x = 0; x < 13; ++x) {
                        const uint32_t p = source.at(x, y);
                        uint32_t expected;
                        if (c.filter.alphaOnly) {
                            expected = 0;
                            for (int shift = 0; shift < 32; shift += 8)
                                expected |= (((p >> shift) & 255) * uint32_t(m[18] * 256) >> 8) << shift;
                        } else {
                            const uint32_t q =
                                sourceKind == Canvas::kAlpha32 ? Zunder::unpremultiplyARGB(p) : p;
                            const double in[5] = {double((q >> 16) & 255), double((q >> 8) & 255),
                                                  double(q & 255), double(q >> 24), 1};
                            uint32_t channel[4];
                            for (int row = 0; row < 4; ++row) {
                                double sum = 0;
                                for (int i = 0; i < 5; ++i)
                                    sum += double(m[row * 5 + i]) * (q ? in[i] : i == 4);
                                channel[row] = referenceClamp(sum);
                            }
                            const uint32_t colour = channel[0] << 16 | channel[1] << 8 | channel[2];
                            expected =
                                storedForm(destinationKind == Canvas::kAlpha32 ? colour | channel[3] << 24
                                                                               : colour | 0xFF000000u,
                                           destinationKind);
                        }
                        const uint32_t got = destination.at(x, y);
                        for (int shift = 0; shift < 32; shift += 8) {
                            const int32_t difference =
                                int32_t((got >> shift) & 255) - int32_t((expected >> shift) & 255);
                            ASSERT_LE(std::abs(difference), int32_t(c.tolerance))
                                << c.name << " kinds " << sourceKind << "->" << destinationKind << " at " << x
                                << "," << y << std::hex << " got " << got << " expected " << expected;
                        }
                    }
                }
            }
        }
    }
}

// A NaN entry makes its row's sum NaN, which reads 0: the pixels are those of a matrix
// whose row is all 0, never a converted NaN.
TEST(ColorMatrixFilter, ANaNEntryZeroesItsChannel) {
    for (int entry : {0, 18}) {
        SCOPED_TRACE(entry);
        ColorMatrixFilter withNaN =
            matrixFilter({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
        ColorMatrixFilter withZero = withNaN;
        for (int i = entry / 5 * 5; i < entry / 5 * 5 + 5; ++i) withZero.matrix[i] = 0;
        withNaN.matrix[entry] = std::numeric_limits<float>::quiet_NaN();
        withNaN.matrix[11] = withZero.matrix[11] = 16;  // both in the float form
        withNaN.prepare();
        withZero.prepare();
        Image source(7, 5, Canvas::kAlpha32), fromNaN(7, 5, Canvas::kAlpha32),
            fromZero(7, 5, Canvas::kAlpha32);
        fillSeeded(source, 5);
        ASSERT_TRUE(withNaN.applyFilter({}, source.canvas.get(), source.whole(), fromNaN.canvas.get(),
                                        fromNaN.whole(), source.whole(), {}));
        ASSERT_TRUE(withZero.applyFilter({}, source.canvas.get(), source.whole(), fromZero.canvas.get(),
                                         fromZero.whole(), source.whole(), {}));
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(fromNaN.at(x, y), fromZero.at(x, y)) << x << "," << y;
    }
}

TEST(ColorMatrixFilter, WorkedPixels) {
    // A transparent pixel takes the offsets: red at alpha 128, premultiplied on a
    // transparent destination.
    ColorMatrixFilter offsets =
        matrixFilter({1, 0, 0, 0, 255, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 128});
    for (uint32_t kind : {Canvas::kAlpha32, Canvas::kOpaque32}) {
        Image source(1, 1, Canvas::kAlpha32), destination(1, 1, kind);
        ASSERT_TRUE(offsets.applyFilter({}, source.canvas.get(), source.whole(), destination.canvas.get(),
                                        destination.whole(), source.whole(), {}));
        EXPECT_EQ(destination.at(0, 0),
                  kind == Canvas::kAlpha32 ? Zunder::scaleColorARGB(0xFFFF0000u, 128) : 0xFFFF0000u);
    }
    // Offset -0.5 on red 10: the fixed form rounds down to 9, the float form to even, 10.
    ColorMatrixFilter fixed = matrixFilter({1, 0, 0, 0, -0.5f, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
    ColorMatrixFilter floating =
        matrixFilter({1, 0, 0, 0, -0.5f, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
    floating.matrix[16] = 16;  // the alpha row's green multiplier forces the float form
    floating.matrix[18] = 0;
    floating.prepare();
    ASSERT_TRUE(fixed.fixedFormReady);
    ASSERT_FALSE(floating.fixedFormReady);
    for (const ColorMatrixFilter* filter : {&fixed, &floating}) {
        Image source(1, 1, Canvas::kOpaque32), destination(1, 1, Canvas::kOpaque32);
        source.at(0, 0) = 0xFF0A0000u;
        ASSERT_TRUE(filter->applyFilter({}, source.canvas.get(), source.whole(), destination.canvas.get(),
                                        destination.whole(), source.whole(), {}));
        EXPECT_EQ((destination.at(0, 0) >> 16) & 255, filter == &fixed ? 9u : 10u);
    }
}

ConvolutionFilter convolution(int32_t columns, int32_t rows, std::vector<float> kernel, float divisor,
                              float bias, bool preserveAlpha, bool clamp, uint32_t color) {
    ConvolutionFilter filter;
    filter.setMatrixSize(columns, rows);
    filter.matrix = std::move(kernel);
    filter.divisor = divisor;
    filter.bias = bias;
    filter.preserveAlpha = preserveAlpha;
    filter.clamp = clamp;
    filter.color = color;
    return filter;
}

// Each destination pixel of the out rectangle is centred on the source pixel less the
// margins; the double reference rounds each channel of bias - 0.499 + sum / divisor.
TEST(ConvolutionFilter, MatchesTheReference) {
    const struct {
        const char* name;
        ConvolutionFilter filter;
    } cases[] = {
        {"blur 3x3 clamped", convolution(3, 3, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0, false, true, 0)},
        {"edges, divisor 0", convolution(3, 3, {0, -1, 0, -1, 4, -1, 0, -1, 0}, 0, 128, false, true, 0)},
        {"green outside", convolution(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, false, false, 0xFF00FF00u)},
        {"alpha kept", convolution(3, 2, {0.5f, 1, 0.5f, -1, 2, 0.25f}, 3, 7, true, false, 0x8000FF00u)},
        {"even width", convolution(4, 3, {1, 0, 2, 0, 0, 3, 0, 1, 1, 1, 0, 1}, 10, -4, true, true, 0)},
    };
    for (const auto& c : cases) {
        for (uint32_t sourceKind : {Canvas::kOpaque32, Canvas::kAlpha32}) {
            for (uint32_t destinationKind : {Canvas::kOpaque32, Canvas::kAlpha32}) {
                Image source(11, 9, sourceKind);
                fillSeeded(source, 33);
                const ConvolutionFilter& f = c.filter;
                SRECT out;
                f.generateFilterRect(source.whole(), source.whole(), out, 1, {});
                const int32_t hx = f.matrixX >> 1, hy = f.matrixY >> 1;
                ASSERT_EQ(out.xmin, -hx);
                ASSERT_EQ(out.ymax, 9 + hy);
                Image destination(out.xmax - out.xmin, out.ymax - out.ymin, destinationKind);
                ASSERT_TRUE(f.applyFilter({}, source.canvas.get(), source.whole(), destination.canvas.get(),
                                          out, source.whole(), {}));
                auto sample = [&](int32_t x, int32_t y) {
                    if (f.clamp)
                        return readable(source.at(std::clamp(x, 0, 10), std::clamp(y, 0, 8)), sourceKind);
                    if (x < 0 || y < 0 || x > 10 || y > 8) return f.color;
                    return readable(source.at(x, y), sourceKind);
                };
                const double inverse = f.divisor == 0 ? 1.0 : 1.0 / f.divisor;
                for (int32_t y = 0; y < destination.height(); ++y) {
                    for (int32_t x = 0; x < destination.width(); ++x) {
                        const int32_t cx = x - hx, cy = y - hy;
                        double sums[4] = {};
                        for (int32_t j = 0; j < f.matrixY; ++j)
                            for (int32_t i = 0; i < f.matrixX; ++i) {
                                const uint32_t p = sample(cx - f.matrixX / 2 + i, cy - f.matrixY / 2 + j);
                                for (int k = 0; k < 4; ++k)
                                    sums[k] += double((p >> (8 * k)) & 255) * f.matrix[j * f.matrixX + i];
                            }
                        uint32_t v[4];
                        for (int k = 0; k < 4; ++k) v[k] = referenceClamp(f.bias - 0.499 + inverse * sums[k]);
                        const uint32_t alpha = f.preserveAlpha ? sample(cx, cy) >> 24 : v[3];
                        const uint32_t colour = v[2] << 16 | v[1] << 8 | v[0];
                        const uint32_t expected = destinationKind == Canvas::kAlpha32
                                                      ? Zunder::scaleColorARGB(colour | 0xFF000000u, alpha)
                                                      : colour | 0xFF000000u;
                        const uint32_t got = destination.at(x, y);
                        for (int shift = 0; shift < 32; shift += 8)
                            ASSERT_LE(
                                std::abs(int32_t((got >> shift) & 255) - int32_t((expected >> shift) & 255)),
                                1)
                                << c.name << " kinds " << sourceKind << "->" << destinationKind << " at " << x
                                << "," << y << std::hex << " got " << got << " expected " << expected;
                    }
                }
            }
        }
    }
}

TEST(ConvolutionFilter, BoxAverageRoundsJustBelowHalves) {
    const struct {
        int32_t sum;  // of nine pixels' red
        uint32_t red;
    } cases[] = {{9 * 9 + 4, 9}, {9 * 9 + 8, 9}, {9 * 10, 10}, {9 * 10 + 8, 10}};
    for (const auto& c : cases) {
        Image source(3, 3, Canvas::kOpaque32), destination(3, 3, Canvas::kOpaque32);
        for (int32_t i = 0; i < 9; ++i)
            source.at(i % 3, i / 3) = 0xFF000000u | uint32_t(c.sum / 9 + (i < c.sum % 9)) << 16;
        ConvolutionFilter box = convolution(3, 3, std::vector<float>(9, 1.0f), 9, 0, true, true, 0);
        ASSERT_TRUE(box.applyFilter({}, source.canvas.get(), source.whole(), destination.canvas.get(),
                                    {-1, 2, -1, 2}, source.whole(), {}));
        // The area starts one margin in, centred one margin out: (2, 2) is centred on (1, 1).
        EXPECT_EQ((destination.at(2, 2) >> 16) & 255, c.red) << c.sum;
    }
}

TEST(ConvolutionFilter, EmptyKernelCopiesAndSelfFilteringReadsACopy) {
    SurfaceHost host;
    Image source(6, 5, Canvas::kAlpha32);
    fillSeeded(source, 8);
    const std::vector<uint32_t> before = wordsOf(source);
    {
        Image destination(6, 5, Canvas::kAlpha32);
        ConvolutionFilter empty;
        ASSERT_TRUE(empty.applyFilter({}, source.canvas.get(), source.whole(), destination.canvas.get(),
                                      source.whole(), source.whole(), {}));
        EXPECT_EQ(wordsOf(destination), before);
    }
    // In place, a shifting kernel (the left tap only) must read the original pixels, not
    // the ones it already wrote. The area starts one margin right of the rectangle given
    // and is centred one margin left of the source's first pixel: D(x) = S(x - 2).
    ConvolutionFilter left = convolution(3, 1, {1, 0, 0}, 1, 0, false, true, 0);
    EXPECT_FALSE(left.applyFilter({}, source.canvas.get(), source.whole(), source.canvas.get(), {-1, 5, 0, 5},
                                  source.whole(), {}));  // no surface to copy into
    ASSERT_TRUE(left.applyFilter({&host, {}, 10}, source.canvas.get(), source.whole(), source.canvas.get(),
                                 {-1, 5, 0, 5}, source.whole(), {}));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const uint32_t was = before[size_t(y) * 6 + std::max(x - 2, 0)];
            const uint32_t expected =
                Zunder::scaleColorARGB(Zunder::unpremultiplyARGB(was) | 0xFF000000u, was >> 24);
            EXPECT_EQ(source.at(x, y), expected) << x << "," << y;
        }
}

TEST(BitmapFilterBase, BandsGiveTheSameBytesForAnyWorkerCount) {
    ColorMatrixFilter matrix = matrixFilter(
        {0.3f, 0.59f, 0.11f, 0, 10, -0.2f, 1.1f, 0, 0, -20, 0, 0.5f, 0.5f, 0.1f, 3, 0, 0, 0, 0.8f, 12});
    ConvolutionFilter kernel =
        convolution(3, 3, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0, false, false, 0x80FF0000u);
    BlurFilter blur;
    blur.blurX = 9;
    blur.blurY = 5;
    blur.quality = 2;
    for (const BitmapFilter* filter : std::initializer_list<const BitmapFilter*>{&matrix, &kernel, &blur})
        expectTheSameBytesForAnyWorkerCount(*filter);
}

TEST(DropShadowFilter, OffsetsAsATable) {
    const double inf = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double angle, distance;
        FilterScale scale;
        int32_t ix, fx, iy, fy;
    } cases[] = {
        {0, 0, {}, 0, 0, 0, 0},
        {0.785398163, 4, {}, 2, 212, 2, 212},  // 4 cos 45 = 2.828 = 2 + 212/256
        {0, 4, {}, 4, 0, 0, 0},
        {3.14159265, 4, {}, -4, 0, 0, 0},
        {1.57079633, 3, {}, 0, 0, 3, 0},
        {-0.785398163, 1, {}, 0, 181, -1, 75},  // up and right: -0.707 = -1 + 75/256
        {0, 4, {2.0, 0.5}, 8, 0, 0, 0},
        {nan, 4, {}, 4, 0, 0, 0},    // a NaN angle counts as 0
        {0.3, nan, {}, 0, 0, 0, 0},  // a NaN distance as 0
    };
    for (const auto& c : cases) {
        ShadowFamilyRecord r;
        r.angle = c.angle;
        r.distance = c.distance;
        const ShadowOffset o = shadowOffset(r, c.scale);
        EXPECT_EQ(o.ix, c.ix) << c.angle << " " << c.distance;
        EXPECT_EQ(o.fx, c.fx) << c.angle << " " << c.distance;
        EXPECT_EQ(o.iy, c.iy) << c.angle << " " << c.distance;
        EXPECT_EQ(o.fy, c.fy) << c.angle << " " << c.distance;
    }
    // An infinite distance is held to a finite offset before it is converted.
    ShadowFamilyRecord far;
    far.distance = inf;
    const ShadowOffset o = shadowOffset(far, {});
    EXPECT_LE(std::abs(int64_t(o.ix)), int64_t(1) << 28);
    EXPECT_LE(std::abs(int64_t(o.iy)), int64_t(1) << 28);
    DropShadowFilter shadow(far);
    SRECT out;
    shadow.generateFilterRect({0, 8, 0, 8}, {0, 8, 0, 8}, out, 20, {});
    EXPECT_FALSE(out.isEmpty());
    EXPECT_LE(out.xmin, out.xmax);
}

TEST(DropShadowFilter, MarginsAsATable) {
    const struct {
        const char* name;
        double blur, angle, distance;
        int32_t quality;
        bool bevel, inner;
        SRECT out;
    } cases[] = {
        // Blur 4 at quality 1 reaches lrint(2.5) = 2; offset (2, 2).
        {"shadow", 4, 0.785398163, 4, 1, false, false, {0, 104, 0, 104}},
        {"glow", 6, 0, 0, 1, false, false, {-4, 104, -4, 104}},  // lrint(3.5) = 4 each side
        {"left shadow", 1, 3.14159265, 5, 1, false, false, {-6, 100, -1, 101}},
        {"bevel", 4, 0.785398163, 4, 1, true, false, {-4, 104, -4, 104}},
        {"quality 0", 9, 0, 3, 0, false, false, {0, 103, 0, 100}},  // reach lrint(0.5) = 0
        {"inner", 4, 0.785398163, 4, 1, false, true, {0, 100, 0, 100}},
    };
    for (const auto& c : cases) {
        ShadowFamilyRecord r;
        r.blurX = r.blurY = c.blur;
        r.angle = c.angle;
        r.distance = c.distance;
        r.quality = c.quality;
        r.bevel = c.bevel;
        r.inner = c.inner;
        DropShadowFilter filter(r);
        SRECT out;
        filter.generateFilterRect({0, 100, 0, 100}, {0, 100, 0, 100}, out, 1, {});
        EXPECT_EQ(out.xmin, c.out.xmin) << c.name;
        EXPECT_EQ(out.xmax, c.out.xmax) << c.name;
        EXPECT_EQ(out.ymin, c.out.ymin) << c.name;
        EXPECT_EQ(out.ymax, c.out.ymax) << c.name;
    }
}

// An 8 x 8 source with an opaque red 4 x 4 square at (2, 2), a sharp black shadow two
// pixels to the right. Outer shadows land in the out rectangle (0, 11, -1, 9), so the
// destination's (x, y) is the source's (x, y - 1); inner ones keep the source's frame.
TEST(DropShadowFilter, ModesOnASquareByHand) {
    constexpr uint32_t red = 0xFFFF0000u, black = 0xFF000000u;
    struct Case {
        const char* name;
        bool inner, knockout, compositeSource;
        // The expected pixel at source position (x, y).
        std::function<uint32_t(int32_t x, int32_t y)> expected;
    };
    auto square = [](int32_t x, int32_t y) { return x >= 2 && x < 6 && y >= 2 && y < 6; };
    auto shadow = [&](int32_t x, int32_t y) { return square(x - 2, y); };
    const Case cases[] = {
        {"outer", false, false, true,
         [&](int32_t x, int32_t y) { return square(x, y)   ? red
                                            : shadow(x, y) ? black
                                                           : 0u; }},
        {"hide object", false, false, false, [&](int32_t x, int32_t y) { return shadow(x, y) ? black : 0u; }},
        {"knockout", false, true, true,
         [&](int32_t x, int32_t y) { return shadow(x, y) && !square(x, y) ? black : 0u; }},
        // Inside the square the inverted mask two pixels to the left darkens the left edge.
        {"inner", true, false, true,
         [&](int32_t x, int32_t y) { return !square(x, y)      ? 0u
                                            : square(x - 2, y) ? red
                                                               : black; }},
        {"inner knockout", true, true, true,
         [&](int32_t x, int32_t y) { return square(x, y) && !square(x - 2, y) ? black : 0u; }},
        {"inner hidden", true, false, false,
         [&](int32_t x, int32_t y) { return square(x, y) && !square(x - 2, y) ? black : 0u; }},
    };
    for (const Case& c : cases) {
        Image source(8, 8, Canvas::kAlpha32);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) source.at(x, y) = square(x, y) ? red : 0u;
        ShadowFamilyRecord r;
        r.blurX = r.blurY = 1;
        r.distance = 2;
        r.angle = 0;
        r.inner = c.inner;
        r.knockout = c.knockout;
        r.compositeSource = c.compositeSource;
        DropShadowFilter filter(r);
        SRECT out;
        filter.generateFilterRect(source.whole(), source.whole(), out, 1, {});
        const SRECT expectedOut = c.inner ? SRECT{0, 8, 0, 8} : SRECT{0, 11, -1, 9};
        ASSERT_EQ(out.xmin, expectedOut.xmin) << c.name;
        ASSERT_EQ(out.xmax, expectedOut.xmax) << c.name;
        ASSERT_EQ(out.ymin, expectedOut.ymin) << c.name;
        ASSERT_EQ(out.ymax, expectedOut.ymax) << c.name;
        Image destination(out.xmax - out.xmin, out.ymax - out.ymin, Canvas::kAlpha32);
        ASSERT_TRUE(filter.applyFilter({}, source.canvas.get(), source.whole(), destination.canvas.get(), out,
                                       source.whole(), {}));
        for (int32_t y = 0; y < destination.height(); ++y)
            for (int32_t x = 0; x < destination.width(); ++x)
                EXPECT_EQ(destination.at(x, y), c.expected(x + out.xmin, y + out.ymin))
                    << c.name << " at source " << x + out.xmin << ", " << y + out.ymin;
    }
}

void setTwoStops(GradientFilter& filter, uint32_t first, uint32_t last) {
    filter.count = 2;
    filter.colors[0] = first;
    filter.colors[1] = last;
    filter.ratios[1] = 255;
    filter.buildRamp();
}

// A blurred effect against a reference: the alpha blurred by the reference box gives the
// mask, whose value picks the shadow colour's alpha or a gradient glow's ramp entry.
TEST(DropShadowFilter, BlurredEffectFollowsTheBlurredAlpha) {
    Image source(8, 8, Canvas::kAlpha32);
    fillSeeded(source, 4);
    ShadowFamilyRecord r;
    r.distance = 0;
    r.blurX = r.blurY = 4;
    r.quality = 2;
    r.compositeSource = 0;
    ShadowFamilyRecord weak = r;
    weak.strength = 0;
    GradientFilter glow(false);
    setTwoStops(glow, 0x00000000u, 0xFFFF0000u);
    glow.record = r;
    ASSERT_EQ(glow.ramp[0], 0u);
    ASSERT_EQ(glow.ramp[255], 0xFFFF0000u);
    struct Case {
        const char* name;
        const DropShadowFilter* filter;
        std::function<uint32_t(uint32_t m)> expected;
    };
    const DropShadowFilter shadow(r), none(weak);
    const Case cases[] = {
        {"shadow", &shadow, [](uint32_t m) { return Zunder::scaleColorARGB(0xFF000000u, m); }},
        {"strength 0", &none, [](uint32_t) { return 0u; }},
        {"gradient glow", &glow, [&](uint32_t m) { return glow.ramp[m]; }},
    };
    for (const Case& c : cases) {
        SRECT out;
        c.filter->generateFilterRect(source.whole(), source.whole(), out, 1, {});
        Image destination(out.xmax - out.xmin, out.ymax - out.ymin, Canvas::kAlpha32);
        ASSERT_TRUE(c.filter->applyFilter({}, source.canvas.get(), source.whole(), destination.canvas.get(),
                                          out, source.whole(), {}));
        // The alpha in a transparent border wide enough that edges repeat only zeros.
        const int32_t pad = 20, pw = 8 + 2 * pad;
        std::vector<uint32_t> alpha(size_t(pw) * pw, 0);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                alpha[size_t(y + pad) * pw + x + pad] = (source.at(x, y) >> 24) << 24;
        const std::vector<uint32_t> blurred = referenceBlur(alpha, pw, pw, 4, 4, 2);
        for (int32_t y = 0; y < destination.height(); ++y)
            for (int32_t x = 0; x < destination.width(); ++x) {
                const uint32_t m = blurred[size_t(y + out.ymin + pad) * pw + x + out.xmin + pad] >> 24;
                EXPECT_EQ(destination.at(x, y), c.expected(m)) << c.name << " at " << x << ", " << y;
            }
    }
}

// A flat opaque interior gives a gradient bevel the mask difference 0 everywhere: the
// ramp's middle entry.
TEST(DropShadowFilter, GradientBevelOfAFlatInteriorIsTheMiddleEntry) {
    Image source(8, 8, Canvas::kOpaque32);
    GradientFilter bevel(true);
    setTwoStops(bevel, 0xFF0000FFu, 0xFFFFFF00u);
    bevel.record.distance = 0;
    bevel.record.compositeSource = 0;
    SRECT out;
    bevel.generateFilterRect(source.whole(), source.whole(), out, 1, {});
    Image destination(out.xmax - out.xmin, out.ymax - out.ymin, Canvas::kAlpha32);
    ASSERT_TRUE(bevel.applyFilter({}, source.canvas.get(), source.whole(), destination.canvas.get(), out,
                                  source.whole(), {}));
    EXPECT_EQ(destination.at(out.xmax - out.xmin - 1, 0), bevel.ramp[128]);
    for (int32_t y = 2; y < 6; ++y)
        for (int32_t x = 2; x < 6; ++x)
            EXPECT_EQ(destination.at(x - out.xmin, y - out.ymin), bevel.ramp[128]);
    GradientFilter empty(false);
    EXPECT_EQ(empty.ramp[200], 0u);
}

// An inner bevel lit from the left on the red square: with the mask ahead minus the
// mask behind, the left edge takes the highlight, the right edge the shadow, the
// interior (difference 0) keeps the source.
TEST(DropShadowFilter, InnerBevelLightsTheEdgesByHand) {
    constexpr uint32_t red = 0xFFFF0000u, white = 0xFFFFFFFFu, black = 0xFF000000u;
    auto square = [](int32_t x, int32_t y) { return x >= 2 && x < 6 && y >= 2 && y < 6; };
    Image source(8, 8, Canvas::kAlpha32);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) source.at(x, y) = square(x, y) ? red : 0u;
    ShadowFamilyRecord r;
    r.bevel = 1;
    r.inner = 1;
    r.color = white;
    r.color2 = black;
    r.blurX = r.blurY = 1;
    r.distance = 1;
    r.angle = 0;
    BevelFilter bevel(r);
    SRECT out;
    bevel.generateFilterRect(source.whole(), source.whole(), out, 1, {});
    ASSERT_EQ(out.xmin, 0);
    ASSERT_EQ(out.xmax, 8);
    Image destination(8, 8, Canvas::kAlpha32);
    ASSERT_TRUE(bevel.applyFilter({}, source.canvas.get(), source.whole(), destination.canvas.get(), out,
                                  source.whole(), {}));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint32_t expected = !square(x, y) ? 0u : x == 2 ? white : x == 5 ? black : red;
            EXPECT_EQ(destination.at(x, y), expected) << x << ", " << y;
        }
}

// A destination showing only the margin right of the object (the shadow's far side)
// still gets the shadow there.
TEST(DropShadowFilter, DrawsAnAreaThatLiesOnlyInTheMargin) {
    Image source(4, 4, Canvas::kOpaque32);
    ShadowFamilyRecord r;
    r.blurX = r.blurY = 1;
    r.distance = 3;
    r.angle = 0;
    r.compositeSource = 0;
    DropShadowFilter filter(r);
    SRECT out;
    filter.generateFilterRect(source.whole(), source.whole(), out, 1, {});
    ASSERT_EQ(out.xmax, 4 + 3 + 1);
    // The destination is the two columns right of the source: out moved left by 5.
    Image destination(2, out.ymax - out.ymin, Canvas::kAlpha32);
    const SRECT shifted = {out.xmin - 5, out.xmax - 5, out.ymin, out.ymax};
    ASSERT_TRUE(filter.applyFilter({}, source.canvas.get(), source.whole(), destination.canvas.get(), shifted,
                                   source.whole(), {}));
    // Source columns 5 and 6 lie under the shadow of columns 2 and 3.
    for (int32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(destination.at(0, y - out.ymin), 0xFF000000u) << y;
        EXPECT_EQ(destination.at(1, y - out.ymin), 0xFF000000u) << y;
    }
}

TEST(DropShadowFilter, RefusesAnOpaqueDestination) {
    Image source(4, 4, Canvas::kAlpha32), destination(4, 4, Canvas::kOpaque32);
    DropShadowFilter filter;
    EXPECT_FALSE(filter.applyFilter({}, source.canvas.get(), source.whole(), destination.canvas.get(),
                                    source.whole(), source.whole(), {}));
}

}  // namespace
}  // namespace render

namespace render {
namespace {

// A 4 x 4 opaque source of distinct words, displaced by a map whose red channel reads
// 128 + `redStep` everywhere: with scaleX 256 each step is one pixel to the right.
struct DisplacementFixture {
    explicit DisplacementFixture(uint32_t redStep, int32_t mapWidth = 4)
        : source(4, 4, Canvas::kOpaque32),
          map(std::make_shared<BitmapDataCore>(host, mapWidth, 4, false,
                                               0xFF000000u | (128 + redStep) << 16)) {
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) source.at(x, y) = word(x, y);
        filter.map = map;
        filter.componentX = 1;
        filter.scaleX = 256;
    }
    static uint32_t word(int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t(x * 0x40) << 16 | uint32_t(y * 0x40) << 8;
    }
    // Applied as BitmapData.applyFilter applies it: the destination is the grown area.
    std::vector<uint32_t> apply(SRECT* grownOut = nullptr) {
        SRECT out;
        filter.generateFilterRect(source.whole(), source.whole(), out, 1, {});
        if (grownOut) *grownOut = out;
        Image destination(out.xmax - out.xmin, out.ymax - out.ymin, Canvas::kOpaque32);
        const SPOINT lead = filter.leadingMargins({});
        const SRECT given{-lead.x, destination.width() - lead.x, -lead.y, destination.height() - lead.y};
        SurfaceHost surfaces;
        EXPECT_TRUE(filter.applyFilter(FilterEnvironment{&surfaces, {}, 10}, source.canvas.get(),
                                       source.whole(), destination.canvas.get(), given, source.whole(), {}));
        return wordsOf(destination);
    }

    SurfaceHost host;
    Image source;
    std::shared_ptr<BitmapDataCore> map;
    DisplacementMapFilter filter;
};

// Writes seeded colour-matrix and convolution cases, each with its source and result,
// for the independent numpy model (filter_model.py), which runs this test with the
// folder in FILTER_MODEL_DIR and recomputes every result from the parameters.
TEST(FilterModel, WritesCasesForTheFilterModel) {
    const char* folder = std::getenv("FILTER_MODEL_DIR");
    if (!folder) GTEST_SKIP() << "run by filter_model.py";
    FILE* manifest = std::fopen((std::string(folder) + "/cases.txt").c_str(), "w");
    ASSERT_NE(manifest, nullptr);
    int32_t caseNumber = 0;
    auto save = [&](Image& image, const std::string& name) {
        const std::vector<uint32_t> words = wordsOf(image);
        FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr) << name;
        std::fwrite(words.data(), 4, words.size(), file);
        std::fclose(file);
    };
    // The core over the whole image, the destination pixel (x, y) centred on source
    // pixel (x, y); the line describes the case for the model.
    auto run = [&](const BitmapFilter& filter, uint32_t sourceKind, uint32_t destinationKind,
                   const std::string& parameters) {
        const std::string id = "f" + std::to_string(caseNumber++);
        Image source(23, 19, sourceKind);
        fillSeeded(source, 300 + uint32_t(caseNumber));
        Image destination(23, 19, destinationKind);
        ASSERT_TRUE(source.canvas->lock(nullptr, 0) && destination.canvas->lock(nullptr, 0));
        const bool drawn =
            filter.applyFilterBand(source.canvas.get(), source.whole(), destination.canvas.get(),
                                   destination.whole(), source.whole(), {});
        destination.canvas->unlock(0);
        source.canvas->unlock(Canvas::kUnchanged);
        ASSERT_TRUE(drawn);
        save(source, id + ".source");
        save(destination, id + ".result");
        std::fprintf(manifest, "%s 23 19 %u %u %s\n", id.c_str(), sourceKind, destinationKind,
                     parameters.c_str());
    };
    auto floats = [](const std::vector<float>& values) {
        std::string text;
        char number[32];
        for (float v : values) {
            std::snprintf(number, sizeof number, " %.9g", v);
            text += number;
        }
        return text;
    };
    const std::vector<std::vector<float>> matrices = {
        // Fixed form: a channel swap with offsets and a half alpha.
        {0, 1, 0, 0, 12, 0, 0, 1, 0, -7, 1, 0, 0, 0, 3, 0, 0, 0, 0.5f, 20},
        // Float form: multipliers too large for the fixed one.
        {9.5f, -3.25f, 1, 0.5f, 40, 0, 12, -8, 0, -300, 0.3f, 0.59f, 0.11f, 0, 0.5f, -2, 0, 0, 3.5f, -100},
        // Alpha only.
        {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.6f, 0},
        // A grey scale with a transparent pixel's colour from the offsets.
        {0.3f, 0.59f, 0.11f, 0, 30, 0.3f, 0.59f, 0.11f, 0, 60, 0.3f, 0.59f, 0.11f, 0, 90, 0, 0, 0, 1, 0},
    };
    for (const std::vector<float>& entries : matrices) {
        ColorMatrixFilter filter;
        std::copy(entries.begin(), entries.end(), filter.matrix);
        filter.prepare();
        for (uint32_t sourceKind : {Canvas::kAlpha32, Canvas::kOpaque32})
            for (uint32_t destinationKind : {Canvas::kAlpha32, Canvas::kOpaque32})
                run(filter, sourceKind, destinationKind, "matrix" + floats(entries));
    }
    struct Kernel {
        int32_t columns, rows;
        std::vector<float> kernel;
        float divisor, bias;
    };
    const Kernel kernels[] = {
        {3, 3, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0},
        {3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0},
        // An edge detector over divisor 0, which acts as 1.
        {3, 3, {0, -1, 0, -1, 4, -1, 0, -1, 0}, 0, 128},
        // Even and flat: columns x - 2 .. x + 1.
        {4, 2, {0.5f, -1.25f, 2, 0.75f, 1, 0, -0.5f, 0.25f}, 2.5f, -3.5f},
    };
    for (const Kernel& k : kernels)
        for (bool clamp : {true, false})
            for (bool preserveAlpha : {true, false}) {
                const ConvolutionFilter filter = convolution(k.columns, k.rows, k.kernel, k.divisor, k.bias,
                                                             preserveAlpha, clamp, 0x80FF2010u);
                char head[96];
                std::snprintf(head, sizeof head, "convolution %d %d %.9g %.9g %d %d %u", k.columns, k.rows,
                              k.divisor, k.bias, int(clamp), int(preserveAlpha), 0x80FF2010u);
                for (uint32_t sourceKind : {Canvas::kAlpha32, Canvas::kOpaque32})
                    for (uint32_t destinationKind : {Canvas::kAlpha32, Canvas::kOpaque32})
                        run(filter, sourceKind, destinationKind, head + floats(k.kernel));
            }
    std::fclose(manifest);
}

// The displacement map's bands (always on workers when there are any) draw the bytes of
// one pass on the caller, with a seeded map smaller than the image and half-pixel steps.
TEST(DisplacementMapFilter, BandsGiveTheSameBytesForAnyWorkerCount) {
    const FilterHeapForWorkers heap;
    SurfaceHost host;
    auto map = std::make_shared<BitmapDataCore>(host, 61, 70, true, 0u);
    Canvas* canvas = map->canvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->lock(nullptr, 0));
    std::mt19937 random(7);
    for (int32_t y = 0; y < 70; ++y)
        for (int32_t x = 0; x < 61; ++x) {
            const uint32_t word = 0xFF000000u | (random() & 0xFFFFFFu);
            std::memcpy(canvas->getPixelAddress(x, y), &word, 4);
        }
    canvas->unlock(0);
    for (const uint32_t mode : {DisplacementMapFilter::kWrap, DisplacementMapFilter::kColor}) {
        SCOPED_TRACE(DisplacementMapFilter::modeName(mode));
        DisplacementMapFilter filter;
        filter.map = map;
        filter.mapPointX = 9;
        filter.mapPointY = 4;
        filter.componentX = 1;
        filter.componentY = 2;
        filter.scaleX = 13.5f;
        filter.scaleY = -7.25f;
        filter.mode = mode;
        filter.color = 0x80336699u;
        expectTheSameBytesForAnyWorkerCount(filter);
    }
}

// One pixel to the right: each mode answers for the last column in its own way.
TEST(DisplacementMapFilter, EachModeOnAFourByFour) {
    const uint32_t fill = 0xFF0000FFu;  // opaque blue
    auto S = DisplacementFixture::word;
    struct Case {
        uint32_t mode;
        uint32_t lastColumn[4];  // destination column 3, rows 0..3
    };
    const Case cases[] = {
        {DisplacementMapFilter::kWrap, {S(0, 0), S(0, 1), S(0, 2), S(0, 3)}},
        {DisplacementMapFilter::kClamp, {S(3, 0), S(3, 1), S(3, 2), S(3, 3)}},
        {DisplacementMapFilter::kIgnore, {S(3, 0), S(3, 1), S(3, 2), S(3, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DisplacementMapFilter::modeName(c.mode));
        DisplacementFixture fixture(1);
        fixture.filter.mode = c.mode;
        SRECT grown;
        const std::vector<uint32_t> words = fixture.apply(&grown);
        EXPECT_EQ(grown.xmax - grown.xmin, 4) << "only the colour mode grows";
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(words[size_t(y) * 4 + x], S(x + 1, y)) << x << "," << y;
            EXPECT_EQ(words[size_t(y) * 4 + 3], c.lastColumn[y]) << y;
        }
    }
    // The colour mode grows by the largest displacement and reads the colour past the source.
    DisplacementFixture fixture(1);
    fixture.filter.mode = DisplacementMapFilter::kColor;
    fixture.filter.color = fill;
    SRECT grown;
    const std::vector<uint32_t> words = fixture.apply(&grown);
    EXPECT_EQ((std::vector<int32_t>{grown.xmin, grown.xmax, grown.ymin, grown.ymax}),
              (std::vector<int32_t>{-1, 5, 0, 4}));
    for (int32_t y = 0; y < 4; ++y) {
        const uint32_t row[6] = {fill, S(1, y), S(2, y), S(3, y), fill, fill};
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(words[size_t(y) * 6 + x], row[x]) << x << "," << y;
    }
}

TEST(DisplacementMapFilter, HalfPixelsBlendTwoTaps) {
    DisplacementFixture fixture(1);
    fixture.filter.scaleX = 128;
    fixture.filter.mode = DisplacementMapFilter::kClamp;
    const std::vector<uint32_t> words = fixture.apply();
    auto S = DisplacementFixture::word;
    auto halfway = [](uint32_t a, uint32_t b) {
        uint32_t result = 0;
        for (int shift = 0; shift < 32; shift += 8)
            result |= ((((a >> shift) & 0xFF) * 128 + ((b >> shift) & 0xFF) * 128) >> 8) << shift;
        return result;
    };
    EXPECT_EQ(words[0], halfway(S(0, 0), S(1, 0)));
    EXPECT_EQ(words[2 * 4 + 1], halfway(S(1, 2), S(2, 2)));
    EXPECT_EQ(words[3], S(3, 0)) << "both taps clamp to the last column";
}

// No displacement where the channel is no single one, where the map does not reach, or
// without a map at all: those pixels are the source's.
TEST(DisplacementMapFilter, UndisplacedWhereNothingMovesThem) {
    auto S = DisplacementFixture::word;
    DisplacementFixture notAChannel(1);
    notAChannel.filter.componentX = 3;
    DisplacementFixture narrowMap(1, 2);
    narrowMap.filter.mapPointX = 2;
    DisplacementFixture noMap(1);
    noMap.filter.map.reset();
    const std::vector<uint32_t> plain = notAChannel.apply();
    const std::vector<uint32_t> partly = narrowMap.apply();
    const std::vector<uint32_t> copied = noMap.apply();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const size_t at = size_t(y) * 4 + x;
            EXPECT_EQ(plain[at], S(x, y));
            EXPECT_EQ(copied[at], S(x, y));
            EXPECT_EQ(partly[at], x < 2 ? S(x, y) : S((x + 1) % 4, y)) << x;
        }
}

// A canvas that is both source and destination is read from a copy, whatever the
// movie's version, so no pixel reads one the filter already wrote.
TEST(DisplacementMapFilter, InPlaceReadsTheOriginalPixels) {
    auto S = DisplacementFixture::word;
    DisplacementFixture fixture(1);
    SurfaceHost surfaces;
    for (int32_t version : {8, 10}) {
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) fixture.source.at(x, y) = S(x, y);
        Canvas* canvas = fixture.source.canvas.get();
        ASSERT_TRUE(fixture.filter.applyFilter(FilterEnvironment{&surfaces, {}, version}, canvas,
                                               fixture.source.whole(), canvas, fixture.source.whole(),
                                               fixture.source.whole(), {}));
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(fixture.source.at(x, y), S((x + 1) % 4, y)) << version;
    }
}

// A NaN or infinite scale never reaches an integer conversion: NaN moves nothing, an
// infinite one is held to the int32 range and wraps about the source.
TEST(DisplacementMapFilter, NaNScalesMoveNothing) {
    auto S = DisplacementFixture::word;
    DisplacementFixture nan(1);
    nan.filter.scaleX = std::numeric_limits<float>::quiet_NaN();
    nan.filter.mode = DisplacementMapFilter::kColor;
    SRECT grown;
    const std::vector<uint32_t> words = nan.apply(&grown);
    EXPECT_EQ(grown.xmax - grown.xmin, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(words[size_t(y) * 4 + x], S(x, y));
    DisplacementFixture infinite(1);
    infinite.filter.scaleX = std::numeric_limits<float>::infinity();
    EXPECT_EQ(infinite.apply().size(), 16u);
}

// A red of 255 moves 127 pixels and 0 moves -128: the largest distance is measured, and
// the colour mode's margins follow it.
TEST(DisplacementMapFilter, MarginsFollowTheMeasuredMap) {
    for (const auto& [red, margin] : {std::pair<uint32_t, int32_t>{255, 127}, {0, 128}, {128, 0}}) {
        SurfaceHost host;
        DisplacementMapFilter filter;
        filter.map = std::make_shared<BitmapDataCore>(host, 2, 2, false, 0xFF000000u | red << 16);
        filter.componentX = 1;
        filter.scaleX = 256;
        filter.mode = DisplacementMapFilter::kColor;
        SRECT out;
        filter.generateFilterRect({0, 10, 0, 10}, {0, 10, 0, 10}, out, 1, {});
        EXPECT_EQ((std::vector<int32_t>{out.xmin, out.xmax, out.ymin, out.ymax}),
                  (std::vector<int32_t>{-margin, 10 + margin, 0, 10}))
            << red;
    }
}

}  // namespace
}  // namespace render
