// A game frame's broadcasts on the player's own core: a writer movie whose document
// class places 500 shapes, each listening for "enterFrame", and listens for
// "frameConstructed" and "exitFrame" itself. One iteration is one frame's broadcasts:
// "enterFrame" to the 500, then the queued step with nothing queued, which sends
// "frameConstructed" and "exitFrame". The aim is under 0.5 ms a frame on one core.
//
// Run under `taskset -c 0` for the one-core figure.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "BenchMovieBlocksRecords.h"
#include "FrameBroadcastBenchCode.h"
#include "base/vmpi/ClockSource.h"
#include "display/swf/ScriptPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "tests/player/BlockStub.h"
#include "tests/player/MovieBytes.h"
#include "tests/player/MovieTestPlayer.h"
#include "tests/player/TestPlayer.h"

namespace {

using namespace movietest;

constexpr int kListeners = 500;

Bytes gameMovie() {
    MovieOptions options;
    options.version = 13;
    const Bytes symbols = tag(76, concat({u16(1), u16(0), str("bench.frames.Game")}));
    return movieFile(
        concat({fileAttributesTag(0x08), tag(72, blockStub(abcblock::FrameBroadcastBench::record)), symbols,
                tag(1), tag(0)}),
        options);
}

void BM_GameFrameBroadcasts(benchmark::State& state) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope(clock);
    abcblocks::BenchMovieBlocks::registerRecords();
    playertest::TestPlayer player(clock);
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    player.rootMovie = &movie;
    const Bytes file = gameMovie();
    movie.onStreamData(file.data(), static_cast<int32_t>(file.size()));
    movie.onStreamComplete();
    PlayerAvmCore* core = player.avmCore();
    if (!core || !core->stage() || player.displayList.enterFrameListeners.length() < uint32_t(kListeners)) {
        state.SkipWithError("the game's document class did not run");
        return;
    }
    state.SetLabel("checked: the document class ran and registered its listeners");
    for (auto _ : state) {
        core->broadcastEnterFrame(core->stage());
        core->executeQueued();
    }
    state.counters["listeners"] = double(player.displayList.enterFrameListeners.length());
}
BENCHMARK(BM_GameFrameBroadcasts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
