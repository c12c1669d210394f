#pragma once
// The styles of morph shapes: each holds a start and an end value and, on `setRatio`
// (0 at the start shape, 1 at the end), computes the fields of the static style it
// derives from, so the mesh draws it like any other style. A ratio r is taken as
// r × 65,536 (rounded for solids, truncated for the others) and each integer value v
// becomes start + (((end − start) × r + 0x8000) >> 16); colours per 8-bit channel.

#include <cstdint>

#include "base/geom/MATRIX.h"
#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/tess/LineStyle.h"

namespace render {

// start + (((end − start) × ratio + 0x8000) >> 16), ratio in 16.16.
int64_t morphInterpolate(int64_t start, int64_t end, int64_t ratio);
// The same on each 8-bit channel of two ARGB colours.
uint32_t morphInterpolateColor(uint32_t start, uint32_t end, int64_t ratio);
// Component by component, in the fixed form (float parts are converted first).
Zunder::MATRIX morphInterpolateMatrix(const Zunder::MATRIX& start, const Zunder::MATRIX& end, int64_t ratio);

class MorphSolidFillStyle : public SolidFillStyle {
public:
    void setRatio(float ratio) override;

    uint32_t startColor = 0xFF000000;
    uint32_t endColor = 0xFF000000;
};

class MorphBitmapFillStyle : public BitmapFillStyle {
public:
    void setRatio(float ratio) override;

    Zunder::MATRIX startMatrix;
    Zunder::MATRIX endMatrix;
};

class MorphGradientFillStyle : public GradientFillStyle {
public:
    void setRatio(float ratio) override;

    uint32_t startCount = 0;
    uint8_t startRatios[GradientStops::kMaxStops] = {};
    uint32_t startColors[GradientStops::kMaxStops] = {};
    uint32_t endCount = 0;
    uint8_t endRatios[GradientStops::kMaxStops] = {};
    uint32_t endColors[GradientStops::kMaxStops] = {};
    Zunder::MATRIX startMatrix;
    Zunder::MATRIX endMatrix;
    // A focal gradient's focal points, signed 8.8.
    int16_t startFocal = 0;
    int16_t endFocal = 0;
    float lastRatio = -1.0f;
};

class MorphLineStyle : public LineStyle {
public:
    // Its fill is a morph fill, which follows the same ratio.
    void setRatio(float ratio) override;

    uint16_t startWidth = 1;
    uint16_t endWidth = 1;
};

}  // namespace render
