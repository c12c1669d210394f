#pragma once
// What a GL Context3D draws into. The back buffer's target is the plane's part of the
// platform framebuffer, sized and bound through the surface; a render-to-texture target
// is a framebuffer object with a colour texture of its own, optionally a multisampled
// colour buffer per output (resolved into the attached texture when it is detached) and
// depth and stencil buffers, to which the script's textures are attached as colour
// outputs 0 to 3. The back buffer's target also reads pixels back.
//
// Allocated against current size: a target allocated for a size may draw a smaller one
// (`ensureCapacity`); `width` and `height` are what is drawn now.
//
// Every operation runs inside a scope its caller opened on the main thread.

#include <cstdint>

#include "stage3d/core/Context3DCore.h"

namespace render {
class Stage3DSurface;
}

namespace stage3d {

class GLResourceOwner;
class GLTextureBinding;
class TextureCore;

class GLRenderTarget final : public RenderTarget3D {
public:
    GLRenderTarget(GLResourceOwner* context, render::Stage3DSurface* surface, bool isBackBuffer);
    ~GLRenderTarget() override;

    // ---- the core's pool
    bool matches(const RenderTargetConfig& config, uint32_t format,
                 bool optimizeForRenderToTexture) const override;
    bool configure(const RenderTargetConfig& config, uint32_t format,
                   bool optimizeForRenderToTexture) override;
    void attach(uint32_t colorIndex, TextureCore* texture, uint32_t surfaceSelector) override;
    void detach(uint32_t colorIndex) override;

    bool isSameConfiguration(uint32_t width, uint32_t height, uint32_t antiAlias, bool depthAndStencil,
                             uint32_t format, bool optimizeForRenderToTexture, uint32_t* outWidth,
                             uint32_t* outHeight) const;
    bool configure(uint32_t width, uint32_t height, uint32_t antiAlias, bool depthAndStencil, uint32_t format,
                   bool optimizeForRenderToTexture, bool platform);
    bool bindForDrawing();
    void setReadRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void setReadOffset(uint32_t x, uint32_t y);
    bool attachTexture(TextureCore* texture, uint32_t face);
    void detachTexture(TextureCore* texture, uint32_t face);
    bool attachTextureAt(TextureCore* texture, uint32_t face, uint32_t output);
    void detachTextureAt(TextureCore* texture, uint32_t face, uint32_t output);
    void releaseGLObjects();
    void restoreDefaultFramebuffer();
    bool ensureCapacity(uint32_t width, uint32_t height, uint32_t antiAlias, bool depthAndStencil,
                        uint32_t format, bool platform);
    bool create(uint32_t width, uint32_t height, uint32_t antiAlias, bool depthAndStencil, uint32_t format,
                bool optimizeForRenderToTexture, bool platform);
    // Copies the back buffer's read rectangle into `pixels` (rows `rowBytes` apart, GL's
    // bottom row last); with `opaque` every copied pixel gets alpha 0xFF.
    void readPixels(uint8_t* pixels, uint32_t dstWidth, uint32_t dstHeight, uint32_t rowBytes, bool opaque);
    bool isSingleSampled() const { return !multisampled; }
    void getSize(uint32_t* outWidth, uint32_t* outHeight) const;

    uint8_t depthStencilReady = 0;
    uint32_t framebuffer = 0;
    uint32_t colorTextures[2] = {};
    uint32_t msaaColor[4] = {};
    uint32_t stencilBuffer = 0;
    uint32_t depthBuffer = 0;
    uint32_t depthStencilBuffer = 0;
    int32_t currentColorTexture = 0;
    uint8_t multisampled = 0;
    uint32_t samples = 0;
    uint32_t width = 0, height = 0, antiAlias = 0;
    uint8_t depthAndStencil = 0;
    uint8_t optimizeForRenderToTexture = 0;
    uint8_t platformMode = 0;
    uint32_t readX = 0, readY = 0, readWidth = 0, readHeight = 0;
    uint32_t readOffsetX = 0, readOffsetY = 0;
    uint32_t allocatedWidth = 0, allocatedHeight = 0, allocatedAntiAlias = 0;
    uint8_t allocatedDepthAndStencil = 0;
    uint32_t format = 0;
    GLTextureBinding* attached[4] = {};
    uint32_t attachedFaces[4] = {};
    uint32_t drawBuffers[4];
    uint8_t drawBuffersDirty = 1;
    render::Stage3DSurface* const surface;
    GLResourceOwner* const context;
    const uint8_t isBackBuffer;

private:
    bool createTextureTarget(uint32_t width, uint32_t height, uint32_t antiAlias, bool depthAndStencil,
                             uint32_t format);
    void addMultisampledColor(uint32_t wanted, uint32_t width, uint32_t height);
    bool addDepthAndStencil(uint32_t width, uint32_t height);
    void bindFramebufferCached();
    void resolveInto(uint32_t name, uint32_t textureTarget, uint32_t output);
    void finishDetach(GLTextureBinding* binding, uint32_t face, uint32_t output);
    bool readBlock(uint8_t* block, int32_t x, int32_t y, uint32_t w, uint32_t h, bool& swapped);
};

}  // namespace stage3d
