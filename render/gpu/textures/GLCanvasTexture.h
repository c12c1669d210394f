#pragma once
// A canvas whose pixels end up in a GL texture. The rasterizer (or a bitmap context)
// writes the locked rectangle in CPU memory, and the last unlock uploads exactly that
// rectangle. Between the first lock and the last unlock the locked rectangle lives in
// `staging`, and the base address is set so that canvas coordinates address it
// directly; outside a lock the canvas has no base address.
//
// Storage is rounded up (to powers of two first where the driver needs them, then to
// multiples of 32), so the texture may be larger than the canvas; `texCoordMode` tells
// samplers which. Sizes are checked against the GL context's largest surface before
// anything is allocated. The filter last set on the texture is cached, so rebinding
// with the same quality sets no parameter.
//
// Released with its GL context (or by `releaseTexture`) the texture reads as 0 x 0, and
// its restore makes nothing: its owner creates it again.

#include <cstddef>
#include <cstdint>

#include "render/gpu/context/GLFunctions.h"
#include "render/gpu/context/GpuResource.h"
#include "render/gpu/context/IOSBitmapSurface.h"
#include "render/gpu/textures/GpuTextureSource.h"

namespace render {

class GLES2DisplayContext;

class GLCanvasTexture : public IOSBitmapTexture, public GpuResource, public GpuTextureSource {
public:
    // Creation flags (the canvas flag word).
    static constexpr uint32_t kStore4444 = 0x08;
    static constexpr uint32_t kNoCpuPixels = 0x10;
    // In the GPU mode the render interface makes the texture storage itself.
    static constexpr uint32_t kStorageByRenderInterface = 0x800;
    static constexpr uint32_t kDrawsIntoItself = 0x2000;
    static constexpr uint32_t kDrawsThroughTarget = 0x4000;
    static constexpr uint32_t kGLBGRA = 0x80E1;

    GLCanvasTexture(GLES2DisplayContext* displayContext, int32_t width, int32_t height, uint32_t flags);
    ~GLCanvasTexture() override;

    // Creates the texture; true at once for a canvas without area.
    virtual bool realize();
    // Deletes the texture and empties the canvas to 0 x 0.
    virtual void releaseTexture();

    // Resource.
    void release() override { releaseTexture(); }
    bool restore() override { return realize(); }
    uint64_t gpuByteSize() override { return uint64_t(allocWidth) * allocHeight * 4; }

    // Texture source.
    bool bindTexture(uint32_t target, uint32_t unit, uint32_t mode, int32_t quality) override;
    void unbindTexture(uint32_t target, uint32_t unit) override;
    void dropTexture(bool keep) override;
    uint32_t allocatedWidth() override { return allocWidth; }
    uint32_t allocatedHeight() override { return allocHeight; }
    uint32_t texCoordMode() override;
    int32_t textureWidth() override { return width.get(); }
    int32_t textureHeight() override { return height.get(); }

    // Canvas.
    bool hasPixels() override;
    bool lockPixels() override { return mapPixels(); }
    void unlockPixels(uint32_t unlockFlags) override { flushPixels(unlockFlags & kUnchanged); }

    bool inGPUMode() const;

    GLES2DisplayContext* const displayContext;
    GLuint texture = 0;
    uint32_t allocWidth = 0;
    uint32_t allocHeight = 0;
    uint32_t uploadFormat = GL_RGBA;
    uint32_t filter = GL_NEAREST;
    uint8_t* staging = nullptr;

protected:
    // First lock: maps the locked rectangle into `staging`.
    virtual bool mapPixels();
    // Last unlock: uploads the locked rectangle unless `discard`, then frees `staging`.
    virtual void flushPixels(bool discard);
    const GLFunctions& gl() const;
    // Points the base address at `pixels` for the locked rectangle packed with
    // `stride` bytes a row.
    void addressLockedRect(uint8_t* pixels, int32_t stride);
    void clearPixelAddresses();
    void freeStaging();
};

}  // namespace render
