// Bytes from outside as a movie, in chunks, played. The first byte picks the chunking
// (whether the file arrives whole, the largest chunk and an offset for the sizes),
// whether a VM binding takes the script blocks and whether the load is a sound load
// (whole or streamed); the rest is the file. The chunk sizes are the file's own bytes,
// read from its end backwards, so the fuzzer that changes the file changes where it is
// cut too. Every frame is played, a pointer crosses the stage over the buttons, then the
// timeline jumps back and forward and looks up a label.
//
// The binding is the player's own core, made before the movie arrives as the player
// makes it at a first script block, with its watchdog and its stack limit. The blocks
// the fuzz seeds' stubs name are registered once, and the engine's clock is a virtual
// one that a thread moves a second on every real millisecond, so a script that never
// ends meets its timeout errors in milliseconds rather than in half a minute.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "FuzzMovieBlocksRecords.h"
#include "base/vmpi/ClockSource.h"
#include "display/list/DisplayList.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"

namespace {

using namespace coreplayer;

constexpr uint64_t kVirtualNanosPerTick = 1'000'000'000;

// Lives to the end of the process: the ticking thread and the watchdogs of every input
// read it.
void startVirtualTime() {
    auto* clock = new Zunder::VirtualClock();
    Zunder::setClockSource(clock);
    std::thread([clock] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            clock->advance(kVirtualNanosPerTick);
        }
    }).detach();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    abcblocks::FuzzMovieBlocks::registerRecords();
    startVirtualTime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t switches = data[0];
    ++data;
    --size;
    CorePlayer player;
    // Inputs that fan out to the budget halt at a fraction of the default's memory and time.
    player.displayObjectBudget = 20000;
    if (switches & 0x40) player.ensureAvmCore();
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    player.rootMovie = &movie;
    const uint32_t offset = switches & 0x0F;
    // Sound loads: whole (event sound) for even offsets, streamed for odd ones.
    if (switches & 0x80)
        movie.loadFlags = (offset & 1) ? ScriptPlayer::kStreamingSoundLoad : ScriptPlayer::kEventSoundLoad;

    const bool whole = (switches & 0x30) == 0;
    const size_t largest = size_t{1} << (2 * ((switches >> 4) & 3) + 1);
    size_t sizeByte = size;
    for (size_t at = 0; at < size;) {
        sizeByte = sizeByte == 0 ? size - 1 : sizeByte - 1;
        size_t chunk = whole ? size : 1 + (data[sizeByte] + offset) % largest;
        chunk = std::min(size - at, chunk);
        movie.onStreamData(data + at, static_cast<int32_t>(chunk));
        at += chunk;
    }
    movie.onStreamComplete();

    for (int frame = 0; frame < 64 && !player.isAborted(); ++frame) movie.advance();
    // A pointer crossing the stage, pressed halfway, drives the buttons it meets.
    DisplayList& list = player.displayList;
    for (int32_t step = 0; step < 8 && !player.isAborted(); ++step)
        list.trackButton(list.buttonAt({step * 40, step * 20}), step >= 2 && step < 6, 0);
    movie.gotoFrame(0);
    movie.gotoFrame(movie.frameCount / 2);
    movie.findLabel("a", 0, true);
    movie.getFrameLabel(1);
    return 0;
}
