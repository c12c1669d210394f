/*
 * Gives the GPU mode its stage surface, its bitmap surfaces and the drawing context that renders
 * frames. The stage surface exists from construction, while the drawing context waits for the
 * first request and needs a GL context. Both keep a pointer to this object, so teardown drops them
 * before the base class goes away.
 */
#include "render/gpu/context/GLES2GPUDisplayContext.h"

#include "render/bitmaps/Canvas.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLRenderTarget.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/textures/GLDrawTargetTexture.h"

namespace render {

GLES2GPUDisplayContext::GLES2GPUDisplayContext(DisplayContextView* view, int32_t width, int32_t height,
                                               int32_t drawableWidth, int32_t drawableHeight)
    : GLES2DisplayContext(view, drawableWidth, drawableHeight),
      stageTarget(std::make_unique<GLDrawTargetTexture>(this, width, height, kStageSurfaceFlags)) {}

// The call reaches this class's `releaseGL`; once the base destructor runs, virtual calls no
// longer arrive here.
GLES2GPUDisplayContext::~GLES2GPUDisplayContext() {
    releaseGL();
    stageTarget.reset();
}

Canvas* GLES2GPUDisplayContext::getCanvas() {
    return stageTarget.get();
}

bool GLES2GPUDisplayContext::resize(int32_t width, int32_t height, int32_t newDrawableWidth,
                                    int32_t newDrawableHeight) {
    if (recreatePending) return false;
    if (!reconfigure(newDrawableWidth, newDrawableHeight)) return false;
    if (!stageTarget) return false;
    // The drawable is already reconfigured here, so a window change at an unchanged stage size
    // keeps the surface and pointers from `getCanvas`.
    if (stageTarget->width.get() == width && stageTarget->height.get() == height) return true;
    const uint32_t flags = stageTarget->flags;
    stageTarget.reset();
    stageTarget = std::make_unique<GLDrawTargetTexture>(this, width, height, flags);
    stageTarget->realize();
    return true;
}

GLDrawContext* GLES2GPUDisplayContext::gpuRenderInterface() {
    if (drawContext) return drawContext.get();
    if (!glContext) return nullptr;
    // Held locally until `initialize` succeeds, so a failed attempt is destroyed and `drawContext`
    // stays null.
    auto made = std::make_unique<GLDrawContext>(glContext, this);
    if (!made->initialize()) return nullptr;
    drawContext = std::move(made);
    return drawContext.get();
}

std::unique_ptr<Canvas> GLES2GPUDisplayContext::createBitmapSurface(int32_t width, int32_t height,
                                                                    uint32_t kind, uint32_t flags) {
    if (flags & kVideoSurface) return nullptr;
    if (!glContext) return nullptr;
    if (!(flags & Canvas::kMemoryBacked)) {
        if (!makeCurrent()) return nullptr;
        GLint largest = 0;
        gl().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        if (width > largest || height > largest) return nullptr;
        uint32_t textureFlags = flags;
        if (glContext->rendererOption5) textureFlags |= GLCanvasTexture::kStore4444;
        auto texture = std::make_unique<GLDrawTargetTexture>(this, width, height, textureFlags);
        if (texture->realize()) return texture;
        texture.reset();
        // `memoryBitmapSurface` answers null without this flag, so the fallback must add it.
        flags |= Canvas::kMemoryBacked;
    }
    return memoryBitmapSurface(width, height, kind, flags);
}

void GLES2GPUDisplayContext::forgetDrawingState() {
    GLES2DisplayContext::forgetDrawingState();
    if (drawContext) drawContext->resetState();
}

void GLES2GPUDisplayContext::composeRegion() {
    if (!videoPlanesSet || !drawContext) return;
    // Pending clears must land before the planes, or they would later erase them.
    drawContext->flushClears();
    if (GLRenderTarget* target = getOffscreenTarget()) target->noteDrawn(nullptr);
    // The edges go in as x pair, then y pair: an 800 by 600 drawable gives {0, 800, 0, 600}.
    setViewport(Zunder::SRECT{0, drawableWidth, 0, drawableHeight}, 1.0f);
    drawPlanes();
    forgetDrawingState();
}

void GLES2GPUDisplayContext::releaseGL() {
    {
        DisplayGPULockScope lock(gpuLock, GpuLockOperation::Configuration, nullptr);
        if (glContext && makeCurrent()) {
            if (stageTarget) stageTarget->releaseTexture();
            if (drawContext) drawContext->releaseGLResources();
        }
        // Dropped even when the context could not be made current; the stage surface object stays,
        // losing only its texture.
        drawContext.reset();
    }
    GLES2DisplayContext::releaseGL();
}

}  // namespace render
