#pragma once
// The anti-aliasing settings of one text object as scripts set them: the anti-alias
// type (0 normal, 1 advanced), the grid fit type (0 none, 1 pixel, 2 subpixel), and the
// thickness and sharpness of advanced glyphs, kept within their ranges. Settings read
// from a movie's text settings record may leave the types "not given" (3 and 7); the
// effective values then come from the movie and the glyph engine.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace textclassic {

struct TextRenderSettings {
    static constexpr float kMostThickness = 200.0f;
    static constexpr float kMostSharpness = 400.0f;

    static constexpr int32_t kAntiAliasNotGiven = 3;
    static constexpr int32_t kGridFitNotGiven = 7;
    static constexpr int32_t kNoOverride = 999;

    int32_t effectiveAntiAliasType() const { return antiAliasType; }
    int32_t effectiveGridFitType() const { return gridFitType; }
    // The movie's override when it has one; else the stored type when given; else
    // advanced for movies of version 8 and later.
    int32_t effectiveAntiAliasType(int32_t movieOverride, int32_t swfVersion) const {
        if (movieOverride != kNoOverride) return movieOverride;
        if (antiAliasType != kAntiAliasNotGiven) return antiAliasType;
        return swfVersion > 7 ? 1 : 0;
    }
    // The stored type when given; else the engine's default, pixel fitting when it has none.
    int32_t effectiveGridFitType(uint32_t engineDefault) const {
        if (gridFitType != kGridFitNotGiven) return gridFitType;
        return engineDefault == uint32_t(kNoOverride) ? 1 : int32_t(engineDefault);
    }

    // The settings record of a text character after its text id: a byte with the
    // anti-alias type in bits 6-7 and the grid fit type in bits 3-5, then thickness and
    // sharpness as little-endian 32-bit floats. Fields the bytes do not reach are 0.
    static TextRenderSettings fromCharacter(const uint8_t* bytes, size_t length, uint32_t characterId) {
        TextRenderSettings settings;
        settings.antiAliasType = kAntiAliasNotGiven;
        settings.gridFitType = kGridFitNotGiven;
        settings.characterId = characterId;
        if (!bytes || length == 0) {
            settings.antiAliasType = 0;
            return settings;
        }
        settings.antiAliasType = bytes[0] >> 6;
        settings.gridFitType = (bytes[0] >> 3) & 7;
        auto floatAt = [&](size_t offset) {
            if (length < offset + 4) return 0.0f;
            uint32_t bits = uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
                            uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
            float value;
            std::memcpy(&value, &bits, 4);
            return value;
        };
        settings.thickness = floatAt(1);
        settings.sharpness = length < 5 ? 0.0f : floatAt(5);
        return settings;
    }
    // A NaN is kept as 0.
    static float limited(double value, float most) {
        if (std::isnan(value)) return 0.0f;
        return float(std::clamp<double>(value, -most, most));
    }

    int32_t antiAliasType = 0;
    int32_t gridFitType = 0;
    float thickness = 0.0f;
    float sharpness = 0.0f;
    uint32_t characterId = 0;
};

}  // namespace textclassic
