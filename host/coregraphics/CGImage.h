#pragma once
// Images of the drawing layer: a fixed grid of 32-bit pixels, premultiplied, alpha in the
// high byte of each little-endian word (blue first in memory), rows from the top. An
// image never changes once made; it is shared by whoever holds it. Its alpha info says
// whether the alpha byte is used (a photograph's is skipped).
//
// `CGImageCreate` makes one over a data provider's bytes: only 8 bits per component in
// 32-bit pixels laid out as the words above (32-bit little-endian byte order, alpha
// first, premultiplied or skipped), with rows of at least width x 4 bytes.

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
    // A CGImageAlphaInfo value: 2 premultiplied first, 6 skipped first.
    uint32_t alphaInfo = 2;

    uint32_t pixelAt(size_t column, size_t row) const { return pixels[row * width + column]; }
};

using CGImageRef = std::shared_ptr<const CGImage>;

// Null unless `pixels` holds width x height words and neither size is 0.
CGImageRef CGImageCreateWithPixels(size_t width, size_t height, std::vector<uint32_t> pixels);
size_t CGImageGetWidth(const CGImageRef& image);
size_t CGImageGetHeight(const CGImageRef& image);
uint32_t CGImageGetAlphaInfo(const CGImageRef& image);

// The bytes an image is made from; the provider keeps its own copy.
struct CGDataProvider {
    std::vector<uint8_t> bytes;
};
using CGDataProviderRef = std::shared_ptr<const CGDataProvider>;
CGDataProviderRef CGDataProviderCreateWithData(std::vector<uint8_t> bytes);

struct CGColorSpace;
// Null for a layout other than the one above, without a colour space or provider, or
// when the provider holds fewer than bytesPerRow x height bytes.
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpace* space, uint32_t bitmapInfo,
                         const CGDataProviderRef& provider, const double* decode, bool shouldInterpolate,
                         int32_t intent);

}  // namespace host
