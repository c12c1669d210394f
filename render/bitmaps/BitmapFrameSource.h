#pragma once
// An external source of a bitmap's pixels (a video surface): a bitmap of format 6 has
// no buffer of its own and reads every pixel here. Counted: the bitmap holds a
// reference while attached.

#include <cstdint>

namespace render {

class BitmapFrameSource {
public:
    virtual void attach() = 0;
    virtual void detach() = 0;
    // The premultiplied 0xAARRGGBB pixel at a position inside the frame.
    virtual uint32_t pixelAt(int32_t x, int32_t y) = 0;

protected:
    ~BitmapFrameSource() = default;
};

}  // namespace render
