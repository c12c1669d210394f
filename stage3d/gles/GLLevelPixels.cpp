/*
 * Carries one level's pixels through the changes they need before upload. `data` points at the
 * caller's memory until a step replaces it with `m_buffer`, and each step updates the stride and
 * size to match its result. Steps that build a new buffer read the old one to the end before
 * swapping, because `data` may point into it.
 */
#include "stage3d/gles/GLLevelPixels.h"

#include <algorithm>
#include <cstring>

#include "stage3d/core/TextureCore.h"

namespace stage3d {

void GLLevelPixels::fitToLevel(uint32_t bytesPerPixel, uint32_t levelWidth, uint32_t levelHeight,
                               bool bottomUp, bool swapRedBlue) {
    const uint64_t outRow = uint64_t(levelWidth) * bytesPerPixel;
    // Every byte is written below: the rows copied with their padding, the rows below zeroed.
    auto fitted =
        std::make_unique_for_overwrite<uint8_t[]>(size_t(std::max<uint64_t>(outRow * levelHeight, 1)));
    // Cropping and padding are decided per axis: 5 source columns in a level 8 wide give 5 copied
    // and 3 padded pixels.
    const uint32_t rows = std::min(levelHeight, height);
    const uint32_t columns = std::min(levelWidth, width);
    const uint32_t padPixels = levelWidth - columns;
    // Bottom-up data starts at its last row and walks back one row at a time.
    const uint8_t* first = bottomUp && height ? data + int64_t(height - 1) * rowBytes : data;
    // With 4 rows of 32 bytes stored bottom-up, reading starts at byte 96 and steps by -32, so a
    // level 2 high receives source rows 3 and 2.
    const int64_t step = bottomUp ? -rowBytes : rowBytes;
    for (uint32_t y = 0; y < rows; ++y)
        TextureCore::copyRows(first + int64_t(y) * step, bytesPerPixel, 0, 0, columns, 1, padPixels, 0,
                              fitted.get() + uint64_t(y) * outRow, swapRedBlue);
    if (rows < levelHeight)
        std::memset(fitted.get() + uint64_t(rows) * outRow, 0, size_t(outRow * (levelHeight - rows)));
    // Replaced only now, since the rows above may have been read from the old buffer.
    m_buffer = std::move(fitted);
    data = m_buffer.get();
    rowBytes = int64_t(outRow);
    width = levelWidth;
    height = levelHeight;
}

// The stride is passed as 32 bits unsigned, so a negative one must first be made positive by
// `fitToLevel`. On failure the pixels and their format stay as they were.
bool GLLevelPixels::convertTo(const TextureCore& texture, uint32_t targetFormat) {
    uint32_t convertedRowBytes = 0;
    std::unique_ptr<uint8_t[]> converted = texture.convertPixels(data, format, uint32_t(rowBytes), width,
                                                                 height, targetFormat, convertedRowBytes);
    if (!converted) return false;
    m_buffer = std::move(converted);
    data = m_buffer.get();
    rowBytes = convertedRowBytes;
    format = targetFormat;
    return true;
}

void GLLevelPixels::rotate4444() {
    const uint64_t tightRow = uint64_t(width) * 2;
    // The caller's memory is const and must not be rotated in place, so it is first copied into
    // tight rows of 2 bytes per pixel.
    if (!ownsData()) {
        auto copy = std::make_unique<uint8_t[]>(size_t(std::max<uint64_t>(tightRow * height, 1)));
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(copy.get() + y * tightRow, data + int64_t(y) * rowBytes, size_t(tightRow));
        m_buffer = std::move(copy);
        data = m_buffer.get();
        rowBytes = int64_t(tightRow);
    }
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = m_buffer.get() + int64_t(y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x) {
            // Going through memcpy avoids any alignment demand on the row's address.
            uint16_t pixel;
            std::memcpy(&pixel, row + 2 * x, 2);
            // 0xF123 becomes 0x123F: the shift left gives 0xF1230, the top nibble 0xF fills the
            // gap, and the cast drops the fifth digit.
            pixel = uint16_t((pixel << 4) | (pixel >> 12));
            std::memcpy(row + 2 * x, &pixel, 2);
        }
    }
}

void GLLevelPixels::halve(uint32_t times, uint32_t bytesPerPixel) {
    // A 5 x 3 image becomes 2 x 1, then 1 x 1, where further passes do nothing.
    for (uint32_t pass = 0; pass < times && (width > 1 || height > 1); ++pass) {
        const uint32_t halfWidth = std::max(width / 2, 1u), halfHeight = std::max(height / 2, 1u);
        const uint64_t outRow = uint64_t(halfWidth) * bytesPerPixel;
        auto halved = std::make_unique<uint8_t[]>(size_t(outRow * halfHeight));
        for (uint32_t y = 0; y < halfHeight; ++y) {
            // The clamps matter when an edge is already 1: row 1 would lie outside, so row 0 is
            // read twice. With an odd edge such as 5, the last row or column is dropped.
            const uint8_t* top = data + int64_t(std::min(2 * y, height - 1)) * rowBytes;
            const uint8_t* bottom = data + int64_t(std::min(2 * y + 1, height - 1)) * rowBytes;
            uint8_t* out = halved.get() + y * outRow;
            for (uint32_t x = 0; x < halfWidth; ++x) {
                const uint32_t left = std::min(2 * x, width - 1) * bytesPerPixel;
                const uint32_t right = std::min(2 * x + 1, width - 1) * bytesPerPixel;
                if (bytesPerPixel != 4) {
                    std::memcpy(out + x * bytesPerPixel, top + left, bytesPerPixel);
                    continue;
                }
                // The sum is an int of at most 1020, so it cannot overflow, and the division
                // rounds down: 10, 11, 11 and 11 give 10.
                for (uint32_t c = 0; c < 4; ++c)
                    out[4 * x + c] =
                        uint8_t((top[left + c] + top[right + c] + bottom[left + c] + bottom[right + c]) / 4);
            }
        }
        m_buffer = std::move(halved);
        data = m_buffer.get();
        rowBytes = int64_t(outRow);
        width = halfWidth;
        height = halfHeight;
    }
}

}  // namespace stage3d
