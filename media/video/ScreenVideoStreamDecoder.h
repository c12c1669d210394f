#pragma once
// The software decoder of screen video (FLV codecs 3 and 6). Its pictures are 32-bit
// RGB canvases from the stream's output bridge, drawn from the codec's blocks: the
// blocks' rows run bottom-up, block row 0 being the bottom band, so the last block row
// fills the top of the canvas.

#include <cstdint>

#include "media/video/SoftwareVideoDecoder.h"
#include "media/video/codec/ScreenVideoCodec.h"

namespace render {
class Canvas;
}

namespace coreplayer {

class ScreenVideoStreamDecoder final : public SoftwareVideoDecoder, public ZlibScreenVideoCodec {
public:
    explicit ScreenVideoStreamDecoder(CorePlayer* player) : SoftwareVideoDecoder(player) {}

    // Draws every block into a locked 32-bit canvas of the picture's size.
    void drawBlocks(render::Canvas& canvas);

protected:
    ~ScreenVideoStreamDecoder() override = default;
    bool decodeInto(const MediaMarker& marker, DecodedFrame& frame) override;
    bool acceptsCodec() override;
};

}  // namespace coreplayer
