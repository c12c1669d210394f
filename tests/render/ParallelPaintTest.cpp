// A paint split into bands among background workers gives the same bytes as one
// painted by the main thread alone. Run under ThreadSanitizer this also shows that the
// workers share nothing they write.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/jobs/BackgroundThreadManager.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/platform/PlatformProcessor.h"
#include "base/vmpi/SpinLock.h"
#include "render/soft/fills/GradRampHashTable.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "tests/render/RasterTestSupport.h"

namespace render::testing {
namespace {

// A context painting into a canvas of its own, as if the process could use
// `processors` processors: the paint is split into that many bands of rows, up to 16.
struct BandedPaint {
    BandedPaint(uint32_t processors, int32_t width, int32_t height, uint32_t kind, int32_t scale)
        : counted((Zunder::setPlatformProcessorCount(processors), true)),
          threads(lock),
          slots(&threads),
          canvas(width, height, kind),
          context(globals, slots) {
        context.gradientRamps = &ramps;
        context.beginPaint(&canvas.canvas, nullptr, scale);
        context.resetEdges();
        context.setBackground(0x336699, 0, nullptr, 0);
    }
    ~BandedPaint() { Zunder::setPlatformProcessorCount(0); }

    bool counted;
    Zunder::SpinLock lock;
    Zunder::BackgroundThreadManager threads;
    RasterGlobals globals;
    RasterThreadSlots slots;
    GradRampHashTable ramps;
    PaintCanvas canvas;
    RasterContext context;
};

constexpr int kWidth = 240;
constexpr int kHeight = 180;

// Overlapping translucent blobs and stars, with curves, over the whole canvas.
std::vector<uint8_t> paintScene(uint32_t processors, int32_t scale, uint32_t kind) {
    BandedPaint paint(processors, kWidth, kHeight, kind, scale);
    std::vector<std::unique_ptr<SolidShape>> shapes;
    uint32_t seed = 12345;
    auto next = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(range));
    };
    for (int i = 0; i < 40; ++i) {
        const uint32_t argb = uint32_t(96 + next(160)) << 24 | uint32_t(next(0x1000000));
        auto& shape = *shapes.emplace_back(
            std::make_unique<SolidShape>(argb, i % 2 ? REdge::kEvenOdd : REdge::kNonZeroWinding));
        const int cx = next(kWidth) * scale, cy = next(kHeight) * scale, r = (10 + next(50)) * scale;
        const int points = 5 + next(4);
        Zunder::SPOINT previous{cx + r, cy};
        for (int p = 1; p <= points; ++p) {
            const double angle = 2 * M_PI * p * 2 / points;
            const Zunder::SPOINT to{cx + int(r * std::cos(angle)), cy + int(r * std::sin(angle))};
            if (p % 2) {
                const Zunder::SPOINT control{cx + int(r * 1.3 * std::cos(angle - 0.4)),
                                             cy + int(r * 1.3 * std::sin(angle - 0.4))};
                shape.builder.addCurve(previous, control, to);
            } else {
                shape.builder.addLine(previous, to);
            }
            previous = to;
        }
        shape.builder.addLine(previous, Zunder::SPOINT{cx + r, cy});
        shape.addTo(paint.context);
    }
    paint.context.flush();
    return paint.canvas.bytes();
}

// One gradient over pieces that meet along x = 500, in two halves of the canvas. The
// left piece's right side is a sawtooth whose teeth reach the meeting line from the
// left, each on one sub-row, on the odd pixel rows in the upper half and the even ones
// in the lower; the right piece's left side is the meeting line. Where a tooth meets
// it, its edge and the line's lie at one x and what shows does not change there. One
// band reaches such a row with the tooth before the line, as it came from the left; a
// band that begins there places them the other way round. The gradient steps across
// each span from where the span begins, by a step that drops a fraction of a unit per
// pixel, so a span ended and begun again at the meeting line paints other pixels right
// of it than one that runs on.
std::vector<uint8_t> paintMeetingPieces(uint32_t processors, int32_t s) {
    BandedPaint paint(processors, 1024, 64, Canvas::kAlpha32, s);
    SolidShape pieces(0xFF000000, REdge::kNonZeroWinding);
    GradientRecord ramp;
    ramp.count = 2;
    ramp.ratio[1] = 255;
    ramp.colour[0] = 0xFF000000;
    ramp.colour[1] = 0xFFFFFFFF;
    pieces.colour.setGradient(nullptr, true, 0, 0, Zunder::MATRIX(), ramp);
    // A ramp entry about every four pixels from x = 0.
    Zunder::MATRIX& inverse = pieces.colour.gradientData()->inverse;
    inverse._fixed.a = 0x1FF3FF;
    inverse.tx = -(1 << 22);
    const int meeting = 500 * s, left = 4 * s, right = 1000 * s;
    for (int half = 0; half < 2; ++half) {
        const int top = (33 * half) * s, bottom = (32 * half + 31) * s;
        Zunder::SPOINT previous{left, top};
        auto lineTo = [&](Zunder::SPOINT to) {
            pieces.builder.addLine(previous, to);
            previous = to;
        };
        for (int y = top; y < bottom; y += 2 * s) {
            lineTo({meeting - s, y});
            lineTo({meeting + s, y + 2 * s});
        }
        lineTo({left, previous.y});
        lineTo({left, top});
        previous = {meeting, top};
        lineTo({right, top});
        lineTo({right, bottom + s});
        lineTo({meeting, bottom + s});
        lineTo({meeting, top});
    }
    pieces.addTo(paint.context);
    paint.context.flush();
    pieces.colour.freeData();
    return paint.canvas.bytes();
}

// The first pixel of a 32-bit canvas `width` pixels wide at which the two differ, as
// "(x, y)", or "none".
std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width) {
    for (size_t i = 0; i + 4 <= std::min(a.size(), b.size()); i += 4)
        if (std::memcmp(&a[i], &b[i], 4) != 0)
            return "(" + std::to_string(i / 4 % size_t(width)) + ", " +
                   std::to_string(i / 4 / size_t(width)) + ")";
    return a.size() == b.size() ? "none" : "the sizes";
}

// Workers enter the memory manager before they run a job.
class ParallelPaint : public ::testing::Test {
protected:
    void SetUp() override { Zunder::GCHeap::init(Zunder::GCHeapConfig()); }
    void TearDown() override { Zunder::GCHeap::destroy(); }
};

TEST_F(ParallelPaint, OneAndFourWorkersGiveByteIdenticalCanvases) {
    for (const int32_t scale : {1, 4, 16}) {
        for (const uint32_t kind : {Canvas::kRGB555, Canvas::kAlpha32}) {
            const std::vector<uint8_t> alone = paintScene(1, scale, kind);
            const std::vector<uint8_t> oneWorker = paintScene(2, scale, kind);
            const std::vector<uint8_t> fourWorkers = paintScene(5, scale, kind);
            EXPECT_EQ(alone, oneWorker) << "scale " << scale << " kind " << kind;
            EXPECT_EQ(alone, fourWorkers) << "scale " << scale << " kind " << kind;
        }
    }
}

// However many bands a paint is split into, and so wherever its bands begin, it paints
// the pixels of one band.
TEST_F(ParallelPaint, EveryBandCountPaintsWhatOneBandPaints) {
    struct Case {
        const char* scene;
        int32_t scale;
        std::vector<uint8_t> (*paint)(uint32_t processors, int32_t scale);
        int width;
    };
    auto blobs = [](uint32_t processors, int32_t scale) {
        return paintScene(processors, scale, Canvas::kAlpha32);
    };
    for (const auto& [scene, scale, paint, width] : {Case{"blobs", 1, blobs, kWidth},
                                                     {"blobs", 4, blobs, kWidth},
                                                     {"meeting pieces", 1, paintMeetingPieces, 1024},
                                                     {"meeting pieces", 2, paintMeetingPieces, 1024},
                                                     {"meeting pieces", 4, paintMeetingPieces, 1024},
                                                     {"meeting pieces", 16, paintMeetingPieces, 1024}}) {
        const std::vector<uint8_t> oneBand = paint(1, scale);
        for (uint32_t bands = 2; bands <= 16; ++bands) {
            const std::vector<uint8_t> split = paint(bands, scale);
            EXPECT_TRUE(split == oneBand)
                << scene << " at scale " << scale << " in " << bands << " bands differs first at "
                << firstDifference(split, oneBand, width);
        }
    }
}

}  // namespace
}  // namespace render::testing
