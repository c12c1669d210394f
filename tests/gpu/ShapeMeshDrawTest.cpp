// Shape meshes read from written shape bodies and drawn: their fill triangles against
// cairo's fill test, the vertex rebuild as the drawing scale moves, the draw's failure
// paths on the recording driver, and the pixels Mesa draws against cairo's drawing of
// the same paths and against the software rasterizer's frame, compared where the
// reference's coverage is whole.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/tess/FillTriangulation.h"
#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/StrokeTessellation.h"
#include "render/gpu/tess/VertexBuild.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "tests/gpu/FakeDrawWorld.h"
#include "tests/gpu/MesaDrawWorld.h"
#include "tests/gpu/MeshTriangleProbe.h"
#include "tests/gpu/WrittenShapeBody.h"
#include "tests/render/RasterTestSupport.h"

namespace {

using render::ShapeMesh;

// Describes one small shape as plain data in twips and feeds it to independent renderers, whose
// results are then compared. meshDrawShape turns the layers into a shape body that is read back as
// a ShapeMesh, meshDrawCairoPath replays them on cairo, and meshDrawSoftwareFrame sends them
// through the software rasterizer. Some tests stop at the triangles, some count GL calls on a
// recording driver, and those on Mesa read pixels back. A layer's place in the list is both its
// painting order and, for fills, its style index less one.
struct MeshDrawSegment {
    bool curve = false;
    int32_t cx = 0, cy = 0, x = 0, y = 0;
};
// A start point and the segments that follow; each segment begins where the one before it ended.
// Nothing closes a subpath implicitly, so a closed outline must list its last side.
struct MeshDrawSubpath {
    int32_t x, y;
    std::vector<MeshDrawSegment> segments;
};
// One style of the test shape and the subpaths drawn with it; a fill when `width` is 0.
struct MeshDrawLayer {
    uint32_t color;  // ARGB
    // In twips, so 60 is three pixels at 20 twips a pixel.
    uint16_t width;
    std::vector<MeshDrawSubpath> subpaths;
};

std::vector<MeshDrawLayer> meshDrawLayers() {
    // The fills come first and the stroke last: the triangle test takes layers 0 and 1 as fills,
    // and the software comparison drops the last layer. Everything stays within 1,280 twips, the
    // 64 pixels of the Mesa targets. The hole runs the opposite way round from its square.
    return {
        // A square with a square hole.
        {0xFFFF0000,
         0,
         {{100,
           100,
           {{false, 0, 0, 700, 100},
            {false, 0, 0, 700, 700},
            {false, 0, 0, 100, 700},
            {false, 0, 0, 100, 100}}},
          {300,
           300,
           {{false, 0, 0, 300, 500},
            {false, 0, 0, 500, 500},
            {false, 0, 0, 500, 300},
            {false, 0, 0, 300, 300}}}}},
        // A blob of two curves.
        {0xFF0000FF, 0, {{800, 200, {{true, 1250, 150, 1200, 600}, {true, 750, 1000, 800, 200}}}}},
        // An open stroke with one corner.
        {0xFF00FF00, 60, {{100, 900, {{false, 0, 0, 700, 1150}, {false, 0, 0, 1200, 900}}}}},
    };
}

// Gives every layer a style of its own and selects it before the layer's edges are added. Style
// numbers count from 1, and 0 selects nothing.
swfwriter::Shape meshDrawShape(const std::vector<MeshDrawLayer>& layers) {
    swfwriter::Shape shape;
    // Shape version 3 stores colours with alpha.
    shape.version = 3;
    // Each cast keeps the low byte of the shifted word: for 0xFFFF0000 the shift by 16 leaves
    // 0xFFFF, of which red takes 0xFF.
    auto rgba = [](uint32_t argb) {
        return swfwriter::Rgba{uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
    };
    for (const MeshDrawLayer& layer : layers) {
        if (layer.width == 0) {
            swfwriter::FillStyle fill;
            fill.color = rgba(layer.color);
            shape.styles.fills.push_back(fill);
            shape.path.fill1(uint32_t(shape.styles.fills.size())).line(0);
        } else {
            swfwriter::LineStyle line;
            line.width = layer.width;
            line.color = rgba(layer.color);
            shape.styles.lines.push_back(line);
            shape.path.fill1(0).line(uint32_t(shape.styles.lines.size()));
        }
        for (const MeshDrawSubpath& subpath : layer.subpaths) {
            shape.path.moveTo(subpath.x, subpath.y);
            for (const MeshDrawSegment& s : subpath.segments) {
                if (s.curve)
                    shape.path.curveTo(s.cx, s.cy, s.x, s.y);
                else
                    shape.path.lineTo(s.x, s.y);
            }
        }
    }
    return shape;
}

// The layer's path on a cairo context whose units are twips.
void meshDrawCairoPath(cairo_t* cr, const MeshDrawLayer& layer) {
    // Drops the previous path. The fill and stroke queries of the triangle test leave theirs in
    // place, so without this the second layer would be tested together with the first.
    cairo_new_path(cr);
    for (const MeshDrawSubpath& subpath : layer.subpaths) {
        double x = subpath.x, y = subpath.y;
        cairo_move_to(cr, x, y);
        for (const MeshDrawSegment& s : subpath.segments) {
            // Cairo has cubic curves only. A quadratic is the same curve when each control lies
            // two thirds of the way from its end point to the quadratic control. For the blob's
            // first curve that gives x = 800 + 2/3 * 450 = 1100 and x = 1200 + 2/3 * 50 = 1233.33.
            if (s.curve)
                cairo_curve_to(cr, x + 2.0 / 3 * (s.cx - x), y + 2.0 / 3 * (s.cy - y),
                               s.x + 2.0 / 3 * (s.cx - s.x), s.y + 2.0 / 3 * (s.cy - s.y), s.x, s.y);
            else
                cairo_line_to(cr, s.x, s.y);
            x = s.x;
            y = s.y;
        }
    }
}

// Follows the fills from shape records to triangles without a driver, and asks at many points
// whether the triangles agree with cairo's even-odd fill.
TEST(ShapeMeshFromRecords, FillTrianglesCoverWhatCairoFills) {
    const std::vector<MeshDrawLayer> layers = meshDrawLayers();
    gputest::WrittenShapeBody body(meshDrawShape(layers));
    auto group = body.read();
    ASSERT_TRUE(group);
    auto& mesh = static_cast<ShapeMesh&>(*group->meshes().at(0));
    // Vertices have to exist before triangulate runs, since triangles are stored as indices into
    // them. The tolerance of 1 is the finest used here and keeps flattened curves close to the
    // true outline.
    ASSERT_TRUE(render::buildVertices(mesh, 1));
    ASSERT_EQ(mesh.fillPaths.size(), 2u);
    // One pixel is enough: cairo's fill and stroke queries work on the path and ignore the size of
    // the surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_line_width(cr, 4);  // points this close to the outline are skipped
    int checked = 0;
    for (size_t p = 0; p < 2; ++p) {
        render::FillPath& path = *mesh.fillPaths[p];
        ASSERT_EQ(path.fillStyleIndex, p + 1);
        ASSERT_TRUE(render::triangulate(path));
        meshDrawCairoPath(cr, layers[p]);
        for (int y = 0; y < 1300; y += 7)
            for (int x = 0; x < 1300; x += 7) {
                // Off the half twips, which the diagonals between whole-twip vertices
                // pass through (a point on a shared side is strictly inside neither).
                const double px = x + 0.5371, py = y + 0.5293;
                // A width of 4 reaches two twips to either side of the outline, which leaves room
                // for the two sides flattening the curves differently.
                if (cairo_in_stroke(cr, px, py)) continue;
                const int expected = cairo_in_fill(cr, px, py) ? 1 : 0;
                // Inside, the count must be exactly one: zero would be a gap, and two would be
                // overlapping triangles that blend twice when the fill is translucent.
                ASSERT_EQ(gputest::trianglesHolding(mesh, path, px, py), expected)
                    << "fill " << p + 1 << " at " << px << ", " << py;
                ++checked;
            }
    }
    // The grid has 186 points each way, so 34,596 per fill and 69,192 for both. The bound ensures
    // that skipping points near the outline has not emptied the test.
    EXPECT_GT(checked, 60000);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The matrix takes 16.16 fixed point, and the cast truncates: 1 becomes 65536 and 1.9 becomes
// 124518.
render::DrawState meshDrawScaled(float scale) {
    render::DrawState state;
    state.matrix.setFixedScale(int32_t(scale * 65536), int32_t(scale * 65536));
    return state;
}

// Draws one mesh at three scales and uses the upload count to tell a rebuild from a reuse of the
// cached buffers.
TEST(ShapeMeshDraw, VerticesAreRebuiltOnlyWhenTheScaleMovesTheToleranceFourfold) {
    gputest::FakeDrawWorld world;
    ASSERT_TRUE(world.initialized);
    world.context.setCoordinateScale(20);
    gputest::WrittenShapeBody body(meshDrawShape(meshDrawLayers()));
    auto group = body.read();
    ASSERT_TRUE(group);
    auto& mesh = static_cast<ShapeMesh&>(*group->meshes().at(0));
    ASSERT_TRUE(mesh.draw(&world.context, meshDrawScaled(1), nullptr));
    EXPECT_EQ(mesh.cachedTolerance, 100);
    // Two fills from buffers, the stroke from the arrays.
    EXPECT_EQ(world.driver.countOf("glDrawElements"), 3u);
    const size_t uploads = world.driver.countOf("glBufferData");
    EXPECT_EQ(uploads, 4u) << "vertices, normals and two index lists";
    // The square of 1.9 is 3.61, still short of fourfold, so the cached vertices have to serve.
    // The square of 2.1 used below is 4.41, past it, which agrees with a new tolerance under 100 /
    // 4 = 25.
    ASSERT_TRUE(mesh.draw(&world.context, meshDrawScaled(1.9f), nullptr));
    EXPECT_EQ(mesh.cachedTolerance, 100);
    EXPECT_EQ(world.driver.countOf("glBufferData"), uploads) << "nothing rebuilt";
    ASSERT_TRUE(mesh.draw(&world.context, meshDrawScaled(2.1f), nullptr));
    EXPECT_LT(mesh.cachedTolerance, 25);
    // A rebuild uploads everything again, so four more uploads join the first four.
    EXPECT_EQ(world.driver.countOf("glBufferData"), 2 * uploads);

    // An override style draws the fills only.
    render::SolidFillStyle mask;
    // Without this the fills and strokes of the draws above would still be counted.
    world.driver.clearLog();
    ASSERT_TRUE(mesh.drawWithOverride(&world.context, meshDrawScaled(2.1f), nullptr, &mask));
    EXPECT_EQ(world.driver.countOf("glDrawElements"), 2u);
}

// Separates three outcomes: nothing to draw counts as success, a failed upload can be retried, and
// a failed vertex build marks the mesh for good.
TEST(ShapeMeshDraw, FailuresDrawNothingAndOnlyAFailedBuildIsFinal) {
    gputest::FakeDrawWorld world;
    ASSERT_TRUE(world.initialized);
    world.context.setCoordinateScale(20);
    const render::DrawState state = meshDrawScaled(1);

    ShapeMesh empty;
    EXPECT_TRUE(empty.draw(&world.context, state, nullptr));
    // A missing context is refused even though this mesh has nothing to draw.
    EXPECT_FALSE(empty.draw(nullptr, state, nullptr));
    EXPECT_EQ(world.driver.countOf("glDrawElements"), 0u);

    // Out of GPU memory after the upload fails this draw only.
    gputest::WrittenShapeBody body(meshDrawShape(meshDrawLayers()));
    auto group = body.read();
    ASSERT_TRUE(group);
    auto& mesh = static_cast<ShapeMesh&>(*group->meshes().at(0));
    // The upload drains older errors first; the driver refuses the storage itself.
    world.driver.pendingErrors = {GL_NO_ERROR, 0x0505};
    EXPECT_FALSE(mesh.draw(&world.context, state, nullptr));
    EXPECT_EQ(world.driver.countOf("glDrawElements"), 0u);
    // The same mesh draws in full on the next try, so the failed upload must leave no half-built
    // buffers marked as current.
    EXPECT_TRUE(mesh.draw(&world.context, state, nullptr));
    EXPECT_EQ(world.driver.countOf("glDrawElements"), 3u);

    // More vertices than 16-bit indices reach: the mesh never draws again.
    render::ShapePathBuilder builder;
    builder.begin(1, 0);
    builder.setFill1(1, true);
    // Steps of 3 across with jumps of 5000 up and down make a zigzag, so consecutive points do not
    // fall in line.
    for (int32_t i = 0; i < 40000; ++i) builder.lineTo(i * 3, (i & 1) ? 5000 : 0);
    builder.lineTo(0, 0);
    std::unique_ptr<ShapeMesh> huge = builder.end();
    // The builder accepts the path and the mesh starts out usable; the limit is met when the draw
    // builds the vertices.
    ASSERT_TRUE(huge && huge->isUsable());
    huge->setFillStyle(1, std::make_unique<render::SolidFillStyle>());
    world.driver.clearLog();
    EXPECT_FALSE(huge->draw(&world.context, state, nullptr));
    EXPECT_FALSE(huge->isUsable());
    // The second attempt has to fail as well, now on a mesh already marked unusable.
    EXPECT_FALSE(huge->draw(&world.context, state, nullptr));
    EXPECT_EQ(world.driver.countOf("glDrawElements"), 0u);
}

// Two separate triangles, each with its own style, show that a bad index costs its own fill and
// not its neighbour's.
TEST(ShapeMeshDraw, AFillIndexPastTheStyleArraySelectsNoStyle) {
    gputest::FakeDrawWorld world;
    ASSERT_TRUE(world.initialized);
    world.context.setCoordinateScale(20);
    swfwriter::Shape shape;
    shape.version = 3;
    swfwriter::FillStyle fill;
    shape.styles.fills = {fill, fill};
    shape.path.fill1(1).moveTo(0, 0).lineTo(400, 0).lineTo(400, 400).lineTo(0, 0);
    shape.path.fill1(2).moveTo(1000, 0).lineTo(1400, 0).lineTo(1400, 400).lineTo(1000, 0);
    // The writer's fault: the first selection names style 3 of 2.
    gputest::WrittenShapeBody body(
        swfwriter::defineShapeBody(shape, swfwriter::ShapeFaults{.badStyleIndex = true}), 3);
    auto group = body.read();
    ASSERT_TRUE(group);
    auto& mesh = static_cast<ShapeMesh&>(*group->meshes().at(0));
    ASSERT_EQ(mesh.fillPaths.size(), 2u);
    // Reading keeps the index as written, neither clamped nor dropped, so it is the draw that must
    // cope with a number beyond the two styles.
    EXPECT_EQ(mesh.fillPaths[0]->fillStyleIndex, 3u);
    // A path without a style is skipped and is not a failure of the mesh.
    EXPECT_TRUE(mesh.draw(&world.context, meshDrawScaled(1), nullptr));
    EXPECT_EQ(world.driver.countOf("glDrawElements"), 1u) << "only the fill that has a style";
}

// A hostile or extreme outline together with the outcome expected of it.
struct AdversarialShapeCase {
    const char* name;
    swfwriter::Shape shape;
    // Whether the fill is drawn; otherwise the mesh, its sweep or its vertex build fails.
    bool draws;
};

std::vector<AdversarialShapeCase> adversarialShapes() {
    std::vector<AdversarialShapeCase> cases;
    // Selects both a fill and a stroke, so every case puts its edges through the fill
    // triangulation and the stroke builder alike.
    auto filled = [](int version) {
        swfwriter::Shape shape;
        shape.version = version;
        swfwriter::FillStyle fill;
        fill.color = swfwriter::Rgba{200, 10, 10, 255};
        shape.styles.fills = {fill};
        swfwriter::LineStyle line;
        line.width = 40;
        shape.styles.lines = {line};
        shape.path.fill1(1).line(1);
        return shape;
    };
    {
        // Corners near the ends of 32-bit twips: every difference needs 64 bits. The
        // writer cuts each line into 17-bit pieces, more than a mesh may index.
        swfwriter::Shape shape = filled(3);
        // A side is 2,147,352,576 twips long. A signed 17-bit piece covers at most 65,535, so a
        // single side already takes at least 32,767 pieces.
        const int32_t far = 0x3FFF0000;  // its bounds still fit 31-bit fields
        shape.path.moveTo(-far, -far).lineTo(far, -far).lineTo(far, far).lineTo(-far, far).lineTo(-far, -far);
        shape.path.moveTo(-far, far).lineTo(far, -far).lineTo(0, 0).lineTo(-far, far);
        cases.push_back({"huge coordinates", shape, false});
        swfwriter::Shape triangle = filled(3);
        // Here a side spans 268,304,384 twips, at least 4,095 pieces, or some 12,285 for the
        // triangle. That is large but still within what 16-bit indices can address.
        const int32_t wide = 0x07FF0000;
        triangle.path.moveTo(-wide, -wide).lineTo(wide, -wide).lineTo(0, wide).lineTo(-wide, -wide);
        cases.push_back({"a huge triangle", triangle, true});
    }
    {
        // Controls on their anchors, on the chord, behind the start; empty curves.
        swfwriter::Shape shape = filled(2);
        // The third curve starts at x 1000 with its control at 1500 and its end at 500, all on one
        // line. It first runs out to about x 1166.7, at t = 1/3, and then turns back over itself.
        shape.path.moveTo(0, 0)
            .curveTo(0, 0, 1000, 0)
            .curveTo(1000, 0, 1000, 1000)
            .curveTo(1500, 1000, 500, 1000);
        // After an ordinary curve come one whose three points coincide, one whose control lies on
        // its end, and a line of zero length. None of these may upset the direction or normal
        // calculations.
        shape.path.curveTo(-300, 1000, 0, 500).curveTo(0, 500, 0, 500).curveTo(0, 0, 0, 0).lineTo(0, 0);
        cases.push_back({"degenerate controls", shape, true});
    }
    {
        // Stars whose every edge crosses most of the others: thousands of crossings,
        // and hundreds of thousands, past what the sweep takes.
        for (const int points : {101, 1201}) {
            // Each edge joins points almost half a turn apart. With n odd, the star has n * ((n -
            // 1) / 2 - 1) crossings: 101 * 49 = 4,949 for the small one and 1201 * 599 = 719,399
            // for the large.
            swfwriter::Shape shape = filled(3);
            auto point = [points](int i) {
                // The half is an integer division, 50 of 101, which shares no factor with the
                // point count, so the walk visits every point. The remainder makes the last point
                // equal the first exactly and closes the outline.
                const double angle = 2 * M_PI * double(i % points) * (points / 2) / points;
                return std::pair<int32_t, int32_t>{int32_t(20000 * std::cos(angle)),
                                                   int32_t(20000 * std::sin(angle))};
            };
            shape.path.moveTo(point(0).first, point(0).second);
            for (int i = 1; i <= points; ++i) shape.path.lineTo(point(i).first, point(i).second);
            cases.push_back(
                {points < 1000 ? "a star of 101 points" : "a star of 1,201 points", shape, points < 1000});
        }
    }
    return cases;
}

// Whatever the shape, the work must end and every index produced must lie within the vertices.
// Being refused is an accepted result; being drawn is compared with the case's expectation.
TEST(ShapeMeshFromRecords, AdversarialShapesFinishAndDrawOrFailCleanly) {
    for (const AdversarialShapeCase& c : adversarialShapes()) {
        bool drawn = false;
        for (int32_t tolerance : {1, 100, 1 << 24}) {
            // The body is read anew for each tolerance, so no build starts from the vertices or
            // the failed state of the one before.
            gputest::WrittenShapeBody body(c.shape);
            auto group = body.read();
            ASSERT_TRUE(group) << c.name;
            auto& mesh = static_cast<ShapeMesh&>(*group->meshes().at(0));
            // A refusal ends this round only. When the round at tolerance 100 is refused, drawn
            // stays false, which the check after the loop expects of the shapes meant to fail.
            if (!mesh.isUsable() || !render::buildVertices(mesh, tolerance)) continue;
            for (auto& path : mesh.fillPaths) {
                ASSERT_TRUE(render::triangulate(*path)) << c.name;
                // Tolerance 100 alone decides, the value the draw test sees at scale 1. A path
                // that ends up without triangles does not count as drawn.
                if (tolerance == 100 && !path->triangles.empty()) drawn = true;
                for (uint16_t index : path->triangles) ASSERT_LT(index, mesh.vertexCount()) << c.name;
            }
            for (auto& path : mesh.linePaths) {
                // Entries of the line path list can be null, unlike the fill paths, which are used
                // unchecked above.
                if (!path) continue;
                render::buildStroke(*path, mesh.lineStyleAt(1)->stroke, true, false, tolerance);
                for (uint16_t index : path->triangleIndices) ASSERT_LT(index, mesh.vertexCount()) << c.name;
            }
        }
        EXPECT_EQ(drawn, c.draws) << c.name;
    }
}

// Renders all three layers, stroke included, and compares them with cairo away from antialiased
// edges, where the two may rightly differ.
TEST(ShapeMeshDrawOnMesa, PixelsMatchCairoWhereItsCoverageIsWhole) {
    constexpr int kSize = 64;
    gputest::MesaDrawWorld world(kSize, kSize);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    world.drawContext->setCoordinateScale(20);
    // Opaque black matches the zeroed memory in which a new cairo image starts, so untouched
    // background pixels can be compared too.
    world.gl().glClearColor(0, 0, 0, 1);
    world.gl().glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<MeshDrawLayer> layers = meshDrawLayers();
    gputest::WrittenShapeBody body(meshDrawShape(layers));
    auto group = body.read();
    ASSERT_TRUE(group);
    ASSERT_TRUE(group->draw(world.drawContext.get(), render::DrawState{}, nullptr));
    const std::vector<uint8_t> drawn = world.readPixels(0, 0, kSize, kSize);

    // Cairo's picture of the same layers, and whether every layer covers each pixel
    // wholly or not at all.
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
    cairo_t* cr = cairo_create(picture);
    cairo_scale(cr, 1.0 / 20, 1.0 / 20);
    // Starts as true everywhere. Any layer may clear a pixel and no later layer sets it again, so
    // one partial edge is enough to exclude it.
    std::vector<bool> whole(size_t(kSize) * kSize, true);
    for (const MeshDrawLayer& layer : layers) {
        // Each layer gets a fresh mask, which holds its coverage alone. The finished picture could
        // not show this, since a later layer may hide an earlier edge.
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
        cairo_t* mc = cairo_create(mask);
        cairo_scale(mc, 1.0 / 20, 1.0 / 20);
        // Picture and mask get the same calls, so the coverage read from the mask is the coverage
        // used in the picture. The mask keeps only alpha, and the colour has no effect there.
        for (cairo_t* c : {cr, mc}) {
            cairo_set_source_rgb(c, ((layer.color >> 16) & 255) / 255.0, ((layer.color >> 8) & 255) / 255.0,
                                 (layer.color & 255) / 255.0);
            meshDrawCairoPath(c, layer);
            if (layer.width == 0) {
                cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
                cairo_fill(c);
            } else {
                // The width is in twips and is scaled with the path. Round caps and joins are how
                // line styles of this shape version are drawn, as they carry no choice of their
                // own.
                cairo_set_line_width(c, layer.width);
                cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
                cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
                cairo_stroke(c);
            }
        }
        // Cairo may hold back drawing, so the surface is flushed before its memory is read
        // directly.
        cairo_surface_flush(mask);
        const uint8_t* coverage = cairo_image_surface_get_data(mask);
        // Rows can be padded, so the step between them comes from cairo and not from the width.
        const int stride = cairo_image_surface_get_stride(mask);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const uint8_t c = coverage[y * stride + x];
                if (c != 0 && c != 255) whole[size_t(y * kSize + x)] = false;
            }
        cairo_destroy(mc);
        cairo_surface_destroy(mask);
    }
    cairo_surface_flush(picture);
    const uint8_t* expected = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    int compared = 0, coloured = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (!whole[size_t(y * kSize + x)]) continue;
            uint32_t word;
            // The format is a 32-bit word in native byte order, so the channels are taken by
            // shifts from the copied word and not byte by byte.
            std::memcpy(&word, expected + y * stride + x * 4, 4);
            // Read-back rows run bottom first.
            const uint8_t* got = &drawn[size_t((kSize - 1 - y) * kSize + x) * 4];
            const int want[3] = {int(word >> 16) & 255, int(word >> 8) & 255, int(word) & 255};
            // One step of difference is allowed for rounding in the conversion to bytes.
            for (int channel = 0; channel < 3; ++channel)
                ASSERT_LE(std::abs(int(got[channel]) - want[channel]), 1)
                    << "pixel " << x << ", " << y << " channel " << channel;
            ++compared;
            // The top byte of this format is unused and is masked off.
            if (word & 0xFFFFFF) ++coloured;
        }
    EXPECT_GT(compared, kSize * kSize / 2);
    // Guards against a match of black with black. The square alone supplies 30 * 30 - 10 * 10 =
    // 800 pixels with sides on whole pixels, so a missing layer in either picture does not go
    // unnoticed.
    EXPECT_GT(coloured, 600);
    cairo_destroy(cr);
    cairo_surface_destroy(picture);
}

// The software rasterizer's frame of the fill layers (four sub-pixels a pixel), ARGB
// words, rows top first.
std::vector<uint32_t> meshDrawSoftwareFrame(const std::vector<MeshDrawLayer>& layers, int size) {
    // The rasterizer's working state is local, so each frame starts clean. The edges of all layers
    // are collected first and painted together by the flush.
    render::RasterGlobals globals;
    render::RasterThreadSlots slots;
    render::testing::PaintCanvas canvas(size, size, render::Canvas::kAlpha32);
    canvas.fill32(0xFF000000);
    render::RasterContext context(globals, slots);
    context.beginPaint(&canvas.canvas, nullptr, 4);
    context.readBackTarget = 1;
    context.resetEdges();
    std::vector<std::unique_ptr<render::testing::SolidShape>> shapes;
    // A pixel is 20 twips or four sub-pixels, so one sub-pixel is 5 twips: x 1250 becomes 250. All
    // layer coordinates are multiples of 5, so the division loses nothing.
    auto sub = [](int32_t x, int32_t y) { return Zunder::SPOINT{x / 5, y / 5}; };  // twips to quarter pixels
    for (const MeshDrawLayer& layer : layers) {
        // The layer's width is not looked at here: every layer becomes an even-odd fill.
        auto shape = std::make_unique<render::testing::SolidShape>(layer.color, render::REdge::kEvenOdd);
        for (const MeshDrawSubpath& subpath : layer.subpaths) {
            Zunder::SPOINT at = sub(subpath.x, subpath.y);
            for (const MeshDrawSegment& s : subpath.segments) {
                const Zunder::SPOINT to = sub(s.x, s.y);
                if (s.curve)
                    shape->builder.addCurve(at, sub(s.cx, s.cy), to);
                else
                    shape->builder.addLine(at, to);
                // Segments hold no start point, so the end is carried forward.
                at = to;
            }
        }
        shape->addTo(context);
        // The vector keeps the shapes alive until after the flush.
        shapes.push_back(std::move(shape));
    }
    context.flush();
    std::vector<uint32_t> frame(size_t(size) * size);
    // Alpha is forced to full so that whole words compare equal with the layer colours and with
    // opaque black.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) frame[size_t(y * size + x)] = canvas.pixel32(x, y) | 0xFF000000;
    return frame;
}

TEST(ShapeMeshDrawOnMesa, FillsMatchTheSoftwareFrameWhereItsCoverageIsWhole) {
    constexpr int kSize = 64;
    gputest::MesaDrawWorld world(kSize, kSize);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    world.drawContext->setCoordinateScale(20);
    world.gl().glClearColor(0, 0, 0, 1);
    world.gl().glClear(GL_COLOR_BUFFER_BIT);
    std::vector<MeshDrawLayer> layers = meshDrawLayers();
    // The software frame would fill the stroke's outline instead of stroking it, so that layer
    // must go from both sides.
    layers.pop_back();  // the fills only
    gputest::WrittenShapeBody body(meshDrawShape(layers));
    auto group = body.read();
    ASSERT_TRUE(group);
    ASSERT_TRUE(group->draw(world.drawContext.get(), render::DrawState{}, nullptr));
    const std::vector<uint8_t> drawn = world.readPixels(0, 0, kSize, kSize);
    const std::vector<uint32_t> software = meshDrawSoftwareFrame(layers, kSize);
    int compared = 0, coloured = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Pixels of a pure layer or background colour are wholly covered (or not at
            // all) in the software frame; the others are its partial coverage.
            const uint32_t want = software[size_t(y * kSize + x)];
            // Without a mask, coverage is judged by colour: a half-covered red edge over black,
            // such as 0xFF800000, equals neither the background nor a layer and is passed over.
            bool whole = want == 0xFF000000u;
            for (const MeshDrawLayer& layer : layers) whole = whole || want == layer.color;
            if (!whole) continue;
            const uint8_t* got = &drawn[size_t((kSize - 1 - y) * kSize + x) * 4];
            const int expected[3] = {int(want >> 16) & 255, int(want >> 8) & 255, int(want) & 255};
            for (int channel = 0; channel < 3; ++channel)
                ASSERT_LE(std::abs(int(got[channel]) - expected[channel]), 1)
                    << "pixel " << x << ", " << y << " channel " << channel;
            ++compared;
            if (want != 0xFF000000u) ++coloured;
        }
    EXPECT_GT(compared, kSize * kSize / 2);
    // Demands a fair share of painted pixels. The square with its hole would provide 800 by
    // itself, so two blank frames cannot pass as equal.
    EXPECT_GT(coloured, 400);
}

}  // namespace
