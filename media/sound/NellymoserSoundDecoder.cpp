/*
 * Decodes Nellymoser packets of a sound record into 16-bit samples, one block at a time.
 * decompress copies from the block buffer and calls decodeNextBlock when it is used up; dataOffset
 * marks the next packet and bufferIndex the next unread sample.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "media/sound/SoundDecoders.h"

namespace coreplayer {

NellymoserSoundDecoder::NellymoserSoundDecoder() {
    if (nellymoserDecoderCreate(&handle) != kNellymoserOk) throw std::bad_alloc();
}

NellymoserSoundDecoder::~NellymoserSoundDecoder() {
    nellymoserDecoderDestroy(&handle);
}

// Without a reset only the read position returns to the start: samples left in the buffer and the
// codec's state carry over into the new data. A reset marks the buffer as used up and makes a new
// decoder.
void NellymoserSoundDecoder::init(const SoundRecord*, bool reset) {
    dataOffset = 0;
    if (!reset) return;
    bufferIndex = kNellymoserBlockSamples;
    nellymoserDecoderDestroy(&handle);
    if (nellymoserDecoderCreate(&handle) != kNellymoserOk) throw std::bad_alloc();
}

bool NellymoserSoundDecoder::decodeNextBlock() {
    // The length is compared first because the unsigned subtraction would wrap. An incomplete
    // packet stays unread, with dataOffset unchanged.
    if (!record->data || record->dataLength < dataOffset ||
        record->dataLength - dataOffset < uint32_t(kNellymoserPacketBytes))
        return false;
    NellymoserBuffers buffers;
    buffers.pcm = buffer;
    buffers.packet = const_cast<uint8_t*>(record->data + dataOffset);
    buffers.packetLength = kNellymoserPacketBytes;
    nellymoserDecodeBlock(handle, &buffers);
    dataOffset += kNellymoserPacketBytes;
    bufferIndex = 0;
    return true;
}

int32_t NellymoserSoundDecoder::decompress(void* out, int32_t frames, int) {
    int16_t* samples = static_cast<int16_t*>(out);
    int32_t produced = 0;
    while (produced < frames) {
        if (bufferUsedUp()) {
            // A block skipped whole is counted without being decoded.
            if (!samples && frames - produced >= kNellymoserBlockSamples && record->data &&
                record->dataLength >= dataOffset &&
                record->dataLength - dataOffset >= uint32_t(kNellymoserPacketBytes)) {
                // With blocks of 256 samples, skipping 600 frames passes two packets here (512)
                // and decodes the third to drop its first 88 samples.
                dataOffset += kNellymoserPacketBytes;
                produced += kNellymoserBlockSamples;
                continue;
            }
            if (!decodeNextBlock()) break;
        }
        const int32_t n = std::min(frames - produced, kNellymoserBlockSamples - bufferIndex);
        if (samples) std::memcpy(samples + produced, buffer + bufferIndex, size_t(n) * sizeof(int16_t));
        bufferIndex += n;
        produced += n;
    }
    return produced;
}

}  // namespace coreplayer
