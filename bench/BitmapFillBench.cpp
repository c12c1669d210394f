// A 768x512 rectangle filled with a repeating 256x256 bitmap, painted by the software
// rasterizer (anti-aliasing scale 2, on the calling thread alone) and by cairo's
// pattern fill of the same premultiplied pixels, the bitmap drawn at scale 1 and 4,
// point-sampled and smoothed. Each iteration prepares the fill and paints the frame.
// Before the timings the bench checks that both sides paint the same picture: the
// point-sampled frames equal cairo's nearest-filter frames pixel for pixel, and at
// most 1% of the smoothed frames' pixels are more than 8 levels off cairo's bilinear
// frames. After each run, each side's last frame must equal the frame it painted alone.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "bench/RatioReporter.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/fills/BitmapFill.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "tests/render/RasterTestSupport.h"

namespace {

using render::Canvas;
using render::RasterContext;
using render::SBitmapCore;

constexpr int kWidth = 768, kHeight = 512, kBitmapSide = 256;
constexpr int32_t kAntialiasScale = 2;

using Pixels = std::vector<uint32_t>;

// Opaque, with detail at every pixel so neither side can skip work.
uint32_t texel(int x, int y) {
    return 0xFF000000u | uint32_t((x * 7 + y * 3) & 255) << 16 | uint32_t((x ^ y) & 255) << 8 |
           uint32_t((x * y) & 255);
}

std::unique_ptr<SBitmapCore> s_bitmap;

void makeBitmap() {
    s_bitmap = std::make_unique<SBitmapCore>();
    s_bitmap->allocBits(SBitmapCore::kARGB32, kBitmapSide, kBitmapSide, nullptr, false, true);
    for (int y = 0; y < kBitmapSide; ++y)
        for (int x = 0; x < kBitmapSide; ++x) {
            const uint32_t word = texel(x, y);
            std::memcpy(s_bitmap->bits.get() + size_t(y) * size_t(s_bitmap->rowBytes.get()) + size_t(x) * 4,
                        &word, 4);
        }
}

struct Variant {
    int32_t scale;  // device pixels per bitmap pixel
    bool smoothed;
};

Variant variantOf(int64_t index) {
    return Variant{index & 1 ? 4 : 1, (index & 2) != 0};
}

// The rasterizer's side: one context and canvas, the fill prepared again every frame.
struct RasterFrame {
    explicit RasterFrame(Variant variant)
        : canvas(kWidth, kHeight, Canvas::kAlpha32),
          context(globals, slots),
          shape(0xFF000000, render::REdge::kEvenOdd),
          variant(variant) {
        context.bitmapFlags = RasterContext::kSmoothBitmaps;
        shape.colour.setBitmap(nullptr, s_bitmap.get(), Zunder::MATRIX(), false, variant.smoothed);
        shape.rectangle(0, 0, kWidth * kAntialiasScale, kHeight * kAntialiasScale);
    }
    ~RasterFrame() { shape.colour.freeData(); }
    void paint() {
        context.beginPaint(&canvas.canvas, nullptr, kAntialiasScale);
        context.resetEdges();
        shape.colour.freeData();
        Zunder::MATRIX& inverse = shape.colour.bitmapData()->inverse;
        inverse.setFixedIdentity();
        inverse._fixed.a = inverse._fixed.d = 0x10000 / variant.scale;
        shape.colour.buildCache(&context);
        context.addShape(shape.builder.edges(), &shape.colour, 0, nullptr);
        context.flush();
    }
    Pixels pixels() const {
        Pixels out(size_t(kWidth) * kHeight);
        std::memcpy(out.data(), canvas.bytes().data(), out.size() * 4);
        return out;
    }

    render::RasterGlobals globals;
    render::RasterThreadSlots slots;  // no worker pool: one core
    render::testing::PaintCanvas canvas;
    RasterContext context;
    render::testing::SolidShape shape;
    Variant variant;
};

// Cairo's side: the bitmap's pixels as an image surface, a repeating pattern of it.
struct CairoFrame {
    explicit CairoFrame(Variant variant) : variant(variant) {
        source = cairo_image_surface_create_for_data(s_bitmap->bits.get(), CAIRO_FORMAT_ARGB32, kBitmapSide,
                                                     kBitmapSide, s_bitmap->rowBytes.get());
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cr = cairo_create(surface);
    }
    ~CairoFrame() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        cairo_surface_destroy(source);
    }
    void paint() {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pattern, variant.smoothed ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        cairo_matrix_t matrix;
        cairo_matrix_init_scale(&matrix, 1.0 / variant.scale, 1.0 / variant.scale);
        cairo_pattern_set_matrix(pattern, &matrix);
        cairo_set_source(cr, pattern);
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
        cairo_surface_flush(surface);
    }
    Pixels pixels() const {
        Pixels out(size_t(kWidth) * kHeight);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&out[size_t(y) * kWidth], data + size_t(y) * size_t(stride), size_t(kWidth) * 4);
        return out;
    }

    Variant variant;
    cairo_surface_t* source;
    cairo_surface_t* surface;
    cairo_t* cr;
};

Pixels s_rasterFrames[4], s_cairoFrames[4];

template <typename Frame>
Pixels paintAlone(Variant variant) {
    Frame frame(variant);
    frame.paint();
    return frame.pixels();
}

template <typename Frame>
void paintFrames(benchmark::State& state, const Pixels* alone) {
    Frame frame(variantOf(state.range(0)));
    for (auto _ : state) {
        frame.paint();
        benchmark::ClobberMemory();
    }
    if (frame.pixels() != alone[state.range(0)])
        state.SkipWithError("the last frame differs from the frame painted alone");
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void rasterizerFrames(benchmark::State& state) {
    paintFrames<RasterFrame>(state, s_rasterFrames);
}
void cairoFrames(benchmark::State& state) {
    paintFrames<CairoFrame>(state, s_cairoFrames);
}

double shareOff(const Pixels& ours, const Pixels& theirs, int levels) {
    int64_t off = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        for (int shift : {0, 8, 16, 24})
            if (std::abs(int((ours[i] >> shift) & 0xFF) - int((theirs[i] >> shift) & 0xFF)) > levels) {
                ++off;
                break;
            }
    return double(off) / double(ours.size());
}

const char* variantName(int64_t index) {
    static const char* const kNames[] = {"scale 1", "scale 4", "scale 1 smoothed", "scale 4 smoothed"};
    return kNames[index];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    makeBitmap();

    std::printf(
        "checks: point-sampled frames equal cairo's nearest frames; at most 1%% of a smoothed frame's pixels "
        "are more than 8 levels off cairo's bilinear frame; each side's last frame equals its frame alone\n");
    int failed = 0;
    for (int64_t index = 0; index < 4; ++index) {
        s_rasterFrames[index] = paintAlone<RasterFrame>(variantOf(index));
        s_cairoFrames[index] = paintAlone<CairoFrame>(variantOf(index));
        const bool smoothed = variantOf(index).smoothed;
        const double off = shareOff(s_rasterFrames[index], s_cairoFrames[index], smoothed ? 8 : 0);
        std::printf("Quality, %s: %.3f%% of the pixels differ from cairo's by more than %d levels\n",
                    variantName(index), 100 * off, smoothed ? 8 : 0);
        if (smoothed ? off > 0.01 : off > 0) {
            std::printf("check failed: the frames of %s are not the same picture\n", variantName(index));
            failed = 1;
        }
    }
    if (failed) {
        s_bitmap.reset();
        Zunder::GCHeap::destroy();
        return 1;
    }

    auto* ours = benchmark::RegisterBenchmark("Rasterizer/bitmapFill", rasterizerFrames);
    auto* theirs = benchmark::RegisterBenchmark("Cairo/bitmapFill", cairoFrames);
    bench::RatioReporter reporter;
    for (int64_t index = 0; index < 4; ++index) {
        ours->Arg(index)->Unit(benchmark::kMillisecond);
        theirs->Arg(index)->Unit(benchmark::kMillisecond);
        const std::string suffix = "/" + std::to_string(index);
        reporter.addPair(std::string("Rasterizer / cairo, 768x512 bitmap fill, ") + variantName(index),
                         "Rasterizer/bitmapFill" + suffix, "Cairo/bitmapFill" + suffix);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    s_bitmap.reset();
    Zunder::GCHeap::destroy();
    return 0;
}
