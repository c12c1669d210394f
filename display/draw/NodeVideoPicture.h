#pragma once
// The picture a video node shows: its frame bitmap (SObjectAuxiliaryData::videoBitmap),
// which the renderer fills the video's rectangle with. A stream's YUV picture is
// converted at once in the picture's own colour space and range, a 32-bit canvas is
// copied, and a camera's words (opaque 0xAARRGGBB, top row first, the premultiplied form
// of the frame bitmap) are copied; pictures of other kinds leave the bitmap as it is.
// `drop` empties the bitmap until the next picture. Marking the node changed is the
// caller's.

#include <cstdint>

namespace render {
class Canvas;
}

namespace coreplayer {

struct DecodedFrame;
struct SObject;

class NodeVideoPicture {
public:
    explicit NodeVideoPicture(SObject& node) : m_node(node) {}

    void showStreamFrame(const DecodedFrame& frame);
    void showCameraPicture(const uint32_t* pixels, int32_t width, int32_t height);
    void drop();

private:
    void showCanvas(render::Canvas& canvas);

    SObject& m_node;
};

}  // namespace coreplayer
