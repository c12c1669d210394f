#include "media/video/ScreenVideoStreamDecoder.h"

#include <algorithm>
#include <cstring>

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
    int32_t position = -1;
    for (uint32_t row = blockRows(); base && row-- > 0;) {
        const ScreenVideoBlock* first = block(row, 0);
        position += int32_t(first ? first->height : 0);
        for (uint32_t column = 0; column < blockColumns(); ++column) {
            const ScreenVideoBlock* record = block(row, column);
            if (!record) continue;
            const int32_t x = int32_t(column * blockWidth());
            const uint32_t blockRowBytes = record->width * 3;
            for (uint32_t line = 0; line < record->height; ++line) {
                const int32_t y = position - int32_t(line);
                if (y < 0 || y >= canvasHeight) continue;
                auto* out = reinterpret_cast<uint32_t*>(base + ptrdiff_t(y) * rowBytes) + x;
                const uint32_t pixels = uint32_t(std::clamp(canvasWidth - x, 0, int32_t(record->width)));
                const bool filled =
                    record->length > 0 && size_t(line + 1) * blockRowBytes <= record->pixels.size();
                for (uint32_t i = 0; i < pixels; ++i) {
                    if (!filled) {
                        out[i] = 0xFF000000u;
                        continue;
                    }
                    const uint8_t* p = record->pixels.data() + size_t(line) * blockRowBytes + i * 3;
                    out[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                }
            }
        }
    }
    canvas.unlock(0);
}

}  // namespace coreplayer
