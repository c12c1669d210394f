#pragma once
// Bitmap fills (colour kind 1). A run of a scan line walks the sampled bitmap in 16.16
// fixed point: device pixel (x, row) maps through the fill's inverse to (u, v), and each
// pixel to the right adds (stepA, stepB). Column u >> 16, row v >> 16 as a signed
// 16-bit value.
//
// The walk cuts every run into chunks that the samplers read without bounds checks:
// - chunkStaysInside: every position a sampler is handed lies inside the bitmap, with
//   0 <= u < wrapPeriod(width) and 0 <= v < wrapPeriod(height) in a repeating fill (a
//   falling walk may sit at the period itself, the last column), and inside the
//   interior of the bitmap in a clipped one. The period is (min(size, 32766) << 16) - 1,
//   so no column or row beyond 32766 is addressed.
// - Clipped fills produce the pixels outside the interior one at a time through the
//   bitmap's clamped reads, so their edge pixels extend; repeating fills wrap.
// - Smoothed samplers read the pixel right of and below a position too: the one after
//   the last column is column 0 of the row, the one after the last row is row 0. A
//   clipped interior leaves room for both.
// The owning colour's blendMode is the samplers' transparency flag (not 0: the fill's
// alpha is kept; 0: direct 32-bit writes force alpha to 255).

#include <cstdint>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "render/soft/raster/RGBI.h"

namespace render {

class RColor;
class RasterContext;
class SBitmapCore;
struct BitmapFillData;
struct ColorTransformTable;
struct SBitmapCoreHandle;

struct BitmapPosition {
    int32_t u = 0;
    int32_t v = 0;
};

// count pixels from `position`, which is left advanced by count steps. A direct sampler
// writes target pixels of its format at `out`.
using BitmapSampler = void (*)(const BitmapFillData& fill, BitmapPosition& position, int32_t count,
                               RGBI* out);
using DirectSampler = void (*)(const BitmapFillData& fill, BitmapPosition& position, int32_t count,
                               uint8_t* out);

// The largest position a walk keeps inside a bitmap side: the wrap period.
inline int32_t wrapPeriod(int32_t size) {
    return int32_t(((uint32_t(size < 32766 ? size : 32766)) << 16) - 1);
}

struct BitmapFillData {
    enum Mode : uint16_t { kClipped = 1, kNotSmoothed = 2, kBitmapFillCode = 64 };
    enum Sampling : uint8_t { kSmoothing = 1, kHighQuality = 2, kAreaSampling = 4 };

    static uint16_t modeOf(bool clipped, bool smoothed) {
        return uint16_t((clipped ? kClipped : 0) | (smoothed ? 0 : kNotSmoothed) | kBitmapFillCode);
    }

    uint16_t mode;
    uint8_t sampling;
    uint8_t mipLevel;
    SBitmapCore* bitmap;
    Zunder::MATRIX matrix;
    // Device pixels to bitmap pixels, every coefficient 16.16 in fixed form; the shape
    // code writes it before preparation.
    Zunder::MATRIX inverse;
    // The inverse the walk uses: fixed form, halved once per mip level.
    Zunder::MATRIX sampledInverse;
    // A holder of the sampled bitmap's handle while prepared; null when it has none.
    SBitmapCoreHandle* handle;
    Zunder::ColorTransform colorTransform;
    ColorTransformTable* transformTable;
    BitmapSampler pointSampler;
    DirectSampler directSampler;
    RColor* owner;
    SBitmapCore* source;
    int32_t stepA, stepB;
    int32_t stepC, stepD;
    int32_t originX, originY;
    RasterContext* rasterContext;

    bool clipped() const { return (mode & kClipped) != 0; }
    bool smoothing() const { return (sampling & kSmoothing) != 0; }
    bool highQuality() const { return (sampling & kHighQuality) != 0; }
    bool transparent() const;
};

// The samplers of a source format (SBitmapCore::Format), null where the format has none.
BitmapSampler pointSamplerFor(int32_t format);
BitmapSampler smoothedSamplerFor(int32_t format);
DirectSampler directSamplerFor(int32_t targetFormat, int32_t format);
DirectSampler directSmoothedSamplerFor(int32_t targetFormat, int32_t format);

// The box-filtered minification of a smoothed fill: false when no step exceeds one
// source pixel, so the caller's own sampler is used.
bool sampleBitmapArea(const BitmapFillData& fill, BitmapPosition& position, int32_t count, RGBI* out);

// Where device pixel (x, row) lands in the bitmap: through the sampled inverse, plus the
// origin correction at high quality.
BitmapPosition bitmapPositionOf(const BitmapFillData& fill, int32_t x, int32_t row);

// The paint functions of bitmap fills.
void fetchBitmap(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run);
void fetchBitmapBlended(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run);
void fetchBitmapUnitScale32(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run);
void paintBitmap(RColor* colour, int32_t xStart, int32_t xEnd, int flags);
void bitmapPixel(RColor* colour, int32_t x);

}  // namespace render
