#pragma once
// What a bitmap's cache items ask of image decoding when its pixels must come back:
// decode the bitmap's source now, or build a half-size level from the levels above
// it. The decoding code implements it; a bitmap without a decoder cannot rebuild.

#include <cstdint>

namespace render {

class SBitmapCore;

class BitmapDecodeService {
public:
    virtual void decodeNow(SBitmapCore& bitmap) = 0;
    virtual void buildMipLevel(SBitmapCore& level) = 0;
    // Rebuilds a rectangle of a level that has pixels from the level above it.
    virtual void rebuildMipRect(SBitmapCore& level, int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;

protected:
    ~BitmapDecodeService() = default;
};

}  // namespace render
