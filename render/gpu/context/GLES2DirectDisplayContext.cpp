/*
 * Presents a CPU-drawn stage through GL. getCanvas hands out the screen texture, callers draw into
 * it, and the base class's present then calls beginPresentedFrame and finishPresentedFrame to
 * clear the drawable, draw any video plane and lay the stage quad on top. initGL gives the texture
 * its storage after the base set-up, and releaseGL drops the GL side while keeping the object. The
 * two presentation steps share `screenBlend`, so they must run in that order.
 */
#include "render/gpu/context/GLES2DirectDisplayContext.h"

#include <algorithm>

#include "render/bitmaps/Canvas.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/IOSBitmapSurface.h"
#include "render/gpu/programs/QuadProgramCache.h"
#include "render/gpu/textures/GLScreenTexture.h"

namespace render {

GLES2DirectDisplayContext::GLES2DirectDisplayContext(DisplayContextView* view, int32_t width, int32_t height,
                                                     int32_t drawableWidth, int32_t drawableHeight)
    : GLES2DisplayContext(view, drawableWidth, drawableHeight),
      screenTexture(std::make_unique<GLScreenTexture>(this, width, height, kScreenTextureFlags)) {}

// By the time the base destructor runs, a virtual call reaches the base releaseGL, so this class's
// version has to be called here. The texture goes while the GL context still exists, since the
// base destroys it.
GLES2DirectDisplayContext::~GLES2DirectDisplayContext() {
    releaseGL();
    screenTexture.reset();
}

// The context keeps ownership. A resize that replaces the texture leaves earlier pointers
// dangling, so ask again after one.
Canvas* GLES2DirectDisplayContext::getCanvas() {
    return screenTexture.get();
}

bool GLES2DirectDisplayContext::initGL() {
    if (!GLES2DisplayContext::initGL()) return false;
    return screenTexture && screenTexture->realize();
}

bool GLES2DirectDisplayContext::resize(int32_t width, int32_t height, int32_t newDrawableWidth,
                                       int32_t newDrawableHeight) {
    if (!reconfigure(newDrawableWidth, newDrawableHeight)) return false;
    if (!screenTexture) return false;
    if (screenTexture->width.get() != width || screenTexture->height.get() != height || recreatePending) {
        // The flags are read before the reset because the old texture is gone after it. Destroying
        // it first also means two stage-sized textures don't exist at once.
        const uint32_t flags = screenTexture->flags | IOSBitmapSurface::kExternalPixels;
        screenTexture.reset();
        screenTexture = std::make_unique<GLScreenTexture>(this, width, height, flags);
        screenTexture->realize();
    }
    return true;
}

std::unique_ptr<Canvas> GLES2DirectDisplayContext::createBitmapSurface(int32_t width, int32_t height,
                                                                       uint32_t kind, uint32_t flags) {
    // A request with this flag is served by createVideoTexture in the base class instead.
    if (flags & kVideoSurface) return nullptr;
    return memoryBitmapSurface(width, height, kind, flags);
}

void GLES2DirectDisplayContext::releaseGL() {
    if (screenTexture && glContext) screenTexture->releaseTexture();
    GLES2DisplayContext::releaseGL();
}

int32_t GLES2DirectDisplayContext::screenProgramKind() const {
    if (!screenTexture || screenTexture->uploadFormat == GLCanvasTexture::kGLBGRA) return 0;
    const uint32_t kind = screenTexture->kind.get();
    return kind == Canvas::kOpaque32 || kind == Canvas::kAlpha32 ? 1 : 0;
}

void GLES2DirectDisplayContext::beginPresentedFrame() {
    const Zunder::SRECT whole{0, drawableWidth, 0, drawableHeight};
    setViewport(whole, 1.0f);
    clear();
    // The screen is blended over the planes only when they drew anything.
    screenBlend = false;
    if (videoPlanesSet && drawPlanes()) screenBlend = true;
}

void GLES2DirectDisplayContext::finishPresentedFrame() {
    if (!screenTexture || !screenTexture->texture) return;
    Zunder::SRECT source, dest;
    getContentRects(&source, &dest, nullptr, nullptr);
    const Zunder::SRECT whole{0, drawableWidth, 0, drawableHeight};
    setViewport(whole, 1.0f);
    if (source.xmax <= source.xmin || source.ymax <= source.ymin) return;
    const float proj[4] = {2.0f / float(drawableWidth), -2.0f / float(drawableHeight), -1.0f, 1.0f};
    // Coordinates are divided by the allocated size, which may exceed the stage: a source edge at
    // 550 in an allocation 1024 wide gives about 0.537, not 1.
    const float uScale = 1.0f / float(screenTexture->allocWidth);
    const float vScale = 1.0f / float(screenTexture->allocHeight);
    QuadVertex quad[4];
    makeQuad(quad, float(dest.xmin), float(dest.ymin), float(dest.xmax), float(dest.ymax),
             float(source.xmin) * uScale, float(source.ymin) * vScale, float(source.xmax) * uScale,
             float(source.ymax) * vScale);
    screenTexture->bindTexture(GL_TEXTURE_2D, 0, 0, 0);
    gl().glBindBuffer(GL_ARRAY_BUFFER, 0);
    // A Stage3D plane that presents has its picture in the drawable already.
    const bool overPlanes = screenBlend || stage3DPresents;
    quadPrograms().drawQuad(proj, quad, nullptr, overPlanes ? 1u : 0u, screenProgramKind(), 0);
}

}  // namespace render
