// Device text runs drawn from the drawing context's glyph cache on Mesa: the cache's
// newest-first order, budget and given-up textures, on runs made up for it; and written
// movies of fields in the device's face (no embedded fonts), whose runs are painted once
// for every field and frame that shows the same text in the same font and box, in any
// colour, cut at the stage's edge as the painted field is, and whose frames stay the
// software frame's when the budget keeps fewer runs than the frame shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/node/SObject.h"
#include "render/gpu/draw/DeviceGlyphCache.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "tests/display/WriterPlacement.h"
#include "tests/gpu/GpuFrameMovies.h"
#include "text/classic/RichEdit.h"
#include "tools/swf/FreeTypeFont.h"

namespace {

namespace sw = swfwriter;
using gputest::GpuTreeMovies;
using render::DeviceGlyphCache;
using render::DeviceRunKey;

DeviceRunKey madeUpRun(char16_t code, int32_t width, int32_t height) {
    DeviceRunKey key;
    key.pixelSize = 12;
    key.boxY = -10;
    key.width = width;
    key.height = height;
    key.text = {uint16_t(code)};
    return key;
}

TEST(DeviceGlyphCacheOnMesa, TheBudgetEvictsTheLeastRecentlyDrawnAndGivenUpTexturesAreDropped) {
    gputest::GpuTreeWorld world(16, 16);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    DeviceGlyphCache& cache = world.context->deviceGlyphs;
    cache.setBudget(100);
    const std::vector<uint8_t> coverage(40 * 40, 0xFF);
    ASSERT_NE(cache.add(madeUpRun('a', 10, 4), coverage.data(), 10), nullptr);
    ASSERT_NE(cache.add(madeUpRun('b', 10, 3), coverage.data(), 10), nullptr);
    ASSERT_NE(cache.add(madeUpRun('c', 10, 2), coverage.data(), 10), nullptr);
    EXPECT_EQ(cache.count(), 3u);
    EXPECT_EQ(cache.pixels(), 90u);
    EXPECT_EQ(cache.uploads(), 3u);
    // Found, 'a' becomes the newest, so 'b' is the oldest when 25 more pixels come.
    ASSERT_NE(cache.find(madeUpRun('a', 10, 4)), nullptr);
    EXPECT_EQ(cache.find(madeUpRun('a', 10, 5)), nullptr) << "another box is another run";
    ASSERT_NE(cache.add(madeUpRun('d', 5, 5), coverage.data(), 5), nullptr);
    EXPECT_FALSE(cache.holds(madeUpRun('b', 10, 3)));
    EXPECT_TRUE(cache.holds(madeUpRun('a', 10, 4)));
    EXPECT_TRUE(cache.holds(madeUpRun('c', 10, 2)));
    EXPECT_TRUE(cache.holds(madeUpRun('d', 5, 5)));
    EXPECT_EQ(cache.pixels(), 85u);
    // A run larger than the whole budget evicts every other and stays alone.
    ASSERT_NE(cache.add(madeUpRun('e', 30, 5), coverage.data(), 30), nullptr);
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.pixels(), 150u);
    // The context's release empties the cache; an entry whose texture was given up is
    // dropped when it is looked for.
    world.context->releaseGLResources();
    EXPECT_EQ(cache.count(), 0u);
    DeviceGlyphCache::Entry* entry = cache.add(madeUpRun('f', 4, 4), coverage.data(), 4);
    ASSERT_NE(entry, nullptr);
    entry->release();
    EXPECT_FALSE(cache.holds(madeUpRun('f', 4, 4)));
    EXPECT_EQ(cache.find(madeUpRun('f', 4, 4)), nullptr);
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.pixels(), 0u);
}

constexpr uint16_t kFontId = 1;

struct FieldPlace {
    uint16_t id;
    const char* text;
    sw::Rgba colour;
    int32_t x, y;
    int32_t height = 1400;
    uint16_t size = 900;
};

// Fields of one device font (the name of the font file's face), at 45 pixels.
sw::MovieDescription deviceFieldsMovie(const std::vector<FieldPlace>& fields) {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, 320 * 20, 0, 180 * 20};
    static const sw::Font font = sw::fontFromFile(sw::defaultFontFile(), kFontId, 3, u"HTaghiot");
    sw::Frame frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, font}};
    uint16_t depth = 1;
    for (const FieldPlace& each : fields) {
        sw::EditText field;
        field.id = each.id;
        field.bounds = {0, 2600, 0, each.height};
        field.font = {{kFontId, each.size}};
        field.color = each.colour;
        field.layout = sw::EditText::Layout{0, 0, 0, 0, 0};
        field.initialText = each.text;
        frame.tags.push_back(field);
        frame.tags.push_back(rendertest::placement(each.id, depth++, each.x, each.y));
    }
    movie.frames.push_back(frame);
    return movie;
}

const std::vector<FieldPlace> kThreeFields = {
    {2, "Taght", sw::Rgba{200, 0, 0, 255}, 200, 200},
    {3, "Taght", sw::Rgba{0, 0, 200, 255}, 200, 1800},
    {4, "Hoot", sw::Rgba{0, 120, 0, 255}, 3400, 1000},
    // Above the stage: the glyphs are cut through their middle.
    {5, "Taght", sw::Rgba{200, 0, 0, 255}, 3400, -500},
    // At 18 pixels the digits' tops lie within the box's first row.
    {6, "1204", sw::Rgba{0, 0, 200, 255}, 200, 2800, 1400, 360},
};

coreplayer::SObject* fieldAtDepth(gputest::GpuTreePlayedMovie& played, int32_t depth) {
    return played.displayList().getRoot()->firstChild->childAtDepth(depth);
}

void expectTheSoftwareFrame(GpuTreeMovies& movies) {
    std::vector<uint32_t> want, got;
    const gputest::GpuFrameComparison result = gputest::compareBothFrames(movies, want, got);
    EXPECT_LE(result.worst, 1);
    EXPECT_GE(result.coloured, 300) << "the glyph interiors are compared";
    EXPECT_LE(gputest::worstChannelDifference(want, got), 2) << "edges agree too";
}

// Both players' fields at the depths painted again, with new text where given.
void repaintFields(GpuTreeMovies& movies, const std::vector<std::pair<int32_t, const char*>>& texts) {
    for (gputest::GpuTreePlayedMovie* played : {&movies.software, &movies.gpu}) {
        for (int32_t depth = 1; depth <= 5; ++depth)
            fieldAtDepth(*played, depth)->setDirty(coreplayer::SObject::kDirty);
        for (const auto& [depth, text] : texts)
            fieldAtDepth(*played, depth)->richEdit()->setText(text, false);
        played->displayList().invalidateAll();
    }
}

TEST(DeviceGlyphCacheOnMesa, ARunIsUploadedOnceForEveryFieldAndFrameThatShowsIt) {
    gputest::GpuTextProcess process;
    GpuTreeMovies movies(deviceFieldsMovie(kThreeFields), &process.globals);
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    const DeviceGlyphCache& cache = movies.world.context->deviceGlyphs;
    expectTheSoftwareFrame(movies);
    EXPECT_EQ(cache.count(), 4u) << "one run in red and blue, one in green, one cut, one small";
    EXPECT_EQ(cache.uploads(), 4u);

    repaintFields(movies, {});
    expectTheSoftwareFrame(movies);
    EXPECT_EQ(cache.uploads(), 4u) << "painted fields find their runs";

    // The blue field now shows the green field's text.
    repaintFields(movies, {{2, "Hoot"}});
    expectTheSoftwareFrame(movies);
    EXPECT_EQ(cache.uploads(), 4u);

    repaintFields(movies, {{3, "Tight"}});
    expectTheSoftwareFrame(movies);
    EXPECT_EQ(cache.uploads(), 5u) << "new text is painted once";

    // A text rescan (the device's faces may have changed) empties the cache: the five
    // runs the frame shows now are painted again, and only they are kept.
    movies.gpu.displayList().textRescanRequested = 1;
    movies.gpu.displayList().invalidateAll();
    movies.software.displayList().invalidateAll();
    expectTheSoftwareFrame(movies);
    EXPECT_EQ(cache.uploads(), 10u);
    EXPECT_EQ(cache.count(), 5u);
}

// The budget below the frame's runs: each frame evicts runs other fields then miss and
// paint again, and the frame is still the software frame.
TEST(DeviceGlyphCacheOnMesa, AFrameOfMoreRunsThanTheBudgetKeepsIsStillDrawnWhole) {
    gputest::GpuTextProcess process;
    GpuTreeMovies movies(deviceFieldsMovie(kThreeFields), &process.globals);
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    DeviceGlyphCache& cache = movies.world.context->deviceGlyphs;
    movies.gpuFrame();
    const uint64_t both = cache.pixels();
    ASSERT_EQ(cache.count(), 4u);
    movies.world.context->releaseGLResources();
    cache.setBudget(both - 1);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        repaintFields(movies, {});
        expectTheSoftwareFrame(movies);
        EXPECT_LT(cache.count(), 4u);
        EXPECT_LT(cache.pixels(), both);
    }
    // Kept fields whose runs were evicted are painted again too.
    const uint64_t uploads = cache.uploads();
    movies.gpu.displayList().invalidateAll();
    movies.software.displayList().invalidateAll();
    expectTheSoftwareFrame(movies);
    EXPECT_GT(cache.uploads(), uploads);
}

}  // namespace
