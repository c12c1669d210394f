/*
 * Builds pixel grids, either by taking over a vector of finished words or by checking a provider's
 * bytes and copying them row by row; the getters answer 0 for a null image.
 */
#include "host/coregraphics/CGImage.h"

#include <cstring>

namespace host {

CGImageRef CGImageCreateWithPixels(size_t width, size_t height, std::vector<uint32_t> pixels) {
    if (width == 0 || height == 0 || pixels.size() != width * height) return nullptr;
    auto image = std::make_shared<CGImage>();
    image->width = width;
    image->height = height;
    image->pixels = std::move(pixels);
    return image;
}

size_t CGImageGetWidth(const CGImageRef& image) {
    return image ? image->width : 0;
}

size_t CGImageGetHeight(const CGImageRef& image) {
    return image ? image->height : 0;
}

uint32_t CGImageGetAlphaInfo(const CGImageRef& image) {
    return image ? image->alphaInfo : 0;
}

CGDataProviderRef CGDataProviderCreateWithData(std::vector<uint8_t> bytes) {
    auto provider = std::make_shared<CGDataProvider>();
    provider->bytes = std::move(bytes);
    return provider;
}

CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpace* space, uint32_t bitmapInfo,
                         const CGDataProviderRef& provider, const double* /*decode*/,
                         bool /*shouldInterpolate*/, int32_t /*intent*/) {
    constexpr uint32_t kAlphaMask = 0x1F, kByteOrder32Little = 0x2000;
    const uint32_t alpha = bitmapInfo & kAlphaMask;
    // Of the masked values only 0x2002 and 0x2006 pass; 0x4002 is refused for its byte order.
    const bool wordsAsStored = (bitmapInfo & 0x7000) == kByteOrder32Little && (alpha == 2 || alpha == 6);
    if (!space || !provider || bitsPerComponent != 8 || bitsPerPixel != 32 || !wordsAsStored || width == 0 ||
        height == 0 || bytesPerRow < width * 4 || provider->bytes.size() < bytesPerRow * height)
        return nullptr;
    std::vector<uint32_t> pixels(width * height);
    // Row padding is dropped here: with width 3 and bytesPerRow 16, row 2 is read from byte 32 and
    // lands at word 6.
    for (size_t row = 0; row < height; ++row)
        std::memcpy(&pixels[row * width], provider->bytes.data() + row * bytesPerRow, width * 4);
    // The skipped byte may hold anything, so it is set to opaque: 0x00123456 becomes 0xFF123456,
    // and the words then read correctly as premultiplied.
    if (alpha == 6)
        for (uint32_t& pixel : pixels) pixel |= 0xFF000000u;
    auto image = std::make_shared<CGImage>();
    image->width = width;
    image->height = height;
    image->pixels = std::move(pixels);
    image->alphaInfo = alpha;
    return image;
}

}  // namespace host
