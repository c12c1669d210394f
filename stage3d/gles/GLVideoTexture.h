#pragma once
// A video Stage3D texture in GL. Its frame source is one GL texture of its own, made
// before the first frame: the video side hands each frame's pixels in (`takePicture`,
// kept as a copy and marked dirty), and the next draw that samples the texture latches
// the copy into that GL texture and binds it. A texture whose video core's `width` is
// 0 (no source attached) hands no name to draws. It is never a render target.
//
// The frame lock of the video core guards the copy and the frame state: the video side
// writes under it, the draw's latch reads under it. GL work that needs the frame lock
// enters its GL scope (the display's GPU lock) first, as a draw does before it latches,
// so the two locks are always taken in that order.

#include <vector>

#include "stage3d/core/TextureCore.h"
#include "stage3d/gles/GLTextureBinding.h"

namespace stage3d {

class GLVideoTexture : public VideoTextureCore, public GLTextureBinding {
public:
    explicit GLVideoTexture(GLResourceOwner* owner);
    ~GLVideoTexture() override;

    void detachContext() override;
    // A valid format, a frame source and a frame in it (latched or waiting).
    bool isValid() const override;
    bool setVideoSize(uint32_t w, uint32_t h) override;
    bool createFrameSource() override;
    void destroyFrameSource() override;
    bool takePicture(const uint8_t* pixels, int64_t rowBytes, int32_t width, int32_t height) override;
    // `changed` (a bool) is set when a new frame is written into the frame source.
    uint32_t latchFrame(void* changed) override;
    void markFrameDirty() override { m_frameDirty = true; }
    bool hasFrame() const override { return m_frameName != 0 && m_frameLatched; }
    void updateSamplerName(uint32_t sampler) override;
    bool prepareAsRenderTarget(uint32_t) override { return false; }
    bool finishRenderTarget(uint32_t) override { return false; }

    uint32_t frameName() const { return m_frameName; }
    bool frameDirty() const { return m_frameDirty; }

private:
    GLResourceOwner* owner() const { return context ? m_owner : nullptr; }
    void releaseGL();
    void deleteFrameName();

    uint32_t m_frameName = 0;
    bool m_frameDirty = true;
    bool m_frameLatched = false;
    // The last frame delivered, in GL's RGBA byte order, tightly packed.
    std::vector<uint8_t> m_picture;
    uint32_t m_pictureWidth = 0;
    uint32_t m_pictureHeight = 0;
};

}  // namespace stage3d
