// Scroll rectangles, opaque backgrounds, fades and pixel copies on the stage: a scroll
// rectangle shows the content moved by its origin and clipped to its size, drawn
// directly or through a cached surface; a cached container whose scroll origin moves
// by whole pixels moves its kept pixels and paints only the uncovered strips; an
// opaque background fills the object's pixel bounds under its content; a fade is
// applied when compositing; whole-pixel surfaces and Bitmaps are copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/display/DisplayObject.h"
#include "display/draw/CachedSurface.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "tests/api/FilterStageWorld.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;

constexpr int32_t kGeometryStageWidth = FilterStageWorld::kStageWidth;
constexpr int32_t kGeometryStageHeight = FilterStageWorld::kStageHeight;

// A blue square and a translucent yellow bar crossing it, in the middle of the stage:
// every scroll rectangle below cuts through both.
std::vector<uint8_t> geometrySceneMovie() {
    constexpr int32_t kUnit = 0x10000;
    sw::Shape square = sw::solidShape(1, sw::Rgba{20, 40, 220, 255}, 20, sw::Rgba{0, 0, 0, 255});
    square.path.moveTo(0, 0).lineTo(300, 0).lineTo(300, 300).lineTo(0, 300).lineTo(0, 0);
    sw::Shape bar = sw::solidShape(2, sw::Rgba{250, 220, 0, 150}, 0, sw::Rgba{0, 0, 0, 0});
    bar.path.moveTo(0, 0).lineTo(500, 0).lineTo(500, 90).lineTo(0, 90).lineTo(0, 0);
    sw::PlaceObject first;
    first.depth = 1;
    first.characterId = 1;
    first.matrix = sw::Matrix{kUnit, 0, 0, kUnit, 300, 200};
    sw::PlaceObject second;
    second.depth = 2;
    second.characterId = 2;
    second.matrix = sw::Matrix{kUnit, 0, 0, kUnit, 210, 330};
    sw::MovieDescription movie;
    movie.version = 16;
    movie.frameSize = sw::Rect{0, kGeometryStageWidth * 20, 0, kGeometryStageHeight * 20};
    movie.frames.push_back(sw::Frame{
        std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, square, bar, first, second}});
    return sw::writeMovie(movie);
}

struct GeometryRect {
    int32_t x, y, width, height;
};

class SurfaceGeometryTest : public FilterStageWorld {
protected:
    std::vector<uint8_t> movieFile() override { return geometrySceneMovie(); }
    Atom scene() {
        if (!m_scene)
            m_scene = keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "Sprite"));
        return m_scene;
    }
    coreplayer::SObject* sceneNode() { return movieRootOf(player->displayList); }
    coreplayer::CachedSurface* surface() { return sceneNode()->aux().cachedSurface; }
    Atom rectangle(const GeometryRect& r) {
        return keep(construct(definition("Rectangle", "vantor.geom"),
                              {number(r.x), number(r.y), number(r.width), number(r.height)}));
    }
    // What a scroll rectangle over the stage-origin scene shows: the plain frame moved by
    // the rectangle's origin, inside the rectangle's size, transparent elsewhere.
    static std::vector<uint32_t> scrolledView(const std::vector<uint32_t>& plain, const GeometryRect& r) {
        std::vector<uint32_t> view(plain.size(), 0);
        for (int32_t y = 0; y < std::min(r.height, kGeometryStageHeight); ++y)
            for (int32_t x = 0; x < std::min(r.width, kGeometryStageWidth); ++x) {
                const int32_t fromX = x + r.x, fromY = y + r.y;
                if (fromX < 0 || fromY < 0 || fromX >= kGeometryStageWidth || fromY >= kGeometryStageHeight)
                    continue;
                view[size_t(y) * kGeometryStageWidth + x] =
                    plain[size_t(fromY) * kGeometryStageWidth + fromX];
            }
        return view;
    }
    static std::string differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        std::string out;
        int shown = 0;
        for (size_t i = 0; i < a.size() && shown < 12; ++i)
            if (a[i] != b[i]) {
                char line[96];
                std::snprintf(line, sizeof line, " (%d,%d) %08x/%08x", int(i % kGeometryStageWidth),
                              int(i / kGeometryStageWidth), a[i], b[i]);
                out += line;
                ++shown;
            }
        return out;
    }
    // The largest difference of one channel between two frames.
    static int32_t worstChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int32_t worst = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst,
                                 std::abs(int32_t((a[i] >> shift) & 0xFF) - int32_t((b[i] >> shift) & 0xFF)));
        return worst;
    }
    uint32_t pixel(const std::vector<uint32_t>& frame, int32_t x, int32_t y) {
        return frame[size_t(y) * kGeometryStageWidth + x];
    }

private:
    Atom m_scene = 0;
};

// Drawn directly and through a cached surface, a scroll rectangle gives the same
// frame: the content moved by the origin and cut to the size.
TEST_F(SurfaceGeometryTest, AScrollRectangleMovesAndClipsTheContent) {
    const std::vector<uint32_t> plain = wholeFrame();
    const GeometryRect cases[] = {{0, 0, 30, 20}, {10, 5, 30, 20}, {-4, -3, 20, 40}, {12, 14, 0, 10}};
    for (bool cached : {false, true}) {
        set(scene(), "cacheAsBitmap", cached ? kTrueAtom : kFalseAtom);
        for (const GeometryRect& r : cases) {
            SCOPED_TRACE(testing::Message() << (cached ? "cached " : "direct ") << r.x << "," << r.y << " "
                                            << r.width << "x" << r.height);
            set(scene(), "scrollRect", rectangle(r));
            const std::vector<uint32_t> expected = scrolledView(plain, r);
            EXPECT_EQ(nextFrame(), expected);
            EXPECT_EQ(wholeFrame(), expected) << "the changed area covered the old and new view";
        }
    }
    set(scene(), "scrollRect", kNullObjectAtom);
    set(scene(), "cacheAsBitmap", kFalseAtom);
    EXPECT_EQ(nextFrame(), plain);
}

// The pointer finds what the scroll rectangle shows where it shows it, and nothing that
// it cuts off.
TEST_F(SurfaceGeometryTest, HitTestsSeeTheScrolledContent) {
    auto hits = [&](int32_t x, int32_t y) {
        return call(scene(), "hitTestPoint", {number(x), number(y), kTrueAtom}) == kTrueAtom;
    };
    EXPECT_TRUE(hits(33, 18)) << "the bar, unscrolled";
    EXPECT_FALSE(hits(2, 12));
    set(scene(), "scrollRect", rectangle({10, 5, 30, 20}));
    nextFrame();
    EXPECT_TRUE(hits(2, 12)) << "the bar's left end at (12, 17) moved by the origin";
    EXPECT_TRUE(hits(14, 12)) << "the square at (24, 17)";
    EXPECT_FALSE(hits(33, 18)) << "where the bar was, outside the rectangle's width";
    set(scene(), "scrollRect", rectangle({10, 5, 12, 20}));
    nextFrame();
    EXPECT_TRUE(hits(2, 12));
    EXPECT_FALSE(hits(14, 12)) << "cut off by a narrower rectangle";
}

// A new scroll origin of a cached container moves the kept pixels: only the uncovered
// strips are painted, and the frame is the one drawn without the surface.
TEST_F(SurfaceGeometryTest, ScrollingACachedContainerMovesItsPixels) {
    const std::vector<uint32_t> plain = wholeFrame();
    set(scene(), "cacheAsBitmap", kTrueAtom);
    set(scene(), "scrollRect", rectangle({10, 5, 30, 20}));
    nextFrame();
    coreplayer::CachedSurface* cached = surface();
    ASSERT_NE(cached, nullptr);
    const uint32_t paints = cached->paintCount;
    const GeometryRect steps[] = {{13, 5, 30, 20}, {13, 2, 30, 20}, {9, 8, 30, 20}, {40, 8, 30, 20}};
    uint32_t scrolls = cached->scrollPaintCount;
    for (const GeometryRect& r : steps) {
        SCOPED_TRACE(testing::Message() << "to " << r.x << "," << r.y);
        set(scene(), "scrollRect", rectangle(r));
        const std::vector<uint32_t> frame = nextFrame();
        EXPECT_EQ(frame, scrolledView(plain, r)) << differences(frame, scrolledView(plain, r));
        const bool wholeCanvasAway = r.x == 40;
        EXPECT_EQ(cached->paintCount, paints + (wholeCanvasAway ? 1 : 0)) << "kept pixels, no whole paint";
        EXPECT_EQ(cached->scrollPaintCount, scrolls + (wholeCanvasAway ? 0 : 1));
        scrolls = cached->scrollPaintCount;
    }
    set(scene(), "scrollRect", rectangle({9, 8, 31, 20}));
    const uint32_t before = cached->paintCount;
    EXPECT_EQ(nextFrame(), scrolledView(plain, {9, 8, 31, 20}));
    EXPECT_EQ(cached->paintCount, before + 1) << "a new size paints the whole surface";
}

// The background fills the content's pixel bounds under the content, the same drawn
// directly or through a surface; with a scroll rectangle it fills the rectangle.
TEST_F(SurfaceGeometryTest, AnOpaqueBackgroundFillsTheBoundsUnderTheContent) {
    const std::vector<uint32_t> plain = wholeFrame();
    set(scene(), "opaqueBackground", number(0x3366CC));
    const std::vector<uint32_t> direct = nextFrame();
    EXPECT_EQ(wholeFrame(), direct);
    // The square spans pixels 14.5..30.5 across and 9.5..25.5 down (outline included), the
    // bar 10.5..35.5 across and 16.5..21 down.
    EXPECT_EQ(pixel(direct, 12, 12), 0xFF3366CCu) << "inside the bounds, outside every shape";
    EXPECT_EQ(pixel(direct, 34, 24), 0xFF3366CCu);
    EXPECT_EQ(pixel(direct, 9, 12), 0u) << "left of the bounds";
    EXPECT_EQ(pixel(direct, 20, 30), 0u) << "below the bounds";
    EXPECT_EQ(pixel(direct, 20, 12), pixel(plain, 20, 12)) << "the opaque square covers it";
    EXPECT_NE(pixel(direct, 33, 18), pixel(plain, 33, 18)) << "the translucent bar lies over it";

    // Through a surface the content is blended onto the painted background, directly in
    // the same pass: edge pixels may differ by rounding.
    set(scene(), "cacheAsBitmap", kTrueAtom);
    const std::vector<uint32_t> cachedFrame = nextFrame();
    EXPECT_LE(worstChannelDifference(cachedFrame, direct), 1) << differences(cachedFrame, direct);
    EXPECT_EQ(pixel(cachedFrame, 12, 12), 0xFF3366CCu);
    EXPECT_EQ(pixel(cachedFrame, 9, 12), 0u);

    set(scene(), "scrollRect", rectangle({-2, -2, 50, 40}));
    const std::vector<uint32_t> scrolled = nextFrame();
    EXPECT_EQ(pixel(scrolled, 1, 1), 0xFF3366CCu) << "the whole rectangle is filled";
    EXPECT_EQ(pixel(scrolled, 49, 39), 0xFF3366CCu);
    EXPECT_EQ(pixel(scrolled, 50, 20), 0u);
    set(scene(), "cacheAsBitmap", kFalseAtom);
    const std::vector<uint32_t> scrolledDirect = nextFrame();
    EXPECT_LE(worstChannelDifference(scrolledDirect, scrolled), 1) << differences(scrolledDirect, scrolled);
}

// Turned, the background is the content's rectangle turned with it, not the pixel box
// around it; through a surface the object is then drawn directly.
TEST_F(SurfaceGeometryTest, ATurnedBackgroundTurnsWithTheContent) {
    set(scene(), "x", number(20));
    set(scene(), "rotation", number(45));
    const std::vector<uint32_t> plain = wholeFrame();
    set(scene(), "opaqueBackground", number(0x3366CC));
    const std::vector<uint32_t> direct = wholeFrame();
    int32_t covered = 0, background = 0;
    for (size_t i = 0; i < direct.size(); ++i) {
        covered += direct[i] != 0;
        background += direct[i] == 0xFF3366CCu;
    }
    // The content's rectangle is about 21 x 16 pixels (336), the square 16 x 16 of it;
    // the box around it turned by 45 degrees is about 26 x 26.
    EXPECT_GT(background, 40) << "the strip right of the square, less the bar";
    EXPECT_LT(covered, 460) << "no more than the turned rectangle and its edge pixels";
    EXPECT_EQ(pixel(direct, 13, 18), 0u) << "a corner of the box, outside the turned rectangle";
    set(scene(), "cacheAsBitmap", kTrueAtom);
    EXPECT_EQ(nextFrame(), direct);
    EXPECT_NE(direct, plain);
}

// A cached container that only fades is composited with the alpha, not painted again;
// back at full alpha at a whole pixel it is copied.
TEST_F(SurfaceGeometryTest, AFadeIsAppliedWhenCompositing) {
    set(scene(), "alpha", number(0.5));
    const std::vector<uint32_t> fadedDirect = wholeFrame();
    set(scene(), "alpha", number(1));
    const std::vector<uint32_t> plain = wholeFrame();
    set(scene(), "cacheAsBitmap", kTrueAtom);
    EXPECT_EQ(nextFrame(), plain);
    coreplayer::CachedSurface* cached = surface();
    ASSERT_NE(cached, nullptr);
    const uint32_t paints = cached->paintCount, copies = cached->blitCount;
    EXPECT_GT(copies, 0u) << "a whole-pixel surface is copied";

    set(scene(), "alpha", number(0.5));
    const std::vector<uint32_t> faded = nextFrame();
    EXPECT_EQ(cached->paintCount, paints) << "the fade is not painted into the pixels";
    EXPECT_EQ(cached->blitCount, copies) << "a faded surface is filled, not copied";
    // The whole fades as one: every premultiplied channel of the plain frame halved (so
    // the bar over the square is not seen through as it is when each shape fades).
    std::vector<uint32_t> halved(plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            halved[i] |= (((plain[i] >> shift) & 0xFF) * 128 >> 8) << shift;
    EXPECT_LE(worstChannelDifference(faded, halved), 1) << differences(faded, halved);
    EXPECT_NE(faded, fadedDirect);

    set(scene(), "alpha", number(1));
    EXPECT_EQ(nextFrame(), plain);
    EXPECT_EQ(cached->paintCount, paints);
    EXPECT_GT(cached->blitCount, copies);
    // A move by whole pixels is copied as well.
    set(scene(), "cacheAsBitmap", kFalseAtom);
    set(scene(), "x", number(3));
    const std::vector<uint32_t> movedDirect = wholeFrame();
    set(scene(), "x", number(0));
    set(scene(), "cacheAsBitmap", kTrueAtom);
    nextFrame();
    cached = surface();
    const uint32_t movedPaints = cached->paintCount, movedCopies = cached->blitCount;
    set(scene(), "x", number(3));
    EXPECT_EQ(nextFrame(), movedDirect);
    EXPECT_EQ(cached->paintCount, movedPaints);
    EXPECT_GT(cached->blitCount, movedCopies);
}

// With a cache-as-bitmap matrix the pixels are painted once through that matrix and
// follow the object's turns, scales and moves without a new paint; they show what the
// object drawn directly shows but for the resampled edges.
TEST_F(SurfaceGeometryTest, ACacheAsBitmapMatrixKeepsThePixelsThroughTurnsAndScales) {
    auto newMatrix = [&](double a, double d) {
        return keep(
            construct(definition("Matrix", "vantor.geom"), {number(a), number(0), number(0), number(d)}));
    };
    // Pixels whose coverage differs by more than a quarter, out of those either frame draws.
    auto farApart = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t& drawn) {
        int32_t far = 0;
        drawn = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const int32_t alphaA = int32_t(a[i] >> 24), alphaB = int32_t(b[i] >> 24);
            drawn += alphaA > 0 || alphaB > 0;
            far += std::abs(alphaA - alphaB) > 64;
        }
        return far;
    };
    struct Pose {
        const char* what;
        double rotation, scaleX, x;
    };
    const Pose poses[] = {{"turned", 30, 1, 20}, {"turned and wide", -20, 1.5, 10}, {"moved", 0, 1, 7.5}};
    std::vector<std::vector<uint32_t>> direct;
    for (const Pose& pose : poses) {
        set(scene(), "rotation", number(pose.rotation));
        set(scene(), "scaleX", number(pose.scaleX));
        set(scene(), "x", number(pose.x));
        direct.push_back(wholeFrame());
    }
    set(scene(), "rotation", number(0));
    set(scene(), "scaleX", number(1));
    set(scene(), "x", number(0));
    set(scene(), "cacheAsBitmapMatrix", newMatrix(1, 1));
    set(scene(), "cacheAsBitmap", kTrueAtom);
    nextFrame();
    coreplayer::CachedSurface* cached = surface();
    ASSERT_NE(cached, nullptr);
    const uint32_t paints = cached->paintCount;
    for (size_t i = 0; i < std::size(poses); ++i) {
        SCOPED_TRACE(poses[i].what);
        set(scene(), "rotation", number(poses[i].rotation));
        set(scene(), "scaleX", number(poses[i].scaleX));
        set(scene(), "x", number(poses[i].x));
        const std::vector<uint32_t> frame = nextFrame();
        EXPECT_EQ(cached->paintCount, paints) << "the kept pixels are composited, not painted again";
        const std::vector<uint32_t> again = wholeFrame();
        EXPECT_EQ(again, frame) << differences(again, frame);
        int32_t drawn = 0;
        const int32_t far = farApart(frame, direct[i], drawn);
        EXPECT_GT(drawn, 200);
        EXPECT_LT(far * 10, drawn) << far << " of " << drawn;
    }
    set(scene(), "cacheAsBitmapMatrix", newMatrix(2, 2));
    nextFrame();
    EXPECT_EQ(cached->paintCount, paints + 1) << "a new matrix paints again";
    // Painted small, the canvas's margin is wide on the stage: it is redrawn where it was.
    set(scene(), "cacheAsBitmapMatrix", newMatrix(0.25, 0.25));
    nextFrame();
    set(scene(), "x", number(12));
    const std::vector<uint32_t> small = nextFrame();
    const std::vector<uint32_t> smallAgain = wholeFrame();
    EXPECT_EQ(smallAgain, small) << differences(smallAgain, small);
    set(scene(), "x", number(poses[std::size(poses) - 1].x));
    set(scene(), "cacheAsBitmapMatrix", kNullObjectAtom);
    EXPECT_EQ(nextFrame(), direct.back()) << "without the matrix, painted at whole pixels as drawn directly";
}

// A Bitmap at one device pixel a bitmap pixel and a whole-pixel place is copied: its
// frame equals the one drawn as a filled rectangle at a scale just outside the 1:1
// tolerance, for an opaque and a transparent bitmap; a copied Bitmap builds no shape.
TEST_F(SurfaceGeometryTest, ABitmapAtAWholePixelIsCopied) {
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        const Atom pixels = keep(construct(definition("BitmapData", "vantor.display"),
                                           {number(9), number(7), transparent ? kTrueAtom : kFalseAtom,
                                            number(transparent ? 0x80FF0000 : 0xFFFF0000)}));
        call(pixels, "fillRect", {rectangle({2, 1, 4, 3}), number(transparent ? 0x4000FF00 : 0xFF00FF00)});
        call(pixels, "setPixel32", {number(8), number(6), number(0xFF0000FF)});
        const Atom shown = keep(construct(definition("Bitmap", "vantor.display"), {pixels}));
        call(scene(), "addChild", {shown});
        set(shown, "x", number(17));
        set(shown, "y", number(11));
        const std::vector<uint32_t> copied = wholeFrame();
        auto* object = static_cast<DisplayObject*>(atomObject(shown));
        EXPECT_EQ(object->sobject()->edgeCache, nullptr) << "copied, not filled";
        set(shown, "scaleX", number(1 + 1.0 / 256));
        const std::vector<uint32_t> drawn = wholeFrame();
        EXPECT_NE(object->sobject()->edgeCache, nullptr) << "drawn as a filled rectangle";
        EXPECT_EQ(copied, drawn);
        EXPECT_EQ(pixel(copied, 25, 17), 0xFF0000FFu) << "the bitmap's last pixel at (17 + 8, 11 + 6)";

        // Half a pixel off: snapping moves it to the next whole pixel and copies it there,
        // unless the Bitmap never snaps.
        set(shown, "scaleX", number(1));
        set(shown, "x", number(18));
        const std::vector<uint32_t> atEighteen = wholeFrame();
        struct Snapping {
            const char* mode;
            bool copies;
        };
        for (const Snapping& snapping :
             {Snapping{"never", false}, Snapping{"always", true}, Snapping{"auto", true}}) {
            SCOPED_TRACE(snapping.mode);
            set(shown, "pixelSnapping", text(snapping.mode));
            set(shown, "x", number(17.5));
            const std::vector<uint32_t> frame = wholeFrame();
            EXPECT_EQ(object->sobject()->edgeCache == nullptr, snapping.copies);
            if (snapping.copies)
                EXPECT_EQ(frame, atEighteen);
            else
                EXPECT_NE(frame, atEighteen);
        }
        call(scene(), "removeChild", {shown});
    }
}

// What a change of a cached object asks of its surface and of the stage: the stage
// is invalidated where the object was and where it is now, and the kept pixels are
// painted again only when what they hold changes: a colour transform with an offset is
// painted into them, while a fade and a whole-pixel move only change how they are
// composited; a new scale or turn paints them again. Each frame is the one a whole
// redraw gives and, but for the fade, the one drawn without the surface.
TEST_F(SurfaceGeometryTest, AChangeInvalidatesTheOldAndNewPlaceAndPaintsOnlyWhatItChanges) {
    struct Case {
        const char* name;
        const char* property;
        double value, restore;
        bool repaints;
    } cases[] = {
        {"fade", "alpha", 0.5, 1, false},
        {"whole-pixel move across", "x", 3, 0, false},
        {"whole-pixel move down", "y", -2, 0, false},
        {"scale", "scaleX", 1.5, 1, true},
        {"turn", "rotation", 10, 0, true},
        {"red offset", nullptr, 0, 0, true},
    };
    auto apply = [&](const Case& c, bool change) {
        if (c.property) return set(scene(), c.property, number(change ? c.value : c.restore));
        const Atom tint = keep(construct(definition("ColorTransform", "vantor.geom"),
                                         {number(1), number(1), number(1), number(1), number(change ? 60 : 0),
                                          number(0), number(0), number(0)}));
        const Atom transform = keep(get(scene(), "transform"));
        set(transform, "colorTransform", tint);
        set(scene(), "transform", transform);
    };
    auto contains = [](const Zunder::SRECT& outer, const Zunder::SRECT& inner) {
        return inner.isEmpty() || (outer.xmin <= inner.xmin && inner.xmax <= outer.xmax &&
                                   outer.ymin <= inner.ymin && inner.ymax <= outer.ymax);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apply(c, true);
        const std::vector<uint32_t> changedDirect = wholeFrame();
        apply(c, false);
        const std::vector<uint32_t> plain = wholeFrame();
        set(scene(), "cacheAsBitmap", kTrueAtom);
        EXPECT_EQ(nextFrame(), plain);
        coreplayer::CachedSurface* cached = surface();
        ASSERT_NE(cached, nullptr);
        const Zunder::SRECT before = cached->visibleRect;
        const uint32_t paints = cached->paintCount;

        apply(c, true);
        player->displayList.calc();
        const Zunder::SRECT invalidated = player->displayList.stageSurface->dirtyUnion;
        const std::vector<uint32_t> changed = nextFrame();
        // A fade of the whole differs from the fade of each shape drawn directly.
        if (std::string(c.name) != "fade") {
            EXPECT_EQ(changed, changedDirect) << differences(changed, changedDirect);
        }
        EXPECT_EQ(cached->paintCount, paints + (c.repaints ? 1 : 0));
        EXPECT_TRUE(contains(invalidated, before)) << "where it was";
        EXPECT_TRUE(contains(invalidated, cached->visibleRect)) << "where it is";
        EXPECT_EQ(wholeFrame(), changed) << "nothing was left to redraw";

        set(scene(), "cacheAsBitmap", kFalseAtom);
        apply(c, false);
        nextFrame();
    }
}

// A surface its object no longer asks for lets its pixels go: the next frame holds no
// canvas and is the plain one. Asked for again, the subtree is painted anew into a new
// canvas, so a change made meanwhile shows.
TEST_F(SurfaceGeometryTest, ASurfaceNoLongerAskedForLetsItsPixelsGoAndPaintsAnewWhenAskedAgain) {
    const std::vector<uint32_t> plain = wholeFrame();
    set(scene(), "cacheAsBitmap", kTrueAtom);
    EXPECT_EQ(nextFrame(), plain);
    coreplayer::CachedSurface* cached = surface();
    ASSERT_NE(cached, nullptr);
    ASSERT_NE(cached->canvas, nullptr);
    const uint32_t paints = cached->paintCount;

    set(scene(), "cacheAsBitmap", kFalseAtom);
    EXPECT_EQ(nextFrame(), plain);
    EXPECT_EQ(surface()->canvas, nullptr);
    EXPECT_EQ(wholeFrame(), plain);

    coreplayer::SObject* square = sceneNode()->firstChild;
    ASSERT_NE(square, nullptr);
    square->matrix.tx += 60;
    square->setDirty(coreplayer::SObject::kDirty);
    const std::vector<uint32_t> moved = nextFrame();
    EXPECT_NE(moved, plain);
    set(scene(), "cacheAsBitmap", kTrueAtom);
    EXPECT_EQ(nextFrame(), moved);
    ASSERT_NE(surface()->canvas, nullptr);
    EXPECT_EQ(surface()->paintCount, paints + 1);
}

}  // namespace
}  // namespace Quenvar
