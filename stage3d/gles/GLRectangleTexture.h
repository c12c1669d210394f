#pragma once
// A rectangle Stage3D texture in GL: one level of any size, clamped and linearly
// filtered, written whole by each upload (cropped or padded to its size). It takes no
// compressed data.

#include "stage3d/core/TextureCore.h"
#include "stage3d/gles/GLTextureBinding.h"

namespace stage3d {

class GLRectangleTexture final : public RectangleTextureCore, public GLTextureBinding {
public:
    GLRectangleTexture(GLResourceOwner* owner, uint32_t width, uint32_t height, uint32_t format,
                       bool optimizeForRenderToTexture);
    ~GLRectangleTexture() override;

    void detachContext() override;
    bool isValid() const override { return textureName != 0; }
    bool prepareStorage(bool forRenderTarget, bool onWorker) override;
    bool uploadPixels(const uint8_t* data, int64_t rowBytes, uint32_t dataFormat, int32_t dataWidth,
                      int32_t dataHeight, bool bottomUp, bool onWorker) override;
    bool prepareAsRenderTarget(uint32_t) override { return true; }
    bool finishRenderTarget(uint32_t) override { return true; }

private:
    GLResourceOwner* owner() const { return context ? m_owner : nullptr; }
    bool allocate(GLResourceOwner& owner);
    void writeLevel(GLResourceOwner& owner, const uint8_t* pixels, uint32_t dataWidth, uint32_t dataHeight);
    void releaseGLObjects();
};

}  // namespace stage3d
