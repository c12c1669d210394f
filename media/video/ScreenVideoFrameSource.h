#pragma once
// The frame source of embedded screen video (DefineVideoStream codec 3): a screen
// video codec decompressing with zlib, its blocks drawn into the display object's
// 32-bit frame bitmap after each packet. Each frame's bytes start with the FLV frame
// byte (frame type and codec), then the packet. The picture is RGB, so the source has
// no YUV picture for the converters.

#include <cstdint>

#include "media/video/VideoFrameSource.h"
#include "media/video/codec/ScreenVideoCodec.h"

namespace coreplayer {

class ScreenVideoFrameSource final : public VideoFrameSource {
public:
    ScreenVideoFrameSource(std::atomic<int32_t>* runningVideos, Zunder::BackgroundThreadManager* threads)
        : VideoFrameSource(runningVideos, threads) {}

    uint32_t layerCodec(int32_t layer) const override;
    bool decodeFrame(VideoFrameTarget* target, const uint8_t* data, uint32_t length) override;
    // `noDraw` decodes without touching the bitmap (a frame only passed through).
    bool decodeFrame(VideoFrameTarget* target, const uint8_t* data, uint32_t length, bool noDraw);
    bool checkFrameHeader(const uint8_t* data, uint32_t length) override;
    // Five bytes or more of frame type 1.
    bool isKeyFrame(const uint8_t* data, uint32_t length) override;

private:
    ~ScreenVideoFrameSource() override = default;
    // A bitmap of kind 6 (an external frame source's) is not drawn.
    void drawIntoBitmap(render::SBitmapCore& bitmap);

    ZlibScreenVideoCodec m_codec;
};

}  // namespace coreplayer
