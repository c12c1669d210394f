// What a change to an object drawn through a cached surface costs: whether the kept
// pixels serve it, are painted again or only move with the object, and which areas of
// the stage are drawn again; the frame after each change is the one a player shows
// that drew the changed scene from scratch.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/draw/CachedSurface.h"
#include "display/list/RasterTarget.h"
#include "player/view/View.h"
#include "player/view/ViewClient.h"
#include "render/soft/raster/RasterContext.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/WriterMovies.h"
#include "tests/display/WriterShapes.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;
using Zunder::SRECT;

constexpr int32_t kAA = 4;

// A sprite (id 10) holding a red and a blue rectangle, placed on whole pixels at
// (50, 30) px, cached as a bitmap or blurred by two pixels; a green square at depth 2
// lies apart from it.
sw::MovieDescription cachedSpriteMovie(bool blurred) {
    sw::MovieDescription movie = baseMovie();
    sw::Sprite sprite;
    sprite.id = 10;
    sprite.frames.push_back(sw::Frame{std::nullopt, {placement(1, 1, 0, 0), placement(2, 2, 1200, 400)}});
    sw::PlaceObject cached = placement(10, 1, 1000, 600);
    cached.version = 3;
    if (blurred) {
        sw::Filter blur;
        blur.kind = sw::Filter::Kind::Blur;
        blur.blurX = blur.blurY = 0x20000;
        cached.filters = std::vector<sw::Filter>{blur};
    } else {
        cached.cacheAsBitmap = 1;
    }
    movie.frames.push_back(sw::Frame{std::nullopt,
                                     {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}},
                                      rectangleShape(1, sw::Rgba{220, 30, 30, 255}, 1000, 800),
                                      rectangleShape(2, sw::Rgba{40, 60, 230, 255}, 600, 600),
                                      rectangleShape(3, sw::Rgba{20, 170, 40, 255}, 400, 400), sprite, cached,
                                      placement(3, 2, 3000, 2200)}});
    return movie;
}

SObject* childAtDepth(SObject* parent, int32_t depth) {
    for (SObject* child = parent->firstChild; child; child = child->nextSibling)
        if (child->depth == depth) return child;
    return nullptr;
}

std::string text(const SRECT& rect) {
    return rect.isEmpty() ? "empty"
                          : std::to_string(rect.xmin) + ".." + std::to_string(rect.xmax) + " x " +
                                std::to_string(rect.ymin) + ".." + std::to_string(rect.ymax);
}

struct CachedScene {
    explicit CachedScene(bool blurred) : movie(cachedSpriteMovie(blurred), kAntialiasShift) {}
    SObject* sprite() { return childAtDepth(movie.movie.rootObject, 1); }
    CachedSurface* surface() { return sprite()->aux().cachedSurface; }
    // The stage area the next render draws again, pixels; empty when none.
    SRECT pendingArea() {
        movie.displayList().calc();
        SRECT all;
        all.setEmpty();
        const RasterTarget& stage = *movie.displayList().stageSurface;
        for (int i = 0; i < stage.dirtyCount; ++i) SRECT::setUnion(all, all, stage.dirtyRects[i]);
        if (!all.isEmpty()) render::RasterContext::divideByScale(all, kAA);
        return all;
    }
    RenderedMovie movie;
};

}  // namespace

// How the kept pixels served a change.
enum class Outcome { Kept, PaintedAgain, ChangedAreasPainted };

Zunder::ColorTransform channelTransform(Zunder::ColorTransform::Channel channel, int16_t multiplier,
                                        int16_t offset) {
    Zunder::ColorTransform cx;
    cx.pairs[channel].multiplier = multiplier;
    cx.pairs[channel].offset = offset;
    cx.updateFlags();
    return cx;
}

void moveBy(SObject& node, int32_t dx, int32_t dy) {
    Zunder::MATRIX m = node.matrix;
    m.tx += dx;
    m.ty += dy;
    node.setMatrix(m);
}

struct SurfaceChange {
    const char* what;
    std::function<void(SObject& sprite)> apply;
    Outcome cached, blurred;
    // The stage area drawn again, pixels, without and with the blur.
    SRECT cachedArea, blurredArea;
};

// The sprite covers (50..141, 30..81) px cached and (49..142, 29..82) blurred; each area
// drawn again is grown by the two-pixel margin of a dirty rectangle. A fade is applied
// when compositing and a move by whole pixels moves the kept pixels: both draw the
// sprite's old and new place and paint nothing. A red offset is baked into the pixels and
// paints them again. A child's tint paints only its own square (110..140, 50..80) px
// again, and only that is drawn on the stage, cut to what the sprite covers when the blur
// spreads it; a child that moves out grows the sprite, whose canvas is painted again
// whole at its new size and drawn again whole.
const std::vector<SurfaceChange>& surfaceChanges() {
    using Zunder::ColorTransform;
    static const std::vector<SurfaceChange> changes{
        {"an alpha fade",
         [](SObject& s) {
             s.setColorTransform(channelTransform(ColorTransform::kAlpha, 128, 0));
             s.setDirty();
         },
         Outcome::Kept, Outcome::Kept, SRECT{48, 143, 28, 83}, SRECT{47, 144, 27, 84}},
        {"a red offset",
         [](SObject& s) {
             s.setColorTransform(channelTransform(ColorTransform::kRed, 256, 40));
             s.setDirty();
         },
         Outcome::PaintedAgain, Outcome::PaintedAgain, SRECT{48, 143, 28, 83}, SRECT{47, 144, 27, 84}},
        {"a move by three whole pixels", [](SObject& s) { moveBy(s, 60, 0); }, Outcome::Kept, Outcome::Kept,
         SRECT{48, 146, 28, 83}, SRECT{47, 147, 27, 84}},
        {"a child's tint",
         [](SObject& s) {
             SObject* blue = childAtDepth(&s, 2);
             blue->setColorTransform(channelTransform(ColorTransform::kGreen, 256, 90));
             blue->setDirty();
         },
         Outcome::ChangedAreasPainted, Outcome::ChangedAreasPainted, SRECT{108, 142, 48, 82},
         SRECT{107, 142, 47, 82}},
        {"a child moving out of the sprite's bounds",
         [](SObject& s) { moveBy(*childAtDepth(&s, 2), 0, 100); }, Outcome::PaintedAgain,
         Outcome::PaintedAgain, SRECT{48, 143, 28, 88}, SRECT{47, 144, 27, 89}},
    };
    return changes;
}

class SurfaceChanges : public ::testing::TestWithParam<bool> {};

TEST_P(SurfaceChanges, EachChangeDrawsWhatTheSurfaceNeedsAndTheFrameOfAFreshPlayer) {
    const bool blurred = GetParam();
    for (const SurfaceChange& change : surfaceChanges()) {
        SCOPED_TRACE(change.what);
        CachedScene scene(blurred);
        scene.movie.displayList().render();
        ASSERT_NE(scene.surface(), nullptr);
        const uint32_t painted = scene.surface()->paintCount;
        const uint32_t partial = scene.surface()->partialPaintCount;
        change.apply(*scene.sprite());
        const SRECT area = scene.pendingArea();
        scene.movie.displayList().render();
        const SRECT& expected = blurred ? change.blurredArea : change.cachedArea;
        EXPECT_TRUE(SRECT::nearlyEquals(area, expected, 0)) << text(area);
        const Outcome outcome = scene.surface()->paintCount != painted          ? Outcome::PaintedAgain
                                : scene.surface()->partialPaintCount != partial ? Outcome::ChangedAreasPainted
                                                                                : Outcome::Kept;
        EXPECT_EQ(outcome, blurred ? change.blurred : change.cached);

        CachedScene fresh(blurred);
        change.apply(*fresh.sprite());
        fresh.movie.displayList().render();
        EXPECT_EQ(scene.movie.frame().pixels, fresh.movie.frame().pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(CachedAndBlurred, SurfaceChanges, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Blurred" : "Cached";
                         });

}  // namespace rendertest

namespace rendertest {
namespace {

// The kept pixels serve a move only while the content lands on them pixel for pixel:
// the stage is drawn at four AA units a pixel, 5 twips each, so a move of a multiple of
// 20 twips keeps them, and a move by a quarter pixel or a scale a step past 1 paints them
// again. Either way the frame is a fresh player's.
TEST(SurfaceTolerance, TheKeptPixelsServeWholePixelMovesOnly) {
    struct Case {
        int32_t dx, dy;
        double scale;
        bool kept;
    };
    for (const Case& c : {Case{20, 0, 1.0, true}, Case{0, 40, 1.0, true}, Case{-60, 20, 1.0, true},
                          Case{5, 0, 1.0, false}, Case{15, 0, 1.0, false}, Case{25, 20, 1.0, false},
                          Case{0, 0, 1.0 + 1.0 / 65536, false}, Case{20, 0, 0.5, false}}) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy << " scale " << c.scale);
        auto change = [&c](SObject& s) {
            Zunder::MATRIX m = s.matrix;
            if (c.scale != 1.0) {
                m.setA(c.scale);
                m.setD(c.scale);
            }
            m.tx += c.dx;
            m.ty += c.dy;
            s.setMatrix(m);
        };
        CachedScene scene(false);
        scene.movie.displayList().render();
        const uint32_t painted = scene.surface()->paintCount;
        change(*scene.sprite());
        scene.movie.displayList().render();
        EXPECT_EQ(scene.surface()->paintCount == painted, c.kept);
        CachedScene fresh(false);
        change(*fresh.sprite());
        fresh.movie.displayList().render();
        EXPECT_EQ(scene.movie.frame().pixels, fresh.movie.frame().pixels);
    }
}

// A cached sprite (id 11) holding a red rectangle and, at depth 2, a cached or blurred
// sprite (id 10) holding a blue rectangle at depth 1 and a green square at depth 2.
sw::MovieDescription nestedSurfacesMovie(bool innerBlurred = false) {
    sw::MovieDescription movie = baseMovie();
    sw::Sprite inner;
    inner.id = 10;
    inner.frames.push_back(sw::Frame{std::nullopt, {placement(2, 1, 0, 0), placement(3, 2, 200, 100)}});
    sw::PlaceObject cachedInner = placement(10, 2, 1200, 400);
    cachedInner.version = 3;
    if (innerBlurred) {
        sw::Filter blur;
        blur.kind = sw::Filter::Kind::Blur;
        blur.blurX = blur.blurY = 0x30000;
        cachedInner.filters = std::vector<sw::Filter>{blur};
    } else {
        cachedInner.cacheAsBitmap = 1;
    }
    sw::Sprite outer;
    outer.id = 11;
    outer.frames.push_back(sw::Frame{std::nullopt, {placement(1, 1, 0, 0), cachedInner}});
    sw::PlaceObject cachedOuter = placement(11, 1, 1000, 600);
    cachedOuter.version = 3;
    cachedOuter.cacheAsBitmap = 1;
    movie.frames.push_back(
        sw::Frame{std::nullopt,
                  {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}},
                   rectangleShape(1, sw::Rgba{220, 30, 30, 255}, 1000, 800),
                   rectangleShape(2, sw::Rgba{40, 60, 230, 255}, 600, 600),
                   rectangleShape(3, sw::Rgba{20, 170, 40, 255}, 200, 200), inner, outer, cachedOuter}});
    return movie;
}

struct NestedScene {
    NestedScene() : movie(nestedSurfacesMovie(), kAntialiasShift) {}
    SObject* outer() { return childAtDepth(movie.movie.rootObject, 1); }
    SObject* inner() { return childAtDepth(outer(), 2); }
    SObject* greenSquare() { return childAtDepth(inner(), 2); }
    RenderedMovie movie;
};

// A sprite moved by whole pixels takes its kept surface and the one inside it along
// without painting either; what the inner one recorded then still lies where its pixels
// are, so a later change inside it paints only its own area and the frames are a fresh
// player's.
TEST(SurfaceShift, AMovedSubtreeTakesTheKeptSurfacesInsideItAlong) {
    auto moveOuter = [](NestedScene& scene) { moveBy(*scene.outer(), 60, -40); };
    auto moveGreen = [](NestedScene& scene) { moveBy(*scene.greenSquare(), -40, 20); };
    NestedScene scene;
    scene.movie.displayList().render();
    CachedSurface* outer = scene.outer()->aux().cachedSurface;
    CachedSurface* inner = scene.inner()->aux().cachedSurface;
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    const uint32_t outerPaints = outer->paintCount, innerPaints = inner->paintCount;
    const SRECT innerArea = inner->visibleRect;
    moveOuter(scene);
    scene.movie.displayList().render();
    EXPECT_EQ(outer->paintCount, outerPaints);
    EXPECT_EQ(inner->paintCount, innerPaints);
    EXPECT_EQ(inner->visibleRect.xmin, innerArea.xmin + 60 / 5);
    EXPECT_EQ(inner->visibleRect.ymin, innerArea.ymin - 40 / 5);
    NestedScene moved;
    moveOuter(moved);
    moved.movie.displayList().render();
    EXPECT_EQ(scene.movie.frame().pixels, moved.movie.frame().pixels);

    const uint32_t innerPartial = inner->partialPaintCount;
    moveGreen(scene);
    scene.movie.displayList().render();
    EXPECT_EQ(inner->paintCount, innerPaints);
    EXPECT_EQ(inner->partialPaintCount, innerPartial + 1);
    NestedScene changed;
    moveOuter(changed);
    moveGreen(changed);
    changed.movie.displayList().render();
    EXPECT_EQ(scene.movie.frame().pixels, changed.movie.frame().pixels);
}

// The nested scene with a black square on whole pixels on the stage (depth 2) to mask
// with. Its edges cover whole pixels: an anti-aliased edge elsewhere on the stage is
// blended a level apart in a frame that also composites a faded surface, which a frame
// drawn only where the fade changed it does not repeat.
sw::MovieDescription nestedSurfacesWithMaskMovie(bool innerBlurred) {
    sw::MovieDescription movie = nestedSurfacesMovie(innerBlurred);
    movie.frames[0].tags.push_back(rectangleShape(4, sw::Rgba{0, 0, 0, 255}, 1000, 1000));
    movie.frames[0].tags.push_back(placement(4, 2, 3200, 2000));
    return movie;
}

using SceneStep = std::function<void(RenderedMovie&)>;

SObject* outerOf(RenderedMovie& movie) {
    return childAtDepth(movie.movie.rootObject, 1);
}
SObject* innerOf(RenderedMovie& movie) {
    return childAtDepth(outerOf(movie), 2);
}

// Changes of every kind to the nested surfaces, each step on top of the ones before.
std::vector<std::pair<const char*, SceneStep>> nestedSurfaceSteps() {
    using Zunder::ColorTransform;
    return {
        {"the outer sprite moves by whole pixels", [](RenderedMovie& m) { moveBy(*outerOf(m), 80, 40); }},
        {"the inner one takes a red offset",
         [](RenderedMovie& m) {
             innerOf(m)->setColorTransform(channelTransform(ColorTransform::kRed, 256, 60));
             innerOf(m)->setDirty();
         }},
        {"the outer one fades",
         [](RenderedMovie& m) {
             outerOf(m)->setColorTransform(channelTransform(ColorTransform::kAlpha, 160, 0));
             outerOf(m)->setDirty();
         }},
        {"the green square moves inside the inner one",
         [](RenderedMovie& m) { moveBy(*childAtDepth(innerOf(m), 2), -60, 40); }},
        {"the outer one scrolls",
         [](RenderedMovie& m) {
             outerOf(m)->setScrollRect(true, {100, 60, 1600, 900});
         }},
        {"its scroll origin moves",
         [](RenderedMovie& m) {
             outerOf(m)->setScrollRect(true, {160, 20, 1600, 900});
         }},
        {"the inner one moves by a fraction of a pixel", [](RenderedMovie& m) { moveBy(*innerOf(m), 7, 3); }},
        {"the inner one gets an opaque background",
         [](RenderedMovie& m) { innerOf(m)->setOpaqueBackground(true, 0x806040); }},
        {"the square masks the outer one",
         [](RenderedMovie& m) {
             SObject* square = childAtDepth(m.movie.rootObject, 2);
             moveBy(*square, -1600, -1200);
             outerOf(m)->setMask(square);
         }},
        {"the mask moves", [](RenderedMovie& m) { moveBy(*childAtDepth(m.movie.rootObject, 2), 200, -100); }},
        {"the outer one moves again", [](RenderedMovie& m) { moveBy(*outerOf(m), -100, 20); }},
        {"the outer one stops caching", [](RenderedMovie& m) { outerOf(m)->setCacheAsBitmap(false); }},
    };
}

}  // namespace

class SurfaceSteps : public ::testing::TestWithParam<bool> {};

// After each step the frame drawn from what the surfaces kept is the frame of a player
// that drew the scene with all the steps so far from scratch; with the inner sprite
// blurred, a change inside it reaches the outer surface and the stage spread by the blur.
TEST_P(SurfaceSteps, EveryStepOnNestedSurfacesDrawsTheFrameOfAFreshPlayer) {
    const bool innerBlurred = GetParam();
    const auto steps = nestedSurfaceSteps();
    RenderedMovie kept(nestedSurfacesWithMaskMovie(innerBlurred), kAntialiasShift);
    kept.displayList().render();
    for (size_t done = 0; done < steps.size(); ++done) {
        SCOPED_TRACE(steps[done].first);
        steps[done].second(kept);
        kept.displayList().render();
        RenderedMovie fresh(nestedSurfacesWithMaskMovie(innerBlurred), kAntialiasShift);
        for (size_t i = 0; i <= done; ++i) steps[i].second(fresh);
        fresh.displayList().render();
        const std::vector<uint32_t> expected = fresh.frame().pixels, drawn = kept.frame().pixels;
        ASSERT_EQ(drawn.size(), expected.size());
        int differing = 0;
        for (size_t i = 0; i < drawn.size(); ++i) differing += drawn[i] != expected[i];
        EXPECT_EQ(differing, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(InnerCachedAndBlurred, SurfaceSteps, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "InnerBlurred" : "InnerCached";
                         });

namespace {

// A view showing the whole 200 x 150 px stage.
class StageContentClient : public ViewClient {
public:
    using ViewClient::ViewClient;
    void getContentRect(SRECT* rect) override { *rect = SRECT{0, 200, 0, 150}; }
};

struct ViewedScene : CachedScene {
    explicit ViewedScene(bool keepsOffscreen) : CachedScene(false) {
        View* shown = View::create(&movie.player, &movie.displayList());
        shown->setClient(std::make_unique<StageContentClient>(shown));
        movie.displayList().view = shown;
        movie.player.keepsOffscreenSurfaces = keepsOffscreen ? 1 : 0;
    }
    ~ViewedScene() { movie.displayList().view = nullptr; }
};

}  // namespace

TEST(SurfacesOffScreen, ASurfaceLeavingTheViewKeepsItsCanvasWhileThePlayerKeepsOffscreenSurfaces) {
    ViewedScene scene(true);
    scene.movie.displayList().render();
    const uint32_t painted = scene.surface()->paintCount;
    moveBy(*scene.sprite(), -4000, 0);
    scene.movie.displayList().render();
    EXPECT_NE(scene.surface()->canvas, nullptr);
    moveBy(*scene.sprite(), 4000, 0);
    scene.movie.displayList().render();
    EXPECT_EQ(scene.surface()->paintCount, painted);
}

// Wholly left of the view, the surface lets its canvas go; one pixel inside it is kept;
// back in view it is painted whole, and the frame is the one first drawn.
TEST(SurfacesOffScreen, WithoutKeepingASurfaceWhollyOutsideTheViewLetsItsCanvasGoAndPaintsAgainOnReturn) {
    ViewedScene scene(false);
    scene.movie.displayList().render();
    const std::vector<uint32_t> first = scene.movie.frame().pixels;
    const uint32_t painted = scene.surface()->paintCount;
    ASSERT_NE(scene.surface()->canvas, nullptr);
    // The sprite covers 50..141 px: 140 px left leaves one pixel column on the stage.
    moveBy(*scene.sprite(), -140 * 20, 0);
    scene.movie.displayList().render();
    EXPECT_NE(scene.surface()->canvas, nullptr) << "a pixel column is still in view";
    moveBy(*scene.sprite(), -20 * 20, 0);
    scene.movie.displayList().render();
    EXPECT_EQ(scene.surface()->canvas, nullptr);
    const uint32_t offscreen = scene.surface()->paintCount;
    moveBy(*scene.sprite(), 160 * 20, 0);
    scene.movie.displayList().render();
    ASSERT_NE(scene.surface()->canvas, nullptr);
    EXPECT_EQ(scene.surface()->paintCount, offscreen + 1);
    EXPECT_GE(offscreen, painted);
    EXPECT_EQ(scene.movie.frame().pixels, first);
}

}  // namespace rendertest
