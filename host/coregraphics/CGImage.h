#pragma once
// Images of the drawing layer: a fixed grid of 32-bit pixels, premultiplied, alpha in the
// high byte of each little-endian word (blue first in memory), rows from the top. An
// image never changes once made; it is shared by whoever holds it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace host {

struct CGImage {
    size_t width = 0;
    size_t height = 0;
    // width x height words, row after row.
    std::vector<uint32_t> pixels;

    uint32_t pixelAt(size_t column, size_t row) const { return pixels[row * width + column]; }
};

using CGImageRef = std::shared_ptr<const CGImage>;

// Null unless `pixels` holds width x height words and neither size is 0.
CGImageRef CGImageCreateWithPixels(size_t width, size_t height, std::vector<uint32_t> pixels);
size_t CGImageGetWidth(const CGImageRef& image);
size_t CGImageGetHeight(const CGImageRef& image);

}  // namespace host
