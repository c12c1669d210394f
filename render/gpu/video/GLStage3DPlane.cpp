/*
 * Lets a Context3D draw straight into part of the display context's drawable and puts the result
 * on screen. attachContext stores the device; from then on a frame runs through makeCurrent, which
 * clears around the viewport if an earlier present left that pending, then the device's own
 * drawing, then present, which adds the stage's content and swaps. The display context's
 * stage3DPresents flag is written by onRectsChanged, setEnabled, unregisterContext and the
 * destructor, and the last writer decides. Once forgetDisplayContext has run, the plane holds
 * neither the display context nor its lock.
 */
#include "render/gpu/video/GLStage3DPlane.h"

#include <algorithm>

#include "base/telemetry/TelemetrySpan.h"
#include "render/bitmaps/Canvas.h"
#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/context/DisplayGPULock.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "stage3d/core/Context3DCore.h"

namespace render {

namespace {

constexpr int32_t kMostSamples = 4;

}  // namespace

// The entry points come from the display context's GL context, which every user of the
// stage view's GL shares.
GLStage3DPlane::GLStage3DPlane(GLES2DisplayContext* displayContext, uint32_t planeKind)
    : VideoPlane(displayContext ? displayContext->getView() : nullptr),
      displayContext(displayContext),
      planeKind(planeKind),
      m_gpuLock(displayContext ? displayContext->gpuLock : nullptr) {
    GLContext* glContext = displayContext ? displayContext->getGLContext() : nullptr;
    if (glContext) m_gl.resolve([glContext](const char* name) { return glContext->procAddress(name); });
    if (planeKind != kStagePlane || !displayContext) return;
    // The count goes up only when no plane was registered. If B replaces A, the count stays 1; A's
    // destructor then finds another plane registered and leaves the count alone, and B's brings it
    // to 0.
    if (!displayContext->stage3DPlane) ++displayContext->stage3DPlaneCount;
    displayContext->stage3DPlane = this;
}

GLStage3DPlane::~GLStage3DPlane() {
    if (!displayContext) return;
    // Cleared whatever the plane's kind, while the registration below is undone only if this plane
    // still holds it.
    displayContext->stage3DPresents = false;
    if (planeKind == kStagePlane && displayContext->stage3DPlane == this) {
        displayContext->stage3DPlane = nullptr;
        --displayContext->stage3DPlaneCount;
    }
}

// Takes the plane off the display context's books while that context can still be reached. With
// the pointer null afterwards, the destructor returns at once and does not lower the count a
// second time.
void GLStage3DPlane::forgetDisplayContext() {
    if (displayContext && displayContext->stage3DPlane == this) {
        displayContext->stage3DPlane = nullptr;
        --displayContext->stage3DPlaneCount;
    }
    displayContext = nullptr;
    m_gpuLock = nullptr;
    disabled = true;
}

void GLStage3DPlane::onRectsChanged() {
    if (!displayContext || !presentsDirectly()) return;
    displayContext->stage3DPresents = destRect.xmax > destRect.xmin && destRect.ymax > destRect.ymin;
}

bool GLStage3DPlane::setFrameSize(int32_t width, int32_t height) {
    frameWidth = width;
    frameHeight = height;
    update(false, true);
    return true;
}

// GL counts rows from the drawable's bottom; the height is the display context's
// canvas's, the drawable's where it has none.
int32_t GLStage3DPlane::viewportY() const {
    if (!displayContext) return 0;
    Canvas* canvas = displayContext->getCanvas();
    const int32_t canvasHeight = canvas ? canvas->height.get() : displayContext->drawableHeight;
    // With a canvas 600 high and viewport.ymax at 450 this gives 150, the distance from the bottom
    // of the drawable to the viewport's lower edge.
    return canvasHeight - viewport.ymax;
}

bool GLStage3DPlane::attachContext(stage3d::Context3DCore* context) {
    if (!displayContext) return false;
    {
        // The inner scope gives the GPU lock back before the device is stored. Until context3D is
        // set usable() is false, so makeCurrent and present refuse to run.
        DisplayGPULockScope lock(m_gpuLock, GpuLockOperation::Presentation, this);
        if (displayContext->makeCurrent()) {
            displayContext->resetGLState();
            displayContext->clearAndDrawPlanes();
        }
    }
    context3D = context;
    return true;
}

void GLStage3DPlane::unregisterContext(stage3d::Context3DCore* context) {
    // A device that has already been replaced may still unregister; it must not detach its
    // successor or stop the successor's presents.
    if (context3D != context) return;
    context3D = nullptr;
    if (displayContext) displayContext->stage3DPresents = false;
}

bool GLStage3DPlane::setEnabled(bool enable, bool depthAndStencil) {
    enabled = enable;
    if (!displayContext) return false;
    // With no device attached there is nothing to compare the setting with, so it counts as a
    // match.
    const bool matches = !context3D || context3D->depthAndStencilMatches(depthAndStencil);
    displayContext->stage3DPresents = matches;
    return matches;
}

bool GLStage3DPlane::setAntialias(int32_t level) {
    if (!displayContext) return false;
    displayContext->stage3DAntialias = level > 0;
    // Level 1 asks for 2 samples and level 2 for 4; level 3 would give 8 and is cut to 4. Limiting
    // the level to 3 first keeps the shift in range for a huge level, and zero or a negative level
    // is passed on unchanged.
    const int32_t samples = level > 0 ? std::min(1 << std::min(level, 3), kMostSamples) : level;
    if (GLContext* glContext = displayContext->getGLContext()) glContext->requestSampleCount(samples);
    return true;
}

void GLStage3DPlane::clearStrip(int32_t x, int32_t y, int32_t width, int32_t height) {
    // A viewport that touches or overhangs an edge of the drawable gives a strip with no area or a
    // negative size, which glScissor would reject with an error.
    if (width <= 0 || height <= 0) return;
    displayContext->getGLContext()->gl().glScissor(x, y, width, height);
    displayContext->clear();
}

// The strips are the drawable outside the viewport: above and below it across the
// whole width, then left and right of it at its height (GL's rows count from the
// bottom).
bool GLStage3DPlane::clearOutsideViewport(bool force) {
    if (!usable()) return false;
    if (force) displayContext->invalidateStateCache();
    if (!clearPending) return true;
    // Reset before the work, so later GL uses in the same frame do not wipe what the device has
    // drawn in the meantime.
    clearPending = false;
    // The Stage3D planes count only while they do not present directly. If anything else has to
    // show, the whole drawable is redrawn and the strips are not needed.
    const uint32_t activePlanes = displayContext->videoPlanesSet +
                                  (displayContext->stage3DPresents ? 0 : displayContext->stage3DPlaneCount);
    if (activePlanes != 0) {
        displayContext->clearAndDrawPlanes();
        return true;
    }
    Canvas* canvas = displayContext->getCanvas();
    const int32_t W = canvas ? canvas->width.get() : displayContext->drawableWidth;
    const int32_t H = canvas ? canvas->height.get() : displayContext->drawableHeight;
    const Zunder::SRECT& v = viewport;
    const GLFunctions& gl = displayContext->getGLContext()->gl();
    gl.glEnable(GL_SCISSOR_TEST);
    // For an 800 x 600 canvas and a viewport from x 100 to 700 and y 50 to 450, the four scissor
    // boxes (x, y, width, height) are 0,550,800,50 above, 0,0,800,150 below, 0,150,100,400 on the
    // left and 700,150,100,400 on the right.
    clearStrip(0, H - v.ymin, W, v.ymin);
    clearStrip(0, 0, W, H - v.ymax);
    clearStrip(0, H - v.ymax, v.xmin, v.ymax - v.ymin);
    clearStrip(v.xmax, H - v.ymax, W - v.xmax, v.ymax - v.ymin);
    gl.glDisable(GL_SCISSOR_TEST);
    // The scissor calls above went to GL directly, past the display context's cache of GL state,
    // so that cache can no longer be relied on.
    displayContext->invalidateStateCache();
    return true;
}

void GLStage3DPlane::rebindFrame() {
    if (!displayContext) return;
    // The framebuffer is marked dirty before the bind, so that the display context takes its
    // binding as out of date.
    displayContext->dirtyBits |= kDirtyFramebuffer;
    displayContext->bindFrame(false, nullptr, false);
}

bool GLStage3DPlane::makeCurrent(bool changed) {
    if (!usable()) return false;
    // Drawing state is forgotten before the context is made current, and the clear comes last
    // because it needs a current context.
    if (changed) displayContext->forgetDrawingState();
    if (!displayContext->makeCurrent()) return false;
    clearOutsideViewport(false);
    return true;
}

uint32_t GLStage3DPlane::textureTarget() {
    return GL_TEXTURE_2D;
}

bool GLStage3DPlane::needsPowerOfTwo() {
    // Asks for no attached device, unlike usable(), so a device can query the plane's abilities
    // before it registers.
    GLContext* glContext = displayContext && !disabled ? displayContext->getGLContext() : nullptr;
    return glContext && glContext->needsPowerOfTwoTextures;
}

bool GLStage3DPlane::hasExtension(const char* name) {
    GLContext* glContext = displayContext && !disabled ? displayContext->getGLContext() : nullptr;
    // The extension string comes from glGetString, so the caller must have the GL context current.
    if (!glContext || !name) return false;
    return GLContext::listsExtension(
        reinterpret_cast<const char*>(glContext->gl().glGetString(GL_EXTENSIONS)), name);
}

uint32_t GLStage3DPlane::glMajorVersion() {
    GLContext* glContext = displayContext && !disabled ? displayContext->getGLContext() : nullptr;
    return glContext && glContext->majorVersion > 0 ? uint32_t(glContext->majorVersion) : 0;
}

DisplayGPULock* GLStage3DPlane::gpuLock() {
    return m_gpuLock;
}

// The back buffer is the viewport of the drawable, whatever its size: the plane takes
// its size as the frame's, and the player's depth-and-stencil setting decides whether
// the plane presents.
bool GLStage3DPlane::configurePlatformBackBuffer(uint32_t width, uint32_t height, uint32_t antiAlias,
                                                 bool depthAndStencil) {
    if (disabled || !displayContext) return false;
    // Neither a refused sample count nor a depth-and-stencil mismatch fails the call. A mismatch
    // shows only in stage3DPresents, which setEnabled writes after the frame size has been
    // applied.
    setFrameSize(int32_t(width), int32_t(height));
    setAntialias(int32_t(antiAlias));
    setEnabled(true, depthAndStencil);
    return true;
}

bool GLStage3DPlane::bindPlatformFramebuffer() {
    if (disabled || !displayContext) return false;
    rebindFrame();
    return true;
}

uint32_t GLStage3DPlane::drawableWidth() {
    // A negative size is raised to 0 before the cast; -1 would otherwise turn into 4294967295.
    return displayContext ? uint32_t(std::max(displayContext->drawableWidth, 0)) : 0;
}

uint32_t GLStage3DPlane::drawableHeight() {
    return displayContext ? uint32_t(std::max(displayContext->drawableHeight, 0)) : 0;
}

bool GLStage3DPlane::readBackAllowed(Canvas& canvas) {
    const uint32_t kind = canvas.kind.get();
    return usable() && (kind == Canvas::kOpaque32 || kind == Canvas::kAlpha32);
}

// The source rectangle is the device's whole back buffer. The display context draws
// the stage's own content over the device's picture before the swap; its own present
// stays off while the plane presents.
bool GLStage3DPlane::present() {
    if (!usable()) return false;
    // SRECT is filled in the order xmin, xmax, ymin, ymax. The device can be read here because
    // usable() has checked it.
    sourceRect =
        Zunder::SRECT{0, int32_t(context3D->backBufferWidth()), 0, int32_t(context3D->backBufferHeight())};
    framePending = 1;
    DisplayGPULockScope lock(m_gpuLock, GpuLockOperation::Presentation, this);
    if (!displayContext->makeCurrent()) return false;
    displayContext->resetGLState();
    displayContext->drawStageOverPlanes();
    {
        Zunder::TelemetrySpan swapSpan(getView() ? getView()->telemetry() : nullptr, ".rend.gl.swap");
        displayContext->getGLContext()->present();
    }
    // Set only after the swap: a present that could not make the context current put nothing on
    // screen and leaves the flag as it was.
    clearPending = true;
    return true;
}

}  // namespace render
