#pragma once
// Nearest-neighbour scaling of one image into another through pixel accessors. Steps
// are 8.8 fixed point (source size × 256 / destination size), computed in 64 bits so
// no size overflows them; a zero divisor gives a step of 0, and a source without
// pixels leaves the destination as it is, so no step divides by zero and no row is
// read outside the source.

#include <cstdint>

namespace render {

// Moves `count` 32-bit pixels of one row between an image and a buffer.
class PixelAccessor {
public:
    virtual void readRow(uint32_t x, uint32_t y, uint32_t* buffer, uint32_t count) = 0;
    virtual void writeRow(uint32_t x, uint32_t y, const uint32_t* buffer, uint32_t count) = 0;

    uint32_t width = 0;
    uint32_t height = 0;

protected:
    ~PixelAccessor() = default;
};

// Row r of the destination takes row (r × vertical step) >> 8 of the source; equal
// widths copy rows in chunks of up to 256 pixels, other widths pixel by pixel.
bool scaleRows(PixelAccessor& source, PixelAccessor& destination);

}  // namespace render
