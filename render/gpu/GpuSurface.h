#pragma once
// What bitmaps ask of the GPU renderer's texture objects and of the render interface
// that makes them. The GPU renderer implements both; until it exists no bitmap has a
// texture, and these are only called when one does.

#include <cstdint>

namespace render {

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

protected:
    ~GpuSurface() = default;
};

class GPURenderInterface {
public:
    // The bitmap goes away or no longer draws through this interface.
    virtual void bitmapLeaves(SBitmapCore* bitmap) = 0;

protected:
    ~GPURenderInterface() = default;
};

}  // namespace render
