#pragma once
// The buffered stage plane of a GL display context: its ring holds `GLVideoFrameBuffer`s
// (entry i of `frames` is the buffer the ring holds at slot i, owned here), and the
// plane's texture is the current frame's. Rectangles are clipped to the visible area.
// Nothing is drawn over the frame here; the stage video plane draws its pictures there.

#include <cstdint>
#include <memory>

#include "render/gpu/video/BufferedVideoPlane.h"
#include "render/gpu/video/GLVideoFrameBuffer.h"

namespace render {

class GLES2DisplayContext;

class GLVideoPlaneBase : public BufferedVideoPlane {
public:
    explicit GLVideoPlaneBase(GLES2DisplayContext* displayContext);
    ~GLVideoPlaneBase() override;

    uint32_t getPlaneFlags(const Zunder::SRECT*, const Zunder::SRECT*, bool) override {
        return kClipToVisibleArea;
    }
    void onRectsChanged() override {}
    bool stageDrawnByGPU() override;
    // What the frame's quad calls once drawn, with the plane's landing rectangle.
    virtual void drawSinkFrame(const Zunder::SRECT& destRect) {}

    // The frame becomes current; answers false whatever the ring answered.
    bool selectBuffer(VideoFrameBuffer* buffer) override;
    // The current frame, null without one.
    PlaneTexture* getTexture() override { return currentFrame(); }
    GLVideoFrameBuffer* currentFrame() const;
    GLVideoFrameBuffer* frame(int32_t index) const { return frames[index].get(); }
    int32_t currentVideoWidth() const;
    int32_t currentVideoHeight() const;

    // Every frame of the ring deletes its textures.
    void releaseFrames();

    GLES2DisplayContext* const displayContext;

protected:
    VideoFrameBuffer* createBuffer(int32_t index, int32_t width, int32_t height) override;
    void destroyBuffer(int32_t index) override { frames[index].reset(); }

private:
    std::unique_ptr<GLVideoFrameBuffer> frames[kMostBuffers];
};

}  // namespace render
