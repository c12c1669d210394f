// One game-like frame at 1024x768 painted by the software rasterizer and by cairo from
// the same scene: a background, 220 filled paths (curved blobs, stars and polygons,
// some translucent, overlapping) and 90 stroked paths (lines and curves, 2 to 8 pixels
// wide, round, bevel and miter joins). Each iteration paints the whole frame, outline
// building included, on the calling thread alone: the time per frame on one core.
// The rasterizer runs at anti-aliasing scales 2 (the default) and 4; cairo uses its
// default analytic anti-aliasing. Before the timings the bench prints the quality side
// by side at both scales: the share of pixels more than 32 levels off cairo's.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "bench/RatioReporter.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "render/soft/raster/StrokeBuilder.h"
#include "tests/render/VectorScene.h"

namespace {

using render::Canvas;
using render::RasterContext;
using render::RasterGlobals;
using render::StrokeBuilder;

using vectorscene::kHeight;
using vectorscene::kWidth;
using vectorscene::RasterScene;
using vectorscene::scene;
using vectorscene::ScenePath;
using vectorscene::Segment;

struct FrameCanvasFactory final : render::CanvasFactory {
    Zunder::SpinLock& canvasSpinLock() override { return spinLock; }
    Zunder::SpinLock spinLock;
};

// The frame's pixels in plain memory, locked for the whole run.
class FrameCanvas final : public Canvas {
public:
    explicit FrameCanvas(FrameCanvasFactory& factory)
        : Canvas(&factory, kWidth, kHeight, kAlpha32, kMemoryBacked), m_pixels(size_t(kWidth) * kHeight) {
        rowBytes = kWidth * 4;
        lock(nullptr, 0);
    }
    ~FrameCanvas() override { unlock(0); }
    bool hasPixels() override { return true; }
    bool lockPixels() override {
        baseAddress = reinterpret_cast<uint8_t*>(m_pixels.data());
        return true;
    }

    uint32_t pixel(int x, int y) const { return m_pixels[size_t(y) * kWidth + size_t(x)]; }

private:
    std::vector<uint32_t> m_pixels;
};

using Pixels = std::vector<uint32_t>;

// Each side's frame painted once before the timings, by objects of its own: a frame
// painted in a run must equal it.
Pixels s_rasterizerFrames[5];  // by scale
Pixels s_cairoFrame;

Pixels canvasPixels(const FrameCanvas& canvas) {
    Pixels pixels(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels[size_t(y) * kWidth + size_t(x)] = canvas.pixel(x, y);
    return pixels;
}

void rasterizerFrame(benchmark::State& state) {
    RasterGlobals globals;
    render::RasterThreadSlots slots;  // no worker pool: one core
    FrameCanvasFactory factory;
    FrameCanvas canvas(factory);
    RasterContext context(globals, slots);
    RasterScene frame(int32_t(state.range(0)));
    for (auto _ : state) {
        frame.paintFrame(context, canvas);
        benchmark::ClobberMemory();
    }
    if (canvasPixels(canvas) != s_rasterizerFrames[state.range(0)])
        state.SkipWithError("the last frame differs from the frame painted alone");
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The scene painted by cairo over its background.
void paintCairoScene(cairo_t* cr) {
    cairo_set_source_rgb(cr, 0x2A / 255.0, 0x6E / 255.0, 0x3F / 255.0);
    cairo_paint(cr);
    for (const ScenePath& path : scene()) {
        cairo_set_source_rgba(cr, ((path.argb >> 16) & 0xFF) / 255.0, ((path.argb >> 8) & 0xFF) / 255.0,
                              (path.argb & 0xFF) / 255.0, (path.argb >> 24) / 255.0);
        cairo_new_path(cr);
        cairo_move_to(cr, path.startX, path.startY);
        double x0 = path.startX, y0 = path.startY;
        for (const Segment& segment : path.segments) {
            if (segment.curve) {
                cairo_curve_to(cr, x0 + 2.0 / 3 * (segment.cx - x0), y0 + 2.0 / 3 * (segment.cy - y0),
                               segment.x + 2.0 / 3 * (segment.cx - segment.x),
                               segment.y + 2.0 / 3 * (segment.cy - segment.y), segment.x, segment.y);
            } else {
                cairo_line_to(cr, segment.x, segment.y);
            }
            x0 = segment.x;
            y0 = segment.y;
        }
        if (path.stroked) {
            cairo_set_line_width(cr, path.strokeWidth);
            cairo_set_line_join(cr, path.join == StrokeBuilder::kJoinRound   ? CAIRO_LINE_JOIN_ROUND
                                    : path.join == StrokeBuilder::kJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                                             : CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(cr, 4);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        } else {
            cairo_close_path(cr);
            cairo_set_fill_rule(cr, path.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
        }
    }
}

Pixels surfacePixels(cairo_surface_t* surface) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    Pixels pixels(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&pixels[size_t(y) * kWidth], data + size_t(y) * size_t(stride), size_t(kWidth) * 4);
    return pixels;
}

void cairoFrame(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        paintCairoScene(cr);
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    if (surfacePixels(surface) != s_cairoFrame)
        state.SkipWithError("the last frame differs from the frame painted alone");
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

Pixels paintRasterizerAlone(int32_t scale) {
    RasterGlobals globals;
    render::RasterThreadSlots slots;
    FrameCanvasFactory factory;
    FrameCanvas canvas(factory);
    RasterContext context(globals, slots);
    RasterScene frame(scale);
    frame.paintFrame(context, canvas);
    return canvasPixels(canvas);
}

Pixels paintCairoAlone() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    paintCairoScene(cr);
    cairo_surface_flush(surface);
    Pixels pixels = surfacePixels(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return pixels;
}

// The share of pixels whose red, green or blue differs between the frames by more than
// 32 levels.
double shareOff(const Pixels& ours, const Pixels& theirs) {
    int64_t off = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        int worst = 0;
        for (int shift : {0, 8, 16})
            worst =
                std::max(worst, std::abs(int((ours[i] >> shift) & 0xFF) - int((theirs[i] >> shift) & 0xFF)));
        if (worst > 32) ++off;
    }
    return double(off) / double(ours.size());
}

// Well above what the anti-aliasing differences reach (under 4% at scale 2), far below
// a frame of the background alone (85%).
constexpr double kMostPixelsOff = 0.10;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Zunder::GCHeap::init(Zunder::GCHeapConfig());

    s_cairoFrame = paintCairoAlone();
    for (int32_t scale : {2, 4}) s_rasterizerFrames[scale] = paintRasterizerAlone(scale);
    std::printf(
        "checks: the rasterizer's frame at each scale has at most %.0f%% of its pixels more than 32 levels "
        "off cairo's; after each run, each side's last frame equals the frame it painted alone\n",
        100 * kMostPixelsOff);
    for (int32_t scale : {2, 4}) {
        const double off = shareOff(s_rasterizerFrames[scale], s_cairoFrame);
        std::printf("Quality at scale %d: %.2f%% of the %d pixels are more than 32 levels off cairo's\n",
                    scale, 100 * off, kWidth * kHeight);
        if (off > kMostPixelsOff) {
            std::printf("check failed: the frames at scale %d are not the same picture\n", scale);
            Zunder::GCHeap::destroy();
            return 1;
        }
    }

    benchmark::RegisterBenchmark("Rasterizer/frame", rasterizerFrame)
        ->Arg(2)
        ->Arg(4)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Cairo/frame", cairoFrame)->Unit(benchmark::kMillisecond);
    bench::RatioReporter reporter;
    reporter.addPair("Rasterizer / cairo, 1024x768 frame at scale 2", "Rasterizer/frame/2", "Cairo/frame");
    reporter.addPair("Rasterizer / cairo, 1024x768 frame at scale 4", "Rasterizer/frame/4", "Cairo/frame");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    Zunder::GCHeap::destroy();
    return 0;
}
