#pragma once
// A live sound stream as its platform output device sees it: a format, a rate and a
// pool of chunks the stream fills with the next audio. The device takes free chunks,
// asks the stream to fill them, plays them and gives every chunk back, played or not.

#include <cstdint>

namespace coreplayer {

struct SoundChunk {
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    uint32_t bytes = 0;
    SoundChunk* next = nullptr;
};

class LiveSoundStream {
public:
    virtual ~LiveSoundStream() = default;
    // The format word: stereo in bit 0, 16-bit in bit 1, the codec in bits 4-15.
    virtual uint32_t format() const = 0;
    virtual uint32_t sampleRate() const = 0;
    // A free chunk of at least `bytes`; null when the pool has none.
    virtual SoundChunk* takeFreeChunk(uint32_t bytes) = 0;
    // Fills the chunk with the next audio; false when none came.
    virtual bool fillChunk(SoundChunk& chunk) = 0;
    virtual void releaseChunk(SoundChunk* chunk) = 0;
};

}  // namespace coreplayer
