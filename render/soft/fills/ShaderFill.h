#pragma once
// Shader fills (colour kind 7): every pixel of a run is the output of a shader program,
// run by the software interpreter four pixels at a time over the pixel centres of the
// run in fill space. Device pixel (x, row) maps through the fill's inverse in 16.16,
// plus the origin correction made at preparation, and the centre of the pixel is that
// point scaled to pixels plus one half; the next pixel of the row adds the inverse's x
// column. The interpreter writes the run itself as its output (an image of RGBI lanes),
// so its pixels are premultiplied and clamped as every shader output is.
//
// interpretersAreBorrowed: the interpreter set belongs to whatever made the fill (a
// shader object) and outlives the paint; the colour forgets it when released, so a fill
// is set up again before it is painted after a release. A fill painted on several
// rendering threads needs a set made per thread: a thread without an instance of its
// own paints nothing rather than share the main thread's registers.

#include <cstdint>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "render/soft/raster/RGBI.h"

namespace render {

class RColor;
class ShaderInterpreterSet;
struct ColorTransformTable;

struct ShaderFillData {
    Zunder::MATRIX matrix;
    // Device pixels to fill space, 16.16; written by the shape code before preparation.
    Zunder::MATRIX inverse;
    // The inverse in fixed form, as the span walks it.
    Zunder::MATRIX sampledInverse;
    Zunder::ColorTransform colorTransform;
    ColorTransformTable* transformTable;
    int32_t originX, originY;
    ShaderInterpreterSet* interpreters;
};

// The run of [x0, x1) (at most 256 pixels) of the current row into `run`; pixels the
// program does not write keep what `run` held.
void paintShaderSpan(RColor* colour, int32_t x0, int32_t x1, RGBI* run);
// The shader's pixels blended onto `run`: laid over it, or through the colour's blend
// mode after its layer levels' transforms.
void fetchShaderBlended(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run);
void shaderPixel(RColor* colour, int32_t x);

}  // namespace render
