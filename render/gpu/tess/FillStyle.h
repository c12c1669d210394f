#pragma once
// The fill styles a shape mesh draws its fill paths with, and that the drawing context
// sets a fill program up from: a solid colour, a bitmap with its matrix and sampling
// options, or a gradient with its stops, spread and matrix.
//
// `translucent` is 1 whenever the style can give an alpha below 255: a solid colour
// with alpha below 255, a gradient with any such stop, a bitmap with transparency. A
// gradient's `hash` keys the drawing context's ramp cache; it is recomputed whenever a
// field it covers (stop count, type, interpolation, colours) changes, so it is always
// the hash of the style's current stops.

#include <cstdint>

#include "base/geom/MATRIX.h"

namespace render {

class TextureSource;

enum FillKind : uint32_t { kSolidFill = 0, kBitmapFill = 1, kGradientFill = 2 };

class FillStyle {
public:
    explicit FillStyle(uint32_t kind) : kind(kind) {}
    virtual ~FillStyle() = default;
    // Morph styles compute their fields for a ratio of 0..1; static styles keep theirs.
    virtual void setRatio(float ratio) {}

    uint8_t translucent = 0;
    uint32_t kind;
};

class SolidFillStyle : public FillStyle {
public:
    SolidFillStyle() : FillStyle(kSolidFill) {}
    void setColor(uint32_t argb) {
        color = argb;
        translucent = (argb >> 24) < 255;
    }

    uint32_t color = 0xFF000000;
};

class BitmapFillStyle : public FillStyle {
public:
    BitmapFillStyle() : FillStyle(kBitmapFill) {}
    // Either form of `MATRIX`: 16.16 parts scaled by 2^-16, float parts copied; the
    // translation converted. Clears the perspective and computed flags.
    void setMatrix(const Zunder::MATRIX& m);
    // A 4x4 texture matrix in use instead of the 2D one.
    void setMatrix4x4(const float values[16]);
    // The texture matrix the drawing context computed from the 2D one, kept for reuse.
    void setComputedTextureMatrix(const float values[16]);

    TextureSource* bitmap = nullptr;
    uint32_t repeat = 0;  // 1 = tile, 0 = clamp
    uint8_t smoothing = 0;
    uint8_t perspective = 0;
    uint8_t computedTextureMatrix = 0;
    uint8_t usesUVT = 0;
    float matrix[6] = {1, 0, 0, 1, 0, 0};  // a, b, c, d, tx, ty
    float matrix4x4[16] = {};
};

enum MeshGradientSpread : uint32_t { kMeshSpreadPad = 0, kMeshSpreadRepeat = 1, kMeshSpreadReflect = 2 };

// The stops of a gradient and what its ramp depends on; a ramp cache entry keeps a copy.
struct GradientStops {
    static constexpr uint32_t kMaxStops = 16;

    uint32_t type = 0;  // 0 linear, 1 radial, 2 focal
    uint32_t spread = kMeshSpreadPad;
    uint32_t interpolation = 0;  // 0 normal, 1 linear RGB
    float focalPoint = 0;
    uint32_t count = 0;
    uint8_t ratios[kMaxStops] = {};
    uint32_t colors[kMaxStops] = {};  // ARGB
    uint32_t hash = 0;

    // Stop count, type and interpolation, then each colour rotated right by its index;
    // ratios and spread are not part of it.
    uint32_t computeHash() const;
};

class GradientFillStyle : public FillStyle {
public:
    static constexpr float kMaxFocalPoint = 0.9765625f;

    GradientFillStyle() : FillStyle(kGradientFill) { stops.hash = stops.computeHash(); }
    void setType(uint32_t type);
    // Keeps the first min(count, 16) stops.
    void setStops(uint32_t count, const uint32_t* colors, const uint8_t* ratios);
    void setSpread(uint32_t spread);
    void setInterpolation(uint32_t interpolation);
    void setFocalPoint(float focal);
    // The gradient square's matrix: a fixed-form matrix's parts halved (linear, centred
    // by a quarter of a + c and b + d) or quartered (radial and focal); a float-form one
    // is converted to fixed first.
    void setGradientMatrix(const Zunder::MATRIX& m);

    GradientStops stops;
    float gradientMatrix[6] = {1, 0, 0, 1, 0, 0};  // a, b, c, d, tx, ty
};

}  // namespace render
