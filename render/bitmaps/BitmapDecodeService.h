#pragma once
// What a bitmap's cache items ask of image decoding when its pixels must come back:
// decode the bitmap's source now, or build a half-size level from the levels above
// it. The decoding code implements it; a bitmap without a decoder cannot rebuild.

namespace render {

class SBitmapCore;

class BitmapDecodeService {
public:
    virtual void decodeNow(SBitmapCore& bitmap) = 0;
    virtual void buildMipLevel(SBitmapCore& level) = 0;

protected:
    ~BitmapDecodeService() = default;
};

}  // namespace render
