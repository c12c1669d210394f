#include "media/stream/VideoOutputBridge.h"

#include "media/video/MediaDecoder.h"
#include "media/video/YuvFrameBuffer.h"
#include "render/bitmaps/Canvas.h"

namespace coreplayer {

YuvFrameBuffer* VideoOutputBridge::acquireYuvFrame(uint32_t, uint32_t, uint32_t) {
    return new YuvFrameBuffer();
}

void VideoOutputBridge::releaseFrame(DecodedFrame& frame) {
    delete frame.yuv;
    delete frame.canvas;
    frame.yuv = nullptr;
    frame.canvas = nullptr;
}

}  // namespace coreplayer
