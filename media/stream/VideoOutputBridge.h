#pragma once
// The stream's object through which decoders obtain what lies outside decoding: here,
// the platform decoder of a codec. This engine has no platform decoder, so the bridge
// makes none.

#include <cstdint>

namespace coreplayer {

class MediaDecoder;

class VideoOutputBridge {
public:
    virtual ~VideoOutputBridge() = default;
    // A platform decoder for the codec and sound format, with one reference for the
    // caller, or null.
    virtual MediaDecoder* createPlatformDecoder(uint32_t, uint32_t) { return nullptr; }
};

}  // namespace coreplayer
