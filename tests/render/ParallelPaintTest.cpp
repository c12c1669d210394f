// A paint split into bands among background workers gives the same bytes as one
// painted by the main thread alone. Run under ThreadSanitizer this also shows that the
// workers share nothing they write.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/jobs/BackgroundThreadManager.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/platform/PlatformProcessor.h"
#include "base/vmpi/SpinLock.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "tests/render/RasterTestSupport.h"

namespace render::testing {
namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 180;

// Overlapping translucent blobs and stars, with curves, over the whole canvas.
std::vector<uint8_t> paintScene(uint32_t processors, int32_t scale, uint32_t kind) {
    Zunder::setPlatformProcessorCount(processors);
    Zunder::SpinLock lock;
    Zunder::BackgroundThreadManager threads(lock);
    RasterGlobals globals;
    RasterThreadSlots slots(&threads);
    PaintCanvas canvas(kWidth, kHeight, kind);
    RasterContext context(globals, slots);
    context.beginPaint(&canvas.canvas, nullptr, scale);
    context.resetEdges();
    context.setBackground(0x336699, 0, nullptr, 0);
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
        shape.addTo(context);
    }
    context.flush();
    Zunder::setPlatformProcessorCount(0);
    return canvas.bytes();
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

}  // namespace
}  // namespace render::testing
