// Content drawn through a command list against the same geometry written as a shape
// character: one drawing description is turned both into writer shape records and into
// command-list calls on an object at the same place, and the two canvases must be the
// same byte for byte. Then the command list's own rules: record sizes, bounds by
// version, clamping of alphas, widths and miter limits, copying, clearing, the closing
// of an open fill, and the cubic approximation.

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "display/draw/GraphicsCommandList.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/SamplingBound.h"
#include "tools/swf/SolidShape.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;
using List = GraphicsCommandList;

struct Fill {
    uint32_t rgb;
    uint8_t alpha = 255;
};
struct Stroke {
    uint16_t widthPixels;
    uint32_t rgb;
    uint8_t startCap = 0, join = 0;  // 0 round, 1 none or bevel, 2 square or miter
};
struct Move {
    int32_t x, y;
};
struct Line {
    int32_t x, y;
};
struct Curve {
    int32_t cx, cy, x, y;
};
struct EndFill {};
using Step = std::variant<Fill, Stroke, Move, Line, Curve, EndFill>;

sw::Rgba rgba(uint32_t rgb, uint8_t alpha) {
    return sw::Rgba{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), alpha};
}

// The drawing as a DefineShape4 character: every fill and line style in one array, each
// step selecting its own.
sw::Shape asShape(uint16_t id, const std::vector<Step>& steps) {
    sw::Shape shape;
    shape.id = id;
    shape.version = 4;
    for (const Step& step : steps) {
        if (const auto* fill = std::get_if<Fill>(&step)) {
            sw::FillStyle style;
            style.color = rgba(fill->rgb, fill->alpha);
            shape.styles.fills.push_back(style);
            shape.path.fill0(uint32_t(shape.styles.fills.size()));
        } else if (const auto* stroke = std::get_if<Stroke>(&step)) {
            sw::LineStyle style;
            style.width = uint16_t(stroke->widthPixels * 20);
            style.color = rgba(stroke->rgb, 255);
            style.stroke.startCap = style.stroke.endCap = stroke->startCap;
            style.stroke.join = stroke->join;
            shape.styles.lines.push_back(style);
            shape.path.line(uint32_t(shape.styles.lines.size()));
        } else if (const auto* move = std::get_if<Move>(&step)) {
            shape.path.moveTo(move->x, move->y);
        } else if (const auto* line = std::get_if<Line>(&step)) {
            shape.path.lineTo(line->x, line->y);
        } else if (const auto* curve = std::get_if<Curve>(&step)) {
            shape.path.curveTo(curve->cx, curve->cy, curve->x, curve->y);
        } else {
            shape.path.fill0(0);
        }
    }
    return shape;
}

void drawSteps(List& list, SObject* object, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (const auto* fill = std::get_if<Fill>(&step)) {
            list.beginFill(object, int32_t(fill->rgb), false, float(fill->alpha) * 100.0f / 255.0f);
        } else if (const auto* stroke = std::get_if<Stroke>(&step)) {
            static constexpr uint16_t kCaps[] = {0, List::kNoCaps, List::kSquareCaps};
            static constexpr uint16_t kJoins[] = {0, List::kBevelJoint, List::kMiterJoint};
            list.lineStyle(object, stroke->widthPixels, stroke->rgb, false,
                           uint16_t(kCaps[stroke->startCap] | kJoins[stroke->join]), 0x300, 100.0f);
        } else if (const auto* move = std::get_if<Move>(&step)) {
            list.moveTo(object, move->x, move->y);
        } else if (const auto* line = std::get_if<Line>(&step)) {
            list.lineTo(object, line->x, line->y);
        } else if (const auto* curve = std::get_if<Curve>(&step)) {
            list.curveTo(object, curve->cx, curve->cy, curve->x, curve->y);
        } else {
            list.endFill(object);
        }
    }
}

constexpr int32_t kStageWidth = 4000, kStageHeight = 3000;

// A movie with one character, placed at (200, 300) twips.
sw::MovieDescription oneShapeMovie(const sw::Shape& shape) {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, kStageWidth, 0, kStageHeight};
    movie.frames.push_back(sw::Frame{
        std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, shape, placement(1, 1, 200, 300)}});
    return movie;
}

Picture shapeFrame(const std::vector<Step>& steps) {
    RenderedMovie movie(oneShapeMovie(asShape(1, steps)), kAntialiasShift);
    movie.displayList().render();
    return movie.frame();
}

// The same steps drawn into the object that shows an empty character.
Picture drawnFrame(const std::vector<Step>& steps, SObject** drawn = nullptr) {
    RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    EXPECT_NE(object, nullptr);
    if (!object) return {};
    drawSteps(*object->ensureGraphics(), object, steps);
    if (drawn) *drawn = object;
    movie.displayList().render();
    return movie.frame();
}

struct GeometryCase {
    std::string name;
    std::vector<Step> steps;
};

std::vector<Step> rectangle(int32_t x, int32_t y, int32_t w, int32_t h) {
    return {Move{x, y}, Line{x + w, y}, Line{x + w, y + h}, Line{x, y + h}, Line{x, y}};
}

std::vector<Step> joined(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<GeometryCase> geometryCases() {
    const std::vector<Step> zigzag = {Move{300, 1800}, Line{900, 600}, Line{1500, 1800}, Line{2100, 600}};
    std::vector<GeometryCase> cases = {
        {"FilledRectangle", joined({{Fill{0xCC3300}}, rectangle(100, 100, 1600, 1000), {EndFill{}}})},
        {"TranslucentFill", joined({{Fill{0x0033CC, 128}}, rectangle(160, 130, 2100, 1700), {EndFill{}}})},
        {"RectangleWithHole", joined({{Fill{0x118811}},
                                      rectangle(100, 100, 2400, 1800),
                                      rectangle(600, 500, 900, 700),
                                      {EndFill{}}})},
        {"CurvedBlob",
         {Fill{0x8800AA}, Move{1200, 200}, Curve{2200, 200, 2200, 1000}, Curve{2200, 1800, 1200, 1800},
          Curve{200, 1800, 200, 1000}, Curve{200, 200, 1200, 200}, EndFill{}}},
        {"StrokedAndFilled",
         joined({{Stroke{6, 0x000000}, Fill{0xFFCC00}}, rectangle(300, 300, 1800, 1200), {EndFill{}}})},
        {"TwoFillsOverlapping", joined({{Fill{0xFF0000}},
                                        rectangle(100, 100, 1500, 1200),
                                        {EndFill{}, Fill{0x0000FF}},
                                        rectangle(800, 600, 1500, 1200),
                                        {EndFill{}}})},
    };
    const char* capNames[] = {"Round", "None", "Square"};
    const char* joinNames[] = {"Round", "Bevel", "Miter"};
    for (uint8_t cap = 0; cap < 3; ++cap)
        for (uint8_t join = 0; join < 3; ++join) {
            std::vector<Step> steps = {Stroke{12, 0x224488, cap, join}};
            steps.insert(steps.end(), zigzag.begin(), zigzag.end());
            cases.push_back(
                {std::string("Stroke") + capNames[cap] + "Cap" + joinNames[join] + "Join", steps});
        }
    return cases;
}

class DrawnGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(DrawnGeometry, PaintsTheSamePixelsAsTheShapeCharacter) {
    const GeometryCase& geometry = GetParam();
    const Picture shape = shapeFrame(geometry.steps);
    const Picture drawn = drawnFrame(geometry.steps);
    writePng(drawn, std::string(RENDERED_FRAMES_DIR) + "/drawn-" + geometry.name + ".png");
    ASSERT_EQ(drawn.pixels.size(), shape.pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i < shape.pixels.size(); ++i) differing += shape.pixels[i] != drawn.pixels[i];
    EXPECT_EQ(differing, 0u) << geometry.name;
    // The drawing shows something: not every pixel is the background.
    EXPECT_TRUE(
        std::any_of(drawn.pixels.begin(), drawn.pixels.end(), [](uint32_t p) { return p != 0xFFFFFFFF; }));
}

INSTANTIATE_TEST_SUITE_P(Geometries, DrawnGeometry, ::testing::ValuesIn(geometryCases()),
                         [](const auto& info) { return info.param.name; });

TEST(DrawnContent, AnOpenFillIsClosedBackToItsSubpathStart) {
    const std::vector<Step> closed = joined({{Fill{0x993366}}, rectangle(200, 200, 1400, 1000), {EndFill{}}});
    const std::vector<Step> open = {Fill{0x993366}, Move{200, 200}, Line{1600, 200}, Line{1600, 1200},
                                    Line{200, 1200}};
    const std::vector<Step> openThenEnd = joined({open, {EndFill{}}});
    const Picture reference = shapeFrame(closed);
    EXPECT_EQ(drawnFrame(open).pixels, reference.pixels);
    EXPECT_EQ(drawnFrame(openThenEnd).pixels, reference.pixels);
}

TEST(DrawnContent, AFillWhoseColourHadAllBitsSetDrawsNothing) {
    RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    ASSERT_NE(object, nullptr);
    List& list = *object->ensureGraphics();
    list.beginFill(object, -1, true, 100.0f);
    drawSteps(list, object, rectangle(0, 0, 2000, 2000));
    movie.displayList().render();
    const Picture frame = movie.frame();
    EXPECT_TRUE(
        std::all_of(frame.pixels.begin(), frame.pixels.end(), [](uint32_t p) { return p == 0xFFFFFFFF; }));
}

TEST(DrawnContent, ANoLineStyleEndsTheStroke) {
    const std::vector<Step> strokedThenNot = {Stroke{8, 0x000000}, Move{200, 200}, Line{1800, 200}};
    RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    ASSERT_NE(object, nullptr);
    List& list = *object->ensureGraphics();
    drawSteps(list, object, strokedThenNot);
    list.lineStyle(object, 0, 0, true, 0, 0, 100.0f);
    list.moveTo(object, 200, 1500);
    list.lineTo(object, 1800, 1500);
    movie.displayList().render();
    const Picture frame = movie.frame();
    EXPECT_EQ(frame.at(30, 25), 0xFF000000u);  // the first line, 10 px below its left end
    EXPECT_EQ(frame.at(30, 90), 0xFFFFFFFFu);  // where the second would be
}

TEST(DrawnContent, DrawingMarksTheObjectAndClearingEmptiesIt) {
    RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);
    SObject* drawn = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    ASSERT_NE(drawn, nullptr);
    List& list = *drawn->ensureGraphics();
    drawSteps(list, drawn, joined({{Fill{0x00AA00}}, rectangle(0, 0, 1000, 1000)}));
    movie.displayList().render();
    EXPECT_EQ(movie.frame().at(30, 30), 0xFF00AA00u);
    // A later call changes the frame without anything else marking the object.
    list.beginFill(drawn, 0x0000FF, false, 100.0f);
    drawSteps(list, drawn, rectangle(0, 0, 1000, 1000));
    movie.displayList().render();
    EXPECT_EQ(movie.frame().at(30, 30), 0xFF0000FFu);
    list.clear(drawn);
    movie.displayList().render();
    EXPECT_EQ(movie.frame().at(30, 30), 0xFFFFFFFFu);
    EXPECT_EQ(list.count(), 0u);
    EXPECT_TRUE(list.strokeBounds.isEmpty());
}

TEST(DrawnContent, BoundsOfTheObjectAreTheListsBoxes) {
    RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    ASSERT_NE(object, nullptr);
    List& list = *object->ensureGraphics();
    list.lineStyle(object, 2, 0, false, 0, 0, 100.0f);
    list.moveTo(object, 100, 100);
    list.lineTo(object, 500, 300);
    Zunder::SRECT edges, strokes;
    object->getBounds(0, edges);
    object->getBounds(1, strokes);
    auto asTuple = [](const Zunder::SRECT& r) { return std::tuple{r.xmin, r.xmax, r.ymin, r.ymax}; };
    EXPECT_EQ(asTuple(edges), std::tuple(100, 500, 100, 300));
    EXPECT_EQ(asTuple(strokes), std::tuple(80, 520, 80, 320));
}

}  // namespace
}  // namespace rendertest
