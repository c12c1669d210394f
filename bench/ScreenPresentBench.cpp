// The software display context's screen path on Mesa's software driver: a 1024x768
// stage canvas whose game-like dirty region (a moving sprite, a rolling ball and a
// score panel, 11% of the stage) is redrawn each frame, its rows uploaded at each
// unlock, then the texture drawn over the drawable and presented.
// `ScreenUploadAndPresent` times one such frame, `ScreenPresentOnly` the present
// alone, `StandInReadbackOnly` the part of a present that is the EAGL stand-in's read
// back of the presented renderbuffer; an iteration is one frame.
//
// Run under `taskset -c 0` with LP_NUM_THREADS=0 for the one-core figure.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "render/gpu/context/IOSSoftwareDisplayContext.h"
#include "tests/gpu/EAGLTestHost.h"

namespace {

using render::Canvas;
using render::IOSSoftwareDisplayContext;
using Zunder::SRECT;

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;

struct Screen {
    Screen()
        : host(kWidth, kHeight),
          context(std::make_unique<IOSSoftwareDisplayContext>(&view, &host, kWidth, kHeight,
                                                              Canvas::kOpaque32)) {}
    bool readyFor(benchmark::State& state) {
        if (!context->isReady()) state.SkipWithError("no OpenGL ES 1 context");
        state.SetLabel("checked: an OpenGL ES 1 context is ready");
        return context->isReady();
    }

    gputest::QuietDisplayContextView view;
    gputest::EAGLTestHost host;
    std::unique_ptr<IOSSoftwareDisplayContext> context;
};

// Paints a rectangle of the stage canvas in one colour between a lock and an unlock,
// as the rasterizer does for each dirty rectangle.
void paint(Canvas& canvas, const SRECT& rect, uint32_t colour) {
    if (!canvas.lock(&rect, 0)) return;
    uint8_t* base = canvas.getBaseAddress();
    for (int32_t y = canvas.lockRect.ymin; y < canvas.lockRect.ymax; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(base + size_t(y) * canvas.getRowBytes());
        for (int32_t x = canvas.lockRect.xmin; x < canvas.lockRect.xmax; ++x) row[x] = colour;
    }
    canvas.unlock(0);
}

void gameFrame(Canvas& canvas, int64_t frame) {
    const int32_t t = int32_t(frame % 600);
    paint(canvas, {100 + t, 100 + t + 240, 200, 200 + 180}, 0xFF2080C0u + uint32_t(frame));
    paint(canvas, {700 - t / 2, 700 - t / 2 + 96, 500, 596}, 0xFFE0E040u);
    paint(canvas, {860, 1010, 10, 60}, 0xFF101010u + uint32_t(frame % 200));
}

void ScreenUploadAndPresent(benchmark::State& state) {
    Screen screen;
    if (!screen.readyFor(state)) return;
    Canvas& canvas = *screen.context->getCanvas();
    paint(canvas, {0, kWidth, 0, kHeight}, 0xFF336699u);
    int64_t frame = 0;
    for (auto _ : state) {
        gameFrame(canvas, frame++);
        screen.context->present(0);
        benchmark::DoNotOptimize(screen.host.context->takePresentedFrames());
    }
}
BENCHMARK(ScreenUploadAndPresent)->Unit(benchmark::kMillisecond);

void ScreenPresentOnly(benchmark::State& state) {
    Screen screen;
    if (!screen.readyFor(state)) return;
    paint(*screen.context->getCanvas(), {0, kWidth, 0, kHeight}, 0xFF336699u);
    for (auto _ : state) {
        screen.context->present(0);
        benchmark::DoNotOptimize(screen.host.context->takePresentedFrames());
    }
}
BENCHMARK(ScreenPresentOnly)->Unit(benchmark::kMillisecond);

// The stand-in's share of a present: reading the renderbuffer back into a presented
// frame and poisoning it, which a device's present does not do.
void StandInReadbackOnly(benchmark::State& state) {
    Screen screen;
    if (!screen.readyFor(state)) return;
    screen.context->present(0);
    const render::GLES1Functions& gl = screen.context->gl();
    for (auto _ : state) {
        gl.glBindRenderbufferOES(GL_RENDERBUFFER, screen.context->colorRenderbuffer);
        screen.host.context->presentRenderbuffer(GL_RENDERBUFFER);
        benchmark::DoNotOptimize(screen.host.context->takePresentedFrames());
    }
}
BENCHMARK(StandInReadbackOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
