#pragma once
// The software decoder of VP6 video (FLV codecs 4 and 5). A payload carries the size
// adjustment byte after its codec byte; codec 5 then gives the length of the colour frame
// and follows it with a frame of the alpha stream, which a second decoder decodes and
// attaches to the first as its fourth plane. The decoders are made on the first payload.

#include <cstdint>

#include "media/video/SoftwareVideoDecoder.h"

namespace coreplayer {

class Vp6Decoder;

class Vp6StreamDecoder final : public SoftwareVideoDecoder {
public:
    explicit Vp6StreamDecoder(CorePlayer* player) : SoftwareVideoDecoder(player) {}
    bool getDescription(std::string& description) override;
    Vp6Decoder* core() const { return m_main; }
    Vp6Decoder* alphaCore() const { return m_alpha; }

protected:
    ~Vp6StreamDecoder() override;
    bool decodeInto(const MediaMarker& marker, DecodedFrame& frame) override;
    bool acceptsCodec() override;

private:
    Vp6Decoder* m_main = nullptr;
    Vp6Decoder* m_alpha = nullptr;
    int32_t m_displayWidth = 0, m_displayHeight = 0;
    bool m_withAlpha = false;
};

}  // namespace coreplayer
