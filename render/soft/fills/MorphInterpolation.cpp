/*
 * Blends the bounds, matrices and colours of a morph between its two ends. Everything goes
 * component by component through interpolateInteger, apart from the four float coefficients of a
 * matrix, which are blended in floating point. Only interpolateSRGB guards against a ratio outside
 * 0..0x10000; the others extrapolate.
 */
#include "render/soft/fills/MorphInterpolation.h"

namespace render {

using Zunder::MATRIX;

void interpolateRect(const Zunder::SRECT& start, const Zunder::SRECT& end, int32_t ratio,
                     Zunder::SRECT& out) {
    out.xmin = interpolateInteger(start.xmin, end.xmin, ratio);
    out.xmax = interpolateInteger(start.xmax, end.xmax, ratio);
    out.ymin = interpolateInteger(start.ymin, end.ymin, ratio);
    out.ymax = interpolateInteger(start.ymax, end.ymax, ratio);
}

void interpolateMatrix(MATRIX& start, MATRIX& end, int32_t ratio, MATRIX& out,
                       const Zunder::ContentVersionSource* player) {
    if (Zunder::prefersFloatMatrices(player)) {
        // The conversion changes the caller's matrices, so a later call with the same pair and
        // player finds them in the right form already.
        if (!start.isFloat()) start.convertToFloat();
        if (!end.isFloat()) end.convertToFloat();
        const float t = float(ratio) * (1.0f / 65536.0f);
        auto blend = [&](float a, float b) { return a + t * (b - a); };
        out._fp = {blend(start._fp.a, end._fp.a), blend(start._fp.b, end._fp.b),
                   blend(start._fp.c, end._fp.c), blend(start._fp.d, end._fp.d)};
        out.type = MATRIX::kFloatForm;
    } else {
        if (start.isFloat()) start.convertToFixed();
        if (end.isFloat()) end.convertToFixed();
        out._fixed = {interpolateInteger(start._fixed.a, end._fixed.a, ratio),
                      interpolateInteger(start._fixed.b, end._fixed.b, ratio),
                      interpolateInteger(start._fixed.c, end._fixed.c, ratio),
                      interpolateInteger(start._fixed.d, end._fixed.d, ratio)};
        out.type = MATRIX::kFixedForm;
    }
    // Translations are integers in both forms, so they stay out of the branches.
    out.tx = interpolateInteger(start.tx, end.tx, ratio);
    out.ty = interpolateInteger(start.ty, end.ty, ratio);
}

// For ratios within 0..0x10000 a result lies between its two ends, so the narrowing to 16 bits
// loses nothing.
void interpolateRGBI(const RGBI& start, const RGBI& end, int32_t ratio, RGBI& out) {
    out.blue = uint16_t(interpolateInteger(start.blue, end.blue, ratio));
    out.green = uint16_t(interpolateInteger(start.green, end.green, ratio));
    out.red = uint16_t(interpolateInteger(start.red, end.red, ratio));
    out.alpha = uint16_t(interpolateInteger(start.alpha, end.alpha, ratio));
}

uint32_t interpolateSRGB(uint32_t start, uint32_t end, int32_t ratio) {
    // Beyond the two ends a byte could leave 0..255 and its extra bits would spill into the
    // neighbouring channels when they are combined below.
    if (ratio < 1) return start;
    if (ratio >= 0x10000) return end;
    uint32_t out = 0;
    // At ratio 0x8000, bytes 0x10 and 0x20 give 16 + 8 = 0x18; bytes 0 and 1 give 1 in either
    // direction.
    for (int shift = 0; shift < 32; shift += 8)
        out |= uint32_t(interpolateInteger(int32_t((start >> shift) & 0xFF), int32_t((end >> shift) & 0xFF),
                                           ratio))
               << shift;
    return out;
}

}  // namespace render
