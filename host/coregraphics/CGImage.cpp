#include "host/coregraphics/CGImage.h"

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

}  // namespace host
