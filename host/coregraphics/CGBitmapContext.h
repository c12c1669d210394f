#pragma once
// Bitmap contexts of the drawing layer: a record of the pixel memory a canvas lends and
// how its pixels are laid out. The context never owns the pixels; it retains its colour
// space until it is released.
//
// A context is made only over supported layouts: 8 bits per component in 32-bit pixels
// or 5 bits per component in 16-bit pixels, each with an alpha or skipped component
// (an alpha info other than none), rows of at least width x bytes per pixel, a
// non-zero size, pixels and a colour space. Any other request gives null, as does a
// request without pixel memory (this layer never allocates pixels itself).
//
// A context draws images through its current transform (CTM), which maps user space to
// the context's base space: pixels, origin at the bottom left, y upward; a new context
// has the identity. An image drawn into a rectangle fills it upright in that y-upward
// sense, its top row at the rectangle's largest y; each pixel takes the image pixel
// under its centre (no smoothing) over what is there. Only 32-bit contexts draw.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/coregraphics/CGAffineTransform.h"
#include "host/coregraphics/CGColorSpace.h"
#include "host/coregraphics/CGImage.h"

namespace host {

using CGBitmapInfo = uint32_t;

// The low five bits of a bitmap info: where alpha sits and whether it is used.
enum CGImageAlphaInfo : uint32_t {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
};

inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Little = 1 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2 << 12;

struct CGContext;
using CGContextRef = CGContext*;

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo);
// Frees the context and drops its colour space reference; null does nothing.
void CGContextRelease(CGContextRef context);

void* CGBitmapContextGetData(CGContextRef context);
size_t CGBitmapContextGetWidth(CGContextRef context);
size_t CGBitmapContextGetHeight(CGContextRef context);
size_t CGBitmapContextGetBitsPerComponent(CGContextRef context);
size_t CGBitmapContextGetBitsPerPixel(CGContextRef context);
size_t CGBitmapContextGetBytesPerRow(CGContextRef context);
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef context);
CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef context);

// Each changes the CTM so that the new operation applies to user points first.
void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy);
void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty);
void CGContextConcatCTM(CGContextRef context, const CGAffineTransform& transform);
CGAffineTransform CGContextGetCTM(CGContextRef context);
void CGContextDrawImage(CGContextRef context, CGRect rect, const CGImageRef& image);
// What a layer's `renderInContext` draws: `pixels` (premultiplied ARGB words, rows top
// first) over (0, 0)-(width, height) of user space, its first row at user y 0 as a
// layer's is; the context's transform is as it was afterwards.
void CGContextDrawLayerPixels(CGContextRef context, size_t width, size_t height,
                              std::vector<uint32_t> pixels);

// Bitmap contexts not yet released, in the whole process.
int64_t liveBitmapContextCount();

}  // namespace host
