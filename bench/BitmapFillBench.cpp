// A 768x512 rectangle filled with a repeating 256x256 bitmap, painted by the software
// rasterizer (anti-aliasing scale 2, on the calling thread alone) and by cairo's
// pattern fill of the same premultiplied pixels, the bitmap drawn at scale 1 and 4,
// point-sampled and smoothed, and a 1024x768 frame of the bitmap repeating, smoothed,
// turned by 30 degrees and drawn at 1.5 times its size. Each iteration prepares the
// fill and paints the frame. Then twelve 256x256 blocks of a 1024x768 bitmap copied
// to other places of another (the bitmap core's copyPixels against cairo's source
// operator over the same blocks).
// Before the timings the bench checks that both sides paint the same picture: the
// point-sampled frames equal cairo's nearest-filter frames pixel for pixel, at most
// 1% of the smoothed frames' pixels are more than 8 levels off cairo's bilinear
// frames, and the copied frames are equal. After each run, each side's last frame
// must equal the frame it painted alone.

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
#include "render/bitmaps/HeapCanvas.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/fills/BitmapFill.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "tests/render/RasterTestSupport.h"

namespace {

using render::Canvas;
using render::RasterContext;
using render::SBitmapCore;

constexpr int kBitmapSide = 256;
constexpr int kLargeWidth = 1024, kLargeHeight = 768;
// The rasterizer's shapes are laid out in steps of 1/2 pixel at this scale, so `RasterFrame`
// multiplies its rectangle by it: 768x512 pixels become 1536x1024.
constexpr int32_t kAntialiasScale = 2;

using Pixels = std::vector<uint32_t>;

// Opaque, with detail at every pixel so neither side can skip work.
uint32_t texel(int x, int y) {
    // Every channel repeats with a period that divides 256 across the tile's edges or is cut by
    // the mask to 8 bits; texel(1, 2) gives red 13, green 3 and blue 2, the word 0xFF0D0302. With
    // alpha 255 the premultiplied and the plain colour are the same word.
    return 0xFF000000u | uint32_t((x * 7 + y * 3) & 255) << 16 | uint32_t((x ^ y) & 255) << 8 |
           uint32_t((x * y) & 255);
}

// Both sides read these pixels: the rasterizer's fill is given this bitmap and cairo's source
// surface borrows its memory. It must therefore outlive every frame, and `main` releases it before
// the heap is destroyed.
std::unique_ptr<SBitmapCore> s_bitmap;

void makeBitmap() {
    s_bitmap = std::make_unique<SBitmapCore>();
    s_bitmap->allocBits(SBitmapCore::kARGB32, kBitmapSide, kBitmapSide, nullptr, false, true);
    for (int y = 0; y < kBitmapSide; ++y)
        for (int x = 0; x < kBitmapSide; ++x) {
            const uint32_t word = texel(x, y);
            // Rows are addressed through `rowBytes`, not 4 * 256, so padding at the end of a row
            // would do no harm. The copy avoids writing a 32-bit word through a byte pointer.
            std::memcpy(s_bitmap->bits.get() + size_t(y) * size_t(s_bitmap->rowBytes.get()) + size_t(x) * 4,
                        &word, 4);
        }
}

struct Variant {
    double scale;  // device pixels per bitmap pixel
    bool smoothed;
    double degrees;  // the bitmap turned clockwise on the screen
    int width, height;
    const char* name;
};

// An entry's position is its identity: it is the benchmark's argument, the index of its reference
// frames and the suffix that pairs the two sides in the report. At scale 1 the 768x512 frame shows
// the bitmap 3 times across and 2 down; at scale 4 it shows only 192x128 bitmap pixels, so nothing
// repeats.
constexpr Variant kVariants[] = {
    {1, false, 0, 768, 512, "768x512 bitmap fill, scale 1"},
    {4, false, 0, 768, 512, "768x512 bitmap fill, scale 4"},
    {1, true, 0, 768, 512, "768x512 bitmap fill, scale 1 smoothed"},
    {4, true, 0, 768, 512, "768x512 bitmap fill, scale 4 smoothed"},
    {1.5, true, 30, kLargeWidth, kLargeHeight, "1024x768 bitmap fill, turned 30 degrees, scale 1.5 smoothed"},
};
constexpr int64_t kVariantCount = int64_t(std::size(kVariants));

Variant variantOf(int64_t index) {
    return kVariants[index];
}

// The map from device pixels to bitmap pixels, in the 16.16 steps both sides use.
// A smoothed fill of the rasterizer samples from the corner of a pixel's footprint
// nearest the bitmap's origin, cairo from the pixel's centre; cairo's pattern takes
// the difference as its translation (none without a turn), so both sample the same
// positions.
struct InverseMap {
    // The map runs from the screen back to the bitmap, hence the division by the scale and the
    // opposite sign of `b`. At scale 4 without a turn, one device pixel steps 0.25 bitmap pixels,
    // so a = d = 16384 and b = c = 0. At 30 degrees and scale 1.5, a = d = 37837, b = -21845 and c
    // = 21845.
    explicit InverseMap(const Variant& variant) {
        const double turn = variant.degrees * M_PI / 180, cosine = std::cos(turn) / variant.scale;
        const double sine = std::sin(turn) / variant.scale;
        a = int32_t(std::lround(cosine * 65536));
        b = int32_t(std::lround(-sine * 65536));
        c = int32_t(std::lround(sine * 65536));
        d = int32_t(std::lround(cosine * 65536));
        // Point-sampled fills keep a zero translation on cairo's side.
        if (!variant.smoothed) return;
        auto half = [](double v) { return std::nearbyint(v * 0.5); };
        // For the turned variant the hypotenuse is about 43690.3, so `half` gives 10923. Then
        // originX = 0 - 10923 and originY = -21845 - 10923 = -32768, and both translations come
        // out as -7996 / 65536, about -0.122 bitmap pixels. For smoothed scale 4 the terms cancel:
        // -24576 + 32768 - 8192 = 0.
        const double originX = std::min({a, c, 0}) - half(65536 - std::hypot(double(a), double(c)));
        const double originY = std::min({b, d, 0}) - half(65536 - std::hypot(double(b), double(d)));
        cairoX = (originX + 32768 - 0.5 * (a + c)) / 65536;
        cairoY = (originY + 32768 - 0.5 * (b + d)) / 65536;
    }
    // Device pixel (x, y) maps to bitmap position (a x + c y, b x + d y) / 65536. The translation
    // below is already in bitmap pixels and is used by cairo's side alone.
    int32_t a, b, c, d;
    double cairoX = 0, cairoY = 0;
};

// The rasterizer's side: one context and canvas, the fill prepared again every frame.
struct RasterFrame {
    // Within the initialisers and the body `variant` names the parameter, not the member. That
    // matters because the member is declared last and so is initialised after the canvas that
    // needs its size.
    explicit RasterFrame(Variant variant)
        : canvas(variant.width, variant.height, Canvas::kAlpha32),
          context(globals, slots),
          shape(0xFF000000, render::REdge::kEvenOdd),
          variant(variant) {
        context.bitmapFlags = RasterContext::kSmoothBitmaps;
        // The matrix given here is only a default one; `paint` writes the inverse map itself
        // before it prepares the fill.
        shape.colour.setBitmap(nullptr, s_bitmap.get(), Zunder::MATRIX(), false, variant.smoothed);
        shape.rectangle(0, 0, variant.width * kAntialiasScale, variant.height * kAntialiasScale);
    }
    ~RasterFrame() { shape.colour.freeData(); }
    // Dropping the prepared fill and building it again inside `paint` puts the preparation into
    // every timed iteration, as cairo's side does by making a new pattern each time.
    void paint() {
        context.beginPaint(&canvas.canvas, nullptr, kAntialiasScale);
        context.resetEdges();
        shape.colour.freeData();
        Zunder::MATRIX& inverse = shape.colour.bitmapData()->inverse;
        // The identity is set first because only the four linear terms are overwritten below; the
        // translation stays as the identity leaves it.
        inverse.setFixedIdentity();
        const InverseMap map(variant);
        inverse._fixed.a = map.a;
        inverse._fixed.b = map.b;
        inverse._fixed.c = map.c;
        inverse._fixed.d = map.d;
        shape.colour.buildCache(&context);
        context.addShape(shape.builder.edges(), &shape.colour, 0, nullptr);
        // `pixels` reads the canvas without any further step, so the frame has to be complete when
        // this call returns.
        context.flush();
    }
    Pixels pixels() const {
        Pixels out(size_t(variant.width) * size_t(variant.height));
        // One copy for the whole picture relies on the canvas rows being packed, width * 4 bytes
        // each with no padding.
        std::memcpy(out.data(), canvas.bytes().data(), out.size() * 4);
        return out;
    }

    // The context is constructed from `globals` and `slots`, and members are initialised in the
    // order of declaration, so these two must stay above it.
    render::RasterGlobals globals;
    render::RasterThreadSlots slots;  // no worker pool: one core
    render::testing::PaintCanvas canvas;
    RasterContext context;
    render::testing::SolidShape shape;
    Variant variant;
};

// Cairo chooses the stride of its own surfaces, so the rows are copied one by one into a packed
// picture that can be compared word by word with the rasterizer's. The surface must be a 32-bit
// one and flushed first, which the `paint` methods do as their last step.
Pixels surfacePixels(cairo_surface_t* surface) {
    const int width = cairo_image_surface_get_width(surface),
              height = cairo_image_surface_get_height(surface);
    Pixels out(size_t(width) * size_t(height));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        std::memcpy(&out[size_t(y) * size_t(width)], data + size_t(y) * size_t(stride), size_t(width) * 4);
    return out;
}

// Cairo's side: the bitmap's pixels as an image surface, a repeating pattern of it.
struct CairoFrame {
    explicit CairoFrame(Variant variant) : variant(variant) {
        // This surface does not copy the pixels; it points into `s_bitmap`, whose row length
        // serves as the stride.
        source = cairo_image_surface_create_for_data(s_bitmap->bits.get(), CAIRO_FORMAT_ARGB32, kBitmapSide,
                                                     kBitmapSide, s_bitmap->rowBytes.get());
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, variant.width, variant.height);
        cr = cairo_create(surface);
    }
    ~CairoFrame() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        cairo_surface_destroy(source);
    }
    // The bitmap is opaque and covers the whole surface, so cairo's default blending leaves
    // nothing of the frame before. That is why the last of many frames can be compared with a
    // frame painted once.
    void paint() {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pattern, variant.smoothed ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        const InverseMap map(variant);
        cairo_matrix_t matrix;
        // Cairo's pattern matrix maps user space to pattern space, which is the direction of
        // `InverseMap`, so it is not inverted again. Dividing the integers by 65536 is exact in a
        // double, so both sides step by the same rounded amounts.
        cairo_matrix_init(&matrix, map.a / 65536.0, map.b / 65536.0, map.c / 65536.0, map.d / 65536.0,
                          map.cairoX, map.cairoY);
        cairo_pattern_set_matrix(pattern, &matrix);
        cairo_set_source(cr, pattern);
        cairo_rectangle(cr, 0, 0, variant.width, variant.height);
        cairo_fill(cr);
        // The context holds its own reference to the pattern; this drops only the one made above.
        cairo_pattern_destroy(pattern);
        cairo_surface_flush(surface);
    }
    Pixels pixels() const { return surfacePixels(surface); }

    Variant variant;
    cairo_surface_t* source;
    cairo_surface_t* surface;
    cairo_t* cr;
};

Pixels s_rasterFrames[kVariantCount], s_cairoFrames[kVariantCount];

// ----- copyPixels of 256x256 blocks

constexpr int kBlockSide = 256, kBlockColumns = kLargeWidth / kBlockSide,
              kBlockRows = kLargeHeight / kBlockSide;
constexpr int kBlockCount = kBlockColumns * kBlockRows;

// Translucent and premultiplied, so a copy that blended would show.
uint32_t copiedTexel(int x, int y) {
    // Channels are scaled by alpha and rounded down, so none exceeds alpha. For (10, 20) alpha is
    // 50, and the channel values 70, 54 and 200 become 13, 10 and 39: the word 0x320D0A27.
    const uint32_t alpha = uint32_t((x + 2 * y) & 255);
    auto channel = [alpha](uint32_t v) { return (v & 255) * alpha / 255; };
    return alpha << 24 | channel(x * 5 + y) << 16 | channel(x ^ (y * 3)) << 8 | channel(x * y);
}

// Block i of the source goes to block (5 i + 3) mod 12 of the destination.
Zunder::SRECT sourceBlock(int i) {
    const int x = (i % kBlockColumns) * kBlockSide, y = (i / kBlockColumns) * kBlockSide;
    // The rectangle takes both x bounds before both y bounds, and the upper bounds lie one past
    // the last pixel: block 5 is x 256 to 512, y 256 to 512.
    return Zunder::SRECT{x, x + kBlockSide, y, y + kBlockSide};
}
Zunder::SPOINT destinationOf(int i) {
    // 5 and 12 share no factor, so the twelve blocks land on twelve different places and each
    // paint covers the whole destination. No block stays where it was: 0 goes to 3, 1 to 8, 2 to
    // 1.
    const int to = (5 * i + 3) % kBlockCount;
    return Zunder::SPOINT{(to % kBlockColumns) * kBlockSide, (to / kBlockColumns) * kBlockSide};
}

class BenchBitmapHost final : public render::BitmapDataHost {
public:
    bool isBitmapSizeAllowed(int32_t, int32_t) override { return true; }
    std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t kind) override {
        auto canvas = std::make_unique<render::HeapCanvas>(nullptr, width, height, kind);
        // A canvas whose pixels could not be had is reported as null instead of being handed on.
        if (!canvas->hasPixels()) return nullptr;
        return canvas;
    }
    render::PixelBandWorkers pixelBandWorkers() override { return render::PixelBandWorkers{}; }  // one core
};

BenchBitmapHost s_bitmapHost;

struct CoreCopyFrame {
    CoreCopyFrame()
        : source(s_bitmapHost, kLargeWidth, kLargeHeight, true, 0),
          destination(s_bitmapHost, kLargeWidth, kLargeHeight, true, 0) {
        Pixels words(size_t(kLargeWidth) * kLargeHeight);
        for (int y = 0; y < kLargeHeight; ++y)
            for (int x = 0; x < kLargeWidth; ++x)
                words[size_t(y) * kLargeWidth + size_t(x)] = copiedTexel(x, y);
        source.storePixels(Zunder::SRECT{0, kLargeWidth, 0, kLargeHeight}, words.data());
    }
    void paint() {
        for (int i = 0; i < kBlockCount; ++i)
            destination.copyPixels(source, sourceBlock(i), destinationOf(i), nullptr, Zunder::SPOINT{0, 0},
                                   false);
    }
    Pixels pixels() {
        Pixels out(size_t(kLargeWidth) * kLargeHeight);
        Canvas& canvas = *destination.canvas();
        // The canvas is locked before a pixel address is taken, and released as unchanged because
        // the rows are only read.
        canvas.lock(nullptr, 0);
        for (int y = 0; y < kLargeHeight; ++y)
            std::memcpy(&out[size_t(y) * kLargeWidth], canvas.getPixelAddress(0, y), size_t(kLargeWidth) * 4);
        canvas.unlock(Canvas::kUnchanged);
        return out;
    }

    render::BitmapDataCore source, destination;
};

struct CairoCopyFrame {
    CairoCopyFrame() {
        source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kLargeWidth, kLargeHeight);
        cairo_surface_flush(source);
        unsigned char* data = cairo_image_surface_get_data(source);
        const int stride = cairo_image_surface_get_stride(source);
        for (int y = 0; y < kLargeHeight; ++y)
            for (int x = 0; x < kLargeWidth; ++x) {
                const uint32_t word = copiedTexel(x, y);
                std::memcpy(data + size_t(y) * size_t(stride) + size_t(x) * 4, &word, 4);
            }
        // Cairo requires a flush before its pixels are written directly and this call afterwards,
        // so that it drops anything it had cached of them.
        cairo_surface_mark_dirty(source);
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kLargeWidth, kLargeHeight);
        cr = cairo_create(surface);
        // The default operator would blend the translucent blocks with what is already there, so
        // the result would change from frame to frame and differ from a plain copy.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    }
    ~CairoCopyFrame() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        cairo_surface_destroy(source);
    }
    void paint() {
        for (int i = 0; i < kBlockCount; ++i) {
            const Zunder::SRECT from = sourceBlock(i);
            const Zunder::SPOINT to = destinationOf(i);
            // The offset puts the source's origin where the block's corner meets its destination.
            // Block 1 starts at (256, 0) and goes to (0, 512), so the offset is (-256, 512).
            // Whole-pixel offsets need no resampling, and the rectangle limits the copy to the one
            // block.
            cairo_set_source_surface(cr, source, to.x - from.xmin, to.y - from.ymin);
            cairo_rectangle(cr, to.x, to.y, kBlockSide, kBlockSide);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
    }
    Pixels pixels() const { return surfacePixels(surface); }

    cairo_surface_t* source;
    cairo_surface_t* surface;
    cairo_t* cr;
};

Pixels s_coreCopy, s_cairoCopy;

template <typename Frame>
Pixels copyAlone() {
    Frame frame;
    frame.paint();
    return frame.pixels();
}

template <typename Frame>
void copyFrames(benchmark::State& state, const Pixels& alone) {
    // The frame is built before the timed loop and compared after it, so neither the set-up nor
    // the check is measured.
    Frame frame;
    for (auto _ : state) {
        frame.paint();
        benchmark::ClobberMemory();
    }
    if (frame.pixels() != alone) state.SkipWithError("the last frame differs from the frame copied alone");
    // An item is one block, so the rate counts blocks, twelve per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlockCount);
}

void coreCopies(benchmark::State& state) {
    copyFrames<CoreCopyFrame>(state, s_coreCopy);
}
void cairoCopies(benchmark::State& state) {
    copyFrames<CairoCopyFrame>(state, s_cairoCopy);
}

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
    // The references are filled by `main` before any benchmark runs; a mismatch marks this run as
    // failed.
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

// Share of pixels, 0 to 1, with at least one channel more than `levels` apart. The break counts a
// pixel once however many channels differ. Both pictures must have the same size, since the first
// one's length bounds the loop.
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
    return kVariants[index].name;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    makeBitmap();

    std::printf(
        "checks: point-sampled frames equal cairo's nearest frames; at most 1%% of a smoothed frame's pixels "
        "are more than 8 levels off cairo's bilinear frame; the copied frames are equal; each side's last "
        "frame "
        "equals its frame alone\n");
    int failed = 0;
    for (int64_t index = 0; index < kVariantCount; ++index) {
        s_rasterFrames[index] = paintAlone<RasterFrame>(variantOf(index));
        s_cairoFrames[index] = paintAlone<CairoFrame>(variantOf(index));
        const bool smoothed = variantOf(index).smoothed;
        const double off = shareOff(s_rasterFrames[index], s_cairoFrames[index], smoothed ? 8 : 0);
        std::printf("Quality, %s: %.3f%% of the pixels differ from cairo's by more than %d levels\n",
                    variantName(index), 100 * off, smoothed ? 8 : 0);
        // One differing pixel fails a point-sampled variant, while a smoothed 768x512 frame may
        // have up to 3932 of its 393216 pixels off. A failure is only noted here, so the remaining
        // variants are still checked and printed.
        if (smoothed ? off > 0.01 : off > 0) {
            std::printf("check failed: the frames of %s are not the same picture\n", variantName(index));
            failed = 1;
        }
    }
    s_coreCopy = copyAlone<CoreCopyFrame>();
    s_cairoCopy = copyAlone<CairoCopyFrame>();
    const double copyOff = shareOff(s_coreCopy, s_cairoCopy, 0);
    std::printf("Quality, 256x256 block copies: %.3f%% of the pixels differ from cairo's\n", 100 * copyOff);
    if (copyOff > 0) {
        std::printf("check failed: the copied frames are not the same picture\n");
        failed = 1;
    }
    // No timing is run when the pictures differ, and the non-zero exit code reports it. The bitmap
    // goes before the heap here as well as on the normal way out.
    if (failed) {
        s_bitmap.reset();
        Zunder::GCHeap::destroy();
        return 1;
    }

    auto* ours = benchmark::RegisterBenchmark("Rasterizer/bitmapFill", rasterizerFrames);
    auto* theirs = benchmark::RegisterBenchmark("Cairo/bitmapFill", cairoFrames);
    bench::RatioReporter reporter;
    for (int64_t index = 0; index < kVariantCount; ++index) {
        ours->Arg(index)->Unit(benchmark::kMillisecond);
        theirs->Arg(index)->Unit(benchmark::kMillisecond);
        // The library names each run by adding "/" and its argument to the registered name, such
        // as "Cairo/bitmapFill/2"; the reporter's pairs must spell the names the same way.
        const std::string suffix = "/" + std::to_string(index);
        reporter.addPair(std::string("Rasterizer / cairo, ") + variantName(index),
                         "Rasterizer/bitmapFill" + suffix, "Cairo/bitmapFill" + suffix);
    }
    benchmark::RegisterBenchmark("BitmapData/copyPixels", coreCopies)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Cairo/copyPixels", cairoCopies)->Unit(benchmark::kMillisecond);
    reporter.addPair("BitmapData / cairo, twelve 256x256 block copies of 1024x768", "BitmapData/copyPixels",
                     "Cairo/copyPixels");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    s_bitmap.reset();
    Zunder::GCHeap::destroy();
    return 0;
}
