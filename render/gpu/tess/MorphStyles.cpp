/*
 * Blends colors, matrices, gradient stops and line widths between a start and an end value. Each
 * style's setRatio turns the float ratio into 16.16 fixed point, where 65536 means the end value,
 * and passes the integer blends on to the style's own setters or fields. Colors and matrices are
 * blended part by part through the same rounding step.
 */
#include "render/gpu/tess/MorphStyles.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

int64_t truncatedRatio(float ratio) {
    return int64_t(ratio * 65536.0f);
}

// Gives both matrix forms the same 16.16 scale, so a fixed start can be blended with a float end.
int64_t fixedPart(const Zunder::MATRIX& m, int index) {
    if (!m.isFloat()) {
        const int32_t parts[4] = {m._fixed.a, m._fixed.b, m._fixed.c, m._fixed.d};
        return parts[index];
    }
    const float parts[4] = {m._fp.a, m._fp.b, m._fp.c, m._fp.d};
    return int64_t(double(parts[index]) * 65536.0);
}

int32_t saturate32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

int64_t morphInterpolate(int64_t start, int64_t end, int64_t ratio) {
    // Adding 0x8000 rounds to nearest, with halves going up: 0 to 255 at ratio 32768 is 127.5 and
    // gives 128. A ratio of 65536 gives the end value exactly.
    return start + (((end - start) * ratio + 0x8000) >> 16);
}

uint32_t morphInterpolateColor(uint32_t start, uint32_t end, int64_t ratio) {
    uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const int64_t channel = morphInterpolate(start >> shift & 0xFF, end >> shift & 0xFF, ratio);
        // The clamp keeps a channel that overshoots from spilling into its neighbors.
        out |= uint32_t(std::clamp<int64_t>(channel, 0, 255)) << shift;
    }
    return out;
}

Zunder::MATRIX morphInterpolateMatrix(const Zunder::MATRIX& start, const Zunder::MATRIX& end, int64_t ratio) {
    Zunder::MATRIX out;
    out._fixed.a = saturate32(morphInterpolate(fixedPart(start, 0), fixedPart(end, 0), ratio));
    out._fixed.b = saturate32(morphInterpolate(fixedPart(start, 1), fixedPart(end, 1), ratio));
    out._fixed.c = saturate32(morphInterpolate(fixedPart(start, 2), fixedPart(end, 2), ratio));
    out._fixed.d = saturate32(morphInterpolate(fixedPart(start, 3), fixedPart(end, 3), ratio));
    out.tx = saturate32(morphInterpolate(start.tx, end.tx, ratio));
    out.ty = saturate32(morphInterpolate(start.ty, end.ty, ratio));
    out.type = Zunder::MATRIX::kFixedForm;
    return out;
}

void MorphSolidFillStyle::setRatio(float ratio) {
    // Rounds the ratio where the other styles truncate it: 0.3 becomes 19661 here and 19660 there.
    setColor(morphInterpolateColor(startColor, endColor, std::lround(ratio * 65536.0f)));
}

void MorphBitmapFillStyle::setRatio(float ratio) {
    setMatrix(morphInterpolateMatrix(startMatrix, endMatrix, truncatedRatio(ratio)));
}

void MorphGradientFillStyle::setRatio(float ratio) {
    if (ratio == lastRatio) return;
    const int64_t r = truncatedRatio(ratio);
    // The smallest count keeps the loop inside both stop lists and the local arrays.
    const uint32_t count = std::min({startCount, endCount, GradientStops::kMaxStops});
    uint32_t colors[GradientStops::kMaxStops];
    uint8_t ratios[GradientStops::kMaxStops];
    for (uint32_t i = 0; i < count; ++i) {
        colors[i] = morphInterpolateColor(startColors[i], endColors[i], r);
        ratios[i] = uint8_t(std::clamp<int64_t>(morphInterpolate(startRatios[i], endRatios[i], r), 0, 255));
    }
    setStops(count, colors, ratios);
    if (stops.type == 2)
        setFocalPoint(float(int32_t(morphInterpolate(startFocal, endFocal, r)) * 256) / 65535.0f);
    setGradientMatrix(morphInterpolateMatrix(startMatrix, endMatrix, r));
    // Stored last, once the stops and matrix match this ratio, so the early return above can rely
    // on it.
    lastRatio = ratio;
}

void MorphLineStyle::setRatio(float ratio) {
    const int64_t width = morphInterpolate(startWidth, endWidth, truncatedRatio(ratio));
    stroke.width = float(uint16_t(width));
    // The fill gets the float ratio, as it does its own conversion.
    if (fill) fill->setRatio(ratio);
}

}  // namespace render
