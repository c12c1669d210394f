#pragma once
// What a viewer (a Video display object, a stage video plane, a video texture) holds
// for the source of its pictures, and what the source sees of its viewers. A source
// keeps its viewers weakly: when it lets one go it clears the viewer's own field that
// points back at the source.

#include <cstdint>
#include <memory>

#include "media/stream/NetStreamNativePlayback.h"

namespace coreplayer {

struct DecodedFrame;
class NetStreamCore;
class VideoSource;
class VideoTexturePlayer;

class StreamViewer {
public:
    virtual ~StreamViewer() = default;
    // A Video display object (as opposed to a stage video plane or a texture).
    virtual bool isVideoObject() const { return true; }
    // The picture of the source's current frame; drawn on the next render.
    virtual void showFrame(const DecodedFrame& frame) = 0;
    // The viewer's image and cached rendering go; it is redrawn.
    virtual void clearImage() = 0;
    // The viewer's video flag byte (bit 0 smoothing, bits 1-3 deblocking), which the
    // source's decoder follows.
    virtual uint32_t videoFlags() const { return 0; }
    // The source gave itself to the viewer again (its metadata told a size): the viewer
    // is drawn again.
    virtual void sourceChanged() {}
    // A camera's picture: `width` x `height` words 0xAARRGGBB, the top row first, valid
    // during the call.
    virtual void showPicture(const uint32_t* pixels, int32_t width, int32_t height) {
        (void)pixels;
        (void)width;
        (void)height;
    }

    // A viewer that takes a camera's frame buffer rows as they are (a video texture):
    // `width` x `height` pixels of 4 bytes B, G, R, A, the top row at `firstRow` and
    // each next one `rowStride` bytes on (negative for bottom-up rows), valid during the
    // call. Such a viewer gets no `showPicture`.
    virtual bool takesCameraFrames() const { return false; }
    virtual void showCameraFrame(const uint8_t* firstRow, int64_t rowStride, int32_t width, int32_t height) {
        (void)firstRow;
        (void)rowStride;
        (void)width;
        (void)height;
    }

    // ----- what a stream played by the platform's media player asks of its viewers
    // A stage video: the platform player may show the stream itself, behind the stage.
    virtual bool showsStageVideo() const { return false; }
    // The stage video's native playback of `stream`; null where the platform has none.
    virtual std::unique_ptr<NetStreamNativePlayback> createNativePlayback(NetStreamCore& stream) {
        (void)stream;
        return nullptr;
    }
    // A video texture, and its platform player when it has one.
    virtual bool isTextureConsumer() const { return false; }
    virtual VideoTexturePlayer* texturePlayer() { return nullptr; }
    // The texture's platform player started, or has a new frame: "renderState"
    // ("accelerated", "RGB") and "textureReady" follow.
    virtual void nativeTextureStarted() {}
    virtual void nativeTextureFrame() {}
};

class VideoSource {
public:
    static constexpr int32_t kStreamSource = 2;

    virtual ~VideoSource() = default;
    // `backRef`, the viewer's field pointing at this source, is cleared when the source
    // lets the viewer go.
    virtual void attachVideo(StreamViewer* viewer, VideoSource** backRef, bool clearFirst) = 0;
    virtual void detachVideo(StreamViewer* viewer) = 0;
    virtual int32_t sourceKind() const = 0;
};

}  // namespace coreplayer
