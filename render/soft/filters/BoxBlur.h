#pragma once
// The box engine of the blur filter and of the shadow family's alpha-mask blur. One box
// pass over a line p[0..L-1] gives each output i the sum of p[i-n..i+n] with weight F
// and of the two end taps p[i-n-1] and p[i+n+1] with weight frac, divided by the total
// weight W = F(2n+1) + 2 frac; indexes outside the line read its end pixels. The
// fractional end taps let a width change in steps finer than a pixel. Passes write
// their last run transposed (element i of line r goes to column r of row i), so a
// horizontal pass followed by a vertical one runs over rows both times.

#include <cstdint>

#include "render/soft/filters/BitmapFilter.h"

namespace render {

class BlurFilter;

struct BoxBlurKernel {
    uint32_t taps;   // n + 1
    uint32_t span;   // 2(n + 1)
    uint32_t shift;  // log2 W when W is a power of two, else 0
    uint32_t reciprocalInt;
    uint32_t reciprocalFrac;
    uint32_t mul;          // floor(2^24 / W) + 1
    uint32_t firstWeight;  // F(2n + 2)
    uint32_t stepShift;    // s, F = 2^s
    uint32_t frac;         // weight of each end tap, 0..F-1
    uint32_t fracRest;     // F - frac
    uint32_t fracShift;
    uint32_t fracRestShift;
    uint32_t innerCount;  // L - 2(n + 1)
};

// Fills the kernel for a line of `length` pixels and box width `width`; false when no
// blur is needed (a width of at most one pixel after limiting it to 254 and to half the
// line, or NaN).
bool computeBoxBlurKernel(int32_t length, double width, BoxBlurKernel& kernel);

// `rows` lines of `length` 32-bit premultiplied pixels, `passes` box runs each, written
// transposed. Strides are in bytes.
void boxBlurPassARGB(const uint8_t* source, int64_t sourceStride, uint8_t* destination,
                     int64_t destinationStride, int32_t length, int32_t rows, int32_t passes, double width);
// The same over 8-bit values.
void boxBlurPassAlpha(const uint8_t* source, int64_t sourceStride, uint8_t* destination,
                      int64_t destinationStride, int32_t length, int32_t rows, int32_t passes, double width);

// How far a blur of `blur` pixels at `scale` and `quality` reaches past each side:
// lrint(max((blur - 1) * scale + 1, 1) * Q + 1) >> 1 with Q the quality factor. A NaN
// blur reaches nowhere, and the value is held below 2^24 before it is rounded.
int32_t blurMargin(double blur, double scale, int32_t quality);

// Blurs rectangle `rect` of `source` into `destination` at `point` (both clipped to
// their canvases), the pixels at the rectangle's edge repeating outward. A source of another kind than the
// destination is converted through a temporary surface of `surfaces`.
void blurCanvasRect(const BlurFilter& filter, BitmapDataHost* surfaces, Canvas* source,
                    const Zunder::SRECT& rect, Canvas* destination, Zunder::SPOINT point,
                    const FilterScale& scale);

// The parts of `b` outside `a` (left, right, top and bottom strips, in that order);
// `b` alone when they do not overlap. Answers how many were written.
int32_t subtractRect(const Zunder::SRECT& a, const Zunder::SRECT& b, Zunder::SRECT out[4]);

}  // namespace render
