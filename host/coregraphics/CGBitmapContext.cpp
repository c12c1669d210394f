/*
 * Puts a drawing context over a pixel buffer that the caller supplies, and draws images into it in
 * software. Transform calls put their change in front of the current matrix, so the newest one
 * applies to a point first. Drawing runs the other way: each buffer pixel is taken back through
 * the inverted matrix to find the image pixel that covers it. Layer drawing adds a temporary flip
 * around the same routine. An atomic counter follows contexts from creation to release.
 */
#include "host/coregraphics/CGBitmapContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace host {

namespace {

std::atomic<int64_t> liveBitmapContexts{0};

// The pixel size of a supported layout, 0 for any other.
size_t bitsPerPixelFor(size_t bitsPerComponent, CGBitmapInfo bitmapInfo) {
    // Layouts without alpha are refused whatever their depth; of the rest, 8 bits per component
    // means 32-bit pixels and 5 bits means 16-bit ones.
    if ((bitmapInfo & kCGBitmapAlphaInfoMask) == kCGImageAlphaNone) return 0;
    if (bitsPerComponent == 8) return 32;
    if (bitsPerComponent == 5) return 16;
    return 0;
}

}  // namespace

struct CGContext {
    // Borrowed: releasing the context does not free the buffer, which must outlive it.
    void* data;
    size_t width;
    size_t height;
    size_t bitsPerComponent;
    size_t bitsPerPixel;
    size_t bytesPerRow;
    CGColorSpaceRef colorSpace;
    CGBitmapInfo bitmapInfo;
    // Takes user space to a pixel space whose y axis points up from the bottom row.
    CGAffineTransform ctm;
};

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo) {
    size_t bitsPerPixel = bitsPerPixelFor(bitsPerComponent, bitmapInfo);
    if (!data || !space || width == 0 || height == 0 || bitsPerPixel == 0) return nullptr;
    // A row may be longer than its pixels, for padding, but not shorter: 10 pixels of 32 bits need
    // at least 40 bytes.
    if (bytesPerRow < width * (bitsPerPixel / 8)) return nullptr;
    // Counted after the checks, so refused requests leave the count alone.
    liveBitmapContexts.fetch_add(1, std::memory_order_relaxed);
    return new CGContext{data,
                         width,
                         height,
                         bitsPerComponent,
                         bitsPerPixel,
                         bytesPerRow,
                         CGColorSpaceRetain(space),
                         bitmapInfo,
                         CGAffineTransformIdentity};
}

void CGContextRelease(CGContextRef context) {
    if (!context) return;
    // Gives back the reference that creation took on the colour space.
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
    // No reference is added, so a caller that keeps the colour space beyond the context must
    // retain it.
    return context ? context->colorSpace : nullptr;
}

void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy) {
    // The scale goes first in the product. Over a matrix that moves y by 10, a scale of 2 sends
    // (1, 1) to (2, 12), and the offset itself is not scaled.
    if (context) context->ctm = CGAffineTransformConcat({sx, 0, 0, sy, 0, 0}, context->ctm);
}

void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty) {
    // The offset is in user units: under a scale of 2, moving by 5 shifts the drawing by 10
    // pixels.
    if (context) context->ctm = CGAffineTransformTranslate(context->ctm, tx, ty);
}

void CGContextConcatCTM(CGContextRef context, const CGAffineTransform& transform) {
    if (context) context->ctm = CGAffineTransformConcat(transform, context->ctm);
}

CGAffineTransform CGContextGetCTM(CGContextRef context) {
    return context ? context->ctm : CGAffineTransformIdentity;
}

// Each pixel's centre goes back through the CTM into the rectangle; a source word is
// laid over the pixel with premultiplied source-over.
void CGContextDrawImage(CGContextRef context, CGRect rect, const CGImageRef& image) {
    // Contexts with 16-bit pixels can be created, but images are not drawn into them.
    if (!context || !image || context->bitsPerPixel != 32) return;
    // Zero sizes would divide by zero below. Negative ones pass and mirror the image.
    if (rect.size.width == 0 || rect.size.height == 0) return;
    const CGAffineTransform back = CGAffineTransformInvert(context->ctm);
    auto* base = static_cast<uint8_t*>(context->data);
    for (size_t row = 0; row < context->height; ++row) {
        auto* line = reinterpret_cast<uint32_t*>(base + row * context->bytesPerRow);
        for (size_t column = 0; column < context->width; ++column) {
            // Memory starts with the top row while y points up: in a buffer 100 rows high, row 0
            // has its centre at 99.5 and row 99 at 0.5.
            const CGPoint centre{CGFloat(column) + 0.5, CGFloat(context->height - row) - 0.5};
            const CGPoint user = CGPointApplyAffineTransform(centre, back);
            // Position in image pixels. `v` is measured down from the rectangle's upper edge, so
            // image row 0 lies at the top: for a height of 10 at y 0 and an image of 20 rows, y
            // 9.5 gives 1.
            const double u = (user.x - rect.origin.x) / rect.size.width * double(image->width);
            const double v =
                (rect.origin.y + rect.size.height - user.y) / rect.size.height * double(image->height);
            // Written as a negated test so that NaN is skipped too. It also keeps both indices
            // inside the image for `pixelAt`.
            if (!(u >= 0 && v >= 0 && u < double(image->width) && v < double(image->height))) continue;
            const uint32_t source = image->pixelAt(size_t(std::floor(u)), size_t(std::floor(v)));
            // The share of the old pixel that shows through; the source's alpha is in its top
            // byte.
            const uint32_t keep = 255 - (source >> 24);
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t below = (line[column] >> shift) & 0xFF;
                // Source channels already contain their alpha, so they are added unscaled; 127
                // makes the division round to nearest. Source 64 with alpha 128 over 255 gives 64
                // + 127 = 191.
                const uint32_t channel = ((source >> shift) & 0xFF) + (below * keep + 127) / 255;
                // A source channel larger than its alpha can push the sum past 255, which would
                // spill into the neighbouring channel without the clamp.
                out |= std::min<uint32_t>(channel, 255) << shift;
            }
            line[column] = out;
        }
    }
}

int64_t liveBitmapContextCount() {
    // A snapshot: exact when no other thread is creating or releasing contexts.
    return liveBitmapContexts.load(std::memory_order_relaxed);
}

// A layer draws top-down: the image goes through a flip of its own height, and the
// flip is undone after.
void CGContextDrawLayerPixels(CGContextRef context, size_t width, size_t height,
                              std::vector<uint32_t> pixels) {
    if (!context || width == 0 || height == 0) return;
    // Together the two calls turn y into height - y. The image's top row, drawn at y = height,
    // thus lands at y = 0 of the caller's coordinates.
    CGContextTranslateCTM(context, 0, double(height));
    CGContextScaleCTM(context, 1, -1);
    CGContextDrawImage(context, {{0, 0}, {double(width), double(height)}},
                       CGImageCreateWithPixels(width, height, std::move(pixels)));
    // The undo runs in reverse order. Translating before the second flip would add the height
    // again and leave the matrix shifted by twice the height.
    CGContextScaleCTM(context, 1, -1);
    CGContextTranslateCTM(context, 0, -double(height));
}

}  // namespace host
