#include "media/video/ScreenVideoFrameSource.h"

#include "media/video/MediaDecoder.h"
#include "render/bitmaps/SBitmapCore.h"

namespace coreplayer {

uint32_t ScreenVideoFrameSource::layerCodec(int32_t layer) const {
    return layer == 0 ? VideoCodec::kScreenVideo : layer == 1 ? VideoCodec::kScreenVideo2 : 0xFFFFFFFFu;
}

bool ScreenVideoFrameSource::decodeFrame(VideoFrameTarget* target, const uint8_t* data, uint32_t length) {
    return decodeFrame(target, data, length, false);
}

bool ScreenVideoFrameSource::decodeFrame(VideoFrameTarget* target, const uint8_t* data, uint32_t length,
                                         bool noDraw) {
    ScreenVideoHeader header;
    if (!data || !parseScreenVideoHeader(data, length, header)) return false;
    if (!m_codec.configure(header.width, header.height, header.blockWidth, header.blockHeight)) return false;
    if (m_codec.decodePacket(data, length, data[0] & 15u) < 0) return false;
    if (target) {
        render::SBitmapCore* bitmap = prepareOutput(*target, int32_t(header.width), int32_t(header.height),
                                                    false, render::SBitmapCore::kARGB32);
        if (bitmap && !noDraw) drawIntoBitmap(*bitmap);
    }
    countFrame();
    return true;
}

bool ScreenVideoFrameSource::checkFrameHeader(const uint8_t* data, uint32_t length) {
    ScreenVideoHeader header;
    return data && parseScreenVideoHeader(data, length, header);
}

bool ScreenVideoFrameSource::isKeyFrame(const uint8_t* data, uint32_t length) {
    return data && length >= 5 && (data[0] >> 4) == 1;
}

void ScreenVideoFrameSource::drawIntoBitmap(render::SBitmapCore& bitmap) {
    if (bitmap.format.get() == render::SBitmapCore::kExternal) return;
    bitmap.lockBits(true);
    if (uint8_t* pixels = bitmap.getBits())
        drawScreenVideoBlocks(m_codec, pixels, bitmap.rowBytes.get(), bitmap.getWidth(), bitmap.getHeight());
    bitmap.unlockBits();
    bitmap.markTexturesStale();
}

}  // namespace coreplayer
