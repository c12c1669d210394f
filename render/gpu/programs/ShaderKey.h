#pragma once
// What a GPU program is built for: the program kind, its option flags, the blend mode,
// the stroke kind and gradient type, the drawing context that owns the cache, and (for
// filter programs) a list of extra words. Two keys are equal when every field is; the
// cache compiles and links one program per distinct key.

#include <cstdint>
#include <vector>

namespace render {

// Program kinds: the kind in the upper 16 bits, a variant in the lower.
enum ShaderKind : uint32_t {
    kSolidFillProgram = 0x00010000,
    kBitmapFillProgram = 0x00020000,
    kGradientFillProgram = 0x00030000,
    kTextureBlitProgram = 0x01000000,
    kTextureBlitOffsetsProgram = 0x01000001,
    kVertexColoredAlphaProgram = 0x02000000,
};

// Option flags of a key.
enum ShaderFlag : uint16_t {
    kShaderColorTransform = 0x0001,
    kShaderScale9 = 0x0002,
    kShaderProjective = 0x0004,
    kShaderRepeat = 0x0008,
    kShaderSwapRedBlue = 0x0010,
    kShaderScale9Mapping = 0x0020,
    kShaderOpaqueYUV = 0x0040,
    kShaderYUVWithAlpha = 0x0080,
    kShaderFullRangeYUV = 0x0100,
    kShaderUVT = 0x1000,
    kShaderAlphaOnlyTransform = 0x2000,
};

// Stroke kinds, the high nibble of `strokeAndGradient`.
enum StrokeKind : uint8_t { kStrokeNone = 0, kStrokeHairline = 2, kStrokeExtruded = 3 };
// Gradient types, the low nibble.
enum GradientType : uint8_t { kGradientLinear = 0, kGradientRadial = 1, kGradientFocal = 2 };

struct ShaderKey {
    uint32_t kindWord = 0;
    uint16_t flags = 0;
    uint8_t blendMode = 0;
    uint8_t strokeAndGradient = 0;
    const void* owner = nullptr;
    std::vector<uint32_t> extraWords = {};

    bool has(uint16_t flag) const { return (flags & flag) != 0; }
    uint8_t strokeKind() const { return strokeAndGradient >> 4; }
    uint8_t gradientType() const { return strokeAndGradient & 0x0F; }
    // Flags, blend mode and the stroke/gradient byte as one word.
    uint32_t featureWord() const {
        return uint32_t(flags) | uint32_t(blendMode) << 16 | uint32_t(strokeAndGradient) << 24;
    }
    bool operator==(const ShaderKey&) const = default;
};

}  // namespace render
