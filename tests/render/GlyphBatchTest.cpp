// Glyph batches: coverage images painted as a text fill against the same glyph drawn
// as a path, the batch's life cycle, the corrected coverage of light and dark text, and
// the per-thread copies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/jobs/BackgroundThreadManager.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/platform/PlatformProcessor.h"
#include "base/vmpi/SpinLock.h"
#include "render/soft/fills/GlyphBatch.h"
#include "render/soft/raster/BlendModes.h"
#include "render/soft/raster/BlockAllocator.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "tests/render/RasterTestSupport.h"

namespace render::testing {
namespace {

// A diamond of the given centre and radius (pixels).
bool glyphBatchInsideDiamond(double x, double y, double cx, double cy, double r) {
    return std::abs(x - cx) + std::abs(y - cy) < r;
}

// Coverage images made by 16 × 16 samples a pixel, rows bottom-up; counts its calls.
class GlyphBatchDiamondSource : public GlyphImageSource {
public:
    void renderImage(const GlyphBatch&, GlyphBatchRecord& record) override {
        ++renders;
        const int32_t size = 24;
        auto* image = new std::vector<uint8_t>(size_t(size * size));
        for (int32_t row = 0; row < size; ++row) {
            for (int32_t column = 0; column < size; ++column) {
                int inside = 0;
                for (int sy = 0; sy < 16; ++sy)
                    for (int sx = 0; sx < 16; ++sx)
                        inside += glyphBatchInsideDiamond(column + (sx + 0.5) / 16, row + (sy + 0.5) / 16,
                                                          12.3, 11.6, 9.4);
                // Surface row `row` of the image is stored at size − 1 − row.
                (*image)[size_t((size - 1 - row) * size + column)] =
                    uint8_t(std::min(255, inside * 255 / 256));
            }
        }
        record.image = image;
        record.width = uint16_t(size);
        record.height = uint16_t(size);
        record.pixels = image->data();
        record.bottomRow = record.topRow + size;
    }
    void releaseImage(GlyphBatchRecord& record) override {
        ++releases;
        delete static_cast<std::vector<uint8_t>*>(record.image);
    }
    int renders = 0;
    int releases = 0;
};

struct GlyphBatchFrame {
    explicit GlyphBatchFrame(uint32_t background = 0xFFFFFF)
        : canvas(64, 40, MemoryCanvas::kAlpha32), context(globals, slots) {
        context.beginPaint(&canvas.canvas, nullptr, 4);
        context.resetEdges();
        context.setBackground(background, 0, nullptr, 0);
    }
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas;
    RasterContext context;
};

// Paints the batch through a text fill over the rectangle (pixels).
void paintGlyphBatchFill(GlyphBatchFrame& frame, RColor& fill, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1) {
    EdgeBuilder builder(&fill, REdge::kEvenOdd);
    const int32_t s = 4;
    const Zunder::SPOINT corners[] = {{x0 * s, y0 * s}, {x1 * s, y0 * s}, {x1 * s, y1 * s}, {x0 * s, y1 * s}};
    for (int i = 0; i < 4; ++i) builder.addLine(corners[i], corners[(i + 1) % 4]);
    fill.buildCache(&frame.context);
    frame.context.addShape(builder.edges(), &fill, 0, nullptr);
    frame.context.flush();
}

GlyphBatchRecord glyphBatchRecordAt(int32_t x, int32_t top, uint32_t colour) {
    GlyphBatchRecord record;
    record.x = x;
    record.topRow = top;
    record.bottomRow = top + 24;
    record.colour = colour;
    return record;
}

TEST(GlyphBatch, PaintedCoverageMatchesThePathDrawnGlyph) {
    GlyphBatchDiamondSource source;
    GlyphBatchFrame glyphs, path;
    {
        RColor fill;
        auto* batch = new GlyphBatch();
        batch->imageSource = &source;
        batch->addGlyph(glyphBatchRecordAt(5, 7, 0xFF000000), GlyphStyle{});
        batch->addGlyph(glyphBatchRecordAt(31, 9, 0xFF000000), GlyphStyle{});
        fill.setGlyphBatch(batch, false);
        paintGlyphBatchFill(glyphs, fill, 0, 0, 64, 40);
        EXPECT_TRUE(batch->placed());
        EXPECT_EQ(source.renders, 2);
    }
    // The images went back to the source with the fill.
    EXPECT_EQ(source.releases, 2);

    SolidShape shape(0xFF000000, REdge::kNonZeroWinding);
    const double cx = 12.3, cy = 11.6, r = 9.4;
    for (auto [x, y] : {std::pair{5, 7}, std::pair{31, 9}}) {
        auto p = [&](double px, double py) {
            return Zunder::SPOINT{int32_t(std::lround((x + px) * 4)), int32_t(std::lround((y + py) * 4))};
        };
        shape.polygon({p(cx - r, cy), p(cx, cy - r), p(cx + r, cy), p(cx, cy + r)});
    }
    shape.addTo(path.context);
    path.context.flush();

    // The batch paints its coverage exactly; the path, sampled at the anti-aliasing
    // scale, comes within a few sixteenths of a pixel of it.
    auto coverageAt = [&](int x, int y) {
        for (auto [gx, gy] : {std::pair{5, 7}, std::pair{31, 9}}) {
            const int column = x - gx, row = y - gy;
            if (column < 0 || column >= 24 || row < 0 || row >= 24) continue;
            int inside = 0;
            for (int sy = 0; sy < 16; ++sy)
                for (int sx = 0; sx < 16; ++sx)
                    inside +=
                        glyphBatchInsideDiamond(column + (sx + 0.5) / 16, row + (sy + 0.5) / 16, cx, cy, r);
            return std::min(255, inside * 255 / 256);
        }
        return 0;
    };
    int64_t glyphInk = 0, pathInk = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int a = int(glyphs.canvas.pixel32(x, y) & 0xFF), b = int(path.canvas.pixel32(x, y) & 0xFF);
            EXPECT_NEAR(a, 255 - coverageAt(x, y), 2) << x << " " << y;
            EXPECT_NEAR(a, b, 64) << x << " " << y;
            glyphInk += 255 - a;
            pathInk += 255 - b;
        }
    }
    EXPECT_NEAR(double(glyphInk), double(pathInk), double(pathInk) * 0.03);
    EXPECT_GT(pathInk, 255 * 100);
}

// A text fill's pixels on an anti-aliased edge of its shape are the glyphs' pixels
// weighted by the edge's cover: the pixel path samples the glyphs as the run path does.
TEST(GlyphBatch, PixelsOnAnAntiAliasedEdgeAreTheGlyphsWeightedByTheirCover) {
    GlyphBatchDiamondSource source;
    struct Frame {
        GlyphBatchFrame frame;
        RColor fill;
    };
    Frame whole, halved;
    // The left edge of the second shape halves column 14 (at 4 units a pixel).
    const int32_t lefts[2] = {0, 14 * 4 + 2};
    Frame* frames[2] = {&whole, &halved};
    for (int i = 0; i < 2; ++i) {
        auto* batch = new GlyphBatch();
        batch->imageSource = &source;
        batch->addGlyph(glyphBatchRecordAt(5, 7, 0xFF000000), GlyphStyle{});
        frames[i]->fill.setGlyphBatch(batch, false);
        EdgeBuilder builder(&frames[i]->fill, REdge::kEvenOdd);
        const Zunder::SPOINT corners[] = {{lefts[i], 0}, {64 * 4, 0}, {64 * 4, 40 * 4}, {lefts[i], 40 * 4}};
        for (int c = 0; c < 4; ++c) builder.addLine(corners[c], corners[(c + 1) % 4]);
        frames[i]->fill.buildCache(&frames[i]->frame.context);
        frames[i]->frame.context.addShape(builder.edges(), &frames[i]->fill, 0, nullptr);
        frames[i]->frame.context.flush();
    }
    int inked = 0;
    for (int y = 7; y < 31; ++y) {
        const int full = int(whole.frame.canvas.pixel32(14, y) & 0xFF);
        const int half = int(halved.frame.canvas.pixel32(14, y) & 0xFF);
        EXPECT_NEAR(half, (full + 255) / 2, 3) << "row " << y;
        EXPECT_EQ(halved.frame.canvas.pixel32(15, y), whole.frame.canvas.pixel32(15, y)) << "row " << y;
        if (full < 128) ++inked;
    }
    EXPECT_GT(inked, 8) << "the glyph crosses the column";
}

// Glyphs of several colours, overlapping, painted through a text fill over an opaque
// background with a translucent rectangle on its left part and, in a second frame, with
// one contrast-corrected glyph among them: every pixel of the first frame is the lane
// blend of the glyphs over the folded colour below them, one destination changing into
// another along each row; the second frame paints the plain glyphs alike.
TEST(GlyphBatch, TextOverPlainSolidsBlendsOverTheirFoldedColour) {
    struct Placed {
        int32_t x, top;
        uint32_t colour;
    };
    // Black glyphs alone on the upper rows, one across the veil's edge (the memo meets
    // the veiled colour often, and the background now and then), glyphs of other colours
    // below; in x order, as they are composited.
    const Placed glyphs[] = {{4, 0, 0xFF000000},
                             {28, 2, 0xFF000000},
                             {0, 24, 0xFF2050F0},
                             {20, 24, 0x80C04010},
                             {40, 24, 0x30FFFFFF}};
    auto lane = [](int32_t d, int32_t t, int32_t a, int32_t c) {
        return uint16_t(std::clamp(d + ((t - d * a / 256) * c) / 256, 0, 255));
    };
    for (const bool withCorrected : {false, true}) {
        GlyphBatchDiamondSource source;
        GlyphBatchFrame frame(0x3060A0);
        SolidShape veil(0x80FF8040, REdge::kNonZeroWinding);
        veil.rectangle(0, 0, 22 * 4, 40 * 4);
        veil.addTo(frame.context);
        RColor fill;
        auto* batch = new GlyphBatch();
        batch->imageSource = &source;
        for (const Placed& glyph : glyphs)
            batch->addGlyph(glyphBatchRecordAt(glyph.x, glyph.top, glyph.colour), GlyphStyle{});
        if (withCorrected) {
            GlyphBatchRecord corrected = glyphBatchRecordAt(56, 20, 0xFF000000);
            corrected.coverageMode = 1;
            batch->addGlyph(corrected, GlyphStyle{});
        }
        fill.setGlyphBatch(batch, false);
        paintGlyphBatchFill(frame, fill, 0, 0, 64, 40);
        const RGBI background{0xA0, 0x60, 0x30, 255};
        const RGBI veiled = compositeOver(veil.colour.color, background);
        ASSERT_NE(veiled, background);
        int32_t inked = 0;
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < (withCorrected ? 56 : 64); ++x) {
                RGBI d = x < 22 ? veiled : background;
                for (const GlyphBatchRecord& glyph : batch->glyphs()) {
                    const int32_t column = x - glyph.x;
                    if (glyph.coverageMode != 0 || y < glyph.topRow || y >= glyph.bottomRow || column < 0 ||
                        column >= glyph.width)
                        continue;
                    const int32_t c = glyph.pixels[size_t(glyph.bottomRow - 1 - y) * glyph.width + column];
                    if (c == 0) continue;
                    ++inked;
                    RGBI t = RGBI::fromWord(glyph.colour);
                    if (t.alpha < 255)
                        for (uint16_t* l : {&t.red, &t.green, &t.blue})
                            *l = uint16_t((*l * (t.alpha + 1u)) >> 8);
                    d = RGBI{lane(d.blue, t.blue, t.alpha, c), lane(d.green, t.green, t.alpha, c),
                             lane(d.red, t.red, t.alpha, c), lane(d.alpha, t.alpha, t.alpha, c)};
                }
                EXPECT_EQ(frame.canvas.pixel32(x, y), d.toWord())
                    << withCorrected << " x " << x << " y " << y << " veil " << veiled.toWord();
            }
        }
        EXPECT_GT(inked, 800);
    }
}

TEST(GlyphBatch, EmptyImagesLateGlyphsAndFarSpansDrawNothing) {
    GlyphBatchDiamondSource source;
    GlyphBatch batch;
    batch.imageSource = &source;
    batch.addGlyph(glyphBatchRecordAt(0, 0, 0xFF000000), GlyphStyle{});
    batch.place();
    batch.prepareRow(12);
    std::vector<RGBI> run(24, RGBI{255, 255, 255, 255});
    batch.compositeRow(0, 24, run.data(), true);
    EXPECT_LT(run[12].red, 10);
    // A span beyond x 32766 composites nothing.
    std::vector<RGBI> far(4, RGBI{255, 255, 255, 255});
    batch.compositeRow(32767, 32771, far.data(), true);
    EXPECT_EQ(far[0].red, 255);

    // A glyph added after the paint empties the batch first, its images handed back.
    GlyphBatchRecord empty = glyphBatchRecordAt(0, 0, 0xFF000000);
    batch.appendGlyph(empty, 0);
    EXPECT_FALSE(batch.placed());
    EXPECT_EQ(batch.glyphs().size(), 1u);
    EXPECT_EQ(source.releases, 1);

    // An image of no size is not listed.
    class NoImage : public GlyphImageSource {
        void renderImage(const GlyphBatch&, GlyphBatchRecord& record) override {
            static const uint8_t pixel = 255;
            record.pixels = &pixel;
            record.width = 0;
            record.height = 1;
        }
        void releaseImage(GlyphBatchRecord&) override {}
    } none;
    batch.imageSource = &none;
    batch.place();
    batch.prepareRow(3);
    std::vector<RGBI> untouched(24, RGBI{255, 255, 255, 255});
    batch.compositeRow(0, 24, untouched.data(), true);
    for (const RGBI& p : untouched) EXPECT_EQ(p.red, 255);
}

// Plain grey glyphs of several colours at several heights, overlapping, over a row that
// is plain in long stretches and changes from pixel to pixel in others, in spans of
// several widths, row by row down the batch from rows 0, 3 and 35: every pixel is the
// lane blend d + ((t - d x A / 256) x coverage) / 256 of the glyphs crossing its row in
// x order (those of one x in the order they started), however often the same
// destination and coverage came before and whichever glyphs started and ended on the
// rows above.
TEST(GlyphBatch, PlainBlendsAreTheLaneFormulaOfTheGlyphsCrossingEachRow) {
    GlyphBatchDiamondSource source;
    GlyphBatch batch;
    batch.imageSource = &source;
    struct Placed {
        int32_t x, top;
        uint32_t colour;
    };
    // Glyphs of one left x composite in the order they started, then were added: one
    // starting rows after another of its x, two starting on one row.
    const Placed glyphs[] = {{0, 0, 0xFF000000},   {14, 5, 0xFF000000},  {20, 30, 0x80C04010},
                             {20, 33, 0xFF2050F0}, {40, 2, 0xFF2050F0},  {52, 28, 0xFF000000},
                             {60, 10, 0x30FFFFFF}, {60, 10, 0xFF000000}, {60, 10, 0x80FF0000},
                             {90, 40, 0xFF000000}, {100, 0, 0xFF000000}, {104, 26, 0xFF000000}};
    for (const Placed& glyph : glyphs)
        batch.addGlyph(glyphBatchRecordAt(glyph.x, glyph.top, glyph.colour), GlyphStyle{});
    batch.place();
    constexpr int32_t kWidth = 130;
    auto destination = [](int32_t x, int32_t row) {
        if (x < 45 || (x >= 95 && x < 110)) return RGBI{255, 255, 255, 255};
        if (x < 80) return RGBI{uint16_t(x * 7 % 256), uint16_t(row * 31 % 256), uint16_t(x * 3 % 256), 255};
        return RGBI{10, 200, 90, uint16_t(x < 90 ? 255 : 128)};
    };
    auto lane = [](int32_t d, int32_t t, int32_t a, int32_t c) {
        return uint16_t(std::clamp(d + ((t - d * a / 256) * c) / 256, 0, 255));
    };
    int32_t inked = 0;
    for (const int32_t first : {0, 3, 35}) {
        for (int32_t row = first; row < 70; ++row) {
            std::vector<RGBI> expected(kWidth), run(kWidth);
            for (int32_t x = 0; x < kWidth; ++x) expected[size_t(x)] = run[size_t(x)] = destination(x, row);
            for (const GlyphBatchRecord& glyph : batch.glyphs()) {
                if (row < glyph.topRow || row >= glyph.bottomRow) continue;
                RGBI t = RGBI::fromWord(glyph.colour);
                if (t.alpha < 255)
                    for (uint16_t* l : {&t.red, &t.green, &t.blue}) *l = uint16_t((*l * (t.alpha + 1u)) >> 8);
                const uint8_t* pixels = glyph.pixels + size_t(glyph.bottomRow - 1 - row) * glyph.width;
                for (int32_t column = 0; column < glyph.width && glyph.x + column < kWidth; ++column) {
                    const int32_t c = pixels[column];
                    if (c == 0) continue;
                    ++inked;
                    RGBI& d = expected[size_t(glyph.x + column)];
                    d = RGBI{lane(d.blue, t.blue, t.alpha, c), lane(d.green, t.green, t.alpha, c),
                             lane(d.red, t.red, t.alpha, c), lane(d.alpha, t.alpha, t.alpha, c)};
                }
            }
            batch.prepareRow(row);
            const int32_t step = row % 3 == 0 ? kWidth : row % 3 == 1 ? 7 : 1;
            for (int32_t x0 = 0; x0 < kWidth; x0 += step)
                batch.compositeRow(x0, std::min(kWidth, x0 + step), run.data() + x0, true);
            for (int32_t x = 0; x < kWidth; ++x) {
                const RGBI& a = run[size_t(x)];
                const RGBI& b = expected[size_t(x)];
                EXPECT_TRUE(a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha)
                    << "from row " << first << " row " << row << " x " << x << ": " << a.toWord()
                    << " against " << b.toWord();
            }
        }
    }
    EXPECT_GT(inked, 3000);
}

// One glyph 300 pixels wide: a long first row of one coverage over white, then rows
// with every coverage 1 .. 255 over white, over a destination that changes at every
// pixel, and over white and grey in turn. Every pixel is the lane formula: blends made
// ahead for the plain destination serve only that destination, and serve it right for
// coverages it had not met.
TEST(GlyphBatch, BlendsMadeAheadServeOnlyTheirDestination) {
    constexpr int32_t kWide = 300;
    class Ramps : public GlyphImageSource {
    public:
        void renderImage(const GlyphBatch&, GlyphBatchRecord& record) override {
            image.assign(size_t(kWide) * 4, 0);
            for (int32_t row = 0; row < 4; ++row)
                for (int32_t column = 0; column < kWide; ++column)
                    image[size_t((3 - row) * kWide + column)] = uint8_t(row == 0       ? 200
                                                                        : column < 255 ? column + 1
                                                                                       : (column * 37) % 256);
            record.width = uint16_t(kWide);
            record.height = 4;
            record.pixels = image.data();
            record.bottomRow = record.topRow + 4;
        }
        void releaseImage(GlyphBatchRecord&) override {}
        std::vector<uint8_t> image;
    } ramps;
    for (const uint32_t colour : {0xFF000000u, 0x80C04010u}) {
        GlyphBatch batch;
        batch.imageSource = &ramps;
        GlyphBatchRecord record = glyphBatchRecordAt(0, 0, colour);
        batch.addGlyph(record, GlyphStyle{});
        batch.place();
        const RGBI white{255, 255, 255, 255};
        auto destination = [&](int32_t x, int32_t row) {
            if (row == 2) return RGBI{uint16_t(x % 256), uint16_t(255 - x % 256), uint16_t(x * 7 % 256), 255};
            if (row == 3 && x % 2) return RGBI{90, 90, 90, 255};
            return white;
        };
        RGBI t = RGBI::fromWord(colour);
        if (t.alpha < 255)
            for (uint16_t* l : {&t.red, &t.green, &t.blue}) *l = uint16_t((*l * (t.alpha + 1u)) >> 8);
        auto lane = [](int32_t d, int32_t text, int32_t a, int32_t c) {
            return uint16_t(std::clamp(d + ((text - d * a / 256) * c) / 256, 0, 255));
        };
        for (int32_t row = 0; row < 4; ++row) {
            std::vector<RGBI> run(static_cast<size_t>(kWide));
            for (int32_t x = 0; x < kWide; ++x) run[size_t(x)] = destination(x, row);
            batch.prepareRow(row);
            batch.compositeRow(0, kWide, run.data(), true);
            for (int32_t x = 0; x < kWide; ++x) {
                const RGBI d = destination(x, row);
                const int32_t c = ramps.image[size_t((3 - row) * kWide + x)];
                const RGBI expected{lane(d.blue, t.blue, t.alpha, c), lane(d.green, t.green, t.alpha, c),
                                    lane(d.red, t.red, t.alpha, c), lane(d.alpha, t.alpha, t.alpha, c)};
                EXPECT_EQ(run[size_t(x)], expected)
                    << std::hex << colour << std::dec << " row " << row << " x " << x;
            }
        }
    }
}

TEST(GlyphBatch, StylesAreSharedByEqualSettings) {
    GlyphBatch batch;
    GlyphStyle sharp;
    sharp.finalInsideCutoff = 0.25f;
    batch.addGlyph(glyphBatchRecordAt(0, 0, 0), GlyphStyle{});
    batch.addGlyph(glyphBatchRecordAt(1, 0, 0), sharp);
    batch.addGlyph(glyphBatchRecordAt(2, 0, 0), GlyphStyle{});
    ASSERT_EQ(batch.glyphs().size(), 3u);
    EXPECT_EQ(batch.styles().size(), 2u);
    EXPECT_EQ(batch.glyphs()[0].styleIndex, batch.glyphs()[2].styleIndex);
    EXPECT_NE(batch.glyphs()[0].styleIndex, batch.glyphs()[1].styleIndex);
}

// Every glyph's image is the same grey pixels.
class FixedImage : public GlyphImageSource {
public:
    FixedImage(const uint8_t* pixels, uint16_t width, uint16_t height)
        : m_pixels(pixels), m_width(width), m_height(height) {}
    void renderImage(const GlyphBatch&, GlyphBatchRecord& record) override {
        record.pixels = m_pixels;
        record.width = m_width;
        record.height = m_height;
    }
    void releaseImage(GlyphBatchRecord&) override {}

private:
    const uint8_t* m_pixels;
    uint16_t m_width, m_height;
};

TEST(GlyphBatch, LuminanceClassesAndCorrectedCoverage) {
    struct Case {
        uint32_t colour;
        uint8_t luminance;
    };
    for (auto [colour, luminance] : {Case{0xFF000000, 1},
                                     {0xFF000054, 1},
                                     {0xFF0000FF, 2},
                                     {0xFF505050, 3},
                                     {0xFFA0A0A0, 5},
                                     {0xFFFFFFFF, 7},
                                     {0xFF00FF00, 5}})
        EXPECT_EQ(colourLuminanceClass(colour), luminance) << std::hex << colour;
    // The sample points of the curves at coverage 120.
    const uint8_t at120[7] = {76, 84, 112, 129, 137, 146, 156};
    for (uint32_t k = 1; k <= 7; ++k) {
        EXPECT_EQ(glyphContrastCurve(k, 120), at120[k - 1]) << k;
        EXPECT_EQ(glyphContrastCurve(k, 0), 0) << k;
        EXPECT_EQ(glyphContrastCurve(k, 255), 255) << k;
        for (uint32_t v = 1; v < 256; ++v) ASSERT_GE(glyphContrastCurve(k, v), glyphContrastCurve(k, v - 1));
    }
    EXPECT_EQ(glyphGammaIn(128), 74);
    EXPECT_EQ(glyphGammaOut(glyphGammaIn(200)), 200);

    // On a clear destination white text (class 7) comes out heavier than black (class 1)
    // at the same raw coverage.
    static const uint8_t flatPixels[4] = {120, 120, 120, 120};
    FixedImage flat(flatPixels, 2, 2);
    uint16_t alphas[2];
    for (int i = 0; i < 2; ++i) {
        GlyphBatch batch;
        batch.imageSource = &flat;
        GlyphBatchRecord record = glyphBatchRecordAt(0, 0, i == 0 ? 0xFF000000 : 0xFFFFFFFF);
        record.bottomRow = 2;
        record.coverageMode = 1;
        record.luminanceClass = colourLuminanceClass(record.colour);
        batch.addGlyph(record, GlyphStyle{});
        batch.place();
        batch.prepareRow(0);
        RGBI run[2] = {};
        batch.compositeRow(0, 2, run, true);
        alphas[i] = run[0].alpha;
    }
    EXPECT_LT(alphas[0], alphas[1]);
    EXPECT_NEAR(alphas[0], 76, 1);
    EXPECT_NEAR(alphas[1], 156, 1);
}

// Corrected coverage over opaque pixels blends each lane toward the text colour in gamma
// space (a translucent colour first composited over the pixel); over a translucent pixel
// it takes the contrast curve. One row mixes opaque and translucent pixels.
TEST(GlyphBatch, CorrectedCoverageOverOpaquePixelsBlendsInGammaSpace) {
    static const uint8_t rowPixels[4] = {120, 255, 30, 120};
    FixedImage row(rowPixels, 4, 1);
    auto gammaBlend = [](int32_t d, int32_t u, int32_t c) {
        const int32_t dIn = glyphGammaIn(uint32_t(d));
        return uint16_t(glyphGammaOut(
            uint32_t(std::clamp(dIn + ((int32_t(glyphGammaIn(uint32_t(u))) - dIn) * c) / 256, 0, 255))));
    };
    const uint8_t coverage[4] = {120, 255, 30, 120};
    for (uint32_t colour : {0xFF000000u, 0xFF2080F0u, 0x80FF0000u}) {
        GlyphBatch batch;
        batch.imageSource = &row;
        GlyphBatchRecord record = glyphBatchRecordAt(0, 0, colour);
        record.bottomRow = 1;
        record.coverageMode = 1;
        record.luminanceClass = colourLuminanceClass(colour);
        batch.addGlyph(record, GlyphStyle{});
        batch.place();
        batch.prepareRow(0);
        RGBI run[4] = {{200, 150, 100, 255}, {10, 240, 90, 255}, {200, 150, 100, 128}, {255, 255, 255, 255}};
        const RGBI before[4] = {run[0], run[1], run[2], run[3]};
        batch.compositeRow(0, 4, run, true);
        const uint32_t a = colour >> 24;
        const int32_t factor = int32_t(a) + 1;
        auto premultiplied = [&](int shift) {
            const int32_t lane = int32_t((colour >> shift) & 255);
            return a < 255 ? (lane * factor) >> 8 : lane;
        };
        const int32_t t[3] = {premultiplied(16), premultiplied(8), premultiplied(0)};
        for (int x : {0, 1, 3}) {
            const int32_t d[3] = {before[x].red, before[x].green, before[x].blue};
            const uint16_t got[3] = {run[x].red, run[x].green, run[x].blue};
            for (int lane = 0; lane < 3; ++lane) {
                const int32_t u =
                    a < 255 ? std::min(255, t[lane] + d[lane] * int32_t(255 - a) / 255) : t[lane];
                EXPECT_EQ(got[lane], gammaBlend(d[lane], u, coverage[x]))
                    << std::hex << colour << std::dec << " pixel " << x << " lane " << lane;
            }
            EXPECT_EQ(run[x].alpha, 255) << x;
        }
        // The translucent pixel takes the curved coverage and gains alpha.
        const int32_t curved = glyphContrastCurve(record.luminanceClass, coverage[2]);
        const int32_t expectedRed =
            std::clamp(before[2].red + ((t[0] - before[2].red * int32_t(a) / 256) * curved) / 256, 0, 255);
        EXPECT_EQ(run[2].red, expectedRed) << std::hex << colour;
        EXPECT_GT(run[2].alpha, before[2].alpha) << std::hex << colour;
    }
}

TEST(GlyphBatch, SubpixelWordsSkipEmptyPixelsAndCarryChannels) {
    // Column 0 full red coverage, column 1 a skip of two pixels, column 3 full.
    class Words : public GlyphImageSource {
        void renderImage(const GlyphBatch&, GlyphBatchRecord& record) override {
            static const uint32_t words[4] = {0x00FF0000, 0x01000000, 0x01000000, 0x00FFFFFF};
            record.pixels = reinterpret_cast<const uint8_t*>(words);
            record.width = 4;
            record.height = 1;
        }
        void releaseImage(GlyphBatchRecord&) override {}
    } words;
    GlyphBatch batch;
    batch.imageSource = &words;
    GlyphBatchRecord record = glyphBatchRecordAt(10, 5, 0xFF000000);
    record.bottomRow = 6;
    batch.addGlyph(record, GlyphStyle{});
    batch.place();
    batch.prepareRow(5);
    std::vector<RGBI> run(6, RGBI{200, 200, 200, 255});
    batch.compositeSubpixelRow(10, 16, run.data(), true);
    EXPECT_LT(run[0].red, 5);
    EXPECT_EQ(run[0].green, 200);
    EXPECT_EQ(run[1].red, 200);
    EXPECT_EQ(run[2].blue, 200);
    EXPECT_LT(run[3].blue, 5);
    EXPECT_EQ(run[3].alpha, 255);
    EXPECT_EQ(run[4].red, 200);
}

TEST(GlyphBatch, ThreadCopiesPrepareTheirOwnRows) {
    GlyphBatchDiamondSource source;
    GlyphBatch batch;
    batch.imageSource = &source;
    batch.addGlyph(glyphBatchRecordAt(0, 0, 0xFF000000), GlyphStyle{});
    batch.addGlyph(glyphBatchRecordAt(0, 30, 0xFF000000), GlyphStyle{});
    batch.place();
    BlockAllocator arena(1, 8192, 4);
    GlyphBatch* copy = batch.cloneForThread(arena);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->glyphs().size(), 2u);
    batch.prepareRow(12);
    copy->prepareRow(25);  // between the glyphs
    std::vector<RGBI> main(24, RGBI{255, 255, 255, 255}), other(24, RGBI{255, 255, 255, 255});
    batch.compositeRow(0, 24, main.data(), true);
    copy->compositeRow(0, 24, other.data(), true);
    EXPECT_LT(main[12].red, 10);
    EXPECT_EQ(other[12].red, 255);
    copy->prepareRow(42);
    copy->compositeRow(0, 24, other.data(), true);
    EXPECT_LT(other[12].red, 10);
    EXPECT_EQ(source.renders, 2);
}

// A batch of many glyphs painted by the main thread alone and split among workers: each
// worker prepares its rows on its own copy, and the canvases are byte-identical.
std::vector<uint8_t> paintGlyphBatchOn(uint32_t processors) {
    Zunder::setPlatformProcessorCount(processors);
    Zunder::SpinLock lock;
    Zunder::BackgroundThreadManager threads(lock);
    RasterGlobals globals;
    RasterThreadSlots slots(&threads);
    PaintCanvas canvas(240, 180, MemoryCanvas::kAlpha32);
    RasterContext context(globals, slots);
    context.beginPaint(&canvas.canvas, nullptr, 4);
    context.resetEdges();
    context.setBackground(0xFFFFFF, 0, nullptr, 0);
    GlyphBatchDiamondSource source;
    {
        RColor fill;
        auto* batch = new GlyphBatch();
        batch->imageSource = &source;
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 10; ++x)
                batch->addGlyph(
                    glyphBatchRecordAt(x * 23 + y, y * 25 + x % 3, 0xC0000000u | uint32_t(x * 20) << 16),
                    GlyphStyle{});
        fill.setGlyphBatch(batch, false);
        EdgeBuilder builder(&fill, REdge::kEvenOdd);
        const Zunder::SPOINT corners[] = {{0, 0}, {240 * 4, 0}, {240 * 4, 180 * 4}, {0, 180 * 4}};
        for (int i = 0; i < 4; ++i) builder.addLine(corners[i], corners[(i + 1) % 4]);
        fill.buildCache(&context);
        context.addShape(builder.edges(), &fill, 0, nullptr);
        context.flush();
        fill.freeData();
    }
    Zunder::setPlatformProcessorCount(0);
    return canvas.bytes();
}

class GlyphBatchParallelPaint : public ::testing::Test {
protected:
    void SetUp() override { Zunder::GCHeap::init(Zunder::GCHeapConfig()); }
    void TearDown() override { Zunder::GCHeap::destroy(); }
};

TEST_F(GlyphBatchParallelPaint, OneAndFourWorkersPaintTheSameGlyphs) {
    const std::vector<uint8_t> alone = paintGlyphBatchOn(1);
    const std::vector<uint8_t> shared = paintGlyphBatchOn(4);
    EXPECT_EQ(alone, shared);
    size_t inked = 0;
    for (size_t i = 0; i < alone.size(); i += 4) inked += alone[i] < 200;
    EXPECT_GT(inked, 70u * 100);
}

}  // namespace
}  // namespace render::testing
