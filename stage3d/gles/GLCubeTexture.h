#pragma once
// A cube Stage3D texture in GL: one cube map with every level of every face defined
// when its storage is made (and, with streaming levels, level textures that each hold the
// whole chain). A cube larger than the device allows is kept at a reduced edge,
// `sizeShift` halvings smaller: uncompressed levels are halved on the way in, the
// compressed levels finer than the stored chain are dropped, and the levels past the
// stored chain's 1 x 1 level feed that level, the finest one present winning.
//
// Every GL operation opens the owner's work scope, on upload workers too.

#include "stage3d/core/TextureCore.h"
#include "stage3d/gles/GLTextureBinding.h"

namespace stage3d {

class GLLevelPixels;

class GLCubeTexture final : public CubeTextureCore, public GLTextureBinding {
public:
    GLCubeTexture(GLResourceOwner* owner, uint32_t size, uint32_t format, bool optimizeForRenderToTexture,
                  uint32_t streamingLevels);
    ~GLCubeTexture() override;

    void detachContext() override;
    bool isValid() const override { return textureName != 0; }
    bool prepareStorage(bool forRenderTarget, bool onWorker) override;
    bool uploadPixels(const uint8_t* data, int64_t rowBytes, uint32_t dataFormat, int32_t dataWidth,
                      int32_t dataHeight, bool bottomUp, bool onWorker) override;
    uint32_t size() const override { return width << sizeShift; }
    bool prepareAsRenderTarget(uint32_t face) override;
    bool finishRenderTarget(uint32_t face) override;

    uint32_t sizeShift = 0;

private:
    GLResourceOwner* owner() const { return context ? m_owner : nullptr; }
    bool allocateFaces(GLResourceOwner& owner);
    bool writeBeyondReducedChain(GLResourceOwner& owner, GLLevelPixels& pixels, uint32_t edge,
                                 uint32_t maxLevel, uint32_t bytesPerPixel);
    void finishLevelWrite(GLResourceOwner& owner, uint32_t maxLevel);
    void releaseGLObjects();
};

}  // namespace stage3d
