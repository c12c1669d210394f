// The drawing interface as scripts use it: `graphics` of a Shape and a Sprite, each
// native's argument conversion as seen in the command list it appends to, its errors,
// the ready-made shapes, and the graphics data objects with their replay and readback.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "api/display/DisplayObject.h"
#include "display/draw/GraphicsCommandList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "render/soft/fills/RColor.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/CorePlayerWorld.h"
#include "tests/api/GraphicsDataReading.h"
#include "tests/api/ScriptVectors.h"
#include "tests/support/TestNumbers.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

using coreplayer::GraphicsCommandList;
using coreplayer::SObject;

// One record as read back: its code and its int32 fields from byte 4.
struct Record {
    // Byte 0 of the record, compared against constants such as kMoveTo.
    uint8_t code;
    // Holds one entry fewer than the record's length in words: a record 3 words long gives the
    // fields at bytes 4 and 8. For moves and lines, values[0] is x and values[1] is y, both in
    // twips.
    std::vector<int32_t> values;
};

// Fixture for tests that call the natives through script atoms and then look at the command list
// on the C++ node behind the shape. Tests take a new shape for each case when they count records
// or expect a null list, because a shape's list keeps growing from call to call.
class GraphicsTest : public CorePlayerWorldTest {
protected:
    Atom newShape() { return keep(construct(definition("Shape", "vantor.display"))); }
    // The cast is unchecked, so the atom must hold a display object. The node's graphics() stays
    // null until a native makes the list, and several tests use that null to tell a call that made
    // no list from one that left it empty.
    static SObject* node(Atom atom) { return static_cast<DisplayObject*>(atomObject(atom))->sobject(); }
    // Reads the script property anew on each call. Reading it does not make the node's command
    // list, so a test may use it freely before expecting a null list.
    Atom graphicsOf(Atom owner) { return get(owner, "graphics"); }
    std::vector<Atom> numbers(std::initializer_list<double> values) {
        std::vector<Atom> out;
        for (double v : values) out.push_back(number(v));
        return out;
    }
    // Walks the list by byte offset, since records differ in length and cannot be indexed. Byte 1
    // of a record is its length in 4-byte words, so a record with 3 there ends 12 bytes on. The
    // result is a copy that stays usable after more drawing.
    static std::vector<Record> records(const GraphicsCommandList& list) {
        std::vector<Record> out;
        size_t offset = 0;
        for (uint32_t i = 0; i < list.count(); ++i) {
            // Offsets given to recordAt are in bytes and must fall on the start of a record; any
            // other offset would read a field as a code and a length.
            const uint8_t* r = list.recordAt(offset);
            Record record{r[0], {}};
            // Starts past the 4-byte header and stops at the record's own end. Header bytes 2 and
            // 3 are not kept, so tests that need a flag byte look at the raw record instead.
            // Narrower fields come out packed into whole int32 values, which still serves for
            // comparing two records.
            for (int at = 4; at < r[1] * 4; at += 4)
                record.values.push_back(GraphicsCommandList::field<int32_t>(r, at));
            out.push_back(record);
            // The length is counted in words, so it is multiplied by 4 to move on in bytes.
            // Leaving out the factor would land inside the current record.
            offset += size_t(r[1]) * 4;
        }
        return out;
    }
    // Builds a script Array through its own push, so the gradient natives receive what a script
    // would pass. No values gives an empty Array.
    Atom array(std::initializer_list<double> values) {
        const Atom out = keep(construct(definition("Array")));
        for (double v : values) call(out, "push", {number(v)});
        return out;
    }
    // Passes just the size, leaving the remaining constructor arguments at their defaults. The
    // sizes go through double because numbers() takes doubles.
    Atom bitmapData(int width, int height) {
        return keep(
            construct(definition("BitmapData", "vantor.display"), numbers({double(width), double(height)})));
    }
    // Values go in the constructor's order: a, b, c, d, tx, ty. So {2, 0, 0, 3, 1.06, -2.5} scales
    // x by 2 and y by 3, with the translation given in pixels.
    Atom matrix(std::initializer_list<double> values) {
        std::vector<Atom> args;
        for (double v : values) args.push_back(number(v));
        return keep(construct(definition("Matrix", "vantor.geom"), args));
    }
    // Makes the vector from the builtin class instead of through script and writes the elements as
    // raw int32 values, with no atom conversion. An empty list gives a vector of length 0, which
    // the drawPath and drawTriangles tests pass as empty input.
    Atom intVector(std::initializer_list<int32_t> values) {
        auto* vectors = static_cast<IntVectorClass*>(toplevel->builtinClass(IntVectorKind::kClassId));
        // The full length is given here, so the writes below fall on existing elements and do not
        // extend the vector.
        auto* vector = vectors->newVector(uint32_t(values.size()));
        uint32_t i = 0;
        for (int32_t v : values) vector->setNativeUintProperty(i++, v);
        return keep(vector->toAtom());
    }
    Atom numberVector(const std::vector<double>& values) { return keep(numberVectorAtom(toplevel, values)); }
    // Answers null for an empty list, which is why some callers assert on it before reading
    // fields. The pointer is the one recordAt gave, with no copy made, so tests fetch it again
    // after each native call.
    static const uint8_t* lastRecord(const GraphicsCommandList& list) {
        size_t offset = 0;
        const uint8_t* r = nullptr;
        for (uint32_t i = 0; i < list.count(); ++i) {
            // The last record can be found just by stepping over the earlier ones, because the
            // length stands at the front of each record.
            r = list.recordAt(offset);
            offset += size_t(r[1]) * 4;
        }
        return r;
    }
};

// Checks identity, lazy creation and the link to the node for both kinds of owner. A failure
// message carries the kind, since the loop runs the same lines for Shape and Sprite.
TEST_F(GraphicsTest, ShapeAndSpriteAnswerOneGraphicsEachThatDrawsIntoTheirNode) {
    for (const char* kind : {"Shape", "Sprite"}) {
        const Atom owner = keep(construct(definition(kind, "vantor.display")));
        const Atom graphics = graphicsOf(owner);
        ASSERT_TRUE(isObjectAtom(graphics)) << kind;
        // Two reads must give the identical atom, not merely an equal object, so scripts may
        // compare or keep the value.
        EXPECT_EQ(graphicsOf(owner), graphics) << kind;
        // Getting the graphics object must leave the node without a list; the lineTo below is what
        // makes it.
        EXPECT_EQ(node(owner)->graphics(), nullptr) << kind;
        call(graphics, "lineTo", numbers({10, 5}));
        ASSERT_NE(node(owner)->graphics(), nullptr) << kind;
        // A lineTo with no move before it appends its own record and no implied move.
        EXPECT_EQ(node(owner)->graphics()->count(), 1u) << kind;
    }
    // One made by script code has no owner: its calls draw nothing anywhere.
    const Atom ownerless = keep(construct(definition("Graphics", "vantor.display")));
    // There is no node to look at here, so these two calls pass simply by returning without an
    // error. The copyFrom has an ownerless object as both source and target.
    call(ownerless, "drawRect", numbers({0, 0, 10, 10}));
    call(ownerless, "copyFrom", {ownerless});
}

// Coordinates are v × 20 rounded half to even; NaN is 0 and infinities saturate.
TEST_F(GraphicsTest, CoordinatesBecomeRoundedTwips) {
    struct Case {
        double pixels;
        int32_t twips;
    };
    // Worked through: 0.025 × 20 = 0.5, a tie that goes to the even 0; 0.075 × 20 = 1.5, a tie
    // that goes to the even 2; -0.025 gives -0.5 and so 0. The last case is finite, but 3e9 × 20 =
    // 6e10 lies beyond int32 and saturates as infinity does.
    const Case cases[] = {{0.025, 0},
                          {0.075, 2},
                          {1.5, 30},
                          {-0.025, 0},
                          {kNaN, 0},
                          {kInfinity, INT32_MAX},
                          {-kInfinity, INT32_MIN},
                          {3e9, INT32_MAX}};
    for (const Case& c : cases) {
        // A fresh shape for each case keeps the list at one record, so index 0 is the move just
        // made.
        const Atom shape = newShape();
        call(graphicsOf(shape), "moveTo", numbers({c.pixels, c.pixels}));
        const std::vector<Record> list = records(*node(shape)->graphics());
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].code, GraphicsCommandList::kMoveTo);
        EXPECT_EQ(list[0].values[0], c.twips) << c.pixels;
        // The pen must follow the converted value, not the pixels passed in, so that it agrees
        // with the stored record.
        EXPECT_EQ(node(shape)->graphics()->pen.x, c.twips) << c.pixels;
    }
}

// Each case appends to the same shape, so the checks look at the last record. The fill part covers
// colour and alpha; the line part covers width, miter limit and the cap and joint flags.
TEST_F(GraphicsTest, FillsAndLineStylesStoreTheirClampedValues) {
    const Atom shape = newShape();
    const Atom graphics = graphicsOf(shape);
    const GraphicsCommandList* list = nullptr;
    struct FillCase {
        double colour, alpha;
        // Expected to be 1 for the colour 0xFFFFFFFF alone. 0xFF336699 has the same top byte and
        // still gives 0, so the test is on the whole 32-bit value.
        uint8_t ignored;
        uint16_t alphaStored;
        uint32_t rgb;
    };
    // Alpha is clamped to 0..1 and stored times 25500: 0.5 gives 12750, 1.5 gives 25500, -2 gives
    // 0, and NaN counts as 0. The colour keeps its low 24 bits, so 0xFF336699 is stored as
    // 0x336699.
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
    // Widths are clamped to 0..255 pixels and stored in twips: 300 gives 255 × 20 = 5100, 2.5
    // counts as 2 pixels and gives 40, and -3 gives 0 but is still a line. NaN alone sets the
    // no-line byte. The miter limit is stored times 256 for miter joints, with a least value of 1,
    // so 0.5 gives 256 and 3 gives 768; other joints store 0.
    const LineCase lines[] = {{300, "round", 3, 0, 5100, 0},
                              {2.5, "miter", 0.5, 0, 40, 256},
                              {4, "miter", 3, 0, 80, 768},
                              {-3, "bevel", 3, 0, 0, 0},
                              {kNaN, "round", 3, 1, 0, 0}};
    for (const LineCase& c : lines) {
        // The arguments are thickness, colour, alpha, pixel hinting, scale mode, caps, joints and
        // miter limit. Caps stay square throughout so that their flag is known when the joints
        // change.
        call(graphics, "lineStyle",
             {number(c.thickness), number(0xFF0000), number(1), kFalseAtom, text("normal"), text("square"),
              text(c.joints), number(c.miterLimit)});
        const uint8_t* r = lastRecord(*node(shape)->graphics());
        EXPECT_EQ(r[GraphicsCommandList::kNoLineAt], c.noLine) << c.thickness;
        EXPECT_EQ(GraphicsCommandList::field<uint16_t>(r, GraphicsCommandList::kLineWidthAt), c.width)
            << c.thickness;
        EXPECT_EQ(GraphicsCommandList::field<uint16_t>(r, GraphicsCommandList::kMiterAt), c.miter)
            << c.joints;
        // Within the mask, just the cap and joint flags may be set. The joint is told by its first
        // letter: "miter" and "bevel" each have a flag, while "round" has none and adds 0.
        EXPECT_EQ(GraphicsCommandList::field<uint16_t>(r, GraphicsCommandList::kLineFlagsAt) & 0x3F0,
                  GraphicsCommandList::kSquareCaps | (c.joints[0] == 'm'   ? GraphicsCommandList::kMiterJoint
                                                      : c.joints[0] == 'b' ? GraphicsCommandList::kBevelJoint
                                                                           : 0));
    }
}

// A NaN width, height, radius or corner size is an error, unlike a NaN coordinate, which counts as
// 0. The check comes before the node's list is made, so a refused call leaves the node as it was.
TEST_F(GraphicsTest, RectangleNativesRefuseNaNSizesBeforeTouchingTheList) {
    struct Case {
        const char* method;
        std::vector<double> args;
    };
    // Each case has exactly one NaN, placed in a size argument, with valid numbers elsewhere. That
    // way the error can be put down to that argument.
    const std::vector<Case> cases = {{"drawRect", {0, 0, kNaN, 10}},
                                     {"drawRect", {0, 0, 10, kNaN}},
                                     {"drawRoundRect", {0, 0, 10, 10, kNaN, 4}},
                                     {"drawRoundRectComplex", {0, 0, 10, 10, 1, 1, kNaN, 1}},
                                     {"drawCircle", {5, 5, kNaN}},
                                     {"drawEllipse", {5, 5, kNaN, 3}}};
    for (const Case& c : cases) {
        // The shape must be new for each case, since the null check below would mean nothing once
        // an earlier call had made a list.
        const Atom shape = newShape();
        std::vector<Atom> args;
        for (double v : c.args) args.push_back(number(v));
        const Raised error = raised([&] { call(graphicsOf(shape), c.method, args); });
        EXPECT_EQ(error.errorId, int32_t(ErrorId::InvalidParam)) << c.method;
        // Null, not an empty list: the gradient, bitmap and path natives differ here, as they make
        // the list before they refuse.
        EXPECT_EQ(node(shape)->graphics(), nullptr) << c.method;
    }
}

TEST_F(GraphicsTest, DrawRectTakesItsFarEdgesFromTheUnroundedSum) {
    const Atom shape = newShape();
    // A NaN y must become 0 before the height is added: the far edge is then 0 + 2 pixels = 40
    // twips. Adding first would give NaN + 2 = NaN, and the rectangle would collapse to y = 0.
    call(graphicsOf(shape), "drawRect", numbers({0.025, kNaN, 0.05, 2}));
    const std::vector<Record> list = records(*node(shape)->graphics());
    // One move and four lines; the last line goes back to the start explicitly instead of leaving
    // the outline to be closed by the fill. Rounding x and width apart would give 0 + 1 = 1 for
    // the right edge, where 2 is expected below.
    ASSERT_EQ(list.size(), 5u);
    // x: 0.5 twips rounds to 0; x + width: 1.5 rounds to 2.
    const int32_t expected[5][2] = {{0, 0}, {2, 0}, {2, 40}, {0, 40}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list[i].code, i == 0 ? GraphicsCommandList::kMoveTo : GraphicsCommandList::kLineTo);
        EXPECT_EQ(list[i].values[0], expected[i][0]) << i;
        EXPECT_EQ(list[i].values[1], expected[i][1]) << i;
    }
}

// Compares whole record lists, so the shapes must match in order and in each coordinate, not just
// in outline. A circle at (100, 100) with radius 50 has the box from 50 to 150, hence the rounded
// rectangle at (50, 50) of size 100 with corner ellipses as wide and high as the box.
TEST_F(GraphicsTest, CirclesAndEllipsesAreRoundRectanglesOfTheirBox) {
    const Atom circle = newShape(), roundRect = newShape(), ellipse = newShape(), ellipseRect = newShape();
    call(graphicsOf(circle), "drawCircle", numbers({100, 100, 50}));
    call(graphicsOf(roundRect), "drawRoundRect", numbers({50, 50, 100, 100, 100, 100}));
    call(graphicsOf(ellipse), "drawEllipse", numbers({10, 20, 80, 40}));
    call(graphicsOf(ellipseRect), "drawRoundRect", numbers({10, 20, 80, 40, 80, 40}));
    const std::vector<Record> circleRecords = records(*node(circle)->graphics());
    // A move, four corners of two curves each and four lines.
    ASSERT_EQ(circleRecords.size(), 13u);
    // Sizes are compared first because the loop indexes the second list by the length of the
    // first.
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
    // In twips: (100 - 50) × 20 = 1000 and (100 + 50) × 20 = 3000, on both axes.
    EXPECT_EQ(box.xmin, 1000);
    EXPECT_EQ(box.xmax, 3000);
    EXPECT_EQ(box.ymin, 1000);
    EXPECT_EQ(box.ymax, 3000);
}

TEST_F(GraphicsTest, RoundRectComplexSkipsEdgesOfNoLengthAndZeroCorners) {
    const Atom shape = newShape();
    // Radii 10 and 10 on a 20-pixel-wide top: the top edge has no length.
    call(graphicsOf(shape), "drawRoundRectComplex", numbers({0, 0, 20, 40, 10, 10, 0, 0}));
    // Eight records are expected. The bottom edge and one side come first, then two curves for
    // each of the two rounded top corners with no line between them, then the other side. The two
    // corners of radius 0 add nothing.
    const std::vector<Record> list = records(*node(shape)->graphics());
    std::vector<uint8_t> codes;
    for (const Record& r : list) codes.push_back(r.code);
    const std::vector<uint8_t> expected = {GraphicsCommandList::kMoveTo,  GraphicsCommandList::kLineTo,
                                           GraphicsCommandList::kLineTo,  GraphicsCommandList::kCurveTo,
                                           GraphicsCommandList::kCurveTo, GraphicsCommandList::kCurveTo,
                                           GraphicsCommandList::kCurveTo, GraphicsCommandList::kLineTo};
    EXPECT_EQ(codes, expected);
}

// Covers the three outcomes of copyFrom: a copy that replaces, a null source, and the object
// itself as source. In the last two cases the node ends with no list at all, not with an empty
// one.
TEST_F(GraphicsTest, CopyFromReplacesTheDrawingAndANullSourceEmptiesIt) {
    const Atom source = newShape(), target = newShape();
    call(graphicsOf(source), "beginFill", numbers({0xFF0000, 1}));
    call(graphicsOf(source), "drawRect", numbers({1, 2, 3, 4}));
    // Gives the target a drawing of its own beforehand. If copyFrom appended instead of replacing,
    // the target's count would exceed the source's by this line.
    call(graphicsOf(target), "lineTo", numbers({50, 50}));
    call(graphicsOf(target), "copyFrom", {graphicsOf(source)});
    ASSERT_NE(node(target)->graphics(), nullptr);
    EXPECT_EQ(node(target)->graphics()->count(), node(source)->graphics()->count());
    // Bounds are kept beside the records and have to be copied with them; equal counts alone would
    // not show that.
    EXPECT_EQ(node(target)->graphics()->fillBounds.xmax, node(source)->graphics()->fillBounds.xmax);
    call(graphicsOf(target), "copyFrom", {Zunder::kNullAtom});
    EXPECT_EQ(node(target)->graphics(), nullptr);
    // Onto itself: the list goes before the source is read.
    call(graphicsOf(source), "copyFrom", {graphicsOf(source)});
    EXPECT_EQ(node(source)->graphics(), nullptr);
}

// The gradient natives' argument rules: errors in the order the checks run, silent
// refusals, the focal value's 9 bits, the stop limit and the defaults.
TEST_F(GraphicsTest, GradientFillsCheckAndConvertTheirArguments) {
    using List = GraphicsCommandList;
    const Atom null = Zunder::kNullAtom;
    struct ErrorCase {
        const char* name;
        std::vector<Atom> args;
        int classId;
        int32_t errorId;
    };
    // Two stops whose three arrays agree in length and range. Each case below swaps in one or two
    // bad arguments and keeps these for the rest, so the outcome can be traced to the change.
    const Atom colours = array({0xFF0000, 0x0000FF}), alphas = array({1, 1}), ratios = array({0, 255});
    // Null is a TypeError, while an unknown name is an ArgumentError, so both the class and the id
    // are compared.
    const std::vector<ErrorCase> errors = {
        {"null type",
         {null, colours, alphas, ratios},
         Toplevel::kTypeErrorClass,
         int32_t(coreplayer::PlayerErrorId::NullParameter)},
        {"null colours",
         {text("linear"), null, alphas, ratios},
         Toplevel::kTypeErrorClass,
         int32_t(coreplayer::PlayerErrorId::NullParameter)},
        {"unknown type",
         {text("conic"), colours, alphas, ratios},
         Toplevel::kArgumentErrorClass,
         int32_t(coreplayer::PlayerErrorId::InvalidEnumeration)},
        // The type is checked before the lengths.
        {"unknown type, short alphas",
         {text("conic"), colours, array({1}), ratios},
         Toplevel::kArgumentErrorClass,
         int32_t(coreplayer::PlayerErrorId::InvalidEnumeration)},
    };
    // The fill and the line variant take the same arguments, and both must fail in the same order.
    for (const char* method : {"beginGradientFill", "lineGradientStyle"}) {
        for (const ErrorCase& c : errors) {
            const Atom shape = newShape();
            const Raised error = raised([&] { call(graphicsOf(shape), method, c.args); });
            EXPECT_EQ(error.classId, c.classId) << method << ": " << c.name;
            EXPECT_EQ(error.errorId, c.errorId) << method << ": " << c.name;
        }
    }
    // Lengths that do not match, and a ratio outside 0..255, append nothing.
    const std::vector<std::vector<Atom>> refused = {
        {text("linear"), colours, array({1}), ratios},
        {text("linear"), colours, alphas, array({0, 128, 255})},
        {text("linear"), colours, alphas, array({0, 256})},
        {text("radial"), colours, alphas, array({-1, 255})},
    };
    // These calls return without raising. The list exists afterwards but is empty, which shows
    // that it is made before the lengths and ratios are checked.
    for (const auto& args : refused) {
        const Atom shape = newShape();
        call(graphicsOf(shape), "beginGradientFill", args);
        ASSERT_NE(node(shape)->graphics(), nullptr);
        EXPECT_EQ(node(shape)->graphics()->count(), 0u);
    }
    struct FocalCase {
        double ratio;
        uint32_t stored;
    };
    // The ratio is multiplied by 256, clamped to -255..255 and kept as 9-bit two's complement. So
    // 0.5 gives 128, -0.5 gives 512 - 128 = 0x180, -1 is clamped to -255 and gives 512 - 255 =
    // 257, and 2 is clamped to 255. NaN gives 0.
    const FocalCase focals[] = {{-1.0, 257}, {0.5, 128}, {-0.5, 0x180}, {2.0, 255}, {-3.0, 257}, {kNaN, 0}};
    for (const FocalCase& c : focals) {
        const Atom shape = newShape();
        // The null in fifth place leaves the matrix at its default so that the spread,
        // interpolation and focal arguments after it can be given.
        call(graphicsOf(shape), "beginGradientFill",
             {text("radial"), colours, alphas, ratios, null, text("reflect"), text("linearRGB"),
              number(c.ratio)});
        const uint8_t* r = lastRecord(*node(shape)->graphics());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r[0], List::kGradientFill);
        EXPECT_EQ(List::field<uint16_t>(r, List::kGradientTypeAt), List::kRadialGradient);
        // The focal value shares one word with the spread and interpolation flags, so the whole
        // word is compared. A negative value that spilled past its 9 bits would change the flags
        // and fail here.
        EXPECT_EQ(List::field<uint32_t>(r, List::kGradientFlagsAt),
                  c.stored | List::kSpreadReflect | List::kLinearRgb)
            << c.ratio;
    }
    // 20 colours keep the first 16; without alphas and ratios the stops are opaque
    // and spread evenly; without a matrix the square maps onto a 200-pixel box.
    const Atom shape = newShape();
    // Each colour equals its index, so a stop shows which colour it came from.
    const Atom twenty = array({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    // Null alphas and ratios are not held against the number of colours, so this is not refused as
    // a mismatch. The unknown spread "spin" raises nothing either, unlike an unknown gradient
    // type.
    call(graphicsOf(shape), "lineGradientStyle", {text("linear"), twenty, null, null, null, text("spin")});
    const uint8_t* r = lastRecord(*node(shape)->graphics());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[List::kLineFillAt], 1);
    // Zero means default spread, default interpolation and a focal value of 0.
    EXPECT_EQ(List::field<uint32_t>(r, List::kGradientFlagsAt), 0u);
    const render::GradientRecord& stops = List::gradientStops(r);
    ASSERT_EQ(stops.count, 16);
    // The ratios spread over the 16 kept stops, not the 20 given: stop 1 is at 255 / 15 = 17 and
    // stop 15 at 255.
    EXPECT_EQ(stops.ratio[1], 17);
    EXPECT_EQ(stops.ratio[15], 255);
    // The sixteenth colour is 15, here with full alpha in the top byte.
    EXPECT_EQ(stops.colour[15], 0xFF00000Fu);
    const Zunder::MATRIX& box = List::fillMatrix(r);
    // 200 pixels are 4000 twips, and 4000 / 32768 = 8000 / 65536, so the scale takes a square
    // 32768 units wide to that box. The zero translation below leaves it centred on the origin.
    EXPECT_DOUBLE_EQ(box.getA(), 8000.0 / 65536);
    EXPECT_DOUBLE_EQ(box.getD(), 8000.0 / 65536);
    EXPECT_EQ(box.tx, 0);
    // Alphas are clamped to 0..100 percent; a given matrix keeps its linear part and
    // its translation in twips.
    const Atom clamped = newShape();
    call(graphicsOf(clamped), "beginGradientFill",
         {text("linear"), colours, array({2, -1}), ratios, matrix({0.5, 0, 0, 0.25, 10, -3})});
    r = lastRecord(*node(clamped)->graphics());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(List::gradientStops(r).colour[0], 0xFFFF0000u);
    // Alpha -1 is clamped to 0, and the blue stays in the word: the colour is not premultiplied at
    // this point.
    EXPECT_EQ(List::gradientStops(r).colour[1], 0x000000FFu);
    EXPECT_DOUBLE_EQ(List::fillMatrix(r).getA(), 0.5);
    EXPECT_DOUBLE_EQ(List::fillMatrix(r).getD(), 0.25);
    // The translation goes from pixels to twips, 10 × 20 = 200 and -3 × 20 = -60, while the scales
    // above are stored as given. Bitmap fills differ in that their scales are multiplied by 20
    // too.
    EXPECT_EQ(List::fillMatrix(r).tx, 200);
    EXPECT_EQ(List::fillMatrix(r).ty, -60);
}

// Null gives a TypeError and a disposed bitmap an ArgumentError. The two successful calls then go
// on one shape, so that their records can be told apart by position and by the line fill byte.
TEST_F(GraphicsTest, BitmapFillsRefuseNullAndDisposedBitmapsAndShaderFillsDoNothing) {
    using List = GraphicsCommandList;
    const Atom null = Zunder::kNullAtom;
    for (const char* method : {"beginBitmapFill", "lineBitmapStyle"}) {
        const Atom shape = newShape();
        Raised error = raised([&] { call(graphicsOf(shape), method, {null}); });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << method;
        EXPECT_EQ(error.errorId, int32_t(coreplayer::PlayerErrorId::NullParameter)) << method;
        // The object is still a BitmapData after dispose, so it passes the null check and has to
        // be refused by the check that follows.
        const Atom disposed = bitmapData(4, 4);
        call(disposed, "dispose");
        error = raised([&] { call(graphicsOf(shape), method, {disposed}); });
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass) << method;
        EXPECT_EQ(error.errorId, int32_t(coreplayer::PlayerErrorId::InvalidBitmapData)) << method;
        // Both calls failed on this shape, yet it has a list: the list is made before the bitmap
        // is checked, and nothing is appended on failure.
        EXPECT_EQ(node(shape)->graphics()->count(), 0u) << method;
    }
    const Atom shape = newShape();
    const Atom bitmap = bitmapData(4, 4);
    call(graphicsOf(shape), "beginBitmapFill", {bitmap});
    // Repeat is given as false and smoothing as true, the reverse of what the first call gets by
    // default, so each flag byte must change between the two records.
    call(graphicsOf(shape), "lineBitmapStyle",
         {bitmap, matrix({2, 0, 0, 3, 1.06, -2.5}), kFalseAtom, kTrueAtom});
    const std::vector<Record> list = records(*node(shape)->graphics());
    ASSERT_EQ(list.size(), 2u);
    size_t offset = 0;
    const uint8_t* first = node(shape)->graphics()->recordAt(offset);
    // The second record starts where the first ends, at its length in words times 4.
    const uint8_t* second = node(shape)->graphics()->recordAt(size_t(first[1]) * 4);
    // Without a matrix one bitmap pixel is one pixel; repeating, not smoothed.
    EXPECT_EQ(first[0], List::kBitmapFill);
    EXPECT_EQ(first[List::kLineFillAt], 0);
    // This byte says that repeating is off, so 0 stands for the default repeat = true, and the
    // second record's 1 for the false passed in.
    EXPECT_EQ(first[List::kRepeatOffAt], 0);
    EXPECT_EQ(first[List::kSmoothingAt], 0);
    EXPECT_DOUBLE_EQ(List::fillMatrix(first).getA(), 20.0);
    // The matrix scaled to twips, its translation truncated toward zero.
    EXPECT_EQ(second[List::kLineFillAt], 1);
    EXPECT_EQ(second[List::kRepeatOffAt], 1);
    EXPECT_EQ(second[List::kSmoothingAt], 1);
    EXPECT_DOUBLE_EQ(List::fillMatrix(second).getA(), 40.0);
    EXPECT_DOUBLE_EQ(List::fillMatrix(second).getD(), 60.0);
    // 1.06 × 20 = 21.2 becomes 21, and -2.5 × 20 is exactly -50.
    EXPECT_EQ(List::fillMatrix(second).tx, 21);
    EXPECT_EQ(List::fillMatrix(second).ty, -50);
    // Shader fills neither check nor append.
    call(graphicsOf(shape), "beginShaderFill", {null});
    call(graphicsOf(shape), "lineShaderStyle", {null, null});
    EXPECT_EQ(node(shape)->graphics()->count(), 2u);
}

// The checks run in a fixed order: null or empty input returns quietly, then an odd count of
// coordinates is refused, then an unknown winding. The list exists after each outcome, so these
// cases look at its count and not at null.
TEST_F(GraphicsTest, DrawPathChecksItsInputsAfterMakingTheList) {
    using List = GraphicsCommandList;
    const Atom null = Zunder::kNullAtom;
    // Null or empty inputs append nothing, whatever the other arguments.
    const std::vector<std::vector<Atom>> nothing = {{null, numberVector({1, 2})},
                                                    {intVector({1}), null},
                                                    {intVector({}), numberVector({1, 2, 3})},
                                                    {intVector({1, 2}), numberVector({}), text("spiral")}};
    for (const auto& args : nothing) {
        const Atom shape = newShape();
        call(graphicsOf(shape), "drawPath", args);
        ASSERT_NE(node(shape)->graphics(), nullptr);
        EXPECT_EQ(node(shape)->graphics()->count(), 0u);
    }
    struct ErrorCase {
        const char* name;
        std::vector<Atom> args;
        int classId;
        int32_t errorId;
    };
    // Coordinates are taken in x, y pairs, so three numbers are refused. The second case has both
    // faults and has to report the count; the third has four numbers, which lets the winding be
    // reached.
    const std::vector<ErrorCase> errors = {
        {"odd data",
         {intVector({1, 2}), numberVector({1, 2, 3})},
         Toplevel::kArgumentErrorClass,
         int32_t(ErrorId::InvalidParam)},
        {"odd data before an unknown winding",
         {intVector({1, 2}), numberVector({1, 2, 3}), text("spiral")},
         Toplevel::kArgumentErrorClass,
         int32_t(ErrorId::InvalidParam)},
        {"unknown winding",
         {intVector({1, 2}), numberVector({1, 2, 3, 4}), text("spiral")},
         Toplevel::kArgumentErrorClass,
         int32_t(coreplayer::PlayerErrorId::InvalidEnumeration)},
    };
    for (const ErrorCase& c : errors) {
        const Atom shape = newShape();
        const Raised error = raised([&] { call(graphicsOf(shape), "drawPath", c.args); });
        EXPECT_EQ(error.classId, c.classId) << c.name;
        EXPECT_EQ(error.errorId, c.errorId) << c.name;
        // The error leaves the new list empty, with no part of the path recorded.
        EXPECT_EQ(node(shape)->graphics()->count(), 0u) << c.name;
    }
    struct WindingCase {
        Atom winding;
        int32_t stored;
    };
    // A null winding means even-odd for this native, whereas the GraphicsPath constructor refuses
    // null, as a later test checks.
    const WindingCase windings[] = {{null, List::kEvenOddWinding},
                                    {text("evenOdd"), List::kEvenOddWinding},
                                    {text("nonZero"), List::kNonZeroWinding}};
    for (const WindingCase& c : windings) {
        const Atom shape = newShape();
        // The commands are one move and two lines, each taking one x, y pair, so the three
        // commands use up all six numbers.
        call(graphicsOf(shape), "drawPath",
             {intVector({1, 2, 2}), numberVector({0, 0, 10, 0, 10, 10}), c.winding});
        const uint8_t* r = lastRecord(*node(shape)->graphics());
        ASSERT_NE(r, nullptr);
        // The path is stored as path data under its own code, not turned into move and line
        // records as drawRect does.
        EXPECT_EQ(r[0], List::kPathData);
        EXPECT_EQ(List::field<int32_t>(r, List::kPathWindingAt), c.stored);
        // The bounds are kept up to date for path data too: 10 pixels are 200 twips.
        EXPECT_EQ(node(shape)->graphics()->fillBounds.xmax, 200);
    }
}

// drawTriangles' length rules give 2004 before the culling's 2008, and before the list
// is touched; null or empty vertices draw nothing.
TEST_F(GraphicsTest, DrawTrianglesChecksLengthsThenCulling) {
    using List = GraphicsCommandList;
    const Atom null = Zunder::kNullAtom;
    // One triangle: three vertices of two numbers each, at (0, 0), (10, 0) and (0, 10). The length
    // rules in the cases below are counted against these three vertices.
    const Atom six = numberVector({0, 0, 10, 0, 0, 10});
    struct Case {
        const char* name;
        std::vector<Atom> args;
        int32_t errorId;  // 0: none
        // How many records the list must hold after the call; refused calls and calls with no
        // vertices leave 0.
        uint32_t records;
    };
    // Without indices a triangle takes six numbers, so nine are refused. Indices come in threes,
    // so two are refused. For three vertices the uvt data must have 6 numbers (two each) or 9
    // (three each), so four are refused. Empty vertices return before the lengths are checked,
    // which is why the two indices there raise nothing.
    const std::vector<Case> cases = {
        {"null vertices", {null}, 0, 0},
        {"empty vertices", {numberVector({}), intVector({0, 1})}, 0, 0},
        {"nine numbers without indices",
         {numberVector({0, 0, 1, 0, 0, 1, 5, 5, 6})},
         int32_t(ErrorId::InvalidParam),
         0},
        {"indices not three a triangle", {six, intVector({0, 1})}, int32_t(ErrorId::InvalidParam), 0},
        {"uvt neither two nor three a vertex",
         {six, null, numberVector({0, 0, 1, 1})},
         int32_t(ErrorId::InvalidParam),
         0},
        {"bad length before bad culling",
         {six, intVector({0}), null, text("both")},
         int32_t(ErrorId::InvalidParam),
         0},
        {"unknown culling",
         {six, null, null, text("both")},
         int32_t(coreplayer::PlayerErrorId::InvalidEnumeration),
         0},
        {"uv", {six, null, numberVector({0, 0, 1, 0, 0, 1}), text("positive")}, 0, 2},
        {"uvt",
         {six, intVector({0, 1, 2}), numberVector({0, 0, 1, 1, 0, 1, 0, 1, 1}), text("negative")},
         0,
         2},
    };
    for (const Case& c : cases) {
        const Atom shape = newShape();
        if (c.errorId) {
            const Raised error = raised([&] { call(graphicsOf(shape), "drawTriangles", c.args); });
            EXPECT_EQ(error.errorId, c.errorId) << c.name;
        } else {
            call(graphicsOf(shape), "drawTriangles", c.args);
        }
        // The list is there even after an error or with no vertices; it is the record count that
        // shows nothing was drawn.
        ASSERT_NE(node(shape)->graphics(), nullptr) << c.name;
        EXPECT_EQ(node(shape)->graphics()->count(), c.records) << c.name;
    }
    const Atom shape = newShape();
    call(graphicsOf(shape), "drawTriangles", {six, null, null, text("negative")});
    const uint8_t* r = lastRecord(*node(shape)->graphics());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0], List::kTriangles);
    // "negative" is stored as -1, so the field has to be read as a signed value.
    EXPECT_EQ(List::field<int32_t>(r, List::kCullingAt), -1);
    EXPECT_EQ(node(shape)->graphics()->fillBounds.xmax, 200);
}

// ----- graphics data objects

class GraphicsDataTest : public GraphicsDataReading<GraphicsTest> {
protected:
    // Constructs the class of that name through script. With no arguments the object has the
    // defaults that the first test below lists.
    Atom data(const char* name, const std::vector<Atom>& args = {}) {
        return keep(construct(definition(name, "vantor.display"), args));
    }
    // An empty Vector.<IGraphicsData>, as readGraphicsData of an empty drawing answers.
    Atom dataVector(const std::vector<Atom>& items) {
        const Atom vector = keep(call(graphicsOf(newShape()), "readGraphicsData"));
        // A null item is pushed like any other, which the replay test needs to put a gap between
        // two objects.
        for (Atom item : items) call(vector, "push", {item});
        return vector;
    }
    // Does no range check of its own, so tests compare the class names or their number before they
    // index.
    Atom at(Atom vector, uint32_t i) { return keep(atomObject(vector)->getUintProperty(i)); }
    double numberOf(Atom object, const char* name) { return core->toNumber(get(object, name)); }
    // Gives "null" for both null and undefined, so an unset field can be compared in the same way
    // as a text.
    std::string fieldText(Atom object, const char* name) {
        const Atom value = get(object, name);
        return isNullOrUndefinedAtom(value) ? "null" : textOf(value);
    }
    // Compares codes and int32 fields in order. Sizes go first because the second list is indexed
    // by the length of the first.
    static bool sameRecords(const std::vector<Record>& a, const std::vector<Record>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].code != b[i].code || a[i].values != b[i].values) return false;
        return true;
    }
};

TEST_F(GraphicsDataTest, ObjectsStartWithTheirDefaults) {
    const Atom gradient = data("GraphicsGradientFill");
    EXPECT_EQ(fieldText(gradient, "type"), "linear");
    EXPECT_EQ(fieldText(gradient, "spreadMethod"), "pad");
    EXPECT_EQ(fieldText(gradient, "interpolationMethod"), "rgb");
    EXPECT_EQ(numberOf(gradient, "focalPointRatio"), 0);
    EXPECT_EQ(fieldText(gradient, "colors"), "null");
    EXPECT_EQ(fieldText(gradient, "matrix"), "null");
    const Atom stroke = data("GraphicsStroke");
    // NaN is unequal to itself, so the default can't be checked with EXPECT_EQ. A NaN thickness is
    // also how the empty stroke at the end of a readback is recognised.
    EXPECT_TRUE(std::isnan(numberOf(stroke, "thickness")));
    EXPECT_EQ(get(stroke, "pixelHinting"), kFalseAtom);
    EXPECT_EQ(fieldText(stroke, "scaleMode"), "normal");
    EXPECT_EQ(fieldText(stroke, "caps"), "none");
    EXPECT_EQ(fieldText(stroke, "joints"), "round");
    EXPECT_EQ(numberOf(stroke, "miterLimit"), 3);
    EXPECT_EQ(fieldText(stroke, "fill"), "null");
    const Atom solid = data("GraphicsSolidFill");
    EXPECT_EQ(numberOf(solid, "color"), 0);
    EXPECT_EQ(numberOf(solid, "alpha"), 1);
    const Atom bitmap = data("GraphicsBitmapFill");
    EXPECT_EQ(get(bitmap, "repeat"), kTrueAtom);
    EXPECT_EQ(get(bitmap, "smooth"), kFalseAtom);
    EXPECT_EQ(fieldText(data("GraphicsPath"), "winding"), "evenOdd");
    EXPECT_EQ(fieldText(data("GraphicsTrianglePath"), "culling"), "none");
    // "none" is a spread method of the data object, though not of the enumeration.
    const Atom none = data("GraphicsGradientFill", {text("linear"), Zunder::kNullAtom, Zunder::kNullAtom,
                                                    Zunder::kNullAtom, Zunder::kNullAtom, text("none")});
    EXPECT_EQ(fieldText(none, "spreadMethod"), "none");
}

// Each enumerated value outside its list, through the constructor or the setter, is
// ArgumentError 2008 naming the field; the field keeps its value.
TEST_F(GraphicsDataTest, EnumeratedFieldsRefuseOtherValues) {
    const Atom null = Zunder::kNullAtom;
    struct Case {
        const char* type;
        std::vector<Atom> args;
        const char* field;
    };
    // Each case has valid or null values up to the tested field, so the error comes from that
    // field. "Pad" shows that the comparison minds case, and the null winding shows that null is
    // not taken as the default here.
    const std::vector<Case> constructors = {
        {"GraphicsGradientFill", {text("conic")}, "type"},
        {"GraphicsGradientFill", {text("linear"), null, null, null, null, text("Pad")}, "spreadMethod"},
        {"GraphicsGradientFill",
         {text("radial"), null, null, null, null, text("pad"), text("hsv")},
         "interpolationMethod"},
        {"GraphicsStroke", {number(1), kFalseAtom, text("wide")}, "scaleMode"},
        {"GraphicsStroke", {number(1), kFalseAtom, text("normal"), text("flat")}, "caps"},
        {"GraphicsStroke", {number(1), kFalseAtom, text("normal"), text("round"), text("sharp")}, "joints"},
        {"GraphicsPath", {null, null, text("spiral")}, "winding"},
        {"GraphicsPath", {null, null, null}, "winding"},
        {"GraphicsTrianglePath", {null, null, null, text("both")}, "culling"},
    };
    for (const Case& c : constructors) {
        const Raised error = raised([&] { construct(definition(c.type, "vantor.display"), c.args); });
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass) << c.type << " " << c.field;
        EXPECT_EQ(error.errorId, int32_t(coreplayer::PlayerErrorId::InvalidEnumeration)) << c.field;
    }
    struct SetterCase {
        const char* type;
        const char* field;
        const char* accepted;
    };
    // The accepted value is set first and differs from the field's default, so a setter that fell
    // back to the default on a refusal would be caught.
    const SetterCase setters[] = {{"GraphicsGradientFill", "spreadMethod", "none"},
                                  {"GraphicsGradientFill", "type", "radial"},
                                  {"GraphicsStroke", "caps", "square"},
                                  {"GraphicsPath", "winding", "nonZero"},
                                  {"GraphicsTrianglePath", "culling", "negative"}};
    for (const SetterCase& c : setters) {
        const Atom object = data(c.type);
        set(object, c.field, text(c.accepted));
        EXPECT_EQ(fieldText(object, c.field), c.accepted);
        // "None" differs by its capital from "none", which spreadMethod and culling do take, so
        // the match must be exact. Null is refused with the same error.
        for (Atom refused : {text("None"), null}) {
            const Raised error = raised([&] { set(object, c.field, refused); });
            EXPECT_EQ(error.errorId, int32_t(coreplayer::PlayerErrorId::InvalidEnumeration)) << c.field;
            EXPECT_EQ(fieldText(object, c.field), c.accepted) << c.field;
        }
    }
    // The gradient's matrix must be a Matrix.
    const Raised error = raised([&] {
        // An Array in the matrix position fails the type coercion, so this is a TypeError and not
        // the enumeration error of the cases above.
        construct(definition("GraphicsGradientFill", "vantor.display"),
                  {text("linear"), null, null, null, array({1})});
    });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, int32_t(ErrorId::TypeCoercionFailed));
}

TEST_F(GraphicsDataTest, PathMethodsAppendCommandsAndCoordinates) {
    const Atom path = data("GraphicsPath");
    // The path was made without vectors, and one append must give it both. The wide form puts two
    // zeros before its point, so the data becomes 0, 0, 5, 6 and each wide command takes four
    // numbers.
    call(path, "wideLineTo", numbers({5, 6}));
    EXPECT_EQ(numbersOf(get(path, "commands")), (std::vector<double>{5}));
    EXPECT_EQ(numbersOf(get(path, "data")), (std::vector<double>{0, 0, 5, 6}));
    call(path, "moveTo", numbers({1, 2}));
    call(path, "curveTo", numbers({3, 4, 5, 6}));
    call(path, "cubicCurveTo", numbers({1, 2, 3, 4, 5, kNaN}));
    call(path, "wideMoveTo", numbers({7, 8}));
    call(path, "lineTo", numbers({9, kInfinity}));
    EXPECT_EQ(numbersOf(get(path, "commands")), (std::vector<double>{5, 1, 3, 6, 4, 2}));
    const std::vector<double> values = numbersOf(get(path, "data"));
    // By command, the counts are 4 + 2 + 4 + 6 + 4 + 2 = 22. The cubic fills 10 to 15, so its NaN
    // is at 15; the wide move fills 16 to 19, with zeros first and the 7 at 18; the line ends at
    // 21.
    ASSERT_EQ(values.size(), 22u);
    EXPECT_TRUE(std::isnan(values[15]));
    EXPECT_EQ(values[16], 0);
    EXPECT_EQ(values[18], 7);
    // NaN and infinity stay in the data as given; appending to a path does not convert or clamp.
    EXPECT_EQ(values[21], kInfinity);
}

// Draws the same things twice, once from data objects and once with direct calls, and compares the
// records. The null between the fill and the path has to be skipped without ending the replay.
TEST_F(GraphicsDataTest, DrawGraphicsDataReplaysEachObjectAsItsNative) {
    const Atom null = Zunder::kNullAtom;
    const Atom path = data("GraphicsPath", {intVector({1, 2, 2}), numberVector({0, 0, 10, 0, 10, 10})});
    const Atom replayed = newShape();
    call(
        graphicsOf(replayed), "drawGraphicsData",
        {dataVector({data("GraphicsSolidFill", numbers({0xFF0000, 0.5})), null, path, data("GraphicsEndFill"),
                     data("GraphicsTrianglePath", {numberVector({0, 0, 5, 0, 0, 5})})})});
    const Atom direct = newShape();
    call(graphicsOf(direct), "beginFill", numbers({0xFF0000, 0.5}));
    call(graphicsOf(direct), "drawPath", {intVector({1, 2, 2}), numberVector({0, 0, 10, 0, 10, 10})});
    call(graphicsOf(direct), "endFill");
    call(graphicsOf(direct), "drawTriangles", {numberVector({0, 0, 5, 0, 0, 5})});
    ASSERT_NE(node(replayed)->graphics(), nullptr);
    EXPECT_TRUE(sameRecords(records(*node(replayed)->graphics()), records(*node(direct)->graphics())));
    // Nothing for null or an empty vector.
    const Atom untouched = newShape();
    call(graphicsOf(untouched), "drawGraphicsData", {null});
    call(graphicsOf(untouched), "drawGraphicsData", {dataVector({})});
    // Not even an empty list is made, in contrast to drawPath with null input.
    EXPECT_EQ(node(untouched)->graphics(), nullptr);
}

TEST_F(GraphicsDataTest, StrokesSetTheLineByTheirFill) {
    using List = GraphicsCommandList;
    const Atom null = Zunder::kNullAtom;
    const Atom colours = array({0xFF0000, 0x0000FF}), alphas = array({1, 1}), ratios = array({0, 255});
    struct Case {
        const char* name;
        Atom stroke;
        std::vector<uint8_t> codes;
        // Looked at just when records are expected; the cases with no codes put 0 here as a
        // filler.
        uint8_t noLine;
    };
    const Atom gradient = data("GraphicsGradientFill", {text("linear"), colours, alphas, ratios});
    // A stroke without a fill still appends a line style, but one that turns the line off in spite
    // of its thickness of 4. An end fill as the stroke's fill appends nothing at all. A gradient
    // needs two records: the line style first, then the gradient that colours it.
    const std::vector<Case> cases = {
        {"null", null, {}, 0},
        {"no fill", data("GraphicsStroke", {number(4)}), {List::kLineStyle}, 1},
        {"end fill",
         data("GraphicsStroke", {number(4), kFalseAtom, text("normal"), text("none"), text("round"),
                                 number(3), data("GraphicsEndFill")}),
         {},
         0},
        {"solid",
         data("GraphicsStroke", {number(4), kFalseAtom, text("normal"), text("none"), text("round"),
                                 number(3), data("GraphicsSolidFill", numbers({0x00FF00, 0.5}))}),
         {List::kLineStyle},
         0},
        {"gradient",
         data("GraphicsStroke",
              {number(4), kFalseAtom, text("normal"), text("none"), text("round"), number(3), gradient}),
         {List::kLineStyle, List::kGradientFill},
         0},
    };
    for (const Case& c : cases) {
        const Atom shape = newShape();
        call(graphicsOf(shape), "drawGraphicsData", {dataVector({c.stroke})});
        std::vector<uint8_t> codes;
        // The list may be missing altogether when nothing was appended, so it is tested before it
        // is read.
        if (node(shape)->graphics())
            for (const Record& r : records(*node(shape)->graphics())) codes.push_back(r.code);
        EXPECT_EQ(codes, c.codes) << c.name;
        // The checks below read the first record, which does not exist in these cases.
        if (codes.empty()) continue;
        const uint8_t* line = node(shape)->graphics()->recordAt(0);
        EXPECT_EQ(line[List::kNoLineAt], c.noLine) << c.name;
        if (codes.size() == 2) {
            // Colour 0 at full alpha before the gradient line fill.
            EXPECT_EQ(List::field<uint32_t>(line, List::kLineRgbAt), 0u);
            EXPECT_EQ(List::field<uint16_t>(line, List::kLineAlphaAt), 25500);
            // Marks the gradient as belonging to the line; without it the record would start a
            // shape fill.
            EXPECT_EQ(lastRecord(*node(shape)->graphics())[List::kLineFillAt], 1);
        }
    }
}

TEST_F(GraphicsDataTest, ReadbackGivesStylesAndPathsInPixels) {
    const Atom shape = newShape();
    call(graphicsOf(shape), "beginFill", numbers({0xFF0000, 0.5}));
    call(graphicsOf(shape), "drawRect", numbers({0, 0, 10, 10}));
    call(graphicsOf(shape), "endFill");
    // The false keeps the reading to this shape's own drawing, without its children.
    const Atom result = keep(call(graphicsOf(shape), "readGraphicsData", {kFalseAtom}));
    EXPECT_EQ(classNames(result),
              (std::vector<std::string>{"GraphicsSolidFill", "GraphicsPath", "GraphicsEndFill"}));
    EXPECT_EQ(numberOf(at(result, 0), "color"), 0xFF0000);
    // Compared within 0.01 because a translucent colour does not come back exactly; alpha passes
    // through a coarser stored form.
    EXPECT_NEAR(numberOf(at(result, 0), "alpha"), 0.5, 0.01);
    const std::vector<double> commands = numbersOf(get(at(result, 1), "commands"));
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0], 1);
    // Five points in pixels, the last equal to the first: the same move and four lines that
    // drawRect records.
    EXPECT_EQ(numbersOf(get(at(result, 1), "data")), (std::vector<double>{0, 0, 10, 0, 10, 10, 0, 10, 0, 0}));
    EXPECT_EQ(fieldText(at(result, 1), "winding"), "evenOdd");
    // A new vector each call.
    EXPECT_NE(call(graphicsOf(shape), "readGraphicsData"), result);

    // A line gives a stroke of its width with its fill set; the sequence ends with an
    // empty stroke and an end fill.
    const Atom lined = newShape();
    call(graphicsOf(lined), "lineStyle", numbers({3, 0x00FF00}));
    // The move away from the origin makes the path start at (1, 1).
    call(graphicsOf(lined), "moveTo", numbers({1, 1}));
    call(graphicsOf(lined), "lineTo", numbers({20, 1}));
    const Atom strokes = keep(call(graphicsOf(lined), "readGraphicsData"));
    EXPECT_EQ(classNames(strokes), (std::vector<std::string>{"GraphicsStroke", "GraphicsPath",
                                                             "GraphicsStroke", "GraphicsEndFill"}));
    EXPECT_EQ(numberOf(at(strokes, 0), "thickness"), 3);
    EXPECT_EQ(numberOf(get(at(strokes, 0), "fill"), "color"), 0x00FF00);
    // This is the empty stroke that ends the line; it has the NaN thickness of a newly made
    // GraphicsStroke.
    EXPECT_TRUE(std::isnan(numberOf(at(strokes, 2), "thickness")));
    // A hairline still reads back as a stroke (of the least width), not as a fill.
    const Atom hairline = newShape();
    call(graphicsOf(hairline), "lineStyle", numbers({0, 0x00FF00}));
    call(graphicsOf(hairline), "lineTo", numbers({20, 1}));
    const Atom thin = keep(call(graphicsOf(hairline), "readGraphicsData"));
    ASSERT_EQ(classNames(thin).size(), 4u);
    EXPECT_EQ(classNames(thin)[0], "GraphicsStroke");
    // The least width is one twip, and 1 / 20 = 0.05 pixels.
    EXPECT_EQ(numberOf(at(thin, 0), "thickness"), 0.05);

    // Gradient stops carry their alpha in the colour word.
    const Atom gradient = newShape();
    call(graphicsOf(gradient), "beginGradientFill",
         {text("radial"), array({0x112233, 0x445566}), array({1, 0.5}), array({0, 255}), Zunder::kNullAtom,
          text("repeat"), text("linearRGB")});
    call(graphicsOf(gradient), "drawRect", numbers({0, 0, 10, 10}));
    const Atom fill = at(keep(call(graphicsOf(gradient), "readGraphicsData")), 0);
    EXPECT_EQ(fieldText(fill, "type"), "radial");
    EXPECT_EQ(fieldText(fill, "spreadMethod"), "repeat");
    EXPECT_EQ(fieldText(fill, "interpolationMethod"), "linearRGB");
    // Alpha 0.5 becomes 0.5 × 255 = 127.5, cut to 0x7F in the top byte; alpha 1 gives 0xFF. A
    // script that wants the plain colour has to mask that byte off.
    EXPECT_EQ(numbersOf(get(fill, "colors")), (std::vector<double>{0xFF112233u, 0x7F445566u}));
    EXPECT_EQ(numbersOf(get(fill, "alphas"))[0], 1.0);
    EXPECT_EQ(numbersOf(get(fill, "ratios")), (std::vector<double>{0, 255}));

    // Bitmap fills read back scaled by 3276/65536, repeating and not smoothed.
    const Atom bitmapShape = newShape();
    // Repeat and smoothing are passed as the opposite of what is expected back, so the values
    // checked below cannot come from these arguments.
    call(graphicsOf(bitmapShape), "beginBitmapFill",
         {bitmapData(4, 4), Zunder::kNullAtom, kFalseAtom, kTrueAtom});
    call(graphicsOf(bitmapShape), "drawRect", numbers({0, 0, 10, 10}));
    const Atom bitmapFill = at(keep(call(graphicsOf(bitmapShape), "readGraphicsData")), 0);
    EXPECT_EQ(get(bitmapFill, "repeat"), kTrueAtom);
    EXPECT_EQ(get(bitmapFill, "smooth"), kFalseAtom);
    // The product is about 0.99976, a little under 1, so the expected value is written as the
    // formula and not as 1.
    EXPECT_NEAR(numberOf(get(bitmapFill, "matrix"), "a"), 20.0 * 3276 / 65536, 1e-6);
    EXPECT_NE(get(bitmapFill, "bitmapData"), Zunder::kNullAtom);
}

TEST_F(GraphicsDataTest, ReadbackRecursesIntoChildrenInTheReadersSpace) {
    const Atom sprite = keep(construct(definition("Sprite", "vantor.display")));
    const Atom child = newShape();
    call(graphicsOf(child), "beginFill", numbers({0x0000FF}));
    call(graphicsOf(child), "drawRect", numbers({0, 0, 5, 5}));
    set(child, "x", number(10));
    call(sprite, "addChild", {child});
    // The sprite has drawn nothing itself, so without recursion the answer is an empty vector even
    // though its child has a fill.
    EXPECT_EQ(classNames(call(graphicsOf(sprite), "readGraphicsData", {kFalseAtom})).size(), 0u);
    const Atom all = keep(call(graphicsOf(sprite), "readGraphicsData", {kTrueAtom}));
    ASSERT_EQ(classNames(all).size(), 3u);
    // The child draws from x = 0 and stands at x = 10, so the path reads 10 in the sprite's own
    // coordinates.
    EXPECT_EQ(numbersOf(get(at(all, 1), "data"))[0], 10);
    // Code of another remote sandbox reads only the children it may reach: the child of
    // the caller's sandbox, not the one of the owner's.
    const RemoteSandboxes sandboxes = twoRemoteSandboxes(player.get());
    // The second child has another colour, which is what tells below whose drawing was read.
    const Atom reachable = newShape();
    call(graphicsOf(reachable), "beginFill", numbers({0x00FF00}));
    call(graphicsOf(reachable), "drawRect", numbers({20, 0, 5, 5}));
    call(sprite, "addChild", {reachable});
    // The contexts are set after both children are in place, so adding them is not affected by the
    // sandboxes.
    static_cast<DisplayObject*>(atomObject(child))->setSecurityContext(sandboxes.owner);
    static_cast<DisplayObject*>(atomObject(reachable))->setSecurityContext(sandboxes.caller);
    asContentOf(*this, player.get(), 10, sandboxes.caller, [&] {
        const Atom reached = keep(call(graphicsOf(sprite), "readGraphicsData", {kTrueAtom}));
        // Three objects and not six: the child out of reach is left out without an error, and the
        // other is still read.
        ASSERT_EQ(classNames(reached).size(), 3u);
        EXPECT_EQ(numberOf(at(reached, 0), "color"), 0x00FF00);
    });
    // With this child gone, the invisible one is the sole possible source of data, so the size of
    // 0 below can be put down to its visibility.
    call(sprite, "removeChild", {reachable});
    // An invisible object reads back as nothing.
    set(child, "visible", kFalseAtom);
    EXPECT_EQ(classNames(call(graphicsOf(sprite), "readGraphicsData")).size(), 0u);
}

// What readGraphicsData answers, drawn by drawGraphicsData on a fresh shape, paints the
// same pixels: fills closed implicitly, curves, cubics, strokes and gradients. Colours
// are opaque (a translucent one reads back from its premultiplied form, a step off) and
// lines have no caps (a read-back stroke has the data object's default caps, none).
TEST_F(GraphicsDataTest, ReadbackReplayedPaintsTheSamePixels) {
    struct Case {
        const char* name;
        std::function<void(Atom)> draw;
    };
    // Coordinates stay within 0..60, the size of the bitmap that pixelsOf draws into, so nothing
    // compared is cut off. Between them the cases cover a fill left open, both kinds of curve, a
    // line, a gradient, even-odd and non-zero paths, and a fill together with a line.
    const std::vector<Case> cases = {
        {"open solid fill",
         [&](Atom g) {
             // Neither the outline nor the fill is closed here; readback has to supply both for
             // the replay to paint the same area.
             call(g, "beginFill", numbers({0x808080}));
             call(g, "moveTo", numbers({5, 5}));
             call(g, "lineTo", numbers({50, 8}));
             call(g, "lineTo", numbers({30, 50}));
         }},
        {"curves and a cubic",
         [&](Atom g) {
             call(g, "beginFill", numbers({0x2040C0}));
             call(g, "moveTo", numbers({5, 5}));
             call(g, "curveTo", numbers({55, 10, 30, 50}));
             call(g, "cubicCurveTo", numbers({20, 60, 0, 30, 10, 20}));
             call(g, "endFill");
         }},
        {"stroke",
         [&](Atom g) {
             // Caps are given as "none" to match the default of the stroke object that readback
             // makes.
             call(g, "lineStyle",
                  {number(2), number(0x336699), number(1), kFalseAtom, text("normal"), text("none")});
             call(g, "moveTo", numbers({5, 5}));
             call(g, "lineTo", numbers({50, 8}));
             call(g, "lineTo", numbers({30, 50}));
         }},
        {"gradient",
         [&](Atom g) {
             call(g, "beginGradientFill",
                  {text("linear"), array({0xFF0000, 0x00FF00}), array({1, 1}), array({0, 255}),
                   matrix({0.02, 0, 0, 0.02, 30, 30})});
             call(g, "drawRect", numbers({5, 5, 40, 40}));
         }},
        {"circle",
         [&](Atom g) {
             call(g, "beginFill", numbers({0x808080}));
             call(g, "drawCircle", numbers({30, 30, 12}));
         }},
        {"non-zero path",
         [&](Atom g) {
             call(g, "beginFill", numbers({0xC04020}));
             // Both squares run in the same direction, so the inner one, from 6 to 16, has a
             // winding count of 2 and is painted. Under even-odd it would be a hole of 10 × 10
             // pixels, so losing the winding in the readback would show up as differing pixels.
             call(g, "drawPath",
                  {intVector({1, 2, 2, 2, 1, 2, 2, 2}),
                   numberVector({2, 2, 20, 2, 20, 20, 2, 20, 6, 6, 16, 6, 16, 16, 6, 16}), text("nonZero")});
         }},
        {"fill under a stroke",
         [&](Atom g) {
             // The line style is set before the fill, and drawRect then uses both, so the replay
             // has to paint the stroke over the fill's edge just as the original does.
             call(g, "lineStyle",
                  {number(3), number(0x00FF00), number(1), kFalseAtom, text("normal"), text("none")});
             call(g, "beginFill", numbers({0x0000FF}));
             call(g, "drawRect", numbers({10, 10, 30, 20}));
         }},
    };
    for (const Case& c : cases) {
        const Atom shape = newShape();
        c.draw(graphicsOf(shape));
        const std::vector<double> original = pixelsOf(shape);
        const Atom replay = newShape();
        // The vector goes straight from one native to the other, so this checks that the two agree
        // on each object's fields and on their order.
        call(graphicsOf(replay), "drawGraphicsData", {call(graphicsOf(shape), "readGraphicsData")});
        const std::vector<double> replayed = pixelsOf(replay);
        // One value for each pixel of the 60 by 60 bitmap. This is an assertion because the loop
        // below indexes by this size.
        ASSERT_EQ(original.size(), 3600u) << c.name;
        size_t painted = 0, differing = 0;
        for (size_t i = 0; i < original.size(); ++i) {
            // The bitmap starts out transparent, as 0, so any other value is a painted pixel.
            painted += original[i] != 0;
            differing += original[i] != replayed[i];
        }
        // Guards against an empty pass: two blank bitmaps would agree in every pixel.
        EXPECT_GT(painted, 100u) << c.name;
        // No tolerance is allowed, so a new case needs opaque colours and lines without caps, or
        // it will fail by small steps in colour or at the line ends.
        EXPECT_EQ(differing, 0u) << c.name;
    }
}

}  // namespace
}  // namespace Quenvar
