// A game-like writer movie played through the display list into a 1024x768 canvas:
// 320 placed shapes (filled rectangles and curved blobs, some translucent, many with
// outlines) under the stage and inside four sprites of twelve shapes each, and each
// frame the four sprites move. One iteration is one frame (calc, the dirty rectangles
// redrawn), so the reported time is the time per frame; 300 frames on the calling
// thread alone, the first a full redraw.
//
// Run under `taskset -c 0` for the one-core figure.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/CorePlayer.h"
#include "player/ScriptPlayer.h"
#include "tests/display/GameMovie.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tools/swf/MovieWriter.h"

namespace {

using namespace coreplayer;
using gamemovie::gameScene;
using gamemovie::kHeight;
using gamemovie::kWidth;

constexpr int kFrames = 300;

void DisplayListFrame(benchmark::State& state) {
    CorePlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    player.rootMovie = &movie;
    const std::vector<uint8_t> file = swfwriter::writeMovie(gameScene());
    movie.onStreamData(file.data(), int32_t(file.size()));
    movie.onStreamComplete();
    rendertest::MemoryDisplayContext compositor(kWidth, kHeight);
    DisplayList& list = player.displayList;
    list.updateStageMatrix({0, kWidth * 20, 0, kHeight * 20}, {0, kWidth, 0, kHeight},
                           int32_t(state.range(0)), DisplayList::kExactFit);
    list.setGPUCompositor(&compositor);
    std::vector<SObject*> sprites;
    for (SObject* child = movie.rootObject->firstChild; child; child = child->nextSibling)
        if (child->characterType == int32_t(CharacterType::Sprite)) sprites.push_back(child);
    if (sprites.size() != 4) state.SkipWithError("the scene has no moving sprites");
    int frame = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < sprites.size(); ++i) {
            Zunder::MATRIX m = sprites[i]->matrix;
            m.tx = 2000 + int32_t(i) * 4000 + int32_t(1500 * std::sin(0.05 * frame + double(i)));
            m.ty = 4000 + int32_t(i) * 2000 + int32_t(1200 * std::cos(0.04 * frame + double(i)));
            sprites[i]->setMatrix(m);
            sprites[i]->setDirty();
        }
        list.render();
        ++frame;
    }
    list.setGPUCompositor(nullptr);
}

// The argument is the anti-aliasing shift: 1 for the stage's default scale of 2, 2 for 4.
BENCHMARK(DisplayListFrame)->Arg(1)->Arg(2)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Zunder::GCHeap::destroy();
    return 0;
}
