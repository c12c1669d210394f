// The shader filter: small hand-assembled programs (an inversion, a weighted mix of the
// source and an image the program brings, samples beside the source's edge) over 4x4
// and 6x4 fixtures whose pixels are worked out by hand; the extensions; refusals; and
// the same bytes for any worker count.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "render/soft/filters/ColorMatrixFilter.h"
#include "render/soft/filters/ShaderFilter.h"
#include "render/soft/shader/ShaderProgram.h"
#include "tests/render/FilterTestSupport.h"
#include "tests/render/ShaderProgramBuilder.h"

namespace render::testing {
namespace {

std::array<int32_t, 4> edgesOf(const SRECT& r) {
    return {r.xmin, r.xmax, r.ymin, r.ymax};
}

std::vector<ShaderRecord> then(std::vector<ShaderRecord> body, std::initializer_list<ShaderRecord> more) {
    body.insert(body.end(), more);
    return body;
}

// The source as it is.
std::shared_ptr<const ShaderProgram> copyProgram() {
    return std::make_shared<ShaderProgram>(withHeader(
        then(sampleOfInputOneHere(), {op(kShaderWriteOutput, 2, 0, 0, 0, 15), op(kShaderEndOfPass)}), 6));
}

std::shared_ptr<const ShaderProgram> invertProgram() {
    return std::make_shared<ShaderProgram>(invertingProgram());
}

ShaderFilter filterRunning(std::shared_ptr<const ShaderProgram> program,
                           ShaderFilter::Extension extension = {}) {
    ShaderFilter filter;
    filter.setProgram(nullptr, std::move(program));
    filter.extendBy = extension;
    return filter;
}

// The filter over the whole of `source` into a new canvas of its grown size.
struct Filtered {
    Filtered(const ShaderFilter& filter, Image& source, bool bottomUp = false,
             uint32_t kind = Canvas::kAlpha32) {
        filter.generateFilterRect(source.whole(), source.whole(), out, 1, {});
        destination = std::make_unique<MemoryCanvas>(&factory, out.xmax - out.xmin, out.ymax - out.ymin, kind,
                                                     bottomUp);
        applied = filter.applyFilter({&host, {}, 10}, source.canvas.get(), source.whole(), destination.get(),
                                     out, source.whole(), {});
    }
    // Pixel (x, y) from the top, however the rows are stored.
    uint32_t at(int32_t x, int32_t y) {
        const int32_t row = destination->bottomUp ? destination->height.get() - 1 - y : y;
        uint32_t word;
        std::memcpy(&word, destination->memory.data() + (size_t(row) * destination->width.get() + x) * 4, 4);
        return word;
    }

    SurfaceHost host;
    TestCanvasFactory factory;
    SRECT out;
    std::unique_ptr<MemoryCanvas> destination;
    bool applied = false;
};

// Four premultiplied pixels and their inversions: (a, a - r, a - g, a - b).
struct Inverted {
    uint32_t pixel, inverted;
};
constexpr Inverted kInversions[] = {
    {0xFF102030u, 0xFFEFDFCFu},
    {0x80402010u, 0x80406070u},
    {0x00000000u, 0x00000000u},
    {0xFFFFFFFFu, 0xFF000000u},
};

TEST(ShaderFilter, AnInvertingProgramInvertsEveryPixelInGroupsOfFourAndTheRest) {
    // Six columns: one group of four and one of two per row.
    for (bool bottomUp : {false, true}) {
        Image source(6, 4, Canvas::kAlpha32);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x) source.at(x, y) = kInversions[(x + y) % 4].pixel;
        Filtered result(filterRunning(invertProgram()), source, bottomUp);
        ASSERT_TRUE(result.applied);
        EXPECT_EQ(edgesOf(result.out), edgesOf(source.whole()));
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                EXPECT_EQ(result.at(x, y), kInversions[(x + y) % 4].inverted)
                    << x << "," << y << (bottomUp ? " bottom-up" : "");
    }
}

// A quarter of the source and three quarters of a 4x4 image of the program's own,
// sampled at the same place: red over blue gives red 64 (63.75) and blue 191 (191.25).
TEST(ShaderFilter, AWeightedMixOfTheSourceAndAnImageOfTheProgram) {
    ShaderProgramImage blue{4, 4, ShaderImage::formatWord(kShaderChannels8, 4, 16), {}};
    const std::vector<uint32_t> words(16, 0xFF0000FFu);
    blue.bytes.resize(64);
    std::memcpy(blue.bytes.data(), words.data(), 64);
    std::vector<ShaderRecord> body = sampleOfInputOneHere();
    body.insert(body.end(), {op(kShaderSample, 6, 0, 1, 0, 15, 2), constant(10, 0.25f), constant(11, 0.75f)});
    for (uint32_t c = 0; c < 4; ++c)
        body.insert(body.end(), {op(kShaderMultiply, 12, 10, 2 + c), op(kShaderMultiply, 13, 11, 6 + c),
                                 op(kShaderAdd, 14 + c, 12, 13)});
    body.insert(body.end(), {op(kShaderWriteOutput, 14, 0, 0, 0, 15), op(kShaderEndOfPass)});
    std::vector<ShaderProgramImage> images{blue};
    auto program = std::make_shared<ShaderProgram>(withHeader(body, 18), std::move(images));

    Image source(4, 4, Canvas::kAlpha32);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) source.at(x, y) = x == y ? 0xFFFF0000u : 0x00000000u;
    Filtered result(filterRunning(program), source);
    ASSERT_TRUE(result.applied);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            // Off the diagonal: three quarters of opaque blue, so alpha 191 too.
            EXPECT_EQ(result.at(x, y), x == y ? 0xFF4000BFu : 0xBF0000BFu) << x << "," << y;
}

// With extensions left 5, right 2, top 1: the rectangle grows by them and the copied
// source lands 5 right and 1 down, every sample outside it reading the transparent
// border of the private copy.
TEST(ShaderFilter, ExtensionsGrowTheRectangleAndMoveThePicture) {
    const ShaderFilter::Extension extension{5, 2, 1, 0};
    const ShaderFilter filter = filterRunning(copyProgram(), extension);
    SRECT out;
    filter.generateFilterRect({}, {0, 4, 0, 4}, out, 1, {});
    EXPECT_EQ(edgesOf(out), (std::array<int32_t, 4>{-5, 6, -1, 4}));
    filter.generateFilterRect({}, {0, 4, 0, 4}, out, 20, {});
    EXPECT_EQ(edgesOf(out), (std::array<int32_t, 4>{-100, 44, -20, 4}));
    EXPECT_EQ(filter.leadingMargins({}).x, 5);
    EXPECT_EQ(filter.leadingMargins({}).y, 1);

    Image source(4, 4, Canvas::kAlpha32);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) source.at(x, y) = 0xFF000000u | uint32_t(y * 4 + x + 1);
    Filtered result(filter, source);
    ASSERT_TRUE(result.applied);
    ASSERT_EQ(result.destination->width.get(), 11);
    ASSERT_EQ(result.destination->height.get(), 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 11; ++x) {
            const bool inside = x >= 5 && x < 9 && y >= 1;
            EXPECT_EQ(result.at(x, y), inside ? source.at(x - 5, y - 1) : 0u) << x << "," << y;
        }
}

// A bilinear sample half a pixel left of each pixel's centre: at the first column half
// of the pixel and half of the transparent border (255 x 128 >> 8 = 127 in every
// channel), further right the pixel beside it blends in.
TEST(ShaderFilter, ASampleHalfAPixelPastTheEdgeReadsHalfTheBorder) {
    std::vector<ShaderRecord> body{op(kShaderCoordinateX, 0, 0, 0, 0, 0, 1),
                                   op(kShaderCoordinateY, 1, 0, 0, 0, 0, 1), constant(6, -0.5f),
                                   op(kShaderAdd, 0, 6, 0)};
    ShaderRecord sample = op(kShaderSample, 2, 0, 1, 0, 15, 1);
    sample.flags = 1;
    body.insert(body.end(), {sample, op(kShaderWriteOutput, 2, 0, 0, 0, 15), op(kShaderEndOfPass)});
    Image source(4, 4, Canvas::kAlpha32);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) source.at(x, y) = x < 2 ? 0xFFFFFFFFu : 0xFF000000u;
    Filtered result(filterRunning(std::make_shared<ShaderProgram>(withHeader(body, 7))), source);
    ASSERT_TRUE(result.applied);
    const uint32_t expected[4] = {0x7F7F7F7Fu, 0xFFFFFFFFu, 0xFF7F7F7Fu, 0xFF000000u};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(result.at(x, y), expected[x]) << x << "," << y;
}

// Opaque canvases read and are written as opaque: the copy of an opaque source whose
// stored alpha bytes are 0 samples at alpha 1, and an opaque destination keeps alpha 255
// under a program writing half alpha (the colour still clamped to that alpha first).
TEST(ShaderFilter, OpaqueCanvasesStayOpaque) {
    Image source(4, 2, Canvas::kOpaque32);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) source.at(x, y) = 0x00102030u;
    Filtered copied(filterRunning(copyProgram()), source);
    ASSERT_TRUE(copied.applied);
    EXPECT_EQ(copied.at(3, 1), 0xFF102030u);

    auto halfAlpha = std::make_shared<ShaderProgram>(
        withHeader({constant(0, 0.75f), constant(1, 0.5f), constant(2, 0.25f), constant(3, 0.5f),
                    op(kShaderWriteOutput, 0, 0, 0, 0, 15), op(kShaderEndOfPass)},
                   4));
    Filtered painted(filterRunning(halfAlpha), source, false, Canvas::kOpaque32);
    ASSERT_TRUE(painted.applied);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(painted.at(x, y), 0xFF808040u) << x << "," << y;
}

TEST(ShaderFilter, FailsWithoutARunnableProgramOrOnUnsupportedCanvases) {
    Image source(4, 4, Canvas::kAlpha32);
    Image destination(4, 4, Canvas::kAlpha32);
    Image rgb555(4, 4, Canvas::kRGB555);
    SurfaceHost host;
    auto noPass = std::make_shared<ShaderProgram>(withHeader({op(kShaderCopy, 0, 0)}, 1));
    const struct {
        const char* what;
        std::shared_ptr<const ShaderProgram> program;
        Canvas* source;
        bool withSurfaces;
    } cases[] = {
        {"no program", nullptr, source.canvas.get(), true},
        {"a program without code", std::make_shared<ShaderProgram>(std::vector<ShaderRecord>{}),
         source.canvas.get(), true},
        {"a program the interpreter refuses", noPass, source.canvas.get(), true},
        {"a 5-5-5 source", invertProgram(), rgb555.canvas.get(), true},
        {"no surface for the copy", invertProgram(), source.canvas.get(), false},
    };
    for (const auto& c : cases) {
        const ShaderFilter filter = filterRunning(c.program);
        EXPECT_FALSE(filter.applyFilter({c.withSurfaces ? &host : nullptr, {}, 10}, c.source, source.whole(),
                                        destination.canvas.get(), destination.whole(), source.whole(), {}))
            << c.what;
    }
}

TEST(ShaderFilter, ClonesAndComparesByShaderProgramAndExtensions) {
    const int shaderObject = 0;
    ShaderFilter filter;
    const std::shared_ptr<const ShaderProgram> program = invertProgram();
    filter.setProgram(&shaderObject, program);
    filter.extendBy = {1, 2, 3, 4};
    EXPECT_EQ(filter.getFilterType(), 10);
    EXPECT_EQ(filter.getLegacyObjectKind(), 0);
    EXPECT_STREQ(filter.getClassName(), "vantor.filters.ShaderFilter");

    std::unique_ptr<BitmapFilter> copy(filter.clone());
    auto& same = static_cast<ShaderFilter&>(*copy);
    EXPECT_EQ(same.program(), program);
    EXPECT_EQ(same.shader(), &shaderObject);
    EXPECT_TRUE(copy->equals(filter));
    same.extendBy.left = 0;
    EXPECT_FALSE(copy->equals(filter));
    same.extendBy.left = 1;
    same.setProgram(&shaderObject, invertProgram());
    EXPECT_FALSE(copy->equals(filter));
    EXPECT_FALSE(filter.equals(ColorMatrixFilter()));
}

TEST(ShaderFilter, GivesTheSameBytesForAnyWorkerCount) {
    // Red gains x / 128 and green y / 128, so a band run at the wrong place shows.
    std::vector<ShaderRecord> body = sampleOfInputOneHere();
    body.insert(body.end(), {constant(6, 1.0f / 128), op(kShaderMultiply, 7, 6, 0), op(kShaderAdd, 2, 7, 2),
                             op(kShaderMultiply, 7, 6, 1), op(kShaderAdd, 3, 7, 3),
                             op(kShaderWriteOutput, 2, 0, 0, 0, 15), op(kShaderEndOfPass)});
    expectTheSameBytesForAnyWorkerCount(
        filterRunning(std::make_shared<ShaderProgram>(withHeader(body, 8)), {3, 1, 2, 5}));
}

}  // namespace
}  // namespace render::testing
