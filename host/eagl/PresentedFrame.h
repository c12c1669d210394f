#pragma once
// A frame read back from a presented renderbuffer: RGBA bytes, 4 per pixel, rows top
// first (the first row is the top of the screen), no padding between rows. A frame its
// context was told nobody wants (`EAGLContext::setFrameWanted`) is presented without
// being drawn into the renderbuffer or read back: it has no pixels.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace host {

struct PresentedFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;

    bool drawn() const { return !rgba.empty(); }

    // The pixel at (x, y), y counted from the top, as 0xRRGGBBAA.
    uint32_t pixel(int32_t x, int32_t y) const {
        const uint8_t* at = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
    }
};

// Whether the pixels of a context's next present are wanted, told how many frames it
// presented since the last take (`EAGLContext::setFrameWanted`).
using FrameWanted = std::function<bool(size_t framesPending)>;

}  // namespace host
