// A Stage3D frame of 2,000 draws on Mesa's llvmpipe: each draw takes another of 16
// vertex buffers and new vertex and fragment constants (a position offset and a colour)
// and draws a small quad into a 256x256 back buffer.
// - Context3DFrame: through the GL Context3D backend (setVertexBufferAt,
//   setProgramConstantsFromFloats twice, drawTriangles), the frame cleared first.
// - PlainGLESFrame: the same work as plain GL ES calls on the same GL objects (the
//   program the backend linked, its buffers and framebuffer): per draw one buffer bind,
//   one attribute pointer, two uniforms and the draw call.
// Each frame is waited for with glFinish and timed by the wall. Aim: the Context3D frame
// at most 1.5 times the plain one.
//
// Mesa's threads are fixed at one (LP_NUM_THREADS=1 unless set); run under
// `taskset -c 0` for the one-core figure.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/Context3DDrawScene.h"
#include "bench/RatioReporter.h"

namespace {

constexpr int kDrawsPerFrame = 2000;
using bench::Context3DDrawScene;

std::unique_ptr<Context3DDrawScene> s_scene;

void Context3DFrame(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(s_scene->contextFrame());
    state.counters["draws/s"] =
        benchmark::Counter(double(state.iterations()) * kDrawsPerFrame, benchmark::Counter::kIsRate);
}
BENCHMARK(Context3DFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlainGLESFrame(benchmark::State& state) {
    for (auto _ : state) s_scene->plainFrame();
    state.counters["draws/s"] =
        benchmark::Counter(double(state.iterations()) * kDrawsPerFrame, benchmark::Counter::kIsRate);
}
BENCHMARK(PlainGLESFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "1", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    s_scene = std::make_unique<Context3DDrawScene>(kDrawsPerFrame);
    int status = 0;
    if (!s_scene->context) {
        std::printf("no Mesa GLES context: nothing measured\n");
    } else if (!s_scene->ready) {
        std::printf("the Context3D frame did not draw\n");
        status = 1;
    } else {
        bench::RatioReporter reporter(bench::RatioReporter::Clock::kWall);
        reporter.addPair("Context3D frame of 2,000 draws over the same plain GL ES calls",
                         "Context3DFrame/real_time", "PlainGLESFrame/real_time");
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    s_scene.reset();
    benchmark::Shutdown();
    return status;
}
