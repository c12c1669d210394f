// Filter lists from outside through the software filters: the bytes after the first are
// a place record's filter list (its count byte, then each filter's id and record), read
// as a display object's list is; the list then runs in order over a small object's
// canvas, each filter writing a new canvas of its grown size, as a cached surface's chain
// does. The first byte picks the object's size (bits 0-2 and 3-5, 1 to 57 pixels), a
// premultiplied or opaque canvas (bit 6) and the stage scale (bit 7: 1 or 2.5).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/vmpi/SpinLock.h"
#include "display/swf/SParser.h"
#include "render/bitmaps/HeapCanvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/ConvolutionFilter.h"
#include "render/soft/filters/FilterList.h"

namespace {

// Grown canvases larger than this are not made: the margins of one blur may reach far.
constexpr int64_t kFuzzFilterLargestArea = 1 << 18;
// A record's kernel may be 255 by 255: a list stops before a convolution that would visit
// more kernel places than this, so that one input runs in well under a second.
constexpr int64_t kFuzzFilterMostKernelSamples = int64_t(1) << 24;

// The kernel places a convolution visits for a destination of `area` pixels (its zero
// coefficients too); 0 for other filters.
int64_t kernelSamples(const render::BitmapFilter& filter, int64_t area) {
    if (filter.getFilterType() != render::BitmapFilter::kConvolution) return 0;
    const auto& convolution = static_cast<const render::ConvolutionFilter&>(filter);
    return area * std::max(convolution.matrixX, 0) * std::max(convolution.matrixY, 0);
}

struct FuzzFilterFactory final : render::CanvasFactory {
    Zunder::SpinLock& canvasSpinLock() override { return lock; }
    Zunder::SpinLock lock;
};

struct FuzzFilterHost final : render::BitmapDataHost {
    explicit FuzzFilterHost(FuzzFilterFactory& factory) : factory(factory) {}
    bool isBitmapSizeAllowed(int32_t width, int32_t height) override {
        return width > 0 && height > 0 && int64_t(width) * height <= kFuzzFilterLargestArea;
    }
    std::unique_ptr<render::Canvas> createCanvas(int32_t width, int32_t height, uint32_t kind) override {
        if (!isBitmapSizeAllowed(width, height)) return nullptr;
        auto canvas = std::make_unique<render::HeapCanvas>(&factory, width, height, kind);
        return canvas->hasPixels() ? std::move(canvas) : nullptr;
    }
    render::PixelBandWorkers pixelBandWorkers() override { return {}; }
    FuzzFilterFactory& factory;
};

// Opaque and translucent premultiplied pixels in stripes.
void fillFuzzFilterSource(render::Canvas& canvas, bool opaque) {
    if (!canvas.lock(nullptr, 0)) return;
    int32_t stride = 0;
    uint8_t* base = canvas.getPixelAddress(0, 0, &stride);
    for (int32_t y = 0; base && y < canvas.height.get(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(base + int64_t(y) * stride);
        for (int32_t x = 0; x < canvas.width.get(); ++x) {
            const uint32_t alpha = opaque ? 255 : ((x + y) % 3 == 0 ? 255 : (x * 37 + y * 11) & 0xFF);
            row[x] = alpha << 24 | (alpha * 3 / 4) << 16 | (alpha * uint32_t(x & 7) / 8) << 8 | alpha / 2;
        }
    }
    canvas.unlock(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    const uint8_t switches = data[0];
    std::vector<uint8_t> record(data + 1, data + size);
    coreplayer::SParser parser;
    parser.attach(record.data(), 0, int32_t(record.size()));
    render::FilterList filters;
    filters.readFromSwf(parser);
    if (!filters.head) return 0;

    FuzzFilterFactory factory;
    FuzzFilterHost host(factory);
    const bool opaque = (switches & 0x40) != 0;
    const int32_t width = 1 + (switches & 7) * 8, height = 1 + ((switches >> 3) & 7) * 8;
    std::unique_ptr<render::Canvas> source =
        host.createCanvas(width, height, opaque ? render::Canvas::kOpaque32 : render::Canvas::kAlpha32);
    if (!source) return 0;
    fillFuzzFilterSource(*source, opaque);
    render::FilterScale scale;
    if (switches & 0x80) scale.x = scale.y = 2.5;
    const render::FilterEnvironment environment{&host, {}, 10};
    for (const render::BitmapFilter* filter = filters.head; filter; filter = filter->nextFilter) {
        const Zunder::SRECT sourceRect{0, source->width.get(), 0, source->height.get()};
        Zunder::SRECT out;
        filter->generateFilterRect(sourceRect, sourceRect, out, 1, scale);
        if (out.isEmpty() || out.xmin > out.xmax || out.ymin > out.ymax) return 0;
        const int64_t outWidth = int64_t(out.xmax) - out.xmin, outHeight = int64_t(out.ymax) - out.ymin;
        if (outWidth < 1 || outHeight < 1 || outWidth * outHeight > kFuzzFilterLargestArea) return 0;
        if (kernelSamples(*filter, outWidth * outHeight) > kFuzzFilterMostKernelSamples) return 0;
        std::unique_ptr<render::Canvas> next =
            host.createCanvas(int32_t(outWidth), int32_t(outHeight), render::Canvas::kAlpha32);
        if (!next) return 0;
        const Zunder::SPOINT lead = filter->leadingMargins(scale);
        const Zunder::SRECT destinationRect{-lead.x, int32_t(outWidth) - lead.x, -lead.y,
                                            int32_t(outHeight) - lead.y};
        if (!filter->applyFilter(environment, source.get(), sourceRect, next.get(), destinationRect,
                                 sourceRect, scale))
            return 0;
        source = std::move(next);
    }
    return 0;
}
