#pragma once
// Perspective-mapped bitmap fills (colour kind 6): a bitmap, or the frame source of a
// bitmap of format 6, read through the projection of PerspectiveSampler. Device pixel
// (x, row) is projected at (x + offsetX, row + offsetY). A clipped fill holds its
// coordinates inside the bitmap, so the edge texels extend; any other repeats it.
// 32-bit bitmaps are read point-sampled or, when smoothing is chosen, bilinear; 5-5-5,
// palette and frame-source bitmaps are point-sampled only.
//
// whileHeld: a prepared fill holds the bitmap's bits locked and one holder of its
// handle until it is released; a bitmap whose pixels cannot be had prepares the colour
// as transparent black instead.

#include <cstdint>

#include "base/geom/ColorTransform.h"
#include "render/soft/raster/RGBI.h"

namespace render {

class FrameSource;
class RColor;
class RasterContext;
class SBitmapCore;
struct ColorTransformTable;
struct SBitmapCoreHandle;

struct PerspectiveBitmapFillData {
    // The mode and sampling codes of bitmap fills (BitmapFillData::Mode and Sampling).
    uint16_t mode;
    uint8_t sampling;
    SBitmapCore* bitmap;
    SBitmapCoreHandle* handle;
    Zunder::ColorTransform colorTransform;
    ColorTransformTable* transformTable;
    RColor* owner;
    SBitmapCore* source;
    FrameSource* frameSource;
    RasterContext* rasterContext;
    // Device pixels to bitmap 16.16: three rows of (x, y, 1) coefficients and a pad.
    float projection[3][4];
    int32_t offsetX, offsetY;

    bool clipped() const;
    bool smoothing() const;
};

// The paint functions of perspective fills. The plain fetch writes the fill's pixels
// over the run, the blending one lays them over it or blends them with the colour's
// blend mode; spans are at most 256 pixels except for the run painter's.
void fetchPerspective(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run);
void fetchPerspectiveBlended(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run);
void paintPerspective(RColor* colour, int32_t xStart, int32_t xEnd, int flags);
void perspectivePixel(RColor* colour, int32_t x);

}  // namespace render
