#pragma once
// The display context of the GPU render mode: the display list draws through the
// drawing context (`GLDrawContext`), made on the first ask for the render interface,
// and the canvas it hands out is the stage surface, a render-target texture of the
// stage size whose drawing goes straight into the display frame. Presenting adds
// nothing to the frame the drawing context left.
//
// The stage surface is replaced whenever the stage size changes. A lost GL context
// empties it; while `recreatePending` is set `resize` refuses, and the view builds a
// new display context instead.

#include <cstdint>
#include <memory>

#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/textures/GLCanvasTexture.h"

namespace render {

class GLDrawTargetTexture;

class GLES2GPUDisplayContext final : public GLES2DisplayContext {
public:
    static constexpr uint32_t kStageSurfaceFlags =
        GLCanvasTexture::kDrawsThroughTarget | GLCanvasTexture::kStorageByRenderInterface;

    // `width` x `height` is the stage, the drawable size the GL context's.
    GLES2GPUDisplayContext(DisplayContextView* view, int32_t width, int32_t height, int32_t drawableWidth,
                           int32_t drawableHeight);
    ~GLES2GPUDisplayContext() override;

    Canvas* getCanvas() override;
    uint32_t getRenderKind() override { return kGPURender; }
    // False while a recreation is pending or the drawable cannot be configured; a new
    // stage size replaces the stage surface, which is realized (true even when that
    // fails: the surface then has no pixels).
    bool resize(int32_t width, int32_t height, int32_t drawableWidth, int32_t drawableHeight) override;
    // A texture-backed surface the GPU draws into, up to the driver's largest texture;
    // with kMemoryBacked, or when no texture can be had, a CPU bitmap surface. Null for
    // video surfaces and sizes above the largest texture.
    std::unique_ptr<Canvas> createBitmapSurface(int32_t width, int32_t height, uint32_t kind,
                                                uint32_t flags) override;

    // The drawing context, made and initialised on the first ask; null while it cannot
    // initialise (the next ask tries again).
    GLDrawContext* gpuRenderInterface() override;
    bool hasGPURenderInterface() const { return drawContext != nullptr; }
    GLDrawContext* peekGPURenderInterface() const { return drawContext.get(); }
    GLDrawTargetTexture* stageSurface() const { return stageTarget.get(); }

    void forgetDrawingState() override;
    // With a plane set and the drawing context made: the drawing context's pending
    // clears run, the planes are drawn over the drawable, and the drawing context then
    // sets its GL state again.
    void composeRegion() override;

    // Releases the stage surface's texture and the drawing context with its GL
    // resources, then everything the base holds.
    void releaseGL() override;

protected:
    void beginPresentedFrame() override {}
    void finishPresentedFrame() override {}

private:
    std::unique_ptr<GLDrawTargetTexture> stageTarget;
    std::unique_ptr<GLDrawContext> drawContext;
};

}  // namespace render
