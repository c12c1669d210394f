// Filters and cacheAsBitmap read from the timeline's place records: a placed shape with
// a record's blur, or glow and bevel, draws the bytes the same filters assigned by script
// draw, a later record changes or empties the list, a backward seek brings the first
// list back, and the cacheAsBitmap flag draws through a surface without changing a pixel.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/draw/CachedSurface.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "render/gpu/context/IGPUCompositing.h"
#include "tests/api/FilterStageWorld.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;

constexpr int32_t kTimelineStageWidth = FilterStageWorld::kStageWidth;
constexpr int32_t kTimelineStageHeight = FilterStageWorld::kStageHeight;

constexpr int32_t kTimelineUnitScale = 0x10000;

sw::Filter recordBlur() {
    sw::Filter blur;
    blur.kind = sw::Filter::Kind::Blur;
    blur.blurX = 6 * kTimelineUnitScale;
    blur.blurY = 3 * kTimelineUnitScale;
    blur.passes = 2;
    return blur;
}

sw::Filter recordGlow() {
    sw::Filter glow;
    glow.kind = sw::Filter::Kind::Glow;
    glow.color = sw::Rgba{0x33, 0x66, 0xFF, 255};
    glow.blurX = glow.blurY = 8 * kTimelineUnitScale;
    glow.strength = 0x200;
    glow.passes = 1;
    return glow;
}

// An inner bevel, white highlight and black shadow, lit from straight right.
sw::Filter recordBevel() {
    sw::Filter bevel;
    bevel.kind = sw::Filter::Kind::Bevel;
    bevel.color = sw::Rgba{255, 255, 255, 255};
    bevel.shadowColor = sw::Rgba{0, 0, 0, 255};
    bevel.blurX = bevel.blurY = 4 * kTimelineUnitScale;
    bevel.distance = 3 * kTimelineUnitScale;
    bevel.inner = true;
    bevel.passes = 1;
    return bevel;
}

// Stops as the script classes take them: colours, alphas 0 or 1, ratios.
struct RecordStop {
    uint32_t rgb;
    bool opaque;
    uint8_t ratio;
};

sw::Filter recordGradient(sw::Filter::Kind kind, std::initializer_list<RecordStop> stops) {
    sw::Filter gradient;
    gradient.kind = kind;
    for (const RecordStop& stop : stops) {
        gradient.gradientColors.push_back(sw::Rgba{uint8_t(stop.rgb >> 16), uint8_t(stop.rgb >> 8),
                                                   uint8_t(stop.rgb), uint8_t(stop.opaque ? 255 : 0)});
        gradient.gradientRatios.push_back(stop.ratio);
    }
    return gradient;
}

// An outer glow from clear white to magenta, four pixels to the right.
sw::Filter recordGradientGlow() {
    sw::Filter glow =
        recordGradient(sw::Filter::Kind::GradientGlow, {{0xFFFFFF, false, 0}, {0xFF00FF, true, 255}});
    glow.blurX = glow.blurY = 6 * kTimelineUnitScale;
    glow.distance = 4 * kTimelineUnitScale;
    glow.strength = 0x200;
    glow.passes = 2;
    return glow;
}

// A full bevel through white, clear grey and black.
sw::Filter recordGradientBevel() {
    sw::Filter bevel = recordGradient(sw::Filter::Kind::GradientBevel,
                                      {{0xFFFFFF, true, 0}, {0x808080, false, 128}, {0x000000, true, 255}});
    bevel.blurX = bevel.blurY = 4 * kTimelineUnitScale;
    bevel.distance = 3 * kTimelineUnitScale;
    bevel.onTop = true;
    bevel.passes = 1;
    return bevel;
}

// A plus-shaped kernel over six, unclamped, reading clear outside the source.
sw::Filter recordConvolution() {
    sw::Filter kernel;
    kernel.kind = sw::Filter::Kind::Convolution;
    kernel.matrixX = kernel.matrixY = 3;
    kernel.divisor = 6;
    kernel.kernel = {0, 1, 0, 1, 2, 1, 0, 1, 0};
    kernel.color = sw::Rgba{0, 0, 0, 0};
    kernel.clamp = false;
    kernel.preserveAlpha = false;
    return kernel;
}

sw::PlaceObject filterMove(std::vector<sw::Filter> filters) {
    sw::PlaceObject move;
    move.version = 3;
    move.move = true;
    move.depth = 1;
    move.filters = std::move(filters);
    return move;
}

// Frame 1: a red rectangle at depth 1, blurred by its record, and a green one at depth 2
// with cacheAsBitmap. Frame 2 moves depth 1 to a glow and a bevel (with a record of an
// unknown id between them), frame 3 to an empty list, frame 4 to a gradient glow, a
// convolution and a gradient bevel.
std::vector<uint8_t> placedFiltersMovie() {
    sw::Shape rectangle = sw::solidShape(1, sw::Rgba{255, 0, 0, 255}, 40, sw::Rgba{0, 0, 0, 255});
    rectangle.path.moveTo(0, 0).lineTo(400, 0).lineTo(400, 300).lineTo(0, 300).lineTo(0, 0);
    sw::Shape cached = sw::solidShape(2, sw::Rgba{0, 160, 0, 255});
    cached.path.moveTo(0, 0).lineTo(200, 0).lineTo(100, 160).lineTo(0, 0);
    sw::PlaceObject blurred;
    blurred.version = 3;
    blurred.depth = 1;
    blurred.characterId = 1;
    blurred.matrix = sw::Matrix{kTimelineUnitScale, 0, 0, kTimelineUnitScale, 300, 240};
    blurred.filters = std::vector<sw::Filter>{recordBlur()};
    sw::PlaceObject cachedPlace;
    cachedPlace.version = 3;
    cachedPlace.depth = 2;
    cachedPlace.characterId = 2;
    cachedPlace.matrix = sw::Matrix{kTimelineUnitScale, 0, 0, kTimelineUnitScale, 860, 500};
    cachedPlace.cacheAsBitmap = 1;
    sw::MovieDescription movie;
    movie.version = 16;
    movie.frameSize = sw::Rect{0, kTimelineStageWidth * 20, 0, kTimelineStageHeight * 20};
    movie.frames.push_back(sw::Frame{
        std::nullopt,
        {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, rectangle, cached, blurred, cachedPlace}});
    // An id no filter has is a record of its own, between the glow and the bevel.
    sw::Filter unknown;
    unknown.kind = sw::Filter::Kind::Raw;
    unknown.rawId = 9;
    movie.frames.push_back(sw::Frame{std::nullopt, {filterMove({recordGlow(), unknown, recordBevel()})}});
    movie.frames.push_back(sw::Frame{std::nullopt, {filterMove({})}});
    movie.frames.push_back(sw::Frame{
        std::nullopt, {filterMove({recordGradientGlow(), recordConvolution(), recordGradientBevel()})}});
    return sw::writeMovie(movie);
}

class TimelineFiltersTest : public FilterStageWorld {
protected:
    std::vector<uint8_t> movieFile() override { return placedFiltersMovie(); }
    coreplayer::SObject* root() { return movieRootOf(player->displayList); }
    coreplayer::SObject* atDepth(int32_t depth) { return root()->childAtDepth(depth); }
    // The script object of the node at `depth`, made once per node.
    Atom shapeAt(int32_t depth) {
        coreplayer::SObject* node = atDepth(depth);
        if (node != m_shapeNodes[depth]) {
            m_shapeNodes[depth] = node;
            m_shapes[depth] = keep(placedScriptObject(*this, *player, node, "Shape"));
        }
        return m_shapes[depth];
    }
    void goTo(int32_t frame) { root()->timeline->gotoFrame(frame); }
    Atom scriptBlur() { return newFilter("BlurFilter", {number(6), number(3), number(2)}); }
    Atom scriptGlow() {
        return newFilter("GlowFilter",
                         {number(0x3366FF), number(1), number(8), number(8), number(2), number(1)});
    }
    Atom scriptBevel() {
        return newFilter("BevelFilter",
                         {number(3), number(0), number(0xFFFFFF), number(1), number(0), number(1), number(4),
                          number(4), number(1), number(1), text("inner")});
    }
    Atom scriptGradientGlow() {
        return newFilter("GradientGlowFilter",
                         {number(4), number(0), arrayOf({number(0xFFFFFF), number(0xFF00FF)}),
                          arrayOf({number(0), number(1)}), arrayOf({number(0), number(255)}), number(6),
                          number(6), number(2), number(2), text("outer")});
    }
    Atom scriptConvolution() {
        const Atom matrix = arrayOf({number(0), number(1), number(0), number(1), number(2), number(1),
                                     number(0), number(1), number(0)});
        return newFilter("ConvolutionFilter", {number(3), number(3), matrix, number(6), number(0), kFalseAtom,
                                               kFalseAtom, number(0), number(0)});
    }
    Atom scriptGradientBevel() {
        return newFilter(
            "GradientBevelFilter",
            {number(3), number(0), arrayOf({number(0xFFFFFF), number(0x808080), number(0)}),
             arrayOf({number(1), number(0), number(1)}), arrayOf({number(0), number(128), number(255)}),
             number(4), number(4), number(1), number(1), text("full")});
    }
    // `filters` of the shape at depth 1 reads back new objects of these classes, in order.
    Atom expectFiltersOfClasses(std::initializer_list<const char*> classes) {
        const Atom list = get(shapeAt(1), "filters");
        if (lengthOf(list) != double(classes.size())) {
            ADD_FAILURE() << "read back " << lengthOf(list) << " filters";
            return list;
        }
        int32_t index = 0;
        for (const char* name : classes)
            EXPECT_EQ(get(get(list, std::to_string(index++).c_str()), "constructor"),
                      definition(name, "vantor.filters"))
                << name;
        return list;
    }
    double lengthOf(Atom array) { return core->toNumber(get(array, "length")); }

private:
    coreplayer::SObject* m_shapeNodes[3] = {};
    Atom m_shapes[3] = {};
};

// Each record's list draws as the same filter assigned by script over the unfiltered
// shape, and `filters` reads the record's filter back.
TEST_F(TimelineFiltersTest, ARecordsFiltersDrawAsTheScriptAssignedOnes) {
    const std::vector<uint32_t> blurred = wholeFrame();
    const Atom readBack = get(shapeAt(1), "filters");
    ASSERT_EQ(lengthOf(readBack), 1);
    const Atom first = get(readBack, "0");
    EXPECT_EQ(get(first, "constructor"), definition("BlurFilter", "vantor.filters"));
    EXPECT_EQ(core->toNumber(get(first, "blurX")), 6);
    EXPECT_EQ(core->toNumber(get(first, "blurY")), 3);
    EXPECT_EQ(core->toNumber(get(first, "quality")), 2);

    goTo(1);
    const std::vector<uint32_t> glowing = wholeFrame();
    EXPECT_NE(glowing, blurred);
    const Atom both = expectFiltersOfClasses({"GlowFilter", "BevelFilter"});
    EXPECT_EQ(get(get(both, "1"), "type"), text("inner"));

    goTo(2);
    const std::vector<uint32_t> plain = wholeFrame();
    EXPECT_EQ(lengthOf(get(shapeAt(1), "filters")), 0) << "the empty list took the filters away";
    EXPECT_NE(plain, blurred);
    EXPECT_NE(plain, glowing);

    goTo(3);
    const std::vector<uint32_t> gradients = wholeFrame();
    EXPECT_NE(gradients, plain);
    const Atom three =
        expectFiltersOfClasses({"GradientGlowFilter", "ConvolutionFilter", "GradientBevelFilter"});
    EXPECT_EQ(get(get(three, "2"), "type"), text("full"));

    struct Case {
        const char* what;
        Atom filters;
        const std::vector<uint32_t>& expected;
    };
    const Case cases[] = {
        {"blur", arrayOf({scriptBlur()}), blurred},
        {"glow then bevel", arrayOf({scriptGlow(), scriptBevel()}), glowing},
        {"gradient glow, convolution, gradient bevel",
         arrayOf({scriptGradientGlow(), scriptConvolution(), scriptGradientBevel()}), gradients}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(shapeAt(1), "filters", c.filters);
        EXPECT_EQ(wholeFrame(), c.expected);
    }
}

// Seeking back replays the first record over the kept shape: its blur comes back in
// place of the glow.
TEST_F(TimelineFiltersTest, ABackwardSeekBringsTheFirstListBack) {
    const std::vector<uint32_t> blurred = wholeFrame();
    coreplayer::SObject* placed = atDepth(1);
    goTo(1);
    ASSERT_NE(wholeFrame(), blurred);
    goTo(0);
    EXPECT_EQ(atDepth(1), placed) << "the replay kept the shape";
    EXPECT_EQ(wholeFrame(), blurred);
}

// The record's cacheAsBitmap draws the shape through a painted surface, pixel for pixel
// as without it.
TEST_F(TimelineFiltersTest, ARecordsCacheAsBitmapChangesNoPixel) {
    const std::vector<uint32_t> cached = wholeFrame();
    EXPECT_EQ(get(shapeAt(2), "cacheAsBitmap"), kTrueAtom);
    coreplayer::CachedSurface* surface = atDepth(2)->aux().cachedSurface;
    ASSERT_NE(surface, nullptr);
    EXPECT_GE(surface->paintCount, 1u) << "drawn through its surface";
    set(shapeAt(2), "cacheAsBitmap", kFalseAtom);
    EXPECT_EQ(wholeFrame(), cached);
}

}  // namespace
}  // namespace Quenvar
