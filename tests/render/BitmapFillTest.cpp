// Bitmap fills: the walk and the samplers against a reference computed here in double
// precision over a table of mappings, the edge rules of clipped and repeating fills,
// the direct and blending paths, preparation and release, and bitmap shapes painted
// by the rasterizer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/fills/BitmapFill.h"
#include "render/soft/fills/BitmapRowKernels.h"
#include "render/soft/fills/ProjectedSampler.h"
#include "render/soft/raster/BlendModes.h"
#include "render/soft/raster/PixelTables.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "tests/render/BitmapFixtures.h"
#include "tests/render/RasterTestSupport.h"

namespace render::testing {
namespace {

// The inverse transform of a fill in 16.16 fixed point: a step of one device pixel along x moves
// the bitmap position by (a, b) and one down by (c, d), from (tx, ty) at the device origin. Larger
// steps therefore mean a smaller picture: 0x20000 passes two columns per pixel.
struct Inverse {
    const char* name;
    int32_t a, b, c, d, tx, ty;
};

// A bitmap fill prepared for a 32-bit context of SWF 8 or later content.
struct FillFrame {
    // The order matters: the context gets its version, flags and canvas first, setBitmap then
    // creates the fill data, setInverse overwrites the matrix in it, and buildCache prepares the
    // fill from all of these. A test that changes the inverse after construction would be working
    // with a fill prepared for the old one.
    FillFrame(SBitmapCore& bitmap, bool clipped, bool smoothed, const Inverse& inverse,
              uint32_t bitmapFlags = RasterContext::kSmoothBitmaps, uint32_t canvasKind = Canvas::kAlpha32,
              int32_t swfVersion = 10)
        : canvas(64, 8, canvasKind), context(globals, slots) {
        context.effectiveSwfVersion = swfVersion;
        context.bitmapFlags = bitmapFlags;
        context.beginPaint(&canvas.canvas, nullptr, 1);
        colour.setBitmap(nullptr, &bitmap, Zunder::MATRIX(), clipped, smoothed);
        setInverse(inverse);
        colour.buildCache(&context);
    }
    // Gives back what buildCache took, the lock on the bitmap's bits included, so the bitmap
    // passed to the constructor has to outlive the frame.
    ~FillFrame() { colour.freeData(); }
    void setInverse(const Inverse& inverse) {
        // setBitmap can fall back to a solid colour, as it does for an empty bitmap; there is then
        // no bitmap data whose inverse could be replaced.
        if (colour.kind != RColor::kBitmap) return;
        Zunder::MATRIX& m = colour.bitmapData()->inverse;
        m.setFixedIdentity();
        m._fixed = {inverse.a, inverse.b, inverse.c, inverse.d};
        m.tx = inverse.tx;
        m.ty = inverse.ty;
    }
    // Fetches the device pixels x0 up to but not including x1 of one row, so run[i] is pixel x0 +
    // i. The run is filled with `under` beforehand because a blending fetch composites onto what
    // the run already holds, while a plain one overwrites it.
    std::vector<RGBI> fetch(int32_t x0, int32_t x1, int32_t row, RGBI under = RGBI{}) {
        std::vector<RGBI> run(size_t(x1 - x0), under);
        context.pixelRow = row;
        colour.fetchRun(&colour, x0, x1, run.data());
        return run;
    }
    RGBI pixel(int32_t x, int32_t row) {
        context.pixelRow = row;
        // Forgetting the cached pixel makes fetchPixel sample again, even if the last call asked
        // for the same x in another row. The result is left in colour.color rather than returned.
        colour.cachedPixel = RColor::kNoCachedPixel;
        colour.fetchPixel(&colour, x);
        return colour.color;
    }

    // Members are constructed in the order of declaration, and the context is built from globals
    // and slots, so these two must stay above it.
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas;
    RasterContext context;
    RColor colour;
};

// The walk and the samplers redone in double precision: positions are exact, wrapping
// is the floor-modulo by the period, clamping clamps, and bilinear sampling mixes with
// the exact weights of the 8-bit fractions. The fill's own weights are truncated to
// integers (three of them down, the fourth taking up the rest, each by less than 1/256
// of the weight) and its sum is floored, so a smoothed channel lies within 3 of the
// rounded exact mix.
struct Reference {
    int32_t format;
    int32_t width, height;
    Pattern pattern;
    bool clipped;
    bool smoothing;
    Inverse m;

    // The offset from the transform's origin to the first sample, for one bitmap axis, given that
    // axis's steps along x and along y. At unit scale the length is 65536: a point-sampled fill
    // starts at +32768, the middle of a column, and a smoothed one at 0. At step 0x20000 the
    // values are +65536 and +32768. A negative step lowers the origin by its size, so a mirrored
    // point-sampled fill starts at -65536 + 32768 = -32768.
    double originOf(double first, double second) const {
        const double length = std::sqrt(first * first + second * second);
        const double low = std::min({first, second, 0.0});
        return smoothing ? low - std::nearbyint((65536.0 - length) * 0.5)
                         : low + std::nearbyint(length * 0.5);
    }
    static double wrap(double position, double period, double step) {
        double r = position - std::floor(position / period) * period;
        // A falling walk that lands exactly on the seam belongs to the far end. With 16 columns
        // the period is 1048575, which still floors to column 15, whereas 0 would read column 0.
        if (step < 0 && r == 0) r = period;
        return r;
    }
    // The pattern's colour goes through stored() first, so the expected value has the precision
    // the bitmap's format can hold, not that of the pattern.
    double channel(int32_t column, int32_t row, uint16_t RGBI::*lane) const {
        return double(stored(format, pattern(column, row)).*lane);
    }
    // The expected pixel, or false where the fill takes the bitmap's own area average
    // (the clamped edge of a shrinking smoothed fill).
    bool expected(int32_t x, int32_t y, RGBI& out) const {
        double u = double(m.a) * x + double(m.c) * y + m.tx + originOf(m.a, m.c);
        double v = double(m.b) * x + double(m.d) * y + m.ty + originOf(m.b, m.d);
        // The period is one unit short of the full size, so each turn shifts the position by
        // 1/65536 of a column. For width 4 it is 262143: the centre of column 4, at 294912, wraps
        // to 32769 rather than 32768 and still reads column 0.
        const double periodU = double(width) * 65536 - 1, periodV = double(height) * 65536 - 1;
        if (!clipped) {
            // The step passed is the one along the row, a for u and b for v, since the treatment
            // of an exact 0 depends on the direction in which the walk crosses the row.
            u = wrap(u, periodU, m.a);
            v = wrap(v, periodV, m.b);
        }
        const int32_t column = int32_t(std::floor(u / 65536)), row = int32_t(std::floor(v / 65536));
        // After wrapping, the column is within the bitmap, but its right neighbour can be equal to
        // width; the modulo takes that one to column 0, so a repeating fill is smoothed across its
        // seam. Clamping instead holds the neighbour on the last column.
        auto placeX = [&](int32_t c) { return clipped ? std::clamp(c, 0, width - 1) : c % width; };
        auto placeY = [&](int32_t r) { return clipped ? std::clamp(r, 0, height - 1) : r % height; };
        if (!smoothing) {
            out = stored(format, pattern(placeX(column), placeY(row)));
            return true;
        }
        // Of kMappings only "scale 0.5" has a step above 0x10000, so it is the one mapping for
        // which clipped, smoothed pixels go unchecked, and then only those on or beyond the
        // outermost columns and rows.
        const bool shrinks = std::max(std::abs(m.a), std::abs(m.c)) > 0x10000 ||
                             std::max(std::abs(m.b), std::abs(m.d)) > 0x10000;
        const bool interior = column >= 1 && column < width - 1 && row >= 1 && row < height - 1;
        if (clipped && shrinks && !interior) return false;
        // Only the top 8 bits of the fraction count as weight. For a negative position of a
        // clipped fill fmod gives a negative fraction, which does no harm: both neighbours are
        // then clamped to column 0. At u = -0x8000 the weights are 1.5 and -0.5 on the same texel,
        // which still add up to 1.
        const double fx = std::fmod(std::floor(u / 256), 256) / 256,
                     fy = std::fmod(std::floor(v / 256), 256) / 256;
        const int32_t c0 = placeX(column), c1 = placeX(column + 1), r0 = placeY(row), r1 = placeY(row + 1);
        auto mix = [&](uint16_t RGBI::*lane) {
            return (1 - fx) * (1 - fy) * channel(c0, r0, lane) + fx * (1 - fy) * channel(c1, r0, lane) +
                   (1 - fx) * fy * channel(c0, r1, lane) + fx * fy * channel(c1, r1, lane);
        };
        out = {uint16_t(std::lrint(mix(&RGBI::blue))), uint16_t(std::lrint(mix(&RGBI::green))),
               uint16_t(std::lrint(mix(&RGBI::red))), uint16_t(std::lrint(mix(&RGBI::alpha)))};
        return true;
    }
};

constexpr double kRadians30 = 3.14159265358979323846 / 6;

// Most offsets have odd fractions, so that samples fall between texel centres and an error in
// origin or rounding shows. The last entry has a * d equal to b * c: u advances by 0xC000 and v by
// 0x6000 along x and along y alike, so the whole plane maps onto one line of the bitmap, and no
// forward matrix could be recovered from it.
const Inverse kMappings[] = {
    {"identity", 0x10000, 0, 0, 0x10000, 0x1234, 0x2345},
    {"scale 0.5", 0x20000, 0, 0, 0x20000, 0x5678, -0x3000},
    {"scale 2", 0x8000, 0, 0, 0x8000, -0x4321, 0x1111},
    {"rotation", int32_t(std::lrint(std::cos(kRadians30) * 65536)),
     int32_t(std::lrint(std::sin(kRadians30) * 65536)), -int32_t(std::lrint(std::sin(kRadians30) * 65536)),
     int32_t(std::lrint(std::cos(kRadians30) * 65536)), 0x31234, 0x1789},
    {"skew", 0x10000, 0, 0x8000, 0x10000, 0x1357, 0x2468},
    {"mirror", -0x10000, 0, 0, 0x10000, 0x9abc, 0x3210},
    {"determinant 0", 0xC000, 0x6000, 0xC000, 0x6000, 0x2222, 0x4444},
};

// Compares one combination of format, mapping, edge rule and filter, pixel by pixel. The ASSERT
// macros return from this function only, so a mismatch ends its own combination at the first bad
// pixel while the calling test goes on to the next.
void compareWithReference(int32_t format, const Inverse& m, bool clipped, bool smoothed) {
    const int32_t width = 16, height = 12;
    auto bitmap = makeBitmap(format, width, height, ramps);
    FillFrame frame(*bitmap, clipped, smoothed, m);
    ASSERT_EQ(frame.colour.kind, RColor::kBitmap);
    const bool smoothing = frame.colour.bitmapData()->smoothing();
    ASSERT_EQ(smoothing, smoothed) << m.name;
    const Reference reference{format, width, height, ramps, clipped, smoothing, m};
    const int tolerance = smoothing ? 3 : 0;
    for (int32_t row = 0; row < 8; ++row) {
        // The range starts 20 pixels left of the origin and ends at 60, so with a 16 x 12 bitmap
        // the walk crosses both edges of a clipped fill and several periods of a repeating one at
        // unit scale.
        const std::vector<RGBI> run = frame.fetch(-20, 60, row);
        for (int32_t x = -20; x < 60; ++x) {
            RGBI want;
            if (!reference.expected(x, row, want)) continue;
            const RGBI got = run[size_t(x + 20)];
            const auto message = ::testing::Message()
                                 << m.name << " format " << format << (clipped ? " clipped" : "")
                                 << (smoothed ? " smoothed" : "") << " at " << x << "," << row;
            for (auto lane : {&RGBI::blue, &RGBI::green, &RGBI::red, &RGBI::alpha}) {
                ASSERT_LE(std::abs(int(want.*lane) - int(got.*lane)), tolerance)
                    << message << ": want " << std::hex << want.toWord() << " got " << got.toWord();
            }
            // The single-pixel path reads what the run reads.
            if (!smoothing || !clipped) {
                // A clipped and smoothed fill is left out of this comparison; its pixels are
                // checked through fetchRun alone. For the rest, the match has to be exact,
                // smoothed or not, because both values come from the fill itself.
                ASSERT_EQ(frame.pixel(x, row), got) << message;
            }
        }
    }
}

TEST(BitmapFillSampling, RunsMatchTheReferenceForEveryMappingEdgeRuleAndFilter) {
    for (const Inverse& m : kMappings)
        for (bool clipped : {false, true})
            for (bool smoothed : {false, true})
                compareWithReference(SBitmapCore::kARGB32, m, clipped, smoothed);
}

// The three mappings chosen (identity, scale 2 and rotation) have no step above one texel, so the
// reference has an answer for each pixel and none is skipped.
TEST(BitmapFillSampling, PaletteAndFiveFiveFiveBitmapsSampleAsTheirPixelsWiden) {
    for (int32_t format : {SBitmapCore::kIndexed8, SBitmapCore::kRGB555})
        for (const Inverse& m : {kMappings[0], kMappings[2], kMappings[3]})
            for (bool clipped : {false, true})
                for (bool smoothed : {false, true}) compareWithReference(format, m, clipped, smoothed);
}

// Unit scale at SWF 8 samples pixel centres: device x reads column x.
constexpr Inverse kUnit{"unit", 0x10000, 0, 0, 0x10000, 0, 0};

// Blue is 60 times the column, so for a bitmap 4 wide the values 0, 60, 120 and 180 tell which
// column was read, and a value in between shows a mix.
uint32_t columnColour(int32_t x, int32_t) {
    return 0xFF000000u | uint32_t(x * 60);
}

TEST(BitmapFillEdges, ARepeatingBitmapFromLeftOfItsOriginReadsItsLastColumnFirst) {
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 4, 4, columnColour);
    FillFrame frame(*bitmap, false, false, kUnit);
    // Pixel -1 has its centre at -32768. Adding the period 262143 gives 229375, which is 3.49
    // columns, hence column 3 comes first and column 0 follows at pixel 0.
    const std::vector<RGBI> run = frame.fetch(-1, 6, 0);
    const int columns[] = {3, 0, 1, 2, 3, 0, 1};
    for (size_t i = 0; i < run.size(); ++i) EXPECT_EQ(run[i].blue, columns[i] * 60) << i;
}

TEST(BitmapFillEdges, AClippedBitmapExtendsItsEdgeColumnsPointSampledOrSmoothed) {
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 4, 4, columnColour);
    FillFrame point(*bitmap, true, false, kUnit);
    const std::vector<RGBI> run = point.fetch(-3, 8, 1);
    for (int32_t x = -3; x < 8; ++x) EXPECT_EQ(run[size_t(x + 3)].blue, std::clamp(x, 0, 3) * 60) << x;
    // Half a pixel off the centres, the smoothed fill mixes neighbours inside and
    // reaches the last column's value beyond the edge.
    FillFrame smoothed(*bitmap, true, true, Inverse{"half", 0x10000, 0, 0, 0x10000, 0x8000, 0});
    const std::vector<RGBI> mixed = smoothed.fetch(0, 8, 1);
    // Pixel 1 lies at 1.5 columns, halfway between 60 and 120. The same half step at pixel 3 has
    // column 3 on both sides and gives 180.
    EXPECT_EQ(mixed[1].blue, 90);
    for (int32_t x = 4; x < 8; ++x) EXPECT_EQ(mixed[size_t(x)].blue, 180) << x;
}

// A falling walk that lands exactly on position 0 of a clipped fill reads column 0, not
// the wrapped last column.
TEST(BitmapFillEdges, AClippedMirroredWalkReachingTheLeftEdgeReadsColumnZero) {
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 4, 1, columnColour);
    // Version 7 is what puts the walk on whole columns: it runs through 3.0, 2.0, 1.0 and 0.0.
    // With the origin that originOf gives for version 8 and later, the first sample would be at
    // 2.5 and the exact 0 would not be reached.
    FillFrame frame(*bitmap, true, false, Inverse{"mirror", -0x10000, 0, 0, 0x10000, 3 << 16, 0}, 0,
                    Canvas::kAlpha32, 7);
    const std::vector<RGBI> run = frame.fetch(0, 4, 0);
    const int columns[] = {3, 2, 1, 0};
    for (size_t i = 0; i < run.size(); ++i) EXPECT_EQ(run[i].blue, columns[i] * 60) << i;
}

TEST(BitmapFillSamplers, BilinearHalfwayBetweenZeroAndFullGivesHalfRoundedDown) {
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 4, 2,
                             [](int32_t x, int32_t) { return x == 2 ? 0xFF0000FFu : 0xFF000000u; });
    // The fill data is put together by hand, with just a source and a step, to call the sampler
    // without preparation. The bits must then be locked and unlocked here, which buildCache and
    // freeData otherwise take care of.
    BitmapFillData fill{};
    fill.source = bitmap.get();
    fill.stepA = 0x10000;
    bitmap->lockBits(false);
    BitmapPosition position{0x18000, 0};
    RGBI out;
    smoothedSamplerFor(SBitmapCore::kARGB32)(fill, position, 1, &out);
    // Position 0x18000 is 1.5 columns, midway between column 1 (blue 0) and column 2 (blue 255):
    // 255 * 128 / 256 = 127.5, and the fraction is dropped.
    EXPECT_EQ(out.blue, 127);
    // The sampler moves the caller's position on by stepA for the one pixel it wrote, so a
    // following call would continue the run.
    EXPECT_EQ(position.u, 0x28000);
    bitmap->unlockBits();
}

TEST(BitmapFillSamplers, IndexedFormatsBelowEightBitsFillTransparentBlack) {
    const uint32_t palette[] = {2, 0xFFFF0000u, 0xFF00FF00u};
    auto bitmap = std::make_unique<SBitmapCore>();
    ASSERT_TRUE(bitmap->allocBits(SBitmapCore::kIndexed4, 4, 4, palette, false, true));
    FillFrame frame(*bitmap, false, false, kUnit);
    ASSERT_EQ(frame.colour.kind, RColor::kBitmap);
    // The run starts out as {1, 2, 3, 4}, so the test also fails if the fetch merely leaves the
    // pixels alone instead of writing zeros.
    for (const RGBI& pixel : frame.fetch(0, 8, 0, RGBI{1, 2, 3, 4})) EXPECT_EQ(pixel, RGBI{});
}

// Direct samplers write target pixels: 5-5-5 white becomes opaque 32-bit white and is
// copied as it is into a 15-bit target; an opaque fill forces alpha to 255.
TEST(BitmapFillDirect, DirectSamplersWriteTargetPixelsOfEachFormat) {
    auto white = makeBitmap(SBitmapCore::kRGB555, 4, 4, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
    FillFrame to32(*white, false, false, kUnit);
    ASSERT_NE(to32.colour.bitmapData()->directSampler, nullptr);
    to32.context.setRow(2);
    to32.colour.paintRun(&to32.colour, 0, 10, 0);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(to32.canvas.pixel32(x, 2), 0xFFFFFFFFu) << x;
    FillFrame to15(*white, false, false, kUnit, 0, Canvas::kRGB555);
    to15.context.setRow(1);
    to15.colour.paintRun(&to15.colour, 3, 9, 0);
    for (int x = 3; x < 9; ++x) EXPECT_EQ(to15.canvas.pixel15(x, 1), 0x7FFF) << x;
    // The run covers pixels 3 to 8; pixel 2, just left of it, must keep the value the canvas
    // started with.
    EXPECT_EQ(to15.canvas.pixel15(2, 1), 0);
}

// Every path of paintRun (direct, through the scratch run, smoothed direct, and the
// edge pixels of clipped fills) writes what fetchRun produces.
TEST(BitmapFillDirect, PaintedRowsEqualFetchedRowsOnEveryPath) {
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 16, 12, ramps);
    for (const Inverse& m : kMappings)
        for (bool clipped : {false, true})
            for (bool smoothed : {false, true}) {
                FillFrame frame(*bitmap, clipped, smoothed, m);
                // Painting needs setRow, which makes row 3 the context's current row; the fetch
                // below sets pixelRow itself. Both must name the same row for the comparison to
                // mean anything.
                frame.context.setRow(3);
                frame.colour.paintRun(&frame.colour, 0, 64, 0);
                const std::vector<RGBI> run = frame.fetch(0, 64, 3);
                for (int x = 0; x < 64; ++x)
                    ASSERT_EQ(frame.canvas.pixel32(x, 3), run[size_t(x)].toWord())
                        << m.name << clipped << smoothed << " " << x;
            }
}

// Fetched and painted through each level of row kernels, every mapping, edge rule and
// filter of an opaque and a translucent bitmap gives the plain kernels' bytes.
TEST(BitmapFillDirect, EveryKernelLevelFillsThePlainKernelsBytes) {
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 16, 12, [](int32_t x, int32_t y) {
        const uint32_t alpha = uint32_t(40 + x * 13 + y * 5) & 255;
        // The bitmap holds premultiplied colour, so no channel may exceed alpha. Multiplying alpha
        // by 0x010101 copies it into the three colour bytes, and a bitwise AND is never larger
        // than either operand: at alpha 0x28 a channel of 0xFF becomes 0x28.
        return alpha << 24 | (ramps(x, y) & 0xFFFFFF & (alpha * 0x010101u));
    });
    std::vector<Inverse> mappings(std::begin(kMappings), std::end(kMappings));
    // Steps of 0x4000 let four device pixels in a row share one column, walked forwards here and
    // backwards in the next entry.
    mappings.push_back({"scale 4", 0x4000, 0, 0, 0x4000, 0x1777, -0x2999});
    mappings.push_back({"scale 4 mirrored", -0x4000, 0, 0, 0x4000, 0x3333, 0x1111});
    auto rowsAt = [&](BitmapKernelLevel level, const Inverse& m, bool clipped, bool smoothed) {
        // The level is chosen before the frame exists, so that preparing, fetching and painting
        // all run under it.
        useBitmapKernelLevel(level);
        FillFrame frame(*bitmap, clipped, smoothed, m);
        std::vector<uint32_t> bytes;
        for (int32_t row = 0; row < 8; ++row) {
            // Each row contributes 80 fetched pixels and then 64 painted ones, in a fixed order,
            // so comparing two of these vectors covers both paths at once. The canvas is new for
            // each frame, so a translucent fill meets the same background at each level.
            for (const RGBI& pixel : frame.fetch(-20, 60, row)) bytes.push_back(pixel.toWord());
            frame.context.setRow(row);
            frame.colour.paintRun(&frame.colour, 0, 64, 0);
            for (int x = 0; x < 64; ++x) bytes.push_back(frame.canvas.pixel32(x, row));
        }
        return bytes;
    };
    for (uint8_t transparent : {0, 1}) {
        // The same pixels are read once as opaque and once as translucent. The flag has to be set
        // before rowsAt builds its frames, since each frame prepares its fill anew.
        bitmap->transparent = transparent;
        for (const Inverse& m : mappings)
            for (bool clipped : {false, true})
                for (bool smoothed : {false, true}) {
                    const std::vector<uint32_t> plain =
                        rowsAt(BitmapKernelLevel::kPlain, m, clipped, smoothed);
                    for (BitmapKernelLevel level : {BitmapKernelLevel::kSse2, BitmapKernelLevel::kAvx2})
                        EXPECT_EQ(rowsAt(level, m, clipped, smoothed), plain)
                            << m.name << (clipped ? " clipped" : "") << (smoothed ? " smoothed" : "")
                            << (transparent ? " transparent" : "") << ", level " << int(level);
                }
    }
    // The kernel level is not part of a FillFrame and stays in force after the frames are gone, so
    // the test sets it explicitly before later tests run.
    useBitmapKernelLevel(BitmapKernelLevel::kAvx2);
}

TEST(BitmapFillBlending, AUnitScaleTransparentFillLeavesTheRunWhereItsPixelsAreClear) {
    // Columns 0 to 3 are clear, 4 and 5 opaque, 6 and 7 half transparent with premultiplied
    // colour, so one row shows the three outcomes: the run kept, replaced and composited.
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 8, 2, [](int32_t x, int32_t) {
        return x < 4 ? 0u : x < 6 ? 0xFF102030u : 0x80081018u;
    });
    bitmap->transparent = 1;
    FillFrame frame(*bitmap, true, false, kUnit);
    EXPECT_EQ(frame.colour.fetchRun, fetchBitmapUnitScale32);
    const RGBI under{40, 50, 60, 255};
    const std::vector<RGBI> run = frame.fetch(0, 8, 0, under);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(run[size_t(x)], under) << x;
    EXPECT_EQ(run[4], RGBI::fromWord(0xFF102030u));
    EXPECT_EQ(run[6], compositeOver(RGBI::fromWord(0x80081018u), under));
    // Past the bitmap's end the blending fetch takes over, with the same result.
    const std::vector<RGBI> beyond = frame.fetch(2, 10, 0, under);
    // This run starts at pixel 2, so entry 0 is a clear column. Entry 7 is pixel 9, two beyond the
    // end, which the clipping holds on column 7, the translucent one.
    EXPECT_EQ(beyond[0], under);
    EXPECT_EQ(beyond[7], compositeOver(RGBI::fromWord(0x80081018u), under));
}

TEST(BitmapFillBlending, ABitmapWithABlendModeGoesThroughTheBlendOfTheMode) {
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 4, 4, [](int32_t, int32_t) { return 0xFF808080u; });
    FillFrame frame(*bitmap, false, false, kUnit);
    frame.colour.blendMode = kBlendMultiply;
    // The constructor has already prepared the fill when the mode is changed, so the fetch has to
    // be installed anew for the mode to take part in fetchRun.
    frame.colour.installBlendingFetch();
    const std::vector<RGBI> run = frame.fetch(0, 4, 0, RGBI{255, 255, 255, 255});
    // Multiplying by white leaves the bitmap's own value: 128 * 255 / 255 = 128, with alpha
    // staying 255.
    EXPECT_EQ(run[0], (RGBI{128, 128, 128, 255}));
}

TEST(BitmapFillPreparation, SetUpAndPreparationFollowTheBitmapAndTheTransform) {
    auto opaque = makeBitmap(SBitmapCore::kARGB32, 4, 4, ramps);
    // There is no buildCache in this test: what it checks is what setBitmap alone decides. The
    // same RColor is set three times, and each call has to replace the kind, mode and blend mode
    // of the one before.
    RColor colour;
    colour.setBitmap(nullptr, opaque.get(), Zunder::MATRIX(), true, false);
    EXPECT_EQ(colour.kind, RColor::kBitmap);
    EXPECT_EQ(colour.bitmapData()->mode, 0x43);
    EXPECT_EQ(colour.blendMode, 0);
    Zunder::ColorTransform half;
    half.pairs[Zunder::ColorTransform::kAlpha].multiplier = 128;
    half.updateFlags();
    colour.setBitmap(&half, opaque.get(), Zunder::MATRIX(), false, true);
    EXPECT_EQ(colour.bitmapData()->mode, 0x40);
    // An alpha multiplier of 128 makes an opaque bitmap translucent, so the fill can no longer be
    // written straight over what lies beneath, and the blend mode changes from 0 to 1.
    EXPECT_EQ(colour.blendMode, 1);
    SBitmapCore empty;
    colour.setBitmap(nullptr, &empty, Zunder::MATRIX(), false, true);
    EXPECT_EQ(colour.kind, RColor::kSolid);
    EXPECT_EQ(colour.color, RGBI{});
}

TEST(BitmapFillPreparation, APreparedFillHoldsTheBitsAndAHandleUntilFreed) {
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 4, 4, ramps);
    SBitmapCoreHandle* handle = SBitmapCoreHandle::create(bitmap.get());
    {
        // The inner block ends the frame's life before the last two checks: its destructor calls
        // freeData, which must undo both the lock and the second hold on the handle, leaving only
        // the hold taken by create.
        FillFrame frame(*bitmap, false, false, kUnit);
        EXPECT_TRUE(frame.colour.isPrepared());
        EXPECT_EQ(bitmap->lockCount, 1u);
        EXPECT_EQ(handle->holders, 2);
    }
    EXPECT_EQ(bitmap->lockCount, 0u);
    EXPECT_EQ(handle->holders, 1);
}

TEST(BitmapFillPreparation, ABitmapWithoutPixelsPreparesAsTransparentBlack) {
    // Unlike the empty bitmap of the set-up test, this one has a format, a size and a row length
    // (4 pixels of 4 bytes), and lacks only the pixel memory. The fill must end up prepared all
    // the same, as a clear solid colour, so that painting with it needs no special case.
    SBitmapCore described;
    described.setFormat(SBitmapCore::kARGB32);
    described.width = 4;
    described.height = 4;
    described.rowBytes = 16;
    FillFrame frame(described, false, false, kUnit);
    EXPECT_EQ(frame.colour.kind, RColor::kSolid);
    EXPECT_TRUE(frame.colour.isPrepared());
    EXPECT_EQ(frame.colour.color, RGBI{});
    EXPECT_EQ(frame.colour.blendMode, 1);
}

TEST(BitmapFillPreparation, AColourTransformRecoloursTheSampledPixels) {
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 4, 4, [](int32_t, int32_t) { return 0xFF204060u; });
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas(8, 2, Canvas::kAlpha32);
    RasterContext context(globals, slots);
    context.beginPaint(&canvas.canvas, nullptr, 1);
    // FillFrame passes no colour transform to setBitmap, so this test sets up its own context and
    // has to call freeData itself.
    Zunder::ColorTransform redder;
    redder.pairs[Zunder::ColorTransform::kRed].offset = 16;
    redder.updateFlags();
    RColor colour;
    colour.setBitmap(&redder, bitmap.get(), Zunder::MATRIX(), false, false);
    colour.bitmapData()->inverse = Zunder::MATRIX();
    colour.buildCache(&context);
    ASSERT_NE(colour.bitmapData()->transformTable, nullptr);
    // A direct sampler writes bitmap pixels to the target as they are, with no point at which to
    // recolour them, so a fill with a transform table must go without one.
    EXPECT_EQ(colour.bitmapData()->directSampler, nullptr);
    RGBI run[4];
    colour.fetchRun(&colour, 0, 4, run);
    // Red 0x20 plus the offset 16 is 0x30; the other channels are unchanged. The bitmap has a
    // single colour, so the sampling position plays no part in the result.
    EXPECT_EQ(run[2], RGBI::fromWord(0xFF304060u));
    colour.freeData();
}

TEST(BitmapFillArea, AHalfSizeSmoothedFillWithAreaSamplingAveragesTwoByTwoPixels) {
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 8, 8,
                             [](int32_t x, int32_t) { return x % 2 ? 0xFF0000C8u : 0xFF000000u; });
    FillFrame frame(*bitmap, false, true, Inverse{"half", 0x20000, 0, 0, 0x20000, 0, 0},
                    RasterContext::kSmoothBitmaps | RasterContext::kAreaSampleBitmaps);
    ASSERT_TRUE(frame.colour.bitmapData()->sampling & BitmapFillData::kAreaSampling);
    // The pixel-centre origin starts each footprint half a column into column 2x: it
    // weighs 127 there, 256 in column 2x + 1 (value 200) and 128 in column 2x + 2.
    for (const RGBI& pixel : frame.fetch(0, 4, 1)) EXPECT_NEAR(pixel.blue, 200 * 256 / 511, 1);
    FillFrame unit(*bitmap, false, true, Inverse{"unit", 0x10000, 0, 0, 0x10000, 0x8000, 0},
                   RasterContext::kSmoothBitmaps | RasterContext::kAreaSampleBitmaps);
    BitmapPosition position{0, 0};
    RGBI out;
    // With steps of one texel there is nothing to average, and the area sampler returns false to
    // say so, although the context enables area sampling.
    EXPECT_FALSE(sampleBitmapArea(*unit.colour.bitmapData(), position, 1, &out));
}

// A bitmap rectangle painted by the rasterizer at scale 1 and 4 shows the bitmap.
TEST(BitmapFillPaint, ABitmapShapeIsPaintedThroughTheRasterizer) {
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 16, 12, ramps);
    for (int32_t scale : {1, 4}) {
        RasterGlobals globals;
        RasterThreadSlots slots;
        PaintCanvas canvas(32, 8, Canvas::kAlpha32);
        RasterContext context(globals, slots);
        // Scale 4 makes the edges finer, not the picture larger: the rectangle's coordinates are
        // multiplied by it, so the shape covers canvas pixels 2 to 29 and rows 1 to 6 at either
        // scale, while the fill goes on advancing one texel per canvas pixel.
        context.beginPaint(&canvas.canvas, nullptr, scale);
        context.resetEdges();
        context.setBackground(0xFFFFFF, 0, nullptr, 0);
        SolidShape shape(0xFF000000, REdge::kEvenOdd);
        shape.colour.setBitmap(nullptr, bitmap.get(), Zunder::MATRIX(), false, false);
        Zunder::MATRIX& inverse = shape.colour.bitmapData()->inverse;
        // The inverse has to be set between setBitmap, which creates the data, and buildCache,
        // which prepares from it. Under this identity canvas pixel x reads column x % 16; rows 1
        // to 6 are within the bitmap's 12 and do not wrap.
        inverse.setFixedIdentity();
        shape.rectangle(2 * scale, 1 * scale, 30 * scale, 7 * scale);
        shape.colour.buildCache(&context);
        ASSERT_TRUE(context.addShape(shape.builder.edges(), &shape.colour, 0, nullptr));
        context.flush();
        for (int y = 1; y < 7; ++y)
            for (int x = 2; x < 30; ++x)
                ASSERT_EQ(canvas.pixel32(x, y), ramps(x % 16, y)) << scale << " " << x << "," << y;
        // Pixel 1 is just left of the rectangle and must show the white background, so the fill
        // has not spilled past its edge.
        EXPECT_EQ(canvas.pixel32(1, 3), 0xFFFFFFFFu);
        shape.colour.freeData();
    }
}

// A perspective span over a 4 x 3 bitmap whose texel (x, y) has blue 60 x and green y:
// positions against the same projection computed in double precision.
struct PerspectiveCase {
    const char* name;
    // The rows give u, v and the divisor w; the columns are the factors of x and y and then a
    // constant. The fourth column is 0 in these tests and the reference does not read it.
    float mapping[3][4];
    bool bilinear;
    bool repeat;
};

TEST(PerspectiveSampler, TexelsFollowTheProjectionClampedOrWrappedInsideTheBitmap) {
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 4, 3, [](int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x * 60);
    });
    const float unit = 65536.0f;
    // Clamped cases measure positions in texels, 65536 to a column. Repeating cases measure them
    // in whole bitmaps, so unit / 4 is one column of the four and unit / 3 one row of the three.
    // In the receding cases w grows with x, from 0.8125 at pixel -3, and stays positive over the
    // span, so no division by zero arises.
    const PerspectiveCase cases[] = {
        {"affine clamp", {{unit, 0, 0, 0}, {0, unit, 0, 0}, {0, 0, 1, 0}}, false, false},
        {"receding clamp", {{unit, 0, 0, 0}, {0, unit, 0, 0}, {1.0f / 16, 0, 1, 0}}, false, false},
        {"affine repeat", {{unit / 4, 0, 0, 0}, {0, unit / 3, 0, 0}, {0, 0, 1, 0}}, false, true},
        {"receding repeat", {{unit / 4, 0, 0, 0}, {0, unit / 3, 0, 0}, {1.0f / 32, 0, 1, 0}}, false, true},
    };
    const int32_t width = 4, height = 3;
    for (const PerspectiveCase& c : cases) {
        PerspectiveSampler sampler;
        // The largest position a clamped read may take is the last texel, 3 << 16 for four
        // columns; the reference clamps to the same limit.
        sampler.maxU = (width - 1) << 16;
        sampler.maxV = (height - 1) << 16;
        const int32_t x0 = -3, y = 1;
        // begin takes the span's first pixel and row and must precede sampling. Starting at -3
        // puts the first pixels left of the bitmap, and 16 of them carry the span past its right
        // side.
        PerspectiveSampler::begin(c.mapping, sampler, x0, y);
        RGBI run[16];
        ASSERT_EQ(PerspectiveSampler::sample32(sampler, bitmap->bits.get(), bitmap->rowBytes.get(), width,
                                               height, 16, run, c.bilinear, c.repeat, nullptr),
                  16);
        for (int32_t i = 0; i < 16; ++i) {
            const double px = x0 + i;
            const double w = double(c.mapping[2][0]) * px + double(c.mapping[2][1]) * y + c.mapping[2][2];
            const double u =
                (double(c.mapping[0][0]) * px + double(c.mapping[0][1]) * y + c.mapping[0][2]) / w;
            const double v =
                (double(c.mapping[1][0]) * px + double(c.mapping[1][1]) * y + c.mapping[1][2]) / w;
            auto texel = [&](double p, int32_t size) {
                const double rounded = std::nearbyint(p);
                if (c.repeat) {
                    const double fraction = rounded - std::floor(rounded / 65536) * 65536;
                    // Repeating scales the fraction of one period up to the bitmap's size. At
                    // pixel -3 of the affine case u is -49152, its fraction 16384, and (16384 * 4
                    // + 32767) / 65536 floors to column 1. A fraction close to a full period
                    // rounds up to `size` itself, which the modulo returns to texel 0.
                    return int32_t(std::floor((fraction * size + 32767) / 65536)) % size;
                }
                // Whole positions are texel centres here, so adding 32767 rounds to the nearest
                // texel, with an exact half going down: 0x8000 + 32767 = 65535 still reads texel
                // 0.
                return int32_t(
                    std::floor((std::clamp(rounded, 0.0, double(size - 1) * 65536) + 32767) / 65536));
            };
            EXPECT_EQ(run[i].blue, texel(u, width) * 60) << c.name << " " << i;
            EXPECT_EQ(run[i].green, texel(v, height)) << c.name << " " << i;
        }
    }
}

TEST(PerspectiveSampler, BilinearReadsMixNeighboursAndFiveFiveFiveReadsWiden) {
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 2, 2,
                             [](int32_t x, int32_t) { return x ? 0xFF0000FFu : 0xFF000000u; });
    // The constant 0x8000 puts pixel 0 half a column in, between blue 0 and blue 255, which gives
    // 127. Pixels 1 and 2 would be at 1.5 and 2.5 and are clamped to maxU, the last column.
    const float mapping[3][4] = {{65536, 0, 0x8000, 0}, {0, 65536, 0, 0}, {0, 0, 1, 0}};
    PerspectiveSampler sampler;
    sampler.maxU = sampler.maxV = 1 << 16;
    PerspectiveSampler::begin(mapping, sampler, 0, 0);
    RGBI run[3];
    PerspectiveSampler::sample32(sampler, bitmap->bits.get(), bitmap->rowBytes.get(), 2, 2, 3, run, true,
                                 false, nullptr);
    EXPECT_EQ(run[0].blue, 127);
    EXPECT_EQ(run[1].blue, 255);  // the last column has no right neighbour but itself
    EXPECT_EQ(run[2].blue, 255);
    auto white = makeBitmap(SBitmapCore::kRGB555, 2, 2, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
    // begin is called again because the sampler was used for three pixels above; this read has to
    // start from pixel 0 once more.
    PerspectiveSampler::begin(mapping, sampler, 0, 0);
    PerspectiveSampler::sample16(sampler, white->bits.get(), white->rowBytes.get(), 2, 2, 1, run, false,
                                 nullptr);
    EXPECT_EQ(run[0], (RGBI{255, 255, 255, 255}));
}

TEST(PerspectiveSampler, AProjectionThroughInfinityOrABitmapPastItsMemoryReadsNothingOutside) {
    auto bitmap = makeBitmap(SBitmapCore::kARGB32, 2, 2, ramps);
    // The bottom row is all zero, so w is 0 at each pixel and the division has no finite result.
    // The sampler must still report all 4 pixels and read from inside the bitmap, here texel (0,
    // 0).
    const float flat[3][4] = {{65536, 0, 0, 0}, {0, 65536, 0, 0}, {0, 0, 0, 0}};
    PerspectiveSampler sampler;
    sampler.maxU = sampler.maxV = 1 << 16;
    PerspectiveSampler::begin(flat, sampler, 5, 5);
    RGBI run[4];
    EXPECT_EQ(PerspectiveSampler::sample32(sampler, bitmap->bits.get(), bitmap->rowBytes.get(), 2, 2, 4, run,
                                           true, true, nullptr),
              4);
    EXPECT_EQ(run[0], RGBI::fromWord(ramps(0, 0)));
    // The end pointer limits the memory to 8 bytes, one row of two 4-byte pixels, while the call
    // claims two rows. The sampler must refuse the whole span and return 0 rather than read the
    // part that would fit.
    const uint8_t* end = bitmap->bits.get() + 8;  // one row of the two
    EXPECT_EQ(PerspectiveSampler::sample32(sampler, bitmap->bits.get(), bitmap->rowBytes.get(), 2, 2, 4, run,
                                           false, false, end),
              0);
}

}  // namespace
}  // namespace render::testing
