// Coverage images, placement on the pixel grid and the zone float codec of the
// distance-field glyph engine, and its handling of outlines no font should produce.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/memory/SystemAlloc.h"
#include "tests/display/MaravexGlyphFixtures.h"
#include "text/classic/maravex/Maravex.h"

namespace {

using namespace textclassic;

// A rectangle from (x0, y0) to (x1, y1) in font units, closed, y downwards.
std::vector<OutlineCommand> renderRectangle(float x0, float y0, float x1, float y1) {
    return {{kOutlineMoveTo, x0, y0, 0, 0},
            {kOutlineLineTo, x1, y0, 0, 0},
            {kOutlineLineTo, x1, y1, 0, 0},
            {kOutlineLineTo, x0, y1, 0, 0},
            {kOutlineLineTo, x0, y0, 0, 0}};
}

GlyphOutline renderOutlineOf(std::vector<OutlineCommand>& commands, float xMin, float yMin, float xMax,
                             float yMax) {
    GlyphOutline outline;
    outline.xMin = xMin;
    outline.yMin = yMin;
    outline.xMax = xMax;
    outline.yMax = yMax;
    outline.commandCount = uint32_t(commands.size());
    outline.commands = commands.data();
    return outline;
}

struct RenderImage {
    GlyphImage* image;
    RenderImage(bool colour, uint16_t width, uint16_t height)
        : image(Maravex::newGlyphImage(nullptr, colour, width, height, 0)) {
        std::memset(image->pixels, 0xAB, image->pixelBytes());
    }
    ~RenderImage() { Zunder::systemFree(image); }
    uint8_t grey(int x, int y) const { return image->pixels[y * image->width + x]; }
    uint32_t word(int x, int y) const {
        uint32_t w;
        std::memcpy(&w, image->pixels + 4 * (y * image->width + x), 4);
        return w;
    }
};

using RenderGlyph = maravextest::OwnedImplicitGlyph;

// One unit-square unit is 140 pixels: a box of 100 font units maps 1:1 with its left
// and top edges on pixel 10 once the 20-unit margin is taken off.
GlyphRenderAttributes renderOneToOne(float outside, float inside) {
    GlyphRenderAttributes attributes;
    attributes.a = 140;
    attributes.d = 140;
    attributes.tx = -10;
    attributes.ty = -10;
    attributes.outsideCutoff = outside;
    attributes.insideCutoff = inside;
    return attributes;
}

TEST(MaravexRender, GreyCoverageFollowsTheCutoffs) {
    auto square = renderRectangle(0, 0, 100, 100);
    RenderGlyph glyph(renderOutlineOf(square, 0, 0, 100, 100));
    struct Case {
        float outside, inside;
        uint8_t onEdge, oneInside, oneOutside, far;
    };
    // On the edge trunc(−f·o × 255); the default row's cutoffs give 134. Without cutoffs
    // the sign alone decides, and the sample on the left edge counts as outside.
    for (const Case& c : {Case{-0.56f, 0.5f, 134, 255, 0, 255}, Case{0, 0, 0, 255, 0, 255},
                          Case{0.5f, 0.5f, 0, 255, 0, 255}, Case{-2, 2, 127, 191, 63, 255}}) {
        RenderImage image(false, 130, 130);
        Maravex::renderImplicitGlyph(nullptr, glyph.glyph, renderOneToOne(c.outside, c.inside), image.image);
        EXPECT_EQ(image.grey(10, 60), c.onEdge) << c.outside << " " << c.inside;
        EXPECT_EQ(image.grey(11, 60), c.oneInside) << c.outside << " " << c.inside;
        EXPECT_EQ(image.grey(9, 60), c.oneOutside) << c.outside << " " << c.inside;
        EXPECT_EQ(image.grey(60, 60), c.far);
        EXPECT_EQ(image.grey(0, 0), 0);
        EXPECT_EQ(image.grey(129, 129), 0);
    }
}

TEST(MaravexRender, RectangleCoverageEqualsItsArea) {
    // Edges at fractional pixel positions; symmetric cutoffs make coverage linear in the
    // distance across one pixel, so every row sums to the rectangle's width.
    auto rectangle = renderRectangle(3.3f, 7.6f, 61.7f, 45.2f);
    RenderGlyph glyph(renderOutlineOf(rectangle, 0, 0, 100, 100));
    RenderImage image(false, 130, 130);
    Maravex::renderImplicitGlyph(nullptr, glyph.glyph, renderOneToOne(-0.5f, 0.5f), image.image);
    double total = 0;
    for (int y = 0; y < 130; y++)
        for (int x = 0; x < 130; x++) total += image.grey(x, y) / 255.0;
    const double area = (61.7 - 3.3) * (45.2 - 7.6);
    EXPECT_NEAR(total, area, area * 0.01);
}

TEST(MaravexRender, StrokeCentreLineTakesTheValueOfAFilledSampleHalfTheWidthInside) {
    std::vector<OutlineCommand> stroke = {{kOutlineMoveTo, 0, 50, 0, 0}, {kOutlineLineTo, 100, 50, 0, 0}};
    GlyphOutline outline = renderOutlineOf(stroke, 0, 50, 100, 50);
    outline.type = kStrokeGlyph;
    outline.strokeWidth = 4;
    RenderGlyph glyph(outline);
    // The widened box is 104 units: 145.6 units to the unit square.
    GlyphRenderAttributes attributes = renderOneToOne(-0.56f, 0.5f);
    attributes.a = attributes.d = 145.6f;
    attributes.tx = -10.8f;
    attributes.ty = -10.8f;
    RenderImage image(false, 140, 140);
    Maravex::renderImplicitGlyph(nullptr, glyph.glyph, attributes, image.image);
    // The centre line lies at (145.6 − 4) / 2 − 48 + 50 − 10.8 = 62; half the width is 2
    // pixels, so a sample t pixels from it is 2 − t inside the stroke's edge.
    const int row = 62;
    EXPECT_EQ(image.grey(60, row), 255);
    EXPECT_EQ(image.grey(60, row + 1), 255);
    EXPECT_EQ(image.grey(60, row + 2), 134);  // on the edge, as a filled outline's edge
    EXPECT_EQ(image.grey(60, row + 3), 0);
    EXPECT_EQ(image.grey(60, row - 2), 134);
    // Ends are round: the end point lies at x = 112, and a sample 2 pixels beyond it
    // is on the stroke's edge.
    EXPECT_EQ(image.grey(114, row), 134);
    const double diagonal = std::sqrt(5.0) - 2;  // sample (113, 60) lies this far outside
    EXPECT_NEAR(image.grey(113, row - 2), (0.56 - diagonal) / 1.06 * 255, 1.0);
}

TEST(MaravexRender, CurvesFlattenByTheirBulge) {
    struct Case {
        float cx, cy;
        uint32_t lines;
    };
    // With a = d = 1 the bulge is in pixels: k = 1 + floor(sqrt(5 × |D|)).
    for (const Case& c :
         {Case{50, 0, 1}, Case{50, 0.19f, 1}, Case{50, 0.2f, 2}, Case{50, 5, 6}, Case{50, 80, 21}}) {
        std::vector<OutlineCommand> curve = {{kOutlineMoveTo, 0, 0, 0, 0},
                                             {kOutlineCurveTo, 100, 0, c.cx, c.cy}};
        ImplicitGlyph* glyph = static_cast<ImplicitGlyph*>(Maravex::allocateRecord(80 + 40, true));
        *glyph = ImplicitGlyph();
        glyph->tag = ImplicitGlyph::kTag;
        glyph->commandCount = 2;
        std::memcpy(glyph->commands(), curve.data(), 40);
        GlyphRenderAttributes attributes;
        attributes.a = attributes.d = 1;
        FlatOutline flat;
        ASSERT_TRUE(Maravex::flattenOutline(*glyph, attributes, &flat));
        EXPECT_EQ(flat.count, 1 + c.lines) << c.cy;
        EXPECT_EQ(flat.entries[flat.count - 1].x, 100.0f);
        // Every intermediate point lies on the curve.
        for (uint32_t n = 1; n + 1 < flat.count && c.lines > 2; n++) {
            float t = float(n) / float(c.lines), u = 1 - t;
            EXPECT_NEAR(flat.entries[n].y, 2 * t * u * c.cy, 1e-3);
        }
        Maravex::freeFlatOutline(&flat);
        Zunder::systemFree(glyph);
    }
}

TEST(MaravexRender, ZeroLengthLinesAndTouchingLinesChangeNothing) {
    auto square = renderRectangle(0, 0, 100, 100);
    RenderGlyph plain(renderOutlineOf(square, 0, 0, 100, 100));
    auto extra = square;
    // A zero-length line, and a closed sliver whose ends share one sample row.
    extra.insert(extra.begin() + 2, {kOutlineLineTo, 100, 0, 0, 0});
    extra.push_back({kOutlineMoveTo, 120, 30.2f, 0, 0});
    extra.push_back({kOutlineLineTo, 121, 30.7f, 0, 0});
    extra.push_back({kOutlineLineTo, 120, 30.2f, 0, 0});
    RenderGlyph padded(renderOutlineOf(extra, 0, 0, 100, 100));
    RenderImage a(false, 130, 130), b(false, 130, 130);
    Maravex::renderImplicitGlyph(nullptr, plain.glyph, renderOneToOne(0, 0), a.image);
    Maravex::renderImplicitGlyph(nullptr, padded.glyph, renderOneToOne(0, 0), b.image);
    EXPECT_EQ(std::memcmp(a.image->pixels, b.image->pixels, 130 * 130), 0);
}

TEST(MaravexRender, HorizontalLcdCarriesRedFromThePreviousPixel) {
    auto square = renderRectangle(0, 0, 100, 100);
    RenderGlyph glyph(renderOutlineOf(square, 0, 0, 100, 100));
    GlyphRenderAttributes attributes = renderOneToOne(-0.56f, 0.5f);
    attributes.displayMode = kDisplayLcdRgb;
    RenderImage image(true, 130, 130);
    Maravex::renderImplicitGlyph(nullptr, glyph.glyph, attributes, image.image);
    // Far outside stays clear, far inside after an inside pixel is all ones.
    EXPECT_EQ(image.word(0, 60), 0u);
    EXPECT_EQ(image.word(60, 60), 0xFFFFFFFFu);
    // The left edge at pixel 10 is sample 30: pixel 10's green is the edge value (134
    // rounded: 135), its red came from sample 29 (one third outside).
    const uint32_t edge = image.word(10, 60);
    EXPECT_EQ(edge >> 24, 0xFFu);
    EXPECT_EQ((edge >> 8) & 0xFF, 135u);
    EXPECT_LT((edge >> 16) & 0xFF, (edge >> 8) & 0xFF);
    EXPECT_LT((edge >> 8) & 0xFF, edge & 0xFF);

    // A filter weight of 1 leaves no colour fringe at all.
    attributes.lcdFilter = 1;
    attributes.lcdFilterWeight = 1.0f;
    Maravex::renderImplicitGlyph(nullptr, glyph.glyph, attributes, image.image);
    const uint32_t grey = image.word(10, 60);
    EXPECT_EQ((grey >> 16) & 0xFF, (grey >> 8) & 0xFF);
    EXPECT_EQ((grey >> 8) & 0xFF, grey & 0xFF);
    // With 0.5 the deviations from the luminance add up to at most 32.
    attributes.lcdFilterWeight = 0.5f;
    Maravex::renderImplicitGlyph(nullptr, glyph.glyph, attributes, image.image);
    const uint32_t limited = image.word(10, 60);
    int r = int((limited >> 16) & 0xFF), g = int((limited >> 8) & 0xFF), b = int(limited & 0xFF);
    int luminance = 299 * r / 1000 + 587 * g / 1000 + 114 * b / 1000;
    EXPECT_LE(std::abs(r - luminance) + std::abs(g - luminance) + std::abs(b - luminance), 34);
    EXPECT_NE(r, b);
}

TEST(MaravexRender, ImagesStayClearWithoutAGlyphOrAKnownMode) {
    auto square = renderRectangle(0, 0, 100, 100);
    RenderGlyph glyph(renderOutlineOf(square, 0, 0, 100, 100));
    ImplicitGlyph untagged = *glyph.glyph;
    untagged.tag = 0x494D5032;
    GlyphRenderAttributes unknownMode = renderOneToOne(-1, 1);
    unknownMode.displayMode = 5;
    GlyphRenderAttributes vertical = renderOneToOne(-1, 1);
    vertical.displayMode = kDisplayLcdVertical;
    struct Case {
        const ImplicitGlyph* glyph;
        GlyphRenderAttributes attributes;
    };
    for (const Case& c : {Case{nullptr, renderOneToOne(-1, 1)}, Case{&untagged, renderOneToOne(-1, 1)},
                          Case{glyph.glyph, unknownMode}, Case{glyph.glyph, vertical}}) {
        RenderImage image(false, 130, 130);
        Maravex::renderImplicitGlyph(nullptr, c.glyph, c.attributes, image.image);
        for (size_t n = 0; n < image.image->pixelBytes(); n++) ASSERT_EQ(image.image->pixels[n], 0) << n;
    }
}

TEST(MaravexRender, HostileOutlinesRenderWithinTheirImage) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::vector<OutlineCommand>> shapes = {
        {},                                                                // empty
        {{kOutlineLineTo, 10, 10, 0, 0}, {kOutlineLineTo, 90, 10, 0, 0}},  // lines before any move
        {{kOutlineMoveTo, 50, 50, 0, 0}, {kOutlineLineTo, 50, 50, 0, 0}},  // one point
        {{kOutlineMoveTo, 0, 0, 0, 0},
         {kOutlineCurveTo, 100, 100, 1e30f, -1e30f},
         {kOutlineLineTo, 0, 0, 0, 0}},
        {{kOutlineMoveTo, 0, 0, 0, 0}, {kOutlineCurveTo, 100, 0, 50, 4e6f}, {kOutlineLineTo, 0, 0, 0, 0}},
        {{kOutlineMoveTo, nan, 0, 0, 0}, {kOutlineLineTo, 100, inf, 0, 0}, {kOutlineLineTo, -inf, 50, 0, 0}},
        {{kOutlineMoveTo, -3e9f, -3e9f, 0, 0},
         {kOutlineLineTo, 3e9f, 3e9f, 0, 0},
         {kOutlineLineTo, -3e9f, 3e9f, 0, 0},
         {kOutlineLineTo, -3e9f, -3e9f, 0, 0}},
        {{7, 10, 10, 0, 0}, {kOutlineLineTo, 90, 90, 0, 0}},  // unknown command type
    };
    struct Box {
        float xMin, yMin, xMax, yMax;
    };
    for (const Box& box :
         {Box{0, 0, 100, 100}, Box{0, 0, 0, 0}, Box{-3e38f, 0, 3e38f, 1}, Box{nan, 0, 100, 100}}) {
        for (auto& shape : shapes) {
            GlyphOutline outline = renderOutlineOf(shape, box.xMin, box.yMin, box.xMax, box.yMax);
            for (uint32_t kind = 0; kind < 4; kind++) {
                // Filled and stroke glyphs, each without and with automatic grid fitting.
                const uint32_t type = kind & 1 ? uint32_t(kStrokeGlyph) : uint32_t(kFilledGlyph);
                outline.type = type;
                outline.strokeWidth = type == kStrokeGlyph ? 5 : 0;
                RenderGlyph glyph(outline);
                ASSERT_NE(glyph.glyph, nullptr);
                GlyphRenderRequest request;
                request.size = 40;
                request.outsideCutoff = -0.56f;
                request.insideCutoff = 0.5f;
                request.penX = 20;
                request.penY = 40;
                request.gridFit = kind & 2 ? uint32_t(kGridFitAutomatic) : uint32_t(kGridFitNone);
                GlyphRenderAttributes attributes;
                GlyphPlacement placement;
                GlyphScales scales;
                Maravex::computeGlyphPlacement(nullptr, glyph.glyph, request, &attributes, &placement,
                                               &scales, nullptr, false);
                // The renders of degenerate boxes are capped at a sane image here; the
                // engine itself only ever writes inside the image it is given.
                RenderImage image(false, std::min<uint16_t>(placement.width, 200),
                                  std::min<uint16_t>(placement.height, 200));
                Maravex::renderImplicitGlyph(nullptr, glyph.glyph, attributes, image.image);
                attributes.displayMode = kDisplayLcdRgb;
                RenderImage colour(true, 64, 64);
                Maravex::renderImplicitGlyph(nullptr, glyph.glyph, attributes, colour.image);
                std::vector<float> grid(32 * 32);
                Maravex::renderDistanceGrid(nullptr, glyph.glyph, grid.data(), 32, 32, 3);
            }
        }
    }
}

TEST(MaravexPlacement, UnzonedGlyphScalesToItsSize) {
    auto square = renderRectangle(0, 0, 1024, 1024);
    GlyphOutline outline = renderOutlineOf(square, 0, 0, 1024, 1024);
    RenderGlyph glyph(outline);
    GlyphRenderRequest request;
    request.size = 20;
    request.penX = 100.25f;
    request.penY = 50.5f;
    request.xScale = 2;
    GlyphRenderAttributes attributes;
    GlyphPlacement placement;
    GlyphScales scales;
    Maravex::computeGlyphPlacement(nullptr, glyph.glyph, request, &attributes, &placement, &scales, nullptr,
                                   false);
    // The em fills 1/1.4 of the unit square: 28 px per unit at 20 px per em.
    EXPECT_FLOAT_EQ(attributes.pixelsPerUnit, 28.0f);
    EXPECT_FLOAT_EQ(attributes.a, 56.0f);
    EXPECT_FLOAT_EQ(attributes.d, 28.0f);
    EXPECT_FLOAT_EQ(scales.xBefore, 2 * 20.0f / 1024);
    EXPECT_FLOAT_EQ(scales.xAfter, scales.xBefore);
    // Width trunc(56 + 1); the pen (font origin) lands where the attributes put it.
    EXPECT_EQ(placement.width, 57);
    EXPECT_EQ(placement.height, 29);
    const float originX = attributes.a * glyph.glyph->xOffset + attributes.tx + float(placement.x0);
    const float originY = attributes.d * glyph.glyph->yOffset + attributes.ty + float(placement.y0);
    EXPECT_NEAR(originX, 100.25f, 1e-4);
    EXPECT_NEAR(originY, 50.5f, 1e-4);
    // An em of 0 scales to infinity: no image at all.
    GlyphOutline flat = outline;
    flat.unitsPerEm = 0;
    RenderGlyph noEm(flat);
    Maravex::computeGlyphPlacement(nullptr, noEm.glyph, request, &attributes, &placement, &scales, nullptr,
                                   false);
    EXPECT_EQ(placement.width, 0);
    EXPECT_EQ(placement.height, 0);
    // At 144 dpi the same size is twice as large.
    request.resolution = 144;
    Maravex::computeGlyphPlacement(nullptr, glyph.glyph, request, &attributes, &placement, &scales, nullptr,
                                   false);
    EXPECT_NEAR(attributes.pixelsPerUnit, 56.0f, 1e-3);
    // A null glyph only empties the placement.
    placement.x0 = 7;
    Maravex::computeGlyphPlacement(nullptr, nullptr, request, &attributes, &placement, &scales, nullptr,
                                   false);
    EXPECT_EQ(placement.width, 0);
    EXPECT_EQ(placement.x0, 7);
}

// A glyph 1024 units square whose zones say: x from 0.1 em over 0.33 em, y from 0.2 em
// over 0.41 em.
GlyphOutline placementZonedOutline(std::vector<OutlineCommand>& commands) {
    GlyphOutline outline = renderOutlineOf(commands, 0, 0, 1024, 1024);
    ImplicitGlyph zones;
    zones.zoneXAnchor = 0.1f;
    zones.zoneXExtent = 0.33f;
    zones.zoneYAnchor = 0.2f;
    zones.zoneYExtent = 0.41f;
    zones.zoneMask = kZoneXValid | kZoneYValid;
    Maravex::packAlignmentZones(zones, &outline);
    return outline;
}

TEST(MaravexPlacement, ZonesSnapToWholePixelsAndThirds) {
    auto square = renderRectangle(0, 0, 1024, 1024);
    RenderGlyph glyph(placementZonedOutline(square));
    const ImplicitGlyph& g = *glyph.glyph;
    struct Case {
        uint32_t gridFit;
        bool halfPixel;
        float xStep;  // the snapped zone width is a whole number of these
    };
    for (const Case& c : {Case{kGridFitPixel, false, 1.0f}, Case{kGridFitPixel, true, 1.0f},
                          Case{kGridFitSubpixel, false, 1.0f / 3}}) {
        GlyphRenderRequest request;
        request.size = 17.3f;
        request.penX = 10.37f;
        request.penY = 20.81f;
        request.gridFit = c.gridFit;
        GlyphRenderAttributes attributes;
        GlyphPlacement placement;
        GlyphScales scales;
        PlacementInfo info;
        Maravex::computeGlyphPlacement(nullptr, &g, request, &attributes, &placement, &scales, &info,
                                       c.halfPixel);
        const float zoneWidth = g.emSize * g.zoneXExtent * attributes.a;
        EXPECT_NEAR(zoneWidth / c.xStep, std::round(zoneWidth / c.xStep), 1e-3) << c.gridFit;
        // The y zone rounds up from 0.2 of a pixel.
        const float zoneHeight = g.emSize * g.zoneYExtent * attributes.d;
        const float unsnapped = g.emSize * g.zoneYExtent * attributes.pixelsPerUnit;
        EXPECT_FLOAT_EQ(zoneHeight, std::trunc(unsnapped + 0.8f)) << c.gridFit;
        // The snapped x anchor lands on a pixel centre (half-pixel) or at 0.495 of a pixel,
        // or a third of a pixel away from that with sub-pixel fitting.
        const float anchor = (g.emSize * g.zoneXAnchor + g.xOffset) * attributes.a + attributes.tx;
        float fraction = anchor - std::floor(anchor);
        if (c.gridFit == kGridFitPixel) {
            // Half-pixel samples stand for pixel centres: the anchor lands between two.
            EXPECT_NEAR(fraction, c.halfPixel ? 0.5f : 0.495f, 1e-3) << c.halfPixel;
            EXPECT_EQ(placement.lcdPhase, 1u);
        } else {
            float thirds = (fraction - 0.495f) * 3;
            EXPECT_NEAR(thirds, std::round(thirds), 1e-3);
            EXPECT_LE(std::fabs(thirds), 1.001f);
        }
        EXPECT_EQ(info.flags & (kPlacementSnapping | kPlacementXZone | kPlacementYZone),
                  kPlacementSnapping | kPlacementXZone | kPlacementYZone);
        EXPECT_FLOAT_EQ(scales.xAfter, attributes.a * g.scale);
        EXPECT_NE(scales.xShift, 0.0f);
    }
}

TEST(MaravexPlacement, CachedImagePlacesLikeAFreshPlacement) {
    auto square = renderRectangle(0, 0, 1024, 1024);
    RenderGlyph glyph(placementZonedOutline(square));
    for (uint32_t gridFit : {uint32_t(kGridFitNone), uint32_t(kGridFitPixel), uint32_t(kGridFitSubpixel)}) {
        for (float angle : {0.0f, 0.3f}) {
            GlyphRenderRequest request;
            request.size = 23.5f;
            request.gridFit = gridFit;
            request.angle = angle;
            request.originX = 3;
            request.originY = 4;
            request.penX = 10.25f;
            request.penY = 7.5f;
            GlyphRenderAttributes attributes;
            GlyphPlacement first, fresh, cached;
            GlyphScales scales, freshScales, cachedScales;
            PlacementInfo info;
            Maravex::computeGlyphPlacement(nullptr, glyph.glyph, request, &attributes, &first, &scales, &info,
                                           true);
            // The same fractional pen 37 pixels on.
            request.penX += 37;
            request.penY += 11;
            Maravex::computeGlyphPlacement(nullptr, glyph.glyph, request, &attributes, &fresh, &freshScales,
                                           nullptr, true);
            cached.width = 9;
            Maravex::placeCachedGlyph(nullptr, request, info, &cached, &cachedScales, true);
            EXPECT_EQ(cached.x0, fresh.x0) << gridFit << " " << angle;
            EXPECT_EQ(cached.y0, fresh.y0) << gridFit << " " << angle;
            EXPECT_EQ(cached.width, 9);
            EXPECT_EQ(cached.lcdPhase, fresh.lcdPhase);
            EXPECT_FLOAT_EQ(cachedScales.xAfter, freshScales.xAfter);
            EXPECT_NEAR(cachedScales.xShift, freshScales.xShift, 1e-4);
            if (angle == 0) {
                EXPECT_EQ(fresh.x0 - first.x0, 37);
                EXPECT_EQ(fresh.y0 - first.y0, 11);
            }
        }
    }
}

TEST(MaravexPlacement, OutlinesPlaceAsTheirImplicitGlyphs) {
    auto square = renderRectangle(-30, -700, 600, 40);
    GlyphOutline outline = placementZonedOutline(square);
    outline.xMin = -30;
    outline.yMin = -700;
    outline.xMax = 600;
    outline.yMax = 40;
    RenderGlyph glyph(outline);
    GlyphRenderRequest request;
    request.size = 19;
    request.penX = 4.7f;
    request.penY = 30.2f;
    request.gridFit = kGridFitSubpixel;
    GlyphRenderAttributes fromGlyph, fromOutline;
    GlyphPlacement glyphPlacement, outlinePlacement;
    GlyphScales glyphScales, outlineScales;
    Maravex::computeGlyphPlacement(nullptr, glyph.glyph, request, &fromGlyph, &glyphPlacement, &glyphScales,
                                   nullptr, true);
    Maravex::computeOutlinePlacement(nullptr, outline, request, &fromOutline, &outlinePlacement,
                                     &outlineScales, nullptr, true);
    EXPECT_EQ(std::memcmp(&fromGlyph, &fromOutline, sizeof fromGlyph), 0);
    EXPECT_EQ(std::memcmp(&glyphPlacement, &outlinePlacement, sizeof glyphPlacement), 0);
    EXPECT_EQ(std::memcmp(&glyphScales, &outlineScales, sizeof glyphScales), 0);
}

TEST(MaravexPlacement, RotatedTextNeverSnaps) {
    auto square = renderRectangle(0, 0, 1024, 1024);
    RenderGlyph glyph(placementZonedOutline(square));
    GlyphRenderRequest request;
    request.size = 30;
    request.angle = 3.14159265f / 2;
    request.gridFit = kGridFitAutomatic;
    request.penX = 50;
    request.penY = 60;
    request.originX = 50;
    request.originY = 60;
    GlyphRenderAttributes attributes;
    GlyphPlacement placement;
    GlyphScales scales;
    PlacementInfo info;
    Maravex::computeGlyphPlacement(nullptr, glyph.glyph, request, &attributes, &placement, &scales, &info,
                                   false);
    EXPECT_EQ(attributes.gridFit, 0u);
    EXPECT_EQ(info.flags & kPlacementSnapping, 0u);
    EXPECT_EQ(scales.xShift, 0.0f);
    // A quarter turn about the pen: the unit square's x axis now runs down the image.
    EXPECT_NEAR(attributes.a, 0, 1e-4);
    EXPECT_NEAR(attributes.c, attributes.pixelsPerUnit, 1e-3);
    const float originX = attributes.a * glyph.glyph->xOffset + attributes.b * glyph.glyph->yOffset +
                          attributes.tx + float(placement.x0);
    const float originY = attributes.c * glyph.glyph->xOffset + attributes.d * glyph.glyph->yOffset +
                          attributes.ty + float(placement.y0);
    EXPECT_NEAR(originX, 50, 1e-3);
    EXPECT_NEAR(originY, 60, 1e-3);
}

TEST(MaravexZoneFloat, EncodesSignExponentAndTenBitMantissa) {
    struct Case {
        float value;
        int status;
        uint16_t code;
    };
    for (const Case& c :
         {Case{0.0f, 0, 0}, Case{1.0f, 0, 0x4600}, Case{-1.0f, 0, 0xC600}, Case{0.5f, 0, 0x4200},
          Case{0.75f, 0, 0x4300}, Case{std::ldexp(1.0f, -17), 0, 0x0200}, Case{std::ldexp(1.0f, -18), -1, 0},
          Case{std::ldexp(1.0f, 14), 0, 0x7E00}}) {
        uint16_t code = 0x1234;
        EXPECT_EQ(Maravex::encodeZoneFloat(&code, c.value), c.status) << c.value;
        EXPECT_EQ(code, c.code) << c.value;
        if (c.status == 0) {
            EXPECT_EQ(Maravex::decodeZoneFloat(code), c.value);
        }
    }
    for (float tooLarge : {std::ldexp(1.0f, 15), std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()}) {
        uint16_t code = 0x1234;
        EXPECT_EQ(Maravex::encodeZoneFloat(&code, tooLarge), 1);
        EXPECT_EQ(code, 0x1234);
    }
    // Mantissas truncate to ten bits.
    uint16_t code;
    Maravex::encodeZoneFloat(&code, 0.1f);
    EXPECT_NEAR(Maravex::decodeZoneFloat(code), 0.1f, 0.1f / 512);
    EXPECT_LE(Maravex::decodeZoneFloat(code), 0.1f);
}

TEST(MaravexZoneFloat, ZonesUnpackOnlyWhereTheMaskSaysSo) {
    std::vector<OutlineCommand> none;
    GlyphOutline outline = renderOutlineOf(none, 0, 0, 10, 10);
    ImplicitGlyph source;
    source.zoneXAnchor = 0.25f;
    source.zoneXExtent = 0.5f;
    source.zoneYAnchor = 1e9f;  // does not encode: stored as 0
    source.zoneYExtent = 0.125f;
    source.zoneMask = kZoneYValid;
    Maravex::packAlignmentZones(source, &outline);
    EXPECT_EQ(outline.zones.yAnchor, 0);
    ImplicitGlyph target;
    target.zoneXExtent = 9;
    Maravex::unpackAlignmentZones(outline, &target);
    EXPECT_EQ(target.zoneMask, kZoneYValid);
    EXPECT_EQ(target.zoneXExtent, 0.0f);
    EXPECT_EQ(target.zoneYAnchor, 0.0f);
    EXPECT_EQ(target.zoneYExtent, 0.125f);
}

TEST(MaravexGlyph, BuildingCentresTheBoxInTheUnitSquare) {
    auto shape = renderRectangle(-100, -700, 500, 100);
    GlyphOutline outline = renderOutlineOf(shape, -100, -700, 500, 100);
    outline.code = 'A';
    RenderGlyph glyph(outline);
    const ImplicitGlyph& g = *glyph.glyph;
    EXPECT_EQ(g.tag, 0x494D5031u);
    EXPECT_EQ(g.totalSize, 80u + 5 * 20);
    EXPECT_EQ(g.commandOffset, 80u);
    EXPECT_EQ(g.code, uint32_t('A'));
    // The larger side is 800: the square is 1120 units and the box sits 0.2 and 0.1 in.
    EXPECT_FLOAT_EQ(g.scale, 1.0f / 1120);
    EXPECT_FLOAT_EQ(g.emSize, 1024.0f / 1120);
    EXPECT_NEAR(g.boxMinX, (1120 - 600) / 2.0f / 1120, 1e-6);
    EXPECT_NEAR(g.boxMinY, 160.0f / 1120, 1e-6);
    EXPECT_NEAR(g.boxMaxX + g.boxMinX, 1.0f, 1e-6);
    EXPECT_NEAR(g.boxMaxY + g.boxMinY, 1.0f, 1e-6);
    EXPECT_NEAR(g.commands()[2].x, g.boxMaxX, 1e-6);
    EXPECT_NEAR(g.commands()[2].y, g.boxMaxY, 1e-6);
    EXPECT_EQ(Maravex::buildImplicitGlyph(nullptr, nullptr), nullptr);
}

}  // namespace
