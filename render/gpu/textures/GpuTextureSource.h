#pragma once
// What a canvas whose pixels live in a GL texture offers the renderers that sample it:
// binding it to a texture unit with a filter chosen by quality, unbinding, giving the
// texture up, and its sizes. The storage size may exceed the content size (rounded
// storage); `texCoordMode` says which.

#include <cstdint>

namespace render {

// `texCoordMode` answers: the storage is exactly the content, or larger.
constexpr uint32_t kTexCoordsExact = 4;
constexpr uint32_t kTexCoordsScaled = 0x44;

class GpuTextureSource {
public:
    virtual ~GpuTextureSource() = default;
    // Quality 2 samples linearly, any other nearest. False without a texture.
    virtual bool bindTexture(uint32_t target, uint32_t unit, uint32_t mode, int32_t quality) = 0;
    virtual void unbindTexture(uint32_t target, uint32_t unit) = 0;
    // Gives the texture up unless `keep`.
    virtual void dropTexture(bool keep) = 0;
    virtual uint32_t allocatedWidth() = 0;
    virtual uint32_t allocatedHeight() = 0;
    virtual uint32_t texCoordMode() = 0;
    virtual int32_t textureWidth() = 0;
    virtual int32_t textureHeight() = 0;
};

}  // namespace render
