// The cost of filters and cached surfaces in a game-like frame: the display list's
// 1024x768 writer scene (320 shapes, four sprites moving each frame) drawn plain, and
// drawn with 20 of its stage shapes glowing or shadowed (blur 8, quality 2) and five
// cached objects (the four moving sprites and one shape). One iteration is one frame
// (calc, the dirty rectangles redrawn); the plain scene in the same run is the peer, and
// the difference of the two is the filter and surface time per frame. The aim is under
// 4 ms, half the 8 ms frame budget. Filters of large areas run in bands on the player's
// workers.
//
// Checks: the filtered scene holds its 20 filtered and 5 cached objects, and after the
// timed frames every one of them was drawn through its surface.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "bench/RatioReporter.h"
#include "display/draw/CachedSurface.h"
#include "tests/display/GameMovie.h"

namespace {

constexpr int kSurfaceBenchFrames = 200;
constexpr int kFilteredObjects = 20;

// The wall time per frame of the last run of each scene, milliseconds.
double s_plainFrameMs = 0, s_filteredFrameMs = 0;

template <typename Game>
double timedFrames(benchmark::State& state, Game& game) {
    int frame = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) game.render(frame++);
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return frame ? spent.count() / frame : 0;
}

// The stage shapes that are no sprites, in depth order.
std::vector<coreplayer::SObject*> stageShapesOf(gamemovie::GameMoviePlayer& game) {
    std::vector<coreplayer::SObject*> shapes;
    for (coreplayer::SObject* child = game.player.rootMovie->rootObject->firstChild; child;
         child = child->nextSibling)
        if (child->characterType != int32_t(coreplayer::CharacterType::Sprite)) shapes.push_back(child);
    return shapes;
}

// Every 13th stage shape glows or casts a shadow; the sprites and the first shape are cached.
std::vector<coreplayer::SObject*> addFiltersAndCaches(gamemovie::GameMoviePlayer& game) {
    std::vector<coreplayer::SObject*> surfaced;
    const std::vector<coreplayer::SObject*> shapes = stageShapesOf(game);
    for (int i = 0; i < kFilteredObjects && size_t(i) * 13 + 5 < shapes.size(); ++i) {
        render::FilterList filters;
        if (i % 2) {
            auto* glow = new render::GlowFilter();
            glow->record.blurX = glow->record.blurY = 8;
            glow->record.quality = 2;
            glow->record.color = 0xFF33CCFF;
            filters.append(glow);
        } else {
            auto* shadow = new render::DropShadowFilter();
            shadow->record.blurX = shadow->record.blurY = 8;
            shadow->record.quality = 2;
            filters.append(shadow);
        }
        coreplayer::SObject* shape = shapes[size_t(i) * 13 + 5];
        shape->setFilters(filters);
        surfaced.push_back(shape);
    }
    for (coreplayer::SObject* sprite : game.sprites) {
        sprite->setCacheAsBitmap(true);
        surfaced.push_back(sprite);
    }
    if (!shapes.empty()) {
        shapes.front()->setCacheAsBitmap(true);
        surfaced.push_back(shapes.front());
    }
    return surfaced;
}

void PlainSceneFrame(benchmark::State& state) {
    gamemovie::GameMoviePlayer game(1);
    s_plainFrameMs = timedFrames(state, game);
}

void FilteredSceneFrame(benchmark::State& state) {
    gamemovie::GameMoviePlayer game(1);
    const std::vector<coreplayer::SObject*> surfaced = addFiltersAndCaches(game);
    if (surfaced.size() != size_t(kFilteredObjects + 5)) state.SkipWithError("the scene lacks its objects");
    s_filteredFrameMs = timedFrames(state, game);
    for (coreplayer::SObject* object : surfaced) {
        const coreplayer::CachedSurface* surface = object->aux().cachedSurface;
        if (!surface || surface->paintCount == 0)
            state.SkipWithError("an object was not drawn through a surface");
    }
}

BENCHMARK(PlainSceneFrame)->Iterations(kSurfaceBenchFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(FilteredSceneFrame)->Iterations(kSurfaceBenchFrames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    benchmark::Initialize(&argc, argv);
    std::printf(
        "checks: 20 filtered and 5 cached objects, each drawn through its surface; the filter and surface "
        "time per frame is the difference of the two frame times (aim: under 4 ms)\n");
    bench::RatioReporter reporter;
    reporter.addPair("filtered scene over plain", "FilteredSceneFrame/iterations:200",
                     "PlainSceneFrame/iterations:200");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("filter and surface time per frame: %.2f ms (aim: under 4 ms)\n",
                s_filteredFrameMs - s_plainFrameMs);
    benchmark::Shutdown();
    Zunder::GCHeap::destroy();
    return 0;
}
