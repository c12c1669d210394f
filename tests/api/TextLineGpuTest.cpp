// Text lines through the GPU drawing context on Mesa, against the software frame of the
// same stage: coverage-image runs (small "cff" glyphs) and the glyph engine's runs of
// lines with render settings, drawn from their glyph batches' atlases, land on the
// rasterizer's pixels of runs fitted to whole pixels; outline runs (renderingMode "normal", and
// "cff" runs over 100 device pixels) are meshes whose interiors match; tints, masks and
// filters' layers included. The build is kept across frames and made again when the line
// moves, on the stage or in the layer it is drawn in. Those lines' blocks ask for device
// text as outlines; otherwise the device's glyphs are painted into the line's device
// surface, which the GPU draws as one textured rectangle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/display/DisplayObject.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextLineDisplayObject.h"
#include "api/text/engine/TextLineObject.h"
#include "player/globals/CoreGlobals.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/soft/fills/RColor.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tests/gpu/GpuFrameMovies.h"
#include "text/classic/maravex/SMaravexRenderer.h"
#include "tools/swf/MovieDescription.h"
#include "tools/swf/MovieWriter.h"
#include "vm/runtime/CompatibilityFlags.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;

// The block's scaling mode that draws device text as outlines.
constexpr uint32_t kGpuLineDeviceTextAsOutlines = 3;
constexpr int kGpuLineStageWidth = 320;
constexpr int kGpuLineStageHeight = 120;

std::vector<uint8_t> gpuLineMovie() {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, kGpuLineStageWidth * 20, 0, kGpuLineStageHeight * 20};
    movie.frames.push_back(sw::Frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}}});
    return sw::writeMovie(movie);
}

class TextLineGpuTest : public PlayerStageWorld<> {
protected:
    void beforeStage() override {
        globals.init();
        player->attachGlobals(globals);
        loadRootMovie(*this, *player, gpuLineMovie());
        player->displayList.updateStageMatrix(
            Zunder::SRECT{0, kGpuLineStageWidth * 20, 0, kGpuLineStageHeight * 20},
            {0, kGpuLineStageWidth, 0, kGpuLineStageHeight}, 2, coreplayer::DisplayList::kExactFit);
        player->displayList.setGPUCompositor(&screen);
        world = std::make_unique<gputest::MesaLayerWorld>(kGpuLineStageWidth, kGpuLineStageHeight);
        if (world->ready) compositor = std::make_unique<gputest::GpuTreeCompositor>(*world);
    }
    void TearDown() override {
        player->displayList.setGPUCompositor(nullptr);
        PlayerStageWorld::TearDown();
        compositor.reset();
        world.reset();
        globals.shutdown();
    }
    Atom engine(const char* name, const std::vector<Atom>& args = {}) {
        return keep(construct(definition(name, "vantor.text.engine"), args));
    }
    // A line of `words` in the device's Verdana (DejaVu Sans here), its baseline at y 80;
    // drawn as outlines unless `deviceGlyphs`.
    Atom placedLine(const char* words, double size, const char* renderingMode, uint32_t colour,
                    const char* cffHinting = nullptr, bool deviceGlyphs = false) {
        const Atom description = engine("FontDescription", {text("Verdana")});
        set(description, "renderingMode", text(renderingMode));
        if (cffHinting) set(description, "cffHinting", text(cffHinting));
        const Atom format = engine("ElementFormat", {description, number(size)});
        set(format, "color", number(colour));
        const Atom block = engine("TextBlock", {engine("TextElement", {text(words), format})});
        if (!deviceGlyphs)
            static_cast<TextBlockObject*>(atomObject(block))->scalingMode = kGpuLineDeviceTextAsOutlines;
        const Atom line = keep(call(block, "createTextLine", {kNullObjectAtom, number(1000)}));
        EXPECT_NE(line, kNullObjectAtom);
        if (line == kNullObjectAtom) return line;
        set(line, "x", number(6.25));
        set(line, "y", number(80));
        call(stage, "addChild", {line});
        return line;
    }
    coreplayer::TextLineDisplayObject* nodeOf(Atom line) {
        return dynamic_cast<coreplayer::TextLineDisplayObject*>(
            static_cast<DisplayObject*>(atomObject(line))->sobject());
    }
    // RGB words, rows top first.
    std::vector<uint32_t> softwareFrame() {
        player->displayList.setGPUCompositor(&screen);
        player->displayList.invalidateAll();
        player->displayList.render();
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kGpuLineStageHeight; ++y)
            for (int x = 0; x < kGpuLineStageWidth; ++x) pixels.push_back(screen.pixel(x, y) & 0xFFFFFF);
        return pixels;
    }
    std::vector<uint32_t> gpuFrame() {
        player->displayList.setGPUCompositor(compositor.get());
        player->displayList.invalidateAll();
        player->displayList.render();
        std::vector<uint32_t> pixels = world->read();
        for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
        return pixels;
    }
    // The stage drawn by the rasterizer and then through the GPU, compared where the
    // software frame is smooth; `software` receives the software frame.
    gputest::GpuFrameComparison bothRoads(std::vector<uint32_t>* software = nullptr) {
        const std::vector<uint32_t> want = softwareFrame();
        const std::vector<uint32_t> got = gpuFrame();
        if (software) *software = want;
        return gputest::compareWhereSmooth(want, got, kGpuLineStageWidth, kGpuLineStageHeight);
    }
    // A filter list of one colour matrix that exchanges red and blue: one pass, drawn
    // straight from the layer.
    Atom redAndBlueExchanged() {
        const Atom matrix = keep(construct(definition("Array")));
        for (double value : {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0})
            call(matrix, "push", {number(value)});
        const Atom filters = keep(construct(definition("Array")));
        call(filters, "push", {keep(construct(definition("ColorMatrixFilter", "vantor.filters"), {matrix}))});
        return filters;
    }
    // The glyph engine's batch among the line's fills, null when the line has none.
    textclassic::MaravexGlyphBatch* engineBatchOf(Atom line) {
        for (const render::RColor* fill = nodeOf(line)->colorList; fill; fill = fill->nextInShape)
            if (auto* batch = dynamic_cast<textclassic::MaravexGlyphBatch*>(fill->glyphBatch())) return batch;
        return nullptr;
    }
    static int inked(const std::vector<uint32_t>& frame) {
        return int(
            std::count_if(frame.begin(), frame.end(), [](uint32_t pixel) { return pixel != 0xFFFFFF; }));
    }

    coreplayer::CoreGlobals globals;
    rendertest::MemoryDisplayContext screen{kGpuLineStageWidth, kGpuLineStageHeight};
    std::unique_ptr<gputest::MesaLayerWorld> world;
    std::unique_ptr<gputest::GpuTreeCompositor> compositor;
};

// The device's glyphs are painted into the line's device surface and drawn from it: the
// GPU frame matches the software frame (which draws them straight into the stage) where
// that is smooth, translucent or not, and the surface is kept across frames while its
// size holds; a move of half a pixel paints it again at its new place.
TEST_F(TextLineGpuTest, DeviceGlyphsAreDrawnFromTheDeviceSurfaceOnMesa) {
    if (!compositor) GTEST_SKIP() << "no headless EGL context";
    for (double alpha : {1.0, 0.5}) {
        SCOPED_TRACE(alpha);
        const Atom line = placedLine("Device glyphs: AVATAR", 24, "cff", 0x2040C0, nullptr, true);
        ASSERT_NE(line, kNullObjectAtom);
        set(line, "alpha", number(alpha));
        const std::vector<uint32_t> software = softwareFrame();
        const std::vector<uint32_t> drawn = gpuFrame();
        coreplayer::TextLineDisplayObject* node = nodeOf(line);
        EXPECT_EQ(node->lastDevicePassRoad(), coreplayer::DevicePassRoad::kSurface);
        ASSERT_NE(node->deviceSurface(), nullptr);
        EXPECT_GT(inked(software), 800);
        EXPECT_LE(gputest::worstChannelDifference(software, drawn), 3);
        EXPECT_EQ(node->colorList, nullptr) << "no outline runs";
        const render::Canvas* kept = node->deviceSurface();
        gpuFrame();
        EXPECT_EQ(node->deviceSurface(), kept);
        set(line, "x", number(40.5));
        const std::vector<uint32_t> movedSoftware = softwareFrame();
        EXPECT_LE(gputest::worstChannelDifference(movedSoftware, gpuFrame()), 3);
        EXPECT_NE(movedSoftware, software);
        call(stage, "removeChild", {line});
    }
}

// The glyph images are the rasterizer's own, at its pixels: the GPU frame differs only
// by the blend's arithmetic (the rasterizer scales coverage by 1/256, the GPU by 1/255;
// measured: 3), edges included, translucent or not.
TEST_F(TextLineGpuTest, CoverageImageRunsLandOnTheSoftwareFramesPixelsOnMesa) {
    if (!compositor) GTEST_SKIP() << "no headless EGL context";
    struct Case {
        const char* name;
        double alpha;
    };
    for (const Case& c : {Case{"opaque", 1.0}, Case{"translucent", 0.5}}) {
        SCOPED_TRACE(c.name);
        const Atom line = placedLine("Glyph images: AVATAR", 24, "cff", 0x2040C0);
        ASSERT_NE(line, kNullObjectAtom);
        set(line, "alpha", number(c.alpha));
        const std::vector<uint32_t> want = softwareFrame();
        const std::vector<uint32_t> got = gpuFrame();
        EXPECT_GT(inked(want), 800);
        EXPECT_LE(gputest::worstChannelDifference(want, got), 3);
        int grey = 0;
        for (const render::RColor* fill = nodeOf(line)->colorList; fill; fill = fill->nextInShape)
            grey += fill->kind == render::RColor::kGreyGlyphs;
        EXPECT_EQ(grey, 1) << "the GPU drew the line's glyph batch";
        call(stage, "removeChild", {line});
    }
}

// Both anti-aliased roads fit every run to whole pixels on the GPU: a run without
// hinting is drawn there as the software frame draws it with "horizontalStem" hinting.
// Lines with render settings (content of the first versions) take the glyph engine on
// both roads, its images drawn from its glyph fill's atlas; the others the raster glyphs.
TEST_F(TextLineGpuTest, GpuRunsAreFittedAsHorizontalStemRunsOnMesa) {
    if (!compositor) GTEST_SKIP() << "no headless EGL context";
    CompatibilityFlags* const saved = core->defaultCompatibilityFlags;
    struct Case {
        bool renderSettings;
        const char* hinting;
        double alpha;
    };
    for (const Case& c : {Case{true, "horizontalStem", 1.0}, Case{true, "none", 1.0}, Case{true, "none", 0.5},
                          Case{false, "none", 1.0}}) {
        SCOPED_TRACE(std::string(c.renderSettings ? "glyph engine, " : "raster glyphs, ") + c.hinting +
                     (c.alpha < 1 ? ", translucent" : ""));
        if (c.renderSettings) core->defaultCompatibilityFlags = CompatibilityFlags::create(core->gc, 1);
        const Atom fitted = placedLine("Engine glyphs: AVATAR", 24, "cff", 0x2040C0, "horizontalStem");
        const Atom line = placedLine("Engine glyphs: AVATAR", 24, "cff", 0x2040C0, c.hinting);
        core->defaultCompatibilityFlags = saved;
        ASSERT_NE(fitted, kNullObjectAtom);
        ASSERT_NE(line, kNullObjectAtom);
        ASSERT_EQ(static_cast<TextLineObject*>(atomObject(line))->useRenderSettings(), c.renderSettings);
        // Off the pixel grid, where fitting moves the glyphs.
        for (const Atom each : {fitted, line}) {
            set(each, "alpha", number(c.alpha));
            set(each, "y", number(80.4));
        }
        call(stage, "removeChild", {line});
        const std::vector<uint32_t> want = softwareFrame();
        call(stage, "removeChild", {fitted});
        call(stage, "addChild", {line});
        const std::vector<uint32_t> got = gpuFrame();
        EXPECT_GT(inked(want), 800);
        EXPECT_LE(gputest::worstChannelDifference(want, got), 3);
        EXPECT_EQ(engineBatchOf(line) != nullptr, c.renderSettings) << "the GPU drew the engine's glyph fill";
        call(stage, "removeChild", {line});
    }
}

// Outline runs are tessellated meshes: their interiors match the software frame within
// one unit of rounding (edges are sampled differently by the two).
TEST_F(TextLineGpuTest, OutlineRunsMatchTheSoftwareFrameInsideTheGlyphsOnMesa) {
    if (!compositor) GTEST_SKIP() << "no headless EGL context";
    struct Case {
        const char* name;
        double size;
        const char* renderingMode;
        double alpha;
    };
    for (const Case& c :
         {Case{"normal rendering", 64, "normal", 1.0}, Case{"cff over 100 device pixels", 104, "cff", 1.0},
          Case{"translucent", 64, "normal", 0.6}}) {
        SCOPED_TRACE(c.name);
        const Atom line = placedLine("HIxo", c.size, c.renderingMode, 0xC02020);
        ASSERT_NE(line, kNullObjectAtom);
        set(line, "alpha", number(c.alpha));
        const gputest::GpuFrameComparison result = bothRoads();
        EXPECT_LE(result.worst, 1);
        EXPECT_GE(result.coloured, 600) << "the glyph interiors are compared";
        const auto* outlines = static_cast<const render::ShapeMeshGroup*>(nodeOf(line)->gpuOutlines());
        ASSERT_NE(outlines, nullptr);
        EXPECT_EQ(outlines->meshes().size(), 1u) << "one run, one mesh";
        call(stage, "removeChild", {line});
    }
}

// A frame that changes nothing draws the meshes already built; moving the line builds
// them again at the new place.
TEST_F(TextLineGpuTest, TheBuildIsKeptUntilTheLineMovesOnMesa) {
    if (!compositor) GTEST_SKIP() << "no headless EGL context";
    const Atom line = placedLine("HIxo", 64, "normal", 0x208020);
    ASSERT_NE(line, kNullObjectAtom);
    const std::vector<uint32_t> first = gpuFrame();
    coreplayer::TextLineDisplayObject* node = nodeOf(line);
    const render::MeshCacheEntry* built = node->gpuOutlines();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(gpuFrame(), first);
    EXPECT_EQ(node->gpuOutlines(), built);
    set(line, "x", number(40));
    const std::vector<uint32_t> moved = gpuFrame();
    EXPECT_NE(moved, first);
    const std::vector<uint32_t> want = softwareFrame();
    const gputest::GpuFrameComparison result =
        gputest::compareWhereSmooth(want, moved, kGpuLineStageWidth, kGpuLineStageHeight);
    EXPECT_LE(result.worst, 1);
    EXPECT_GE(result.coloured, 600);
}

// A line that masks a shape clips it by its glyphs' outlines (coverage images cannot
// write a clip level): the shape shows inside the glyphs as on the software road.
TEST_F(TextLineGpuTest, ALineMasksAShapeByItsGlyphsOnMesa) {
    if (!compositor) GTEST_SKIP() << "no headless EGL context";
    const Atom line = placedLine("HIxo", 64, "cff", 0x000000);
    ASSERT_NE(line, kNullObjectAtom);
    const Atom shape = keep(construct(definition("Shape", "vantor.display")));
    const Atom graphics = get(shape, "graphics");
    call(graphics, "beginFill", {number(0xC02020)});
    call(graphics, "drawRect",
         {number(0), number(0), number(kGpuLineStageWidth), number(kGpuLineStageHeight)});
    call(stage, "addChild", {shape});
    set(shape, "mask", line);
    std::vector<uint32_t> want;
    const gputest::GpuFrameComparison result = bothRoads(&want);
    EXPECT_LE(result.worst, 1);
    EXPECT_GE(result.coloured, 600) << "the shape shows inside the glyphs";
    EXPECT_LT(inked(want), kGpuLineStageWidth * kGpuLineStageHeight / 4) << "and only there";
}

// The raster runs' images are placed for the matrix they were built with: a draw through
// another matrix (a filter's layer moves it without the display list knowing) places
// them again, at the pixels of that matrix.
TEST_F(TextLineGpuTest, ADrawThroughAnotherMatrixPlacesTheImagesAgainOnMesa) {
    if (!compositor) GTEST_SKIP() << "no headless EGL context";
    const Atom line = placedLine("Glyph images", 24, "cff", 0x000000);
    ASSERT_NE(line, kNullObjectAtom);
    gpuFrame();
    coreplayer::TextLineDisplayObject* node = nodeOf(line);
    render::GLDrawContext& gpu = *world->context;
    const int32_t scale = int32_t(gpu.coordinateScale);
    auto drawnAt = [&](int32_t shift) {
        const Zunder::SRECT whole{0, kGpuLineStageWidth, 0, kGpuLineStageHeight};
        EXPECT_TRUE(gpu.beginRenderCleared(world->screen.get(), &whole, 1, 0xFFFFFFFF));
        render::DrawState state;
        Zunder::MATRIX stage = player->displayList.stageMatrix, own = node->matrix;
        Zunder::MATRIX::concat(own, stage, state.matrix);
        state.matrix.tx += shift * scale;
        EXPECT_TRUE(node->drawWithGPU(gpu, state));
        gpu.endRender(world->screen.get());
        std::vector<uint32_t> pixels = world->read();
        for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
        return pixels;
    };
    const std::vector<uint32_t> here = drawnAt(0), moved = drawnAt(40);
    ASSERT_GT(inked(here), 300);
    int differing = 0;
    for (int y = 0; y < kGpuLineStageHeight; ++y)
        for (int x = 0; x + 40 < kGpuLineStageWidth; ++x)
            differing +=
                here[size_t(y) * kGpuLineStageWidth + x] != moved[size_t(y) * kGpuLineStageWidth + x + 40];
    EXPECT_EQ(differing, 0) << "the same pixels, 40 to the right";
}

// A tint reaches the raster runs' colours as they are built and the outline meshes as
// they are drawn; a filter draws the line into a layer of its own at another origin (the
// build of the unfiltered frame before is not drawn there). Either way the GPU frame is
// the software frame but for the blend's rounding, and the filter's passes round once
// more.
TEST_F(TextLineGpuTest, ATintedOrFilteredLineMatchesTheSoftwareFrameOnMesa) {
    if (!compositor) GTEST_SKIP() << "no headless EGL context";
    struct Case {
        const char* name;
        bool images, tinted, filtered;
    };
    for (const Case& c :
         {Case{"tinted coverage images", true, true, false}, Case{"tinted outlines", false, true, false},
          Case{"coverage images through a filter", true, false, true},
          Case{"outlines through a filter", false, false, true}}) {
        SCOPED_TRACE(c.name);
        const Atom line = c.images ? placedLine("Glyph images: AVATAR", 24, "cff", 0x2040C0)
                                   : placedLine("HIxo", 64, "normal", 0x2040C0);
        ASSERT_NE(line, kNullObjectAtom);
        const std::vector<uint32_t> plain = gpuFrame();
        if (c.tinted) {
            const Atom tint = keep(construct(definition("ColorTransform", "vantor.geom"),
                                             {number(0.5), number(1), number(1), number(0.625), number(0),
                                              number(0), number(100), number(0)}));
            set(get(line, "transform"), "colorTransform", tint);
        }
        if (c.filtered) {
            set(line, "filters", redAndBlueExchanged());
        }
        const std::vector<uint32_t> got = gpuFrame();
        const std::vector<uint32_t> want = softwareFrame();
        EXPECT_NE(got, plain);
        EXPECT_GT(inked(want), 800);
        const gputest::GpuFrameComparison result =
            gputest::compareWhereSmooth(want, got, kGpuLineStageWidth, kGpuLineStageHeight);
        EXPECT_LE(result.worst, 1);
        // Coverage images are the rasterizer's own, edges included; meshes' edges are
        // sampled otherwise.
        if (c.images) {
            EXPECT_LE(gputest::worstChannelDifference(want, got), 3) << "edges agree too";
        }
        call(stage, "removeChild", {line});
    }
}

// Rotated, stretched and upside-down lines: the coverage images are rendered through the
// line's matrix at pens it places, and the meshes are drawn through it; both land where
// the software frame has them.
TEST_F(TextLineGpuTest, ATransformedLineMatchesTheSoftwareFrameOnMesa) {
    if (!compositor) GTEST_SKIP() << "no headless EGL context";
    struct Case {
        const char* name;
        bool images;
        double rotation, scaleX, scaleY, x, y;
    };
    for (const Case& c : {Case{"rotated coverage images", true, 20, 1, 1, 6.25, 80},
                          Case{"rotated outlines", false, 20, 1, 1, 6.25, 80},
                          Case{"stretched coverage images", true, 0, 1.7, 0.6, 6.25, 80},
                          Case{"stretched outlines", false, 0, 1.7, 0.6, 6.25, 80},
                          Case{"upside-down coverage images", true, 180, 1, 1, 300, 60}}) {
        SCOPED_TRACE(c.name);
        const Atom line = c.images ? placedLine("Glyph images: AVATAR", 24, "cff", 0x2040C0)
                                   : placedLine("HIxo", 48, "normal", 0x2040C0);
        ASSERT_NE(line, kNullObjectAtom);
        set(line, "rotation", number(c.rotation));
        set(line, "scaleX", number(c.scaleX));
        set(line, "scaleY", number(c.scaleY));
        set(line, "x", number(c.x));
        set(line, "y", number(c.y));
        const std::vector<uint32_t> want = softwareFrame();
        const std::vector<uint32_t> got = gpuFrame();
        EXPECT_GT(inked(want), 800);
        if (c.images) {
            EXPECT_LE(gputest::worstChannelDifference(want, got), 3);
        } else {
            const gputest::GpuFrameComparison result =
                gputest::compareWhereSmooth(want, got, kGpuLineStageWidth, kGpuLineStageHeight);
            EXPECT_LE(result.worst, 1);
            EXPECT_GE(result.coloured, 200) << "the glyph interiors are compared";
        }
        call(stage, "removeChild", {line});
    }
}

// Inside a filtered sprite the line is drawn in the sprite's layer, whose origin follows
// the sprite's pixels: a sibling that grows the layer to the left moves the line in the
// layer though the line itself did not move, and its images are placed again there.
TEST_F(TextLineGpuTest, ALineInAFilteredSpriteFollowsItsLayerOnMesa) {
    if (!compositor) GTEST_SKIP() << "no headless EGL context";
    for (bool deviceGlyphs : {false, true}) {
        SCOPED_TRACE(deviceGlyphs ? "device glyphs" : "outlines");
        const Atom sprite = keep(construct(definition("Sprite", "vantor.display")));
        call(stage, "addChild", {sprite});
        const Atom line = placedLine("Glyph images: AVATAR", 24, "cff", 0x2040C0, nullptr, deviceGlyphs);
        ASSERT_NE(line, kNullObjectAtom);
        call(sprite, "addChild", {line});
        set(line, "x", number(100));
        const Atom shape = keep(construct(definition("Shape", "vantor.display")));
        const Atom graphics = get(shape, "graphics");
        call(graphics, "beginFill", {number(0x20A020)});
        call(graphics, "drawRect", {number(0), number(0), number(10), number(10)});
        set(shape, "x", number(150));
        set(shape, "y", number(20));
        call(sprite, "addChild", {shape});
        set(sprite, "filters", redAndBlueExchanged());
        gpuFrame();
        set(shape, "x", number(20));
        const std::vector<uint32_t> got = gpuFrame();
        const std::vector<uint32_t> want = softwareFrame();
        EXPECT_GT(inked(want), 800);
        EXPECT_LE(gputest::worstChannelDifference(want, got), 3);
        call(stage, "removeChild", {sprite});
    }
}

}  // namespace
}  // namespace Quenvar
