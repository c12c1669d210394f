// Automatic grid fitting of the distance-field glyph engine: stems of filled outlines
// land on pixel boundaries with their widths kept or thickened, neighbouring stems share
// rows, stroke glyphs snap their centre lines and round their width, hostile outlines
// come through cleanly, and fitted images keep the ink of unfitted ones.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/memory/SystemAlloc.h"
#include "tests/display/FreeTypeOutlines.h"
#include "tests/display/MaravexGlyphFixtures.h"
#include "text/classic/maravex/Maravex.h"

namespace {

using namespace textclassic;

// A rectangle in image pixels, drawn clockwise on screen (y down) from `start`: 0 the
// top-left corner, 3 the bottom-left one.
std::vector<OutlineCommand> gridFitRectangle(float x0, float y0, float x1, float y1, int start = 0) {
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    std::vector<OutlineCommand> commands;
    for (int k = 0; k <= 4; k++) {
        const float* c = corners[(start + k) % 4];
        commands.push_back({k == 0 ? kOutlineMoveTo : kOutlineLineTo, c[0], c[1], 0, 0});
    }
    return commands;
}

float gridFitFraction(float v) {
    return v - std::floor(v);
}

int gridFitRun(std::vector<OutlineCommand>& commands, float q) {
    return Maravex::fitOutlineStems(nullptr, commands.data(), uint32_t(commands.size()), q);
}

}  // namespace

TEST(MaravexGridFit, HorizontalStemsLandOnPixelBoundariesAndThinOnesThicken) {
    struct Case {
        float top, bottom, q;
        float fittedTop, fittedBottom;
    };
    // t = q/16 − 0.875 limited to 0..1 blends the 0.5 floor of thin stems towards 1.
    for (const Case& c : {Case{3.3f, 5.3f, 30, 3.5f, 5.5f}, Case{3.7f, 5.2f, 30, 3.5f, 5.0f},
                          Case{3.3f, 3.7f, 30, 3.5f, 4.5f}, Case{3.3f, 3.7f, 14, 3.5f, 4.0f},
                          Case{3.3f, 3.7f, 22, 3.5f, 4.25f}, Case{3.3f, 3.45f, 30, 3.5f, 4.5f},
                          // Farther apart than 0.099990845 × q: no stem, nothing moves.
                          Case{3.3f, 6.4f, 30, 3.3f, 6.4f}, Case{3.3f, 4.8f, 14, 3.3f, 4.8f}}) {
        auto bar = gridFitRectangle(2.2f, c.top, 20.6f, c.bottom);
        ASSERT_EQ(gridFitRun(bar, c.q), 1);
        const std::string what =
            std::to_string(c.top) + ".." + std::to_string(c.bottom) + " q " + std::to_string(c.q);
        EXPECT_NEAR(bar[0].y, c.fittedTop, 1e-5) << what;
        EXPECT_NEAR(bar[1].y, c.fittedTop, 1e-5) << what;
        EXPECT_NEAR(bar[2].y, c.fittedBottom, 1e-5) << what;
        EXPECT_NEAR(bar[3].y, c.fittedBottom, 1e-5) << what;
        // The closing command follows the first point; this bar has no vertical stem.
        EXPECT_EQ(bar[4].y, bar[0].y) << what;
        EXPECT_EQ(bar[0].x, 2.2f) << what;
        EXPECT_EQ(bar[1].x, 20.6f) << what;
    }
}

TEST(MaravexGridFit, VerticalStemsLandOnPixelBoundaries) {
    // Drawn from the bottom-left corner so that the contour's unexamined closing edge is
    // the bottom one and both sides of the bar are seen.
    auto bar = gridFitRectangle(4.2f, 1.6f, 5.0f, 19.3f, 3);
    ASSERT_EQ(gridFitRun(bar, 30), 1);
    for (int n = 0; n < 5; n++) {
        const bool left = n != 2 && n != 3;
        EXPECT_NEAR(bar[size_t(n)].x, left ? 4.5f : 5.5f, 1e-5) << n;
    }
    EXPECT_EQ(bar[1].y, 1.6f);
    EXPECT_EQ(bar[3].y, 19.3f);
}

TEST(MaravexGridFit, NeighbouringStemsSettleTheirRowsTogether) {
    struct Case {
        float upper, lower;  // tops of two thin bars, one above the other
        float fittedUpper, fittedLower;
    };
    // Rows 3 and 4 would be adjacent: when the upper bar cannot move up (3.6 already
    // sits in the lower half of its row) the lower one joins its row; when it can (3.2),
    // it moves up a row and both keep their own.
    for (const Case& c : {Case{3.6f, 4.7f, 3.5f, 3.5f}, Case{3.2f, 4.7f, 2.5f, 4.5f},
                          // Far enough apart, each keeps its own row.
                          Case{3.6f, 8.7f, 3.5f, 8.5f}}) {
        auto commands = gridFitRectangle(2, c.upper, 12, c.upper + 0.3f);
        auto lower = gridFitRectangle(2, c.lower, 12, c.lower + 0.3f);
        commands.insert(commands.end(), lower.begin(), lower.end());
        ASSERT_EQ(gridFitRun(commands, 30), 1);
        EXPECT_NEAR(commands[0].y, c.fittedUpper, 1e-5) << c.upper << " " << c.lower;
        EXPECT_NEAR(commands[5].y, c.fittedLower, 1e-5) << c.upper << " " << c.lower;
        // Each bar becomes one pixel thick.
        EXPECT_NEAR(commands[2].y - commands[0].y, 1.0f, 1e-5);
        EXPECT_NEAR(commands[7].y - commands[5].y, 1.0f, 1e-5);
    }
}

TEST(MaravexGridFit, OutlinesWithoutStemsAndLonelyTouchesStayPut) {
    // A diamond and a circle of quadratic arcs have no straight edges along an axis.
    std::vector<OutlineCommand> diamond = {{kOutlineMoveTo, 10.3f, 2.1f, 0, 0},
                                           {kOutlineLineTo, 18.7f, 10.4f, 0, 0},
                                           {kOutlineLineTo, 10.3f, 18.9f, 0, 0},
                                           {kOutlineLineTo, 1.9f, 10.4f, 0, 0},
                                           {kOutlineLineTo, 10.3f, 2.1f, 0, 0}};
    std::vector<OutlineCommand> circle = {{kOutlineMoveTo, 20.2f, 10.1f, 0, 0},
                                          {kOutlineCurveTo, 10.1f, 20.2f, 20.2f, 20.2f},
                                          {kOutlineCurveTo, 0.3f, 10.1f, 0.3f, 20.2f},
                                          {kOutlineCurveTo, 10.1f, 0.3f, 0.3f, 0.3f},
                                          {kOutlineCurveTo, 20.2f, 10.1f, 20.2f, 0.3f}};
    for (std::vector<OutlineCommand>* shape : {&diamond, &circle}) {
        const std::vector<OutlineCommand> before = *shape;
        ASSERT_EQ(gridFitRun(*shape, 30), 1);
        EXPECT_EQ(std::memcmp(before.data(), shape->data(), before.size() * sizeof(OutlineCommand)), 0);
    }
    // A wedge: its top edge has no opposite edge to pair with, so nothing moves.
    std::vector<OutlineCommand> wedge = {{kOutlineMoveTo, 2.2f, 3.3f, 0, 0},
                                         {kOutlineLineTo, 12.2f, 3.3f, 0, 0},
                                         {kOutlineLineTo, 2.2f, 4.9f, 0, 0},
                                         {kOutlineLineTo, 2.2f, 3.3f, 0, 0}};
    const std::vector<OutlineCommand> before = wedge;
    ASSERT_EQ(gridFitRun(wedge, 30), 1);
    EXPECT_EQ(std::memcmp(before.data(), wedge.data(), before.size() * sizeof(OutlineCommand)), 0);
}

TEST(MaravexGridFit, UntouchedPointsFollowTheirStems) {
    // A bar with a notch hanging from its bottom edge: the notch's tip, between two
    // touched corners, moves with them.
    std::vector<OutlineCommand> notch = {{kOutlineMoveTo, 2, 3.3f, 0, 0},  {kOutlineLineTo, 12, 3.3f, 0, 0},
                                         {kOutlineLineTo, 12, 5.3f, 0, 0}, {kOutlineLineTo, 8, 5.3f, 0, 0},
                                         {kOutlineLineTo, 7, 6.3f, 0, 0},  {kOutlineLineTo, 6, 5.3f, 0, 0},
                                         {kOutlineLineTo, 2, 5.3f, 0, 0},  {kOutlineLineTo, 2, 3.3f, 0, 0}};
    ASSERT_EQ(gridFitRun(notch, 30), 1);
    EXPECT_NEAR(notch[0].y, 3.5f, 1e-5);
    EXPECT_NEAR(notch[3].y, 5.5f, 1e-5);
    EXPECT_NEAR(notch[5].y, 5.5f, 1e-5);
    // The notch's tip lies below both neighbours: it keeps its distance to the nearer one.
    EXPECT_NEAR(notch[4].y, 6.5f, 1e-5);
}

TEST(MaravexGridFit, UnusableAndHostileOutlines) {
    EXPECT_EQ(Maravex::fitOutlineStems(nullptr, nullptr, 4, 30), 0);
    auto bar = gridFitRectangle(2, 3.3f, 12, 5.3f);
    EXPECT_EQ(Maravex::fitOutlineStems(nullptr, bar.data(), 0, 30), 0);
    std::vector<OutlineCommand> lineFirst = {{kOutlineLineTo, 1, 1, 0, 0}, {kOutlineMoveTo, 2, 2, 0, 0}};
    EXPECT_EQ(gridFitRun(lineFirst, 30), 0);
    std::vector<OutlineCommand> loneMove = {{kOutlineMoveTo, 2, 2, 0, 0}};
    EXPECT_EQ(gridFitRun(loneMove, 30), 0);
    float width = 2;
    EXPECT_EQ(Maravex::fitStrokeGlyph(nullptr, nullptr, 3, &width, 0, 0, 9, 9), 0);
    EXPECT_EQ(Maravex::fitStrokeGlyph(nullptr, bar.data(), 0, &width, 0, 0, 9, 9), 0);

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float q;
        std::vector<OutlineCommand> commands;
    };
    std::vector<Case> cases = {
        {"NaN corner", 30, gridFitRectangle(2, 3.3f, 12, nan)},
        {"infinite corner", 30, gridFitRectangle(-inf, 3.3f, 12, 5.3f)},
        {"huge bar", 30, gridFitRectangle(1e30f, 1e30f, 1.0000001e30f, 1.0000001e30f)},
        {"NaN scale", nan, gridFitRectangle(2, 3.3f, 12, 5.3f)},
        {"huge scale", 1e38f, gridFitRectangle(2, 3.3f, 12, 5.3f)},
        {"all one point", 30, gridFitRectangle(4, 4, 4, 4)},
        {"moves only",
         30,
         {{kOutlineMoveTo, 1, 1, 0, 0}, {kOutlineMoveTo, 1, 1, 0, 0}, {kOutlineMoveTo, 3, 3, 0, 0}}},
        {"unclosed",
         30,
         {{kOutlineMoveTo, 2, 3.3f, 0, 0},
          {kOutlineLineTo, 12, 3.3f, 0, 0},
          {kOutlineLineTo, 12, 5.3f, 0, 0},
          {kOutlineLineTo, 2, 5.3f, 0, 0}}},
        {"unknown command type",
         30,
         {{kOutlineMoveTo, 2, 3.3f, 0, 0},
          {7, 12, 3.3f, 0, 0},
          {kOutlineLineTo, 12, 5.3f, 0, 0},
          {kOutlineLineTo, 2, 3.3f, 0, 0}}},
    };
    for (Case& c : cases) {
        std::vector<OutlineCommand> before = c.commands;
        int result = gridFitRun(c.commands, c.q);
        EXPECT_TRUE(result == 0 || result == 1) << c.what;
        // Points move by at most a few pixels; what was not finite stays as it was.
        for (size_t n = 0; n < before.size(); n++) {
            for (auto [was, now] :
                 {std::pair{before[n].x, c.commands[n].x}, std::pair{before[n].y, c.commands[n].y}}) {
                if (std::isfinite(was) && std::fabs(was) < 1e6f) {
                    EXPECT_LE(std::fabs(now - was), 2.0f) << c.what << " command " << n;
                } else if (!std::isfinite(was)) {
                    EXPECT_TRUE(std::isnan(was) ? std::isnan(now) : now == was) << c.what << " command " << n;
                }
            }
        }
    }
    // The unclosed contour's last corner is not taken for a repeat of its first point.
    EXPECT_NEAR(cases[7].commands[3].y, 5.5f, 1e-5);
    EXPECT_EQ(cases[7].commands[3].x, 2.0f);
}

TEST(MaravexGridFit, StrokeCentreLinesSnapAndTheWidthRounds) {
    struct Case {
        float width, rounded, shift;
    };
    // Odd widths keep centre lines on pixel centres; even ones move them to boundaries.
    for (const Case& c : {Case{1.5078f, 1, 0}, Case{1.5079f, 2, 0.5f}, Case{2.0f, 2, 0.5f}, Case{0.2f, 1, 0},
                          Case{3.4f, 3, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 1, 0}}) {
        // An "L": down from (3.3, 2.2) to (3.3, 10.1), then right to (9.6, 10.1), then a
        // slanted line whose end lies between the two segments' rows.
        std::vector<OutlineCommand> strokes = {{kOutlineMoveTo, 3.3f, 2.2f, 0, 0},
                                               {kOutlineLineTo, 3.3f, 10.1f, 0, 0},
                                               {kOutlineLineTo, 9.6f, 10.1f, 0, 0},
                                               {kOutlineMoveTo, 6.0f, 6.15f, 0, 0},
                                               {kOutlineLineTo, 9.0f, 2.2f, 0, 0}};
        float width = c.width;
        ASSERT_EQ(Maravex::fitStrokeGlyph(nullptr, strokes.data(), uint32_t(strokes.size()), &width, 1.0f,
                                          1.0f, 11.0f, 11.0f),
                  1);
        EXPECT_EQ(width, c.rounded) << c.width;
        const float s = c.shift;
        EXPECT_NEAR(strokes[0].x, 3 + s, 1e-5) << c.width;
        EXPECT_NEAR(strokes[1].x, 3 + s, 1e-5) << c.width;
        EXPECT_NEAR(strokes[1].y, 10 + s, 1e-5) << c.width;
        EXPECT_NEAR(strokes[2].y, 10 + s, 1e-5) << c.width;
        // (6.0, 6.15) sits between the column at 3.3 (now 3) and the box's right edge 11:
        // x = 3 + 8 × 2.7 / 7.7; y between the box's top 1 and the row at 10.1 (now 10).
        EXPECT_NEAR(strokes[3].x, 3 + 8 * 2.7f / 7.7f + s, 1e-4) << c.width;
        EXPECT_NEAR(strokes[3].y, 1 + 9 * 5.15f / 9.1f + s, 1e-4) << c.width;
    }
}

namespace {

struct GridFitFontGlyph {
    std::vector<OutlineCommand> commands;
    GlyphOutline outline;
};

// A Debian font's glyph in font units with y down, closed contours as the font engine
// delivers them.
bool gridFitLoadGlyph(const char* path, char code, GridFitFontGlyph* glyph) {
    coreplayer::fonttest::FreeTypeFace face(path);
    if (!face.face || FT_Load_Char(face.face, FT_ULong(code), FT_LOAD_NO_SCALE) != 0) return false;
    uint32_t contours = 0;
    for (const auto& e : coreplayer::fonttest::freeTypeElements(face.face->glyph->outline)) {
        const FT_Vector& end = e.points.back();
        if (e.type == coreplayer::kPathMove) {
            glyph->commands.push_back({kOutlineMoveTo, float(end.x), -float(end.y), 0, 0});
            contours++;
        } else if (e.type == coreplayer::kPathLine) {
            glyph->commands.push_back({kOutlineLineTo, float(end.x), -float(end.y), 0, 0});
        } else if (e.type == coreplayer::kPathQuad) {
            glyph->commands.push_back(
                {kOutlineCurveTo, float(end.x), -float(end.y), float(e.points[0].x), -float(e.points[0].y)});
        }
    }
    GlyphOutline& outline = glyph->outline;
    outline.unitsPerEm = float(face.face->units_per_EM);
    outline.code = uint32_t(code);
    outline.contourCount = contours;
    outline.commandCount = uint32_t(glyph->commands.size());
    outline.commands = glyph->commands.data();
    outline.xMin = outline.xMax = glyph->commands[0].x;
    outline.yMin = outline.yMax = glyph->commands[0].y;
    for (const OutlineCommand& c : glyph->commands) {
        outline.xMin = std::min(outline.xMin, c.x);
        outline.xMax = std::max(outline.xMax, c.x);
        outline.yMin = std::min(outline.yMin, c.y);
        outline.yMax = std::max(outline.yMax, c.y);
    }
    return true;
}

struct GridFitRendered {
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    uint64_t total = 0;
};

GridFitRendered gridFitRender(const ImplicitGlyph* glyph, float size, float penX, float penY,
                              uint32_t gridFit) {
    GlyphRenderRequest request;
    request.size = size;
    request.penX = penX;
    request.penY = penY;
    request.gridFit = gridFit;
    request.outsideCutoff = -0.56f;
    request.insideCutoff = 0.5f;
    GlyphRenderAttributes attributes;
    GlyphPlacement placement;
    GlyphScales scales;
    Maravex::computeGlyphPlacement(nullptr, glyph, request, &attributes, &placement, &scales, nullptr, true);
    GridFitRendered out;
    out.width = placement.width;
    out.height = placement.height;
    GlyphImage* image = Maravex::newGlyphImage(nullptr, false, placement.width, placement.height, 0);
    Maravex::renderImplicitGlyph(nullptr, glyph, attributes, image);
    out.pixels.assign(image->pixels, image->pixels + image->pixelBytes());
    for (uint8_t p : out.pixels) out.total += p;
    Zunder::systemFree(image);
    return out;
}

// The fitted commands of a glyph as the render sees them: mapped by the placement of
// `size` pixels per em at the pen.
std::vector<OutlineCommand> gridFitMapped(const ImplicitGlyph* glyph, float size, float penX, float penY,
                                          float* q) {
    GlyphRenderRequest request;
    request.size = size;
    request.penX = penX;
    request.penY = penY;
    request.gridFit = kGridFitAutomatic;
    GlyphRenderAttributes a;
    GlyphPlacement placement;
    GlyphScales scales;
    Maravex::computeGlyphPlacement(nullptr, glyph, request, &a, &placement, &scales, nullptr, true);
    std::vector<OutlineCommand> mapped(glyph->commands(), glyph->commands() + glyph->commandCount);
    for (OutlineCommand& c : mapped) {
        const float x = c.x, y = c.y, cx = c.cx, cy = c.cy;
        c.x = a.tx + a.a * x + a.b * y;
        c.y = a.ty + a.c * x + a.d * y;
        c.cx = a.tx + a.a * cx + a.b * cy;
        c.cy = a.ty + a.c * cx + a.d * cy;
    }
    *q = a.pixelsPerUnit;
    return mapped;
}

}  // namespace

TEST(MaravexGridFit, DebianGlyphStemsLandOnPixelBoundaries) {
    struct Case {
        const char* path;
        char code;
        float size;
        int horizontalEdges, verticalEdges;  // stem edges on pixel boundaries at least
    };
    const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* liberation = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
    // The edge that closes a glyph's last contour is never examined: DejaVu's E and F close
    // theirs along the left stem's outer edge, so their only vertical stem is not seen.
    for (const Case& c : {Case{dejavu, 'H', 24, 1, 1}, Case{dejavu, 'E', 30, 2, 0},
                          Case{dejavu, 'F', 17, 1, 0}, Case{liberation, 'H', 24, 1, 1},
                          Case{liberation, 'E', 36, 1, 1}, Case{liberation, 'F', 20, 1, 1}}) {
        const std::string what = std::string(c.path) + " " + c.code + " " + std::to_string(c.size);
        GridFitFontGlyph source;
        ASSERT_TRUE(gridFitLoadGlyph(c.path, c.code, &source)) << what;
        maravextest::OwnedImplicitGlyph glyph(source.outline);
        float q = 0;
        std::vector<OutlineCommand> before = gridFitMapped(glyph.glyph, c.size, 10.37f, 40.21f, &q);
        std::vector<OutlineCommand> after = before;
        ASSERT_EQ(gridFitRun(after, q), 1) << what;
        // Straight edges as (vertical?, coordinate before, coordinate after).
        struct Straight {
            bool vertical;
            float before, after;
        };
        std::vector<Straight> straight;
        for (size_t n = 1; n < before.size(); n++) {
            if (after[n].type != kOutlineLineTo) continue;
            if (before[n].x == before[n - 1].x) straight.push_back({true, before[n].x, after[n].x});
            if (before[n].y == before[n - 1].y) straight.push_back({false, before[n].y, after[n].y});
        }
        // Every stem edge that lands on a pixel boundary has its opposite edge, within the
        // widest stem, moved by the same amount: stems wider than a pixel keep their width.
        int onBoundary[2] = {0, 0};
        for (const Straight& e : straight) {
            if (std::fabs(gridFitFraction(e.after) - 0.5f) > 1e-3f) continue;
            bool partnered = false;
            for (const Straight& f : straight)
                partnered |= f.vertical == e.vertical && f.before != e.before &&
                             std::fabs(f.before - e.before) <= 0.1f * q &&
                             std::fabs((f.after - f.before) - (e.after - e.before)) < 1e-3f;
            if (partnered) onBoundary[e.vertical]++;
        }
        EXPECT_GE(onBoundary[0], c.horizontalEdges) << what;
        EXPECT_GE(onBoundary[1], c.verticalEdges) << what;
        // Nothing moves by more than the stems do.
        for (size_t n = 0; n < before.size(); n++) {
            EXPECT_LE(std::fabs(after[n].x - before[n].x), 1.0f) << what << " " << n;
            EXPECT_LE(std::fabs(after[n].y - before[n].y), 1.0f) << what << " " << n;
        }
    }
}

TEST(MaravexGridFit, FittedImagesKeepTheInkOfUnfittedOnes) {
    struct Case {
        const char* path;
        char code;
        float size;
    };
    const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* liberation = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
    for (const Case& c : {Case{dejavu, 'H', 24}, Case{dejavu, 'g', 24}, Case{dejavu, 'E', 40},
                          Case{liberation, 'T', 24}, Case{liberation, 'B', 32}}) {
        const std::string what = std::string(c.path) + " " + c.code;
        GridFitFontGlyph source;
        ASSERT_TRUE(gridFitLoadGlyph(c.path, c.code, &source)) << what;
        maravextest::OwnedImplicitGlyph glyph(source.outline);
        GridFitRendered plain = gridFitRender(glyph.glyph, c.size, 10.37f, 40.21f, kGridFitNone);
        GridFitRendered fitted = gridFitRender(glyph.glyph, c.size, 10.37f, 40.21f, kGridFitAutomatic);
        ASSERT_GT(plain.total, 0u) << what;
        const double ratio = double(fitted.total) / double(plain.total);
        EXPECT_GT(ratio, 0.9) << what;
        EXPECT_LT(ratio, 1.12) << what;
    }
}

TEST(MaravexGridFit, RenderDrawsNothingWhenTheFitterRejectsTheOutline) {
    // An outline whose first command is a line renders unfitted but not fitted.
    std::vector<OutlineCommand> commands = {{kOutlineLineTo, 0, 0, 0, 0},
                                            {kOutlineLineTo, 100, 0, 0, 0},
                                            {kOutlineLineTo, 100, 100, 0, 0},
                                            {kOutlineLineTo, 0, 100, 0, 0},
                                            {kOutlineLineTo, 0, 0, 0, 0}};
    GlyphOutline outline;
    outline.commands = commands.data();
    outline.commandCount = uint32_t(commands.size());
    outline.xMax = outline.yMax = 100;
    maravextest::OwnedImplicitGlyph glyph(outline);
    ASSERT_NE(glyph.glyph, nullptr);
    EXPECT_GT(gridFitRender(glyph.glyph, 20, 5, 30, kGridFitNone).total, 0u);
    EXPECT_EQ(gridFitRender(glyph.glyph, 20, 5, 30, kGridFitAutomatic).total, 0u);
}

TEST(MaravexGridFit, FittedStrokesRenderOnWholePixels) {
    // A line 1000 font units long and 100 wide; 30.8 pixels per unit-square unit make it
    // 20 pixels long and 2 pixels wide, its centre line at y = 10.3 before fitting.
    std::vector<OutlineCommand> line = {{kOutlineMoveTo, 0, 500, 0, 0}, {kOutlineLineTo, 1000, 500, 0, 0}};
    GlyphOutline outline;
    outline.type = kStrokeGlyph;
    outline.strokeWidth = 100;
    outline.commands = line.data();
    outline.commandCount = 2;
    outline.contourCount = 1;
    outline.xMax = 1000;
    outline.yMin = outline.yMax = 500;
    maravextest::OwnedImplicitGlyph glyph(outline);
    ASSERT_NE(glyph.glyph, nullptr);
    GlyphRenderAttributes attributes;
    attributes.a = attributes.d = 30.8f;
    attributes.tx = 5 - attributes.a * glyph.glyph->commands()[0].x;
    attributes.ty = 10.3f - attributes.d * glyph.glyph->commands()[0].y;
    attributes.outsideCutoff = -0.56f;
    attributes.insideCutoff = 0.5f;
    auto column = [&](uint32_t gridFit) {
        attributes.gridFit = gridFit;
        GlyphImage* image = Maravex::newGlyphImage(nullptr, false, 32, 24, 0);
        Maravex::renderImplicitGlyph(nullptr, glyph.glyph, attributes, image);
        std::vector<int> rows;
        for (int y = 8; y <= 13; y++) rows.push_back(image->pixels[y * 32 + 15]);
        Zunder::systemFree(image);
        return rows;
    };
    // Fitted: the even width puts the centre line on the boundary between rows 10 and 11,
    // which are then fully inside, with equal fringes above and below.
    const std::vector<int> fitted = column(kGridFitAutomatic);
    EXPECT_EQ(fitted[2], 255);
    EXPECT_EQ(fitted[3], 255);
    EXPECT_EQ(fitted[1], fitted[4]);
    EXPECT_LT(fitted[1], 64);
    EXPECT_EQ(fitted[0], 0);
    EXPECT_EQ(fitted[5], 0);
    const std::vector<int> plain = column(kGridFitNone);
    EXPECT_EQ(plain[2], 255);
    EXPECT_LT(plain[3], 255);
    EXPECT_NE(plain[1], plain[4]);
}
