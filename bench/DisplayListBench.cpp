// A game-like writer movie played through the display list into a 1024x768 canvas:
// 320 placed shapes (filled rectangles and curved blobs, some translucent, many with
// outlines) under the stage and inside four sprites of twelve shapes each, and each
// frame the four sprites move. One iteration is one frame (calc, the dirty rectangles
// redrawn), so the reported time is the time per frame; 300 frames on the calling
// thread alone, the first a full redraw.
//
// Run under `taskset -c 0` for the one-core figure.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "tests/display/GameMovie.h"

namespace {

constexpr int kFrames = 300;

void DisplayListFrame(benchmark::State& state) {
    gamemovie::GameMoviePlayer game(int32_t(state.range(0)));
    if (game.sprites.size() != 4) state.SkipWithError("the scene has no moving sprites");
    int frame = 0;
    for (auto _ : state) game.render(frame++);
}

// The argument is the anti-aliasing shift: 1 for the stage's default scale of 2, 2 for 4.
BENCHMARK(DisplayListFrame)->Arg(1)->Arg(2)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    benchmark::Initialize(&argc, argv);
    std::printf("checks: the scene holds its four moving sprites before frames are timed\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Zunder::GCHeap::destroy();
    return 0;
}
