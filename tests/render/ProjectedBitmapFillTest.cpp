// Perspective-mapped bitmap fills (colour kind 6): runs of every source format, clamped
// and repeating, point-sampled and smoothed, against the projection computed here in
// double precision; set-up, preparation, release and the painted shape.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/fills/ProjectedBitmapFill.h"
#include "render/soft/raster/BlendModes.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "tests/render/BitmapFixtures.h"
#include "tests/render/RasterTestSupport.h"

namespace render::testing {
namespace {

// With x at most 5 and y at most 4, the channels of texelWord peak at 72, 160 and 200, so none
// carries into the next byte.
constexpr int32_t kProjectedWidth = 6, kProjectedHeight = 5;

// Opaque, every texel its own in blue and green.
uint32_t texelWord(int32_t x, int32_t y) {
    // Red alone does not identify a texel: (1, 2) and (2, 1) both hold 24. Texel (2, 3) is
    // 0xFF287850.
    return 0xFF000000u | uint32_t(8 * (x + y)) << 16 | uint32_t(40 * y) << 8 | uint32_t(40 * x);
}

std::unique_ptr<SBitmapCore> bitmapOf(int32_t format) {
    return makeBitmap(format, kProjectedWidth, kProjectedHeight, texelWord);
}

RGBI storedTexel(int32_t format, int32_t x, int32_t y) {
    return stored(format, texelWord(x, y));
}

// Rows 0 and 1 of m give the numerators of column and line, row 2 the divisor they share. The
// offset is added to the device pixel before the matrix applies. The reference leaves the fourth
// column unread.
struct Projection {
    const char* name;
    float m[3][4];
    int32_t offsetX, offsetY;
};

// To the reference this unit is one texel where coordinates clamp, but one whole bitmap where they
// repeat. In the affine case px 3 gives 98304: 1.5 texels when clamped, but half a bitmap into the
// second copy, so column 3 of 6, when repeating.
constexpr float kProjectedUnit = 65536.0f;
// The divisor has to stay above zero for every pixel tested. It is 1 for the affine case, 1 + px /
// 64 for the receding one, where px runs from -1 to 42, and 1 + py / 32 for the tilted one, where
// py starts at 2.
const Projection kProjections[] = {
    {"affine", {{kProjectedUnit / 2, 0, 0, 0}, {0, kProjectedUnit / 2, 0, 0}, {0, 0, 1, 0}}, 0, 0},
    {"receding", {{kProjectedUnit / 2, 0, 0, 0}, {0, kProjectedUnit / 2, 0, 0}, {1.0f / 64, 0, 1, 0}}, 3, -1},
    {"tilted",
     {{kProjectedUnit / 3, kProjectedUnit / 8, kProjectedUnit, 0},
      {-kProjectedUnit / 8, kProjectedUnit / 3, 0, 0},
      {0, 1.0f / 32, 1, 0}},
     0,
     2},
};

// The texel the fill reads at device pixel (x, row), in double precision.
struct ProjectedReference {
    const Projection& p;
    bool repeat;

    void texel(int32_t x, int32_t row, int32_t& column, int32_t& line, double& fx, double& fy,
               bool bilinear) const {
        const double px = x + p.offsetX, py = row + p.offsetY;
        auto eval = [&](int r) { return double(p.m[r][0]) * px + double(p.m[r][1]) * py + p.m[r][2]; };
        const double w = eval(2);
        auto place = [&](double q, int32_t size, double& fraction) {
            const double fixed = std::nearbyint(q / w);
            if (repeat) {
                // Subtracting the floor rather than truncating keeps negative coordinates within 0
                // to 65535: -1 becomes 65535. Scaling by size comes after, so that one period
                // spans all the texels.
                const double wrapped = (fixed - std::floor(fixed / 65536) * 65536) * size;
                fraction = std::fmod(std::floor(wrapped / 256), 256);
                // Point sampling adds 32767, so an exact half goes down: 32768 gives texel 0 and
                // 32769 gives 1. Near the end of the period this can reach size itself, and the
                // remainder brings it back to 0: (65535 * 6 + 32767) / 65536 floors to 6.
                return int32_t(bilinear ? std::floor(wrapped / 65536)
                                        : std::floor((wrapped + 32767) / 65536)) %
                       size;
            }
            // At the upper limit the fraction is 0, so the bilinear neighbour past the last texel
            // carries no weight.
            const double clamped = std::clamp(fixed, 0.0, double(size - 1) * 65536);
            fraction = std::fmod(std::floor(clamped / 256), 256);
            return std::min(
                int32_t(bilinear ? std::floor(clamped / 65536) : std::floor((clamped + 32767) / 65536)),
                size - 1);
        };
        column = place(eval(0), kProjectedWidth, fx);
        line = place(eval(1), kProjectedHeight, fy);
    }
    RGBI expected(int32_t format, int32_t x, int32_t row, bool bilinear) const {
        int32_t c, r;
        double fx, fy;
        texel(x, row, c, r, fx, fy, bilinear);
        if (!bilinear) return storedTexel(format, c, r);
        // When repeating, the neighbour of the last column is column 0; when clamped, it is the
        // last column itself.
        const int32_t c1 = repeat ? (c + 1) % kProjectedWidth : std::min(c + 1, kProjectedWidth - 1);
        const int32_t r1 = repeat ? (r + 1) % kProjectedHeight : std::min(r + 1, kProjectedHeight - 1);
        // The pointer to member lets one formula serve all four lanes. Only the final value is
        // floored, once. With fx 128 and fy 0, lanes of 40 and 80 give 60.
        auto mix = [&](uint16_t RGBI::*lane) {
            const double top = storedTexel(format, c, r).*lane * (1 - fx / 256) +
                               storedTexel(format, c1, r).*lane * (fx / 256);
            const double bottom = storedTexel(format, c, r1).*lane * (1 - fx / 256) +
                                  storedTexel(format, c1, r1).*lane * (fx / 256);
            return uint16_t(std::floor(top + (bottom - top) * (fy / 256)));
        };
        return {mix(&RGBI::blue), mix(&RGBI::green), mix(&RGBI::red), mix(&RGBI::alpha)};
    }
};

// Prepares one perspective colour for reading, with no edges and no painting. The bitmap is
// borrowed and must outlive the frame, whose destructor makes the colour let go of it.
struct PerspectiveFrame {
    PerspectiveFrame(SBitmapCore& bitmap, const Projection& p, bool clipped, bool smoothed,
                     uint32_t bitmapFlags = RasterContext::kSmoothBitmaps)
        : canvas(64, 8, Canvas::kAlpha32), context(globals, slots) {
        context.bitmapFlags = bitmapFlags;
        context.beginPaint(&canvas.canvas, nullptr, 1);
        colour.setPerspectiveBitmap(nullptr, &bitmap, p.m, p.offsetX, p.offsetY, clipped, smoothed);
        colour.buildCache(&context);
    }
    ~PerspectiveFrame() { colour.freeData(); }
    std::vector<RGBI> fetch(int32_t x0, int32_t x1, int32_t row, RGBI under = RGBI{}) {
        return fetchRow(context, colour, x0, x1, row, under);
    }

    // Declaration order matters: the context is constructed from globals and slots, so they come
    // before it and are destroyed after it.
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas;
    RasterContext context;
    RColor colour;
};

TEST(PerspectiveFill, RunsAndPixelsFollowTheProjectionInEveryFormatClampedOrRepeating) {
    struct FormatCase {
        int32_t format;
        bool smoothed;  // only 32-bit bitmaps are read bilinear
    };
    const FormatCase formats[] = {{SBitmapCore::kARGB32, false},
                                  {SBitmapCore::kARGB32, true},
                                  {SBitmapCore::kRGB555, false},
                                  {SBitmapCore::kIndexed8, false}};
    for (const FormatCase& f : formats) {
        auto bitmap = bitmapOf(f.format);
        for (const Projection& p : kProjections) {
            for (bool clipped : {true, false}) {
                PerspectiveFrame frame(*bitmap, p, clipped, f.smoothed);
                ASSERT_EQ(frame.colour.kind, RColor::kPerspectiveBitmap);
                ASSERT_EQ(frame.colour.perspectiveData()->smoothing(), f.smoothed);
                const ProjectedReference reference{p, !clipped};
                for (int32_t row = 0; row < 6; ++row) {
                    // Running from -4 to 39 takes the projection past both sides of the bitmap, so
                    // clamping and wrapping both come into play.
                    const std::vector<RGBI> run = frame.fetch(-4, 40, row);
                    for (int32_t x = -4; x < 40; ++x) {
                        const RGBI want = reference.expected(f.format, x, row, f.smoothed);
                        const RGBI got = run[size_t(x + 4)];
                        const auto where = ::testing::Message()
                                           << p.name << " format " << f.format << (clipped ? " clipped" : "")
                                           << (f.smoothed ? " smoothed" : "") << " at " << x << "," << row;
                        // The fill walks in single precision, so a bilinear lane may be one off.
                        const int tolerance = f.smoothed ? 1 : 0;
                        for (auto lane : {&RGBI::blue, &RGBI::green, &RGBI::red, &RGBI::alpha})
                            ASSERT_LE(std::abs(int(want.*lane) - int(got.*lane)), tolerance)
                                << where << ": want " << std::hex << want.toWord() << " got " << got.toWord();
                        // fetchPixel is given only a column, so the row has to be put in the
                        // context first. Its result must equal the run exactly, smoothed or not;
                        // the tolerance applies only against the reference.
                        frame.context.pixelRow = row;
                        frame.colour.fetchPixel(&frame.colour, x);
                        ASSERT_EQ(frame.colour.color, got) << where;
                    }
                }
            }
        }
    }
}

TEST(PerspectiveFill, SetUpPreparationAndReleaseFollowTheBitmap) {
    auto bitmap = bitmapOf(SBitmapCore::kARGB32);
    // The handle has one holder of its own. The frame's colour adds a second and gives it back on
    // release.
    SBitmapCoreHandle* handle = SBitmapCoreHandle::create(bitmap.get());
    {
        PerspectiveFrame frame(*bitmap, kProjections[0], true, false);
        EXPECT_EQ(frame.colour.perspectiveData()->mode, 0x43);
        EXPECT_EQ(frame.colour.blendMode, 0);
        EXPECT_TRUE(frame.colour.isPrepared());
        EXPECT_EQ(bitmap->lockCount, 1u);
        EXPECT_EQ(handle->holders, 2);
    }
    EXPECT_EQ(bitmap->lockCount, 0u);
    EXPECT_EQ(handle->holders, 1);
    // A fill whose transform can lower alpha blends, as a transparent bitmap's does.
    Zunder::ColorTransform half;
    half.pairs[Zunder::ColorTransform::kAlpha].multiplier = 128;
    half.updateFlags();
    RColor colour;
    // There is no buildCache here: mode and blendMode are settled by set-up alone.
    colour.setPerspectiveBitmap(&half, bitmap.get(), kProjections[0].m, 0, 0, false, true);
    EXPECT_EQ(colour.perspectiveData()->mode, 0x40);
    EXPECT_EQ(colour.blendMode, 1);
    SBitmapCore empty;
    colour.setPerspectiveBitmap(nullptr, &empty, kProjections[0].m, 0, 0, false, true);
    EXPECT_EQ(colour.kind, RColor::kSolid);
    // An opaque bitmap without pixels prepares as transparent black that blends, so
    // nothing opaque is painted in its place.
    SBitmapCore described;
    described.setFormat(SBitmapCore::kARGB32);
    described.width = 4;
    described.height = 4;
    described.rowBytes = 16;
    PerspectiveFrame missing(described, kProjections[0], false, false);
    EXPECT_EQ(missing.colour.kind, RColor::kSolid);
    EXPECT_TRUE(missing.colour.isPrepared());
    EXPECT_EQ(missing.colour.color, RGBI{});
    EXPECT_EQ(missing.colour.blendMode, 1);
}

// The blending fetch lays the fill over the run or blends it with the colour's mode,
// and the painter writes what the plain fetch produces.
TEST(PerspectiveFill, TheBlendingFetchAndThePainterAgreeWithThePlainFetch) {
    auto bitmap = bitmapOf(SBitmapCore::kARGB32);
    const uint8_t modes[] = {kBlendNormalTransparent, kBlendMultiply, kBlendSubtract};
    for (uint8_t mode : modes) {
        PerspectiveFrame frame(*bitmap, kProjections[1], false, false);
        ASSERT_EQ(frame.colour.fetchRun, &fetchPerspective);
        // Read before the blending fetch is installed, since afterwards the colour no longer
        // yields its unblended pixels.
        const std::vector<RGBI> plain = frame.fetch(0, 20, 1);
        frame.colour.blendMode = mode;
        frame.colour.installBlendingFetch();
        const RGBI under{30, 60, 90, 255};
        // Starts as the backdrop, and blendRun then lays the plain pixels onto it in place, which
        // the installed fetch has to match when it is given the same backdrop.
        std::vector<RGBI> want(plain.size(), under);
        blendRun(plain.data(), want.data(), int(want.size()), mode, false, nullptr);
        EXPECT_EQ(frame.fetch(0, 20, 1, under), want) << int(mode);
    }
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas(32, 8, Canvas::kAlpha32);
    RasterContext context(globals, slots);
    context.beginPaint(&canvas.canvas, nullptr, 1);
    context.resetEdges();
    context.setBackground(0xFFFFFF, 0, nullptr, 0);
    SolidShape shape(0xFF000000, REdge::kEvenOdd);
    const Projection& p = kProjections[2];
    shape.colour.setPerspectiveBitmap(nullptr, bitmap.get(), p.m, p.offsetX, p.offsetY, false, false);
    // At scale 1 a sub-pixel is a pixel, so this covers columns 2 to 29 and rows 1 to 6, the range
    // the loops below compare.
    shape.rectangle(2, 1, 30, 7);
    shape.colour.buildCache(&context);
    ASSERT_TRUE(context.addShape(shape.builder.edges(), &shape.colour, 0, nullptr));
    context.flush();
    const ProjectedReference reference{p, true};
    for (int y = 1; y < 7; ++y)
        for (int x = 2; x < 30; ++x)
            ASSERT_EQ(canvas.pixel32(x, y), reference.expected(SBitmapCore::kARGB32, x, y, false).toWord())
                << x << "," << y;
    EXPECT_EQ(canvas.pixel32(1, 3), 0xFFFFFFFFu);
    // No PerspectiveFrame frees this colour, and it has to let go of the bitmap while that is
    // still alive.
    shape.colour.freeData();
}

}  // namespace
}  // namespace render::testing
