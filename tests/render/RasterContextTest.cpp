#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/telemetry/TelemetrySpan.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "tests/render/RasterTestSupport.h"

namespace render::testing {
namespace {

// A white 32-bit canvas painted onto (the target is read back under every fill).
struct RasterContextFrame {
    RasterContextFrame(int32_t width, int32_t height, int32_t scale, uint32_t kind = Canvas::kAlpha32,
                       const Zunder::SRECT* clip = nullptr)
        : canvas(width, height, kind), context(globals, slots) {
        canvas.fill32(0xFFFFFFFF);
        context.beginPaint(&canvas.canvas, clip, scale);
        context.readBackTarget = 1;
        context.resetEdges();
    }
    // Columns [x0, x1) of the first `rows` rows, row by row.
    std::vector<uint32_t> pixels(int32_t x0, int32_t x1, int32_t rows) const {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = x0; x < x1; ++x) out.push_back(canvas.pixel32(x, y));
        return out;
    }
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas;
    RasterContext context;
};

TEST(RasterContext, AnAlignedRectangleFillsExactlyItsPixelsAtEveryScale) {
    // The pixel rectangle (2, 3)-(6, 9), given in sub-pixels.
    for (const int32_t scale : {1, 2, 4, 8, 16}) {
        RasterContextFrame frame(16, 16, scale);
        SolidShape red(0xFFFF0000, REdge::kEvenOdd);
        red.rectangle(2 * scale, 3 * scale, 6 * scale, 9 * scale);
        ASSERT_TRUE(red.addTo(frame.context));
        frame.context.flush();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside = x >= 2 && x < 6 && y >= 3 && y < 9;
                ASSERT_EQ(frame.canvas.pixel32(x, y), inside ? 0xFFFF0000u : 0xFFFFFFFFu)
                    << x << "," << y << " scale " << scale;
            }
    }
}

TEST(RasterContext, EveryPaintIsATelemetrySpanWhileASessionListens) {
    struct RecordingTelemetry : Zunder::Telemetry {
        std::vector<std::string> spans;
        uint64_t spanStartTime() override { return 0; }
        void recordSpan(const char* name, uint64_t, uint8_t, int64_t) override { spans.push_back(name); }
    } telemetry;
    RasterContextFrame frame(8, 8, 1);
    SolidShape red(0xFFFF0000, REdge::kEvenOdd);
    red.rectangle(1, 1, 4, 4);
    ASSERT_TRUE(red.addTo(frame.context));
    frame.context.telemetry = &telemetry;
    frame.context.flush();
    EXPECT_TRUE(telemetry.spans.empty()) << "nothing while the session is off";
    telemetry.enabled = true;
    ASSERT_TRUE(red.addTo(frame.context));
    frame.context.flush();
    EXPECT_EQ(telemetry.spans, std::vector<std::string>{".rend.paintbits"});
    EXPECT_EQ(telemetry.nestingDepth, 0u);
}

TEST(RasterContext, ASingleSubPixelAtScaleFourContributesOneSixteenth) {
    RasterContextFrame frame(4, 4, 4);
    SolidShape black(0xFF000000, REdge::kEvenOdd);
    black.rectangle(5, 5, 6, 6);
    black.addTo(frame.context);
    frame.context.flush();
    // White less a sixteenth of white: 255 - (255 >> 4) once composited.
    const uint32_t pixel = frame.canvas.pixel32(1, 1);
    EXPECT_EQ(pixel & 0xFF, 255u - 16u + 1u) << std::hex << pixel;
    EXPECT_EQ(frame.canvas.pixel32(0, 0), 0xFFFFFFFFu);
}

// A paint activates far more edges, one row after another, than its active-edge records
// number (819 a block, 1024 blocks): the records of edges that ended are taken again,
// so the last rows are as complete as the first. Each sub-row is its own row of
// rectangles two sub-pixels wide, abutting, 16384 edges a sub-row and about a million
// in all.
TEST(RasterContext, EdgesEndingRowByRowLeaveRecordsForTheRowsBelow) {
    constexpr int32_t kScale = 16, kWidth = 1024, kHeight = 4;
    RasterContextFrame frame(kWidth, kHeight, kScale);
    SolidShape blue(0xFF0000FF, REdge::kEvenOdd);
    for (int32_t y = 0; y < kHeight * kScale; ++y)
        for (int32_t x = 0; x < kWidth * kScale; x += 2) blue.rectangle(x, y, x + 2, y + 1);
    ASSERT_TRUE(blue.addTo(frame.context));
    frame.context.flush();
    EXPECT_FALSE(frame.context.resourceLimitHit());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(frame.canvas.pixel32(x, y), 0xFF0000FFu) << x << "," << y;
}

// Paints what `paint` adds and flushes, at scales 1 and 4, unclipped and within each
// clip: inside a clip the pixels are the unclipped paint's, outside it nothing changes.
template <typename Paint>
void expectClippedPaintsKeepTheUnclippedPixels(int32_t width, int32_t height,
                                               std::initializer_list<Zunder::SRECT> clips, Paint paint) {
    auto pixelsOf = [&](int32_t scale, const Zunder::SRECT* clip) {
        auto frame = std::make_unique<RasterContextFrame>(width, height, scale, Canvas::kAlpha32, clip);
        paint(frame->context, scale);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.push_back(frame->canvas.pixel32(x, y));
        return pixels;
    };
    for (const int32_t scale : {1, 4}) {
        const std::vector<uint32_t> whole = pixelsOf(scale, nullptr);
        for (const Zunder::SRECT& clip : clips) {
            const std::vector<uint32_t> clipped = pixelsOf(scale, &clip);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const bool inside = x >= clip.xmin && x < clip.xmax && y >= clip.ymin && y < clip.ymax;
                    ASSERT_EQ(clipped[size_t(y * width + x)],
                              inside ? whole[size_t(y * width + x)] : 0xFFFFFFFFu)
                        << x << "," << y << " scale " << scale << " clip right " << clip.xmax;
                }
        }
    }
}

// Shapes reaching past the clip's right edge, overlapping, translucent over opaque, by
// all three fill rules: inside the clip the clipped paint has the unclipped paint's
// pixels, whatever the edges right of the clip do, and outside it nothing changes.
TEST(RasterContext, AClippedPaintHasTheUnclippedPixelsInsideItsClip) {
    expectClippedPaintsKeepTheUnclippedPixels(
        24, 12, {{3, 7, 2, 10}, {3, 13, 2, 10}, {3, 19, 2, 10}}, [](RasterContext& context, int32_t s) {
            SolidShape red(0xFFE02010, REdge::kTwoColours), blue(0x803050F0, REdge::kNonZeroWinding),
                green(0xFF20C040, REdge::kEvenOdd);
            red.rectangle(2 * s, 1 * s + s / 2, 20 * s + 1, 9 * s);
            blue.polygon({{4 * s, 0}, {23 * s, 5 * s + 1}, {6 * s + 3, 11 * s}});
            blue.polygon({{5 * s, 1 * s}, {22 * s, 6 * s}, {7 * s, 10 * s + 2}});
            green.polygon(
                {{9 * s, 2 * s}, {21 * s + 1, 3 * s}, {14 * s, 11 * s}, {12 * s, 1 * s}, {18 * s, 10 * s}});
            EXPECT_TRUE(red.addTo(context));
            EXPECT_TRUE(green.addTo(context));
            EXPECT_TRUE(blue.addTo(context));
            context.flush();
        });
}

// A clip mask ending right of the paint's clip, under an opaque unclipped colour with a
// translucent colour it clips on top: leaving the mask there paints no span, yet changes
// what the row's last span inside the clip shows, so the clipped paint must still cross
// it to keep the unclipped paint's pixels.
TEST(RasterContext, AClipMaskEndingRightOfTheClipShowsInItsLastSpanAsUnclipped) {
    static constexpr int32_t kHeight = 6;
    expectClippedPaintsKeepTheUnclippedPixels(
        24, kHeight, {{0, 8, 0, kHeight}, {0, 12, 0, kHeight}, {0, 15, 0, kHeight}},
        [](RasterContext& context, int32_t s) {
            SolidShape mask(0xFF000000, REdge::kEvenOdd), red(0xFFE02010, REdge::kEvenOdd),
                blue(0x803050F0, REdge::kNonZeroWinding);
            mask.colour.setKind(RColor::kClip);
            mask.colour.clipChain = RColor::kEndOfClipChain;
            mask.rectangle(1 * s, 0, 16 * s, kHeight * s);
            mask.colour.buildCache(&context);
            context.addShape(mask.builder.edges(), &mask.colour, RColor::kEndOfClipChain, nullptr);
            red.rectangle(0, 1 * s, 20 * s, 5 * s);
            blue.rectangle(2 * s, 0, 22 * s, kHeight * s);
            EXPECT_TRUE(red.addTo(context));
            EXPECT_TRUE(blue.addTo(context, reinterpret_cast<uintptr_t>(&mask.colour)));
            context.flush();
        });
}

// A clip mask and an opaque solid it clips, over a translucent rectangle added before
// them that starts on the mask's rows, left of the solid and off whole pixels: a clip
// is never painted and hides nothing beneath it, so crossing the rectangle's edges
// under the mask ends the span there, and the scene paints as it does with the solid
// unclipped (the mask holds it whole).
TEST(RasterContext, AClipMaskHidesNothingOfAnUnclippedColourBeneathIt) {
    constexpr int32_t kWidth = 40, kHeight = 12;
    for (const int32_t s : {1, 2, 4, 16}) {
        auto paint = [s](bool clipped) {
            RasterContextFrame frame(kWidth, kHeight, s);
            SolidShape under(0x803050F0, REdge::kEvenOdd), mask(0xFF000000, REdge::kEvenOdd),
                solid(0xFF000000, REdge::kEvenOdd);
            under.rectangle(6 * s + s / 4, 3 * s + s / 2, 34 * s + s / 4, 9 * s + s / 2);
            EXPECT_TRUE(under.addTo(frame.context));
            uintptr_t clip = 0;
            if (clipped) {
                mask.colour.setKind(RColor::kClip);
                mask.colour.clipChain = RColor::kEndOfClipChain;
                mask.rectangle(2 * s, 1 * s, 38 * s, 11 * s);
                mask.colour.buildCache(&frame.context);
                frame.context.addShape(mask.builder.edges(), &mask.colour, RColor::kEndOfClipChain, nullptr);
                clip = reinterpret_cast<uintptr_t>(&mask.colour);
            }
            solid.rectangle(14 * s, 2 * s, 18 * s, 10 * s);
            EXPECT_TRUE(solid.addTo(frame.context, clip));
            frame.context.flush();
            return frame.pixels(0, kWidth, kHeight);
        };
        const std::vector<uint32_t> unclipped = paint(false), clipped = paint(true);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                ASSERT_EQ(clipped[size_t(y * kWidth + x)], unclipped[size_t(y * kWidth + x)])
                    << x << "," << y << " scale " << s;
        EXPECT_EQ(unclipped[size_t(5 * kWidth + 5)], 0xFFFFFFFFu) << "the rectangle starts right of x 6";
        EXPECT_NE(unclipped[size_t(5 * kWidth + 8)], 0xFFFFFFFFu) << "the rectangle shows";
    }
}

// The columns right of kMarkColumns of a frame `add` paints into, with a translucent mark
// at the left end of each row when `marked`: the mark keeps every stack of its row, which
// is then resolved through runs, not from sums. `add` adds its shapes and calls `finish`
// while they live, which adds the marks and paints.
constexpr int32_t kMarkColumns = 2;
template <typename Add>
std::vector<uint32_t> paintMarkedOrNot(int32_t width, int32_t height, int32_t scale, bool marked, Add add) {
    RasterContextFrame frame(width, height, scale);
    SolidShape mark(0x80000000, REdge::kEvenOdd);
    for (int32_t row = 0; row < height; ++row)
        mark.rectangle(0, row * scale, kMarkColumns * scale, row * scale + 1);
    add(frame.context, [&] {
        if (marked) {
            EXPECT_TRUE(mark.addTo(frame.context));
        }
        frame.context.flush();
    });
    return frame.pixels(kMarkColumns, width, height);
}

// A pixel row of plain stacks is summed as its spans are recorded, and its spans of one
// opaque solid keep no stack until a stack that is not plain turns up; then their stacks
// are kept, sub-row by sub-row. A row turning not plain on a lower sub-row, or halfway
// along a sub-row, paints what it paints when it is not plain from its first span (a
// translucent mark over nothing at its left end makes it so), and a row that stays plain
// paints so too. A row 63 pixels wide has its sums' last entry in the first word of the
// marks of pixels touched, which letting the sums go must not read past.
TEST(RasterContext, ARowTurningNotPlainPartWayPaintsAsOneNotPlainFromItsFirstSpan) {
    constexpr int32_t kHeight = 4;
    for (const auto& [width, scale] :
         std::vector<std::pair<int32_t, int32_t>>{{32, 2}, {32, 4}, {32, 8}, {32, 16}, {63, 2}, {63, 4}}) {
        auto paint = [scale, width](bool marked) {
            return paintMarkedOrNot(width, kHeight, scale, marked, [&](RasterContext& context, auto finish) {
                SolidShape red(0xFFFF0000, REdge::kEvenOdd), blue(0xFF0000FF, REdge::kEvenOdd);
                SolidShape green(0x8000FF00, REdge::kEvenOdd);
                red.rectangle(4 * scale + 1, 0, 14 * scale + 1, kHeight * scale - 1);
                blue.rectangle(9 * scale - 1, scale / 2, 20 * scale + 1, kHeight * scale);
                // Not plain from the middle sub-row of row 1 to the end of row 2.
                green.rectangle(24 * scale + 1, scale + scale / 2, 28 * scale - 1, 3 * scale);
                EXPECT_TRUE(red.addTo(context));
                EXPECT_TRUE(blue.addTo(context));
                EXPECT_TRUE(green.addTo(context));
                finish();
            });
        };
        const std::vector<uint32_t> plainFirst = paint(false);
        EXPECT_EQ(plainFirst, paint(true)) << "scale " << scale << ", width " << width;
        EXPECT_NE(plainFirst[size_t(width - kMarkColumns) + 25], 0xFFFFFFFFu) << "the green shows";
    }
}

// A plain row's pixels are written from their sums over each word of the touched marks,
// from the group of eight holding its first touched pixel to the one holding its last,
// eight at a time where all eight are opaque, and the pixels between such stretches as
// one run, however many words of marks it spans. Edges fall on both sides of the words'
// ends: green ends in pixel 62 and red begins in pixel 64, with yellow below in pixel
// 63; a slanted blue edge's touched pixels run across the end of the second word
// (127/128), red fills the rest of the second word, and a row ends 203 pixels in, within
// a group of eight of its fourth word, left of which only the canvas blends with
// uncovered samples. Each row paints what it paints when a translucent mark at its left
// end keeps its stacks.
TEST(RasterContext, APlainRowPaintsItsTouchedStretchesAndTheRunsBetweenThemAcrossWordsOfMarks) {
    constexpr int32_t kWidth = 203, kHeight = 3;
    for (const int32_t scale : {2, 4, 16}) {
        auto paint = [scale](bool marked) {
            return paintMarkedOrNot(kWidth, kHeight, scale, marked, [&](RasterContext& context, auto finish) {
                SolidShape red(0xFFFF0000, REdge::kEvenOdd), blue(0xFF0000FF, REdge::kEvenOdd);
                SolidShape green(0xFF00FF00, REdge::kEvenOdd), yellow(0xFFFFFF00, REdge::kEvenOdd);
                green.rectangle(40 * scale + 1, 0, 62 * scale + 1, kHeight * scale);
                red.rectangle(64 * scale + 1, 0, 128 * scale + 1, kHeight * scale - 1);
                red.rectangle(150 * scale - 1, 1, kWidth * scale, kHeight * scale);
                blue.polygon({{124 * scale, 0},
                              {126 * scale, 0},
                              {131 * scale + 1, kHeight * scale},
                              {129 * scale + 1, kHeight * scale}});
                yellow.rectangle(20 * scale, 0, 190 * scale, kHeight * scale);
                EXPECT_TRUE(yellow.addTo(context));
                EXPECT_TRUE(green.addTo(context));
                EXPECT_TRUE(red.addTo(context));
                EXPECT_TRUE(blue.addTo(context));
                finish();
            });
        };
        const std::vector<uint32_t> plain = paint(false), kept = paint(true);
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(plain[i], kept[i])
                << "pixel " << int32_t(i) % (kWidth - kMarkColumns) + kMarkColumns << ", row "
                << int32_t(i) / (kWidth - kMarkColumns) << ", scale " << scale;
        const size_t row1 = size_t(kWidth - kMarkColumns);
        auto at = [&](int32_t x) { return plain[row1 + size_t(x - kMarkColumns)]; };
        EXPECT_EQ(at(63), 0xFFFFFF00u) << "the yellow between the first two words' edges";
        EXPECT_EQ(at(202), 0xFFFF0000u) << "the row's last pixel";
        EXPECT_EQ(at(100), 0xFFFF0000u) << "the run of red in the second word";
        EXPECT_EQ(at(10), 0xFFFFFFFFu) << "the canvas left of every edge";
    }
}

// A change of a plain row's sums inside a pixel gives the columns left of it to the next
// pixel, which no mark names: a rectangle whose sides fall off whole pixels in the last
// pixel of a group of eight (7, 71), of a word of marks (63, 127) or of the row (135),
// with nothing after them in their group, paints as the row resolved through runs paints
// it, over an opaque ground (every group opaque) and over the canvas alone. Row 1 would
// show sums a row let go of left behind.
TEST(RasterContext, AChangeInsideAPixelOfAPlainRowReachesTheUnmarkedPixelAfterIt) {
    constexpr int32_t kWidth = 136, kHeight = 3;
    for (const auto& [left, right] :
         std::vector<std::pair<int32_t, int32_t>>{{7, 63}, {63, 71}, {71, 127}, {127, 135}})
        for (const int32_t scale : {2, 4, 16})
            for (const bool ground : {true, false}) {
                auto paint = [&](bool marked, int32_t part) {
                    return paintMarkedOrNot(
                        kWidth, kHeight, scale, marked, [&](RasterContext& context, auto finish) {
                            SolidShape grey(0xFF808080, REdge::kEvenOdd), black(0xFF000000, REdge::kEvenOdd),
                                blue(0x800000FF, REdge::kEvenOdd);
                            grey.rectangle(0, 0, kWidth * scale, kHeight * scale);
                            black.rectangle(left * scale + part, 0, right * scale + part, 2 * scale);
                            // Turns row 0 not plain on its second sub-row, after its first was summed.
                            blue.rectangle(kWidth * scale - 1, 1, kWidth * scale, 2);
                            if (ground) {
                                EXPECT_TRUE(grey.addTo(context));
                            }
                            EXPECT_TRUE(black.addTo(context));
                            EXPECT_TRUE(blue.addTo(context));
                            finish();
                        });
                };
                for (const int32_t part : {1, scale / 2, scale - 1}) {
                    const std::vector<uint32_t> plain = paint(false, part), kept = paint(true, part);
                    for (size_t i = 0; i < plain.size(); ++i)
                        ASSERT_EQ(plain[i], kept[i])
                            << "pixel " << int32_t(i) % (kWidth - kMarkColumns) + kMarkColumns << ", row "
                            << int32_t(i) / (kWidth - kMarkColumns) << ", sides " << left << "-" << right
                            << ", scale " << scale << ", part " << part << (ground ? ", ground" : "");
                    EXPECT_EQ(plain[size_t(left + 1 - kMarkColumns)], 0xFF000000u)
                        << "the pixel after the left side";
                }
            }
}

// A row's sort ends at the last edge left out of order by the row's steps; an edge that
// activation places right after that one, by its neighbours alone, may still lie left of
// one before it and must be sorted too. Even-odd edges at scale 1: A stands at x = 10 on
// rows 0-3 and B runs from 20 leftwards, 5 a row, so on row 3 (x = 5) B falls behind A.
// On row 3 the bucket holds N1 at 12, placed after B by the row order, then N2 at 7,
// placed after B beside N1; unsorted, the crossings 5, 10, 7, 12 would paint 5-12 red.
TEST(RasterContext, AnEdgeActivatedAfterTheLastOneOutOfOrderIsSortedToo) {
    constexpr int32_t kWidth = 24, kHeight = 6;
    RasterContextFrame frame(kWidth, kHeight, 1);
    SolidShape red(0xFFFF0000, REdge::kEvenOdd);
    red.builder.addLine({10, 0}, {10, 4});
    red.builder.addLine({20, 0}, {0, 4});
    // A bucket lists its edges last added first.
    red.builder.addLine({7, 3}, {7, 5});
    red.builder.addLine({12, 3}, {12, 5});
    ASSERT_TRUE(red.addTo(frame.context));
    frame.context.flush();
    struct Run {
        int32_t from, to;
    };
    const std::vector<std::vector<Run>> redRuns = {{{10, 20}},         {{10, 15}}, {},
                                                   {{5, 7}, {10, 12}}, {{7, 12}},  {}};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            bool inside = false;
            for (const Run& run : redRuns[size_t(y)]) inside = inside || (x >= run.from && x < run.to);
            ASSERT_EQ(frame.canvas.pixel32(x, y), inside ? 0xFFFF0000u : 0xFFFFFFFFu) << x << "," << y;
        }
}

// Activation places each edge of a row's bucket between an active edge at or left of it
// and one right of it, by the order the last scan left, stepping past the edges placed
// just before it. Scenes of lines that start on a few shared rows, in shuffled x order,
// with equal x and many edges falling between the same two active ones, while crossing
// lines (none in every fourth scene, up to three in four lines in others) leave the
// active edges out of order on those rows, are painted even-odd at
// scale 1 and compared with each row worked out alone: a pixel is inside when an odd
// number of the row's edges cross at or left of it. The slopes are multiples of 1/4 on
// heights of multiples of 4, so every x is exact before its rounding to nearest, ties to
// even.
TEST(RasterContext, EdgesActivatedTogetherCrossEachRowInOrderOfX) {
    constexpr int32_t kWidth = 64, kHeight = 48;
    struct Line {
        int32_t x1, y1, x2, y2;
    };
    uint32_t seed = 99;
    auto random = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int scene = 0; scene < 40; ++scene) {
        std::vector<Line> lines;
        while (lines.size() < 24 + size_t(scene)) {
            const int32_t y1 = int32_t(random(4)) * 8 + (random(4) == 0 ? int32_t(random(8)) : 0);
            const int32_t dy = 4 * (1 + int32_t(random(8)));
            const bool slanted = int32_t(random(4)) < scene % 4;
            const int32_t quarters = slanted ? int32_t(random(17)) - 8 : 0;
            const int32_t x1 = random(3) == 0 ? 8 * int32_t(random(8)) : int32_t(random(kWidth + 1));
            const int32_t x2 = x1 + quarters * dy / 4;
            if (x2 < 0 || x2 > kWidth || y1 + dy > kHeight) continue;
            lines.push_back({x1, y1, x2, y1 + dy});
        }
        RasterContextFrame frame(kWidth, kHeight, 1);
        SolidShape red(0xFFFF0000, REdge::kEvenOdd);
        for (const Line& line : lines) red.builder.addLine({line.x1, line.y1}, {line.x2, line.y2});
        ASSERT_TRUE(red.addTo(frame.context));
        frame.context.flush();
        for (int32_t y = 0; y < kHeight; ++y) {
            std::vector<int32_t> crossings;
            for (const Line& line : lines)
                if (line.y1 <= y && y < line.y2) {
                    const float slope = float(line.x2 - line.x1) / float(line.y2 - line.y1);
                    crossings.push_back(int32_t(std::nearbyint(float(line.x1) + float(y - line.y1) * slope)));
                }
            for (int32_t x = 0; x < kWidth; ++x) {
                const auto crossed = std::count_if(crossings.begin(), crossings.end(),
                                                   [x](int32_t crossing) { return crossing <= x; });
                ASSERT_EQ(frame.canvas.pixel32(x, y), crossed % 2 ? 0xFFFF0000u : 0xFFFFFFFFu)
                    << "scene " << scene << " at " << x << "," << y;
            }
        }
    }
}

// A shape's edges may come in any list order (kept glyphs list theirs in the order the
// scan activates them, not in the order they split): every order paints the same bytes,
// edges that cross one x on the same rows included. The scene: a ring of curves like a
// glyph's, even-odd; two winding triangles overlapping; two rectangles of other colours
// meeting at one x, their edges there on the same rows; and a translucent rectangle over
// them all, which takes the stacked path; the scene without it takes the plain one. Each
// list as built, reversed, and shuffled by fixed seeds, at scales 1, 2, 4 and 16.
TEST(RasterContext, TheOrderOfAShapesEdgeListChangesNoPixel) {
    constexpr int32_t kWidth = 40, kHeight = 24;
    enum class Order { kBuilt, kReversed, kShuffledOne, kShuffledTwo };
    for (const int32_t s : {1, 2, 4, 16}) {
        for (const bool translucent : {false, true}) {
            auto paint = [s, translucent](Order order) {
                RasterContextFrame frame(kWidth, kHeight, s);
                SolidShape ring(0xFF202020, REdge::kEvenOdd), wind(0xFF3060C0, REdge::kNonZeroWinding);
                SolidShape left(0xFFC03020, REdge::kEvenOdd), right(0xFF20A040, REdge::kEvenOdd);
                SolidShape over(0x80F0D000, REdge::kEvenOdd);
                auto loop = [](SolidShape& shape, int32_t cx, int32_t cy, int32_t r) {
                    shape.builder.addCurve({cx, cy - r}, {cx + r, cy - r}, {cx + r, cy});
                    shape.builder.addCurve({cx + r, cy}, {cx + r, cy + r}, {cx, cy + r});
                    shape.builder.addCurve({cx, cy + r}, {cx - r, cy + r}, {cx - r, cy});
                    shape.builder.addCurve({cx - r, cy}, {cx - r, cy - r}, {cx, cy - r});
                };
                loop(ring, 10 * s + 1, 9 * s + s / 2, 7 * s + 1);
                loop(ring, 10 * s + 1, 9 * s + s / 2, 4 * s - 1);
                wind.polygon({{20 * s + 1, 2 * s}, {34 * s - 1, 4 * s + 1}, {22 * s, 14 * s - 1}});
                wind.polygon({{24 * s - 1, 3 * s + 1}, {38 * s, 9 * s}, {21 * s + 1, 11 * s}});
                left.rectangle(3 * s + 1, 16 * s + 1, 19 * s + s / 2, 22 * s - 1);
                right.rectangle(19 * s + s / 2, 15 * s, 36 * s - 1, 23 * s + 1);
                over.rectangle(6 * s + 1, 5 * s + 1, 30 * s + s / 4, 20 * s - 1);
                uint32_t seed = order == Order::kShuffledOne ? 7 : 1234567;
                for (SolidShape* shape : {&ring, &wind, &left, &right, &over}) {
                    if (shape == &over && !translucent) continue;
                    std::vector<REdge*> list;
                    for (REdge* edge = shape->builder.edges(); edge; edge = edge->next) list.push_back(edge);
                    if (order == Order::kReversed) std::reverse(list.begin(), list.end());
                    if (order == Order::kShuffledOne || order == Order::kShuffledTwo) {
                        for (size_t i = list.size(); i > 1; --i) {
                            seed = seed * 1103515245u + 12345u;
                            std::swap(list[i - 1], list[(seed >> 8) % i]);
                        }
                    }
                    for (size_t i = 0; i < list.size(); ++i)
                        list[i]->next = i + 1 < list.size() ? list[i + 1] : nullptr;
                    shape->colour.freeData();
                    shape->colour.buildCache(&frame.context);
                    EXPECT_TRUE(frame.context.addShape(list.front(), &shape->colour, 0, nullptr));
                }
                frame.context.flush();
                return frame.pixels(0, kWidth, kHeight);
            };
            const std::vector<uint32_t> built = paint(Order::kBuilt);
            for (const Order order : {Order::kReversed, Order::kShuffledOne, Order::kShuffledTwo})
                EXPECT_EQ(paint(order), built)
                    << "scale " << s << (translucent ? ", translucent" : "") << ", order " << int(order);
            EXPECT_NE(built[size_t(9 * kWidth + 4)], 0xFFFFFFFFu) << "the ring shows";
            if (!translucent) {
                EXPECT_EQ(built[size_t(9 * kWidth + 10)], 0xFFFFFFFFu) << "the ring has its hole";
            }
            EXPECT_NE(built[size_t(19 * kWidth + 18)], built[size_t(19 * kWidth + 20)])
                << "the rectangles meet";
        }
    }
}

// An active-edge record is taken again by the edges of later paints, and a set-up writes
// only the fields its edges' kind steps with: float edges leave the fixed position and
// slope as the record's last edge left them. A context first paints slanted lines with
// fixed edges, then a rectangle whose sides all end inside pixels, with fixed and with
// float edges: its vertical sides stay where they start, and it paints as the rectangle
// does on a fresh context.
TEST(RasterContext, AVerticalEdgeStaysWhereItStartsWhateverItsRecordHeldBefore) {
    constexpr int32_t kWidth = 24, kHeight = 12, kScale = 4;
    auto paintRectangle = [](RasterContextFrame& frame, int32_t swfVersion) {
        frame.context.effectiveSwfVersion = swfVersion;
        SolidShape green(0xFF00A040, REdge::kNonZeroWinding);
        // Columns 3.25 to 17.75 and rows 1.5 to 10.25.
        green.rectangle(13, 6, 71, 41);
        EXPECT_TRUE(green.addTo(frame.context));
        frame.context.flush();
        return frame.pixels(0, kWidth, kHeight);
    };
    RasterContextFrame fresh(kWidth, kHeight, kScale);
    const std::vector<uint32_t> expected = paintRectangle(fresh, 10);
    EXPECT_EQ(expected[size_t(5 * kWidth + 10)], 0xFF00A040u) << "the rectangle shows";
    EXPECT_NE(expected[size_t(5 * kWidth + 3)], 0xFF00A040u) << "its left side covers part of a pixel";
    for (const int32_t swfVersion : {10, 13}) {
        RasterContextFrame frame(kWidth, kHeight, kScale);
        frame.context.effectiveSwfVersion = 10;
        SolidShape slanted(0xFF802020, REdge::kEvenOdd);
        for (int32_t i = 0; i < 8; ++i)
            slanted.polygon({{11 * i + 1, 0}, {11 * i + 40, 47}, {11 * i + 3, 47}});
        EXPECT_TRUE(slanted.addTo(frame.context));
        frame.context.flush();
        frame.canvas.fill32(0xFFFFFFFF);
        EXPECT_EQ(paintRectangle(frame, swfVersion), expected) << "version " << swfVersion;
    }
}

// A paint whose edges show only opaque plain solids keeps nothing of its spans but their
// sums. It paints the rows it shares with a paint that also shows a translucent colour
// (lower down, over an opaque one, so that those rows are resolved the usual way) exactly
// as that one does, and a context that painted such a paint paints the translucent colour
// afterwards as a fresh context does. Its rows of aligned edges alone are painted as the
// other paint paints them.
TEST(RasterContext, APaintOfOnlyOpaqueSolidsPaintsAsTheRowsThatKeepTheirSpans) {
    constexpr int32_t kWidth = 40, kHeight = 6, kSharedRows = 4;
    for (const int32_t scale : {2, 4, 8, 16}) {
        auto paint = [scale](RasterContextFrame& frame, bool withTranslucent) {
            SolidShape red(0xFFFF0000, REdge::kEvenOdd), blue(0xFF0000FF, REdge::kNonZeroWinding);
            SolidShape yellow(0xFFFFFF00, REdge::kEvenOdd), green(0x8000FF00, REdge::kEvenOdd);
            red.polygon({{3 * scale + 1, 1}, {30 * scale - 3, scale / 2}, {12 * scale, 3 * scale - 1}});
            blue.rectangle(9 * scale - 1, scale / 2 + 1, 20 * scale + 3, 3 * scale - 1);
            blue.rectangle(15 * scale + 1, scale, 33 * scale - 1, 2 * scale + 1);
            // A row of pixel-aligned edges alone, painted at scale one.
            blue.rectangle(2 * scale, 3 * scale, 30 * scale, 4 * scale);
            yellow.rectangle(8 * scale + 3, 4 * scale + 1, 36 * scale - 1, 6 * scale);
            green.rectangle(5 * scale + 1, 4 * scale + 1, 25 * scale - 1, 6 * scale - 1);
            EXPECT_TRUE(red.addTo(frame.context));
            EXPECT_TRUE(blue.addTo(frame.context));
            EXPECT_TRUE(yellow.addTo(frame.context));
            if (withTranslucent) {
                EXPECT_TRUE(green.addTo(frame.context));
            }
            frame.context.flush();
            return frame.pixels(0, kWidth, kHeight);
        };
        RasterContextFrame solidsOnly(kWidth, kHeight, scale), withTranslucent(kWidth, kHeight, scale);
        const std::vector<uint32_t> solids = paint(solidsOnly, false);
        const std::vector<uint32_t> mixed = paint(withTranslucent, true);
        const size_t shared = size_t(kSharedRows * kWidth);
        EXPECT_TRUE(std::equal(solids.begin(), solids.begin() + ptrdiff_t(shared), mixed.begin()))
            << "scale " << scale;
        EXPECT_NE(solids[size_t(2 * kWidth + 12)], 0xFFFFFFFFu) << "the solids show";

        // The same context, its edges reset, then paints the translucent colour too.
        solidsOnly.canvas.fill32(0xFFFFFFFF);
        solidsOnly.context.resetEdges();
        EXPECT_EQ(paint(solidsOnly, true), mixed) << "scale " << scale;
        EXPECT_NE(mixed[size_t(5 * kWidth + 10)], 0xFFFFFFFFu) << "the green shows";
    }
}

TEST(RasterContext, APaintWithoutCanvasMemoryPaintsNothingAndKeepsTheEdges) {
    RasterGlobals globals;
    RasterThreadSlots slots;
    TestCanvasFactory factory;
    MemoryCanvas unlocked(&factory, 8, 8, Canvas::kAlpha32);
    RasterContext context(globals, slots);
    context.beginPaint(&unlocked, nullptr, 1);
    context.resetEdges();
    SolidShape shape(0xFF000000, REdge::kEvenOdd);
    shape.rectangle(0, 0, 8, 8);
    shape.addTo(context);
    context.paint();
    EXPECT_EQ(context.hasEdges, 1);
    EXPECT_TRUE(context.isEdgeInBucket(shape.builder.edges()));
    for (uint8_t byte : unlocked.memory) ASSERT_EQ(byte, 0);
}

TEST(RasterContext, RowsOutsideTheEdgesAreNeverTouched) {
    RasterContextFrame frame(16, 64, 2);
    frame.canvas.fill32(0x12345678);
    SolidShape shape(0xFF000000, REdge::kEvenOdd);
    shape.rectangle(3, 20, 29, 41);
    shape.addTo(frame.context);
    frame.context.flush();
    for (int y = 0; y < 64; ++y) {
        const bool touched = frame.canvas.pixel32(8, y) != 0x12345678u;
        EXPECT_EQ(touched, y >= 10 && y <= 20) << y;
    }
}

TEST(RasterContext, ScalingLeavesScaleThreeAndEmptyRectanglesAlone) {
    RasterGlobals globals;
    RasterThreadSlots slots;
    RasterContext context(globals, slots);
    context.aaScale = 3;
    Zunder::SPOINT point{9, -9};
    context.unscalePoint(point);
    EXPECT_EQ(point.x, 9);
    EXPECT_EQ(point.y, -9);
    Zunder::SRECT rect{9, 18, 27, 36};
    RasterContext::divideByScale(rect, 3);
    EXPECT_EQ(rect.xmax, 18);
    Zunder::SRECT empty{RasterContext::kEmptyCoordinate, 5, 5, 5};
    RasterContext::scaleBy(empty, 4);
    EXPECT_EQ(empty.xmax, 5);
    context.aaScale = 4;
    point = Zunder::SPOINT{-9, 17};
    context.unscalePoint(point);
    EXPECT_EQ(point.x, -3);
    EXPECT_EQ(point.y, 4);
}

TEST(RasterContext, OnlyTheFirstThreeDirtyRectanglesAreKept) {
    RasterGlobals globals;
    RasterThreadSlots slots;
    RasterContext context(globals, slots);
    context.aaScale = 2;
    const Zunder::SRECT rects[5] = {
        {0, 1, 0, 1}, {10, 11, 0, 1}, {20, 21, 0, 1}, {30, 31, 0, 1}, {40, 41, 0, 1}};
    context.setDirtyRects(rects, 5);
    EXPECT_EQ(context.dirtyRectCount, 3u);
    EXPECT_TRUE(context.intersectsDirtyRect(Zunder::SRECT{40, 42, 0, 1}));
    EXPECT_FALSE(context.intersectsDirtyRect(Zunder::SRECT{60, 62, 0, 1}));
    EXPECT_FALSE(context.intersectsDirtyRect(Zunder::SRECT{RasterContext::kEmptyCoordinate, 0, 0, 0}));
}

TEST(RasterContext, A15BitCanvasGetsTheDitheredPatternOfASolid) {
    RasterContextFrame frame(8, 4, 1, Canvas::kRGB555);
    SolidShape shape(0xFF040000, REdge::kEvenOdd);
    shape.rectangle(0, 0, 8, 4);
    shape.addTo(frame.context);
    frame.context.flush();
    EXPECT_EQ(frame.canvas.pixel15(0, 0) >> 10, 1);  // matrix value 7
    EXPECT_EQ(frame.canvas.pixel15(1, 0) >> 10, 0);  // matrix value 0
    EXPECT_EQ(frame.canvas.pixel15(4, 0), frame.canvas.pixel15(0, 0));
}

TEST(RasterContext, UnscalingAMatrixUndoesTheAntialiasingScale) {
    RasterGlobals globals;
    RasterThreadSlots slots;
    RasterContext context(globals, slots);
    Zunder::MATRIX fourTimes;
    fourTimes.setFixedScale(4 * Zunder::kFixedOne, 4 * Zunder::kFixedOne);
    fourTimes.tx = 40;
    for (const int32_t version : {6, 10}) {
        context.effectiveSwfVersion = version;
        context.aaScale = 4;
        Zunder::MATRIX out;
        context.unscaleMatrix(fourTimes, out);
        Zunder::SPOINT mapped;
        out.transformPoint(Zunder::SPOINT{3, 5}, mapped);
        EXPECT_EQ(mapped.x, 13) << version;
        EXPECT_EQ(mapped.y, 5) << version;
        EXPECT_EQ(out.type, version >= 8 ? Zunder::MATRIX::kFloatForm : Zunder::MATRIX::kFixedForm)
            << version;
    }
    context.aaScale = 1;
    Zunder::MATRIX same;
    context.unscaleMatrix(fourTimes, same);
    Zunder::SPOINT mapped;
    same.transformPoint(Zunder::SPOINT{3, 5}, mapped);
    EXPECT_EQ(mapped.x, 52);
}

}  // namespace
}  // namespace render::testing
