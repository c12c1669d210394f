// The drawing natives of legacy clips: each call's arguments as the commands the clip's
// drawing list records, by the running code's version; gradients' limits and matrices;
// empty child clips sharing one sprite; the scale-9 grid set and read.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "avm1/natives/ClipMethodIndexes.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "display/draw/GraphicsCommandList.h"
#include "display/swf/SCharacter.h"
#include "render/soft/fills/RColor.h"
#include "tests/avm1/ClipTreeFixture.h"

namespace avm1 {

namespace {

using coreplayer::GraphicsCommandList;
using coreplayer::SObject;
using DrawIndex = DrawingMethod;

// The commands of a drawing list, one line each.
struct CommandLines {
    // Passed to a drawing list's forEachCommand, which calls one handler per command. Coordinates
    // and widths are printed as stored, in twips, so 5 pixels read as 100.
    std::vector<std::string> lines;
    static std::string at(Zunder::SPOINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    bool fill(const GraphicsCommandList::FillCommand& fill) {
        // A fill that is neither solid nor a gradient still adds an empty line, so it can't be
        // mistaken for no command at all.
        std::ostringstream out;
        if (fill.code == GraphicsCommandList::kSolidFill)
            out << "fill " << std::hex << fill.rgb << std::dec << " alpha " << fill.alpha << " ignored "
                << fill.ignored;
        else if (fill.code == GraphicsCommandList::kGradientFill)
            out << (fill.lineFill ? "line gradient " : "gradient ") << fill.gradientType << " flags "
                << std::hex << fill.gradientFlags << std::dec << " stops " << int(fill.stops->count) << " tx "
                << fill.matrix->tx << " ty " << fill.matrix->ty;
        lines.push_back(out.str());
        return true;
    }
    bool lineStyle(const GraphicsCommandList::LineStyleCommand& line) {
        std::ostringstream out;
        // Flags and colours are hexadecimal without padding, while width and miter are decimal.
        // Each switch to hex is undone, or the next number would change its base.
        out << "line " << line.width << " flags " << std::hex << line.flags << std::dec << " miter "
            << line.miter << " rgb " << std::hex << line.colour.rgb << std::dec << " noLine " << line.noLine;
        lines.push_back(out.str());
        return true;
    }
    bool moveTo(const GraphicsCommandList::MoveCommand& move) {
        lines.push_back("move " + at(move.to));
        return true;
    }
    bool lineTo(const GraphicsCommandList::LineCommand& line) {
        lines.push_back("lineTo " + at(line.to));
        return true;
    }
    bool curveTo(const GraphicsCommandList::CurveCommand& curve) {
        lines.push_back("curve " + at(curve.control) + " " + at(curve.anchor));
        return true;
    }
    // Cubic curves, paths and triangles leave no line, so after one of them last() would still
    // show the command before it.
    bool cubicCurveTo(const GraphicsCommandList::CubicCommand&) { return true; }
    bool endFill() {
        lines.push_back("endFill");
        return true;
    }
    bool path(const GraphicsCommandList::PathCommand&) { return true; }
    bool triangles(const GraphicsCommandList::TrianglesCommand&) { return true; }
};

class DrawingNativesTest : public ClipTreeTest {
protected:
    // The values stay on the machine stack, where the collector sees them.
    ScriptAtom draw(SObject* clip, uint64_t index, std::initializer_list<ScriptAtom> args) {
        ValueList list;
        for (ScriptAtom value : args) list.items[list.count++] = value;
        return drawList(clip, index, list);
    }
    // The list is taken by value, and the call's argument pointer refers to this copy, which lives
    // until the handler returns.
    ScriptAtom drawList(SObject* clip, uint64_t index, ValueList list) {
        NativeCallInfo info{};
        info.player = player.get();
        info.movie = movie;
        info.argc = list.count;
        info.args = list.items;
        // Starting from undefined means that a native which sets no result reads as undefined,
        // which the tests use to recognise a refused call.
        info.result = ScriptAtom::undefined();
        info.thisValue = clipValue(clip);
        info.nativeData = index;
        drawingNativeHandler(info);
        return info.result;
    }
    std::vector<std::string> commands(SObject* clip) {
        CommandLines lines;
        // A clip may have no drawing list yet; it then gives no lines, and last() answers "none".
        if (GraphicsCommandList* list = clip->graphics()) list->forEachCommand(lines);
        return lines.lines;
    }
    std::string last(SObject* clip) {
        const std::vector<std::string> all = commands(clip);
        return all.empty() ? "none" : all.back();
    }
    ScriptAtom numbers(int count, double value) {
        ScriptObject* array = player->createArray(0);
        for (int i = 0; i < count; ++i) array->appendElement(number(value), 0);
        return object(array);
    }
    ScriptAtom ramp(int count) {
        ScriptObject* array = player->createArray(0);
        // The ratios are spread from 0 to 255 in whole numbers: three give 0, 127, 255. The
        // maximum with 1 avoids a division by zero for a single entry, which gets ratio 0.
        for (int i = 0; i < count; ++i) array->appendElement(number(i * 255 / std::max(count - 1, 1)), 0);
        return object(array);
    }
    enum MatrixForm { kBox, kTerms, kIncompleteBox };
    // A gradient's first five arguments: the type, colours, alphas of 50, a ramp of
    // ratios and a matrix (the box at 10, 20 of 100 by 50 pixels, the older terms, or a
    // box without its numbers).
    ValueList gradient(const char* type, int colours, int alphas, MatrixForm form) {
        ValueList args;
        args.items[args.count++] = text(type);
        // Colours and alphas have separate counts so that a test can make their lengths differ;
        // the ratios follow the colours.
        args.items[args.count++] = numbers(colours, 0xFF);
        args.items[args.count++] = numbers(alphas, 50);
        args.items[args.count++] = ramp(colours);
        if (form == kBox) {
            args.items[args.count++] = box(10, 20, 100, 50, 0);
        } else {
            ScriptObject* matrix = player->createObject(0);
            // The object is added before its members are set. The argument refers to the same
            // object, so the native still sees them.
            args.items[args.count++] = object(matrix);
            // Only the type is set, without position or size, and the table below expects such a
            // matrix to be refused.
            if (form == kIncompleteBox) matrix->setMember(name("matrixType"), text("box"), 0);
            if (form == kTerms)
                for (auto [member, v] : {std::pair{"a", 16384.0},
                                         {"b", 0.0},
                                         {"d", 0.0},
                                         {"e", 16384.0},
                                         {"g", 5.0},
                                         {"h", 6.0}})
                    matrix->setMember(name(member), number(v), 0);
        }
        return args;
    }
    ScriptAtom box(double x, double y, double w, double h, double r) {
        ScriptObject* matrix = player->createObject(0);
        // This member marks the matrix as a box in pixels; the older form has none and gives its
        // terms directly.
        matrix->setMember(name("matrixType"), text("box"), 0);
        for (auto [member, v] : {std::pair{"x", x}, {"y", y}, {"w", w}, {"h", h}, {"r", r}})
            matrix->setMember(name(member), number(v), 0);
        return object(matrix);
    }
};

}  // namespace

TEST_F(DrawingNativesTest, FillsLinesAndPenMovesBecomeCommands) {
    // Alpha is stored as percent times 255. Without an argument it is 100 * 255 = 25500. Version 7
    // cuts 50.9 to 50 first, giving 12750, while version 8 keeps the fraction, so 50.5 gives
    // 12877.5, stored as 12877.
    struct Case {
        int version;
        uint64_t index;
        // Pixels become twips cut to whole numbers: 1.06 * 20 = 21.2 gives 21. A coordinate that
        // is not a number counts as 0, but a missing one makes the whole call do nothing.
        std::vector<const char*> args;
        // The miter limit is held in 256ths: 2 gives 512, and where version 8 code leaves it out
        // the limit is 3, or 768. An undefined width still records a command, with noLine set and
        // the given colour kept.
        std::string command;
    } cases[] = {
        {7, DrawIndex::kBeginFill, {}, "fill ffffff alpha 25500 ignored 1"},
        {7, DrawIndex::kBeginFill, {"undefined", "50"}, "fill ffffff alpha 12750 ignored 1"},
        {7, DrawIndex::kBeginFill, {"16711680"}, "fill ff0000 alpha 25500 ignored 0"},
        {7, DrawIndex::kBeginFill, {"255", "50.9"}, "fill ff alpha 12750 ignored 0"},  // an integer alpha
        {8, DrawIndex::kBeginFill, {"255", "50.5"}, "fill ff alpha 12877 ignored 0"},
        {7, DrawIndex::kMoveTo, {"nan", "5"}, "move 0,100"},
        {7, DrawIndex::kMoveTo, {"1"}, "none"},
        {7, DrawIndex::kLineTo, {"1.06", "-2"}, "lineTo 21,-40"},
        {7, DrawIndex::kCurveTo, {"1", "2", "3", "4"}, "curve 20,40 60,80"},
        {7, DrawIndex::kCurveTo, {"1", "2", "3"}, "none"},
        {7, DrawIndex::kEndFill, {}, "endFill"},
        {7, DrawIndex::kLineStyle, {}, "line 20 flags 0 miter 0 rgb 0 noLine 1"},
        {7, DrawIndex::kLineStyle, {"undefined", "255"}, "line 20 flags 0 miter 0 rgb ff noLine 1"},
        {7,
         DrawIndex::kLineStyle,
         {"2", "0", "100", "1", "'none", "'square", "'miter", "2"},
         "line 40 flags 0 miter 0 rgb 0 noLine 0"},  // the options are SWF 8's
        {8,
         DrawIndex::kLineStyle,
         {"2", "0", "100", "1", "'none", "'square", "'miter", "2"},
         "line 40 flags 2a7 miter 512 rgb 0 noLine 0"},
        {8,
         DrawIndex::kLineStyle,
         {"2", "0", "100", "0", "'vertical", "'none", "'miter"},
         "line 40 flags 162 miter 768 rgb 0 noLine 0"},
        {8,
         DrawIndex::kLineStyle,
         {"2", "0", "100", "0", "'horizontal", "'round", "'bevel"},
         "line 40 flags 14 miter 0 rgb 0 noLine 0"},
    };
    for (const Case& c : cases) {
        // A fresh start for each case empties the drawing list. Otherwise a call that records
        // nothing would show the previous case's command where "none" is expected.
        restart();
        load(nestedClips(c.version));
        runCode(c.version);
        ValueList args = values(c.args);
        drawList(outer(), c.index, args);
        EXPECT_EQ(last(outer()), c.command) << "SWF " << c.version << " index " << c.index;
    }
}

TEST_F(DrawingNativesTest, GradientsKeepTheirLimitsAndMatrices) {
    load(nestedClips(8));
    runCode(8);
    // Twenty colours: sixteen from SWF 8 on, eight before.
    draw(outer(), DrawIndex::kBeginGradientFill,
         {text("linear"), numbers(20, 0xFF), numbers(20, 100), ramp(20), box(0, 0, 100, 50, 0)});
    // The translation is the centre of the box in twips: half of 100 by 50 pixels is 50, 25, so
    // 1000, 500.
    EXPECT_EQ(last(outer()), "gradient 1 flags 0 stops 16 tx 1000 ty 500");
    // Keeps the matrix of the last fill that has one. Its fill hides the base's; the handlers are
    // not virtual, so the list must be walked with the object as a Grab for this one to be called.
    struct Grab : CommandLines {
        Zunder::MATRIX matrix;
        bool fill(const GraphicsCommandList::FillCommand& f) {
            if (f.matrix) matrix = *f.matrix;
            return true;
        }
    } grab;
    outer()->graphics()->forEachCommand(grab);
    // A gradient is defined on a square 32768 units wide, so 100 pixels, or 2000 twips, scale by
    // 2000 / 32768, about 0.061. The height of 50 pixels gives half of that, and no rotation
    // leaves the skew at zero.
    EXPECT_NEAR(grab.matrix.getA(), 2000.0 / 32768, 1e-6);
    EXPECT_NEAR(grab.matrix.getD(), 1000.0 / 32768, 1e-6);
    EXPECT_NEAR(grab.matrix.getB(), 0, 1e-9);

    // Only the running code's version changes here; the loaded movie is still version 8. The limit
    // therefore follows the code and not the movie.
    runCode(7);
    draw(outer(), DrawIndex::kBeginGradientFill,
         {text("linear"), numbers(20, 0xFF), numbers(20, 100), ramp(20), box(0, 0, 100, 50, 0)});
    EXPECT_EQ(last(outer()), "gradient 1 flags 0 stops 8 tx 1000 ty 500");
    // Back to version 8, because the cases below use the spread, interpolation and focal
    // arguments.
    runCode(8);

    struct Case {
        const char* type;
        int colours, alphas;
        const char* spread;         // null: no further arguments
        const char* interpolation;  // with the spread
        // A focal value needs a spread in the same case, since arguments are positional: without
        // the two before it, it would land in the spread's place.
        double focal;               // NaN: no focal argument
        MatrixForm matrix;
        // For the box at 10, 20 of 100 by 50 pixels the centre is 60, 45, so tx is 1200 and ty
        // 900. The older terms give their translation directly: 5 and 6 pixels become 100 and 120.
        std::string command;
    } cases[] = {
        {"radial", 3, 3, nullptr, nullptr, NAN, kBox, "gradient 0 flags 0 stops 3 tx 1200 ty 900"},
        {"radial", 3, 2, nullptr, nullptr, NAN, kBox, "none"},  // lengths differ
        {"radial", 3, 3, "reflect", "linearRGB", 2, kBox, "gradient 0 flags aff stops 3 tx 1200 ty 900"},
        {"radial", 3, 3, "repeat", "rgb", -2, kBox, "gradient 0 flags 1101 stops 3 tx 1200 ty 900"},
        {"conic", 3, 3, nullptr, nullptr, NAN, kBox, "none"},
        {"radial", 2, 2, nullptr, nullptr, NAN, kTerms, "gradient 0 flags 0 stops 2 tx 100 ty 120"},
        {"radial", 2, 2, nullptr, nullptr, NAN, kIncompleteBox, "none"},
    };
    for (const Case& c : cases) {
        // Clearing between cases lets a refused gradient show as "none" and not as the gradient of
        // the case before.
        if (GraphicsCommandList* list = outer()->graphics()) list->clear(outer());
        ValueList args = gradient(c.type, c.colours, c.alphas, c.matrix);
        if (c.spread) {
            args.items[args.count++] = text(c.spread);
            args.items[args.count++] = text(c.interpolation);
        }
        if (!std::isnan(c.focal)) args.items[args.count++] = number(c.focal);
        drawList(outer(), DrawIndex::kBeginGradientFill, args);
        EXPECT_EQ(last(outer()), c.command) << c.type << " " << c.colours << " " << c.alphas;
    }
    // Without a fill type the gradient ends; the line gradient is the line's fill.
    outer()->graphics()->clear(outer());
    draw(outer(), DrawIndex::kBeginGradientFill, {});
    // A call without arguments still records a command, a gradient with no stops and no
    // translation.
    EXPECT_EQ(last(outer()), "gradient 1 flags 0 stops 0 tx 0 ty 0");
    // The same arguments as a fill gradient, but recorded as the line's fill, which the prefix
    // "line" shows.
    drawList(outer(), DrawIndex::kLineGradientStyle, gradient("radial", 2, 2, kBox));
    EXPECT_EQ(last(outer()), "line gradient 0 flags 0 stops 2 tx 1200 ty 900");
}

TEST_F(DrawingNativesTest, EmptyClipsShareOneSpriteAndGridsReadBack) {
    load(nestedClips(8));
    runCode(8);
    ScriptAtom first = draw(outer(), DrawIndex::kCreateEmptyMovieClip, {text("a"), number(1)});
    ScriptAtom second = draw(outer(), DrawIndex::kCreateEmptyMovieClip, {text("b"), number(2)});
    SObject* a = child(outer(), "a");
    SObject* b = child(outer(), "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Script depths are stored with 16384 added, so the requested depth 1 is 16385.
    EXPECT_EQ(a->depth, 16385);
    // The clips share one character by pointer, yet each has its own timeline, as the returned
    // values show.
    EXPECT_EQ(a->character, b->character);
    EXPECT_EQ(a->character->id, coreplayer::CharacterId::ScriptSprite);
    EXPECT_EQ(first.getSObject(*player), a->timeline.get());
    EXPECT_EQ(second.getSObject(*player), b->timeline.get());
    // The depth is required: with a name alone, no clip is returned.
    EXPECT_TRUE(draw(outer(), DrawIndex::kCreateEmptyMovieClip, {text("c")}).isUndefined());

    // Drawn into, the empty clip gets a grid that fits inside its square.
    draw(a, DrawIndex::kBeginFill, {number(0xFF)});
    draw(a, DrawIndex::kMoveTo, {number(0), number(0)});
    // The last point repeats the start, so the outline closes into a square of 100 pixels, or 2000
    // twips, a side.
    for (auto [x, y] : {std::pair{100, 0}, {100, 100}, {0, 100}, {0, 0}})
        draw(a, DrawIndex::kLineTo, {number(x), number(y)});
    draw(a, DrawIndex::kEndFill, {});
    ScriptObject* grid = player->createObject(0);
    for (auto [member, v] : {std::pair{"x", 10.0}, {"y", 10.0}, {"width", 80.0}, {"height", 80.0}})
        grid->setMember(name(member), number(v), 0);
    EXPECT_TRUE(draw(a, DrawIndex::kSetScale9Grid, {object(grid)}).booleanValue());
    // The grid is kept as edges in twips, not as position and size: 10 * 20 = 200 on the left and
    // (10 + 80) * 20 = 1800 on the right.
    EXPECT_EQ(a->aux().scale9Grid.xmin, 200);
    EXPECT_EQ(a->aux().scale9Grid.xmax, 1800);
    // A negative width is refused, and the refusal also removes the grid set before, so reading it
    // afterwards gives undefined.
    grid->setMember(name("width"), number(-10), 0);
    EXPECT_FALSE(draw(a, DrawIndex::kSetScale9Grid, {object(grid)}).booleanValue());
    EXPECT_TRUE(a->aux().scale9Grid.isEmpty());
    EXPECT_TRUE(draw(a, DrawIndex::kGetScale9Grid, {}).isUndefined());

    // Read back as whole pixels of a Rectangle, each division truncated.
    installGeometryPackage();
    // The order is xmin, xmax, ymin, ymax in twips. Then x is 21 / 20 = 1, y is 59 / 20 = 2, the
    // width 200 / 20 = 10 and the height 82 / 20 = 4. Sizes are divided after the subtraction;
    // from truncated edges the height would be 7 - 2 = 5.
    a->setScale9Grid(Zunder::SRECT{21, 221, 59, 141});
    ScriptObject* read = objectOf(draw(a, DrawIndex::kGetScale9Grid, {}));
    ASSERT_NE(read, nullptr);
    std::string fields;
    for (const char* member : {"x", "y", "width", "height"})
        fields += textOf(read->findOwnMemberByName(member)->value.get()) + " ";
    EXPECT_EQ(fields, "1 2 10 4 ");
}

}  // namespace avm1
