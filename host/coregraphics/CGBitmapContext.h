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

#include <cstddef>
#include <cstdint>

#include "host/coregraphics/CGColorSpace.h"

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

// Bitmap contexts not yet released, in the whole process.
int64_t liveBitmapContextCount();

}  // namespace host
