#pragma once
// The pixels of one level write on their way to GL. They start as the caller's data and
// are replaced by a buffer of this object whenever a step must change them: fitted to the
// level's size (cropped or padded with zeros, flipped to top-down rows, red and blue
// exchanged), converted to the texture's format, 4444 pixels rotated into GL's nibble
// order, or halved for a cube map kept smaller than asked. Data that needs none of this
// reaches GL without a copy. The buffer lives until the object goes, on every path.

#include <cstdint>
#include <memory>

namespace stage3d {

class TextureCore;

class GLLevelPixels {
public:
    GLLevelPixels(const uint8_t* data, int64_t rowBytes, uint32_t format, uint32_t width, uint32_t height)
        : data(data), rowBytes(rowBytes), format(format), width(width), height(height) {}

    // Copies min(levelHeight, height) rows of min(levelWidth, width) pixels into a
    // levelWidth x levelHeight buffer, zero beyond them; `bottomUp` data is read from its
    // last row up.
    void fitToLevel(uint32_t bytesPerPixel, uint32_t levelWidth, uint32_t levelHeight, bool bottomUp,
                    bool swapRedBlue);
    // The texture's conversion of these pixels to `targetFormat`; false when it has none.
    bool convertTo(const TextureCore& texture, uint32_t targetFormat);
    // Every 16-bit pixel's nibbles move one place towards the top, the top one to the
    // bottom.
    void rotate4444();
    // Halves the pixels `times` times, each output pixel the per-channel average of a
    // 2 x 2 block of 32-bit pixels (the top-left pixel of a block of other sizes).
    void halve(uint32_t times, uint32_t bytesPerPixel);

    const uint8_t* data;
    int64_t rowBytes;
    uint32_t format;
    uint32_t width;
    uint32_t height;

private:
    bool ownsData() const { return m_buffer && data == m_buffer.get(); }

    std::unique_ptr<uint8_t[]> m_buffer;
};

}  // namespace stage3d
