// Bytes from outside as a movie, in chunks, played. The first byte picks the chunking
// (whether the file arrives whole, the largest chunk and an offset for the sizes),
// whether a VM binding takes the script blocks and whether the load is a sound load;
// the rest is the file. The chunk sizes are the file's own bytes, read from its end
// backwards, so the fuzzer that changes the file changes where it is cut too. Every
// frame is played, then the timeline jumps back and forward and looks up a label.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/ScriptPlayer.h"

namespace {

using namespace coreplayer;

class CountingAvmCore : public PlayerAvmCore {
public:
    using PlayerAvmCore::PlayerAvmCore;
    void handleScriptBlock(const uint8_t* data, int32_t length, ScriptPlayer*, bool) override {
        for (int32_t i = 0; i < length; ++i) checksum += data[i];
    }
    bool bindSymbolClass(ScriptPlayer*, SCharacter* character, const char* className) override {
        checksum += className[0] + (character ? character->id : 0);
        return true;
    }
    void runPendingScripts() override {}
    void reportUncaughtException(Quenvar::Exception*, SecurityContext*, Quenvar::Toplevel*,
                                 ScriptPlayer*) override {}
    uint32_t checksum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t switches = data[0];
    ++data;
    --size;
    CorePlayer player;
    // Inputs that fan out to the budget halt at a fraction of the default's memory and time.
    player.displayObjectBudget = 20000;
    if (switches & 0x40) player.setAvmCore(new CountingAvmCore(&player));
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    player.rootMovie = &movie;
    if (switches & 0x80) movie.loadFlags = ScriptPlayer::kEventSoundLoad;

    const uint32_t offset = switches & 0x0F;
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
    movie.gotoFrame(0);
    movie.gotoFrame(movie.frameCount / 2);
    movie.findLabel("a", 0, true);
    movie.getFrameLabel(1);
    return 0;
}
