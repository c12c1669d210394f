// Edit text through the GPU drawing context on Mesa: a text field of a writer font
// (DejaVu Sans outlines through FreeType), with and without its box, plain and under a
// translucent colour transform or through a filter's layer, and one drawn with the
// device's face of the font's name (no embedded fonts), against the software frame;
// a field placed as a mask layer, which clips nothing on either road, and one inside a
// mask, which clips by its glyphs; a field drawn again from its kept pixels until it
// changes; every embedded field drawn through the glyph engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "display/node/SObject.h"
#include "display/node/SObjectAuxiliaryData.h"
#include "render/gpu/draw/DeviceTextCache.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "tests/display/WriterPlacement.h"
#include "tests/display/WriterShapes.h"
#include "tests/gpu/GpuFrameMovies.h"
#include "text/classic/RichEdit.h"
#include "tools/swf/FreeTypeFont.h"

namespace {

namespace sw = swfwriter;
using gputest::GpuTreeMovies;

constexpr uint16_t kGpuFieldFontId = 1;
// How far the glyph engine's pixels on the GPU may be from the software frame's.
constexpr int kGpuEngineRounding = 3;

const sw::Font& gpuFieldFont() {
    static const sw::Font font = sw::fontFromFile(sw::defaultFontFile(), kGpuFieldFontId, 3, u"HTaghiot");
    return font;
}

// `advanced`: the field's character asks for advanced anti-aliasing.
sw::MovieDescription gpuFieldMovie(uint16_t flags, std::optional<sw::ColorTransform> tint,
                                   bool filtered = false, bool advanced = false) {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, 160 * 20, 0, 120 * 20};
    sw::EditText field;
    field.id = 2;
    field.bounds = {0, 2600, 0, 1400};
    field.flags = flags;
    field.font = {{kGpuFieldFontId, 900}};
    field.color = sw::Rgba{200, 0, 0, 255};
    field.layout = sw::EditText::Layout{0, 0, 0, 0, 0};
    field.initialText = "Taght";
    sw::PlaceObject place = rendertest::placement(2, 1, 300, 500);
    place.colorTransform = tint;
    if (filtered) {
        place.version = 3;
        sw::Filter filter;
        filter.kind = sw::Filter::Kind::ColorMatrix;
        filter.colorMatrix = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
        place.filters = std::vector<sw::Filter>{filter};
    }
    sw::Frame frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, gpuFieldFont(), field}};
    if (advanced) frame.tags.push_back(sw::CsmTextSettings{2, 1, 0, 0, 0});
    frame.tags.push_back(place);
    movie.frames.push_back(frame);
    return movie;
}

// The placed field of a played movie.
coreplayer::SObject* gpuPlacedField(gputest::GpuTreePlayedMovie& played) {
    return played.displayList().getRoot()->firstChild->childAtDepth(1);
}

// The field is painted by the rasterizer at the frame's own pixels, tinted as the
// software frame tints it (a translucent glyph shows the translucent box below it),
// so its frame is the software frame but for the rounding of its premultiplied pixels
// as they are blended. Device faces are drawn through the rasterizer too. The fields ask
// for advanced anti-aliasing, as the GPU road draws every embedded field; the glyph
// engine's coverage is blended twice on the GPU (into the painted pixels, then onto the
// frame), within 3 of the software frame.
TEST(GpuEditTextOnMesa, AFieldMatchesTheSoftwareFrame) {
    gputest::GpuTextProcess process;
    struct Case {
        const char* name;
        uint16_t flags;
        std::optional<sw::ColorTransform> tint;
        bool filtered = false;
    };
    for (const Case& c :
         {Case{"embedded font", textclassic::kEmbeddedFonts, std::nullopt},
          Case{"with its border", uint16_t(textclassic::kEmbeddedFonts | textclassic::kBorder), std::nullopt},
          Case{"embedded font under a colour transform", textclassic::kEmbeddedFonts,
               gputest::gpuTranslucentTint()},
          Case{"with its border under a colour transform",
               uint16_t(textclassic::kEmbeddedFonts | textclassic::kBorder), gputest::gpuTranslucentTint()},
          Case{"device font", 0, std::nullopt},
          Case{"device font under a colour transform", 0, gputest::gpuTranslucentTint()},
          Case{"embedded font through a filter", textclassic::kEmbeddedFonts, std::nullopt, true},
          Case{"device font through a filter", 0, std::nullopt, true}}) {
        SCOPED_TRACE(c.name);
        GpuTreeMovies movies(gpuFieldMovie(c.flags, c.tint, c.filtered, true), &process.globals);
        if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
        std::vector<uint32_t> want, got;
        const gputest::GpuFrameComparison result = gputest::compareBothFrames(movies, want, got);
        const bool engine = (c.flags & textclassic::kEmbeddedFonts) != 0;
        EXPECT_LE(result.worst, engine ? kGpuEngineRounding : 1);
        EXPECT_GT(result.compared, movies.width * movies.height / 2);
        EXPECT_GE(result.coloured, 100) << "the glyph interiors are compared";
        EXPECT_LE(gputest::worstChannelDifference(want, got), engine ? kGpuEngineRounding : 2)
            << "edges agree too";
        // The field's own caches of the frame before do not keep it from being painted.
        movies.gpu.displayList().invalidateAll();
        EXPECT_EQ(movies.gpuFrame(), got) << "a second frame draws the field again";
    }
}

// A field counts as advanced while the GPU road draws it: one that does not ask for
// advanced anti-aliasing is drawn through the glyph engine, as the software frame draws
// one that asks, not from its outlines as the software frame draws it; the forcing ends
// with the drawing.
TEST(GpuEditTextOnMesa, EveryEmbeddedFieldIsDrawnThroughTheGlyphEngine) {
    gputest::GpuTextProcess process;
    GpuTreeMovies plain(gpuFieldMovie(textclassic::kEmbeddedFonts, std::nullopt), &process.globals);
    if (!plain.ready) GTEST_SKIP() << "no headless EGL context";
    GpuTreeMovies advanced(gpuFieldMovie(textclassic::kEmbeddedFonts, std::nullopt, false, true),
                           &process.globals);
    const std::vector<uint32_t> want = advanced.softwareFrame();
    const std::vector<uint32_t> got = plain.gpuFrame();
    EXPECT_GT(gputest::worstChannelDifference(want, plain.softwareFrame()), 40)
        << "the software road draws the plain field from its outlines";
    const gputest::GpuFrameComparison result =
        gputest::compareWhereSmooth(want, got, plain.width, plain.height);
    EXPECT_LE(result.worst, kGpuEngineRounding);
    EXPECT_GE(result.coloured, 100);
    EXPECT_LE(gputest::worstChannelDifference(want, got), kGpuEngineRounding);
    EXPECT_FALSE(gpuPlacedField(plain.gpu)->aux().forcesAdvancedAntiAliasing);
}

// A field is painted once and drawn from its kept pixels while nothing of it changes: a
// text set behind the player's back stays unseen until the field is marked changed or
// its display list asks for a text rescan, either of which paints it again as the
// software frame draws it; the drawing context's release frees the kept pixels and the
// next frame paints them anew.
TEST(GpuEditTextOnMesa, AnUnchangedFieldIsDrawnFromItsKeptPixels) {
    gputest::GpuTextProcess process;
    for (const uint16_t flags : {uint16_t(textclassic::kEmbeddedFonts), uint16_t(0)}) {
        for (const bool rescan : {false, true}) {
            SCOPED_TRACE(std::string(flags ? "embedded font" : "device font") +
                         (rescan ? ", a text rescan" : ", marked changed"));
            GpuTreeMovies movies(gpuFieldMovie(flags, std::nullopt, false, true), &process.globals);
            if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
            const render::DeviceTextCacheList& kept = movies.world.context->deviceTextCaches;
            const std::vector<uint32_t> first = movies.gpuFrame();
            coreplayer::SObject* field = gpuPlacedField(movies.gpu);
            ASSERT_NE(field, nullptr);
            ASSERT_EQ(kept.count(), 1u);
            EXPECT_EQ(field->gpuTextCache, kept.head());

            field->richEdit()->setText("Hoot", false);
            movies.gpu.displayList().invalidateAll();
            EXPECT_EQ(movies.gpuFrame(), first) << "the kept pixels are drawn";
            EXPECT_EQ(kept.count(), 1u);

            if (rescan) {
                movies.gpu.displayList().textRescanRequested = 1;
                movies.gpu.displayList().invalidateAll();
            } else {
                field->setDirty(coreplayer::SObject::kDirty);
            }
            coreplayer::SObject* shown = gpuPlacedField(movies.software);
            shown->richEdit()->setText("Hoot", false);
            shown->setDirty(coreplayer::SObject::kDirty);
            std::vector<uint32_t> want, got;
            const gputest::GpuFrameComparison result = gputest::compareBothFrames(movies, want, got);
            EXPECT_NE(got, first) << "the changed field is painted again";
            EXPECT_LE(result.worst, kGpuEngineRounding);
            EXPECT_LE(gputest::worstChannelDifference(want, got), kGpuEngineRounding);
            EXPECT_EQ(kept.count(), 1u);
            EXPECT_FALSE(movies.gpu.displayList().deviceTextNeedsRedraw());

            movies.world.context->releaseGLResources();
            EXPECT_EQ(kept.count(), 0u);
            EXPECT_EQ(field->gpuTextCache, nullptr);
            movies.gpu.displayList().invalidateAll();
            EXPECT_EQ(movies.gpuFrame(), got) << "painted again after the release";
            EXPECT_EQ(kept.count(), 1u);
        }
    }
}

// The field as a clip layer, or inside a sprite placed as one, over the blue rectangle
// of 150 x 100 pixels at (5, 5) that it would clip.
sw::MovieDescription gpuFieldMaskMovie(uint16_t flags, bool inSprite) {
    sw::MovieDescription movie = gpuFieldMovie(flags, std::nullopt);
    std::vector<sw::Tag>& tags = movie.frames[0].tags;
    // Device text in a device family: the font file's own name is none, and would be
    // drawn in the system face, whose wider glyphs reach the field's right edge.
    if (!(flags & textclassic::kEmbeddedFonts))
        for (sw::Tag& tag : tags)
            if (auto* font = std::get_if<sw::Font>(&tag)) font->name = "Times New Roman";
    if (inSprite) {
        sw::Sprite mask;
        mask.id = 6;
        mask.frames.push_back(sw::Frame{std::nullopt, {tags.back()}});
        tags.back() = mask;
        tags.push_back(rendertest::placement(6, 1, 0, 0));
    }
    std::get<sw::PlaceObject>(tags.back()).clipDepth = 3;
    tags.push_back(rendertest::rectangleShape(5, sw::Rgba{0, 0, 200, 255}, 3000, 2000));
    tags.push_back(rendertest::placement(5, 2, 100, 100));
    return movie;
}

// A field placed as a mask layer gives no clip: the shapes it would clip are drawn whole
// on both roads, and the field itself is not drawn.
TEST(GpuEditTextOnMesa, AFieldPlacedAsAMaskLayerClipsNothing) {
    gputest::GpuTextProcess process;
    for (const uint16_t flags : {uint16_t(textclassic::kEmbeddedFonts), uint16_t(0)}) {
        SCOPED_TRACE(flags ? "embedded font" : "device font");
        GpuTreeMovies movies(gpuFieldMaskMovie(flags, false), &process.globals);
        if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
        const std::vector<uint32_t> want = movies.softwareFrame();
        const std::vector<uint32_t> got = movies.gpuFrame();
        EXPECT_EQ(gputest::worstChannelDifference(want, got), 0);
        const auto blue = std::count(got.begin(), got.end(), 0x0000C8u);
        EXPECT_EQ(blue, 150 * 100) << "the whole rectangle, and nothing of the field";
    }
}

// Inside a mask (a sprite placed as a clip layer that holds the field) the field clips by
// its glyphs, as the software frame's mask does: the clip level takes the pixels its
// glyphs cover, not its rectangle.
TEST(GpuEditTextOnMesa, AFieldInsideAMaskClipsByItsGlyphs) {
    gputest::GpuTextProcess process;
    for (const uint16_t flags : {uint16_t(textclassic::kEmbeddedFonts), uint16_t(0)}) {
        SCOPED_TRACE(flags ? "embedded font" : "device font");
        GpuTreeMovies movies(gpuFieldMaskMovie(flags, true), &process.globals);
        if (!movies.ready) GTEST_SKIP() << "no headless EGL context";
        std::vector<uint32_t> want, got;
        const gputest::GpuFrameComparison result = gputest::compareBothFrames(movies, want, got);
        EXPECT_LE(result.worst, 1);
        EXPECT_GE(result.coloured, 50) << "the glyphs' interiors are compared";
        // The stencil's edges are whole pixels where the software mask's are coverage
        // (which reaches about a pixel further along the stems' sides): the pixels more
        // than half covered are counted.
        auto halfCovered = [](const std::vector<uint32_t>& frame) {
            return int(std::count_if(frame.begin(), frame.end(),
                                     [](uint32_t p) { return gputest::gpuTreeChannel(p, 0) < 128; }));
        };
        EXPECT_GT(halfCovered(want), 200);
        EXPECT_LT(halfCovered(want), 150 * 100 / 4) << "the software mask is the glyphs";
        EXPECT_NEAR(halfCovered(got), halfCovered(want), halfCovered(want) / 5) << "and so is the GPU's";
    }
}

}  // namespace
