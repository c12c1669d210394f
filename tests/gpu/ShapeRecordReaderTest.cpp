// The GPU renderer's shape reader over bodies the movie writer writes and over built
// bytes: every record kind reaches the pen as absolute coordinates, style arrays become
// the meshes' styles, style groups become meshes of their own, and malformed data is
// refused without a half-built result.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/ShapePathSink.h"
#include "tests/gpu/PenCallLog.h"
#include "tests/gpu/WrittenShapeBody.h"
#include "tools/swf/ByteWriter.h"

namespace {

using gputest::WrittenShapeBody;
using render::ShapeMesh;

using ReaderCallLog = gputest::PenCallLog;

// Leaves the fill's kind at its default, which the tests read back as a solid colour. Alpha is
// opaque unless given.
swfwriter::FillStyle readerSolid(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255) {
    swfwriter::FillStyle fill;
    fill.color = swfwriter::Rgba{red, green, blue, alpha};
    return fill;
}

// Records store differences from the previous point, so the reader must add them up: the line from
// (-100, 50) to (300, 50) is written as a step of 400 in x. The three straight lines cover the
// horizontal, vertical and general encodings, which are laid out differently.
TEST(ShapeRecordReader, EveryRecordKindReachesThePenInAbsoluteTwips) {
    swfwriter::Shape shape;
    shape.version = 4;
    // The winding flag exists only from shape version 4 on, hence the version above. It shows up
    // as "nz" on each fill line of the log.
    shape.nonZeroWinding = true;
    shape.styles.fills = {readerSolid(255, 0, 0), readerSolid(0, 0, 255)};
    shape.styles.lines.push_back(swfwriter::LineStyle{});
    shape.path.fill1(2)
        .line(1)
        .moveTo(-100, 50)
        .lineTo(300, 50)   // horizontal
        .lineTo(300, 400)  // vertical
        .lineTo(-90, 410)  // general
        .curveTo(-300, 200, -100, 50)
        .fill0(1)
        .moveTo(5000, -6000)
        .lineTo(5001, -5000);
    WrittenShapeBody body(shape);
    ReaderCallLog log;
    auto group = body.read(log);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->meshes().size(), 1u);
    // The pen is placed at the origin before any record is read. In a style-change record the move
    // fields come ahead of the style indices, yet the pen hears the styles first, so the reader
    // has to hold the move back until the whole record is read.
    const std::vector<std::string> expected = {"begin 2 1",
                                               "move 0,0",
                                               "fill1 2 nz",
                                               "line 1",
                                               "move -100,50",
                                               "line to 300,50",
                                               "line to 300,400",
                                               "line to -90,410",
                                               "curve -300,200 -100,50",
                                               "fill0 1 nz",
                                               "move 5000,-6000",
                                               "line to 5001,-5000",
                                               "end"};
    EXPECT_EQ(log.log, expected);
}

// Built records: the index widths, then records, as the bits say.
std::vector<uint8_t> readerRecords(int fillBits, int lineBits,
                                   const std::function<void(swfwriter::ByteWriter&)>& body) {
    // Each width is a 4-bit number, so 0 to 15 bits per index. The callback must write every index
    // with the width announced here, or the reader loses its place in the bits.
    swfwriter::ByteWriter out;
    out.unsignedBits(uint32_t(fillBits), 4);
    out.unsignedBits(uint32_t(lineBits), 4);
    body(out);
    out.alignToByte();
    return out.data();
}

// Writes a 39-bit edge record: one bit for an edge, one for a straight line, the 4-bit size field,
// one bit saying that both deltas follow, then dx and dy. The size field holds the bit count less
// 2, which is why 14 stands for 16. Deltas must fit in -32768 to 32767.
void readerStraight(swfwriter::ByteWriter& out, int32_t dx, int32_t dy) {
    out.bit(true);
    out.bit(true);
    out.unsignedBits(14, 4);  // 16-bit deltas
    out.bit(true);
    out.signedBits(dx, 16);
    out.signedBits(dy, 16);
}

void readerEndRecord(swfwriter::ByteWriter& out) {
    // A zero type bit means a record that is not an edge, and five zero flags after it mean the
    // end of the shape.
    out.unsignedBits(0, 6);
}

// Reads records that have no style arrays in front of them. Success goes out through ok, and the
// calls made so far are returned either way, so a test must check ok before it trusts the log.
std::vector<std::string> readerReadPlain(const std::vector<uint8_t>& records, bool& ok) {
    std::vector<uint8_t> bytes = records;
    coreplayer::SParser parser;
    parser.attach(bytes.data(), 0, int32_t(bytes.size()));
    render::ShapeReaderState state;
    ReaderCallLog log;
    ok = render::readShapeRecordsPlain(state, log, parser, false) != nullptr;
    return log.log;
}

TEST(ShapeRecordReader, EdgesStartAtTheOriginAndMoveThePenWithoutIndexBits) {
    bool ok = false;
    // A shape whose first record is an edge draws it from (0, 0).
    const auto fromOrigin = readerReadPlain(readerRecords(1, 0,
                                                          [](swfwriter::ByteWriter& out) {
                                                              // One fill index bit is declared but no record
                                                              // selects a fill. A non-zero width alone is enough
                                                              // for the edge to be drawn.
                                                              readerStraight(out, 100, 200);
                                                              readerEndRecord(out);
                                                          }),
                                            ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(fromOrigin, (std::vector<std::string>{"begin 1 0", "move 0,0", "line to 100,200", "end"}));
    // With no index bits at all the edges only move the pen: the pen is at (300, 300)
    // when the move record comes, and nothing is drawn.
    const auto noBits = readerReadPlain(readerRecords(0, 0,
                                                      [](swfwriter::ByteWriter& out) {
                                                          readerStraight(out, 100, 100);
                                                          readerStraight(out, 200, 200);
                                                          readerEndRecord(out);
                                                      }),
                                        ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(noBits, (std::vector<std::string>{"begin 1 0", "move 0,0", "end"}));
}

TEST(ShapeRecordReader, AWideStyleCountIsReadInEveryShapeVersion) {
    // 255 announces a 16-bit count, also in the first shape version; 300 solid fills.
    swfwriter::ByteWriter out;
    // The shape's id, which comes ahead of the bounds.
    out.u16(1);
    // A five-bit width of 0 gives four bounds of no bits at all, so the rectangle takes one byte
    // after alignment.
    out.unsignedBits(0, 5);  // empty bounds
    out.alignToByte();
    out.u8(255);
    out.u16(300);
    // Four bytes per fill: the solid type, then red, green and blue. Version 1 colours have no
    // alpha byte. Red counts up and wraps at 256, so the fills can be told apart by position.
    for (int i = 0; i < 300; ++i) {
        out.u8(0x00);
        out.u8(uint8_t(i));
        out.u8(0);
        out.u8(0);
    }
    out.u8(0);  // no line styles
    // Nine bits are the least that can hold index 300, as eight stop at 255.
    out.bytes(readerRecords(9, 0, [](swfwriter::ByteWriter& bits) {
        bits.unsignedBits(0x04, 6);  // fill1 only
        bits.unsignedBits(300, 9);
        readerEndRecord(bits);
    }));
    WrittenShapeBody body(out.data(), 1);
    ReaderCallLog log;
    auto group = body.read(log);
    ASSERT_TRUE(group);
    const ShapeMesh& mesh = static_cast<const ShapeMesh&>(*group->meshes().at(0));
    EXPECT_EQ(mesh.fillStyleCount(), 300u);
    // Style indices start at 1 because 0 means no style, so the last of 300 styles is number 300,
    // built from i = 299.
    auto* last = static_cast<render::SolidFillStyle*>(mesh.fillStyleAt(300));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->color, 0xFF2B0000u);  // red 299 & 0xFF
    // Entries 0 and 1 are the begin call and the opening move. Without a winding flag the fill
    // uses the even-odd rule.
    EXPECT_EQ(log.log.at(2), "fill1 300 eo");
}

// New style arrays end the current mesh and begin another, and indices then count within the new
// arrays. The pen position carries over into the new mesh, but the selected styles do not.
TEST(ShapeRecordReader, NewStylesStartAMeshWherePenStandsWithNoStyle) {
    swfwriter::Shape shape;
    shape.version = 2;
    shape.styles.fills = {readerSolid(255, 0, 0)};
    swfwriter::StyleArrays second;
    second.fills = {readerSolid(0, 255, 0), readerSolid(0, 0, 255)};
    second.lines.push_back(swfwriter::LineStyle{});
    shape.path.fill1(1).moveTo(0, 0).lineTo(100, 0).lineTo(100, 100).lineTo(0, 0);
    // One record: the move and the new arrays.
    shape.path.moveTo(700, 800).newStyles(second);
    // The first line is drawn before any style is chosen in this group, so it must reach the pen
    // without a fill call ahead of it. Fill 2 here is the blue one of the second arrays.
    shape.path.lineTo(900, 800).fill1(2).lineTo(900, 900);
    // Without a move the next group starts where the pen stood.
    shape.path.newStyles(swfwriter::StyleArrays{{readerSolid(1, 1, 1)}, {}}).lineTo(0, 0);
    WrittenShapeBody body(shape);
    ReaderCallLog log;
    auto group = body.read(log);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->meshes().size(), 3u);
    // The second group begins at the new-styles record's move, as the software reader
    // draws it, and selects no fill until its own style record.
    const std::vector<std::string> tail(log.log.end() - 10, log.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"begin 2 1", "move 700,800", "line to 900,800", "fill1 2 eo",
                                              "line to 900,900", "end", "begin 1 0", "move 900,900",
                                              "line to 0,0", "end"}));
    const auto& first = static_cast<const ShapeMesh&>(*group->meshes()[0]);
    const auto& next = static_cast<const ShapeMesh&>(*group->meshes()[1]);
    EXPECT_EQ(first.fillStyleCount(), 1u);
    EXPECT_EQ(first.lineStyleCount(), 0u);
    EXPECT_EQ(next.fillStyleCount(), 2u);
    EXPECT_EQ(next.lineStyleCount(), 1u);
    EXPECT_EQ(static_cast<render::SolidFillStyle*>(next.fillStyleAt(2))->color, 0xFF0000FFu);
}

// A bitmap lookup that knows one id.
class ReaderBitmaps final : public render::ShapeBitmapLookup {
public:
    // The returned pointer is this object's own address, used as a recognisable token. It does not
    // point to a real texture, so it may be compared but must never be dereferenced.
    render::TextureSource* bitmapFor(uint16_t id, bool* translucent) override {
        *translucent = true;
        return id == 7 ? reinterpret_cast<render::TextureSource*>(this) : nullptr;
    }
};

TEST(ShapeRecordReader, FillAndLineStylesTakeTheirFields) {
    swfwriter::Shape shape;
    shape.version = 4;
    swfwriter::FillStyle focal;
    focal.kind = swfwriter::FillKind::FocalGradient;
    focal.spreadMode = 1;
    focal.interpolationMode = 1;
    focal.stops = {{0, swfwriter::Rgba{255, 0, 0, 255}}, {255, swfwriter::Rgba{0, 0, 255, 128}}};
    // Read as 8.8 fixed point this is almost 128, far outside the gradient's circle, so the reader
    // must clamp it to the largest focal point allowed.
    focal.focalPoint = 0x7FFF;
    swfwriter::FillStyle missingBitmap;
    missingBitmap.kind = swfwriter::FillKind::ClippedBitmapNotSmoothed;
    missingBitmap.bitmapId = 99;
    swfwriter::FillStyle knownBitmap;
    knownBitmap.kind = swfwriter::FillKind::RepeatingBitmapNotSmoothed;
    knownBitmap.bitmapId = 7;
    // 20.0 in 16.16 fixed point: 0x14 is 20 and the low 16 bits are the fraction.
    knownBitmap.matrix.a = 0x140000;
    shape.styles.fills = {readerSolid(1, 2, 3, 0x80), focal, missingBitmap, knownBitmap};
    swfwriter::LineStyle miter;
    miter.width = 60;
    miter.stroke.join = 2;
    // 0x80 in 8.8 fixed point is 0.5, which is raised to the minimum of 1.0.
    miter.stroke.miterLimit = 0x80;  // below 1.0
    miter.stroke.startCap = 2;
    miter.stroke.endCap = 1;
    miter.stroke.noHorizontalScale = true;
    swfwriter::LineStyle bevel;
    bevel.stroke.join = 1;
    bevel.fill = readerSolid(9, 9, 9);
    shape.styles.lines = {miter, bevel};
    shape.path.fill1(1).line(1).moveTo(0, 0).lineTo(10, 10);
    WrittenShapeBody body(shape);
    ReaderBitmaps bitmaps;
    // The lookup must be in place before read(), since bitmap ids are resolved while the style
    // arrays are being read.
    body.state.bitmaps = &bitmaps;
    body.state.smoothingAllowed = true;
    auto group = body.read();
    ASSERT_TRUE(group);
    const auto& mesh = static_cast<const ShapeMesh&>(*group->meshes().at(0));

    auto* solid = static_cast<render::SolidFillStyle*>(mesh.fillStyleAt(1));
    // Colours are packed with alpha on top, then red, green and blue. An alpha of 0x80 is what
    // marks the style translucent.
    EXPECT_EQ(solid->color, 0x80010203u);
    EXPECT_TRUE(solid->translucent);
    ASSERT_EQ(mesh.fillStyleAt(2)->kind, render::kGradientFill);
    auto* gradient = static_cast<render::GradientFillStyle*>(mesh.fillStyleAt(2));
    EXPECT_EQ(gradient->stops.type, 2u);
    EXPECT_EQ(gradient->stops.spread, render::kMeshSpreadReflect);
    EXPECT_EQ(gradient->stops.interpolation, 1u);
    EXPECT_EQ(gradient->stops.count, 2u);
    EXPECT_EQ(gradient->stops.colors[1], 0x800000FFu);
    // One stop with an alpha below 255 is enough: the first stop is opaque and the second has 128.
    EXPECT_TRUE(gradient->translucent);
    EXPECT_FLOAT_EQ(gradient->stops.focalPoint, render::GradientFillStyle::kMaxFocalPoint);
    // A bitmap id naming nothing draws opaque red.
    ASSERT_EQ(mesh.fillStyleAt(3)->kind, render::kSolidFill);
    EXPECT_EQ(static_cast<render::SolidFillStyle*>(mesh.fillStyleAt(3))->color, 0xFFFF0000u);
    ASSERT_EQ(mesh.fillStyleAt(4)->kind, render::kBitmapFill);
    auto* bitmap = static_cast<render::BitmapFillStyle*>(mesh.fillStyleAt(4));
    EXPECT_EQ(bitmap->bitmap, reinterpret_cast<render::TextureSource*>(&bitmaps));
    EXPECT_EQ(bitmap->repeat, 1u);
    EXPECT_EQ(bitmap->smoothing, 1);  // the clipped-smoothing kinds follow the movie's flag
    EXPECT_TRUE(bitmap->translucent);
    EXPECT_FLOAT_EQ(bitmap->matrix[0], 20.0f);

    const render::StrokeParameters& first = mesh.lineStyleAt(1)->stroke;
    EXPECT_EQ(first.width, 60.0f);
    EXPECT_EQ(first.join, render::StrokeJoin::Miter);
    EXPECT_EQ(first.miterLimit, 1.0f);
    EXPECT_EQ(first.startCap, render::StrokeCap::Square);
    EXPECT_EQ(first.endCap, render::StrokeCap::None);
    EXPECT_EQ(first.scaleMode, render::StrokeScaleMode::Vertical);
    const render::LineStyle* second = mesh.lineStyleAt(2);
    EXPECT_EQ(second->stroke.join, render::StrokeJoin::Bevel);
    // The bevel style sets no miter limit and must still end up with a usable one.
    EXPECT_EQ(second->stroke.miterLimit, 1.0f);
    // A line's colour is held as a fill style of its own, here the one given through bevel.fill.
    EXPECT_EQ(static_cast<render::SolidFillStyle*>(second->fill.get())->color, 0xFF090909u);
}

// A body with an error anywhere gives no result at all. A fault in the second style group must not
// leave the first group's finished mesh behind as if it were the whole shape.
TEST(ShapeRecordReader, MalformedBodiesAreRefusedWhole) {
    swfwriter::Shape shape;
    shape.version = 3;
    shape.styles.fills = {readerSolid(255, 0, 0)};
    shape.styles.lines.push_back(swfwriter::LineStyle{});
    shape.path.fill1(1).line(1).moveTo(0, 0).lineTo(400, 0).curveTo(400, 400, 0, 400).lineTo(0, 0);
    shape.path.newStyles(swfwriter::StyleArrays{{readerSolid(0, 255, 0)}, {}}).fill1(1).lineTo(50, 50);
    const std::vector<uint8_t> good = swfwriter::defineShapeBody(shape);
    {
        // Proves that the source bytes are valid, so each refusal below comes from the change made
        // to them and not from the shape.
        WrittenShapeBody whole(good, 3);
        auto group = whole.read();
        ASSERT_TRUE(group) << "the uncut body reads";
        EXPECT_EQ(group->meshes().size(), 2u);
    }
    // The offset of the first fill's type byte: id, then the bounds.
    WrittenShapeBody probe(good, 3);
    probe.open();
    // After open() the parser stands at the fill count. That is one byte here, and the next one is
    // the first fill's type.
    const size_t fillType = size_t(probe.parser.pos) + 1;
    struct MalformedCase {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<MalformedCase> cases;
    // None of these is a defined fill type. Several sit right beside defined ones, such as 0x11
    // between the linear and radial gradients and 0x14 just past the focal one, so a loose range
    // check would let them through.
    for (uint8_t type : {uint8_t(0x01), uint8_t(0x11), uint8_t(0x14), uint8_t(0x44), uint8_t(0xFF)}) {
        std::vector<uint8_t> bytes = good;
        bytes[fillType] = type;
        cases.push_back({"an unknown fill type", bytes});
    }
    // Cut anywhere from inside the style arrays to inside the last record.
    for (size_t length = fillType; length + 1 < good.size(); length += 3)
        cases.push_back({"a cut body", std::vector<uint8_t>(good.begin(), good.begin() + long(length))});
    for (const MalformedCase& c : cases) {
        WrittenShapeBody body(c.bytes, 3);
        EXPECT_FALSE(body.read()) << c.name << " of " << c.bytes.size() << " bytes";
    }
}

}  // namespace
