// Static text through the GPU drawing context on Mesa: a text of writer glyph outlines
// (DejaVu Sans through FreeType) against the software frame on glyph interiors, advanced
// text through the glyph engine on both roads, and the glyph meshes kept by the font
// character across frames.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "render/gpu/draw/MeshCache.h"
#include "tests/display/WriterPlacement.h"
#include "tests/gpu/GpuFrameMovies.h"
#include "tools/swf/FreeTypeFont.h"

namespace {

namespace sw = swfwriter;
using gputest::GpuTreeMovies;

constexpr uint16_t kGpuTextFontId = 1;

const sw::Font& gpuTextFont() {
    static const sw::Font font = sw::fontFromFile(sw::defaultFontFile(), kGpuTextFontId, 3, u"HTgoiAVW");
    return font;
}

sw::TextRecord gpuTextRun(const std::u16string& text, uint16_t height, int16_t x, int16_t y,
                          sw::Rgba colour) {
    sw::TextRecord record;
    record.fontId = kGpuTextFontId;
    record.height = height;
    record.color = colour;
    record.x = x;
    record.y = y;
    record.glyphs = sw::layOutRun(gpuTextFont(), text, height);
    return record;
}

// Two lines of large text, the second translucent (DefineText2), so most of each glyph
// is interior; placed under `tint` when given. `advanced`: the text asks for advanced
// anti-aliasing.
sw::MovieDescription gpuTextMovie(std::optional<sw::ColorTransform> tint, bool advanced = false) {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, 160 * 20, 0, 120 * 20};
    sw::Text text;
    text.id = 2;
    text.version = 2;
    text.bounds = {-100, 3200, -1500, 1700};
    text.records.push_back(gpuTextRun(u"HTgo", 1200, 0, 0, sw::Rgba{200, 0, 0, 255}));
    text.records.push_back(gpuTextRun(u"AVWi", 800, 100, 1200, sw::Rgba{0, 0, 255, 160}));
    sw::PlaceObject place = rendertest::placement(2, 1, 200, 1000);
    place.colorTransform = tint;
    sw::Frame frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, gpuTextFont(), text}};
    if (advanced) frame.tags.push_back(sw::CsmTextSettings{2, 1, 0, 0, 0});
    frame.tags.push_back(place);
    movie.frames.push_back(frame);
    return movie;
}

// Glyph interiors match within one unit of rounding, translucent and tinted glyphs
// alike (measured: 0 plain, 1 under the colour transform).
TEST(GpuStaticTextOnMesa, GlyphInteriorsMatchTheSoftwareFrame) {
    sw::ColorTransform tint;
    tint.multiply[0] = 128;
    tint.add[2] = 60;
    tint.multiply[3] = 200;
    for (const std::optional<sw::ColorTransform>& transform : {std::optional<sw::ColorTransform>{}, {tint}}) {
        SCOPED_TRACE(transform ? "under a colour transform" : "plain");
        GpuTreeMovies movies(gpuTextMovie(transform));
        if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
        std::vector<uint32_t> want, got;
        const gputest::GpuFrameComparison result = gputest::compareBothFrames(movies, want, got);
        EXPECT_LE(result.worst, 1);
        EXPECT_GT(result.compared, movies.width * movies.height / 2);
        EXPECT_GE(result.coloured, 600) << "the glyph interiors are compared";
    }
}

// Advanced text takes the glyph engine on both roads: its images, drawn from an atlas,
// land on the rasterizer's pixels but for the blend's rounding (the rasterizer scales
// coverage by 1/256, the GPU by 1/255), plain and tinted; the object keeps no fills.
TEST(GpuStaticTextOnMesa, AdvancedTextIsDrawnThroughTheGlyphEngine) {
    sw::ColorTransform tint;
    tint.multiply[0] = 128;
    tint.add[2] = 60;
    tint.multiply[3] = 200;
    gputest::GpuTextProcess process;
    for (const std::optional<sw::ColorTransform>& transform : {std::optional<sw::ColorTransform>{}, {tint}}) {
        SCOPED_TRACE(transform ? "under a colour transform" : "plain");
        GpuTreeMovies movies(gpuTextMovie(transform, true), &process.globals);
        if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
        GpuTreeMovies outlines(gpuTextMovie(transform), &process.globals);
        std::vector<uint32_t> want, got;
        gputest::compareBothFrames(movies, want, got);
        EXPECT_GT(gputest::worstChannelDifference(want, outlines.softwareFrame()), 40)
            << "the engine's glyphs are not the outlines'";
        EXPECT_LE(gputest::worstChannelDifference(want, got), 3);
        const coreplayer::SObject* text = movies.gpu.displayList().getRoot()->firstChild->childAtDepth(1);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->colorList, nullptr);
        EXPECT_EQ(text->edgeCache, nullptr);
        movies.gpu.displayList().invalidateAll();
        EXPECT_EQ(movies.gpuFrame(), got) << "a second frame draws the text again";
    }
}

TEST(GpuStaticTextOnMesa, TheFontKeepsEachGlyphsMeshAcrossFrames) {
    GpuTreeMovies movies(gpuTextMovie(std::nullopt));
    if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
    const std::vector<uint32_t> first = movies.gpuFrame();
    coreplayer::SCharacter* font = movies.gpu.movie.findCharacter(kGpuTextFontId);
    ASSERT_NE(font, nullptr);
    // "HTgo" uses glyphs 0, 1, 2, 3 of the font's "HTgoiAVW".
    render::MeshCacheEntry* glyphH = font->findGpuCacheEntry(0);
    ASSERT_NE(glyphH, nullptr);
    for (uint32_t glyph = 1; glyph < 8; ++glyph) EXPECT_NE(font->findGpuCacheEntry(glyph), nullptr) << glyph;
    movies.gpu.displayList().invalidateAll();
    EXPECT_EQ(movies.gpuFrame(), first);
    EXPECT_EQ(font->findGpuCacheEntry(0), glyphH) << "the second frame draws the same glyph mesh";
}

}  // namespace
