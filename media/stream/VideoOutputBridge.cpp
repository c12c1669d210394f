/*
 * Makes picture buffers on the heap for each request and deletes them when their frame is
 * released, with no pool between.
 */
#include "media/stream/VideoOutputBridge.h"

#include <cstdint>
#include <new>

#include "media/video/MediaDecoder.h"
#include "media/video/YuvFrameBuffer.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/HeapCanvas.h"

namespace coreplayer {

YuvFrameBuffer* VideoOutputBridge::acquireYuvFrame(uint32_t, uint32_t, uint32_t) {
    return new YuvFrameBuffer();
}

render::Canvas* VideoOutputBridge::acquireRgbCanvas(uint32_t width, uint32_t height, uint32_t kind,
                                                    uint32_t) {
    // The canvas takes signed sizes, so a larger value would not survive the casts below.
    if (width == 0 || height == 0 || width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX))
        return nullptr;
    auto* canvas = new (std::nothrow) render::HeapCanvas(nullptr, int32_t(width), int32_t(height), kind);
    if (canvas && !canvas->hasPixels()) {
        delete canvas;
        return nullptr;
    }
    return canvas;
}

void VideoOutputBridge::releaseFrame(DecodedFrame& frame) {
    delete frame.yuv;
    delete frame.canvas;
    // With the slots cleared, a second release of the same frame deletes nothing.
    frame.yuv = nullptr;
    frame.canvas = nullptr;
}

}  // namespace coreplayer
