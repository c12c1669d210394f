/*
 * Stereo 16-bit frames pass through a ring from `write`, which takes what fits, to `decompress`,
 * which pads a shortfall with silence. Both move the shared indexes under `ringLock`, which
 * `availableLocked` expects its caller to hold. After `signalEnd` the reader drains what is left
 * and then gets 0.
 */
#include <algorithm>
#include <cstring>

#include "media/sound/SoundDecoders.h"

namespace coreplayer {

int32_t SampleDataSoundDecoder::availableLocked() const {
    const int32_t n = writeIndex - readIndex;
    return n < 0 ? n + ringLength : n;
}

int32_t SampleDataSoundDecoder::framesAvailable() const {
    std::lock_guard<std::mutex> hold(ringLock);
    return availableLocked();
}

int64_t SampleDataSoundDecoder::position() const {
    std::lock_guard<std::mutex> hold(ringLock);
    // Frames already queued at `init` must not count as progress, so `pending` cancels them until
    // they are read. It falls below 0 afterwards, hence the clamp.
    return consumed + availableLocked() - std::max(pending, 0);
}

void SampleDataSoundDecoder::init(const SoundRecord*, bool) {
    std::lock_guard<std::mutex> hold(ringLock);
    consumed = 0;
    pending = availableLocked();
    ended = false;
}

// The ring never wraps beyond its storage: a length asked above it is held at it.
void SampleDataSoundDecoder::setRingLength(int32_t frames) {
    std::lock_guard<std::mutex> hold(ringLock);
    ringLength = std::clamp(frames, 1, kRingFrames);
    writeIndex %= ringLength;
    readIndex %= ringLength;
}

void SampleDataSoundDecoder::signalEnd() {
    std::lock_guard<std::mutex> hold(ringLock);
    ended = true;
}

int32_t SampleDataSoundDecoder::write(const int16_t* frames, int32_t count) {
    std::lock_guard<std::mutex> hold(ringLock);
    // One slot stays empty, since equal indexes mean an empty ring. With length 8, write index 2
    // and read index 6, 4 frames are held and 3 more fit.
    const int32_t room = ringLength - 1 - availableLocked();
    const int32_t n = std::clamp(count, 0, std::max(room, 0));
    for (int32_t i = 0; i < n; ++i) {
        std::memcpy(&ring[size_t(writeIndex) * 2], frames + size_t(i) * 2, 2 * sizeof(int16_t));
        writeIndex = (writeIndex + 1) % ringLength;
    }
    largestBatch = std::max(largestBatch, n);
    return n;
}

int32_t SampleDataSoundDecoder::decompress(void* out, int32_t frames, int) {
    std::lock_guard<std::mutex> hold(ringLock);
    const int32_t available = availableLocked();
    if (ended && available == 0) return 0;
    const int32_t n = std::max(frames, 0);
    const int32_t k = std::min(n, available);
    int16_t* samples = static_cast<int16_t*>(out);
    for (int32_t i = 0; i < k; ++i) {
        if (samples) std::memcpy(samples + size_t(i) * 2, &ring[size_t(readIndex) * 2], 2 * sizeof(int16_t));
        readIndex = (readIndex + 1) % ringLength;
    }
    if (samples) std::fill(samples + size_t(k) * 2, samples + size_t(n) * 2, int16_t(0));
    // Padding counts as consumed too, so the position moves on through an underrun.
    consumed += n;
    pending -= k;
    return n;
}

}  // namespace coreplayer
