// Morph shapes on the GPU: the reader records a morph body's paired outlines once, the
// record replays them at each new ratio into the path builder, and the replayed mesh
// fills what the shape at that ratio fills. Malformed bodies are refused whole.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "display/swf/SParser.h"
#include "display/swf/ShapeRecordReader.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/gpu/tess/FillTriangulation.h"
#include "render/gpu/tess/MorphShapeRecord.h"
#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/ShapePathBuilder.h"
#include "render/gpu/tess/VertexBuild.h"
#include "tests/gpu/MesaDrawWorld.h"
#include "tests/gpu/MeshTriangleProbe.h"
#include "tests/gpu/PenCallLog.h"
#include "tools/swf/MorphAtRatio.h"
#include "tools/swf/ShapeWriter.h"

namespace {

using render::MorphPoint;
using render::MorphShapeRecord;
using render::ShapeMesh;

using MorphReplayLog = gputest::PenCallLog;

// Fields other than the two colours keep their defaults, so a caller can still turn the result
// into another kind, as the bitmap test does by setting `kind` and `bitmapId`.
swfwriter::MorphFillStyle morphSolid(swfwriter::Rgba start, swfwriter::Rgba end) {
    swfwriter::MorphFillStyle fill;
    fill.startColor = start;
    fill.endColor = end;
    return fill;
}

// A square whose edges turn into a skewed quadrilateral with one curved side, and a
// curved blob that moves, both filled with one style.
swfwriter::MorphShape morphTestShape() {
    swfwriter::MorphShape morph;
    morph.id = 1;
    morph.fills.push_back(morphSolid({255, 0, 0, 255}, {0, 0, 255, 255}));
    // Edges are paired by position, so both paths must hold the same number: four for the square
    // and two for the blob, six in each. Only this path selects the style; fill indices count from
    // 1, so 1 is the entry pushed above.
    morph.startPath.fill1(1)
        .moveTo(100, 100)
        .lineTo(1100, 100)
        .lineTo(1100, 1100)
        .lineTo(100, 1100)
        .lineTo(100, 100)
        .moveTo(1300, 200)
        .curveTo(1800, 100, 1700, 700)
        .lineTo(1300, 200);
    // The second edge is a curve here and a line in the start path, which makes the recorder
    // handle a mixed pair. The blob's edges have the same kind on both sides.
    morph.endPath.moveTo(200, 300)
        .lineTo(900, 100)
        .curveTo(1400, 600, 1000, 1200)
        .lineTo(300, 1000)
        .lineTo(200, 300)
        .moveTo(1400, 900)
        .curveTo(1900, 1000, 1600, 1300)
        .lineTo(1400, 900);
    return morph;
}

// A morph body positioned past its bounds, read through a recorder.
struct MorphBody {
    // The body is kept as a member because the parser is handed a pointer into it. Version 2
    // selects the longer header that `read` steps over.
    explicit MorphBody(std::vector<uint8_t> body, int version = 1)
        : bytes(std::move(body)), version(version) {}

    // Steps over the id and the bounds so that the parser stands at the offset field when
    // `readMorphShape` takes over; version 2 has two more rectangles and a byte before it. The
    // values themselves are dropped. A refused body gives null. The recorder lives only for this
    // call, while the sink is drawn into again at each later replay, so the caller's sink must
    // outlive every use of the returned group's `meshFor`.
    std::unique_ptr<render::MorphMeshGroup> read(render::ShapePathSink& builder) {
        parser.attach(bytes.data(), 0, int32_t(bytes.size()));
        parser.getWord();
        Zunder::SRECT bounds;
        parser.getRect(bounds);
        parser.getRect(bounds);
        if (version == 2) {
            parser.getRect(bounds);
            parser.getRect(bounds);
            parser.getByte();
        }
        render::MorphShapeRecorder recorder(&builder);
        return render::readMorphShape(state, recorder, parser, version == 2, false);
    }

    std::vector<uint8_t> bytes;
    int version;
    coreplayer::SParser parser;
    render::ShapeReaderState state;
};

// The shape's path on a cairo context in twips.
void morphCairoPath(cairo_t* cr, const swfwriter::ShapePath& path) {
    // Only moves and edges shape the outline, so a style change without a move is passed over. `x`
    // and `y` carry the pen position along, because an edge record holds its control and end
    // points but not its start.
    cairo_new_path(cr);
    double x = 0, y = 0;
    // Gives the path a current point at the origin, so an edge ahead of the first move would start
    // there and agree with `x` and `y`.
    cairo_move_to(cr, 0, 0);
    for (const swfwriter::ShapeRecord& record : path.records) {
        if (const auto* change = std::get_if<swfwriter::StyleChange>(&record)) {
            if (change->move) {
                x = change->moveX;
                y = change->moveY;
                cairo_move_to(cr, x, y);
            }
            continue;
        }
        const auto& edge = std::get<swfwriter::Edge>(record);
        // Cairo draws cubic curves only, so the quadratic one is raised by a degree: each cubic
        // control point lies two thirds of the way from an end point to the quadratic control
        // point. From (1300, 200) by (1800, 100) to (1700, 700) these are about (1633.3, 133.3)
        // and (1766.7, 300).
        if (edge.curved)
            cairo_curve_to(cr, x + 2.0 / 3 * (edge.controlX - x), y + 2.0 / 3 * (edge.controlY - y),
                           edge.x + 2.0 / 3 * (edge.controlX - edge.x),
                           edge.y + 2.0 / 3 * (edge.controlY - edge.y), edge.x, edge.y);
        else
            cairo_line_to(cr, edge.x, edge.y);
        x = edge.x;
        y = edge.y;
    }
}

TEST(MorphShapeRecord, CoordinatesInterpolateWithTheirDifferenceIn64Bits) {
    struct Case {
        int32_t a, b;
        float ratio;
        int32_t expected;
    };
    // Half of 7 is 3.5 and is cut to 3; half of -7 is cut to -3, where rounding down would give
    // -4. The pair from -2000000000 to 2000000000 differs by 4000000000, above the signed 32-bit
    // limit of 2147483647; half of that added to the start gives 0.
    const Case cases[] = {
        {0, 1000, 0.0f, 0},
        {0, 1000, 1.0f, 1000},
        {-100, 100, 0.5f, 0},
        {0, 7, 0.5f, 3},    // truncated
        {0, -7, 0.5f, -3},  // towards zero
        {16777215, -16777215, 1.0f, -16777215},
        // The difference does not fit 32 bits.
        {-2000000000, 2000000000, 1.0f, 2000000000},
        {-2000000000, 2000000000, 0.5f, 0},
        {2000000000, -2000000000, 0.25f, 1000000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render::morphCoordinate(c.a, c.b, c.ratio), c.expected)
            << c.a << " to " << c.b << " at " << c.ratio;
}

TEST(MorphShapeRecord, StyleIndicesTakeTheShortFormBelow256AndReplayUnchanged) {
    struct Case {
        uint32_t index;
        std::vector<uint8_t> bytes;
    };
    // The index follows its code byte in one byte up to 255 and in four bytes, lowest first, from
    // 256 on. So 300, which is 0x012C, is stored as 0x2C, 0x01, 0, 0.
    const Case cases[] = {
        {0, {MorphShapeRecord::kFill0, 0}},
        {255, {MorphShapeRecord::kFill0, 255}},
        {256, {MorphShapeRecord::kWideFill0, 0x00, 0x01, 0, 0}},
        {300, {MorphShapeRecord::kWideFill0, 0x2C, 0x01, 0, 0}},
        {0x12345678, {MorphShapeRecord::kWideFill0, 0x78, 0x56, 0x34, 0x12}},
    };
    for (const Case& c : cases) {
        MorphReplayLog log;
        render::MorphShapeRecorder recorder(&log);
        recorder.begin(2, 1);
        recorder.setFill0(c.index);
        recorder.setFill1(c.index);
        recorder.setLine(c.index);
        auto record = recorder.end();
        ASSERT_TRUE(record);
        // The codes for fill1 and line lie 1 and 2 above the fill0 code, in the short and the wide
        // family alike. The whole stream is therefore the fill0 bytes three times over, with only
        // the code byte raised.
        std::vector<uint8_t> expected = c.bytes;
        for (uint8_t shift : {1, 2}) {
            expected.push_back(uint8_t(c.bytes[0] + shift));
            expected.insert(expected.end(), c.bytes.begin() + 1, c.bytes.end());
        }
        EXPECT_EQ(record->commands(), expected) << c.index;
        // The counts given to `begin` are not among the command bytes, yet they come back as the
        // first replayed call. Indices are not held to those counts: 300 replays although only two
        // fills were declared. With no coordinates recorded, the ratio makes no difference here.
        record->meshFor(0.5f);
        const std::string index = std::to_string(c.index);
        const std::vector<std::string> replayed = {"begin 2 1", "fill0 " + index + " eo",
                                                   "fill1 " + index + " eo", "line " + index, "end"};
        EXPECT_EQ(log.log, replayed) << c.index;
    }
}

TEST(MorphShapeRecord, RecordsNothingOutsideBeginAndEnd) {
    MorphReplayLog log;
    render::MorphShapeRecorder recorder(&log);
    recorder.setFill0(1);
    recorder.lineTo({1, 2}, {3, 4});
    EXPECT_FALSE(recorder.end());
    recorder.begin(1, 0);
    recorder.lineTo({1, 2}, {3, 4});
    auto record = recorder.end();
    // The two calls made before `begin` must leave no trace in this record, so it holds the four
    // numbers of one edge and nothing else.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->coordinates(), (std::vector<int32_t>{1, 2, 3, 4}));
    recorder.lineTo({5, 6}, {7, 8});  // after `end`
    EXPECT_FALSE(recorder.end());
    // The record handed out by the first `end` is finished: a later call on the same recorder must
    // not add to it.
    EXPECT_EQ(record->coordinates().size(), 4u);
}

// Both shapes of a body reach the pen at the two ends; a straight start edge paired with
// a curved end edge replays as a curve through its midpoint.
TEST(MorphShapeFromRecords, ReplaysTheStartShapeAtZeroAndTheEndShapeAtOne) {
    swfwriter::MorphShape morph;
    morph.fills.push_back(morphSolid({255, 0, 0, 255}, {0, 0, 255, 255}));
    // The first pair joins a line with a curve. The line from (10, 20) to (110, 20) has its
    // midpoint at (60, 20), which is the control point expected at ratio 0. The second pair is
    // straight in both shapes and stays a line.
    morph.startPath.fill0(1).moveTo(10, 20).lineTo(110, 20).lineTo(110, 220);
    morph.endPath.moveTo(30, 40).curveTo(80, 0, 130, 40).lineTo(130, 240);
    MorphBody body(swfwriter::defineMorphShapeBody(morph));
    MorphReplayLog log;
    auto group = body.read(log);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->records().size(), 1u);
    MorphShapeRecord& record = *group->records()[0];
    EXPECT_EQ(record.fillStyleCount(), 1u);
    EXPECT_EQ(record.lineStyleCount(), 0u);
    record.meshFor(0.0f);
    const std::vector<std::string> start = {
        "begin 1 0", "move 0,0", "fill0 1 eo", "move 10,20", "curve 60,20 110,20", "line to 110,220", "end"};
    EXPECT_EQ(log.log, start);
    EXPECT_FALSE(log.clientMemory);  // switched off again after the replay
    // The log only grows, so without this the seven calls of the first replay would stand ahead of
    // the ones compared next.
    log.log.clear();
    record.meshFor(1.0f);
    const std::vector<std::string> end = {"begin 1 0",         "move 0,0",        "fill0 1 eo", "move 30,40",
                                          "curve 80,0 130,40", "line to 130,240", "end"};
    EXPECT_EQ(log.log, end);
}

TEST(MorphShapeFromRecords, OneReplayServesEveryDrawAtOneRatioAndStylesFollowIt) {
    MorphBody body(swfwriter::defineMorphShapeBody(morphTestShape()));
    render::ShapePathBuilder builder;
    auto group = body.read(builder);
    ASSERT_TRUE(group);
    MorphShapeRecord& record = *group->records()[0];
    // Reading a body only records it; the first mesh is built when a ratio is asked for.
    EXPECT_EQ(record.replayCount(), 0u);
    ShapeMesh* half = record.meshFor(0.5f);
    ASSERT_TRUE(half);
    EXPECT_TRUE(half->clientMemory);
    EXPECT_EQ(record.meshFor(0.5f), half);
    EXPECT_EQ(record.replayCount(), 1u);
    auto* solid = dynamic_cast<render::SolidFillStyle*>(half->fillStyleAt(1));
    ASSERT_TRUE(solid);
    // Each channel is interpolated on its own, and the colour is laid out as 0xAARRGGBB. Between
    // red and blue both channels reach 127.5 half way, which comes out as 0x80, while alpha stays
    // at 0xFF.
    EXPECT_EQ(solid->color, 0xFF800080u);
    // This call changes the colour of the style behind `solid`, so the half-way colour has to be
    // checked before it.
    ShapeMesh* end = record.meshFor(1.0f);
    ASSERT_TRUE(end);
    EXPECT_EQ(record.replayCount(), 2u);
    // The same style object, lent to the new mesh and set to its ratio.
    EXPECT_EQ(end->fillStyleAt(1), solid);
    EXPECT_EQ(solid->color, 0xFF0000FFu);
    // The record must report more than its current mesh; an equal figure would mean that the
    // recorded data went uncounted.
    EXPECT_GT(record.byteSize(), end->byteSize());
}

// A morph bitmap fill naming no bitmap draws opaque red at every ratio, as a static one
// and the software renderer do.
TEST(MorphShapeFromRecords, ABitmapFillNamingNoBitmapIsOpaqueRed) {
    swfwriter::MorphShape morph = morphTestShape();
    morph.fills[0].kind = swfwriter::FillKind::ClippedBitmap;
    // The reader state in `MorphBody` is fresh and has been given no bitmap, so the id 9 finds
    // none.
    morph.fills[0].bitmapId = 9;
    MorphBody body(swfwriter::defineMorphShapeBody(morph));
    render::ShapePathBuilder builder;
    auto group = body.read(builder);
    ASSERT_TRUE(group);
    for (float ratio : {0.0f, 0.5f, 1.0f}) {
        ShapeMesh* mesh = group->records()[0]->meshFor(ratio);
        ASSERT_TRUE(mesh);
        auto* solid = dynamic_cast<render::SolidFillStyle*>(mesh->fillStyleAt(1));
        ASSERT_TRUE(solid) << ratio;
        // The fill's own colours run from red to blue, so ratio 0 would look the same for a plain
        // solid fill. At 0.5 and 1 that fill would be 0xFF800080 and 0xFF0000FF, and those two
        // ratios show that the red does not come from the morph colours.
        EXPECT_EQ(solid->color, 0xFFFF0000u) << ratio;
    }
}

// The replayed mesh fills exactly what the writer's shape at that ratio fills, points
// within a few twips of the outline aside.
TEST(MorphShapeFromRecords, ReplayedFillsCoverWhatTheShapeAtTheRatioFills) {
    const swfwriter::MorphShape morph = morphTestShape();
    MorphBody body(swfwriter::defineMorphShapeBody(morph));
    render::ShapePathBuilder builder;
    auto group = body.read(builder);
    ASSERT_TRUE(group);
    MorphShapeRecord& record = *group->records()[0];
    // One pixel is enough because nothing is painted: the context only answers the fill and stroke
    // queries, which go by the path and pay no heed to the size of the surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    // Cairo starts with the winding rule, while the replay selects its fills as even-odd, so the
    // rule has to be set for the two to agree.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // A stroke extends half its width to each side, so samples within 4 twips of the outline are
    // left out below, where the two sides may flatten a curve differently.
    cairo_set_line_width(cr, 8);
    for (uint16_t ratio : {uint16_t(0), uint16_t(0x4000), uint16_t(0x8000), uint16_t(0xFFFF)}) {
        // The writer takes the ratio as a 16-bit integer and the record as a float, with 0xFFFF as
        // the full end shape. 0x8000 becomes 32768 / 65535, about 0.500008, so the same division
        // is needed for both to mean one shape.
        ShapeMesh* mesh = record.meshFor(float(ratio) / 65535.0f);
        ASSERT_TRUE(mesh);
        // The vertices are built before the path is triangulated, and the probe then works on
        // both. Square and blob share one style, so they are expected in a single fill path.
        ASSERT_TRUE(render::buildVertices(*mesh, 1));
        ASSERT_EQ(mesh->fillPaths.size(), 1u);
        render::FillPath& path = *mesh->fillPaths[0];
        ASSERT_TRUE(render::triangulate(path));
        morphCairoPath(cr, swfwriter::shapeAtRatio(morph, ratio).path);
        int inside = 0, checked = 0;
        for (int y = 0; y < 1400; y += 9)
            for (int x = 0; x < 2000; x += 9) {
                // Off the twip grid, so no sample lies on a triangle's side.
                const double px = x + 0.37, py = y + 0.71;
                if (cairo_in_stroke(cr, px, py)) continue;
                const int expected = cairo_in_fill(cr, px, py) ? 1 : 0;
                // The number of triangles is compared, not just whether there is one: a gap gives
                // 0 where 1 is expected, and overlapping triangles give 2.
                ASSERT_EQ(gputest::trianglesHolding(*mesh, path, px, py), expected)
                    << "ratio " << ratio << " at " << px << ", " << py;
                inside += expected;
                ++checked;
            }
        // Keeps the comparison from passing on nothing, since two empty fills would agree at each
        // sample. At ratio 0 the square alone, 1000 twips on a side, takes about 12000 samples.
        EXPECT_GT(inside, 10000) << ratio;
        // The grid has 156 rows of 223 samples, 34788 in all, so fewer than 4788 may be skipped
        // near the outline.
        EXPECT_GT(checked, 30000) << ratio;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(MorphShapeFromRecords, MalformedBodiesAreRefusedWhole) {
    const swfwriter::MorphShape good = morphTestShape();
    const std::vector<uint8_t> goodBytes = swfwriter::defineMorphShapeBody(good);
    {
        // The unchanged body has to be accepted first; otherwise a refusal below could have a
        // cause other than the change made in its case.
        MorphBody body(goodBytes);
        render::ShapePathBuilder builder;
        ASSERT_TRUE(body.read(builder));
    }
    // Where the offset and the first fill type byte lie: after id and both bounds.
    coreplayer::SParser probe;
    std::vector<uint8_t> copy = goodBytes;
    probe.attach(copy.data(), 0, int32_t(copy.size()));
    probe.getWord();
    Zunder::SRECT bounds;
    probe.getRect(bounds);
    probe.getRect(bounds);
    // The rectangles are bit-packed and vary in length with their values, so the position is found
    // by parsing instead of being written as a constant.
    const size_t offsetAt = size_t(probe.pos);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    swfwriter::ShapeFaults cut;
    cut.cutEndEdges = true;
    cases.push_back({"end edges cut short", swfwriter::defineMorphShapeBody(good, cut)});
    {
        std::vector<uint8_t> bytes = goodBytes;
        // Just under the signed 32-bit maximum: adding a position of 16 or more to it would
        // overflow, so the case tests the arithmetic of the bounds check as well as its
        // comparison.
        const uint32_t huge = 0x7FFFFFF0;
        std::memcpy(&bytes[offsetAt], &huge, 4);
        cases.push_back({"offset past the data", bytes});
    }
    {
        std::vector<uint8_t> bytes = goodBytes;
        // The offset takes four bytes and the fill count one, which puts the first fill's type at
        // `offsetAt + 5`.
        bytes[offsetAt + 5] = 0x11;  // first fill's type: a gradient type of no table
        cases.push_back({"fill type outside the morph table", bytes});
    }
    // The eight bytes kept after `offsetAt` are the offset, the fill count, the fill type and two
    // bytes of the first colour, so the data ends in the middle of a fill.
    cases.push_back({"cut inside the style arrays",
                     std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + long(offsetAt) + 8)});
    {
        swfwriter::MorphShape fewer = good;
        fewer.endPath = swfwriter::ShapePath{};
        // Two edges stand against the six of the start path.
        fewer.endPath.moveTo(200, 300).lineTo(900, 100).lineTo(300, 1000);
        cases.push_back({"end shape out of edges first", swfwriter::defineMorphShapeBody(fewer)});
    }
    {
        swfwriter::MorphShape more = good;
        // A seventh edge stands against the six of the start path.
        more.endPath.lineTo(5000, 5000);
        cases.push_back({"end shape keeps edges after the start", swfwriter::defineMorphShapeBody(more)});
    }
    // Each case gets its own body and builder, so nothing left by one refusal reaches the next.
    for (const Case& c : cases) {
        MorphBody body(c.bytes);
        render::ShapePathBuilder builder;
        EXPECT_FALSE(body.read(builder)) << c.name;
    }
}

TEST(MorphShapeDrawOnMesa, ADrawnMorphReplaysOncePerRatioAndStaysInTheCache) {
    gputest::MesaDrawWorld world(32, 32);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    render::GLDrawContext& context = *world.drawContext;
    // At 20 twips to the pixel the start square, 100 to 1100 twips, runs past the right and bottom
    // borders of the 32 by 32 surface, so only its top left part can be read back.
    context.setCoordinateScale(20);
    world.gl().glClearColor(0, 0, 0, 1);
    world.gl().glClear(GL_COLOR_BUFFER_BIT);
    MorphBody body(swfwriter::defineMorphShapeBody(morphTestShape()));
    auto group = body.read(context.pathBuilder);
    ASSERT_TRUE(group);
    // Plain pointers are taken because the group itself is moved into the cache below. They serve
    // until `releaseGLResources` drops the entry and are not used after that.
    render::MorphMeshGroup* cached = group.get();
    MorphShapeRecord* record = cached->records()[0].get();
    int evictions = 0;
    // The lambda captures nothing and so converts to a plain function pointer; the counter reaches
    // it through `data`.
    cached->setEvictionCallback([](void* data, render::MeshCacheEntry*) { ++*static_cast<int*>(data); },
                                &evictions);
    context.meshCache.add(std::move(group));
    EXPECT_EQ(context.meshCache.limit(), render::MeshCache::kDrawContextLimit);
    // Both draws ask for ratio 0, so the second must reuse the mesh of the first, and the replay
    // count stays at 1.
    for (int draw = 0; draw < 2; ++draw)
        ASSERT_TRUE(cached->draw(&context, render::DrawState{}, nullptr, 0.0f));
    EXPECT_EQ(record->replayCount(), 1u);
    EXPECT_EQ(context.meshCache.newest(), cached);
    // The start square, red, covers pixels 5 to 55; the corner before it stays clear.
    const std::vector<uint8_t> pixels = world.readPixels(0, 0, 32, 32);
    // Rows arrive from the bottom up, so row y from the top is at 31 - y. Pixel (20, 20) starts at
    // byte (11 * 32 + 20) * 4 = 1488, with red at 0 and blue at 2 from there.
    const uint8_t* inside = &pixels[size_t((31 - 20) * 32 + 20) * 4];
    const uint8_t* corner = &pixels[size_t((31 - 2) * 32 + 2) * 4];
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[2], 0);
    EXPECT_EQ(corner[0], 0);
    ASSERT_TRUE(cached->draw(&context, render::DrawState{}, nullptr, 1.0f));
    EXPECT_EQ(record->replayCount(), 2u);
    context.releaseGLResources();
    // Releasing the context's resources empties the cache by evicting its entry, and the callback
    // must be run exactly once for it.
    EXPECT_EQ(evictions, 1);
    EXPECT_EQ(context.meshCache.totalSize(), 0u);
    EXPECT_EQ(context.meshCache.newest(), nullptr);
}

}  // namespace
