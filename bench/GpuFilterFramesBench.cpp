// Frames of one surface drawn through a blur and a displacement map on the GPU
// (Mesa's software driver, a 256x256 map), as the drawing context keeps the map's
// texture across frames, against the same frames with the map sent to GL again before
// each one (as each draw sent it before the texture was kept). A frame is timed by the
// wall up to glFinish, so the driver's work for it, on its own threads too, is counted;
// the ratio line compares the two.
// Checks, before timing: both ways draw the same frame, the surface is displaced
// (the frame differs from the unfiltered one), the kept map is sent once over many
// frames and the other way once a frame, and no pass program is built after the
// first frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/geom/SRECT.h"
#include "bench/RatioReporter.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GLLayerSurface.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/BlurFilter.h"
#include "render/soft/filters/DisplacementMapFilter.h"
#include "render/soft/filters/FilterList.h"
#include "tests/gpu/MesaLayerWorld.h"
#include "tests/render/MemoryCanvas.h"

namespace {

constexpr int32_t kFrameSize = 320;
constexpr int32_t kSourceSize = 256;

struct FilterFramesMapHost final : render::BitmapDataHost {
    bool isBitmapSizeAllowed(int32_t width, int32_t height) override { return width > 0 && height > 0; }
    std::unique_ptr<render::Canvas> createCanvas(int32_t width, int32_t height, uint32_t kind) override {
        return std::make_unique<render::MemoryCanvas>(&factory, width, height, kind);
    }
    render::PixelBandWorkers pixelBandWorkers() override { return {}; }
    render::TestCanvasFactory factory;
};

// The world, a striped source surface and the filter chain over it.
struct FilterFrames {
    FilterFrames() : world(kFrameSize, kFrameSize) {
        if (!world.ready) return;
        render::GLDrawContext& gpu = *world.context;
        source = std::make_unique<render::GLLayerSurface>(world.display.get(), 1);
        source->renderTarget.setOffscreenSize(kSourceSize, kSourceSize);
        const Zunder::SRECT whole{0, kSourceSize, 0, kSourceSize};
        if (!gpu.beginRenderCleared(source.get(), &whole, 1, 0xFF2080C0u)) return;
        for (int32_t i = 0; i < kSourceSize; i += 32)
            gpu.fillRect(Zunder::SRECT{i, i + 16, 0, kSourceSize}, 0xFFE0E040u);
        gpu.endRender(source.get());
        map = std::make_shared<render::BitmapDataCore>(host, kSourceSize, kSourceSize, false, 0xFF808080u);
        for (int32_t y = 0; y < kSourceSize; ++y)
            for (int32_t x = 0; x < kSourceSize; ++x) {
                const uint32_t red = uint32_t(128 + std::lround(100 * std::sin(y * 0.09)));
                const uint32_t green = uint32_t(128 + std::lround(100 * std::cos(x * 0.07)));
                map->setPixel32(x, y, 0xFF000000u | red << 16 | green << 8);
            }
        auto* blur = new render::BlurFilter;
        blur->blurX = blur->blurY = 6;
        blur->quality = 2;
        filters.append(blur);
        auto* displacement = new render::DisplacementMapFilter;
        displacement->map = map;
        displacement->componentX = 1;
        displacement->componentY = 2;
        displacement->scaleX = displacement->scaleY = 24;
        displacement->mode = render::DisplacementMapFilter::kClamp;
        filters.append(displacement);
        ready = true;
    }

    // One frame; `resend` drops the map's texture first.
    std::vector<uint32_t> frame(bool resend, bool read) {
        render::GLDrawContext& gpu = *world.context;
        if (resend) gpu.displacementMaps.release(gpu.gl());
        const Zunder::SRECT screen{0, kFrameSize, 0, kFrameSize};
        if (!gpu.beginRenderCleared(world.screen.get(), &screen, 1, 0xFFFFFFFFu)) return {};
        const Zunder::SRECT area{0, kSourceSize, 0, kSourceSize};
        gpu.drawFilteredSurface(source.get(), area, filters.head, 32, 32, 1.0f, 1.0f, nullptr);
        gpu.endRender(world.screen.get());
        if (read) return world.read();
        static const auto finish = gputest::mesaEntry<PFNGLFINISHPROC>("glFinish");
        finish();
        return {};
    }

    gputest::MesaLayerWorld world;
    FilterFramesMapHost host;
    std::unique_ptr<render::GLLayerSurface> source;
    std::shared_ptr<render::BitmapDataCore> map;
    render::FilterList filters;
    bool ready = false;
};

std::unique_ptr<FilterFrames> s_frames;

void mapKept(benchmark::State& state) {
    for (auto _ : state) s_frames->frame(false, false);
}

void mapSentEachFrame(benchmark::State& state) {
    for (auto _ : state) s_frames->frame(true, false);
}

// The checks of the file's head; false (with the reason printed) when one fails.
bool filterFramesChecked() {
    FilterFrames& frames = *s_frames;
    render::GLDrawContext& gpu = *frames.world.context;
    // The first frame makes the scratch targets; the frames compared come after it.
    frames.frame(false, false);
    const size_t programs = gpu.programCache.size();
    for (int i = 0; i < 19; ++i) frames.frame(false, false);
    const std::vector<uint32_t> kept = frames.frame(false, true);
    const uint64_t keptUploads = gpu.displacementMaps.uploads();
    const std::vector<uint32_t> resent = frames.frame(true, true);
    const uint64_t resentUploads = gpu.displacementMaps.uploads() - keptUploads;
    render::BitmapFilter* displacement = frames.filters.head->nextFilter;
    frames.filters.head->nextFilter = nullptr;
    const std::vector<uint32_t> blurredOnly = frames.frame(false, true);
    frames.filters.head->nextFilter = displacement;
    std::printf(
        "checks: kept and resent frames equal: %s; displaced: %s; map sent %llu time(s) over 21 kept "
        "frames and %llu for one resent frame; programs after the first frame %zu, after all %zu\n",
        kept == resent ? "yes" : "no", kept != blurredOnly ? "yes" : "no",
        static_cast<unsigned long long>(keptUploads), static_cast<unsigned long long>(resentUploads),
        programs, gpu.programCache.size());
    return !kept.empty() && kept == resent && kept != blurredOnly && keptUploads == 1 && resentUploads == 1 &&
           gpu.programCache.size() == programs;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    s_frames = std::make_unique<FilterFrames>();
    if (!s_frames->ready) {
        std::printf("no Mesa GLES context: nothing measured\n");
        s_frames.reset();
        return 0;
    }
    if (!filterFramesChecked()) {
        std::printf("check failed\n");
        s_frames.reset();
        return 1;
    }
    benchmark::RegisterBenchmark("GpuFilters/mapKept", mapKept)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("GpuFilters/mapSentEachFrame", mapSentEachFrame)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kWall);
    reporter.addPair("blur and displacement frames, map kept / map sent each frame",
                     "GpuFilters/mapKept/real_time", "GpuFilters/mapSentEachFrame/real_time");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    s_frames.reset();
    return 0;
}
