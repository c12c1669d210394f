#pragma once
// The inner loops of 32-bit bitmap fills: a run of positions walked in 16.16 fixed point
// across a premultiplied 0xAARRGGBB bitmap, each position read as the nearest pixel or
// mixed bilinearly from the four around it (the neighbour after the last column or row
// is column or row 0), written as target words with `orMask` or'ed in.
//
// Every position handed to a kernel lies inside the bitmap (the fill's walk cuts runs so
// that it does). Each kernel exists as plain code, as SSE2 (always there on x86-64) and
// as AVX2 (used when the processor has it); all three produce the same bytes.

#include <cstdint>

#include "render/soft/raster/RGBI.h"

namespace render {

struct BitmapRowWalk {
    const uint8_t* bits;
    int32_t rowBytes;
    int32_t width, height;
    uint32_t u, v;    // the first position
    uint32_t du, dv;  // one pixel to the right
};

using BitmapRowKernel = void (*)(const BitmapRowWalk& walk, int32_t count, uint32_t orMask, uint8_t* out);

struct BitmapRowKernels {
    BitmapRowKernel nearest;
    BitmapRowKernel bilinear;
};

enum class BitmapKernelLevel : uint8_t { kPlain, kSse2, kAvx2 };

// Whether this processor runs the kernels of `level`.
bool bitmapKernelLevelRuns(BitmapKernelLevel level);
// The kernels of `level`, or of the best level below it this processor runs.
const BitmapRowKernels& bitmapRowKernelsOf(BitmapKernelLevel level);
// The kernels the fills use: the best level this processor runs, unless a test or a
// bench has chosen another with useBitmapKernelLevel.
const BitmapRowKernels& bitmapRowKernels();
void useBitmapKernelLevel(BitmapKernelLevel level);

// count 32-bit words widened to the rasterizer's lanes.
void widenWords(const uint8_t* words, int32_t count, RGBI* out);

}  // namespace render
