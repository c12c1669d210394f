// The paint functions of gradient colours: the span of the gradient's type, chosen by
// the anti-aliasing scale of the colour's context (float ramps at 8 and above), written
// straight to the target, fetched into a run, or composited over one.

#include <algorithm>

#include "render/soft/fills/GradientSpans.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/PixelOutput.h"
#include "render/soft/raster/RasterContext.h"

namespace render {

namespace {

constexpr int32_t kGradientScratchPixels = 256;

bool usesFloatRamp(const RColor& colour) {
    return colour.context && colour.context->aaScale >= 8;
}

}  // namespace

void fetchGradient(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run) {
    if (xEnd <= xStart) return;
    const uint32_t type = colour->gradientData()->type;
    if (usesFloatRamp(*colour)) {
        if (type == GradientFillData::kLinear)
            linearGradientSpanFloat(*colour, xStart, xEnd, run);
        else
            focalGradientSpanFloat(*colour, xStart, xEnd, run);
        return;
    }
    switch (type) {
        case GradientFillData::kRadial:
            radialGradientSpan(*colour, xStart, xEnd, run);
            return;
        case GradientFillData::kFocal:
            focalGradientSpan(*colour, xStart, xEnd, run);
            return;
        default:
            linearGradientSpan(*colour, xStart, xEnd, run);
            return;
    }
}

void fetchGradientBlended(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run) {
    fetchBlendedThrough(colour, xStart, xEnd, run, fetchGradient);
}

void paintGradient(RColor* colour, int32_t xStart, int32_t xEnd, int flags) {
    RasterContext* target = colour->context;
    if (!target || !target->rowPointer || !target->writeRun) return;
    RGBI scratch[kGradientScratchPixels];
    for (int32_t x = xStart; x < xEnd; x += kGradientScratchPixels) {
        const int32_t end = std::min(xEnd, x + kGradientScratchPixels);
        fetchGradient(colour, x, end, scratch);
        target->writeRun(*target, x, end, scratch, uint32_t(flags));
    }
}

// One pixel is the span of one pixel: the same position, ramp and spread, so a pixel
// at a run's end matches the run's inside. Without a ramp `color` stays as it was.
void gradientPixel(RColor* colour, int32_t x) {
    fetchGradient(colour, x, x + 1, &colour->color);
}

}  // namespace render
