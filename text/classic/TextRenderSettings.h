#pragma once
// The anti-aliasing settings of one text object as scripts set them: the anti-alias
// type (0 normal, 1 advanced), the grid fit type (0 none, 1 pixel, 2 subpixel), and the
// thickness and sharpness of advanced glyphs, kept within their ranges. The anti-aliased
// glyph renderer is not part of this player, so the effective values are the stored ones.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace textclassic {

struct TextRenderSettings {
    static constexpr float kMostThickness = 200.0f;
    static constexpr float kMostSharpness = 400.0f;

    int32_t effectiveAntiAliasType() const { return antiAliasType; }
    int32_t effectiveGridFitType() const { return gridFitType; }
    // A NaN is kept as 0.
    static float limited(double value, float most) {
        if (std::isnan(value)) return 0.0f;
        return float(std::clamp<double>(value, -most, most));
    }

    int32_t antiAliasType = 0;
    int32_t gridFitType = 0;
    float thickness = 0.0f;
    float sharpness = 0.0f;
};

}  // namespace textclassic
