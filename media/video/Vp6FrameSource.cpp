/*
 * Decodes one embedded VP6 frame per call and delivers it into the target's bitmap, or leaves the
 * picture in the main decoder when there is no target. The alpha layer goes first, because the
 * main decoder has it attached before its own decode. Decoders and display size outlive a call, so
 * inter frames build on the frames before them and must arrive in order.
 */
#include "media/video/Vp6FrameSource.h"

#include "media/video/MediaDecoder.h"
#include "media/video/codec/Vp6Decoder.h"
#include "render/bitmaps/SBitmapCore.h"

namespace coreplayer {

Vp6FrameSource::~Vp6FrameSource() {
    Vp6Decoder::destroy(m_alpha);
    Vp6Decoder::destroy(m_main);
}

uint32_t Vp6FrameSource::layerCodec(int32_t layer) const {
    return layer == 0 ? VideoCodec::kVp6 : layer == 1 ? VideoCodec::kVp6Alpha : 0xFFFFFFFFu;
}

bool Vp6FrameSource::checkFrameHeader(const uint8_t* data, uint32_t length) {
    return isKeyFrame(data, length);
}

// A clear top bit in the first VP6 byte means a key frame: 0x7F passes, 0x80 does not. With alpha
// the byte at index 3 is tested, so null data or a payload of 3 bytes or fewer answers false.
bool Vp6FrameSource::isKeyFrame(const uint8_t* data, uint32_t length) {
    const uint32_t first = m_withAlpha ? 3 : 0;
    return data && length > first && !(data[first] & 0x80);
}

// Null until a first frame has made the main decoder. The pointer is that decoder itself, which
// the source keeps owning.
const SoftwareVideoHandle* Vp6FrameSource::currentPicture() const {
    return m_main;
}

bool Vp6FrameSource::getDescription(std::string& description) const {
    description = "Software,VP6,On2,,";
    return true;
}

// A target gives the display size (its character's), so the bitstream's is ignored;
// without one the key frames' coded size is the picture's.
bool Vp6FrameSource::decodeFrame(VideoFrameTarget* target, const uint8_t* data, uint32_t length) {
    if (!data || length == 0) return false;
    // Bits 1 to 3 of the flags, so flags of 0x06 give level 3; without a target the level is 0.
    const int32_t level = target ? int32_t((target->videoFlags() >> 1) & 7) : 0;
    if (target) {
        m_displayWidth = target->displayWidth();
        m_displayHeight = target->displayHeight();
    }
    auto takeCodedSize = [&](Vp6Decoder* decoder, const uint8_t* frame, uint32_t frameLength) {
        uint32_t width = 0, height = 0;
        if (decoder->parseHeader(frame, frameLength, &width, &height) != Vp6Result::kSuccess) return false;
        m_displayWidth = int32_t(width);
        m_displayHeight = int32_t(height);
        return true;
    };
    const uint8_t* mainData = data;
    uint32_t mainLength = length;
    if (m_withAlpha) {
        if (length < 3) return false;
        const uint32_t offset = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
        // With length 400 and offset 300 the main frame is bytes 3 to 302 and the alpha frame the
        // last 97. The check keeps the alpha length from wrapping below zero; equality leaves it
        // 0.
        if (uint64_t(offset) + 3 > length) return false;
        if (!m_alpha && !(m_alpha = Vp6Decoder::create())) return false;
        m_alpha->setPostProcessing(level, 0);
        mainData = data + 3;
        mainLength = offset;
        const uint8_t* alphaData = data + 3 + offset;
        const uint32_t alphaLength = length - 3 - offset;
        // The alpha picture is fetched before the main frame is looked at, so without a target the
        // size has to come from the alpha header, whenever the main frame is a key frame.
        if (!target && mainLength > 0 && !(mainData[0] & 0x80) &&
            !takeCodedSize(m_alpha, alphaData, alphaLength))
            return false;
        if (m_alpha->decodeFrame(alphaData, alphaLength) != Vp6Result::kSuccess) return false;
        if (m_alpha->getFrame(nullptr, m_displayWidth, m_displayHeight, nullptr, nullptr) !=
            Vp6Result::kSuccess)
            return false;
    } else if (m_alpha) {
        Vp6Decoder::destroy(m_alpha);
        m_alpha = nullptr;
    }
    if (!m_main) {
        if (!(m_main = Vp6Decoder::create())) return false;
        resetColourMatrix();
    }
    m_main->setPostProcessing(level, 0);
    if (!target && !m_withAlpha && mainLength > 0 && !(mainData[0] & 0x80) &&
        !takeCodedSize(m_main, mainData, mainLength))
        return false;
    // Inter frames without a target reuse the last key frame's size. Until one has come the size
    // is still 0, and the main decoder is not run.
    if (m_displayWidth <= 0 || m_displayHeight <= 0) return false;
    render::SBitmapCore* bitmap = target ? prepareOutput(*target, m_displayWidth, m_displayHeight,
                                                         m_withAlpha, render::SBitmapCore::kARGB32)
                                         : nullptr;
    // Set again for each frame and before the decode, so the main decoder works with the alpha
    // picture just made.
    m_main->attachAlpha(m_withAlpha ? m_alpha : nullptr);
    if (m_main->decodeFrame(mainData, mainLength) != Vp6Result::kSuccess) return false;
    uint32_t result;
    if (bitmap) {
        LockedBitmapPixels pixels(*bitmap);
        result = m_main->getFrame(pixels.desc(), m_displayWidth, m_displayHeight, nullptr, nullptr);
    } else {
        result = m_main->getFrame(nullptr, m_displayWidth, m_displayHeight, nullptr, nullptr);
    }
    if (result != Vp6Result::kSuccess) return false;
    countFrame();
    return true;
}

}  // namespace coreplayer
