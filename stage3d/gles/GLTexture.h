#pragma once
// A 2D Stage3D texture in GL: one GL texture with every mipmap level defined when its
// storage is made, and for a texture with streaming levels n more level textures, level
// texture k holding mip levels k.. as its own levels 0.., so that it can be sampled as
// soon as levels k to the last are present. A level write goes into the texture and into
// every level texture that holds that level.
//
// All GL work runs inside the owner's work scope, except the writes of an upload worker
// that made its own GL context current (`onWorker`).

#include "stage3d/core/TextureCore.h"
#include "stage3d/gles/GLTextureBinding.h"

namespace stage3d {

class GLTexture final : public Texture2DCore, public GLTextureBinding {
public:
    // The owner registers the texture; no GL object exists until `prepareStorage`.
    GLTexture(GLResourceOwner* owner, uint32_t width, uint32_t height, uint32_t format,
              bool optimizeForRenderToTexture, uint32_t streamingLevels);
    ~GLTexture() override;

    void detachContext() override;
    bool isValid() const override { return textureName != 0; }
    bool prepareStorage(bool forRenderTarget, bool onWorker) override;
    bool uploadPixels(const uint8_t* data, int64_t rowBytes, uint32_t dataFormat, int32_t dataWidth,
                      int32_t dataHeight, bool bottomUp, bool onWorker) override;
    bool prepareAsRenderTarget(uint32_t face) override;
    bool finishRenderTarget(uint32_t face) override;

private:
    GLResourceOwner* owner() const { return context ? m_owner : nullptr; }
    void chooseEncoding();
    bool allocateLevels(GLResourceOwner& owner);
    void writeLevel(GLResourceOwner& owner, const uint8_t* pixels, uint32_t dataFormat, uint32_t dataWidth,
                    uint32_t dataHeight, uint32_t levelWidth, uint32_t levelHeight);
    void releaseGLObjects();
};

}  // namespace stage3d
