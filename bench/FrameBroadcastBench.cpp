// A game frame's broadcasts on the player's own core: a writer movie whose document
// class places 500 shapes, each listening for "enterFrame", and listens for
// "frameConstructed" and "exitFrame" itself. One iteration is one frame's broadcasts:
// "enterFrame" to the 500, then the queued step with nothing queued, which sends
// "frameConstructed" and "exitFrame". The aim is under 0.5 ms a frame on one core.
// Every listener counts its calls in a field of its own; after the timed frames each of
// the 500 must have heard one "enterFrame" a frame, and the document class one
// "frameConstructed" and one "exitFrame" a frame, or the run is reported as failed.
//
// Run under `taskset -c 0` for the one-core figure.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchMovieBlocksRecords.h"
#include "FrameBroadcastBenchCalls.h"
#include "FrameBroadcastBenchCode.h"
#include "api/display/DisplayObject.h"
#include "base/vmpi/ClockSource.h"
#include "display/node/SObject.h"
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
    namespace listener = abcblock::FrameBroadcastBench::bench_frames_Listener::instance;
    namespace game = abcblock::FrameBroadcastBench::bench_frames_Game::instance;
    Quenvar::ScriptObject* document = movie.rootObject ? movie.rootObject->getScriptObject() : nullptr;
    std::vector<Quenvar::ScriptObject*> listeners;
    if (document)
        for (SObject* child = movie.rootObject->firstChild; child; child = child->nextSibling)
            if (Quenvar::ScriptObject* script = child->getScriptObject()) listeners.push_back(script);
    if (!document || listeners.size() != size_t(kListeners)) {
        state.SkipWithError("the document class's 500 listeners are not on its display list");
        return;
    }
    std::vector<int32_t> ticksBefore;
    for (Quenvar::ScriptObject* each : listeners) ticksBefore.push_back(listener::get_ticks(each));
    const int32_t constructedBefore = game::get_constructedFrames(document);
    const int32_t exitedBefore = game::get_exitedFrames(document);
    for (auto _ : state) {
        core->broadcastEnterFrame(core->stage());
        core->executeQueued();
    }
    const auto frames = int64_t(state.iterations());
    int missed = 0;
    for (size_t i = 0; i < listeners.size(); ++i)
        if (listener::get_ticks(listeners[i]) - ticksBefore[i] != frames) ++missed;
    const int64_t constructed = game::get_constructedFrames(document) - constructedBefore;
    const int64_t exited = game::get_exitedFrames(document) - exitedBefore;
    if (missed || constructed != frames || exited != frames) {
        const std::string failure = "check failed: " + std::to_string(missed) + " of " +
                                    std::to_string(kListeners) + " listeners missed an \"enterFrame\"; " +
                                    std::to_string(constructed) + " \"frameConstructed\" and " +
                                    std::to_string(exited) + " \"exitFrame\" in " + std::to_string(frames) +
                                    " frames";
        state.SkipWithError(failure.c_str());
        return;
    }
    state.SetLabel("checked: all 500 listeners ran every frame, and both of the document class's");
    state.counters["listeners"] = double(player.displayList.enterFrameListeners.length());
}
BENCHMARK(BM_GameFrameBroadcasts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
