// Display objects drawn through their cached surfaces: a filtered object on the stage
// shows the pixels its drawing gets from BitmapData.draw and applyFilter with the same
// filter; cacheAsBitmap alone changes no pixel; the filters property keeps copies and
// reads back new objects; a surface whose size the player refuses is not used. Each
// filter's frame is written as a PNG under the build tree's frames/filters folder.

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "api/filters/FilterObjects.h"
#include "display/draw/CachedSurface.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/script/PlayerErrorId.h"
#include "render/gpu/context/IGPUCompositing.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/ShaderFilter.h"
#include "render/soft/shader/ShaderProgram.h"
#include "tests/api/FilterStageWorld.h"
#include "tests/display/Picture.h"
#include "tests/render/MemoryCanvas.h"
#include "tests/render/ShaderProgramBuilder.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;

constexpr int32_t kStageWidth = FilterStageWorld::kStageWidth;
constexpr int32_t kStageHeight = FilterStageWorld::kStageHeight;

constexpr int32_t kUnitScale = 0x10000;

// A red rectangle with a black outline and a translucent green lens over its corner,
// well inside the stage so that every filter's margin lands on it.
std::vector<uint8_t> filteredSceneMovie() {
    sw::Shape rectangle = sw::solidShape(1, sw::Rgba{255, 0, 0, 255}, 40, sw::Rgba{0, 0, 0, 255});
    rectangle.path.moveTo(0, 0).lineTo(400, 0).lineTo(400, 300).lineTo(0, 300).lineTo(0, 0);
    sw::Shape lens = sw::solidShape(2, sw::Rgba{0, 200, 0, 160}, 30, sw::Rgba{0, 0, 255, 255});
    lens.path.moveTo(-160, 0).curveTo(0, -160, 160, 0).curveTo(0, 160, -160, 0);
    sw::PlaceObject first;
    first.depth = 1;
    first.characterId = 1;
    first.matrix = sw::Matrix{kUnitScale, 0, 0, kUnitScale, 400, 300};
    sw::PlaceObject second;
    second.depth = 2;
    second.characterId = 2;
    second.matrix = sw::Matrix{kUnitScale, 0, 0, kUnitScale, 760, 560};
    sw::MovieDescription movie;
    movie.version = 16;
    movie.frameSize = sw::Rect{0, kStageWidth * 20, 0, kStageHeight * 20};
    movie.frames.push_back(sw::Frame{
        std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, rectangle, lens, first, second}});
    return sw::writeMovie(movie);
}

class FilteredStageTest : public FilterStageWorld {
protected:
    std::vector<uint8_t> movieFile() override { return filteredSceneMovie(); }
    Atom scene() {
        if (!m_scene)
            m_scene = keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "Sprite"));
        return m_scene;
    }
    Atom newBitmapData() {
        return keep(construct(definition("BitmapData", "vantor.display"),
                              {number(kStageWidth), number(kStageHeight), kTrueAtom, number(0)}));
    }
    // What the scene looks like filtered: drawn into a bitmap, then filtered into another.
    std::vector<uint32_t> referenceFiltered(Atom filter) {
        const Atom drawn = newBitmapData();
        call(drawn, "draw", {scene()});
        const Atom filtered = newBitmapData();
        const Atom origin = keep(construct(definition("Point", "vantor.geom"), {number(0), number(0)}));
        call(filtered, "applyFilter", {drawn, get(drawn, "rect"), origin, filter});
        return storedPixelsOf(filtered);
    }
    static int32_t differingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int32_t count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i];
        return count;
    }

private:
    Atom m_scene = 0;
};

// Each filter kind on the stage gives the bytes BitmapData.applyFilter gives over the
// object's drawing, glow and shadow margins included, and differs from the plain frame.
TEST_F(FilteredStageTest, AFilteredObjectShowsItsDrawingFiltered) {
    struct Case {
        const char* what;
        std::function<Atom()> filter;
    };
    const Case cases[] = {
        {"blur",
         [&] {
             return newFilter("BlurFilter", {number(6), number(3), number(2)});
         }},
        {"glow",
         [&] {
             return newFilter("GlowFilter", {number(0x3366FF), number(0.8), number(8), number(8)});
         }},
        {"drop shadow",
         [&] {
             return newFilter("DropShadowFilter", {number(5), number(30), number(0x102030), number(0.7)});
         }},
        {"bevel",
         [&] {
             return newFilter("BevelFilter", {number(3), number(60)});
         }},
        {"colour matrix",
         [&] {
             const Atom matrix = arrayOf({number(0), number(1), number(0), number(0),   number(0),  //
                                          number(0), number(0), number(1), number(0),   number(0),  //
                                          number(1), number(0), number(0), number(0),   number(0),  //
                                          number(0), number(0), number(0), number(0.5), number(0)});
             return newFilter("ColorMatrixFilter", {matrix});
         }},
        {"gradient glow",
         [&] {
             return newFilter("GradientGlowFilter",
                              {number(4), number(45), arrayOf({number(0xFFFFFF), number(0xFF00FF)}),
                               arrayOf({number(0), number(1)}), arrayOf({number(0), number(255)}), number(6),
                               number(6), number(2), number(2), text("outer")});
         }},
        // Full, so that its margins lie around the drawing: an inner bevel reads the surface's
        // border pixels, which the drawing's own bitmap has clear pixels around.
        {"gradient bevel",
         [&] {
             return newFilter(
                 "GradientBevelFilter",
                 {number(3), number(135), arrayOf({number(0xFFFFFF), number(0x808080), number(0)}),
                  arrayOf({number(1), number(0), number(1)}), arrayOf({number(0), number(128), number(255)}),
                  number(4), number(4), number(1), number(1), text("full")});
         }},
        // Outside its source the kernel reads the colour; a clear one, as outside the drawing.
        {"convolution without clamping",
         [&] {
             const Atom matrix = arrayOf({number(0), number(1), number(0), number(1), number(2), number(1),
                                          number(0), number(1), number(0)});
             return newFilter("ConvolutionFilter", {number(3), number(3), matrix, number(6), number(0),
                                                    kFalseAtom, kFalseAtom, number(0), number(0)});
         }},
        // An inversion grown on the left and below; its program is given from code.
        {"shader",
         [&] {
             const Atom filter = newFilter("ShaderFilter");
             static_cast<ShaderFilterObject*>(atomObject(filter))
                 ->shaderFilter()
                 .setProgram(nullptr,
                             std::make_shared<render::ShaderProgram>(render::testing::invertingProgram()));
             set(filter, "leftExtension", number(3));
             set(filter, "bottomExtension", number(2));
             return filter;
         }},
    };
    const std::vector<uint32_t> plain = wholeFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Atom filter = c.filter();
        const std::vector<uint32_t> expected = referenceFiltered(filter);
        set(scene(), "filters", arrayOf({filter}));
        const std::vector<uint32_t> filtered = nextFrame();
        std::string name = c.what;
        for (char& ch : name)
            if (ch == ' ') ch = '-';
        rendertest::writePng(rendertest::Picture{kStageWidth, kStageHeight, filtered},
                             std::string(RENDERED_FRAMES_DIR) + "/filters/" + name + ".png");
        EXPECT_EQ(differingPixels(filtered, expected), 0);
        EXPECT_GT(differingPixels(filtered, plain), 0);
        EXPECT_EQ(wholeFrame(), filtered) << "the changed area covered the filtered drawing";
        EXPECT_EQ(get(get(get(scene(), "filters"), "0"), "constructor"), get(filter, "constructor"))
            << "read back as its own class";
    }
    set(scene(), "filters", kNullObjectAtom);
    EXPECT_EQ(nextFrame(), plain) << "the filtered margins were redrawn when the filters went";
}

// Two filters run in list order: the blur then reads the glow's output.
TEST_F(FilteredStageTest, FiltersRunInListOrder) {
    const Atom glow = newFilter("GlowFilter", {number(0x00FF00), number(1), number(4), number(4)});
    const Atom blur = newFilter("BlurFilter", {number(4), number(4), number(1)});
    set(scene(), "filters", arrayOf({glow, blur}));
    const std::vector<uint32_t> glowThenBlur = nextFrame();
    set(scene(), "filters", arrayOf({blur, glow}));
    EXPECT_NE(nextFrame(), glowThenBlur);
    set(scene(), "filters", arrayOf({glow, blur}));
    EXPECT_EQ(nextFrame(), glowThenBlur);
}

// cacheAsBitmap draws through a surface at whole pixels: the frame is the uncached one.
// A whole-pixel move keeps the painted pixels and still gives the uncached frame; a
// fractional move or a change inside paints again.
TEST_F(FilteredStageTest, CacheAsBitmapChangesNoPixel) {
    const std::vector<uint32_t> uncached = wholeFrame();
    set(scene(), "cacheAsBitmap", kTrueAtom);
    EXPECT_EQ(nextFrame(), uncached);
    EXPECT_EQ(wholeFrame(), uncached);
    coreplayer::CachedSurface* surface = movieRootOf(player->displayList)->aux().cachedSurface;
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->paintCount, 1u) << "a second frame reuses the pixels";

    struct Step {
        const char* what;
        double x, y;
        bool paintsAgain;
    };
    const Step steps[] = {{"three pixels right", 3, 0, false},
                          {"three right and two up", 3, -2, false},
                          {"half a pixel", 0.5, 0, true},
                          {"nowhere", 0, 0, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        set(scene(), "cacheAsBitmap", kFalseAtom);
        set(scene(), "x", number(step.x));
        set(scene(), "y", number(step.y));
        const std::vector<uint32_t> movedUncached = wholeFrame();
        set(scene(), "cacheAsBitmap", kTrueAtom);
        set(scene(), "x", number(0));
        set(scene(), "y", number(0));
        nextFrame();
        surface = movieRootOf(player->displayList)->aux().cachedSurface;
        const uint32_t before = surface->paintCount;
        set(scene(), "x", number(step.x));
        set(scene(), "y", number(step.y));
        EXPECT_EQ(nextFrame(), movedUncached);
        EXPECT_EQ(surface->paintCount - before, step.paintsAgain ? 1u : 0u);
    }
    // A change inside the subtree paints again.
    const uint32_t before = surface->paintCount;
    set(get(scene(), "transform"), "colorTransform",
        keep(construct(definition("ColorTransform", "vantor.geom"), {number(0.5)})));
    nextFrame();
    EXPECT_EQ(surface->paintCount - before, 1u) << "a tint is painted into the pixels";
}

// Assigning copies the records: a later change to the filter or the Array shows nothing
// until the next assignment; the getter answers new objects equal to the records.
TEST_F(FilteredStageTest, TheFiltersPropertyKeepsCopies) {
    const Atom blur = newFilter("BlurFilter", {number(2), number(2), number(1)});
    const Atom filters = arrayOf({blur});
    set(scene(), "filters", filters);
    const std::vector<uint32_t> blurred = nextFrame();
    set(blur, "blurX", number(12));
    call(filters, "push", {newFilter("GlowFilter")});
    EXPECT_EQ(wholeFrame(), blurred);

    const Atom first = get(scene(), "filters");
    const Atom second = get(scene(), "filters");
    EXPECT_NE(first, second);
    ASSERT_EQ(core->toNumber(get(first, "length")), 1);
    const Atom readBack = get(first, "0");
    EXPECT_NE(readBack, blur);
    EXPECT_EQ(get(readBack, "constructor"), definition("BlurFilter", "vantor.filters"));
    EXPECT_EQ(core->toNumber(get(readBack, "blurX")), 2) << "the record as assigned, not as changed since";
    set(readBack, "blurY", number(30));
    EXPECT_EQ(core->toNumber(get(get(get(scene(), "filters"), "0"), "blurY")), 2);

    set(scene(), "filters", filters);
    EXPECT_EQ(core->toNumber(get(get(scene(), "filters"), "length")), 2);
    EXPECT_NE(nextFrame(), blurred);
}

TEST_F(FilteredStageTest, AnElementThatIsNoFilterIsRefused) {
    const Atom blur = newFilter("BlurFilter");
    EXPECT_EQ(get(scene(), "cacheAsBitmap"), kFalseAtom);
    set(scene(), "filters", arrayOf({blur}));
    EXPECT_EQ(get(scene(), "cacheAsBitmap"), kTrueAtom) << "filters cache the object";
    const Atom mixed = arrayOf({blur, number(3)});
    EXPECT_EQ(raised([&] { set(scene(), "filters", mixed); }).errorId,
              int(coreplayer::PlayerErrorId::InvalidParameterType));
    EXPECT_EQ(core->toNumber(get(get(scene(), "filters"), "length")), 1);
    // The filters before the refused element replace the object's; a refused first
    // element leaves none.
    const Atom glow = newFilter("GlowFilter");
    set(scene(), "filters", arrayOf({blur, glow}));
    EXPECT_EQ(raised([&] {
                  set(scene(), "filters", arrayOf({glow, text("blur"), blur}));
              }).errorId,
              int(coreplayer::PlayerErrorId::InvalidParameterType));
    const Atom kept = get(scene(), "filters");
    ASSERT_EQ(core->toNumber(get(kept, "length")), 1);
    EXPECT_NE(dynamic_cast<GlowFilterObject*>(atomObject(get(kept, "0"))), nullptr);
    EXPECT_EQ(raised([&] {
                  set(scene(), "filters", arrayOf({number(3), blur}));
              }).errorId,
              int(coreplayer::PlayerErrorId::InvalidParameterType));
    EXPECT_EQ(core->toNumber(get(get(scene(), "filters"), "length")), 0);
    EXPECT_EQ(get(scene(), "cacheAsBitmap"), kFalseAtom);
}

// A filtered surface larger than the player allows is not used: the object is drawn
// directly, unfiltered, and whole.
TEST_F(FilteredStageTest, ARefusedSurfaceSizeDrawsTheObjectDirectly) {
    // The outline's inner edge lands at (32, 24): black above and left of it, red beyond.
    set(scene(), "scaleX", number(2000));
    set(scene(), "scaleY", number(2000));
    set(scene(), "x", number(-41968));
    set(scene(), "y", number(-31944));
    const std::vector<uint32_t> unfiltered = wholeFrame();
    EXPECT_GT(differingPixels(unfiltered, std::vector<uint32_t>(unfiltered.size(), 0)), 0);
    set(scene(), "filters", arrayOf({newFilter("BlurFilter", {number(4), number(4), number(1)})}));
    EXPECT_EQ(wholeFrame(), unfiltered);
}

}  // namespace
}  // namespace Quenvar
