// Bytes from outside as a sound that arrives in blocks, through the ID3 capture and
// reader a legacy Sound uses. The first byte chooses the block sizes (a seed for their
// sequence); the rest is the sound. The captured tag never holds more than arrived,
// every frame the reader delivers has an id, and no text holds a NUL.
#include <cstddef>
#include <cstdint>
#include <string>

#include "media/sound/Id3Tags.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

void readAll(const uint8_t* bytes, size_t size) {
    coreplayer::Id3Reader reader;
    if (reader.readHeader(bytes, size) < 0) return;
    coreplayer::Id3Frame frame;
    while (reader.nextFrame(frame)) {
        check(frame.id[0] != 0);
        check(frame.text.find('\0') == std::string::npos);
        check(frame.description.find('\0') == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint32_t seed = data[0] * 2654435761u + 1;
    const uint8_t* sound = data + 1;
    const size_t length = size - 1;
    coreplayer::Id3StreamCapture capture;
    size_t fed = 0;
    while (fed < length) {
        seed = seed * 1103515245u + 12345u;
        const size_t block = std::min<size_t>(length - fed, 1 + (seed >> 16) % 257);
        capture.feed(sound + fed, block, coreplayer::Id3StreamCapture::kBlock);
        fed += block;
        if (fed >= 128) capture.feed(sound + fed - 128, 128, coreplayer::Id3StreamCapture::kNewestBytes);
        check(capture.version2().size() <= fed);
    }
    capture.feed(sound, length, coreplayer::Id3StreamCapture::kWholeData);
    if (capture.version2Complete()) readAll(capture.version2().data(), capture.version2().size());
    readAll(sound, length);
    return 0;
}
