// The GPU tessellator's strokes against cairo stroking the same path: the mesh's stroke
// triangles and the per-draw caps and miters are moved the way the stroke program moves
// them (each normal taken to device space, normalised and scaled by the device half
// width), rasterized at pixel centres and compared with cairo's stroke, pixels within
// two of cairo's outline left out.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/tess/LinePath.h"
#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/ShapePathBuilder.h"
#include "render/gpu/tess/StrokeTessellation.h"
#include "render/gpu/tess/VertexBuild.h"
#include "tests/render/TessellatedOutline.h"

namespace render {
namespace {

using StrokeSegment = testing::TessellatedSegment;
using StrokeOutline = testing::TessellatedSubpath;

StrokeOutline strokePolyline(std::initializer_list<std::pair<int32_t, int32_t>> points, bool closed = false) {
    StrokeOutline outline{points.begin()->first, points.begin()->second, {}, closed};
    for (auto it = points.begin() + 1; it != points.end(); ++it)
        outline.segments.push_back({it->first, it->second});
    return outline;
}

std::unique_ptr<ShapeMesh> strokedMesh(const StrokeOutline& outline) {
    ShapePathBuilder builder;
    builder.begin(0, 1);
    builder.setLine(1);
    testing::drawTessellatedSubpath(builder, outline);
    return builder.end();
}

StrokeMatrix strokeInverse(const StrokeMatrix& m) {
    const float det = m.a * m.d - m.b * m.c;
    return {m.d / det, -m.b / det, -m.c / det, m.a / det};
}

// Where the stroke program puts a vertex: the point through the matrix, moved by its
// normal in device space (the inverse transpose), normalised, times the half width.
struct StrokeDevicePoint {
    double x, y;
};

StrokeDevicePoint strokeDevicePosition(const StrokeMatrix& m, const StrokeMatrix& inverse, float px, float py,
                                       float nx, float ny, double halfWidth) {
    StrokeDevicePoint p{double(m.a) * px + double(m.c) * py, double(m.b) * px + double(m.d) * py};
    if (nx == 0 && ny == 0) return p;
    double dx = double(inverse.a) * nx + double(inverse.b) * ny,
           dy = double(inverse.c) * nx + double(inverse.d) * ny;
    double length = std::hypot(dx, dy);
    return {p.x + dx / length * halfWidth, p.y + dy / length * halfWidth};
}

// A coverage grid of device pixels; a pixel is covered when its centre is.
struct StrokeCoverage {
    StrokeCoverage(int32_t originX, int32_t originY, int32_t width, int32_t height)
        : originX(originX),
          originY(originY),
          width(width),
          height(height),
          covered(size_t(width) * height, 0) {}

    void addTriangle(StrokeDevicePoint a, StrokeDevicePoint b, StrokeDevicePoint c) {
        auto side = [](StrokeDevicePoint p, StrokeDevicePoint q, double x, double y) {
            return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
        };
        double area = side(a, b, c.x, c.y);
        if (area == 0) return;
        int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))) - originX - 1);
        int x1 = std::min(width - 1, int(std::ceil(std::max({a.x, b.x, c.x}))) - originX + 1);
        int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))) - originY - 1);
        int y1 = std::min(height - 1, int(std::ceil(std::max({a.y, b.y, c.y}))) - originY + 1);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                double px = originX + x + 0.5, py = originY + y + 0.5;
                double d1 = side(a, b, px, py) * area, d2 = side(b, c, px, py) * area,
                       d3 = side(c, a, px, py) * area;
                if (d1 >= 0 && d2 >= 0 && d3 >= 0) covered[size_t(y) * width + x] = 1;
            }
        }
    }
    bool at(int x, int y) const { return covered[size_t(y) * width + x] != 0; }

    int32_t originX, originY, width, height;
    std::vector<uint8_t> covered;
};

// A miter cut flat across its bisector: the joint, the outward bisector and the cut's
// distance from the joint, in device units.
struct StrokeMiterCut {
    double x = 0, y = 0, bisectorX = 0, bisectorY = 0, distance = 0;
};

// cairo's stroke of the same path in device space, at pixel centres.
class StrokeCairoReference {
public:
    StrokeCairoReference(const StrokeOutline& outline, const StrokeMatrix& m, const StrokeParameters& stroke,
                         double halfWidth, const StrokeCoverage& grid, double miterLimit)
        : m_width(grid.width),
          m_height(grid.height),
          m_surface(cairo_image_surface_create(CAIRO_FORMAT_A8, grid.width, grid.height)) {
        cairo_t* cr = cairo_create(m_surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_translate(cr, -grid.originX, -grid.originY);
        auto device = [&m](double x, double y) {
            return StrokeDevicePoint{m.a * x + m.c * y, m.b * x + m.d * y};
        };
        StrokeDevicePoint at = device(outline.x, outline.y);
        cairo_move_to(cr, at.x, at.y);
        double lastX = outline.x, lastY = outline.y;
        for (const StrokeSegment& s : outline.segments) {
            StrokeDevicePoint to = device(s.x, s.y);
            if (s.curve) {
                StrokeDevicePoint c1 =
                    device(lastX + 2.0 / 3 * (s.cx - lastX), lastY + 2.0 / 3 * (s.cy - lastY));
                StrokeDevicePoint c2 = device(s.x + 2.0 / 3 * (s.cx - s.x), s.y + 2.0 / 3 * (s.cy - s.y));
                cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, to.x, to.y);
            } else {
                cairo_line_to(cr, to.x, to.y);
            }
            lastX = s.x, lastY = s.y;
        }
        if (outline.closed) cairo_close_path(cr);
        cairo_set_line_width(cr, 2 * halfWidth);
        // A stroke's two ends take one cap style in cairo; the cases use one style.
        cairo_set_line_cap(cr, stroke.startCap == StrokeCap::Round    ? CAIRO_LINE_CAP_ROUND
                               : stroke.startCap == StrokeCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                      : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, stroke.join == StrokeJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                : stroke.join == StrokeJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                   : CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr, miterLimit);
        cairo_stroke(cr);
        cairo_destroy(cr);
        cairo_surface_flush(m_surface);
    }
    ~StrokeCairoReference() { cairo_surface_destroy(m_surface); }
    StrokeCairoReference(const StrokeCairoReference&) = delete;
    StrokeCairoReference& operator=(const StrokeCairoReference&) = delete;

    bool at(int x, int y) const {
        x = std::clamp(x, 0, m_width - 1);
        y = std::clamp(y, 0, m_height - 1);
        return cairo_image_surface_get_data(
                   m_surface)[size_t(y) * cairo_image_surface_get_stride(m_surface) + x] > 127;
    }

private:
    int m_width, m_height;
    cairo_surface_t* m_surface;
};

struct TessellatedStrokeCase {
    const char* name;
    StrokeOutline outline;
    StrokeParameters stroke;
    StrokeMatrix matrix;
    // Set for a miter cut at its limit, which cairo turns into a bevel instead.
    bool cut = false;
    StrokeMiterCut miterCut{};
};

StrokeParameters strokeStyle(float width, StrokeCap cap, StrokeJoin join, float miterLimit = 4) {
    StrokeParameters stroke;
    stroke.width = width;
    stroke.startCap = stroke.endCap = cap;
    stroke.join = join;
    stroke.miterLimit = miterLimit;
    return stroke;
}

std::vector<TessellatedStrokeCase> tessellatedStrokeCases() {
    const StrokeOutline bent = strokePolyline({{100, 100}, {500, 100}, {300, 400}});
    const StrokeOutline corner = strokePolyline({{100, 100}, {500, 100}, {500, 450}});
    const StrokeOutline turnBack = strokePolyline({{100, 200}, {500, 200}, {200, 200}});
    const StrokeOutline square = strokePolyline({{100, 100}, {500, 100}, {500, 500}, {100, 500}}, true);
    const StrokeOutline sharp = strokePolyline({{100, 100}, {500, 300}, {100, 450}});
    StrokeOutline arc{100, 400, {{500, 400, true, 300, -100}}};
    StrokeOutline wave{100, 300, {{300, 300, true, 200, 50}, {500, 300, true, 400, 550}}};
    const StrokeMatrix identity;
    const double root2 = std::sqrt(0.5);
    std::vector<TessellatedStrokeCase> cases = {
        {"no caps, bevel", bent, strokeStyle(60, StrokeCap::None, StrokeJoin::Bevel), identity},
        {"round caps and joins", bent, strokeStyle(60, StrokeCap::Round, StrokeJoin::Round), identity},
        {"square caps, full miter", corner, strokeStyle(60, StrokeCap::Square, StrokeJoin::Miter, 4),
         identity},
        // A 90° corner has the miter ratio √2: with a limit of 1 it is cut at the half
        // width from the joint.
        {"miter cut at the limit",
         corner,
         strokeStyle(60, StrokeCap::None, StrokeJoin::Miter, 1),
         identity,
         true,
         {500, 100, root2, -root2, 30}},
        {"turning back, round join", turnBack, strokeStyle(60, StrokeCap::None, StrokeJoin::Round), identity},
        {"turning back, bevel join", turnBack, strokeStyle(60, StrokeCap::None, StrokeJoin::Bevel), identity},
        {"turning back, miter join", turnBack, strokeStyle(60, StrokeCap::None, StrokeJoin::Miter), identity},
        {"closed square, miter", square, strokeStyle(80, StrokeCap::Round, StrokeJoin::Miter, 2), identity},
        {"closed square, round", square, strokeStyle(80, StrokeCap::Square, StrokeJoin::Round), identity},
        {"sharp round join", sharp, strokeStyle(70, StrokeCap::Round, StrokeJoin::Round), identity},
        {"curve, round caps", arc, strokeStyle(80, StrokeCap::Round, StrokeJoin::Round), identity},
        {"wave of two curves, square caps", wave, strokeStyle(50, StrokeCap::Square, StrokeJoin::Bevel),
         identity},
        {"stretched, square caps and miter",
         corner,
         strokeStyle(60, StrokeCap::Square, StrokeJoin::Miter, 4),
         {1.5f, 0, 0, 0.75f}},
        {"sheared, square caps and miter",
         bent,
         strokeStyle(40, StrokeCap::Square, StrokeJoin::Miter, 10),
         {1.2f, 0.3f, -0.2f, 0.9f}},
    };
    return cases;
}

// Every pixel clear of cairo's outline is covered by the tessellated stroke exactly when
// cairo covers it.
TEST(StrokeTessellation, StrokesCoverWhatCairoStrokes) {
    constexpr int32_t kSquaredTolerance = 1;
    for (const TessellatedStrokeCase& c : tessellatedStrokeCases()) {
        SCOPED_TRACE(c.name);
        auto mesh = strokedMesh(c.outline);
        ASSERT_TRUE(buildVertices(*mesh, kSquaredTolerance));
        LinePath& path = *mesh->linePaths.at(1);
        buildStroke(path, c.stroke, true, false, kSquaredTolerance);
        ASSERT_FALSE(path.triangleIndices.empty());

        const StrokeMatrix inverse = strokeInverse(c.matrix);
        const float widthScale = strokeWidthScale(c.stroke.scaleMode, c.matrix, 1);
        const double halfWidth = std::max(c.stroke.width * 0.5 * widthScale, 0.5);
        std::vector<float> partVertices, partNormals;
        std::vector<uint16_t> partIndices;
        buildDeviceCapsAndMiters(path, c.stroke, c.matrix, inverse, partVertices, partNormals, partIndices,
                                 widthScale);

        StrokeCoverage grid(-200, -300, 1100, 1000);
        auto rasterize = [&](const std::vector<float>& vertices, const std::vector<float>& normals,
                             const std::vector<uint16_t>& indices) {
            auto at = [&](uint16_t i) {
                return strokeDevicePosition(c.matrix, inverse, vertices.at(2 * i), vertices.at(2 * i + 1),
                                            normals.at(2 * i), normals.at(2 * i + 1), halfWidth);
            };
            for (size_t i = 0; i + 3 <= indices.size(); i += 3)
                grid.addTriangle(at(indices[i]), at(indices[i + 1]), at(indices[i + 2]));
        };
        rasterize(mesh->vertices, mesh->normals, path.triangleIndices);
        rasterize(partVertices, partNormals, partIndices);

        StrokeCairoReference reference(c.outline, c.matrix, c.stroke, halfWidth, grid,
                                       c.cut ? 100 : c.stroke.miterLimit);
        std::unique_ptr<StrokeCairoReference> bevel;
        if (c.cut) {
            StrokeParameters bevelled = c.stroke;
            bevelled.join = StrokeJoin::Bevel;
            bevel = std::make_unique<StrokeCairoReference>(c.outline, c.matrix, bevelled, halfWidth, grid, 1);
        }
        auto cairoCovers = [&](int x, int y) {
            if (!c.cut) return reference.at(x, y);
            if (bevel->at(x, y)) return true;
            double along = (grid.originX + x + 0.5 - c.miterCut.x) * c.miterCut.bisectorX +
                           (grid.originY + y + 0.5 - c.miterCut.y) * c.miterCut.bisectorY;
            return reference.at(x, y) && along <= c.miterCut.distance;
        };
        std::vector<uint8_t> expected(grid.covered.size());
        for (int y = 0; y < grid.height; ++y)
            for (int x = 0; x < grid.width; ++x) expected[size_t(y) * grid.width + x] = cairoCovers(x, y);
        int checked = 0, covered = 0;
        for (int y = 2; y + 2 < grid.height; ++y) {
            for (int x = 2; x + 2 < grid.width; ++x) {
                const bool inside = expected[size_t(y) * grid.width + x] != 0;
                bool clear = true;
                for (int dy = -2; dy <= 2 && clear; ++dy)
                    for (int dx = -2; dx <= 2 && clear; ++dx)
                        clear = (expected[size_t(y + dy) * grid.width + x + dx] != 0) == inside;
                if (!clear) continue;
                ++checked;
                covered += inside;
                ASSERT_EQ(grid.at(x, y), inside)
                    << "at device " << grid.originX + x << ", " << grid.originY + y;
            }
        }
        EXPECT_GT(covered, 5000);
        EXPECT_GT(checked, 900000);
    }
}

// A straight two-point stroke is a strip of two triangles; each round cap is a triangle
// and two quarter arcs of 2^k - 1 triangles, k the quarterings of the half width over
// the tolerance's square root.
TEST(StrokeTessellation, RoundCapsAreSubdividedByTheTolerance) {
    struct Case {
        float width;
        int32_t squaredTolerance;
        int levels;
    };
    for (auto [width, tolerance, levels] :
         {Case{200, 4, 3}, Case{200, 1, 4}, Case{4, 4, 0}, Case{2000, 1, 5}}) {
        auto mesh = strokedMesh(strokePolyline({{0, 0}, {1000, 0}}));
        ASSERT_TRUE(buildVertices(*mesh, tolerance));
        const size_t built = mesh->vertexCount();
        LinePath& path = *mesh->linePaths.at(1);
        buildStroke(path, strokeStyle(width, StrokeCap::Round, StrokeJoin::Round), true, false, tolerance);
        const size_t capTriangles = 1 + 2 * ((size_t{1} << levels) - 1);
        EXPECT_EQ(path.triangleIndices.size(), 3 * (2 + 2 * capTriangles)) << width << " " << tolerance;
        // Each cap's triangles but the first add one vertex each; the first adds three.
        EXPECT_EQ(mesh->vertexCount(), built + 2 * (capTriangles + 2)) << width << " " << tolerance;
        EXPECT_EQ(mesh->normals.size(), mesh->vertices.size());
        EXPECT_TRUE(path.hairlineIndices.empty());
    }
}

TEST(StrokeTessellation, HairlinesAreLinesAlongThePathOnly) {
    auto mesh = strokedMesh(strokePolyline({{0, 0}, {400, 0}, {400, 300}, {0, 300}}));
    ASSERT_TRUE(buildVertices(*mesh, 16));
    const size_t built = mesh->vertexCount();
    LinePath& path = *mesh->linePaths.at(1);
    const StrokeParameters stroke = strokeStyle(0, StrokeCap::Round, StrokeJoin::Round);
    buildStroke(path, stroke, true, true, 16);
    EXPECT_EQ(mesh->vertexCount(), built) << "no caps or joins";
    EXPECT_TRUE(path.triangleIndices.empty());
    ASSERT_EQ(path.hairlineIndices.size(), 6u);
    for (size_t i = 0; i < 6; i += 2) {
        const ShapeEdge& edge = mesh->edges[path.edges[i / 2]];
        EXPECT_EQ(path.hairlineIndices[i], edge.firstVertex);
        EXPECT_EQ(path.hairlineIndices[i + 1], edge.firstVertex + 1);
    }

    // Without the rebuild flag a filled list is kept; the triangle list is built once.
    buildStroke(path, stroke, false, true, 16);
    EXPECT_EQ(path.hairlineIndices.size(), 6u);
    buildStroke(path, stroke, false, false, 16);
    const size_t triangles = path.triangleIndices.size(), vertices = mesh->vertexCount();
    EXPECT_GT(triangles, 0u);
    buildStroke(path, stroke, false, false, 16);
    EXPECT_EQ(path.triangleIndices.size(), triangles);
    EXPECT_EQ(mesh->vertexCount(), vertices);
    EXPECT_EQ(path.hairlineIndices.size(), 6u);
}

// The device width of a stroke under each scale mode, and the hairline test at two
// coordinate units: width 0 is a hairline at every scale, and without scaling the
// device width is width × q / 20 whatever the matrix.
TEST(StrokeTessellation, ScaleModesSetTheDeviceWidth) {
    struct Case {
        StrokeScaleMode mode;
        StrokeMatrix matrix;
        float coordinateScale;
        float width;
        float deviceWidth;
        bool hairline;
    };
    const StrokeMatrix twipsToPixels{0.05f, 0, 0, 0.05f};
    const StrokeMatrix stretched{4, 0, 0, 1};
    const Case cases[] = {
        {StrokeScaleMode::Normal, twipsToPixels, 1, 20, 1, true},
        {StrokeScaleMode::Normal, twipsToPixels, 1, 60, 3, false},
        {StrokeScaleMode::Normal, {1000, 0, 0, 1000}, 1, 0, 0, true},
        {StrokeScaleMode::Normal, stretched, 1, 20, 20 * std::hypot(4.0f, 1.0f) * 0.70710677f, false},
        {StrokeScaleMode::Horizontal, stretched, 1, 20, 80, false},
        {StrokeScaleMode::Vertical, stretched, 1, 20, 20, false},
        {StrokeScaleMode::Vertical, {0.05f, 0, 0, 0.05f}, 2, 60, 3, true},
        {StrokeScaleMode::None, {100, 0, 0, 100}, 1, 20, 1, true},
        {StrokeScaleMode::None, {0.001f, 0, 0, 0.001f}, 2, 400, 40, false},
    };
    for (const Case& c : cases) {
        const float scale = strokeWidthScale(c.mode, c.matrix, c.coordinateScale);
        EXPECT_NEAR(scale * c.width, c.deviceWidth, 1e-4f * std::max(1.0f, c.deviceWidth)) << int(c.mode);
        EXPECT_EQ(isHairline(scale, c.width, c.coordinateScale), c.hairline) << int(c.mode) << " " << c.width;
    }
}

}  // namespace
}  // namespace render
