#include <gtest/gtest.h>

#include <cmath>

#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "render/soft/raster/StrokeBuilder.h"
#include "tests/render/RasterTestSupport.h"

namespace render::testing {
namespace {

using Zunder::SPOINT;

// Strokes black onto a white 64 x 64 canvas, at scale 4 unless told otherwise.
struct StrokeFrame {
    explicit StrokeFrame(uint16_t flags, uint16_t miterLimit = 0, int32_t scale = 4)
        : canvas(64, 64, Canvas::kAlpha32), context(globals, slots), builder(scale, flags, miterLimit) {
        canvas.fill32(0xFFFFFFFF);
        context.beginPaint(&canvas.canvas, nullptr, scale);
        context.readBackTarget = 1;
        context.resetEdges();
        black.setKind(RColor::kSolid);
        black.setSolid(nullptr, 0, 0, 0, 255);
        black.buildCache(&context);
    }
    void polyline(int32_t width, std::initializer_list<SPOINT> points) {
        builder.setLineStyle(width, &black);
        const SPOINT* p = points.begin();
        for (size_t i = 1; i < points.size(); ++i) builder.addCurve(lineCurve(p[i - 1], p[i]));
        builder.finish();
    }
    void paint() {
        context.addShape(builder.edges(), &black, 0, nullptr);
        context.flush();
    }
    bool dark(int x, int y) const { return (canvas.pixel32(x, y) & 0xFF) < 64; }
    int darkPixels() const {
        int count = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) count += dark(x, y);
        return count;
    }

    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas;
    RasterContext context;
    RColor black;
    StrokeBuilder builder;
};

TEST(StrokeBuilder, AClosedSquareWithMiterJoinsHasSharpCorners) {
    StrokeFrame frame(StrokeBuilder::kJoinMiter, 3 * 256);
    // 8 pixels wide around the square (16, 16)-(48, 48): its outer corner is (12, 12).
    frame.polyline(32, {{64, 64}, {192, 64}, {192, 192}, {64, 192}, {64, 64}});
    frame.paint();
    EXPECT_TRUE(frame.dark(12, 12));
    EXPECT_TRUE(frame.dark(51, 51));
    EXPECT_FALSE(frame.dark(11, 11));
    EXPECT_FALSE(frame.dark(30, 30));
}

TEST(StrokeBuilder, ASharpSpikeBeyondTheMiterLimitIsCut) {
    // A 10-degree spike pointing right at (48, 32): its miter tip would lie 11.5 widths
    // out, the limit of 3 cuts it at 1.5 widths (6 pixels) from the corner.
    const double half = 5.0 * M_PI / 180;
    const SPOINT tip{48 * 4, 32 * 4};
    const int32_t length = 30 * 4;
    const SPOINT upper{tip.x - int32_t(length * std::cos(half)), tip.y - int32_t(length * std::sin(half))};
    const SPOINT lower{tip.x - int32_t(length * std::cos(half)), tip.y + int32_t(length * std::sin(half))};
    for (const uint16_t limit : {uint16_t(3 * 256), uint16_t(30 * 256)}) {
        StrokeFrame frame(
            StrokeBuilder::kJoinMiter | StrokeBuilder::kStartCapNone | StrokeBuilder::kEndCapNone, limit);
        frame.polyline(16, {upper, tip, lower});
        frame.paint();
        EXPECT_TRUE(frame.dark(49, 32)) << limit;
        EXPECT_EQ(frame.dark(58, 32), limit > 3 * 256) << limit;
        EXPECT_FALSE(frame.dark(56, 32) && limit == 3 * 256) << limit;
    }
}

TEST(StrokeBuilder, AZeroLengthSegmentWithRoundCapsIsADotOfTheStrokeWidth) {
    StrokeFrame frame(StrokeBuilder::kJoinRound);
    frame.builder.setLineStyle(40, &frame.black);  // 10 pixels
    frame.builder.addCurve(lineCurve({128, 128}, {128, 128}));
    frame.builder.finish();
    frame.paint();
    // A disc of radius 5 pixels: about 78 pixels, none beyond the radius.
    EXPECT_NEAR(frame.darkPixels(), 78, 10);
    EXPECT_TRUE(frame.dark(32, 32));
    EXPECT_FALSE(frame.dark(32, 38));
}

TEST(StrokeBuilder, AWidthBelowOnePixelIsRaisedToOnePixel) {
    StrokeBuilder builder(8, 0, 0);
    RColor colour;
    builder.setLineStyle(3, &colour);
    EXPECT_EQ(builder.strokeWidth(), 8);
}

TEST(StrokeBuilder, HintedStrokesAtScaleEightSnapByWidthOverSeven) {
    // Width 14: 14 / 7 = 2, even: pixel edges; width 7 is raised to 8, 8 / 7 = 1, odd:
    // pixel centres. A vertical line at x = 21 moves to 24 or to 20.
    struct Case {
        int32_t width;
        int32_t centre;
    };
    for (auto [width, centre] : {Case{14, 24}, Case{7, 20}}) {
        StrokeBuilder builder(
            8, StrokeBuilder::kPixelHinting | StrokeBuilder::kStartCapNone | StrokeBuilder::kEndCapNone, 0);
        RColor colour;
        builder.setLineStyle(width, &colour);
        builder.addCurve(lineCurve({21, 0}, {21, 160}));
        builder.finish();
        int32_t left = INT32_MAX, right = INT32_MIN;
        for (REdge* edge = builder.edges(); edge; edge = edge->next) {
            left = std::min({left, edge->x1, edge->x2});
            right = std::max({right, edge->x1, edge->x2});
        }
        EXPECT_EQ((left + right) / 2, centre) << width;
    }
}

TEST(StrokeBuilder, AThinHorizontalLineAtScaleOneCoversOneRow) {
    StrokeFrame frame(0, 0, 1);
    frame.polyline(1, {{2, 4}, {14, 4}});
    frame.paint();
    for (int y = 0; y < 64; ++y)
        EXPECT_EQ(frame.canvas.pixel32(8, y), y == 4 ? 0xFF000000u : 0xFFFFFFFFu) << y;
}

}  // namespace
}  // namespace render::testing
