// A glyph batch drawn through the GPU drawing context on Mesa: its coverage images land
// at their pixels in their colours (rows kept bottom-up come out upright, more images
// than one shelf of the atlas holds included), images without size draw nothing, and
// the atlas lives in the mesh cache until the batch changes or the cache lets it go.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GLGlyphAtlas.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/soft/fills/GlyphBatch.h"
#include "tests/gpu/MesaLayerWorld.h"

namespace {

constexpr int32_t kGlyphFrame = 64;
constexpr uint32_t kGlyphWhite = 0xFFFFFFFF;

// Images the test owns, rows bottom-up as the batch keeps them.
struct GlyphImages {
    // A width × height image of `coverage`, whose top row is `topRow` instead when given.
    render::GlyphBatchRecord add(int32_t x, int32_t y, uint16_t width, uint16_t height, uint8_t coverage,
                                 uint32_t colour, int topRow = -1) {
        auto& pixels = images.emplace_back(size_t(width) * height, coverage);
        if (topRow >= 0)
            for (uint16_t column = 0; column < width; ++column)
                pixels[size_t(height - 1) * width + column] = uint8_t(topRow);
        render::GlyphBatchRecord record;
        record.x = x;
        record.topRow = y;
        record.bottomRow = y + height;
        record.width = width;
        record.height = height;
        record.pixels = pixels.empty() ? nullptr : pixels.data();
        record.rendered = 1;
        record.colour = colour;
        return record;
    }
    std::vector<std::vector<uint8_t>> images;
};

std::vector<uint32_t> drawnBatch(gputest::MesaLayerWorld& world, render::GlyphBatch& batch, bool* drawn) {
    const Zunder::SRECT whole{0, kGlyphFrame, 0, kGlyphFrame};
    if (!world.context->beginRenderCleared(world.screen.get(), &whole, 1, kGlyphWhite)) return {};
    *drawn = batch.drawOnGPU(*world.context, render::DrawState{});
    world.context->endRender(world.screen.get());
    return world.read();
}

int channelOf(uint32_t argb, int shift) {
    return int(argb >> shift) & 255;
}

TEST(GlyphBatchOnMesa, ImagesLandAtTheirPixelsInTheirColours) {
    gputest::MesaLayerWorld world(kGlyphFrame, kGlyphFrame);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    GlyphImages images;
    render::GlyphBatch batch;
    batch.addGlyph(images.add(3, 4, 2, 2, 255, 0xFFFF0000), render::GlyphStyle{});
    // Half coverage of blue, and an image whose top row is full and the rest empty.
    batch.addGlyph(images.add(10, 2, 1, 3, 128, 0xFF0000FF), render::GlyphStyle{});
    batch.addGlyph(images.add(20, 6, 3, 2, 0, 0xFF00A000, 255), render::GlyphStyle{});
    // No size: nothing to draw.
    batch.addGlyph(images.add(30, 30, 0, 4, 255, 0xFF000000), render::GlyphStyle{});
    bool drawn = false;
    const std::vector<uint32_t> frame = drawnBatch(world, batch, &drawn);
    ASSERT_TRUE(drawn);
    ASSERT_EQ(frame.size(), size_t(kGlyphFrame * kGlyphFrame));
    auto at = [&](int x, int y) { return frame[size_t(y) * kGlyphFrame + x] & 0xFFFFFF; };
    for (int y = 4; y < 6; ++y)
        for (int x = 3; x < 5; ++x) EXPECT_EQ(at(x, y), 0xFF0000u) << x << "," << y;
    for (int y = 2; y < 5; ++y) {
        EXPECT_NEAR(channelOf(at(10, y), 16), 127, 1) << y;
        EXPECT_NEAR(channelOf(at(10, y), 8), 127, 1) << y;
        EXPECT_EQ(channelOf(at(10, y), 0), 255) << y;
    }
    for (int x = 20; x < 23; ++x) {
        EXPECT_EQ(at(x, 6), 0x00A000u) << "the top row is on top";
        EXPECT_EQ(at(x, 7), 0xFFFFFFu);
    }
    int inked = 0;
    for (uint32_t pixel : frame) inked += (pixel & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_EQ(inked, 4 + 3 + 3) << "nothing else is drawn";
}

// 400 images take several shelves of the atlas; every one lands where it belongs.
TEST(GlyphBatchOnMesa, ImagesOnManyShelvesAllLand) {
    gputest::MesaLayerWorld world(kGlyphFrame, kGlyphFrame);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    GlyphImages images;
    render::GlyphBatch batch;
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 20; ++column)
            batch.addGlyph(images.add(column * 3, row * 3, 2, 2, 255, 0xFF008000), render::GlyphStyle{});
    bool drawn = false;
    const std::vector<uint32_t> frame = drawnBatch(world, batch, &drawn);
    ASSERT_TRUE(drawn);
    int green = 0, other = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const uint32_t pixel = frame[size_t(y) * kGlyphFrame + x] & 0xFFFFFF;
            const bool inImage = x % 3 < 2 && y % 3 < 2;
            green += inImage && pixel == 0x008000;
            other += !inImage && pixel != 0xFFFFFF;
        }
    EXPECT_EQ(green, 400 * 4);
    EXPECT_EQ(other, 0);
    const auto* atlas = static_cast<const render::GLGlyphAtlas*>(world.context->meshCache.newest());
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->quadCount(), 400u);
    EXPECT_GT(atlas->height(), 4) << "more than one shelf (of 2 texels and a gap each)";
}

TEST(GlyphBatchOnMesa, TheAtlasIsKeptUntilTheBatchChangesOrTheCacheLetsItGo) {
    gputest::MesaLayerWorld world(kGlyphFrame, kGlyphFrame);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    render::MeshCache& cache = world.context->meshCache;
    GlyphImages images;
    bool drawn = false;
    std::vector<uint32_t> first;
    {
        render::GlyphBatch batch;
        batch.addGlyph(images.add(5, 5, 4, 4, 255, 0xFF202080), render::GlyphStyle{});
        first = drawnBatch(world, batch, &drawn);
        ASSERT_TRUE(drawn);
        const render::MeshCacheEntry* atlas = cache.newest();
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(drawnBatch(world, batch, &drawn), first);
        EXPECT_EQ(cache.newest(), atlas) << "the second draw uses the same atlas";
        // The cache lets go (as when the context goes): the batch makes another.
        cache.clear();
        EXPECT_EQ(drawnBatch(world, batch, &drawn), first);
        EXPECT_NE(cache.newest(), nullptr);
        // A restarted batch takes its atlas out of the cache.
        batch.releaseImages();
        EXPECT_EQ(cache.newest(), nullptr);
        EXPECT_EQ(cache.totalSize(), 0u);
        batch.addGlyph(images.add(5, 5, 4, 4, 255, 0xFF202080), render::GlyphStyle{});
        EXPECT_EQ(drawnBatch(world, batch, &drawn), first);
    }
    EXPECT_EQ(cache.newest(), nullptr) << "a batch that goes takes its atlas along";
}

}  // namespace
