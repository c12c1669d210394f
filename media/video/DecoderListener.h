#pragma once
// What decoders report to the stream that owns them. Every operation may arrive on a
// decoder thread; the stream latches what it hears and acts on the main thread.

#include <cstdint>

namespace coreplayer {

class DecoderListener {
public:
    static constexpr uint32_t kAudioKind = 8;
    static constexpr uint32_t kVideoKind = 9;
    // The video error code that asks the host to try the next decoder of the codec.
    static constexpr uint32_t kFallbackCode = 3;

    virtual ~DecoderListener() = default;
    // The two picture words; the second is the colour space.
    virtual void pictureWords(uint32_t, uint32_t) {}
    // Everything queued of one kind (audio or video) has been decoded.
    virtual void drained(uint32_t) {}
    virtual void nativePictureSize(uint32_t, uint32_t) {}
    virtual void audioFormatChanged(uint32_t, uint32_t /*sampleRate*/, uint8_t /*channels*/,
                                    uint8_t /*bytesPerSample*/) {}
    virtual void decoderEvent(uint32_t /*kind*/, uint32_t /*code*/) {}
    virtual void decoderState(uint32_t) {}
    virtual void report(uint32_t) {}
    virtual void framesFlushed() {}
    virtual void redrawRequest() {}
    virtual void resyncToSegments() {}
    virtual void firstPicture() {}
    virtual void startAudio(uint8_t) {}
};

}  // namespace coreplayer
