/*
 * Keeps a per-thread stack of bitmap contexts, each drawing into a pixel buffer that its stack
 * entry owns. Begin pushes an entry, the current context and image are read from the top one, and
 * end pops it. Calls must be paired on the same thread, since another thread sees its own stack.
 */
#include "host/uikit/UIGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/uikit/UIImage.h"

namespace host {

namespace {

struct ImageContext {
    std::vector<uint32_t> pixels;
    size_t width = 0, height = 0;
    CGFloat scale = 1;
    CGContextRef context = nullptr;
};

std::vector<ImageContext>& contexts() {
    thread_local std::vector<ImageContext> stack;
    return stack;
}

}  // namespace

void UIGraphicsBeginImageContext(CGSize size) {
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
}

// A size of nothing still gets a context of one pixel, so that the pairs stay matched.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool, CGFloat scale) {
    // Written as a negated test so that NaN, like zero and negative scales, becomes 1.
    if (!(scale > 0)) scale = 1;
    ImageContext entry;
    entry.scale = scale;
    // A width of 10.2 points at scale 2 gives 20.4, so 21 pixels.
    entry.width = size_t(std::max(1.0, std::ceil(size.width * scale)));
    entry.height = size_t(std::max(1.0, std::ceil(size.height * scale)));
    entry.pixels.assign(entry.width * entry.height, 0);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    entry.context =
        CGBitmapContextCreate(entry.pixels.data(), entry.width, entry.height, 8, entry.width * 4, space,
                              kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGColorSpaceRelease(space);
    // The shift comes before the scaling, so it counts in pixels. With a height of 100 and scale
    // 2, user y 0 lands on 100, the top edge, and user y 10 on 80.
    CGContextTranslateCTM(entry.context, 0, CGFloat(entry.height));
    CGContextScaleCTM(entry.context, scale, -scale);
    // The context holds a raw pointer into pixels. Moving the vector hands over its buffer without
    // relocating it, so the pointer stays valid here and when the stack grows.
    contexts().push_back(std::move(entry));
}

CGContextRef UIGraphicsGetCurrentContext() {
    return contexts().empty() ? nullptr : contexts().back().context;
}

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
    if (contexts().empty()) return nullptr;
    const ImageContext& entry = contexts().back();
    return UIImage::imageWithCGImage(CGImageCreateWithPixels(entry.width, entry.height, entry.pixels),
                                     entry.scale, UIImage::kUIImageOrientationUp);
}

void UIGraphicsEndImageContext() {
    if (contexts().empty()) return;
    // Released before the pop, which frees the pixels the context draws into.
    CGContextRelease(contexts().back().context);
    contexts().pop_back();
}

}  // namespace host
