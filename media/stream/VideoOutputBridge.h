#pragma once
// The stream's object through which decoders obtain what lies outside decoding: the
// platform decoder of a codec, the buffers their pictures travel in, and the return of
// those buffers. This engine has no platform decoder, so the bridge makes none; its
// pictures come in YUV frame buffers and memory canvases made on demand.

#include <cstdint>

namespace render {
class Canvas;
}

namespace coreplayer {

class MediaDecoder;
class YuvFrameBuffer;
struct DecodedFrame;

class VideoOutputBridge {
public:
    virtual ~VideoOutputBridge() = default;
    // A platform decoder for the codec and sound format, with one reference for the
    // caller, or null.
    virtual MediaDecoder* createPlatformDecoder(uint32_t, uint32_t) { return nullptr; }
    // A buffer for a YUV picture of this size and plane count, held by the frame it is
    // put in until the frame is released; null when none can be had.
    virtual YuvFrameBuffer* acquireYuvFrame(uint32_t width, uint32_t height, uint32_t planeCount);
    // A canvas of `kind` for an RGB picture of this size, held by the frame it is put in
    // until the frame is released; memory of its own here, where no view makes bitmap
    // surfaces. Null when memory runs out.
    virtual render::Canvas* acquireRgbCanvas(uint32_t width, uint32_t height, uint32_t kind, uint32_t flags);
    // Takes back the pictures of a frame and clears its picture slots.
    virtual void releaseFrame(DecodedFrame& frame);
};

}  // namespace coreplayer
