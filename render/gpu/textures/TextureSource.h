#pragma once
// What a fill binds its texture through: a gradient ramp, a bitmap's texture or a
// video frame. The source makes or refreshes its GL texture on `bind`, so a fill never
// sees a texture that is out of date.

#include <cstdint>

namespace render {

class GLDrawContext;

// Description flags of a texture source, as the fill set-up reads them.
enum TextureDescriptionBit : uint32_t {
    kTextureRedBlueSwapped = 1u << 0,
    kTextureTranslucent = 1u << 2,
    kTextureOpaqueYUV = 1u << 3,
    kTextureYUVWithAlpha = 1u << 4,
    kTextureMipmapped = 1u << 5,
    kTextureContentSmaller = 1u << 6,
    kTextureBT709 = 1u << 7,
    kTextureSMPTE240M = 1u << 8,
    kTextureFCC = 1u << 9,
    kTextureFullRangeYUV = 1u << 10,
};

// Filters a source is bound with: 1 or 2 linear, 3 nearest.
enum TextureFilterChoice : int32_t { kFilterLinearDefault = 1, kFilterLinear = 2, kFilterNearest = 3 };

class TextureSource {
public:
    virtual ~TextureSource() = default;
    virtual bool bind(GLDrawContext* context, uint32_t unit, int32_t lodBias, int32_t filter) = 0;
    virtual void unbind(GLDrawContext* context, uint32_t unit) = 0;
    // Gives up the GL texture; it is made again on the next bind.
    virtual void release() = 0;
    virtual uint32_t storageWidth() = 0;
    virtual uint32_t storageHeight() = 0;
    virtual uint32_t descriptionFlags(GLDrawContext* context) = 0;
    virtual uint32_t contentWidth() = 0;
    virtual uint32_t contentHeight() = 0;
};

}  // namespace render
