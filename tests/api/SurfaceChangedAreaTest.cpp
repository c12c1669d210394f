// Changes inside a cached surface: a descendant that moves, takes a tint, hides, goes or
// arrives while the cached object stays where it is paints only the areas it covered
// and covers into the kept pixels, through nested surfaces too; the frame is the one
// drawn without surfaces, and with a filter the one a whole repaint gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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

constexpr int32_t kChangedAreaUnit = 0x10000;

sw::PlaceObject changedAreaPlacement(uint16_t depth, uint16_t id, int32_t x, int32_t y) {
    sw::PlaceObject place;
    place.depth = depth;
    place.characterId = id;
    place.matrix = sw::Matrix{kChangedAreaUnit, 0, 0, kChangedAreaUnit, x, y};
    return place;
}

// A grey field over most of the stage with two small red squares on it, and a sprite
// holding a green panel on whole pixels (so that its own surface composites exactly) and
// a small blue square: every change below is a few pixels of a surface of some two
// thousand.
std::vector<uint8_t> changedAreaSceneMovie() {
    sw::Shape field = sw::solidShape(1, sw::Rgba{120, 120, 120, 255}, 20, sw::Rgba{0, 0, 0, 255});
    field.path.moveTo(0, 0).lineTo(1120, 0).lineTo(1120, 800).lineTo(0, 800).lineTo(0, 0);
    sw::Shape square = sw::solidShape(2, sw::Rgba{230, 30, 30, 255}, 0, sw::Rgba{0, 0, 0, 0});
    square.path.moveTo(0, 0).lineTo(77, 0).lineTo(77, 77).lineTo(0, 77).lineTo(0, 0);
    sw::Shape panel = sw::solidShape(3, sw::Rgba{40, 200, 60, 255}, 0, sw::Rgba{0, 0, 0, 0});
    panel.path.moveTo(0, 0).lineTo(300, 0).lineTo(300, 260).lineTo(0, 260).lineTo(0, 0);
    sw::Shape dot = sw::solidShape(4, sw::Rgba{20, 40, 230, 255}, 0, sw::Rgba{0, 0, 0, 0});
    dot.path.moveTo(0, 0).lineTo(63, 0).lineTo(63, 63).lineTo(0, 63).lineTo(0, 0);
    sw::Sprite holder;
    holder.id = 5;
    holder.frames.push_back(
        sw::Frame{std::nullopt, {changedAreaPlacement(1, 3, 0, 0), changedAreaPlacement(2, 4, 110, 90)}});
    sw::MovieDescription movie;
    movie.version = 16;
    movie.frameSize = sw::Rect{0, FilterStageWorld::kStageWidth * 20, 0, FilterStageWorld::kStageHeight * 20};
    movie.frames.push_back(
        sw::Frame{std::nullopt,
                  {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, field, square, panel, dot, holder,
                   changedAreaPlacement(1, 1, 80, 80), changedAreaPlacement(2, 2, 250, 230),
                   changedAreaPlacement(3, 2, 700, 500), changedAreaPlacement(4, 5, 600, 100)}});
    return sw::writeMovie(movie);
}

class SurfaceChangedAreaTest : public FilterStageWorld {
protected:
    std::vector<uint8_t> movieFile() override { return changedAreaSceneMovie(); }
    Atom scene() {
        if (!m_scene)
            m_scene = keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "Sprite"));
        return m_scene;
    }
    static coreplayer::SObject* nodeAtDepth(coreplayer::SObject* parent, int32_t depth) {
        for (coreplayer::SObject* child = parent->firstChild; child; child = child->nextSibling)
            if (child->depth == depth) return child;
        return nullptr;
    }
    // The script object of the timeline's child at `depth`, made on first use.
    Atom placedChild(Atom& made, coreplayer::SObject* parent, int32_t depth, const char* className) {
        if (!made) made = keep(placedScriptObject(*this, *player, nodeAtDepth(parent, depth), className));
        return made;
    }
    coreplayer::SObject* holderNode() { return nodeAtDepth(movieRootOf(player->displayList), 4); }
    coreplayer::CachedSurface* rootSurface() { return movieRootOf(player->displayList)->aux().cachedSurface; }
    Atom redSquare() { return placedChild(m_redSquare, movieRootOf(player->displayList), 2, "Shape"); }
    Atom otherSquare() { return placedChild(m_otherSquare, movieRootOf(player->displayList), 3, "Shape"); }
    Atom holder() { return placedChild(m_holder, movieRootOf(player->displayList), 4, "Sprite"); }
    Atom blueDot() { return placedChild(m_blueDot, holderNode(), 2, "Shape"); }
    Atom tint(double redMultiplier) {
        return keep(
            construct(definition("ColorTransform", "vantor.geom"), {number(redMultiplier), number(0.3)}));
    }
    Atom smallShape() {
        const Atom shape = keep(construct(definition("Shape", "vantor.display")));
        const Atom graphics = keep(get(shape, "graphics"));
        call(graphics, "beginFill", {number(0xF0C000)});
        call(graphics, "drawRect", {number(0), number(0), number(3), number(2)});
        set(shape, "x", number(20.5));
        set(shape, "y", number(33));
        return shape;
    }

private:
    Atom m_scene = 0, m_redSquare = 0, m_otherSquare = 0, m_holder = 0, m_blueDot = 0;
};

// Each change, drawn without surfaces, then through cached surfaces: the frame is the
// same, the surface keeps its pixels but for the changed areas, which are a small part
// of it.
TEST_F(SurfaceChangedAreaTest, AChangeBelowPaintsOnlyItsArea) {
    struct Case {
        const char* what;
        bool innerCached;
        std::function<void()> change, undo;
    };
    const Atom added = smallShape();
    const Atom removed = otherSquare();
    const Case cases[] = {
        {"a square moves three pixels", false, [&] { set(redSquare(), "x", number(15.5)); },
         [&] { set(redSquare(), "x", number(12.5)); }},
        {"a square takes a tint", false,
         [&] { set(keep(get(redSquare(), "transform")), "colorTransform", tint(0.5)); },
         [&] { set(keep(get(redSquare(), "transform")), "colorTransform", tint(1)); }},
        {"a square hides", false, [&] { set(redSquare(), "visible", kFalseAtom); },
         [&] { set(redSquare(), "visible", kTrueAtom); }},
        {"a square goes", false, [&] { call(scene(), "removeChildAt", {number(2)}); },
         [&] {
             call(scene(), "addChildAt", {removed, number(2)});
         }},
        {"a shape arrives", false, [&] { call(scene(), "addChild", {added}); },
         [&] { call(scene(), "removeChild", {added}); }},
        {"a dot inside a cached sprite moves", true, [&] { set(blueDot(), "y", number(6)); },
         [&] { set(blueDot(), "y", number(4.5)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(scene(), "cacheAsBitmap", kFalseAtom);
        set(holder(), "cacheAsBitmap", kFalseAtom);
        c.change();
        const std::vector<uint32_t> uncached = wholeFrame();
        c.undo();
        set(scene(), "cacheAsBitmap", kTrueAtom);
        set(holder(), "cacheAsBitmap", c.innerCached ? kTrueAtom : kFalseAtom);
        nextFrame();
        coreplayer::CachedSurface* surface = rootSurface();
        ASSERT_NE(surface, nullptr);
        const uint32_t paints = surface->paintCount, partial = surface->partialPaintCount;
        const uint64_t pixels = surface->paintedPixels;
        const uint64_t surfaceArea = uint64_t(surface->width) * uint64_t(surface->height);
        c.change();
        EXPECT_EQ(nextFrame(), uncached);
        EXPECT_EQ(surface->paintCount, paints) << "no whole paint";
        EXPECT_EQ(surface->partialPaintCount, partial + 1);
        const uint64_t painted = surface->paintedPixels - pixels;
        EXPECT_GT(painted, 0u);
        EXPECT_LT(painted * 10, surfaceArea) << painted << " of " << surfaceArea << " pixels painted";
        if (c.innerCached) {
            coreplayer::CachedSurface* inner = holderNode()->aux().cachedSurface;
            ASSERT_NE(inner, nullptr);
            EXPECT_EQ(inner->partialPaintCount, 1u) << "the inner surface painted only the dot's areas";
        }
        EXPECT_EQ(wholeFrame(), uncached) << "the kept pixels are right everywhere";
        c.undo();
    }
}

// With a filter the changed areas are painted and the filters run over the whole
// canvas: the frame is the one a whole repaint gives.
TEST_F(SurfaceChangedAreaTest, AFilteredSurfacePaintsTheChangedAreaAndFiltersAgain) {
    const Atom glow = newFilter("GlowFilter", {number(0x3366FF), number(0.8), number(4), number(4)});
    set(scene(), "filters", arrayOf({glow}));
    nextFrame();
    coreplayer::CachedSurface* surface = rootSurface();
    ASSERT_NE(surface, nullptr);
    const uint32_t paints = surface->paintCount, partial = surface->partialPaintCount;
    set(redSquare(), "x", number(16));
    const std::vector<uint32_t> changed = nextFrame();
    EXPECT_EQ(surface->paintCount, paints);
    EXPECT_EQ(surface->partialPaintCount, partial + 1);
    set(scene(), "cacheAsBitmap", kTrueAtom);
    EXPECT_EQ(wholeFrame(), changed) << "a whole repaint gives the same frame";
    EXPECT_EQ(surface->paintCount, paints + 1);
}

// A move of the cached object together with a change inside it paints it whole.
TEST_F(SurfaceChangedAreaTest, AChangeBelowAMovingSurfacePaintsItWhole) {
    set(scene(), "x", number(2));
    set(redSquare(), "x", number(15.5));
    const std::vector<uint32_t> uncached = wholeFrame();
    set(scene(), "x", number(0));
    set(redSquare(), "x", number(12.5));
    set(scene(), "cacheAsBitmap", kTrueAtom);
    nextFrame();
    coreplayer::CachedSurface* surface = rootSurface();
    ASSERT_NE(surface, nullptr);
    const uint32_t paints = surface->paintCount, partial = surface->partialPaintCount;
    set(scene(), "x", number(2));
    set(redSquare(), "x", number(15.5));
    EXPECT_EQ(nextFrame(), uncached);
    EXPECT_EQ(surface->paintCount, paints + 1);
    EXPECT_EQ(surface->partialPaintCount, partial);
}

// A cached sprite moved by whole pixels, with its parent or by itself, keeps its pixels
// and its children are not calculated again: each keeps its drawn mark, and its device
// bounds are the ones a full calculation gives, so a change below it later still paints
// the right areas. A move by a fraction of a pixel calculates the children as before.
// Every frame is the one drawn without the surface.
TEST_F(SurfaceChangedAreaTest, AKeptSurfaceMovedByWholePixelsLeavesItsChildrenWhereACalculationPutsThem) {
    struct Step {
        const char* what;
        std::function<void()> change;
        bool pixelsKept;
    };
    const Step steps[] = {
        {"the scene moves three pixels right", [&] { set(scene(), "x", number(3)); }, true},
        {"the scene moves two pixels up", [&] { set(scene(), "y", number(-2)); }, true},
        {"the cached sprite moves a pixel left", [&] { set(holder(), "x", number(29)); }, false},
        {"the cached sprite moves two pixels down", [&] { set(holder(), "y", number(7)); }, true},
        {"the dot moves inside it", [&] { set(blueDot(), "y", number(6)); }, false},
        {"the scene moves half a pixel", [&] { set(scene(), "x", number(3.5)); }, false},
        {"the scene moves back by whole pixels", [&] { set(scene(), "x", number(0.5)); }, true},
    };
    set(holder(), "cacheAsBitmap", kTrueAtom);
    nextFrame();
    coreplayer::SObject* dot = nodeAtDepth(holderNode(), 2);
    ASSERT_NE(dot, nullptr);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        coreplayer::CachedSurface* surface = holderNode()->aux().cachedSurface;
        ASSERT_NE(surface, nullptr);
        const uint32_t paints = surface->paintCount;
        step.change();
        const std::vector<uint32_t> cached = nextFrame();
        const Zunder::SRECT early = dot->deviceBounds;
        if (step.pixelsKept) {
            EXPECT_EQ(surface->paintCount, paints) << "the kept pixels serve the move";
        }
        set(holder(), "cacheAsBitmap", kFalseAtom);
        EXPECT_EQ(wholeFrame(), cached);
        const Zunder::SRECT calculated = dot->deviceBounds;
        EXPECT_EQ(early.xmin, calculated.xmin);
        EXPECT_EQ(early.xmax, calculated.xmax);
        EXPECT_EQ(early.ymin, calculated.ymin);
        EXPECT_EQ(early.ymax, calculated.ymax);
        set(holder(), "cacheAsBitmap", kTrueAtom);
        nextFrame();
    }
}

}  // namespace
}  // namespace Quenvar
