#pragma once
// The frame source of embedded VP6 video (DefineVideoStream codecs 4 and 5): a main
// VP6 decoder and, for codec 5, an alpha decoder whose picture is the main picture's
// alpha plane, each made on first use with the post-processing level of the character's
// deblocking bits. The picture is shown at the video character's size whatever size the
// bitstream codes, delivered straight into the display object's 32-bit frame bitmap.
// Codec 5 frames start with the 24-bit big-endian length of the main frame, which the
// alpha frame follows.

#include <cstdint>
#include <string>

#include "media/video/VideoFrameSource.h"

namespace coreplayer {

class Vp6Decoder;

class Vp6FrameSource final : public VideoFrameSource {
public:
    Vp6FrameSource(bool withAlpha, std::atomic<int32_t>* runningVideos,
                   Zunder::BackgroundThreadManager* threads)
        : VideoFrameSource(runningVideos, threads), m_withAlpha(withAlpha) {}

    uint32_t layerCodec(int32_t layer) const override;
    // Without a target the picture keeps the size the key frames code.
    bool decodeFrame(VideoFrameTarget* target, const uint8_t* data, uint32_t length) override;
    // The first VP6 byte (after the alpha offset of codec 5) marks a key frame.
    bool checkFrameHeader(const uint8_t* data, uint32_t length) override;
    bool isKeyFrame(const uint8_t* data, uint32_t length) override;
    const SoftwareVideoHandle* currentPicture() const override;
    bool getDescription(std::string& description) const override;

private:
    ~Vp6FrameSource() override;

    Vp6Decoder* m_main = nullptr;
    Vp6Decoder* m_alpha = nullptr;
    bool m_withAlpha = false;
    int32_t m_displayWidth = 0, m_displayHeight = 0;
};

}  // namespace coreplayer
