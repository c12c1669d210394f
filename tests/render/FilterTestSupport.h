#pragma once
// What the filter tests share: a surface host over memory canvases, a canvas of words
// addressed as (x, y), seeded pixels, and the check that a filter draws the same bytes
// on the calling thread alone and cut across 1 or 15 workers.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/jobs/BackgroundThreadManager.h"
#include "base/memory/GCHeap.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/BitmapFilter.h"
#include "tests/render/MemoryCanvas.h"

namespace render {

using Zunder::SPOINT;
using Zunder::SRECT;

struct SurfaceHost final : BitmapDataHost {
    bool isBitmapSizeAllowed(int32_t width, int32_t height) override {
        return width > 0 && height > 0 && width <= 8191 && height <= 8191;
    }
    std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t kind) override {
        ++made;
        return std::make_unique<MemoryCanvas>(&factory, width, height, kind);
    }
    PixelBandWorkers pixelBandWorkers() override { return {}; }

    TestCanvasFactory factory;
    int made = 0;
};

// A canvas of words addressed as (x, y).
struct Image {
    Image(int32_t width, int32_t height, uint32_t kind)
        : canvas(std::make_unique<MemoryCanvas>(&factory, width, height, kind)) {}

    uint32_t& at(int32_t x, int32_t y) {
        return reinterpret_cast<uint32_t*>(canvas->memory.data())[int64_t(y) * canvas->width.get() + x];
    }
    int32_t width() const { return canvas->width.get(); }
    int32_t height() const { return canvas->height.get(); }
    SRECT whole() const { return {0, width(), 0, height()}; }

    TestCanvasFactory factory;
    std::unique_ptr<MemoryCanvas> canvas;
};

// Seeded pixels in the canvas's stored form: premultiplied for kind 2 (with fully
// transparent and opaque pixels common), opaque for kind 1.
inline void fillSeeded(Image& image, uint32_t seed) {
    std::mt19937 random(seed);
    const bool premultiplied = image.canvas->kind.get() == Canvas::kAlpha32;
    for (int32_t y = 0; y < image.height(); ++y) {
        for (int32_t x = 0; x < image.width(); ++x) {
            uint32_t a = random() & 255;
            if (a < 40) a = 0;
            if (a > 215 || !premultiplied) a = 255;
            image.at(x, y) =
                a << 24 | (random() % (a + 1)) << 16 | (random() % (a + 1)) << 8 | random() % (a + 1);
        }
    }
}

inline std::vector<uint32_t> wordsOf(Image& image) {
    std::vector<uint32_t> words(size_t(image.width()) * image.height());
    std::memcpy(words.data(), image.canvas->memory.data(), words.size() * 4);
    return words;
}

struct FilterHeapForWorkers {
    FilterHeapForWorkers() {
        if (owned) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    }
    ~FilterHeapForWorkers() {
        if (owned) Zunder::GCHeap::destroy();
    }
    const bool owned = !Zunder::GCHeap::instance();
};

// `filter` over a seeded image gives the same bytes on the caller alone and cut for 1
// or 15 workers.
inline void expectTheSameBytesForAnyWorkerCount(const BitmapFilter& filter) {
    const FilterHeapForWorkers heap;
    Zunder::SpinLock acquisition;
    Zunder::BackgroundThreadManager pool(acquisition);
    SurfaceHost host;
    std::vector<uint32_t> alone;
    for (int32_t workers : {0, 1, PixelBandWorkers::kMaxWorkers}) {
        Image source(97, 83, Canvas::kAlpha32);
        fillSeeded(source, 99);
        SRECT out;
        filter.generateFilterRect(source.whole(), source.whole(), out, 1, {});
        Image destination(out.xmax - out.xmin, out.ymax - out.ymin, Canvas::kAlpha32);
        ASSERT_TRUE(filter.applyFilter({&host, {&pool, workers}, 10}, source.canvas.get(), source.whole(),
                                       destination.canvas.get(), out, source.whole(), {}));
        if (workers == 0)
            alone = wordsOf(destination);
        else
            EXPECT_EQ(wordsOf(destination), alone) << filter.getClassName() << " " << workers;
    }
}

}  // namespace render
