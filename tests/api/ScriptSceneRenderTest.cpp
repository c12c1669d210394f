// A scene whose transforms script code sets renders byte for byte like the same scene
// whose timeline places it so. The movie's first frame places its shape symbols with
// matrices and colour transforms; its second places the same symbols plainly, in
// another stacking order, and script code gives them the same transforms through
// Transform, the display properties and the container natives. Both frames are drawn by
// the software renderer into a memory canvas and their bytes compared.
//
// The timeline does not make script objects of its symbols yet, so the test links each
// placed node to a Shape (or, for the movie's root, a Sprite) itself, as the player's
// construction of timeline objects will.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "api/display/DisplayObject.h"
#include "display/list/ButtonTracking.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tests/display/Picture.h"
#include "tests/display/SamplingBound.h"
#include "tests/display/WriterMovies.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SceneSvg.h"
#include "tools/swf/SolidShape.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;
using coreplayer::SObject;

constexpr int kSceneWidth = 200;
constexpr int kSceneHeight = 150;

// The transforms of the timeline's frame, in the movie's 16.16 and twips, chosen to be
// exact in binary so that the script's doubles name the same matrices.
constexpr int32_t kSceneFixedOne = 0x10000;
const sw::Matrix kWideMatrix{kSceneFixedOne * 3 / 2, 0, 0, kSceneFixedOne, 400, 400};
const sw::Matrix kTurnedMatrix{
    kSceneFixedOne * 13 / 16, kSceneFixedOne / 2, -kSceneFixedOne / 2, kSceneFixedOne * 13 / 16, 1800, 1400};
const sw::Matrix kMovedMatrix{kSceneFixedOne, 0, 0, kSceneFixedOne, 1900, 1000};

sw::Shape rectangleShape(uint16_t id, sw::Rgba colour, int32_t width, int32_t height) {
    sw::Shape shape = sw::solidShape(id, colour, 40, sw::Rgba{0, 0, 0, 255});
    shape.path.moveTo(0, 0).lineTo(width, 0).lineTo(width, height).lineTo(0, height).lineTo(0, 0);
    return shape;
}

// A lens of two curves across (-radius, 0) and (radius, 0), outlined.
sw::Shape lensShape(uint16_t id, sw::Rgba colour, int32_t radius) {
    sw::Shape shape = sw::solidShape(id, colour, 50, sw::Rgba{255, 255, 0, 255});
    shape.path.moveTo(-radius, 0).curveTo(0, -radius, radius, 0).curveTo(0, radius, -radius, 0);
    return shape;
}

sw::PlaceObject place(uint16_t id, uint16_t depth, std::optional<sw::Matrix> matrix = std::nullopt,
                      std::optional<sw::ColorTransform> colours = std::nullopt) {
    sw::PlaceObject placement;
    placement.depth = depth;
    placement.characterId = id;
    placement.matrix = matrix ? *matrix : sw::Matrix{};
    placement.colorTransform = colours;
    return placement;
}

sw::RemoveObject removal(uint16_t depth) {
    sw::RemoveObject remove;
    remove.depth = depth;
    return remove;
}

// Frame 1: the timeline's scene. Frame 2: the symbols placed plainly, the lens (2) and
// the blue rectangle (3) at each other's depths.
std::vector<uint8_t> scriptSceneMovie() {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, kSceneWidth * 20, 0, kSceneHeight * 20};
    sw::ColorTransform halfAlphaRedder;
    halfAlphaRedder.multiply[3] = 128;
    halfAlphaRedder.add[0] = 40;
    sw::ColorTransform halfAlpha;
    halfAlpha.multiply[3] = 128;
    movie.frames.push_back(sw::Frame{
        std::nullopt,
        {sw::BackgroundColor{sw::Rgba{0x33, 0x66, 0x99, 255}},
         rectangleShape(1, sw::Rgba{255, 0, 0, 255}, 1600, 1200), lensShape(2, sw::Rgba{0, 200, 0, 200}, 500),
         rectangleShape(3, sw::Rgba{0, 0, 255, 255}, 600, 1400), place(1, 1, kWideMatrix),
         place(2, 2, kTurnedMatrix, halfAlphaRedder), place(3, 3, kMovedMatrix, halfAlpha)}});
    movie.frames.push_back(
        sw::Frame{std::nullopt, {removal(1), removal(2), removal(3), place(1, 1), place(3, 2), place(2, 3)}});
    return sw::writeMovie(movie);
}

class ScriptSceneRenderTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        movie = coreplayer::ScriptPlayer::create(player.get());
        keep(Atom(movie));
        player->rootMovie = movie;
        const std::vector<uint8_t> file = scriptSceneMovie();
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
        player->displayList.updateStageMatrix(Zunder::SRECT{0, kSceneWidth * 20, 0, kSceneHeight * 20},
                                              {0, kSceneWidth, 0, kSceneHeight}, 2,
                                              coreplayer::DisplayList::kExactFit);
        player->displayList.setGPUCompositor(&canvas);
    }
    void TearDown() override {
        player->displayList.setGPUCompositor(nullptr);
        player.reset();
        WorkerWorldTest::TearDown();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }

    std::vector<uint8_t> drawnBytes() {
        player->displayList.render();
        return canvas.canvas.memory;
    }
    SObject* movieRoot() { return movieRootOf(player->displayList); }
    SObject* placedAt(int32_t depth) { return movieRoot()->childAtDepth(depth); }
    Atom scriptObjectOf(SObject* placed, const char* className) {
        return placedScriptObject(*this, *player, placed, className);
    }
    Atom newMatrix(const sw::Matrix& m) {
        auto linear = [&](int32_t fixed) { return number(fixed / double(kSceneFixedOne)); };
        return construct(
            definition("Matrix", "vantor.geom"),
            {linear(m.a), linear(m.b), linear(m.c), linear(m.d), number(m.tx / 20.0), number(m.ty / 20.0)});
    }

    std::unique_ptr<coreplayer::CorePlayer> player;
    coreplayer::ScriptPlayer* movie = nullptr;
    rendertest::MemoryDisplayContext canvas{kSceneWidth, kSceneHeight};
};

TEST_F(ScriptSceneRenderTest, TransformsSetByScriptDrawTheTimelinesSceneByteForByte) {
    const std::vector<uint8_t> byTimeline = drawnBytes();
    movieRoot()->timeline->advance();
    const std::vector<uint8_t> plain = drawnBytes();
    ASSERT_NE(plain, byTimeline) << "the second frame must differ before the script runs";

    const Atom root = scriptObjectOf(movieRoot(), "Sprite");
    const Atom wide = scriptObjectOf(placedAt(1), "Shape");
    const Atom moved = scriptObjectOf(placedAt(2), "Shape");
    const Atom turned = scriptObjectOf(placedAt(3), "Shape");
    call(root, "swapChildren", {moved, turned});
    set(get(wide, "transform"), "matrix", newMatrix(kWideMatrix));
    const Atom turnedTransform = get(turned, "transform");
    set(turnedTransform, "matrix", newMatrix(kTurnedMatrix));
    set(turnedTransform, "colorTransform",
        construct(
            definition("ColorTransform", "vantor.geom"),
            {number(1), number(1), number(1), number(0.5), number(40), number(0), number(0), number(0)}));
    set(moved, "x", number(kMovedMatrix.tx / 20.0));
    set(moved, "y", number(kMovedMatrix.ty / 20.0));
    set(moved, "alpha", number(0.5));

    EXPECT_EQ(drawnBytes(), byTimeline);
}

// The blue rectangle, 600 by 1400 twips with a 40-twip outline, at (1900, 1000) twips:
// its bounds reach 20 twips past each edge, and on a stage of four samples to the
// pixel the minimum edges are cut down and the size taken up to whole pixels.
TEST_F(ScriptSceneRenderTest, PixelBoundsAreTheStageBoundsInWholePixels) {
    const Atom moved = scriptObjectOf(placedAt(3), "Shape");
    const Atom bounds = get(get(moved, "transform"), "pixelBounds");
    auto field = [&](const char* name) { return core->toNumber(get(bounds, name)); };
    EXPECT_DOUBLE_EQ(field("x"), 94);
    EXPECT_DOUBLE_EQ(field("y"), 49);
    EXPECT_DOUBLE_EQ(field("width"), 32);
    EXPECT_DOUBLE_EQ(field("height"), 72);
}

// A SimpleButton whose up state is the red rectangle and whose over and down states are
// the blue one draws only the state its button state shows: red where the red one lies,
// blue where only the blue one does.
TEST_F(ScriptSceneRenderTest, ASimpleButtonDrawsTheObjectOfItsStateOnly) {
    const Atom root = scriptObjectOf(movieRoot(), "Sprite");
    const Atom red = scriptObjectOf(placedAt(1), "Shape");
    const Atom lens = scriptObjectOf(placedAt(2), "Shape");
    const Atom blue = scriptObjectOf(placedAt(3), "Shape");
    for (Atom child : {red, lens, blue}) call(root, "removeChild", {child});
    const Atom button = construct(definition("SimpleButton", "vantor.display"), {red, blue, blue, red});
    call(root, "addChild", {button});
    SObject* node = static_cast<DisplayObject*>(atomObject(button))->sobject();
    constexpr uint32_t kRed = 0xFFFF0000, kBackground = 0xFF336699;
    struct Case {
        uint32_t state;
        bool redShown, blueShown;
    };
    const Case cases[] = {
        {coreplayer::kButtonIdle, true, false}, {coreplayer::kButtonOver, false, true},
        {coreplayer::kButtonDown, false, true}, {coreplayer::kButtonPressedOutside, false, true},
        {coreplayer::kButtonIdle, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "state " << c.state);
        player->setButtonState(node, c.state, false);
        player->displayList.render();
        EXPECT_EQ(canvas.pixel(30, 30) == kRed, c.redShown);
        EXPECT_EQ(canvas.pixel(30, 30) == kBackground, !c.redShown);
        EXPECT_EQ(canvas.pixel(110, 110) != kBackground, c.blueShown);
    }
}

// A Bitmap on the stage at identity draws its BitmapData's pixels: an opaque bitmap
// exactly, a transparent one's clear pixels showing the background and its opaque ones
// their colour; a pixel written afterwards is drawn by the next frame.
TEST_F(ScriptSceneRenderTest, ABitmapDrawsItsBitmapDatasPixelsAtIdentity) {
    const Atom root = scriptObjectOf(movieRoot(), "Sprite");
    for (int32_t depth : {1, 2, 3}) call(root, "removeChild", {scriptObjectOf(placedAt(depth), "Shape")});
    constexpr int32_t kSide = 16, kLeft = 10, kTop = 20, kBackground = 0xFF336699;
    const Atom bitmapDataClass = definition("BitmapData", "vantor.display");
    const Atom opaque = construct(bitmapDataClass, {number(kSide), number(kSide / 2), kFalseAtom});
    const Atom clear = construct(bitmapDataClass, {number(kSide), number(kSide / 2), kTrueAtom, number(0)});
    for (int32_t y = 0; y < kSide / 2; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            call(opaque, "setPixel32",
                 {number(x), number(y),
                  number(0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 32) << 8 | uint32_t(x ^ y))});
            if ((x + y) % 3 == 0) call(clear, "setPixel32", {number(x), number(y), number(0xFFFF8000u)});
        }
    const Atom bitmapClass = definition("Bitmap", "vantor.display");
    const Atom shown = construct(bitmapClass, {opaque});
    set(shown, "x", number(kLeft));
    set(shown, "y", number(kTop));
    const Atom over = construct(bitmapClass, {clear});
    set(over, "x", number(kLeft));
    set(over, "y", number(kTop + 40));
    call(root, "addChild", {shown});
    call(root, "addChild", {over});
    player->displayList.render();
    auto pixelOf = [&](Atom bitmapData, int32_t x, int32_t y) {
        return uint32_t(core->toInt32(call(bitmapData, "getPixel32", {number(x), number(y)})));
    };
    for (int32_t y = 0; y < kSide / 2; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            ASSERT_EQ(canvas.pixel(kLeft + x, kTop + y), pixelOf(opaque, x, y)) << x << ", " << y;
            const uint32_t expected = (x + y) % 3 == 0 ? 0xFFFF8000u : uint32_t(kBackground);
            ASSERT_EQ(canvas.pixel(kLeft + x, kTop + 40 + y), expected) << x << ", " << y;
        }
    EXPECT_EQ(canvas.pixel(kLeft - 1, kTop), uint32_t(kBackground));
    EXPECT_EQ(canvas.pixel(kLeft + kSide, kTop), uint32_t(kBackground));

    call(opaque, "setPixel32", {number(3), number(2), number(0xFF00FF00u)});
    player->displayList.render();
    EXPECT_EQ(canvas.pixel(kLeft + 3, kTop + 2), 0xFF00FF00u);
}

// A Bitmap is drawn as its bounds filled with its pixels, so the node's matrix, colour
// transform and mask apply to it, and it hit-tests as a shape. The opaque bitmap's
// pixels all differ; a case places it, renders and compares a region around it with
// what the stage must show at each pixel.
TEST_F(ScriptSceneRenderTest, ABitmapDrawsThroughItsNodesMatrixColoursAndMask) {
    const Atom root = scriptObjectOf(movieRoot(), "Sprite");
    const Atom redRectangle = scriptObjectOf(placedAt(1), "Shape");
    for (int32_t depth : {2, 3}) call(root, "removeChild", {scriptObjectOf(placedAt(depth), "Shape")});
    set(redRectangle, "visible", kFalseAtom);
    constexpr int32_t kSide = 8, kLeft = 132, kTop = 30;
    constexpr uint32_t kBackground = 0xFF336699;
    const Atom pixels =
        construct(definition("BitmapData", "vantor.display"), {number(kSide), number(kSide), kFalseAtom});
    auto source = [](int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t(0x80 + x * 16) << 16 | uint32_t(y * 32) << 8 | uint32_t(x * 8 + y);
    };
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            call(pixels, "setPixel32", {number(x), number(y), number(source(x, y))});
    const Atom bitmapClass = definition("Bitmap", "vantor.display");
    // The source pixel a stage pixel shows at the given scale, or none outside the bitmap.
    auto sourceAt = [&](int32_t x, int32_t y, int32_t scale) -> std::optional<uint32_t> {
        const int32_t u = x - kLeft, v = y - kTop;
        if (u < 0 || v < 0 || u >= kSide * scale || v >= kSide * scale) return std::nullopt;
        return source(u / scale, v / scale);
    };
    // The red rectangle, widened to (20, 20)-(140, 80) pixels, covers the bitmap's
    // first eight columns when it masks; its outline covers the next and part of the
    // one after, which are not compared.
    constexpr int32_t kMaskRight = 140, kOutlineColumns = 2;
    struct Case {
        const char* name;
        std::function<void(Atom)> setUp;
        // None where the stage's pixel is not compared.
        std::function<std::optional<uint32_t>(int32_t, int32_t)> expected;
    };
    const Case cases[] = {
        {"scaled by two, each pixel a 2x2 block",
         [&](Atom shown) {
             set(shown, "scaleX", number(2));
             set(shown, "scaleY", number(2));
         },
         [&](int32_t x, int32_t y) -> std::optional<uint32_t> {
             return sourceAt(x, y, 2).value_or(kBackground);
         }},
        {"red multiplier 0",
         [&](Atom shown) {
             set(get(shown, "transform"), "colorTransform",
                 construct(definition("ColorTransform", "vantor.geom"), {number(0), number(1), number(1)}));
         },
         [&](int32_t x, int32_t y) -> std::optional<uint32_t> {
             const std::optional<uint32_t> shown = sourceAt(x, y, 1);
             return shown ? *shown & 0xFF00FFFFu : kBackground;
         }},
        {"masked by the red rectangle",
         [&](Atom shown) {
             set(redRectangle, "visible", kTrueAtom);
             set(shown, "mask", redRectangle);
             set(shown, "scaleX", number(2));
         },
         [&](int32_t x, int32_t y) -> std::optional<uint32_t> {
             const int32_t u = x - kLeft, v = y - kTop;
             if (x >= kMaskRight && x < kMaskRight + kOutlineColumns) return std::nullopt;
             if (x >= kMaskRight || u < 0 || v < 0 || u >= 2 * kSide || v >= kSide) return kBackground;
             return source(u / 2, v);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Atom shown = construct(bitmapClass, {pixels});
        set(shown, "x", number(kLeft));
        set(shown, "y", number(kTop));
        c.setUp(shown);
        call(root, "addChild", {shown});
        player->displayList.render();
        for (int32_t y = kTop - 2; y < kTop + 2 * kSide + 2; ++y)
            for (int32_t x = kLeft - 2; x < kLeft + 2 * kSide + 2; ++x)
                if (const std::optional<uint32_t> expected = c.expected(x, y)) {
                    ASSERT_EQ(canvas.pixel(x, y), *expected) << x << ", " << y;
                }
        call(root, "removeChild", {shown});
        set(redRectangle, "visible", kFalseAtom);
    }
}

TEST_F(ScriptSceneRenderTest, ABitmapsBoundsHitTestAsAShape) {
    const Atom root = scriptObjectOf(movieRoot(), "Sprite");
    const Atom shown = construct(definition("Bitmap", "vantor.display"),
                                 {construct(definition("BitmapData", "vantor.display"),
                                            {number(10), number(10), kTrueAtom, number(0)})});
    set(shown, "x", number(150));
    set(shown, "y", number(100));
    call(root, "addChild", {shown});
    player->displayList.render();
    SObject* node = static_cast<DisplayObject*>(atomObject(shown))->sobject();
    auto hits = [&](double x, double y) {
        const Zunder::SPOINT stagePoint{int32_t(x * 20), int32_t(y * 20)};
        return player->displayList.hitTestPoint(stagePoint, false) == node;
    };
    EXPECT_TRUE(hits(155, 105)) << "a clear pixel inside the bounds hits";
    EXPECT_TRUE(hits(150.5, 109.5));
    EXPECT_FALSE(hits(149, 105));
    EXPECT_FALSE(hits(155, 111));
}

// On a stage of anti-aliasing scale 4, a Bitmap snapped to whole pixels rounds half a
// pixel up, even to the left of the origin; an unturned bitmap with alpha drawn
// reduced and smoothed covers whole device pixels, where other reductions fade their
// partly covered border pixels.
TEST_F(ScriptSceneRenderTest, ABitmapSnapsHalvesUpAndAReducedSmoothedOneCoversWholePixels) {
    const Atom root = scriptObjectOf(movieRoot(), "Sprite");
    for (int32_t depth : {1, 2, 3}) call(root, "removeChild", {scriptObjectOf(placedAt(depth), "Shape")});
    constexpr uint32_t kBackground = 0xFF336699, kColour = 0xFFC08020;
    const Atom bitmapDataClass = definition("BitmapData", "vantor.display");
    const Atom bitmapClass = definition("Bitmap", "vantor.display");

    // Snapping: each column a colour of its own, placed half a pixel left of 0.
    const Atom columns = construct(bitmapDataClass, {number(4), number(4), kFalseAtom});
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            call(columns, "setPixel32",
                 {number(x), number(y), number(0xFF000000u | uint32_t(0x40 * x + 0x20) << 16)});
    const Atom snapped = construct(bitmapClass, {columns, text("always")});
    set(snapped, "x", number(-0.5));
    set(snapped, "y", number(10));
    call(root, "addChild", {snapped});
    player->displayList.render();
    EXPECT_EQ(canvas.pixel(0, 11), 0xFF200000u) << "-0.5 snaps to 0, not -1";
    EXPECT_EQ(canvas.pixel(3, 11), 0xFFE00000u);
    EXPECT_EQ(canvas.pixel(4, 11), kBackground);
    call(root, "removeChild", {snapped});

    struct Case {
        const char* name;
        bool transparent, smoothing;
        bool wholePixels;
    } cases[] = {
        {"transparent and smoothed", true, true, true},
        {"transparent, not smoothed", true, false, false},
        {"opaque and smoothed", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Atom pixels = construct(
            bitmapDataClass,
            {number(8), number(8), c.transparent ? kTrueAtom : kFalseAtom, number(double(kColour))});
        const Atom shown =
            construct(bitmapClass, {pixels, text("auto"), c.smoothing ? kTrueAtom : kFalseAtom});
        // 4 x 4 pixels from (10.25, 20.25): device pixels 10 to 14 are touched.
        set(shown, "x", number(10.25));
        set(shown, "y", number(20.25));
        set(shown, "scaleX", number(0.5));
        set(shown, "scaleY", number(0.5));
        call(root, "addChild", {shown});
        player->displayList.render();
        EXPECT_LE(rendertest::channelDifference(canvas.pixel(12, 22), kColour), 1);
        for (const auto& [x, y] :
             {std::pair{10, 22}, std::pair{14, 22}, std::pair{12, 20}, std::pair{12, 24}}) {
            // Smoothed sampling may round a level off; a faded pixel is far off.
            const int off = rendertest::channelDifference(canvas.pixel(x, y), kColour);
            if (c.wholePixels) {
                EXPECT_LE(off, 1) << x << ", " << y;
            } else {
                EXPECT_GT(off, 16) << x << ", " << y;
            }
        }
        EXPECT_EQ(canvas.pixel(9, 22), kBackground);
        EXPECT_EQ(canvas.pixel(15, 22), kBackground);
        call(root, "removeChild", {shown});
    }
}

// A turned and scaled Bitmap, smoothed or not, against the SVG picture of a shape that
// shows the same pixels through the same matrix: within the rasterizer's sampling bound,
// with each 4 x 4 block's centre exact.
TEST_F(ScriptSceneRenderTest, ATurnedBitmapMatchesThePictureOfItsPixels) {
    const Atom root = scriptObjectOf(movieRoot(), "Sprite");
    for (int32_t depth : {1, 2, 3}) call(root, "removeChild", {scriptObjectOf(placedAt(depth), "Shape")});
    constexpr int kWide = 16, kHigh = 12, kBlock = 4;
    auto texelOf = [](int x, int y) {
        const int i = x / kBlock, j = y / kBlock;
        return sw::Rgba{uint8_t(60 + 50 * i), uint8_t(60 + 60 * j), uint8_t(200 - 40 * i - 30 * j), 255};
    };
    auto argb = [](const sw::Rgba& c) {
        return uint32_t(c.alpha) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
    };
    const Atom pixels =
        construct(definition("BitmapData", "vantor.display"), {number(kWide), number(kHigh), kFalseAtom});
    sw::Bitmap bitmap;
    bitmap.id = 1;
    bitmap.width = kWide;
    bitmap.height = kHigh;
    for (int y = 0; y < kHigh; ++y)
        for (int x = 0; x < kWide; ++x) {
            call(pixels, "setPixel32", {number(x), number(y), number(double(argb(texelOf(x, y))))});
            bitmap.pixels.push_back(texelOf(x, y));
        }
    for (bool smoothing : {false, true}) {
        const std::string name = std::string("Bitmap-turned-") + (smoothing ? "smooth" : "point");
        SCOPED_TRACE(name);
        const Atom shown = construct(definition("Bitmap", "vantor.display"),
                                     {pixels, text("never"), smoothing ? kTrueAtom : kFalseAtom});
        set(shown, "rotation", number(30));
        set(shown, "scaleX", number(2.5));
        set(shown, "scaleY", number(2.5));
        set(shown, "x", number(80));
        set(shown, "y", number(30));
        call(root, "addChild", {shown});
        player->displayList.render();
        rendertest::Picture ours{kSceneWidth, kSceneHeight, {}};
        for (int y = 0; y < kSceneHeight; ++y)
            for (int x = 0; x < kSceneWidth; ++x) ours.pixels.push_back(canvas.pixel(x, y));
        rendertest::writePng(ours, std::string(RENDERED_FRAMES_DIR) + "/" + name + ".png");

        // The picture: a shape of the bitmap's bounds filled with its pixels, one pixel
        // 20 twips, placed with the Bitmap's matrix.
        const Atom matrix = get(get(shown, "transform"), "matrix");
        auto fixed = [&](const char* property) {
            return int32_t(std::lround(core->toNumber(get(matrix, property)) * kSceneFixedOne));
        };
        auto twips = [&](const char* property) {
            return int32_t(std::lround(core->toNumber(get(matrix, property)) * 20));
        };
        const sw::Shape shape = rendertest::bitmapRectangleShape(
            2, 1, smoothing ? sw::FillKind::ClippedBitmap : sw::FillKind::ClippedBitmapNotSmoothed, kWide,
            kHigh);
        sw::MovieDescription description;
        description.version = 10;
        description.frameSize = sw::Rect{0, kSceneWidth * 20, 0, kSceneHeight * 20};
        description.frames.push_back(sw::Frame{
            std::nullopt,
            {sw::BackgroundColor{sw::Rgba{0x33, 0x66, 0x99, 255}}, bitmap, shape,
             place(2, 1,
                   sw::Matrix{fixed("a"), fixed("b"), fixed("c"), fixed("d"), twips("tx"), twips("ty")})}});
        const rendertest::Picture svg = rendertest::renderSvg(sw::frameSvgs(description)[0], name);
        ASSERT_FALSE(svg.pixels.empty());
        rendertest::expectWithinSamplingBound(ours, svg, name);
        const double turn = 30 * M_PI / 180, scale = 2.5;
        for (int j = 0; j < kHigh / kBlock; ++j)
            for (int i = 0; i < kWide / kBlock; ++i) {
                const double u = (i + 0.5) * kBlock, v = (j + 0.5) * kBlock;
                const int x = int(80 + scale * (u * std::cos(turn) - v * std::sin(turn)));
                const int y = int(30 + scale * (u * std::sin(turn) + v * std::cos(turn)));
                EXPECT_EQ(ours.at(x, y), argb(texelOf(i * kBlock, j * kBlock))) << "block " << i << "," << j;
                EXPECT_TRUE(rendertest::uniformAround(svg, x, y)) << "block " << i << "," << j;
            }
        call(root, "removeChild", {shown});
    }
}

// What a script draws into a Shape and a Sprite shows on the stage, and a later drawing
// call redraws it without anything else marking the object.
TEST_F(ScriptSceneRenderTest, ShapesAndSpritesShowWhatScriptsDrawIntoTheirGraphics) {
    const Atom root = scriptObjectOf(movieRoot(), "Sprite");
    for (int32_t depth : {1, 2, 3}) call(root, "removeChild", {scriptObjectOf(placedAt(depth), "Shape")});
    constexpr uint32_t kBackground = 0xFF336699;
    const Atom shape = construct(definition("Shape", "vantor.display"));
    const Atom sprite = construct(definition("Sprite", "vantor.display"));
    const Atom shapeGraphics = get(shape, "graphics");
    call(shapeGraphics, "beginFill", {number(0xFF0000), number(1)});
    call(shapeGraphics, "drawRect", {number(10), number(10), number(30), number(20)});
    call(shapeGraphics, "endFill");
    const Atom spriteGraphics = get(sprite, "graphics");
    call(spriteGraphics, "beginFill", {number(0x00FF00), number(1)});
    call(spriteGraphics, "drawCircle", {number(80), number(60), number(15)});
    call(root, "addChild", {shape});
    call(root, "addChild", {sprite});
    player->displayList.render();
    EXPECT_EQ(canvas.pixel(25, 20), 0xFFFF0000u);
    EXPECT_EQ(canvas.pixel(45, 20), kBackground);
    EXPECT_EQ(canvas.pixel(80, 60), 0xFF00FF00u);
    EXPECT_EQ(canvas.pixel(80, 40), kBackground);
    call(shapeGraphics, "clear");
    player->displayList.render();
    EXPECT_EQ(canvas.pixel(25, 20), kBackground);
    EXPECT_EQ(canvas.pixel(80, 60), 0xFF00FF00u);
}

}  // namespace
}  // namespace Quenvar
