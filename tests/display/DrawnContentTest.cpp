// Content drawn through a command list against the same geometry written as a shape
// character: one drawing description is turned both into writer shape records and into
// command-list calls on an object at the same place, and the two canvases must be the
// same byte for byte. Then the command list's own rules: record sizes, bounds by
// version, clamping of alphas, widths and miter limits, copying, clearing, the closing
// of an open fill, and the cubic approximation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <variant>

#include "display/draw/BitmapDisplay.h"
#include "display/draw/GraphicsCommandList.h"
#include "display/swf/SCharacter.h"
#include "player/script/PlayerBitmapHost.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/GraphicsPathStore.h"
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
    uint8_t alpha = 255;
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
// A gradient as the shape's fill style gives it; `line` makes it the fill of the line
// style before it.
struct Gradient {
    sw::FillKind kind;
    sw::Matrix matrix;
    std::vector<sw::GradientStop> stops;
    uint8_t spread = 0, interpolation = 0;
    int16_t focal = 0;
    bool line = false;
};
// A bitmap fill of the movie's bitmap character `kBitmapId`.
struct BitmapFill {
    sw::Matrix matrix;
    bool clipped = false, smoothed = true;
    bool line = false;
};
using Step = std::variant<Fill, Stroke, Move, Line, Curve, EndFill, Gradient, BitmapFill>;

constexpr uint16_t kBitmapId = 2;

sw::Rgba withAlpha(uint32_t rgb, uint8_t alpha) {
    return sw::Rgba{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), alpha};
}

// The drawing as a DefineShape4 character: every fill and line style in one array, each
// step selecting its own.
sw::FillStyle gradientStyle(const Gradient& gradient) {
    sw::FillStyle style;
    style.kind = gradient.kind;
    style.matrix = gradient.matrix;
    style.stops = gradient.stops;
    style.spreadMode = gradient.spread;
    style.interpolationMode = gradient.interpolation;
    style.focalPoint = gradient.focal;
    return style;
}

sw::FillStyle bitmapStyle(const BitmapFill& bitmap) {
    sw::FillStyle style;
    style.kind =
        bitmap.clipped
            ? (bitmap.smoothed ? sw::FillKind::ClippedBitmap : sw::FillKind::ClippedBitmapNotSmoothed)
            : (bitmap.smoothed ? sw::FillKind::RepeatingBitmap : sw::FillKind::RepeatingBitmapNotSmoothed);
    style.matrix = bitmap.matrix;
    style.bitmapId = kBitmapId;
    return style;
}

sw::Shape asShape(uint16_t id, const std::vector<Step>& steps) {
    sw::Shape shape;
    shape.id = id;
    shape.version = 4;
    auto addFill = [&](const sw::FillStyle& style, bool line) {
        if (line) {
            shape.styles.lines.back().fill = style;
            return;
        }
        shape.styles.fills.push_back(style);
        shape.path.fill0(uint32_t(shape.styles.fills.size()));
    };
    for (const Step& step : steps) {
        if (const auto* gradient = std::get_if<Gradient>(&step)) {
            addFill(gradientStyle(*gradient), gradient->line);
        } else if (const auto* bitmap = std::get_if<BitmapFill>(&step)) {
            addFill(bitmapStyle(*bitmap), bitmap->line);
        } else if (const auto* fill = std::get_if<Fill>(&step)) {
            sw::FillStyle style;
            style.color = withAlpha(fill->rgb, fill->alpha);
            shape.styles.fills.push_back(style);
            shape.path.fill0(uint32_t(shape.styles.fills.size()));
        } else if (const auto* stroke = std::get_if<Stroke>(&step)) {
            sw::LineStyle style;
            style.width = uint16_t(stroke->widthPixels * 20);
            style.color = withAlpha(stroke->rgb, stroke->alpha);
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

Zunder::MATRIX fixedMatrix(const sw::Matrix& m) {
    Zunder::MATRIX out;
    out.setFixedIdentity();
    out._fixed = {m.a, m.b, m.c, m.d};
    out.tx = m.tx;
    out.ty = m.ty;
    return out;
}

void drawGradient(List& list, SObject* object, const Gradient& gradient) {
    uint32_t colours[16];
    double alphas[16];
    int32_t ratios[16];
    const int count = int(gradient.stops.size());
    for (int i = 0; i < count; ++i) {
        const sw::Rgba& c = gradient.stops[size_t(i)].color;
        colours[i] = uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
        alphas[i] = c.alpha * 100.0 / 255.0 + 1e-9;
        ratios[i] = gradient.stops[size_t(i)].ratio;
    }
    uint32_t flags = uint32_t(gradient.focal) & List::kFocalMask;
    if (gradient.spread == 1) flags |= List::kSpreadReflect;
    if (gradient.spread == 2) flags |= List::kSpreadRepeat;
    if (gradient.interpolation == 1) flags |= List::kLinearRgb;
    list.beginGradientFill(
        object, gradient.kind == sw::FillKind::LinearGradient ? List::kLinearGradient : List::kRadialGradient,
        count, colours, alphas, ratios, fixedMatrix(gradient.matrix), flags, gradient.line);
}

void drawSteps(List& list, SObject* object, const std::vector<Step>& steps,
               const std::shared_ptr<render::BitmapDataCore>& bitmap = nullptr) {
    for (const Step& step : steps) {
        if (const auto* gradient = std::get_if<Gradient>(&step)) {
            drawGradient(list, object, *gradient);
        } else if (const auto* fill = std::get_if<BitmapFill>(&step)) {
            list.beginBitmapFill(object, bitmap, fixedMatrix(fill->matrix), fill->clipped, fill->smoothed,
                                 fill->line);
        } else if (const auto* fill = std::get_if<Fill>(&step)) {
            list.beginFill(object, int32_t(fill->rgb), false, float(fill->alpha) * 100.0f / 255.0f);
        } else if (const auto* stroke = std::get_if<Stroke>(&step)) {
            static constexpr uint16_t kCaps[] = {0, List::kNoCaps, List::kSquareCaps};
            static constexpr uint16_t kJoins[] = {0, List::kBevelJoint, List::kMiterJoint};
            list.lineStyle(object, stroke->widthPixels, stroke->rgb, false,
                           uint16_t(kCaps[stroke->startCap] | kJoins[stroke->join]), 0x300,
                           float(stroke->alpha) * 100.0f / 255.0f);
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

// A 6 x 4 bitmap of four translucent and opaque colours, each pixel its own.
sw::Bitmap fillBitmap() {
    sw::Bitmap bitmap;
    bitmap.id = kBitmapId;
    bitmap.width = 6;
    bitmap.height = 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            bitmap.pixels.push_back(sw::Rgba{uint8_t(40 * x), uint8_t(60 * y), uint8_t(255 - 30 * (x + y)),
                                             uint8_t((x + y) % 3 == 0 ? 128 : 255)});
    return bitmap;
}

// A movie with one character, placed at (200, 300) twips, and the bitmap character.
sw::MovieDescription oneShapeMovie(const sw::Shape& shape) {
    sw::MovieDescription movie;
    movie.version = 10;
    movie.frameSize = sw::Rect{0, kStageWidth, 0, kStageHeight};
    movie.frames.push_back(sw::Frame{
        std::nullopt,
        {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, fillBitmap(), shape, placement(1, 1, 200, 300)}});
    return movie;
}

Picture shapeFrame(const std::vector<Step>& steps) {
    RenderedMovie movie(oneShapeMovie(asShape(1, steps)), kAntialiasShift);
    movie.displayList().render();
    return movie.frame();
}

// The same steps drawn into the object that shows an empty character; bitmap fills
// take a core sharing the bitmap character's pixels.
Picture drawnFrame(const std::vector<Step>& steps, SObject** drawn = nullptr) {
    RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    EXPECT_NE(object, nullptr);
    if (!object) return {};
    PlayerBitmapHost host(&movie.player);
    SCharacter* character = movie.movie.findCharacter(kBitmapId);
    EXPECT_NE(character, nullptr);
    if (!character) return {};
    auto bitmap = std::make_shared<render::BitmapDataCore>(host, character->libraryPixels(host));
    drawSteps(*object->ensureGraphics(), object, steps, bitmap);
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
        // Two crossing subpaths of one translucent line style paint their crossing once.
        {"TranslucentStrokeOfTwoSubpaths",
         {Stroke{10, 0x880000, 0, 0, 102}, Move{200, 200}, Line{3000, 2200}, Move{200, 2200},
          Line{3000, 200}}},
        {"TwoFillsOverlapping", joined({{Fill{0xFF0000}},
                                        rectangle(100, 100, 1500, 1200),
                                        {EndFill{}, Fill{0x0000FF}},
                                        rectangle(800, 600, 1500, 1200),
                                        {EndFill{}}})},
    };
    // Gradients over a rectangle (the square of 32768 units mapped onto it) and over a
    // stroke, and bitmap fills scaled 5 times, repeating and clipped.
    const sw::Matrix box{4800, 0, 0, 3600, 1300, 1000};
    const std::vector<sw::GradientStop> threeStops = {
        {0, sw::Rgba{255, 0, 0, 255}}, {128, sw::Rgba{0, 200, 0, 102}}, {255, sw::Rgba{0, 0, 255, 255}}};
    const std::vector<sw::GradientStop> twoStops = {{30, sw::Rgba{255, 255, 0, 255}},
                                                    {220, sw::Rgba{80, 0, 160, 204}}};
    const std::vector<Step> panel = rectangle(100, 100, 2400, 1800);
    auto filled = [&](const Step& fill) { return joined({{fill}, panel, {EndFill{}}}); };
    const sw::Matrix half{2400, 0, 0, 1800, 1300, 1000};
    const sw::Matrix turned{0, 3600, -4800, 0, 1300, 1000};
    cases.push_back({"LinearGradient", filled(Gradient{sw::FillKind::LinearGradient, box, threeStops})});
    cases.push_back(
        {"LinearGradientTurned", filled(Gradient{sw::FillKind::LinearGradient, turned, twoStops})});
    cases.push_back({"RadialGradient", filled(Gradient{sw::FillKind::RadialGradient, box, threeStops})});
    cases.push_back(
        {"RadialGradientReflected", filled(Gradient{sw::FillKind::RadialGradient, half, twoStops, 1})});
    cases.push_back({"LinearGradientRepeatedInLinearRgb",
                     filled(Gradient{sw::FillKind::LinearGradient, half, threeStops, 2, 1})});
    cases.push_back(
        {"FocalGradient", filled(Gradient{sw::FillKind::FocalGradient, box, threeStops, 0, 0, -128})});
    const sw::Matrix fiveTimes{100 << 16, 0, 0, 100 << 16, 150, 120};
    cases.push_back({"RepeatingBitmapFill", filled(BitmapFill{fiveTimes, false, false})});
    cases.push_back({"ClippedSmoothedBitmapFill", filled(BitmapFill{fiveTimes, true, true})});
    {
        std::vector<Step> steps = {Stroke{14, 0x000000},
                                   Gradient{sw::FillKind::LinearGradient, box, threeStops}};
        steps.back() = Gradient{sw::FillKind::LinearGradient, box, threeStops, 0, 0, 0, true};
        steps.insert(steps.end(), zigzag.begin(), zigzag.end());
        cases.push_back({"GradientStroke", steps});
        std::vector<Step> bitmapSteps = {Stroke{14, 0x000000}, BitmapFill{fiveTimes, false, false, true}};
        bitmapSteps.insert(bitmapSteps.end(), zigzag.begin(), zigzag.end());
        cases.push_back({"BitmapStroke", bitmapSteps});
    }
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

// The object of a movie of the given version that shows an empty character.
struct DrawnObject {
    explicit DrawnObject(int version) : movie(movieOfVersion(version), kAntialiasShift) {
        object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    }
    static sw::MovieDescription movieOfVersion(int version) {
        sw::MovieDescription description = oneShapeMovie(asShape(1, {}));
        description.version = version;
        return description;
    }
    List& list() { return *object->ensureGraphics(); }
    RenderedMovie movie;
    SObject* object = nullptr;
};

std::tuple<int32_t, int32_t, int32_t, int32_t> box(const Zunder::SRECT& r) {
    return {r.xmin, r.xmax, r.ymin, r.ymax};
}

// A 40-twip line: before SWF 8 both boxes grow by the whole width; from SWF 8 only the
// stroke box grows, by half of it (20.5 truncated).
TEST(CommandListBounds, LineWidthsGrowTheBoxesByTheRulesOfTheVersion) {
    struct Case {
        int version;
        std::tuple<int32_t, int32_t, int32_t, int32_t> fill, stroke;
    };
    const Case cases[] = {{7, {60, 540, 60, 340}, {60, 540, 60, 340}},
                          {8, {100, 500, 100, 300}, {80, 520, 80, 320}}};
    for (const Case& c : cases) {
        DrawnObject drawn(c.version);
        ASSERT_NE(drawn.object, nullptr);
        drawn.list().lineStyle(drawn.object, 2, 0, false, 0, 0, 100.0f);
        drawn.list().moveTo(drawn.object, 100, 100);
        drawn.list().lineTo(drawn.object, 500, 300);
        EXPECT_EQ(box(drawn.list().fillBounds), c.fill) << c.version;
        EXPECT_EQ(box(drawn.list().strokeBounds), c.stroke) << c.version;
    }
}

TEST(CommandList, RecordsHaveTheirFixedLengthsAndClampedFields) {
    List list;
    list.beginFill(nullptr, 0x123456, false, 150.0f);
    list.lineStyle(nullptr, 300, 0xABCDEF, false, List::kMiterJoint, 128, -5.0f);
    list.moveTo(nullptr, 1, 2, true);
    list.lineTo(nullptr, 3, 4);
    list.curveTo(nullptr, 5, 6, 7, 8);
    list.cubicCurveTo(nullptr, 9, 10, 11, 12, 13, 14);
    list.endFill(nullptr);
    ASSERT_EQ(list.count(), 7u);
    const uint8_t expectedCodes[] = {List::kSolidFill, List::kLineStyle,    List::kMoveTo, List::kLineTo,
                                     List::kCurveTo,   List::kCubicCurveTo, List::kEndFill};
    size_t offset = 0;
    for (uint8_t code : expectedCodes) {
        const uint8_t* record = list.recordAt(offset);
        EXPECT_EQ(record[0], code);
        EXPECT_EQ(record[1], List::kRecordWords[code]);
        offset += size_t(record[1]) * 4;
    }
    EXPECT_EQ(offset, list.usedBytes());
    const uint8_t* fill = list.recordAt(0);
    EXPECT_EQ(List::field<uint16_t>(fill, List::kFillAlphaAt), 25500);
    const uint8_t* line = list.recordAt(12);
    EXPECT_EQ(List::field<uint16_t>(line, List::kLineWidthAt), 5100);
    EXPECT_EQ(List::field<uint16_t>(line, List::kMiterAt), 256);
    EXPECT_EQ(List::field<uint16_t>(line, List::kLineAlphaAt), 0);
    EXPECT_EQ(list.maxMiterLimit, 256);
    EXPECT_EQ(list.hasMiter, 1);
    // The internal move left the pen where it was; the cubic's anchor is the pen now.
    EXPECT_EQ(list.pen.x, 13);
    EXPECT_EQ(list.pen.y, 14);
}

TEST(CommandList, TheBufferGrowsByHalvesAndClearKeepsIt) {
    List list;
    for (int i = 0; i < 94; ++i) list.lineTo(nullptr, i, i);  // 282 words
    EXPECT_EQ(list.capacityWords(), List::kFirstBufferWords * 3 / 2);
    list.clear(nullptr);
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.capacityWords(), List::kFirstBufferWords * 3 / 2);
    EXPECT_TRUE(list.fillBounds.isEmpty());
    EXPECT_EQ(list.pen.x, 0);
}

TEST(CommandList, ACopyHasTheSameRecordsAndBounds) {
    List list;
    list.lineStyle(nullptr, 4, 0x00FF00, false, List::kSquareCaps, 0, 40.0f);
    list.beginFill(nullptr, 0x0000FF, false, 60.0f);
    list.moveTo(nullptr, 10, 10);
    list.curveTo(nullptr, 400, 10, 400, 400);
    list.cubicCurveTo(nullptr, 200, 600, 0, 600, 10, 10);
    list.endFill(nullptr);
    const std::unique_ptr<List> copy = list.copyFor(nullptr);
    ASSERT_EQ(copy->usedBytes(), list.usedBytes());
    EXPECT_EQ(std::memcmp(copy->recordAt(0), list.recordAt(0), list.usedBytes()), 0);
    EXPECT_EQ(box(copy->strokeBounds), box(list.strokeBounds));
    EXPECT_EQ(box(copy->fillBounds), box(list.fillBounds));
}

// Every command as forEachCommand hands it over, as a line of its fields; a bitmap fill
// names whether it holds `bitmap`.
struct CommandText {
    const render::BitmapDataCore* bitmap = nullptr;
    std::vector<std::string> lines;

    static std::string at(Zunder::SPOINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    static std::string span(render::GraphicsPathStore::Range r) {
        return std::to_string(r.start) + "-" + std::to_string(r.end);
    }
    void fill(const List::FillCommand& fill) {
        std::ostringstream out;
        out << "fill " << int(fill.code) << " line " << fill.lineFill << " ignored " << fill.ignored;
        if (fill.code == List::kSolidFill) out << " alpha " << fill.alpha << " rgb " << std::hex << fill.rgb;
        if (fill.code == List::kGradientFill)
            out << " type " << fill.gradientType << " flags " << std::hex << fill.gradientFlags << " stops "
                << std::dec << int(fill.stops->count) << " first " << std::hex << fill.stops->colour[0]
                << std::dec << " matrix " << fill.matrix->tx;
        if (fill.code == List::kBitmapFill)
            out << " repeatOff " << fill.repeatOff << " smoothing " << fill.smoothing << " matrix "
                << fill.matrix->tx << " bitmap "
                << (fill.bitmap->sharedCore().get() == bitmap ? "given" : "other");
        lines.push_back(out.str());
    }
    void lineStyle(const List::LineStyleCommand& line) {
        std::ostringstream out;
        out << "line width " << line.width << " miter " << line.miter << " flags " << std::hex << line.flags
            << std::dec << " alpha " << line.colour.alpha << " rgb " << std::hex << line.colour.rgb
            << " noLine " << line.noLine;
        lines.push_back(out.str());
    }
    void moveTo(const List::MoveCommand& move) {
        lines.push_back("move " + at(move.to) + " internal " + std::to_string(move.internal));
    }
    void lineTo(const List::LineCommand& line) {
        lines.push_back("line " + at(line.to) + " edge " + std::to_string(line.rectangleEdge));
    }
    void curveTo(const List::CurveCommand& curve) {
        lines.push_back("curve " + at(curve.control) + " to " + at(curve.anchor));
    }
    void cubicCurveTo(const List::CubicCommand& cubic) {
        lines.push_back("cubic " + at(cubic.control1) + " " + at(cubic.control2) + " to " + at(cubic.anchor));
    }
    void endFill() { lines.push_back("endFill"); }
    void path(const List::PathCommand& path) {
        lines.push_back("path " + span(path.commands) + " data " + span(path.data) + " winding " +
                        std::to_string(path.winding) + " continues " + std::to_string(path.continues));
    }
    void triangles(const List::TrianglesCommand& mesh) {
        lines.push_back("triangles " + span(mesh.vertices) + " indices " + span(mesh.indices) + " uvt " +
                        span(mesh.uvt) + " culling " + std::to_string(mesh.culling));
    }
};

// Each record comes back with the fields it was given, every field at its own place,
// and a copy of the list gives the same commands.
TEST(CommandList, EachCommandComesBackWithTheFieldsItWasGiven) {
    RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);
    PlayerBitmapHost host(&movie.player);
    const auto bitmap = std::make_shared<render::BitmapDataCore>(host, 4, 4, false, 0xFF000000u);
    auto placed = [](int32_t tx) {
        Zunder::MATRIX matrix;
        matrix.tx = tx;
        return matrix;
    };
    struct Case {
        std::string name;
        std::function<void(List&)> draw;
        std::vector<std::string> commands;
    };
    const std::vector<Case> cases = {
        {"solid fills, one whose colour had all bits set",
         [](List& list) {
             list.beginFill(nullptr, 0x123456, false, 50.0f);
             list.beginFill(nullptr, 0x7ABCDE, true, 100.0f);
         },
         {"fill 0 line 0 ignored 0 alpha 12750 rgb 123456",
          "fill 0 line 0 ignored 1 alpha 25500 rgb ffffff"}},
        {"a gradient as the line's fill",
         [&](List& list) {
             const uint32_t colours[] = {0x112233, 0x445566};
             double alphas[] = {100, 50};
             const int32_t ratios[] = {0, 255};
             list.beginGradientFill(nullptr, List::kLinearGradient, 2, colours, alphas, ratios, placed(7),
                                    0x1A05, true);
         },
         {"fill 1 line 1 ignored 0 type 1 flags 1a05 stops 2 first ff112233 matrix 7"}},
        {"bitmap fills, clipped or smoothed",
         [&](List& list) {
             list.beginBitmapFill(nullptr, bitmap, placed(9), true, false, false);
             list.beginBitmapFill(nullptr, bitmap, placed(-4), false, true, true);
         },
         {"fill 8 line 0 ignored 0 repeatOff 1 smoothing 0 matrix 9 bitmap given",
          "fill 8 line 1 ignored 0 repeatOff 0 smoothing 1 matrix -4 bitmap given"}},
        {"a line style and no line",
         [](List& list) {
             list.lineStyle(nullptr, 3, 0xABCDEF, false,
                            List::kMiterJoint | List::kSquareCaps | List::kPixelHinting, 300, 40.0f);
             list.lineStyle(nullptr, 0, 0, true, 0, 0, 100.0f);
         },
         {"line width 60 miter 300 flags 2a1 alpha 10200 rgb abcdef noLine 0",
          "line width 0 miter 0 flags 0 alpha 25500 rgb 0 noLine 1"}},
        {"moves, lines, curves and the end of the fill",
         [](List& list) {
             list.moveTo(nullptr, 1, 2, true);
             list.moveTo(nullptr, -3, 4);
             list.lineTo(nullptr, 5, -6);
             list.lineTo(nullptr, 7, 8, 1);
             list.curveTo(nullptr, 9, 10, 11, 12);
             list.cubicCurveTo(nullptr, 13, 14, 15, 16, 17, 18);
             list.endFill(nullptr);
         },
         {"move 1,2 internal 1", "move -3,4 internal 0", "line 5,-6 edge 0", "line 7,8 edge 1",
          "curve 9,10 to 11,12", "cubic 13,14 15,16 to 17,18", "endFill"}},
        {"paths, continued under the same winding",
         [](List& list) {
             const int32_t commands[] = {1, 2, 2};
             const double data[] = {0, 0, 1, 1, 2, 0};
             list.drawPath(nullptr, commands, 3, data, 6, List::kNonZeroWinding);
             list.drawPath(nullptr, commands, 3, data, 6, List::kNonZeroWinding);
             list.drawPath(nullptr, commands, 3, data, 6, List::kEvenOddWinding);
         },
         {"move 0,0 internal 1", "path 0-4 data 0-8 winding 2 continues 0",
          "path 4-8 data 8-16 winding 2 continues 1", "move 0,0 internal 1",
          "path 8-12 data 16-24 winding 1 continues 0"}},
        {"triangles, indexed and not",
         [](List& list) {
             const double vertices[] = {0, 0, 10, 0, 0, 10};
             const int32_t indices[] = {0, 1, 2};
             const double uvt[] = {0, 0, 1, 0, 0, 1};
             list.drawTriangles(nullptr, vertices, 6, indices, 3, uvt, 6, -1);
             list.drawTriangles(nullptr, vertices, 6, nullptr, 0, nullptr, 0, 1);
         },
         {"move 0,0 internal 1", "triangles 0-6 indices 0-3 uvt 0-6 culling -1", "move 0,0 internal 1",
          "triangles 6-12 indices 3-3 uvt 6-6 culling 1"}},
    };
    for (const Case& c : cases) {
        List list;
        c.draw(list);
        CommandText text{bitmap.get(), {}};
        EXPECT_TRUE(list.forEachCommand(text));
        EXPECT_EQ(text.lines, c.commands) << c.name;
        const std::unique_ptr<List> copy = list.copyFor(nullptr);
        CommandText copied{bitmap.get(), {}};
        copy->forEachCommand(copied);
        EXPECT_EQ(copied.lines, c.commands) << c.name << ", copied";
    }
}

// A visitor that answers false ends the walk there.
TEST(CommandList, AWalkEndsAtTheFirstCommandItsVisitorRefuses) {
    struct Refusing : CommandText {
        bool lineTo(const List::LineCommand& line) {
            CommandText::lineTo(line);
            return false;
        }
    };
    List list;
    list.moveTo(nullptr, 1, 1);
    list.lineTo(nullptr, 2, 2);
    list.lineTo(nullptr, 3, 3);
    Refusing refusing;
    EXPECT_FALSE(list.forEachCommand(refusing));
    EXPECT_EQ(refusing.lines, (std::vector<std::string>{"move 1,1 internal 0", "line 2,2 edge 0"}));
}

// A whole path drawn with drawPath against the same subpaths written as a shape under
// the same winding rule: two overlapping squares drawn the same way round, a triangle
// and a curve.
struct PathCase {
    std::string name;
    std::vector<int32_t> commands;
    std::vector<int32_t> twips;
    bool nonZero;
};

TEST(DrawnPath, PaintsTheSamePixelsAsTheShapeUnderEachWindingRule) {
    const std::vector<int32_t> squares = {200, 200, 1800, 200, 1800, 1600, 200, 1600, 200, 200,
                                          900, 800, 2600, 800, 2600, 2200, 900, 2200, 900, 800};
    const std::vector<int32_t> square = {1, 2, 2, 2, 2};
    std::vector<int32_t> twoSquares = square;
    twoSquares.insert(twoSquares.end(), square.begin(), square.end());
    const std::vector<PathCase> cases = {
        {"EvenOddSquares", twoSquares, squares, false},
        {"NonZeroSquares", twoSquares, squares, true},
        // Wide commands take their second point; a curve and an open triangle that the
        // path's own final move closes.
        {"WideCommandsAndCurve",
         {4, 5, 3, 2},
         {0, 0, 300, 300, 0, 0, 2400, 300, 2400, 2000, 300, 1800, 300, 300},
         false},
    };
    for (const PathCase& c : cases) {
        std::vector<Step> steps = {Fill{0x2266AA}};
        sw::Shape reference;
        {
            size_t at = 0;
            for (int32_t command : c.commands) {
                const int32_t points = render::GraphicsPathStore::kPointsOf[command];
                if (command == 4 || command == 5) at += 2;
                const int32_t x = c.twips[at + 2 * size_t(points > 1 && command == 3 ? 1 : 0)];
                const int32_t y = c.twips[at + 1 + 2 * size_t(points > 1 && command == 3 ? 1 : 0)];
                if (command == 1 || command == 4)
                    steps.push_back(Move{x, y});
                else if (command == 3)
                    steps.push_back(Curve{c.twips[at], c.twips[at + 1], x, y});
                else
                    steps.push_back(Line{x, y});
                at += size_t(command == 3 ? 4 : 2);
            }
            steps.push_back(EndFill{});
            reference = asShape(1, steps);
            reference.nonZeroWinding = c.nonZero;
        }
        RenderedMovie shapeMovie(oneShapeMovie(reference), kAntialiasShift);
        shapeMovie.displayList().render();
        const Picture expected = shapeMovie.frame();

        RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);
        SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
        ASSERT_NE(object, nullptr);
        List& list = *object->ensureGraphics();
        list.beginFill(object, 0x2266AA, false, 100.0f);
        std::vector<double> pixels;
        for (int32_t v : c.twips) pixels.push_back(v / 20.0);
        list.drawPath(object, c.commands.data(), uint32_t(c.commands.size()), pixels.data(),
                      uint32_t(pixels.size()), c.nonZero ? List::kNonZeroWinding : List::kEvenOddWinding);
        list.endFill(object);
        movie.displayList().render();
        const Picture drawn = movie.frame();
        writePng(drawn, std::string(RENDERED_FRAMES_DIR) + "/drawn-path-" + c.name + ".png");
        EXPECT_EQ(drawn.pixels, expected.pixels) << c.name;
    }
    // The two rules differ where the squares overlap.
    EXPECT_NE(cases[0].nonZero, cases[1].nonZero);
}

// Which segments of a path are filled and stroked: filling starts at a segment that
// another directly follows, strokes cover every segment.
TEST(DrawnPath, FillsOnlyRunsOfSegmentsAndStrokesEverySegment) {
    struct Case {
        const char* name;
        std::vector<int32_t> commands;
        bool filledInside, stroked;
    };
    // Points: (10, 10), (110, 10), (110, 90), (10, 90) in pixels.
    const std::vector<double> data = {10, 10, 110, 10, 110, 90, 10, 90};
    const std::vector<Case> cases = {{"MoveAndOneLine", {1, 2}, false, true},
                                     {"MoveAndTwoLines", {1, 2, 2}, true, true},
                                     {"LinesSplitByANoOp", {1, 2, 0, 2}, false, true},
                                     {"UnknownCommandEndsThePath", {1, 2, 9, 2}, false, true}};
    for (const Case& c : cases) {
        for (bool withLine : {false, true}) {
            RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);
            SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
            ASSERT_NE(object, nullptr);
            List& list = *object->ensureGraphics();
            list.beginFill(object, 0x00AA00, false, 100.0f);
            if (withLine) list.lineStyle(object, 2, 0x000000, false, 0, 0, 100.0f);
            list.drawPath(object, c.commands.data(), uint32_t(c.commands.size()), data.data(),
                          uint32_t(data.size()), List::kEvenOddWinding);
            movie.displayList().render();
            const Picture frame = movie.frame();
            // Inside the triangle (10,10)-(110,10)-(110,90), offset by the placement.
            EXPECT_EQ(frame.at(10 + 90, 15 + 25), c.filledInside ? 0xFF00AA00u : 0xFFFFFFFFu)
                << c.name << " line " << withLine;
            // On the first segment.
            EXPECT_EQ(frame.at(10 + 60, 15 + 10), withLine && c.stroked ? 0xFF000000u
                                                  : c.filledInside      ? 0xFF00AA00u
                                                                        : 0xFFFFFFFFu)
                << c.name << " line " << withLine;
        }
    }
}

TEST(CommandList, PathsKeepTheirNumbersAndContinueOnlyUnderTheSameWinding) {
    List list;
    const int32_t commands[] = {1, 2, 2};
    const double data[] = {1, 2, 3, 4, 5.025, -6};
    list.drawPath(nullptr, commands, 1, data, 1, List::kEvenOddWinding);  // one coordinate: nothing
    EXPECT_EQ(list.count(), 0u);
    list.drawPath(nullptr, commands, 3, data, 6, List::kEvenOddWinding);
    list.drawPath(nullptr, commands, 3, data, 6, List::kEvenOddWinding);
    list.drawPath(nullptr, commands, 3, data, 6, List::kNonZeroWinding);
    // A move, the path, its continuation, then a move and a path of the other rule.
    const uint8_t codes[] = {List::kMoveTo, List::kPathData, List::kPathData, List::kMoveTo, List::kPathData};
    ASSERT_EQ(list.count(), 5u);
    size_t offset = 0;
    std::vector<const uint8_t*> records;
    for (uint8_t code : codes) {
        const uint8_t* record = list.recordAt(offset);
        EXPECT_EQ(record[0], code);
        records.push_back(record);
        offset += size_t(record[1]) * 4;
    }
    EXPECT_EQ(records[0][List::kInternalMoveAt], 1);
    EXPECT_EQ(List::field<uint32_t>(records[1], List::kPathContinuesAt), 0u);
    EXPECT_EQ(List::field<uint32_t>(records[2], List::kPathContinuesAt), 1u);
    EXPECT_EQ(List::field<uint32_t>(records[4], List::kPathContinuesAt), 0u);
    // Commands end with a move; coordinates are twips as floats, unrounded, and end
    // with the origin.
    const render::GraphicsPathStore& store = list.paths();
    const auto commandRange = List::range(records[1], List::kPathCommandsAt);
    ASSERT_EQ(commandRange.end - commandRange.start, 4u);
    EXPECT_EQ(store.commands.data()[commandRange.start + 3], render::GraphicsPathStore::kMoveTo);
    const auto dataRange = List::range(records[1], List::kPathDataAt);
    ASSERT_EQ(dataRange.end - dataRange.start, 8u);
    EXPECT_FLOAT_EQ(store.coordinates.data()[dataRange.start + 4], 100.5f);
    EXPECT_EQ(store.coordinates.data()[dataRange.start + 6], 0.0f);
    // Bounds cover the points; the pen ends at the final move's origin.
    EXPECT_EQ(box(list.fillBounds), box(Zunder::SRECT{20, 100, -120, 80}));
    EXPECT_EQ(list.pen.x, 0);
    // A copy has the same records and its own store.
    const std::unique_ptr<List> copy = list.copyFor(nullptr);
    list.clear(nullptr);
    EXPECT_EQ(copy->count(), 5u);
    EXPECT_EQ(copy->paths().commands.count(), 12u);
    EXPECT_EQ(box(copy->fillBounds), box(Zunder::SRECT{20, 100, -120, 80}));
}

// Culling as a table: the two triangles of a square, one turning each way on screen
// (y down), and which of them each culling value keeps.
TEST(DrawnTriangles, CullingKeepsTrianglesByTheirTurnOnScreen) {
    // Pixels: (10, 10), (110, 10), (10, 110) turn one way; (110, 10), (110, 110), (10, 110) too,
    // until the second is listed backwards.
    const std::vector<double> vertices = {10, 10, 110, 10, 10, 110, 110, 110};
    const std::vector<int32_t> indices = {0, 1, 2, 1, 2, 3};
    struct Case {
        int32_t culling;
        bool first, second;
    };
    const Case cases[] = {{0, true, true}, {1, false, true}, {-1, true, false}};
    for (const Case& c : cases) {
        RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);
        SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
        ASSERT_NE(object, nullptr);
        List& list = *object->ensureGraphics();
        list.beginFill(object, 0xAA0000, false, 100.0f);
        list.drawTriangles(object, vertices.data(), uint32_t(vertices.size()), indices.data(),
                           uint32_t(indices.size()), nullptr, 0, c.culling);
        movie.displayList().render();
        const Picture frame = movie.frame();
        // Inside each triangle, offset by the placement (10, 15).
        EXPECT_EQ(frame.at(10 + 30, 15 + 30), c.first ? 0xFFAA0000u : 0xFFFFFFFFu) << c.culling;
        EXPECT_EQ(frame.at(10 + 90, 15 + 90), c.second ? 0xFFAA0000u : 0xFFFFFFFFu) << c.culling;
    }
}

// An index outside the vertices ends the mesh; the triangles before it stay. Without
// a fill or a line the mesh draws nothing; bounds cover the vertices.
TEST(DrawnTriangles, AnIndexOutOfRangeEndsTheMesh) {
    const std::vector<double> vertices = {10, 10, 110, 10, 10, 110, 110, 110};
    struct Case {
        const char* name;
        std::vector<int32_t> indices;
        bool fill, first, second;
    };
    const std::vector<Case> cases = {{"InRange", {0, 1, 2, 1, 3, 2}, true, true, true},
                                     {"SecondPastTheEnd", {0, 1, 2, 1, 4, 2}, true, true, false},
                                     {"FirstNegative", {0, -1, 2, 1, 3, 2}, true, false, false},
                                     {"NoFill", {0, 1, 2, 1, 3, 2}, false, false, false}};
    for (const Case& c : cases) {
        RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);
        SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
        ASSERT_NE(object, nullptr);
        List& list = *object->ensureGraphics();
        if (c.fill) list.beginFill(object, 0x0000AA, false, 100.0f);
        list.drawTriangles(object, vertices.data(), uint32_t(vertices.size()), c.indices.data(),
                           uint32_t(c.indices.size()), nullptr, 0, 0);
        EXPECT_EQ(box(list.fillBounds), box(Zunder::SRECT{200, 2200, 200, 2200})) << c.name;
        movie.displayList().render();
        const Picture frame = movie.frame();
        EXPECT_EQ(frame.at(10 + 30, 15 + 30), c.first ? 0xFF0000AAu : 0xFFFFFFFFu) << c.name;
        EXPECT_EQ(frame.at(10 + 90, 15 + 90), c.second ? 0xFF0000AAu : 0xFFFFFFFFu) << c.name;
    }
}

// A 64 x 64 texture whose texel (column, row) holds the colour 0xFF, column, row, 0x80.
std::shared_ptr<render::BitmapDataCore> coordinateTexture(PlayerBitmapHost& host) {
    auto texture = std::make_shared<render::BitmapDataCore>(host, 64, 64, false, 0xFF000000u);
    for (int32_t row = 0; row < 64; ++row)
        for (int32_t column = 0; column < 64; ++column)
            texture->setPixel32(column, row, 0xFF000080u | uint32_t(column) << 16 | uint32_t(row) << 8);
    return texture;
}

// The texel column and row a frame pixel shows, from its colour.
std::pair<int32_t, int32_t> texelAt(const Picture& frame, int32_t x, int32_t y) {
    const uint32_t pixel = frame.at(x, y);
    return {int32_t((pixel >> 16) & 0xFF), int32_t((pixel >> 8) & 0xFF)};
}

// The frame of a mesh drawn under a bitmap fill of the coordinate texture placed by
// `matrix` (texel size in twips), with the first `uvtCount` texture values.
Picture texturedMesh(const std::vector<double>& vertices, const std::vector<int32_t>& indices,
                     const std::vector<double>& uvt, uint32_t uvtCount, int32_t texelTwips, bool clipped) {
    RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    EXPECT_NE(object, nullptr);
    if (!object) return movie.frame();
    PlayerBitmapHost host(&movie.player);
    List& list = *object->ensureGraphics();
    list.beginBitmapFill(object, coordinateTexture(host),
                         fixedMatrix(sw::Matrix{texelTwips << 16, 0, 0, texelTwips << 16, 0, 0}), clipped,
                         false, false);
    list.drawTriangles(object, vertices.data(), uint32_t(vertices.size()),
                       indices.empty() ? nullptr : indices.data(), uint32_t(indices.size()), uvt.data(),
                       uvtCount, 0);
    movie.displayList().render();
    return movie.frame();
}

// UV data maps the bitmap onto each triangle whatever its matrix: the two triangles of a
// 128-pixel square take the texture transposed (u down, v across), so the texel read at
// each probe names the row and column it came from. With data not two values a vertex,
// the plain bitmap fill stays (here a texel a pixel from the object's origin).
TEST(DrawnTriangles, UvDataMapsTheBitmapOntoEachTriangle) {
    const std::vector<double> vertices = {0, 0, 128, 0, 0, 128, 128, 128};
    const std::vector<int32_t> indices = {0, 1, 2, 1, 3, 2};
    const std::vector<double> uv = {0, 0, 0, 1, 1, 0, 1, 1};
    for (const bool clipped : {false, true}) {
        const Picture frame = texturedMesh(vertices, indices, uv, uint32_t(uv.size()), 7, clipped);
        // Object pixel (x, y) is texel (y / 2, x / 2); the placement is at (10, 15).
        for (const int32_t x : {4, 38, 64, 90, 120})
            for (const int32_t y : {4, 50, 76, 120}) {
                const auto [column, row] = texelAt(frame, 10 + x, 15 + y);
                EXPECT_EQ(column, y / 2) << x << ", " << y << " clipped " << clipped;
                EXPECT_EQ(row, x / 2) << x << ", " << y << " clipped " << clipped;
            }
    }
    const Picture plain = texturedMesh(vertices, indices, uv, uint32_t(uv.size()) - 1, 20, false);
    const auto [column, row] = texelAt(plain, 10 + 37, 15 + 50);
    EXPECT_EQ(column, 37);
    EXPECT_EQ(row, 50);
}

// UVT data maps in perspective: u x t, v x t and t run linearly across the screen and u,
// v are their quotients. The triangle (0, 0), (120, 0), (0, 120) with (u, v, t) of
// (0, 0, 1), (1, 0, 0.25), (0, 1, 1) has at object pixel (x, y): t = 1 - 0.75 x / 120,
// u = (0.25 x / 120) / t and v = (y / 120) / t. Halfway along the top side u is 0.2,
// where an affine mapping would give 0.5.
TEST(DrawnTriangles, UvtDataMapsTheBitmapInPerspective) {
    const std::vector<double> uvt = {0, 0, 1, 1, 0, 0.25, 0, 1, 1};
    const Picture frame = texturedMesh({0, 0, 120, 0, 0, 120}, {}, uvt, uint32_t(uvt.size()), 20, true);
    struct Probe {
        int32_t x, y;
    };
    for (const Probe p : {Probe{60, 1}, Probe{30, 30}, Probe{90, 10}, Probe{5, 100}, Probe{100, 3}}) {
        const double t = 1 - 0.75 * p.x / 120.0;
        const double u = (0.25 * p.x / 120.0) / t, v = (p.y / 120.0) / t;
        const auto [column, row] = texelAt(frame, 10 + p.x, 15 + p.y);
        EXPECT_NEAR(column, std::min(u * 64, 63.0), 0.6) << p.x << ", " << p.y;
        EXPECT_NEAR(row, std::min(v * 64, 63.0), 0.6) << p.x << ", " << p.y;
    }
}

// Under miter joints the stroke box the list keeps reaches the miter length on every
// side; the object's bounds make it exact from the stroke outlines, leaving its render
// cache alone. A right-angle corner of a 10-pixel stroke without caps, (0, 0) to
// (2000, 0) to (2000, 2000) in twips, reaches (2100, -100) and nothing past its ends;
// round joints keep the half-width box.
TEST(DrawnContent, MiterJointsGetTheExactStrokeBox) {
    struct Case {
        const char* name;
        uint16_t joint;
        Zunder::SRECT expected;
    };
    const Case cases[] = {{"Miter", List::kMiterJoint, Zunder::SRECT{0, 2100, -100, 2000}},
                          {"Round", 0, Zunder::SRECT{-100, 2100, -100, 2100}}};
    for (const Case& c : cases) {
        RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);
        SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
        ASSERT_NE(object, nullptr);
        List& list = *object->ensureGraphics();
        list.lineStyle(object, 10, 0x112233, false, uint16_t(List::kNoCaps | c.joint), 10 * 256, 100.0f);
        list.moveTo(object, 0, 0);
        list.lineTo(object, 2000, 0);
        list.lineTo(object, 2000, 2000);
        movie.displayList().render();
        const Picture before = movie.frame();
        const render::REdge* cache = object->edgeCache;
        Zunder::SRECT bounds;
        object->getBounds(1, bounds);
        EXPECT_NEAR(bounds.xmin, c.expected.xmin, 2) << c.name;
        EXPECT_NEAR(bounds.xmax, c.expected.xmax, 2) << c.name;
        EXPECT_NEAR(bounds.ymin, c.expected.ymin, 2) << c.name;
        EXPECT_NEAR(bounds.ymax, c.expected.ymax, 2) << c.name;
        EXPECT_EQ(list.hasMiter, 0) << c.name;
        EXPECT_EQ(object->edgeCache, cache) << c.name;
        movie.displayList().render();
        EXPECT_EQ(movie.frame().pixels, before.pixels) << c.name;
    }
}

// Before SWF 13 a path's cubic is skipped without using its points: [1, 6, 2] with the
// points P1 .. P5 is a move to P1 and a line to P2. From SWF 13 the cubic runs from P1
// through P2 and P3 to P4 and the line goes to P5.
TEST(CommandList, PathCubicsCountFromSwf13) {
    const int32_t commands[] = {1, 6, 2};
    const double data[] = {0, 0, 10, 0, 20, 30, 40, 50, 60, 70};
    RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);  // SWF 10
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    ASSERT_NE(object, nullptr);
    List& older = *object->ensureGraphics();
    older.drawPath(object, commands, 3, data, 10, List::kEvenOddWinding);
    EXPECT_EQ(box(older.fillBounds), box(Zunder::SRECT{0, 200, 0, 0}));
    List current;  // no object: the rules of current content
    current.drawPath(nullptr, commands, 3, data, 10, List::kEvenOddWinding);
    EXPECT_EQ(box(current.fillBounds), box(Zunder::SRECT{0, 1200, 0, 1400}));
}

TEST(PathStore, ArraysGrowByAQuarterAndRefuseToPassTheirLimit) {
    render::GraphicsPathStore store;
    EXPECT_EQ(store.commands.reserve(10).start, 0u);
    EXPECT_EQ(store.commands.capacity(), render::GraphicsPathStore::kFirstCapacity);
    const auto range = store.commands.reserve(190);
    EXPECT_EQ(range.start, 10u);
    EXPECT_EQ(range.end, 200u);
    EXPECT_EQ(store.commands.capacity(), 250u);
    store.clear();
    EXPECT_EQ(store.commands.count(), 0u);
    EXPECT_EQ(store.commands.capacity(), 250u);
    EXPECT_DEATH(store.coordinates.reserve(render::GraphicsPathStore::kMaxElements + 1), "");
}

TEST(CommandList, GradientFillsRefuseBadStopsAndOwnCopiesOfWhatTheyKeep) {
    List list;
    uint32_t colours[17] = {0x112233, 0x445566};
    double alphas[17] = {150, -5};
    int32_t ratios[17] = {0, 255};
    Zunder::MATRIX matrix;
    matrix.setFixedScale(0x8000, 0x4000);
    // More than 16 stops, and a ratio outside 0..255, append nothing.
    list.beginGradientFill(nullptr, List::kLinearGradient, 17, colours, alphas, ratios, matrix, 0, false);
    ratios[1] = 256;
    list.beginGradientFill(nullptr, List::kLinearGradient, 2, colours, alphas, ratios, matrix, 0, false);
    ratios[1] = -1;
    list.beginGradientFill(nullptr, List::kLinearGradient, 2, colours, alphas, ratios, matrix, 0, false);
    EXPECT_EQ(list.count(), 0u);
    ratios[1] = 255;
    list.beginGradientFill(nullptr, List::kRadialGradient, 2, colours, alphas, ratios, matrix, 0x1FF, true);
    ASSERT_EQ(list.count(), 1u);
    // Alphas were clamped in the caller's array; the record owns its own matrix.
    EXPECT_EQ(alphas[0], 100.0);
    EXPECT_EQ(alphas[1], 0.0);
    matrix.setFixedIdentity();
    const uint8_t* record = list.recordAt(0);
    EXPECT_EQ(record[1], List::kRecordWords[List::kGradientFill]);
    EXPECT_EQ(record[List::kLineFillAt], 1);
    EXPECT_EQ(List::fillMatrix(record)._fixed.a, 0x8000);
    EXPECT_EQ(List::gradientStops(record).colour[0], 0xFF112233u);
    EXPECT_EQ(List::gradientStops(record).colour[1], 0x00445566u);
    // A copy owns copies: it survives the original's clearing.
    const std::unique_ptr<List> copy = list.copyFor(nullptr);
    list.clear(nullptr);
    const uint8_t* copied = copy->recordAt(0);
    EXPECT_NE(&List::fillMatrix(copied), &List::fillMatrix(record));
    EXPECT_EQ(List::fillMatrix(copied)._fixed.d, 0x4000);
    EXPECT_EQ(List::gradientStops(copied).colour[1], 0x00445566u);
    EXPECT_EQ(List::field<uint32_t>(copied, List::kGradientFlagsAt), 0x1FFu);
}

// A drawing with a bitmap fill is a user of the bitmap: a pixel written shows in the
// next frame, for a copy of the drawing too, and a cleared drawing is no longer told.
TEST(DrawnContent, ABitmapFillRedrawsWhenItsPixelsChange) {
    RenderedMovie movie(oneShapeMovie(asShape(1, {})), kAntialiasShift);
    SObject* object = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    ASSERT_NE(object, nullptr);
    PlayerBitmapHost host(&movie.player);
    auto bitmap = std::make_shared<render::BitmapDataCore>(host, 2, 2, false, 0xFF0000FFu);
    ASSERT_TRUE(bitmap->hasCanvas());
    const std::vector<Step> steps =
        joined({{BitmapFill{sw::Matrix{200 << 16, 0, 0, 200 << 16, 0, 0}, true, false}},
                rectangle(0, 0, 800, 800),
                {EndFill{}}});
    drawSteps(*object->ensureGraphics(), object, steps, bitmap);
    movie.displayList().render();
    EXPECT_EQ(movie.frame().at(15, 20), 0xFF0000FFu);  // bitmap pixel (0, 0) at (10, 15) + 5
    bitmap->setPixel32(0, 0, 0xFF00FF00u);
    movie.displayList().render();
    EXPECT_EQ(movie.frame().at(15, 20), 0xFF00FF00u);

    std::unique_ptr<List> copy = object->graphics()->copyFor(object);
    object->graphics()->clear(object);
    object->ensureOwnAuxiliaryData()->graphics = std::move(copy);
    bitmap->setPixel32(0, 0, 0xFFFF0000u);
    movie.displayList().render();
    EXPECT_EQ(movie.frame().at(15, 20), 0xFFFF0000u);
    // Without the drawing nothing is told any more (a stale user would be a dangling one).
    // The render cache goes first, as the engine lets drawings go: its colours read the
    // presented pixels the drawing owns.
    object->freeCache();
    object->ensureOwnAuxiliaryData()->graphics.reset();
    object->setDirty(SObject::kDirty);
    bitmap->setPixel32(0, 0, 0xFF00FFFFu);
    movie.displayList().render();
    EXPECT_EQ(movie.frame().at(15, 20), 0xFFFFFFFFu);
}

TEST(CubicApproximation, FlatCubicsTakeOneQuadraticAndCurvedOnesAtMost32) {
    FloatPoint2 out[2 * kMaxCubicPieces];
    const FloatPoint2 onChord[4] = {{0, 0}, {100, 0}, {200, 0}, {300, 0}};
    EXPECT_EQ(approximateCubic(onChord, 4.0f, 1.0f, out), 1);
    const FloatPoint2 curved[4] = {{0, 0}, {100000, 100000}, {-100000, 100000}, {10, 0}};
    const int pairs = approximateCubic(curved, 0.01f, 1.0f, out);
    EXPECT_GT(pairs, 1);
    EXPECT_LE(pairs, kMaxCubicPieces);
    // Every piece ends on the cubic: the last at its end point.
    EXPECT_EQ(out[2 * pairs - 1].x, 10.0f);
    EXPECT_EQ(out[2 * pairs - 1].y, 0.0f);
}

TEST(CubicApproximation, ExactBoundsReachTheCurvesExtremes) {
    // The symmetric arch peaks at 0.75 of its controls' height.
    const FloatPoint2 arch[4] = {{0, 0}, {0, 400}, {400, 400}, {400, 0}};
    EXPECT_EQ(box(cubicBounds(arch)), std::tuple(0, 400, 0, 300));
}

// Cubics are drawn as quadratics within a sub-pixel of the true curve: the filled cubic
// arch against cairo filling the same path.
TEST(DrawnContent, CubicFillMatchesCairoWithinTheSamplingBound) {
    DrawnObject drawn(10);
    ASSERT_NE(drawn.object, nullptr);
    List& list = drawn.list();
    list.beginFill(drawn.object, 0x000000, false, 100.0f);
    list.moveTo(drawn.object, 200, 2400);
    list.cubicCurveTo(drawn.object, 200, 0, 3200, 0, 3200, 2400);
    list.lineTo(drawn.object, 200, 2400);
    list.endFill(drawn.object);
    drawn.movie.displayList().render();
    const Picture ours = drawn.movie.frame();
    writePng(ours, std::string(RENDERED_FRAMES_DIR) + "/drawn-CubicArch.png");
    // Placed at (200, 300) twips: the path in pixels.
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='150'>"
        "<rect width='200' height='150' fill='white'/>"
        "<path d='M 20 135 C 20 15 170 15 170 135 Z' fill='black'/></svg>";
    const Picture reference = renderSvg(svg, "drawn-CubicArch");
    ASSERT_FALSE(reference.pixels.empty());
    expectWithinSamplingBound(ours, reference, "drawn-CubicArch");
}

// Hit tests of drawn content answer as those of the shape character of the same
// geometry, holes and curves included, over a grid of stage points.
TEST(DrawnContent, HitTestsAnswerAsTheShapeCharacterDoes) {
    const std::vector<Step> steps = joined(
        {{Fill{0x118811}},
         rectangle(100, 100, 2400, 1800),
         rectangle(600, 500, 900, 700),
         {Move{2000, 300}, Curve{3400, 300, 3400, 1500}, Line{2000, 1500}, Line{2000, 300}, EndFill{}}});
    RenderedMovie shape(oneShapeMovie(asShape(1, steps)), kAntialiasShift);
    RenderedMovie drawn(oneShapeMovie(asShape(1, {})), kAntialiasShift);
    SObject* object = drawn.player.displayList.getRoot()->firstChild->childAtDepth(1);
    ASSERT_NE(object, nullptr);
    drawSteps(*object->ensureGraphics(), object, steps);
    shape.displayList().render();
    drawn.displayList().render();
    int inside = 0;
    for (int32_t y = 50; y < kStageHeight; y += 97)
        for (int32_t x = 50; x < kStageWidth; x += 89) {
            const bool expected = shape.player.displayList.hitTestPoint({x, y}, false) != nullptr;
            EXPECT_EQ(drawn.player.displayList.hitTestPoint({x, y}, false) != nullptr, expected)
                << x << "," << y;
            inside += expected;
        }
    EXPECT_GT(inside, 100);
}

// Drawn content in a mask layer gives coverage, not paint: a drawn circle-like blob
// masking a red rectangle shows what the same shape character as the mask shows.
TEST(DrawnContent, AsAMaskLayerItClipsAsTheShapeCharacterDoes) {
    const std::vector<Step> mask = {Fill{0x0000FF},
                                    Move{1200, 200},
                                    Curve{2200, 200, 2200, 1000},
                                    Curve{2200, 1800, 1200, 1800},
                                    Curve{200, 1800, 200, 1000},
                                    Curve{200, 200, 1200, 200},
                                    EndFill{}};
    auto maskedMovie = [](const sw::Shape& maskShape) {
        sw::MovieDescription movie;
        movie.frameSize = sw::Rect{0, kStageWidth, 0, kStageHeight};
        sw::PlaceObject clip = placement(1, 1, 200, 300);
        clip.clipDepth = 2;
        movie.frames.push_back(sw::Frame{std::nullopt,
                                         {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, maskShape,
                                          asShape(2, joined({{Fill{0xFF0000}}, rectangle(0, 0, 3600, 2600)})),
                                          clip, placement(2, 2, 100, 100)}});
        return movie;
    };
    RenderedMovie byShape(maskedMovie(asShape(1, mask)), kAntialiasShift);
    byShape.displayList().render();
    RenderedMovie byDrawing(maskedMovie(asShape(1, {})), kAntialiasShift);
    SObject* object = byDrawing.player.displayList.getRoot()->firstChild->childAtDepth(1);
    ASSERT_NE(object, nullptr);
    drawSteps(*object->ensureGraphics(), object, mask);
    byDrawing.displayList().render();
    const Picture expected = byShape.frame(), ours = byDrawing.frame();
    EXPECT_EQ(ours.pixels, expected.pixels);
    EXPECT_EQ(ours.at(70, 65), 0xFFFF0000u);  // inside the blob
    EXPECT_EQ(ours.at(10, 10), 0xFFFFFFFFu);  // on the rectangle, outside the blob
}

}  // namespace
}  // namespace rendertest
