// Graphics.readGraphicsData of shapes a timeline placed: the records read back as the
// drawing reads them, fills beside shared edges as closed outlines, gradients, library
// bitmaps, lines and morphs at their ratio, colours through the children's colour
// transforms, each shape replayed through drawGraphicsData to the same pixels.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/memory/GC.h"
#include "base/telemetry/TelemetrySpan.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "tests/api/FilterStageWorld.h"
#include "tests/api/GraphicsDataReading.h"
#include "tools/swf/MovieWriter.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;

// A scale of one in 16.16 fixed point; the placements use it to leave the shapes at their own
// size.
constexpr int32_t kReadbackUnit = 0x10000;

// Paths refer to these lists by position, counting from 1, and 0 selects no style. Shape tags of
// version 3 store colours with alpha, which the half-transparent blue needs.
sw::Shape readbackShape(uint16_t id, std::vector<sw::FillStyle> fills,
                        std::vector<sw::LineStyle> lines = {}) {
    sw::Shape shape;
    shape.id = id;
    shape.version = 3;
    shape.styles.fills = std::move(fills);
    shape.styles.lines = std::move(lines);
    return shape;
}

// Leaves the kind at its default, which reads back as a GraphicsSolidFill.
sw::FillStyle readbackSolid(sw::Rgba colour) {
    sw::FillStyle fill;
    fill.color = colour;
    return fill;
}

// Depth 1: a red and a half-transparent blue rectangle sharing their middle edge.
// Depth 2: a linear gradient under a curved edge. Depth 3: a 2 by 2 library bitmap,
// repeated without smoothing at 5 pixels a texel. Depth 4: a grey square inside a
// 2-pixel green outline. Depth 5: a morph from a small red square to a large blue one,
// placed half-way.
std::vector<uint8_t> readbackMovie() {
    sw::Shape halves = readbackShape(1, {readbackSolid({255, 0, 0, 255}), readbackSolid({0, 0, 255, 128})});
    // Path coordinates are in twips, 20 to a pixel: x runs from 5 to 25 pixels here, and the red
    // rectangle goes down to 700 / 20 = 35.
    halves.path.moveTo(100, 100).fill1(1).lineTo(500, 100);
    // The shared edge is stored once, with red still selected as fill1 and blue as fill0. The
    // reading has to use it for both outlines, turned round for the blue one.
    halves.path.fill0(2).lineTo(500, 700);
    // Blue is dropped before red's bottom and left sides, which would otherwise count as edges of
    // the blue fill too.
    halves.path.fill0(0).lineTo(100, 700).lineTo(100, 100);
    // Blue gets three sides of its own and stays open from (500, 700) to (500, 100); the shared
    // edge closes it when the outlines are put together.
    halves.path.moveTo(500, 100).fill1(2).lineTo(900, 100).lineTo(900, 700).lineTo(500, 700);

    sw::FillStyle gradient;
    gradient.kind = sw::FillKind::LinearGradient;
    // The last two values are the translation in twips: 600 / 20 gives the tx of 30 that the
    // gradient test reads.
    gradient.matrix = sw::Matrix{900, 0, 0, 900, 600, 600};
    gradient.stops = {{0, {255, 255, 0, 255}}, {255, {0, 128, 255, 200}}};
    sw::Shape curved = readbackShape(2, {gradient});
    // The curve has its control point at (1100, 1100) and ends at (100, 1100), so this outline
    // mixes a quadratic side with straight ones.
    curved.path.moveTo(100, 100).fill1(1).lineTo(1100, 100).curveTo(1100, 1100, 100, 1100).lineTo(100, 100);

    sw::Bitmap texels;
    texels.id = 3;
    texels.width = texels.height = 2;
    // Texels run row by row, so the second one, green, lies at (1, 0), where the bitmap test looks
    // for it.
    texels.pixels = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    sw::FillStyle tiled;
    tiled.kind = sw::FillKind::RepeatingBitmapNotSmoothed;
    tiled.bitmapId = 3;
    // A bitmap fill's matrix maps texels to twips, hence a scale of 100 for 5 pixels.
    tiled.matrix = sw::Matrix{100 * kReadbackUnit, 0, 0, 100 * kReadbackUnit, 0, 0};
    sw::Shape bitmapSquare = readbackShape(4, {tiled});
    // The square is 800 twips wide, or 8 texels at 100 twips, so the 2-texel bitmap repeats four
    // times each way.
    bitmapSquare.path.moveTo(0, 0).fill1(1).lineTo(800, 0).lineTo(800, 800).lineTo(0, 800).lineTo(0, 0);

    sw::LineStyle outline;
    outline.width = 40;
    outline.color = {0, 160, 0, 255};
    sw::Shape framed = readbackShape(5, {readbackSolid({128, 128, 128, 255})}, {outline});
    // Fill and line are both selected before the first edge, so the same four edges bound the grey
    // and carry the green stroke. The reading splits them into two paths.
    framed.path.moveTo(200, 200)
        .fill1(1)
        .line(1)
        .lineTo(1000, 200)
        .lineTo(1000, 1000)
        .lineTo(200, 1000)
        .lineTo(200, 200);

    sw::MorphShape growing;
    growing.id = 6;
    sw::MorphFillStyle morphFill;
    morphFill.startColor = {255, 0, 0, 255};
    morphFill.endColor = {0, 0, 255, 255};
    growing.fills = {morphFill};
    // The start path carries the fill selection and the end path gives just the points. Their
    // edges are paired in order, so both need the same number of them.
    growing.startPath.moveTo(200, 200).fill1(1).lineTo(400, 200).lineTo(400, 400).lineTo(200, 400).lineTo(
        200, 200);
    growing.endPath.moveTo(200, 200).lineTo(1000, 200).lineTo(1000, 1000).lineTo(200, 1000).lineTo(200, 200);

    sw::MovieDescription movie;
    movie.version = 16;
    movie.frameSize = sw::Rect{0, FilterStageWorld::kStageWidth * 20, 0, FilterStageWorld::kStageHeight * 20};
    // Definitions come before what uses them: the bitmap before the shape filled with it, and the
    // characters before the placements appended below.
    std::vector<sw::Tag> tags{sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}},
                              halves,
                              curved,
                              texels,
                              bitmapSquare,
                              framed,
                              growing};
    // Id 3 is the bitmap, which is not placed itself but shown through shape 4, so from depth 3 on
    // the depth and the character id differ: depth 3 holds character 4.
    const uint16_t ids[] = {1, 2, 4, 5, 6};
    for (int32_t depth = 1; depth <= 5; ++depth) {
        sw::PlaceObject place;
        place.version = 2;
        place.depth = depth;
        place.characterId = ids[depth - 1];
        place.matrix = sw::Matrix{kReadbackUnit, 0, 0, kReadbackUnit, 0, 0};
        if (depth == 5) place.ratio = 0x8000;
        tags.push_back(place);
    }
    movie.frames.push_back(sw::Frame{std::nullopt, std::move(tags)});
    return sw::writeMovie(movie);
}

class TimelineGraphicsDataTest : public GraphicsDataReading<FilterStageWorld> {
protected:
    std::vector<uint8_t> movieFile() override { return readbackMovie(); }
    // Looks on the root's display list and wraps the node found there as a script Shape. An empty
    // depth gives Atom(0), which the replay test asserts against.
    Atom placedShape(int32_t depth) {
        coreplayer::SObject* node = movieRootOf(player->displayList)->childAtDepth(depth);
        return node ? keep(placedScriptObject(*this, *player, node, "Shape")) : Atom(0);
    }
    // Passes no argument, while the tests that read the root pass true to take in its children.
    Atom readBack(Atom shape) { return keep(call(get(shape, "graphics"), "readGraphicsData")); }
    Atom item(Atom vector, uint32_t i) { return keep(atomObject(vector)->getUintProperty(i)); }
};

TEST_F(TimelineGraphicsDataTest, FillsBesideASharedEdgeReadBackAsClosedOutlinesInPaintingOrder) {
    const Atom data = readBack(placedShape(1));
    ASSERT_EQ(classNames(data),
              (std::vector<std::string>{"GraphicsSolidFill", "GraphicsPath", "GraphicsEndFill",
                                        "GraphicsSolidFill", "GraphicsPath", "GraphicsEndFill"}));
    EXPECT_EQ(core->toNumber(get(item(data, 0), "color")), 0xFF0000);
    EXPECT_EQ(core->toNumber(get(item(data, 0), "alpha")), 1);
    EXPECT_EQ(core->toNumber(get(item(data, 3), "color")), 0x0000FF);
    // The allowed error is one step of an 8-bit alpha: 128 / 255 is about 0.502.
    EXPECT_NEAR(core->toNumber(get(item(data, 3), "alpha")), 128 / 255.0, 1.0 / 255);
    // Each fill one closed outline: a move, then four sides ending where it began.
    for (uint32_t path : {1u, 4u}) {
        const std::vector<double> commands = numbersOf(get(item(data, path), "commands"));
        EXPECT_EQ(commands, (std::vector<double>{1, 2, 2, 2, 2})) << path;
        const std::vector<double> points = numbersOf(get(item(data, path), "data"));
        // Five commands take one point each, so ten numbers. The assertion also keeps the indexes
        // 8 and 9 below within the vector.
        ASSERT_EQ(points.size(), 10u) << path;
        EXPECT_EQ(points[0], points[8]) << path;
        EXPECT_EQ(points[1], points[9]) << path;
    }
    EXPECT_EQ(numbersOf(get(item(data, 1), "data")), (std::vector<double>{5, 5, 25, 5, 25, 35, 5, 35, 5, 5}));
    EXPECT_EQ(textOf(get(item(data, 1), "winding")), "evenOdd");
}

TEST_F(TimelineGraphicsDataTest, AnOutlinedShapesLineFollowsItsFillAsAStroke) {
    const Atom data = readBack(placedShape(4));
    // The fill's three records come first, then the stroke's four. The second GraphicsStroke,
    // after the outline's path, is checked for its place and not for its contents.
    ASSERT_EQ(classNames(data), (std::vector<std::string>{"GraphicsSolidFill", "GraphicsPath",
                                                          "GraphicsEndFill", "GraphicsStroke", "GraphicsPath",
                                                          "GraphicsStroke", "GraphicsEndFill"}));
    EXPECT_EQ(core->toNumber(get(item(data, 3), "thickness")), 2);
    // A stroke keeps its colour in a nested fill record; the green of 160 is 0xA0.
    EXPECT_EQ(core->toNumber(get(get(item(data, 3), "fill"), "color")), 0x00A000);
}

TEST_F(TimelineGraphicsDataTest, GradientAndBitmapFillsCarryTheirRecordsMatrices) {
    const Atom gradient = item(readBack(placedShape(2)), 0);
    EXPECT_EQ(textOf(get(gradient, "type")), "linear");
    EXPECT_EQ(numbersOf(get(gradient, "ratios")), (std::vector<double>{0, 255}));
    EXPECT_EQ(core->toNumber(get(get(gradient, "matrix"), "tx")), 30);
    const Atom bitmap = item(readBack(placedShape(3)), 0);
    const Atom pixels = get(bitmap, "bitmapData");
    ASSERT_FALSE(isNullOrUndefinedAtom(pixels));
    // The whole library bitmap comes back at its own size, not the 40-pixel area it fills.
    EXPECT_EQ(core->toNumber(get(pixels, "width")), 2);
    EXPECT_EQ(core->toNumber(call(pixels, "getPixel32", {number(1), number(0)})), 0xFF00FF00u);
    // One twentieth in 16.16 fixed point is 3276.8, cut to 3276, so 100 twips a texel read back as
    // about 4.9988. The tolerance is tight enough that an exact 5 would fail.
    EXPECT_NEAR(core->toNumber(get(get(bitmap, "matrix"), "a")), 100 * 3276 / 65536.0, 1e-3);
}

// A morph has no graphics of its own: the root's reading, recursing, ends with it.
TEST_F(TimelineGraphicsDataTest, AMorphReadsBackAtItsRatioUnderItsParent) {
    const Atom root = keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "MovieClip"));
    const Atom data = keep(call(get(root, "graphics"), "readGraphicsData", {kTrueAtom}));
    const std::vector<std::string> names = classNames(data);
    ASSERT_GE(names.size(), 3u);
    // The morph sits at the highest depth, so its fill, path and end are the last three records.
    // The size check above keeps this unsigned subtraction from wrapping.
    const uint32_t last = uint32_t(names.size()) - 3;
    EXPECT_EQ(std::vector<std::string>(names.begin() + last, names.end()),
              (std::vector<std::string>{"GraphicsSolidFill", "GraphicsPath", "GraphicsEndFill"}));
    // The near corner is 200 twips in both paths and stays at 10 pixels. The far one is half-way
    // from 400 to 1000, so 700 twips or 35 pixels.
    EXPECT_EQ(numbersOf(get(item(data, last + 1), "data")),
              (std::vector<double>{10, 10, 35, 10, 35, 35, 10, 35, 10, 10}));
    // Half-way from red to blue.
    const uint32_t colour = uint32_t(core->toNumber(get(item(data, last), "color")));
    EXPECT_NEAR(double((colour >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(double(colour & 0xFF), 128, 2);
}

// A child's colour transform reaches the colours read through its parent; an object's
// own transform does not change its own reading.
TEST_F(TimelineGraphicsDataTest, AChildsColourTransformReachesTheColoursReadThroughItsParent) {
    const Atom halves = placedShape(1);
    const Atom transform = keep(get(halves, "transform"));
    set(transform, "colorTransform",
        keep(construct(
            definition("ColorTransform", "vantor.geom"),
            {number(0.5), number(1), number(1), number(1), number(0), number(0), number(64), number(0)})));
    set(halves, "transform", transform);
    EXPECT_EQ(core->toNumber(get(item(readBack(halves), 0), "color")), 0xFF0000);
    // A drawn child on top, under the same transform.
    const Atom drawn = keep(construct(definition("Shape", "vantor.display")));
    call(get(drawn, "graphics"), "beginFill", {number(0xFF0000)});
    call(get(drawn, "graphics"), "drawRect", {number(0), number(0), number(10), number(10)});
    set(drawn, "transform", transform);
    const Atom root = keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "MovieClip"));
    // The new child goes on top of the timeline's children, so its records end the reading.
    call(root, "addChild", {drawn});
    const Atom data = keep(call(get(root, "graphics"), "readGraphicsData", {kTrueAtom}));
    const std::vector<std::string> names = classNames(data);
    ASSERT_GE(names.size(), 3u);
    // Record 0 is the red fill of the timeline's shape and the third from the end is the drawn
    // child's, so both kinds of child are checked.
    for (uint32_t fill : {0u, uint32_t(names.size()) - 3}) {
        const uint32_t colour = uint32_t(core->toNumber(get(item(data, fill), "color")));
        // Red is 255 * 0.5, about 128, and blue is 0 + 64. The shift has no mask, so bits above
        // the red byte would fail this too.
        EXPECT_NEAR(double(colour >> 16), 128, 1) << fill;
        EXPECT_EQ(colour & 0xFFFF, 64u) << fill;
    }
}

// Counts the spans that carry the reading's name. Start times are a constant 0, as no test looks
// at durations.
class ReadbackTelemetry final : public Zunder::Telemetry {
public:
    uint64_t spanStartTime() override { return 0; }
    void recordSpan(const char* name, uint64_t, uint8_t, int64_t) override {
        if (std::string(name) == ".as.readGraphicsData") ++readings;
    }
    int readings = 0;
};

TEST_F(TimelineGraphicsDataTest, EachReadingIsATelemetrySpan) {
    ReadbackTelemetry telemetry;
    telemetry.enabled = true;
    player->heap()->telemetry = &telemetry;
    readBack(placedShape(1));
    readBack(placedShape(2));
    // The telemetry object lives on this test's stack, so the heap must let go of it before the
    // test returns and the world is torn down.
    player->heap()->telemetry = nullptr;
    EXPECT_EQ(telemetry.readings, 2);
}

// Every placed shape, read back and replayed into a new Shape, draws its own pixels.
TEST_F(TimelineGraphicsDataTest, ReadBackShapesReplayedPaintTheirPixels) {
    // Stops at depth 4 because the morph at depth 5 has no graphics of its own to read.
    for (int32_t depth = 1; depth <= 4; ++depth) {
        const Atom shape = placedShape(depth);
        ASSERT_NE(shape, Atom(0)) << depth;
        const std::vector<double> original = pixelsOf(shape);
        const Atom replay = keep(construct(definition("Shape", "vantor.display")));
        call(get(replay, "graphics"), "drawGraphicsData", {readBack(shape)});
        const std::vector<double> replayed = pixelsOf(replay);
        ASSERT_EQ(original.size(), 3600u) << depth;
        size_t painted = 0, differing = 0;
        for (size_t i = 0; i < original.size(); ++i) {
            painted += original[i] != 0;
            differing += original[i] != replayed[i];
        }
        // Without a floor on the painted pixels, two blank pictures would count as equal.
        EXPECT_GT(painted, 100u) << depth;
        EXPECT_EQ(differing, 0u) << depth;
    }
}

}  // namespace
}  // namespace Quenvar
