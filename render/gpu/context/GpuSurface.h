#pragma once
// What bitmaps ask of the GPU renderer's texture objects and of the render interface
// that makes them. The GPU renderer implements both; until it exists no bitmap has a
// texture, and these are only called when one does.

#include <cstdint>

namespace render {

class BitmapCache;
class BitmapDecodeService;
class SBitmapCore;
class GPURenderInterface;

class GpuSurface {
public:
    // Frees the texture object itself.
    virtual void destroy() = 0;
    // Drops the texture's copy of the pixels held for `renderInterface`.
    virtual void releaseFor(GPURenderInterface* renderInterface, int32_t flag) = 0;
    // The pixels are about to change in place.
    virtual void willModify(GPURenderInterface* renderInterface) = 0;
    // Gives back the GPU memory, keeping the object.
    virtual void releaseMemory(GPURenderInterface* renderInterface, int32_t flag) = 0;
    virtual int32_t query(int32_t a, int32_t b) = 0;
    // Bit 0: the texture can take changed pixels without being made again.
    virtual uint32_t canUpdateInPlace(GPURenderInterface* renderInterface) = 0;
    virtual void discard(GPURenderInterface* renderInterface) = 0;
    // The texture holds the bitmap's current pixels.
    virtual bool isCurrent() = 0;
    virtual bool create(int32_t width, int32_t height) = 0;
    virtual bool upload(GPURenderInterface* renderInterface, int32_t x, int32_t y, int32_t width,
                        int32_t height, const uint8_t* pixels, int32_t rowBytes, int32_t textureFormat,
                        const uint32_t* palette) = 0;
    virtual bool bind(GPURenderInterface* renderInterface, int32_t a, int32_t b) = 0;

protected:
    ~GpuSurface() = default;
};

class GPURenderInterface {
public:
    // The bitmap goes away or no longer draws through this interface.
    virtual void bitmapLeaves(SBitmapCore* bitmap) = 0;
    virtual void registerBitmap(SBitmapCore* bitmap) = 0;
    virtual GpuSurface* makeTexture(SBitmapCore* bitmap) = 0;
    virtual uint32_t textureFlagsForFormat(int32_t textureFormat) = 0;
    // The cache and the decoding of the player this interface draws for.
    virtual BitmapCache* bitmapCache() = 0;
    virtual BitmapDecodeService* bitmapDecoder() = 0;

protected:
    ~GPURenderInterface() = default;
};

}  // namespace render
