#pragma once
// An external source of a bitmap's pixels (a video surface): a bitmap of format 6 has
// no buffer of its own and reads every pixel here. The video code implements it; the
// bitmap attaches to the source while it presents it.

#include <cstdint>

namespace render {

class FrameSource {
public:
    virtual void attach() = 0;
    virtual void detach() = 0;
    // The premultiplied 0xAARRGGBB pixel at a position inside the frame.
    virtual void readPixel32(int32_t column, int32_t row, uint32_t& out) = 0;

protected:
    ~FrameSource() = default;
};

}  // namespace render
