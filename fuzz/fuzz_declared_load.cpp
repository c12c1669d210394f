// Bytes from outside as a load whose transfer declared a total length. The first byte
// picks the kind of load (a movie, an event sound or a streamed sound) and the largest
// chunk, the next four the declared total (little-endian, 0xFFFFFFFF for none); the rest
// is the content, cut into chunks whose sizes are its own bytes read from its end. The
// declared total is a hint: the bytes held for content of a kind not yet known follow
// what arrived, never the total.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"

namespace {

using namespace coreplayer;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// The most the held block may reserve after `arrived` bytes: the first chunk and a
// first step, growing by a fifth of what it holds or by the chunk.
constexpr int64_t kFirstStep = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint8_t switches = data[0];
    const uint32_t declared =
        uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
    data += 5;
    size -= 5;
    CorePlayer player;
    player.displayObjectBudget = 20000;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    player.rootMovie = &movie;
    if (switches & 1)
        movie.loadFlags = (switches & 2) ? ScriptPlayer::kStreamingSoundLoad : ScriptPlayer::kEventSoundLoad;
    movie.setBytesTotal(declared);
    const size_t largest = size_t{1} << (2 * ((switches >> 2) & 7) + 1);
    size_t sizeByte = size;
    int64_t largestChunk = 0;
    for (size_t at = 0; at < size;) {
        sizeByte = sizeByte == 0 ? size - 1 : sizeByte - 1;
        const size_t chunk = std::min(size - at, 1 + (data[sizeByte] + size_t(switches >> 5)) % largest);
        movie.onStreamData(data + at, static_cast<int32_t>(chunk));
        at += chunk;
        largestChunk = std::max<int64_t>(largestChunk, int64_t(chunk));
        check(movie.sniffCapacity <= 2 * int64_t(at) + largestChunk + kFirstStep);
    }
    movie.onStreamComplete();
    for (int frame = 0; frame < 8 && !player.isAborted(); ++frame) movie.advance();
    return 0;
}
