#include "media/video/ScreenVideoStreamDecoder.h"

#include "media/stream/MediaMarker.h"
#include "media/stream/VideoOutputBridge.h"
#include "render/bitmaps/Canvas.h"

namespace coreplayer {

bool ScreenVideoStreamDecoder::acceptsCodec() {
    return m_config.videoCodec == VideoCodec::kScreenVideo ||
           m_config.videoCodec == VideoCodec::kScreenVideo2;
}

bool ScreenVideoStreamDecoder::decodeInto(const MediaMarker& marker, DecodedFrame& frame) {
    const uint8_t* payload = marker.payload() + marker.payloadOffset();
    const uint32_t size = marker.payloadSize();
    ScreenVideoHeader header;
    if (!parseScreenVideoHeader(payload, size, header)) return false;
    if (!configure(header.width, header.height, header.blockWidth, header.blockHeight)) return false;
    if (decodePacket(payload, size, payload[0] & 15) < 0) return false;
    if (beforeSkipTime(marker)) return false;
    if (m_config.outputBridge) {
        frame.canvas = m_config.outputBridge->acquireRgbCanvas(
            header.width, header.height, render::Canvas::kOpaque32, render::Canvas::kMemoryBacked);
        if (frame.canvas) drawBlocks(*frame.canvas);
    }
    frame.width = header.width;
    frame.height = header.height;
    frame.timestamp = marker.timestamp();
    countFrame();
    return true;
}

void ScreenVideoStreamDecoder::drawBlocks(render::Canvas& canvas) {
    if (!canvas.lock(nullptr, 0)) return;
    uint8_t* base = canvas.getBaseAddress();
    ptrdiff_t rowBytes = canvas.getRowBytes();
    const int32_t canvasWidth = canvas.width.get(), canvasHeight = canvas.height.get();
    if (base && canvas.isBottomUp()) {
        base += ptrdiff_t(canvasHeight - 1) * rowBytes;
        rowBytes = -rowBytes;
    }
    if (base) drawScreenVideoBlocks(*this, base, rowBytes, canvasWidth, canvasHeight);
    canvas.unlock(0);
}

}  // namespace coreplayer
