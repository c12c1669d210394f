/*
 * Stores what is set on bitmap and gradient fills in the form used for drawing, and keeps the
 * flags and the ramp hash in step. A bitmap style's perspective matrix and computed matrix share
 * one 4x4 array, so storing either overwrites the other. A gradient's type has to be set before
 * its matrix, because the matrix is scaled by the type current at that call.
 */
#include "render/gpu/tess/FillStyle.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "render/gpu/tess/MeshMatrices.h"

namespace render {

void BitmapFillStyle::setMatrix(const Zunder::MATRIX& m) {
    toFloatMatrix(m, matrix);
    perspective = 0;
    computedTextureMatrix = 0;
}

void BitmapFillStyle::setMatrix4x4(const float values[16]) {
    std::memcpy(matrix4x4, values, sizeof(matrix4x4));
    perspective = 1;
    computedTextureMatrix = 0;
}

void BitmapFillStyle::setComputedTextureMatrix(const float values[16]) {
    std::memcpy(matrix4x4, values, sizeof(matrix4x4));
    computedTextureMatrix = 1;
}

uint32_t GradientStops::computeHash() const {
    uint32_t h = count ^ (type << 4) ^ (interpolation << 6);
    for (uint32_t i = 0; i < count && i < kMaxStops; ++i) h ^= std::rotr(colors[i], int(i));
    // The two folds xor all four bytes of the word into the lowest one, so the low bits depend on
    // the whole hash.
    h ^= h >> 16;
    h ^= (h >> 8) & 0xFF;
    return h;
}

void GradientFillStyle::setType(uint32_t type) {
    stops.type = type;
    stops.hash = stops.computeHash();
}

void GradientFillStyle::setStops(uint32_t count, const uint32_t* colors, const uint8_t* ratios) {
    stops.count = std::min(count, GradientStops::kMaxStops);
    translucent = 0;
    for (uint32_t i = 0; i < stops.count; ++i) {
        stops.colors[i] = colors[i];
        stops.ratios[i] = ratios[i];
        if ((colors[i] >> 24) < 255) translucent = 1;
    }
    stops.hash = stops.computeHash();
}

void GradientFillStyle::setSpread(uint32_t spread) {
    stops.spread = spread;
    stops.hash = stops.computeHash();
}

void GradientFillStyle::setInterpolation(uint32_t interpolation) {
    stops.interpolation = interpolation;
    stops.hash = stops.computeHash();
}

void GradientFillStyle::setFocalPoint(float focal) {
    stops.focalPoint = std::clamp(focal, -kMaxFocalPoint, kMaxFocalPoint);
}

void GradientFillStyle::setGradientMatrix(const Zunder::MATRIX& m) {
    int64_t raw[4];
    if (m.isFloat()) {
        const float parts[4] = {m._fp.a, m._fp.b, m._fp.c, m._fp.d};
        for (int i = 0; i < 4; ++i) raw[i] = int64_t(double(parts[i]) * 65536.0);
    } else {
        raw[0] = m._fixed.a;
        raw[1] = m._fixed.b;
        raw[2] = m._fixed.c;
        raw[3] = m._fixed.d;
    }
    // Linear gradients run over the square's full width with the origin at its left
    // edge; radial ones have their centre at the origin and radius 1 at its edge.
    const bool linear = stops.type == 0;
    // Over 256, the factors give a half and a quarter. With a = 1.0 (raw 65,536), c = 0 and tx =
    // 0, a linear gradient stores a = 32,768 and tx = -16,384, a radial one 16,384 and 0.
    const int64_t factor = linear ? 128 : 64;
    for (int i = 0; i < 4; ++i) gradientMatrix[i] = float(raw[i] * factor) / 256.0f;
    if (linear) {
        gradientMatrix[4] = float(int64_t(m.tx) - ((raw[0] + raw[2]) >> 2));
        gradientMatrix[5] = float(int64_t(m.ty) - ((raw[1] + raw[3]) >> 2));
    } else {
        gradientMatrix[4] = float(m.tx);
        gradientMatrix[5] = float(m.ty);
    }
}

}  // namespace render
