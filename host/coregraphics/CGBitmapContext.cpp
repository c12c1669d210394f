#include "host/coregraphics/CGBitmapContext.h"

#include <atomic>

namespace host {

namespace {

std::atomic<int64_t> liveBitmapContexts{0};

// The pixel size of a supported layout, 0 for any other.
size_t bitsPerPixelFor(size_t bitsPerComponent, CGBitmapInfo bitmapInfo) {
    if ((bitmapInfo & kCGBitmapAlphaInfoMask) == kCGImageAlphaNone) return 0;
    if (bitsPerComponent == 8) return 32;
    if (bitsPerComponent == 5) return 16;
    return 0;
}

}  // namespace

struct CGContext {
    void* data;
    size_t width;
    size_t height;
    size_t bitsPerComponent;
    size_t bitsPerPixel;
    size_t bytesPerRow;
    CGColorSpaceRef colorSpace;
    CGBitmapInfo bitmapInfo;
};

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo) {
    size_t bitsPerPixel = bitsPerPixelFor(bitsPerComponent, bitmapInfo);
    if (!data || !space || width == 0 || height == 0 || bitsPerPixel == 0) return nullptr;
    if (bytesPerRow < width * (bitsPerPixel / 8)) return nullptr;
    liveBitmapContexts.fetch_add(1, std::memory_order_relaxed);
    return new CGContext{
        data,      width, height, bitsPerComponent, bitsPerPixel, bytesPerRow, CGColorSpaceRetain(space),
        bitmapInfo};
}

void CGContextRelease(CGContextRef context) {
    if (!context) return;
    CGColorSpaceRelease(context->colorSpace);
    delete context;
    liveBitmapContexts.fetch_sub(1, std::memory_order_relaxed);
}

void* CGBitmapContextGetData(CGContextRef context) {
    return context ? context->data : nullptr;
}
size_t CGBitmapContextGetWidth(CGContextRef context) {
    return context ? context->width : 0;
}
size_t CGBitmapContextGetHeight(CGContextRef context) {
    return context ? context->height : 0;
}
size_t CGBitmapContextGetBitsPerComponent(CGContextRef context) {
    return context ? context->bitsPerComponent : 0;
}
size_t CGBitmapContextGetBitsPerPixel(CGContextRef context) {
    return context ? context->bitsPerPixel : 0;
}
size_t CGBitmapContextGetBytesPerRow(CGContextRef context) {
    return context ? context->bytesPerRow : 0;
}
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef context) {
    return context ? context->bitmapInfo : 0;
}
CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef context) {
    return context ? context->colorSpace : nullptr;
}

int64_t liveBitmapContextCount() {
    return liveBitmapContexts.load(std::memory_order_relaxed);
}

}  // namespace host
