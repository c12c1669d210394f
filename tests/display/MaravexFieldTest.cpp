// The distance-field glyph engine against distances computed here by brute force: a
// square, a circle made of quadratic arcs and glyphs of Debian fonts, each sample's
// signed distance to the exact outline (curves sampled densely) with the non-zero
// winding rule deciding the sign.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory/SystemAlloc.h"
#include "tests/display/FreeTypeOutlines.h"
#include "tests/display/MaravexGlyphFixtures.h"
#include "text/classic/maravex/Maravex.h"

namespace {

using namespace textclassic;

// An outline under construction, in font units with y downwards.
struct FieldOutline {
    std::vector<OutlineCommand> commands;
    GlyphOutline outline;
    uint32_t contours = 0;

    void moveTo(float x, float y) {
        commands.push_back({kOutlineMoveTo, x, y, 0, 0});
        contours++;
    }
    void lineTo(float x, float y) { commands.push_back({kOutlineLineTo, x, y, 0, 0}); }
    void curveTo(float cx, float cy, float x, float y) {
        commands.push_back({kOutlineCurveTo, x, y, cx, cy});
    }
    // The box is that of the points unless given.
    GlyphOutline& finish(uint32_t type = kFilledGlyph, float strokeWidth = 0) {
        outline = GlyphOutline();
        outline.type = type;
        outline.strokeWidth = strokeWidth;
        outline.commandCount = uint32_t(commands.size());
        outline.commands = commands.data();
        outline.contourCount = contours;
        if (!commands.empty()) {
            outline.xMin = outline.xMax = commands[0].x;
            outline.yMin = outline.yMax = commands[0].y;
        }
        for (const OutlineCommand& c : commands) {
            outline.xMin = std::min(outline.xMin, c.x);
            outline.xMax = std::max(outline.xMax, c.x);
            outline.yMin = std::min(outline.yMin, c.y);
            outline.yMax = std::max(outline.yMax, c.y);
        }
        return outline;
    }
};

using FieldGlyph = maravextest::OwnedImplicitGlyph;

struct FieldSegment {
    double x0, y0, x1, y1;
};

// The outline in grid pixels (the unit square spans `side` pixels) as short segments.
std::vector<FieldSegment> fieldSegments(const ImplicitGlyph& glyph, double side) {
    std::vector<FieldSegment> segments;
    const OutlineCommand* c = glyph.commands();
    double cx = 0, cy = 0;
    for (uint32_t n = 0; n < glyph.commandCount; n++) {
        double x = c[n].x * side, y = c[n].y * side;
        if (c[n].type == kOutlineMoveTo) {
        } else if (c[n].type == kOutlineLineTo) {
            segments.push_back({cx, cy, x, y});
        } else {
            double kx = c[n].cx * side, ky = c[n].cy * side, px = cx, py = cy;
            for (int k = 1; k <= 48; k++) {
                double t = k / 48.0, u = 1 - t;
                double qx = u * u * cx + 2 * t * u * kx + t * t * x,
                       qy = u * u * cy + 2 * t * u * ky + t * t * y;
                segments.push_back({px, py, qx, qy});
                px = qx;
                py = qy;
            }
        }
        cx = x;
        cy = y;
    }
    return segments;
}

double fieldSignedDistance(const std::vector<FieldSegment>& segments, double px, double py) {
    double best = 1e30;
    int winding = 0;
    for (const FieldSegment& s : segments) {
        double dx = s.x1 - s.x0, dy = s.y1 - s.y0, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(px - (s.x0 + t * dx), py - (s.y0 + t * dy)));
        if ((s.y0 <= py) != (s.y1 <= py)) {
            double xc = s.x0 + (py - s.y0) * dx / dy;
            if (xc < px) winding += s.y1 > s.y0 ? 1 : -1;
        }
    }
    return winding != 0 ? best : -best;
}

// Every sample well within the radius holds the exact signed distance; every other
// sample has the right sign and holds the far value or the distance to some part of the
// outline, never less than the exact one.
void expectFieldMatches(const ImplicitGlyph& glyph, uint32_t size, float radius, double tolerance,
                        const std::string& what) {
    std::vector<float> grid(size_t(size) * size);
    Maravex::renderDistanceGrid(nullptr, &glyph, grid.data(), size, size, radius);
    const std::vector<FieldSegment> segments = fieldSegments(glyph, size);
    int checked = 0, mismatches = 0;
    for (uint32_t j = 0; j < size; j++) {
        for (uint32_t i = 0; i < size; i++) {
            double exact = fieldSignedDistance(segments, i, j);
            float got = grid[size_t(j) * size + i];
            bool near = std::fabs(exact) < radius - 1.0;
            bool ok = near ? std::fabs(got - exact) <= tolerance
                           : ((got > 0) == (exact > 0) && std::fabs(got) >= std::fabs(exact) - tolerance);
            if (near) checked++;
            if (!ok && mismatches++ < 5)
                ADD_FAILURE() << what << " sample (" << i << ", " << j << "): " << got << " exact " << exact;
        }
    }
    EXPECT_EQ(mismatches, 0) << what;
    EXPECT_GT(checked, int(size) * 4) << what << ": too few samples near the outline";
}

TEST(MaravexField, SquareHoldsExactDistancesNearItsEdges) {
    FieldOutline square;
    square.moveTo(0, 0);
    square.lineTo(1000, 0);
    square.lineTo(1000, 1000);
    square.lineTo(0, 1000);
    square.lineTo(0, 0);
    FieldGlyph glyph(square.finish());
    expectFieldMatches(*glyph.glyph, 70, 6.0f, 1e-3, "square");

    // The centre of the square is 25 px inside; the grid's corner sample is outside.
    std::vector<float> grid(70 * 70);
    Maravex::renderDistanceGrid(nullptr, glyph.glyph, grid.data(), 70, 70, 6.0f);
    EXPECT_EQ(grid[35 * 70 + 35], 1000.0f);
    EXPECT_EQ(grid[0], -1000.0f);
    // The edge runs through x = 10: samples at 8, 10 and 13 are 2 outside, on it, 3 inside.
    EXPECT_NEAR(grid[35 * 70 + 8], -2.0f, 1e-4);
    EXPECT_NEAR(grid[35 * 70 + 10], 0.0f, 1e-4);
    EXPECT_NEAR(grid[35 * 70 + 13], 3.0f, 1e-4);
}

TEST(MaravexField, TiltedSquareAndCircleOfArcsMatchBruteForce) {
    FieldOutline diamond;  // reversed winding still counts as inside under the non-zero rule
    diamond.moveTo(500, 0);
    diamond.lineTo(0, 500);
    diamond.lineTo(500, 1000);
    diamond.lineTo(1000, 500);
    diamond.lineTo(500, 0);
    FieldGlyph tilted(diamond.finish());
    expectFieldMatches(*tilted.glyph, 64, 5.0f, 1e-3, "diamond");

    FieldOutline circle;
    const double pi = 3.14159265358979;
    const int arcs = 8;
    const double r = 500, half = pi / arcs, control = r / std::cos(half);
    circle.moveTo(float(r), 0);
    for (int k = 0; k < arcs; k++) {
        double mid = (2 * k + 1) * half, end = (2 * k + 2) * half;
        circle.curveTo(float(control * std::cos(mid)), float(control * std::sin(mid)),
                       float(r * std::cos(end)), float(r * std::sin(end)));
    }
    FieldGlyph round(circle.finish());
    // Flattening keeps lines within a small fraction of a pixel of the arcs.
    expectFieldMatches(*round.glyph, 64, 5.0f, 0.12, "circle");
}

TEST(MaravexField, DebianGlyphsWithCountersMatchBruteForce) {
    struct Case {
        const char* path;
        char code;
    };
    for (const Case& c : {Case{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 'B'},
                          Case{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 'g'},
                          Case{"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", '8'},
                          Case{"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 'Q'}}) {
        coreplayer::fonttest::FreeTypeFace face(c.path);
        ASSERT_NE(face.face, nullptr) << c.path;
        ASSERT_EQ(FT_Load_Char(face.face, FT_ULong(c.code), FT_LOAD_NO_SCALE), 0);
        FieldOutline shape;
        for (const auto& e : coreplayer::fonttest::freeTypeElements(face.face->glyph->outline)) {
            const FT_Vector& end = e.points.back();
            if (e.type == coreplayer::kPathMove) shape.moveTo(float(end.x), -float(end.y));
            if (e.type == coreplayer::kPathLine) shape.lineTo(float(end.x), -float(end.y));
            if (e.type == coreplayer::kPathQuad)
                shape.curveTo(float(e.points[0].x), -float(e.points[0].y), float(end.x), -float(end.y));
        }
        GlyphOutline& outline = shape.finish();
        outline.unitsPerEm = float(face.face->units_per_EM);
        outline.code = uint32_t(c.code);
        FieldGlyph glyph(outline);
        expectFieldMatches(*glyph.glyph, 96, 4.0f, 0.12, std::string(c.path) + " " + c.code);
    }
}

TEST(MaravexField, StrokeGlyphFieldIsHalfTheWidthOnItsCentreLine) {
    FieldOutline line;
    line.moveTo(0, 500);
    line.lineTo(1000, 500);
    GlyphOutline& outline = line.finish(kStrokeGlyph, 100);
    outline.yMin = 500;
    outline.yMax = 500;
    FieldGlyph glyph(outline);
    const uint32_t size = 88;
    std::vector<float> grid(size * size);
    Maravex::renderDistanceGrid(nullptr, glyph.glyph, grid.data(), size, size, 4.0f);
    // The box with the stroke is 1100 units wide; the unit square is 1540 units.
    const float unitsPerPixel = 1540.0f / size, half = 50 / unitsPerPixel;
    const uint32_t centreRow = size / 2;
    EXPECT_NEAR(grid[centreRow * size + size / 2], half, 1e-4);
    EXPECT_NEAR(grid[(centreRow + 3) * size + size / 2], half - 3, 1e-4);
    // Past the end of the line the stroke is round: distance to the end point.
    const float endColumn = (220 + 50 + 1000) / unitsPerPixel;
    const uint32_t beyond = uint32_t(std::ceil(endColumn)) + 1;
    EXPECT_NEAR(grid[centreRow * size + beyond], half - (beyond - endColumn), 1e-3);
}

TEST(MaravexField, NullAndUntaggedGlyphsGiveZeroGrids) {
    std::vector<float> grid(16, 5.0f);
    Maravex::renderDistanceGrid(nullptr, nullptr, grid.data(), 4, 4, 2.0f);
    for (float v : grid) EXPECT_EQ(v, 0.0f);
    ImplicitGlyph untagged;
    std::fill(grid.begin(), grid.end(), 5.0f);
    Maravex::renderDistanceGrid(nullptr, &untagged, grid.data(), 4, 4, 2.0f);
    for (float v : grid) EXPECT_EQ(v, 0.0f);
}

}  // namespace
