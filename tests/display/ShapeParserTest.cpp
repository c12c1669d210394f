// The shape parser over hand-built records, the edge collector's split and order
// rules, and movies whose shape records are malformed.

#include <gtest/gtest.h>

#include <memory>

#include "display/swf/EdgeCollector.h"
#include "display/swf/SShapeParser.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/fills/BitmapFill.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/StrokeBuilder.h"
#include "tests/display/RenderedMovie.h"
#include "tests/player/MovieTestPlayer.h"
#include "tools/swf/MovieWriter.h"

namespace {

using namespace coreplayer;
using movietest::BitWriter;
using movietest::Bytes;
using movietest::bytes;
using movietest::concat;
using render::RColor;
using render::REdge;

// A shape's data over a movie buffer of its own, and a parser over all of it.
struct ShapeData {
    // The parameter hides the member of the same name and is empty after the move, so the body
    // must read this->data. The movie's parser is given a raw pointer into that vector, which
    // therefore has to stay unchanged for as long as anything is parsed.
    explicit ShapeData(Bytes data, int version = 10) : data(std::move(data)) {
        player.rootMovie = &movie;
        movie.swfVersion = version;
        movie.parser.attach(this->data.data(), 0, int32_t(this->data.size()));
    }
    // Each call starts a new parser at offset 0 of the same bytes. It holds pointers to the movie
    // and the display list inside this object, so it must not outlive the ShapeData.
    std::unique_ptr<SShapeParser> parser() {
        Zunder::MATRIX identity;
        return std::make_unique<SShapeParser>(&movie, &player.displayList, 0, int32_t(data.size()), identity);
    }
    Bytes data;
    CorePlayer player;
    // Declared after player because members are initialised in declaration order and create takes
    // the player's address.
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
};

Bytes repeated(const Bytes& record, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), record.begin(), record.end());
    return out;
}

// A fill type byte of 0, then red, green and blue: four bytes without alpha. It fits parsers whose
// hasAlpha is left unset; with alpha on, each record would be read one byte too far.
Bytes solidFill(uint8_t red) {
    return bytes({0x00, red, 0, 0});
}

// Counts are read low byte first after 0xFF. FF 03 00 says 3, yet 255 fills of four bytes must
// follow; FF 05 00 says 5, yet 128 lines of five bytes must follow. A plain line count byte of
// 0x90 is 144. Each block ends with the index widths byte.
TEST(ShapeParser, StyleCountsFollowTheExtendedAndTheLargeByteForms) {
    struct Case {
        const char* name;
        Bytes styles;
        int fills, lines;
    };
    const Case cases[] = {
        {"an extended fill count of 3 reads 255 fills",
         concat({bytes({0xFF, 0x03, 0x00}), repeated(solidFill(9), 255), bytes({0x00, 0x00})}), 255, 0},
        {"a line count byte of 0x90 is a count",
         concat({bytes({0x00, 0x90}), repeated(bytes({20, 0, 1, 2, 3}), 144), bytes({0x00})}), 0, 144},
        {"an extended line count below 128 reads 128",
         concat({bytes({0x00, 0xFF, 0x05, 0x00}), repeated(bytes({20, 0, 1, 2, 3}), 128), bytes({0x00})}), 0,
         128},
    };
    for (const Case& c : cases) {
        ShapeData shape(c.styles);
        auto parser = shape.parser();
        EXPECT_TRUE(parser->getStyles()) << c.name;
        EXPECT_EQ(parser->fillCount(), c.fills) << c.name;
        EXPECT_EQ(parser->lineCount(), c.lines) << c.name;
        // The data holds exactly the bytes the expected counts need, so a parser that took a
        // larger count would run past the end and set overrun.
        EXPECT_FALSE(parser->overrun) << c.name;
    }
}

TEST(ShapeParser, ARadialGradientThatReflectsIsKeptAsAFocalGradientAtZero) {
    // One fill of type 0x12 with an empty matrix. In 0x42 the top two bits, 01, select reflection
    // and the low four bits give 2 stops, each a ratio and an RGB colour. No focal point is in the
    // data, so the 0 expected below comes from the parser.
    ShapeData shape(bytes({0x01, 0x12, 0x00, 0x42, 0, 255, 0, 0, 255, 0, 0, 255, 0x00, 0x00}));
    auto parser = shape.parser();
    ASSERT_TRUE(parser->getStyles());
    const RColor* colour = parser->fill(1);
    ASSERT_EQ(colour->kind, RColor::kGradient);
    // 19 is 0x13, the focal gradient type, although the record said 0x12.
    EXPECT_EQ(colour->gradientData()->type, 19u);
    EXPECT_EQ(colour->gradientData()->focalPoint, 0);
}

TEST(ShapeParser, ASolidFillWithAlphaIsPremultipliedAndTransparent) {
    ShapeData shape(bytes({0x01, 0x00, 200, 100, 40, 128, 0x00, 0x00}));
    auto parser = shape.parser();
    // Must be set before getStyles, since it decides whether a colour takes three bytes or four.
    // Without it the 128 would be read as the line count.
    parser->hasAlpha = true;
    ASSERT_TRUE(parser->getStyles());
    const RColor* colour = parser->fill(1);
    // The multiplier is alpha plus one: 129 * 200 = 25800, and shifted right by 8 that is 100.
    // Green becomes 50 and blue 20 in the same way.
    EXPECT_EQ(colour->color.red, (129 * 200) >> 8);
    EXPECT_EQ(colour->color.green, (129 * 100) >> 8);
    EXPECT_EQ(colour->color.blue, (129 * 40) >> 8);
    EXPECT_EQ(colour->blendMode, 1);
}

TEST(ShapeParser, AWideLineStyleRaisesAMiterFactorBelowOneToOne) {
    // Width 20, flags with a miter join, factor 100, then RGBA.
    ShapeData shape(bytes({0x00, 0x01, 20, 0, 0x20, 0x00, 100, 0, 1, 2, 3, 255, 0x00}));
    auto parser = shape.parser();
    // Set before getStyles so that the line record is read in its wide form, with flags, miter
    // factor and RGBA. The older form would take the flag bytes for a colour.
    parser->lineStyleVersion = 2;
    ASSERT_TRUE(parser->getStyles());
    // The factor is 8.8 fixed point: the stored 100 is about 0.39 and is raised to 256, which is
    // 1.0.
    EXPECT_EQ(parser->line(1).miterFactor, 256);
    EXPECT_EQ(parser->line(1).flags, 0x20);
}

TEST(ShapeParser, ABitmapFillThatCannotBeDrawnIsOpaqueRed) {
    // A clipped bitmap fill naming character 99, with an identity matrix.
    ShapeData shape(bytes({0x01, 0x41, 99, 0, 0x00, 0x00, 0x00}));
    auto parser = shape.parser();
    // A bitmap that can't be found is not a parse error: getStyles still succeeds and the fill
    // falls back to a solid colour.
    ASSERT_TRUE(parser->getStyles());
    const RColor* colour = parser->fill(1);
    EXPECT_EQ(colour->kind, RColor::kSolid);
    EXPECT_EQ((std::tuple{colour->color.red, colour->color.green, colour->color.blue, colour->color.alpha}),
              (std::tuple{255, 0, 0, 255}));
}

// Once character 99 is a bitmap with pixels, the same style is a clipped fill of it:
// the object matrix (scale 2, then 40 to the right) inverted maps device pixels back
// onto bitmap pixels, in 16.16.
TEST(ShapeParser, ABitmapFillOfABitmapWithPixelsSamplesItThroughTheInverseMatrix) {
    // The first pass has a bitmap character without pixels and must still give the red fallback;
    // the second allocates a 4 by 4 bitmap and must give a real bitmap fill.
    for (bool withPixels : {false, true}) {
        ShapeData shape(bytes({0x01, 0x41, 99, 0, 0x00, 0x00, 0x00}));
        SCharacter* character = shape.movie.createCharacter(99);
        character->type = CharacterType::Bitmap;
        // The character owns its decoded bitmap.
        character->bitmapCore = new render::SBitmapCore;
        render::SBitmapCore& bitmap = *character->bitmapCore;
        if (withPixels) {
            ASSERT_TRUE(bitmap.allocBits(render::SBitmapCore::kARGB32, 4, 4, nullptr, false, true));
        }
        Zunder::MATRIX object;
        // 0x20000 is 2.0 in 16.16, while tx below is in whole units.
        object.setFixedScale(0x20000, 0x20000);
        object.tx = 40;
        SShapeParser parser(&shape.movie, &shape.player.displayList, 0, int32_t(shape.data.size()), object);
        ASSERT_TRUE(parser.getStyles());
        RColor* colour = parser.fill(1);
        if (!withPixels) {
            EXPECT_EQ(colour->kind, RColor::kSolid);
            EXPECT_EQ(colour->color.red, 255);
            continue;
        }
        ASSERT_EQ(colour->kind, RColor::kBitmap);
        const render::BitmapFillData& fill = *colour->bitmapData();
        EXPECT_EQ(fill.bitmap, &bitmap);
        EXPECT_EQ(fill.mode, 0x41);
        // Builds the inverse that the next check reads through the reference taken above. Device x
        // = 2 * bitmap x + 40, so bitmap x = device x / 2 - 20: a scale of 0x8000 and a
        // translation of -20 in 16.16.
        parser.buildFillMatrix(colour, false, nullptr, 0);
        EXPECT_EQ((std::tuple{fill.inverse._fixed.a, fill.inverse._fixed.b, fill.inverse._fixed.c,
                              fill.inverse._fixed.d, fill.inverse.tx, fill.inverse.ty}),
                  (std::tuple{0x8000, 0, 0, 0x8000, -20 << 16, 0}));
    }
}

// One fill, no lines, one fill bit; records after that.
Bytes oneFillShape(const Bytes& records) {
    // The last byte, 0x10, holds the index widths: one bit for fills in the high half, none for
    // lines in the low half. Records passed in must write fill indices with one bit and leave out
    // line indices.
    return concat({bytes({0x01, 0x00, 255, 0, 0, 0x00, 0x10}), records});
}

TEST(ShapeParser, AStraightEdgeGetsItsMidpointAsControlPoint) {
    BitWriter bits;
    // A style change record: type bit 0, then flags 0x03 for a move and fill 0. The move is given
    // in 1-bit fields, and the final bit is the fill index.
    bits.put(0, 1), bits.put(0x03, 5), bits.put(1, 5), bits.put(0, 1), bits.put(0, 1),
        bits.put(1, 1);  // move to 0,0; fill 1
    // An edge record: type bit 1, straight bit 1, then a size of 6, which means 6 + 2 = 8 bits per
    // delta. The two zero bits choose a horizontal line, so a single delta follows; 100 fits in 8
    // signed bits.
    bits.put(1, 1), bits.put(1, 1), bits.put(6, 4), bits.put(0, 1), bits.put(0, 1),
        bits.put(100, 8);  // dx 100
    // Six zero bits, a type bit and five empty flags, form the end record.
    bits.put(0, 6);
    ShapeData shape(oneFillShape(bits.bytes()));
    auto parser = shape.parser();
    ASSERT_TRUE(parser->getStyles());
    Zunder::CURVE curve;
    // getEdge returns the flags of a style change record, 0 for an edge that filled the curve, and
    // kEndRecord at the end. The asserted 0 on the next call guards the points read after it.
    EXPECT_EQ(parser->getEdge(curve), int32_t(SShapeParser::kMoveTo | SShapeParser::kFill0));
    ASSERT_EQ(parser->getEdge(curve), 0);
    EXPECT_EQ((std::pair{curve.anchor1.x, curve.anchor1.y}), (std::pair{0, 0}));
    EXPECT_EQ((std::pair{curve.control.x, curve.control.y}), (std::pair{50, 0}));
    EXPECT_EQ((std::pair{curve.anchor2.x, curve.anchor2.y}), (std::pair{100, 0}));
    EXPECT_EQ(parser->getEdge(curve), SShapeParser::kEndRecord);
    EXPECT_FALSE(parser->overrun);
}

TEST(ShapeParser, AStyleIndexBeyondTheArraysIsZeroAndAnErrorUnlessLenient) {
    // Three fills, two fill bits... three bits so that index 5 can be written.
    for (bool lenient : {false, true}) {
        BitWriter bits;
        // Flag 0x02 sets fill 0 alone, and index 5 exceeds the three fills. The widths byte 0x30
        // gives fill indices the three bits needed to hold 5.
        bits.put(0, 1), bits.put(0x02, 5), bits.put(5, 3), bits.put(0, 6);
        ShapeData shape(concat(
            {bytes({0x03}), solidFill(1), solidFill(2), solidFill(3), bytes({0x00, 0x30}), bits.bytes()}));
        auto parser = shape.parser();
        parser->lenient = lenient;
        ASSERT_TRUE(parser->getStyles());
        Zunder::CURVE curve;
        parser->getEdge(curve);
        EXPECT_EQ(parser->currentFill0, 0) << lenient;
        // overrun also reports a bad index, not just reading past the end. Lenient parsing
        // replaces the index with 0 and leaves the flag clear.
        EXPECT_EQ(bool(parser->overrun), !lenient) << lenient;
    }
}

TEST(ShapeParser, NewStylesNumberTheirFirstColourAfterEveryColourBefore) {
    // Two fills and one line, then a new-styles record with one fill.
    BitWriter bits;
    // Flag 0x10 announces new styles. Style arrays start on a whole byte, so this record gets its
    // own writer, whose six bits fill one byte, and the end record after the arrays gets another.
    bits.put(0, 1), bits.put(0x10, 5);
    Bytes records = bits.bytes();
    BitWriter tail;
    tail.put(0, 6);
    ShapeData shape(concat({bytes({0x02}), solidFill(1), solidFill(2), bytes({0x01, 20, 0, 0, 0, 0, 0x21}),
                            records, bytes({0x01}), solidFill(3), bytes({0x00, 0x10}), tail.bytes()}));
    auto parser = shape.parser();
    ASSERT_TRUE(parser->getStyles());
    EXPECT_EQ(parser->fill(1)->order, 1u);
    Zunder::CURVE curve;
    EXPECT_EQ(parser->getEdge(curve), int32_t(SShapeParser::kNewStyles));
    // The base counts fills and lines together: 2 + 1 = 3 colours come before the new arrays, so
    // the first new fill has order 4. fill(1) now means the first fill of the new array.
    EXPECT_EQ(parser->colorBase, 3);
    EXPECT_EQ(parser->fill(1)->order, 4u);
    EXPECT_EQ(parser->getEdge(curve), SShapeParser::kEndRecord);
    EXPECT_FALSE(parser->overrun);
}

// The edges a collector stores for one curve, as (x1, y1, x2, y2, direction) in list
// order (the newest first).
struct StoredEdge {
    int32_t x1, y1, x2, y2;
    // 1 when the curve ran downwards, -1 when its ends were swapped to put the upper one first.
    int direction;
    bool operator==(const StoredEdge&) const = default;
};

std::vector<StoredEdge> collect(const Zunder::CURVE& curve, int version = 10) {
    CorePlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    movie.swfVersion = version;
    player.rootMovie = &movie;
    REdge* head = nullptr;
    EdgeCollector collector(&player, nullptr, &head);
    collector.addCurve(curve);
    std::vector<StoredEdge> out;
    for (REdge* edge = head; edge; edge = edge->next) {
        // Stored edges run from top to bottom, whichever way the curve was drawn.
        EXPECT_LE(edge->y1, edge->y2);
        out.push_back({edge->x1, edge->y1, edge->x2, edge->y2, edge->direction});
    }
    // The records belong to this player's allocator, so their fields are copied out before the
    // chain is given back and the player is destroyed.
    player.edgeAllocator.freeChain(head);
    return out;
}

Zunder::CURVE line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Zunder::CURVE curve;
    curve.setLine({x0, y0}, {x1, y1});
    return curve;
}

// Keeps the control point as a curve's even when it lies on the chord. From 0,0 to 0,1000 with
// control 0,500 this gives four edges, where line gives one.
Zunder::CURVE quad(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1) {
    Zunder::CURVE curve;
    curve.set({x0, y0}, {cx, cy}, {x1, y1});
    return curve;
}

// The bulging curve turns at t = 150 / 200 = 0.75, at about 18.75, 112.5, stored as 19, 113. Its
// second part runs back up to 0, 100 and is reversed with direction -1. Being added last, it comes
// first in the list.
TEST(EdgeCollector, CurvesAreStoredTopToBottomWithinTheSizeRules) {
    struct Case {
        const char* name;
        Zunder::CURVE curve;
        int version;
        std::vector<StoredEdge> expected;
    };
    const Case cases[] = {
        {"a horizontal line adds nothing", line(0, 50, 300, 50), 10, {}},
        {"an upward line is reversed with direction -1", line(0, 300, 0, 0), 10, {{0, 0, 0, 300, -1}}},
        {"a curve bulging below its end is split at its extremum",
         quad(0, 0, 50, 150, 0, 100),
         10,
         {{0, 100, 19, 113, -1}, {0, 0, 19, 113, 1}}},
        {"a curve with its control on the chord is halved to 250 rows",
         quad(0, 0, 0, 500, 0, 1000),
         10,
         {{0, 750, 0, 1000, 1}, {0, 500, 0, 750, 1}, {0, 250, 0, 500, 1}, {0, 0, 0, 250, 1}}},
        {"the same segment as a line stays whole", line(0, 0, 0, 1000), 10, {{0, 0, 0, 1000, 1}}},
        {"a control two rows above the top is not split at the extremum",
         quad(0, 10, 50, 8, 100, 60),
         10,
         {{0, 10, 100, 60, 1}}},
        {"a part right of the short range becomes a line at its edge",
         line(40000, 0, 41000, 200),
         12,
         {{32639, 0, 32639, 200, 1}}},
        {"from SWF 13 the same part is kept as it is",
         line(40000, 0, 41000, 200),
         13,
         {{40000, 0, 41000, 200, 1}}},
        {"below SWF 13 a line taller than 32768 is halved",
         line(0, -20000, 0, 20000),
         12,
         {{0, 0, 0, 20000, 1}, {0, -20000, 0, 0, 1}}},
        {"from SWF 13 it stays whole", line(0, -20000, 0, 20000), 13, {{0, -20000, 0, 20000, 1}}},
        {"before SWF 8 a curve 600 wide stays whole",
         quad(0, 0, 300, 50, 600, 100),
         7,
         {{0, 0, 600, 100, 1}}},
        {"from SWF 8 it is halved until less than 257 wide",
         quad(0, 0, 300, 50, 600, 100),
         8,
         {{450, 74, 600, 100, 1}, {300, 50, 450, 74, 1}, {150, 24, 300, 50, 1}, {0, 0, 150, 24, 1}}},
    };
    // Halving rounds down at each step. In the curve 600 wide, the lower half has y values 50, 75
    // and 100; their midpoints are 62 and 87, and the midpoint of those is 74, not 75. Widths go
    // 600, 300, 150, stopping below 257.
    for (const Case& c : cases) EXPECT_EQ(collect(c.curve, c.version), c.expected) << c.name;
}

// 2^24 rows are 256-row edges after 16 nested halvings; twice as many need a 17th.
TEST(EdgeCollector, SplitsNestAtMostSixteenDeep) {
    // 65536 is 2^16, one edge for each end of sixteen levels of halving.
    EXPECT_EQ(collect(quad(0, 0, 0, 1 << 23, 0, 1 << 24), 13).size(), 65536u);
    // A curve that would need a deeper split adds nothing at all, rather than a partial set of
    // edges.
    EXPECT_TRUE(collect(quad(0, 0, 0, 1 << 24, 0, 1 << 25), 13).empty());
}

// A stroke builder storing into a chain of the player's records leaves an object's edge
// list as moving its kept edges there does: the stroke's edges newest first, each as
// built, ahead of what the list held; a second stroke's chain goes ahead of the first.
TEST(StrokeEdgeChain, StrokesBuiltIntoTheChainLeaveTheListAsTakingTheirKeptEdgesDoes) {
    CorePlayer player;
    RColor colour;
    // Both builders get the same strokes and the same colour address, so even the pointer fields
    // can be compared. The quad starts at 90, 40, where the line ends, which gives each stroke a
    // join as well as its two segments.
    auto stroke = [&colour](render::StrokeBuilder& builder, int32_t offset) {
        builder.setLineStyle(12, &colour);
        builder.addCurve(line(10 + offset, 10, 90 + offset, 40));
        builder.addCurve(quad(90 + offset, 40, 140 + offset, 90, 60 + offset, 120));
        builder.finish();
    };
    // Flattens each record to integers, with pointers as their addresses. The next link is left
    // out because the two lists use different records; their order is compared through the order
    // of the rows.
    auto fields = [](const REdge* head) {
        std::vector<std::vector<intptr_t>> out;
        for (const REdge* edge = head; edge; edge = edge->next)
            out.push_back(
                {edge->x1, edge->y1, edge->cx, edge->cy, edge->x2, edge->y2, edge->isLine, edge->direction,
                 edge->fillRule, edge->styleIndex, reinterpret_cast<intptr_t>(edge->colour1),
                 reinterpret_cast<intptr_t>(edge->colour2), reinterpret_cast<intptr_t>(edge->bucketNext)});
        return out;
    };
    // Starts each list with one edge, so that the comparison also shows where new edges go
    // relative to those already there.
    auto listWithOneEdge = [&player] {
        REdge* head = player.edgeAllocator.allocate();
        head->setLine(0, 0, 0, 5);
        return head;
    };
    REdge* taken = listWithOneEdge();
    REdge* chained = listWithOneEdge();
    {
        render::StrokeBuilder kept(4, render::StrokeBuilder::kJoinRound, 0);
        for (int32_t offset : {0, 200}) {
            stroke(kept, offset);
            takeStrokeEdges(kept, &player, &taken);
            // Empties the builder between strokes so that the second pass starts without the first
            // stroke's edges.
            kept.clear();
        }
        render::StrokeBuilder builder(4, render::StrokeBuilder::kJoinRound, 0);
        StrokeEdgeChain chain(&player);
        // Set before any stroke is built, so that the edges go straight into the player's records
        // and not into the builder.
        builder.setRecordSource(&chain);
        for (int32_t offset : {0, 200}) {
            stroke(builder, offset);
            // Called after each stroke, not once at the end, because the order under test puts the
            // second stroke's whole chain ahead of the first.
            chain.moveOnto(&chained);
        }
        EXPECT_EQ(builder.edgeCount(), 0u) << "the builder keeps none";
    }
    const auto expected = fields(taken);
    // Guards against two lists that agree just because hardly anything was built.
    EXPECT_GT(expected.size(), 10u);
    EXPECT_EQ(fields(chained), expected);
    player.edgeAllocator.freeChain(taken);
    player.edgeAllocator.freeChain(chained);
}

// Movies whose first shape is broken halt the player when drawn; nothing crashes and
// nothing more advances.
struct MalformedCase {
    const char* name;
    Bytes shapeBody;  // after the id and bounds
};

// Tag 2 is the first DefineShape form, whose colours are RGB without alpha. The character id 1 is
// the one that the movies below place.
Bytes shapeTag(const Bytes& body) {
    return movietest::tag(2, concat({movietest::u16(1), movietest::rect16(2000, 2000), body}));
}

std::vector<MalformedCase> malformedCases() {
    BitWriter truncated;
    truncated.put(0, 1), truncated.put(0x03, 5), truncated.put(10, 5), truncated.put(0, 10),
        truncated.put(0, 10), truncated.put(1, 1);
    // The size 12 means 14 bits per delta, and the general bit promises both x and y, 28 bits in
    // all. The 39 bits written so far leave a single bit in the last byte, so the read must cross
    // the tag's end.
    truncated.put(1, 1), truncated.put(1, 1), truncated.put(12, 4),
        truncated.put(1, 1);  // a general line, cut
    return {
        {"an unknown fill type", bytes({0x01, 0x05, 1, 2, 3, 0x00, 0x10, 0x00})},
        {"an edge record cut off by the end of its tag",
         concat({bytes({0x01, 0x00, 255, 0, 0, 0x00, 0x10}), truncated.bytes()})},
        {"more fill styles than the tag holds", bytes({0x20, 0x00, 255, 0, 0})},
        {"no end record", bytes({0x01, 0x00, 255, 0, 0, 0x00, 0x10})},
    };
}

// Draws the first frame of the file, then tries to play and draw the next.
void expectHaltWhenDrawn(const std::vector<uint8_t>& file, const char* name) {
    rendertest::RenderedMovie movie(file, 550, 400);
    // Loading the file must not halt the movie: the broken records are met when the shape is first
    // drawn, so the flag may change only in the render below.
    ASSERT_FALSE(movie.player.resourceLimitHit) << name;
    movie.displayList().render();
    EXPECT_TRUE(movie.player.resourceLimitHit) << name;
    const int32_t frame = movie.movie.currentFrame;
    // The file has a second frame, so an unchanged frame number shows that the halt stopped
    // playback, not that the movie had run out of frames.
    movie.movie.advance();
    EXPECT_EQ(movie.movie.currentFrame, frame) << name;
    // Nothing is checked after this; drawing a halted movie again just has to return.
    movie.displayList().render();
}

TEST(MalformedShapes, ABrokenShapeRecordHaltsTheMovieWithoutACrash) {
    for (const MalformedCase& c : malformedCases()) {
        const Bytes file = movietest::movieFile(
            concat({shapeTag(c.shapeBody), movietest::placeTag2(1, 1), movietest::showFrame(),
                    movietest::showFrame(), movietest::endTag()}),
            movietest::MovieOptions{.frameCount = 2});
        expectHaltWhenDrawn(file, c.name);
    }
}

// Each shape's tag ends inside one kind of read; an empty tag of an unknown code follows,
// so the read goes on into bytes of the movie (its header's low byte is 0, a solid fill
// type and an end record) rather than into the buffer's end. Every cut halts the movie
// as the first one to be found did.
TEST(MalformedShapes, AShapeCutInsideAnyKindOfReadHaltsTheMovie) {
    BitWriter cutRecord;
    // The move announces two fields of 20 bits, but the 11 bits written leave 5 in the last byte.
    cutRecord.put(0, 1), cutRecord.put(0x01, 5), cutRecord.put(20, 5);  // a move to, its fields cut
    const MalformedCase cases[] = {
        {"a solid fill's colour", bytes({0x02, 0x00, 255, 0, 0, 0x00, 9})},
        {"a fill's type", bytes({0x02, 0x00, 255, 0, 0})},
        {"a gradient fill's stops", bytes({0x01, 0x10, 0x00, 0x02, 0, 255, 0, 0})},
        {"a bitmap fill's id and matrix", bytes({0x01, 0x41, 0x01})},
        {"a line style", bytes({0x00, 0x02, 20, 0, 1, 2, 3, 20})},
        {"the index widths", bytes({0x00, 0x00})},
        {"a shape record", concat({bytes({0x01, 0x00, 255, 0, 0, 0x00, 0x10}), cutRecord.bytes()})},
        {"the end record", bytes({0x01, 0x00, 255, 0, 0, 0x00, 0x10})},
    };
    for (const MalformedCase& c : cases) {
        // The tag with code 100 must directly follow the shape, since its header is what the
        // overlong read meets. For the solid colour case, the second fill has one of its three
        // colour bytes and the other two would come from that header.
        const Bytes file = movietest::movieFile(
            concat({shapeTag(c.shapeBody), movietest::tag(100), movietest::placeTag2(1, 1),
                    movietest::showFrame(), movietest::showFrame(), movietest::endTag()}),
            movietest::MovieOptions{.frameCount = 2});
        expectHaltWhenDrawn(file, c.name);
    }
}

TEST(MalformedShapes, AStyleIndexPastItsArrayFromTheWriterHaltsTheMovie) {
    swfwriter::MovieDescription description;
    swfwriter::Shape shape;
    shape.id = 1;
    swfwriter::FillStyle fill;
    fill.color = swfwriter::Rgba{255, 0, 0, 255};
    shape.styles.fills.push_back(fill);
    // The description itself is valid: index 1 names the one fill added above. The bad index comes
    // from the fault option given to the writer.
    shape.path.fill0(1).moveTo(0, 0).lineTo(400, 0).lineTo(400, 400).lineTo(0, 0);
    description.frames.push_back(swfwriter::Frame{std::nullopt, {shape, rendertest::placement(1, 1, 0, 0)}});
    // An empty second frame gives the halted movie somewhere to advance to, as expectHaltWhenDrawn
    // needs.
    description.frames.push_back(swfwriter::Frame{std::nullopt, {}});
    swfwriter::WriteOptions options;
    options.faults.push_back(swfwriter::Fault::BadStyleIndex);
    expectHaltWhenDrawn(swfwriter::writeMovie(description, options), "bad style index");
}

}  // namespace
