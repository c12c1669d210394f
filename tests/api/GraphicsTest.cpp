// The drawing interface as scripts use it: `graphics` of a Shape and a Sprite, each
// native's argument conversion as seen in the command list it appends to, its errors,
// and the ready-made shapes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "api/display/DisplayObject.h"
#include "display/draw/GraphicsCommandList.h"
#include "display/node/SObject.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerErrorId.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/CorePlayerWorld.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

using coreplayer::GraphicsCommandList;
using coreplayer::SObject;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One record as read back: its code and its int32 fields from byte 4.
struct Record {
    uint8_t code;
    std::vector<int32_t> values;
};

class GraphicsTest : public CorePlayerWorldTest {
protected:
    Atom newShape() { return keep(construct(definition("Shape", "vantor.display"))); }
    static SObject* node(Atom atom) { return static_cast<DisplayObject*>(atomObject(atom))->sobject(); }
    Atom graphicsOf(Atom owner) { return get(owner, "graphics"); }
    std::vector<Atom> numbers(std::initializer_list<double> values) {
        std::vector<Atom> out;
        for (double v : values) out.push_back(number(v));
        return out;
    }
    static std::vector<Record> records(const GraphicsCommandList& list) {
        std::vector<Record> out;
        size_t offset = 0;
        for (uint32_t i = 0; i < list.count(); ++i) {
            const uint8_t* r = list.recordAt(offset);
            Record record{r[0], {}};
            for (int at = 4; at < r[1] * 4; at += 4)
                record.values.push_back(GraphicsCommandList::field<int32_t>(r, at));
            out.push_back(record);
            offset += size_t(r[1]) * 4;
        }
        return out;
    }
    static const uint8_t* lastRecord(const GraphicsCommandList& list) {
        size_t offset = 0;
        const uint8_t* r = nullptr;
        for (uint32_t i = 0; i < list.count(); ++i) {
            r = list.recordAt(offset);
            offset += size_t(r[1]) * 4;
        }
        return r;
    }
};

TEST_F(GraphicsTest, ShapeAndSpriteAnswerOneGraphicsEachThatDrawsIntoTheirNode) {
    for (const char* kind : {"Shape", "Sprite"}) {
        const Atom owner = keep(construct(definition(kind, "vantor.display")));
        const Atom graphics = graphicsOf(owner);
        ASSERT_TRUE(isObjectAtom(graphics)) << kind;
        EXPECT_EQ(graphicsOf(owner), graphics) << kind;
        EXPECT_EQ(node(owner)->graphics(), nullptr) << kind;
        call(graphics, "lineTo", numbers({10, 5}));
        ASSERT_NE(node(owner)->graphics(), nullptr) << kind;
        EXPECT_EQ(node(owner)->graphics()->count(), 1u) << kind;
    }
    // One made by script code has no owner: its calls draw nothing anywhere.
    const Atom ownerless = keep(construct(definition("Graphics", "vantor.display")));
    call(ownerless, "drawRect", numbers({0, 0, 10, 10}));
    call(ownerless, "copyFrom", {ownerless});
}

// Coordinates are v × 20 rounded half to even; NaN is 0 and infinities saturate.
TEST_F(GraphicsTest, CoordinatesBecomeRoundedTwips) {
    struct Case {
        double pixels;
        int32_t twips;
    };
    const Case cases[] = {{0.025, 0},
                          {0.075, 2},
                          {1.5, 30},
                          {-0.025, 0},
                          {kNaN, 0},
                          {kInfinity, INT32_MAX},
                          {-kInfinity, INT32_MIN},
                          {3e9, INT32_MAX}};
    for (const Case& c : cases) {
        const Atom shape = newShape();
        call(graphicsOf(shape), "moveTo", numbers({c.pixels, c.pixels}));
        const std::vector<Record> list = records(*node(shape)->graphics());
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].code, GraphicsCommandList::kMoveTo);
        EXPECT_EQ(list[0].values[0], c.twips) << c.pixels;
        EXPECT_EQ(node(shape)->graphics()->pen.x, c.twips) << c.pixels;
    }
}

TEST_F(GraphicsTest, FillsAndLineStylesStoreTheirClampedValues) {
    const Atom shape = newShape();
    const Atom graphics = graphicsOf(shape);
    const GraphicsCommandList* list = nullptr;
    struct FillCase {
        double colour, alpha;
        uint8_t ignored;
        uint16_t alphaStored;
        uint32_t rgb;
    };
    const FillCase fills[] = {{0xFF336699, 0.5, 0, 12750, 0x336699},
                              {0xFFFFFFFF, 1, 1, 25500, 0xFFFFFF},
                              {0x10, 1.5, 0, 25500, 0x10},
                              {0x10, -2, 0, 0, 0x10},
                              {0x10, kNaN, 0, 0, 0x10}};
    for (const FillCase& c : fills) {
        call(graphics, "beginFill", numbers({c.colour, c.alpha}));
        list = node(shape)->graphics();
        const uint8_t* r = lastRecord(*list);
        EXPECT_EQ(r[GraphicsCommandList::kFillIgnoredAt], c.ignored) << c.colour;
        EXPECT_EQ(GraphicsCommandList::field<uint16_t>(r, GraphicsCommandList::kFillAlphaAt), c.alphaStored)
            << c.alpha;
        EXPECT_EQ(GraphicsCommandList::field<uint32_t>(r, GraphicsCommandList::kFillRgbAt), c.rgb);
    }
    struct LineCase {
        double thickness;
        const char* joints;
        double miterLimit;
        uint8_t noLine;
        uint16_t width, miter;
    };
    const LineCase lines[] = {{300, "round", 3, 0, 5100, 0},
                              {2.5, "miter", 0.5, 0, 40, 256},
                              {4, "miter", 3, 0, 80, 768},
                              {-3, "bevel", 3, 0, 0, 0},
                              {kNaN, "round", 3, 1, 0, 0}};
    for (const LineCase& c : lines) {
        call(graphics, "lineStyle",
             {number(c.thickness), number(0xFF0000), number(1), kFalseAtom, text("normal"), text("square"),
              text(c.joints), number(c.miterLimit)});
        const uint8_t* r = lastRecord(*node(shape)->graphics());
        EXPECT_EQ(r[GraphicsCommandList::kNoLineAt], c.noLine) << c.thickness;
        EXPECT_EQ(GraphicsCommandList::field<uint16_t>(r, GraphicsCommandList::kLineWidthAt), c.width)
            << c.thickness;
        EXPECT_EQ(GraphicsCommandList::field<uint16_t>(r, GraphicsCommandList::kMiterAt), c.miter)
            << c.joints;
        EXPECT_EQ(GraphicsCommandList::field<uint16_t>(r, GraphicsCommandList::kLineFlagsAt) & 0x3F0,
                  GraphicsCommandList::kSquareCaps | (c.joints[0] == 'm'   ? GraphicsCommandList::kMiterJoint
                                                      : c.joints[0] == 'b' ? GraphicsCommandList::kBevelJoint
                                                                           : 0));
    }
}

TEST_F(GraphicsTest, RectangleNativesRefuseNaNSizesBeforeTouchingTheList) {
    struct Case {
        const char* method;
        std::vector<double> args;
    };
    const std::vector<Case> cases = {{"drawRect", {0, 0, kNaN, 10}},
                                     {"drawRect", {0, 0, 10, kNaN}},
                                     {"drawRoundRect", {0, 0, 10, 10, kNaN, 4}},
                                     {"drawRoundRectComplex", {0, 0, 10, 10, 1, 1, kNaN, 1}},
                                     {"drawCircle", {5, 5, kNaN}},
                                     {"drawEllipse", {5, 5, kNaN, 3}}};
    for (const Case& c : cases) {
        const Atom shape = newShape();
        std::vector<Atom> args;
        for (double v : c.args) args.push_back(number(v));
        const Raised error = raised([&] { call(graphicsOf(shape), c.method, args); });
        EXPECT_EQ(error.errorId, int32_t(ErrorId::InvalidParam)) << c.method;
        EXPECT_EQ(node(shape)->graphics(), nullptr) << c.method;
    }
}

TEST_F(GraphicsTest, DrawRectTakesItsFarEdgesFromTheUnroundedSum) {
    const Atom shape = newShape();
    call(graphicsOf(shape), "drawRect", numbers({0.025, kNaN, 0.05, 2}));
    const std::vector<Record> list = records(*node(shape)->graphics());
    ASSERT_EQ(list.size(), 5u);
    // x: 0.5 twips rounds to 0; x + width: 1.5 rounds to 2.
    const int32_t expected[5][2] = {{0, 0}, {2, 0}, {2, 40}, {0, 40}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list[i].code, i == 0 ? GraphicsCommandList::kMoveTo : GraphicsCommandList::kLineTo);
        EXPECT_EQ(list[i].values[0], expected[i][0]) << i;
        EXPECT_EQ(list[i].values[1], expected[i][1]) << i;
    }
}

TEST_F(GraphicsTest, CirclesAndEllipsesAreRoundRectanglesOfTheirBox) {
    const Atom circle = newShape(), roundRect = newShape(), ellipse = newShape(), ellipseRect = newShape();
    call(graphicsOf(circle), "drawCircle", numbers({100, 100, 50}));
    call(graphicsOf(roundRect), "drawRoundRect", numbers({50, 50, 100, 100, 100, 100}));
    call(graphicsOf(ellipse), "drawEllipse", numbers({10, 20, 80, 40}));
    call(graphicsOf(ellipseRect), "drawRoundRect", numbers({10, 20, 80, 40, 80, 40}));
    const std::vector<Record> circleRecords = records(*node(circle)->graphics());
    // A move, four corners of two curves each and four lines.
    ASSERT_EQ(circleRecords.size(), 13u);
    auto same = [&](const std::vector<Record>& a, const std::vector<Record>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].code != b[i].code || a[i].values != b[i].values) return false;
        return true;
    };
    EXPECT_TRUE(same(circleRecords, records(*node(roundRect)->graphics())));
    EXPECT_TRUE(same(records(*node(ellipse)->graphics()), records(*node(ellipseRect)->graphics())));
    // The circle's bounds are its 100-pixel box.
    const Zunder::SRECT& box = node(circle)->graphics()->fillBounds;
    EXPECT_EQ(box.xmin, 1000);
    EXPECT_EQ(box.xmax, 3000);
    EXPECT_EQ(box.ymin, 1000);
    EXPECT_EQ(box.ymax, 3000);
}

TEST_F(GraphicsTest, RoundRectComplexSkipsEdgesOfNoLengthAndZeroCorners) {
    const Atom shape = newShape();
    // Radii 10 and 10 on a 20-pixel-wide top: the top edge has no length.
    call(graphicsOf(shape), "drawRoundRectComplex", numbers({0, 0, 20, 40, 10, 10, 0, 0}));
    const std::vector<Record> list = records(*node(shape)->graphics());
    std::vector<uint8_t> codes;
    for (const Record& r : list) codes.push_back(r.code);
    const std::vector<uint8_t> expected = {GraphicsCommandList::kMoveTo,  GraphicsCommandList::kLineTo,
                                           GraphicsCommandList::kLineTo,  GraphicsCommandList::kCurveTo,
                                           GraphicsCommandList::kCurveTo, GraphicsCommandList::kCurveTo,
                                           GraphicsCommandList::kCurveTo, GraphicsCommandList::kLineTo};
    EXPECT_EQ(codes, expected);
}

TEST_F(GraphicsTest, CopyFromReplacesTheDrawingAndANullSourceEmptiesIt) {
    const Atom source = newShape(), target = newShape();
    call(graphicsOf(source), "beginFill", numbers({0xFF0000, 1}));
    call(graphicsOf(source), "drawRect", numbers({1, 2, 3, 4}));
    call(graphicsOf(target), "lineTo", numbers({50, 50}));
    call(graphicsOf(target), "copyFrom", {graphicsOf(source)});
    ASSERT_NE(node(target)->graphics(), nullptr);
    EXPECT_EQ(node(target)->graphics()->count(), node(source)->graphics()->count());
    EXPECT_EQ(node(target)->graphics()->fillBounds.xmax, node(source)->graphics()->fillBounds.xmax);
    call(graphicsOf(target), "copyFrom", {Zunder::kNullAtom});
    EXPECT_EQ(node(target)->graphics(), nullptr);
    // Onto itself: the list goes before the source is read.
    call(graphicsOf(source), "copyFrom", {graphicsOf(source)});
    EXPECT_EQ(node(source)->graphics(), nullptr);
}

}  // namespace
}  // namespace Quenvar
