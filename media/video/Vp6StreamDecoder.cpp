/*
 * Turns one stream payload into a decoded frame: it splits off the alpha frame if there is one,
 * decodes alpha, then the main frame with alpha attached, and writes the result out. The display
 * size is set on key frames and kept for the inter frames that follow. A false answer means no
 * output, though the decoders may already have moved on.
 */
#include "media/video/Vp6StreamDecoder.h"

#include "media/stream/MediaMarker.h"
#include "media/video/codec/Vp6Decoder.h"

namespace coreplayer {

Vp6StreamDecoder::~Vp6StreamDecoder() {
    Vp6Decoder::destroy(m_alpha);
    Vp6Decoder::destroy(m_main);
}

bool Vp6StreamDecoder::getDescription(std::string& description) {
    description = "Software,VP6,On2,,";
    return true;
}

// Has to run before the first payload, since the alpha choice made here decides how `decodeInto`
// reads the bytes.
bool Vp6StreamDecoder::acceptsCodec() {
    if (m_config.videoCodec != VideoCodec::kVp6 && m_config.videoCodec != VideoCodec::kVp6Alpha) return false;
    m_withAlpha = m_config.videoCodec == VideoCodec::kVp6Alpha;
    return true;
}

bool Vp6StreamDecoder::decodeInto(const MediaMarker& marker, DecodedFrame& frame) {
    const uint32_t size = marker.payloadSize();
    const uint8_t* payload = marker.payload() + marker.payloadOffset();
    if (size < 2) return false;
    // The high four bits are columns and the low four bits rows to take off the coded size: 0x48
    // turns 320 x 240 into 316 x 232.
    const uint32_t adjustX = payload[1] >> 4;
    const uint32_t adjustY = payload[1] & 15;
    const int32_t level = int32_t((m_videoFlags >> 1) & 7);
    auto setDisplaySize = [&](Vp6Decoder* decoder, const uint8_t* data, uint32_t length) {
        uint32_t width = 0, height = 0;
        if (decoder->parseHeader(data, length, &width, &height) != Vp6Result::kSuccess) return false;
        // Both sides are made signed before subtracting, so an adjustment larger than the coded
        // size gives a negative number, which the size test before output refuses, and not a huge
        // one.
        m_displayWidth = int32_t(width) - int32_t(adjustX);
        m_displayHeight = int32_t(height) - int32_t(adjustY);
        return true;
    };
    const uint8_t* mainData = payload + 2;
    uint32_t mainLength = size - 2;
    const uint8_t* alphaData = nullptr;
    uint32_t alphaLength = 0;
    if (m_withAlpha) {
        if (size < 5) return false;
        const uint32_t offset = uint32_t(payload[2]) << 16 | uint32_t(payload[3]) << 8 | payload[4];
        // For a size of 500 and an offset of 300, the main frame starts at byte 5 and the alpha
        // frame at byte 305 with 195 bytes left. The test guarantees that `size - 5 - offset`
        // cannot wrap.
        if (size - 2 < uint64_t(offset) + 3) return false;
        if (!m_alpha && !(m_alpha = Vp6Decoder::create())) return false;
        m_alpha->setPostProcessing(level, 0);
        mainData = payload + 5;
        mainLength = offset;
        alphaData = payload + 5 + offset;
        alphaLength = size - 5 - offset;
        if (!(payload[5] & 0x80) && !setDisplaySize(m_alpha, alphaData, alphaLength)) return false;
        if (m_alpha->decodeFrame(alphaData, alphaLength) != Vp6Result::kSuccess) return false;
        m_alpha->getFrame(nullptr, m_displayWidth, m_displayHeight, nullptr, nullptr);
    }
    if (!m_main && !(m_main = Vp6Decoder::create())) return false;
    m_main->setPostProcessing(level, 0);
    // A key frame sets the display size: codec 5 takes it from the alpha frame's header
    // again, read by the main decoder so that the alpha decoder keeps its picture.
    if (mainLength > 0 && !(mainData[0] & 0x80)) {
        if (!setDisplaySize(m_main, m_withAlpha ? alphaData : mainData,
                            m_withAlpha ? alphaLength : mainLength))
            return false;
    }
    m_main->attachAlpha(m_withAlpha ? m_alpha : nullptr);
    if (m_main->decodeFrame(mainData, mainLength) != Vp6Result::kSuccess) return false;
    // Tested after the decode, so a frame that arrives before any key frame has set a size still
    // goes through the decoder but yields no picture.
    if (m_displayWidth <= 0 || m_displayHeight <= 0) return false;
    if (m_main->getFrame(nullptr, m_displayWidth, m_displayHeight, nullptr, nullptr) != Vp6Result::kSuccess)
        return false;
    // Frames before the skip time are dropped only here, after decoding, because later inter
    // frames are predicted from them. They are neither written out nor counted.
    if (beforeSkipTime(marker)) return false;
    writeFrameOutput(frame, *m_main, uint32_t(m_displayWidth), uint32_t(m_displayHeight));
    frame.width = uint32_t(m_displayWidth);
    frame.height = uint32_t(m_displayHeight);
    frame.timestamp = marker.timestamp();
    countFrame();
    return true;
}

}  // namespace coreplayer
