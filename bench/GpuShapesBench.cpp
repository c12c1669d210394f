// The display-list benchmark's movie (tests/display/GameMovie.h: a 1024x768 stage of
// 320 placed shapes from 40 characters, rectangles and curved blobs, some translucent,
// many outlined) drawn in GPU mode, every frame the whole stage:
// - GpuFirstFrame: the first frame, every character read from its records and
//   tessellated (fills swept and triangulated, strokes built) while it is drawn. The
//   drawing context runs over the null GL driver (the recording test driver with its
//   log off), so the time is the engine's processor time alone. The mesh cache is
//   emptied before each iteration, outside the timing.
// - GpuCachedFrame: the same frame again with every mesh cached, over the null driver:
//   the engine's processor time per cached frame, the GL driver's left out.
// - GpuFirstFrameOnMesa, GpuCachedFrameOnMesa: the same two frames drawn on Mesa's
//   llvmpipe, each waited for with glFinish and timed by the wall, so the driver's work
//   (its rasterizer threads' included) is counted; their ratio lines, beside the
//   engine's own, are wall times too.
// - SoftwareFrame: the rasterizer drawing the same whole frame into a memory canvas,
//   the peer of the ratio lines.
// Aims: the first frame's tessellation under 20 ms, a cached frame under 2 ms.
// Checks, before timing: the Mesa frame matches the software frame where the software
// frame is smooth (within 3 per channel but for a few dozen edge pixels, and no pixel
// left open between fill triangles, over most of the stage, much of it coloured),
// the first frame builds one mesh group per character, a cached frame builds none and
// makes a draw call at least for each placed shape.
//
// Mesa's threads are fixed at one (LP_NUM_THREADS=1 unless set); run under
// `taskset -c 0` for the one-core figure.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "bench/RatioReporter.h"
#include "display/swf/SCharacter.h"
#include "render/gpu/context/IGPUCompositing.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GLLayerSurface.h"
#include "tests/display/GameMovie.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/GpuFrameMovies.h"
#include "tests/gpu/MesaLayerWorld.h"
#include "tests/gpu/TestDisplayContext.h"

namespace {

using gamemovie::kHeight;
using gamemovie::kWidth;

// A drawing context over the null driver and a stage-sized surface to draw on.
struct NullDriverWorld {
    NullDriverWorld() {
        driver.recording = false;
        display = std::make_unique<gputest::TestGLES2Display>(&view, 8, 8);
        if (!display->getGLContext()) return;
        context = std::make_unique<render::GLDrawContext>(display->getGLContext(), display.get());
        context->initialize();
        screen = std::make_unique<render::GLLayerSurface>(display.get(), 0);
        screen->renderTarget.setOffscreenSize(kWidth, kHeight);
        ready = true;
    }
    ~NullDriverWorld() {
        if (!context) return;
        screen.reset();
        context->releaseGLResources();
        context.reset();
    }

    gputest::FakeGLDriver driver;
    gputest::TestDisplayView view;
    std::unique_ptr<gputest::TestGLES2Display> display;
    std::unique_ptr<render::GLDrawContext> context;
    std::unique_ptr<render::GLLayerSurface> screen;
    bool ready = false;
};

// The GPU-mode compositor: the frame is drawn through the drawing context onto its
// surface; the display list's own canvas stays a memory canvas.
class ShapesCompositor final : public render::IGPUCompositing {
public:
    ShapesCompositor(render::GLDrawContext* context, render::DrawSurface* surface)
        : m_context(context), m_surface(surface), m_memory(kWidth, kHeight) {}
    render::Canvas* getCanvas() override { return m_memory.getCanvas(); }
    bool beginFrame(int32_t) override { return true; }
    void endFrame() override {}
    render::GLDrawContext* gpuRenderInterface() override { return m_context; }
    render::DrawSurface* gpuDrawSurface() override { return m_surface; }

private:
    render::GLDrawContext* m_context;
    render::DrawSurface* m_surface;
    rendertest::MemoryDisplayContext m_memory;
};

// The movie in a player of its own, drawn through `compositor` (the rasterizer's
// memory canvas when null). A frame is the whole stage.
struct ShapesScene {
    explicit ShapesScene(render::IGPUCompositing* compositor) : game(1) {
        if (compositor) game.player.displayList.setGPUCompositor(compositor);
    }
    void frame() {
        game.player.displayList.invalidateAll();
        game.player.displayList.render();
    }
    // Each shape character's mesh group in the drawing context's cache (null: none).
    std::vector<render::MeshCacheEntry*> meshGroups() {
        std::vector<render::MeshCacheEntry*> groups;
        for (uint16_t id = 1; id <= 40; ++id) {
            coreplayer::SCharacter* character = game.player.rootMovie->findCharacter(id);
            groups.push_back(character ? character->findGpuCacheEntry(0) : nullptr);
        }
        return groups;
    }
    gamemovie::GameMoviePlayer game;
};

std::unique_ptr<NullDriverWorld> s_null;
std::unique_ptr<ShapesCompositor> s_nullCompositor;
std::unique_ptr<ShapesScene> s_nullScene;
std::unique_ptr<gputest::MesaLayerWorld> s_mesa;
std::unique_ptr<ShapesCompositor> s_mesaCompositor;
std::unique_ptr<ShapesScene> s_mesaScene;
std::unique_ptr<ShapesScene> s_softwareScene;

void GpuFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        s_null->context->meshCache.clear();
        state.ResumeTiming();
        s_nullScene->frame();
    }
}

void GpuCachedFrame(benchmark::State& state) {
    s_nullScene->frame();
    for (auto _ : state) s_nullScene->frame();
}

// The frame and the driver's work for it: glFinish returns once the frame is drawn.
void mesaFrame() {
    static const auto finish = gputest::mesaEntry<PFNGLFINISHPROC>("glFinish");
    s_mesaScene->frame();
    finish();
}

void GpuFirstFrameOnMesa(benchmark::State& state) {
    mesaFrame();
    for (auto _ : state) {
        state.PauseTiming();
        s_mesa->context->meshCache.clear();
        state.ResumeTiming();
        mesaFrame();
    }
}

void GpuCachedFrameOnMesa(benchmark::State& state) {
    mesaFrame();
    for (auto _ : state) mesaFrame();
}

void SoftwareFrame(benchmark::State& state) {
    for (auto _ : state) s_softwareScene->frame();
}

BENCHMARK(GpuFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(GpuCachedFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(GpuFirstFrameOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GpuCachedFrameOnMesa)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SoftwareFrame)->Unit(benchmark::kMillisecond);

// The software frame as RGB words, rows top first.
std::vector<uint32_t> softwareFrameWords() {
    s_softwareScene->frame();
    std::vector<uint32_t> pixels;
    const rendertest::MemoryDisplayContext& canvas = s_softwareScene->game.compositor;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) pixels.push_back(canvas.pixel(x, y) & 0xFFFFFF);
    return pixels;
}

// The pixels where the software frame is smooth and the two frames lie more than
// `tolerance` apart in a channel.
int smoothPixelsApart(const std::vector<uint32_t>& want, const std::vector<uint32_t>& got, int tolerance) {
    int apart = 0;
    for (int32_t y = 1; y + 1 < kHeight; ++y)
        for (int32_t x = 1; x + 1 < kWidth; ++x) {
            if (gputest::gpuTreeRoughness(want, kWidth, x, y) > 8) continue;
            const size_t at = size_t(y) * kWidth + x;
            for (int channel = 0; channel < 3; ++channel)
                if (std::abs(gputest::gpuTreeChannel(want[at], channel) -
                             gputest::gpuTreeChannel(got[at], channel)) > tolerance) {
                    ++apart;
                    break;
                }
        }
    return apart;
}

// The checks of the file's head; false (with the reason printed) when one fails.
bool shapesChecked() {
    const std::vector<uint32_t> want = softwareFrameWords();
    s_mesaScene->frame();
    std::vector<uint32_t> got = s_mesa->read();
    for (uint32_t& pixel : got) pixel &= 0xFFFFFF;
    const gputest::GpuFrameComparison comparison = gputest::compareWhereSmooth(want, got, kWidth, kHeight);
    const int outliers = smoothPixelsApart(want, got, 3);
    s_null->context->meshCache.clear();
    s_nullScene->frame();
    const std::vector<render::MeshCacheEntry*> first = s_nullScene->meshGroups();
    const uint32_t firstBytes = s_null->context->meshCache.totalSize();
    s_nullScene->frame();
    const bool kept = s_nullScene->meshGroups() == first;
    // One cached frame with the driver's log on: a draw call at least per placed shape.
    s_null->driver.recording = true;
    s_null->driver.clearLog();
    s_nullScene->frame();
    const size_t draws = s_null->driver.countOf("glDrawElements") + s_null->driver.countOf("glDrawArrays");
    s_null->driver.recording = false;
    s_null->driver.clearLog();
    size_t firstEntries = 0;
    for (render::MeshCacheEntry* entry : first) firstEntries += entry != nullptr;
    std::printf(
        "checks: Mesa frame against the software frame where smooth: %d of %d pixels (%d coloured) more than "
        "3 "
        "apart, worst %d; "
        "characters with a mesh group after the first frame %zu (%u bytes); a cached frame keeps them: %s "
        "and makes %zu draw calls\n",
        outliers, comparison.compared, comparison.coloured, comparison.worst, firstEntries, firstBytes,
        kept ? "yes" : "no", draws);
    // Within 3 but for a few dozen pixels at edges too thin for the smoothness test
    // (the software frame is antialiased, this GPU target is not), and those within 16: a
    // pixel left open between two fill triangles shows the background, further away.
    return outliers <= 40 && comparison.worst <= 16 && comparison.compared > kWidth * kHeight / 2 &&
           comparison.coloured > kWidth * kHeight / 4 && firstEntries == 40 && kept && draws >= 320;
}

void releaseAll() {
    s_softwareScene.reset();
    s_mesaScene.reset();
    s_mesaCompositor.reset();
    s_mesa.reset();
    s_nullScene.reset();
    s_nullCompositor.reset();
    s_null.reset();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "1", 0);
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int status = 0;
    s_mesa = std::make_unique<gputest::MesaLayerWorld>(kWidth, kHeight);
    s_null = std::make_unique<NullDriverWorld>();
    if (!s_mesa->ready || !s_null->ready) {
        std::printf("no Mesa GLES context: nothing measured\n");
    } else {
        s_mesaCompositor = std::make_unique<ShapesCompositor>(s_mesa->context.get(), s_mesa->screen.get());
        s_mesaScene = std::make_unique<ShapesScene>(s_mesaCompositor.get());
        s_nullCompositor = std::make_unique<ShapesCompositor>(s_null->context.get(), s_null->screen.get());
        s_nullScene = std::make_unique<ShapesScene>(s_nullCompositor.get());
        s_softwareScene = std::make_unique<ShapesScene>(nullptr);
        if (!shapesChecked()) {
            std::printf("check failed\n");
            status = 1;
        } else {
            bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
            reporter.addPair("first GPU frame (tessellating) over the software frame", "GpuFirstFrame",
                             "SoftwareFrame");
            reporter.addPair("cached GPU frame, engine alone, over the software frame", "GpuCachedFrame",
                             "SoftwareFrame");
            using Clock = bench::RatioReporter::Clock;
            reporter.addPair(
                "first GPU frame on Mesa, driver's work included (wall), over the software frame",
                "GpuFirstFrameOnMesa/real_time", "SoftwareFrame", Clock::kWall);
            reporter.addPair(
                "cached GPU frame on Mesa, driver's work included (wall), over the software frame",
                "GpuCachedFrameOnMesa/real_time", "SoftwareFrame", Clock::kWall);
            benchmark::RunSpecifiedBenchmarks(&reporter);
        }
    }
    releaseAll();
    benchmark::Shutdown();
    Zunder::GCHeap::destroy();
    return status;
}
