/*
 * Runs the GL side of a display context from drawable set-up to swap, with subclasses supplying
 * the picture. initGL or reconfigure settles the drawable's format and size, bindFrame directs
 * drawing to the offscreen target or the drawable, and present resolves that target, calls the
 * subclass's two frame steps and swaps. Framebuffer, viewport and scissor calls go through a cache
 * whose dirty bits decide what reaches GL, so code that changes this state directly must
 * invalidate it. GL objects can be released and restored while the context object lives on. Render
 * targets and a scratch texture are kept for reuse.
 */
#include "render/gpu/context/GLES2DisplayContext.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "base/telemetry/TelemetrySpan.h"
#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLRenderTarget.h"
#include "render/gpu/context/IOSBitmapSurface.h"
#include "render/gpu/context/SurfaceSize.h"
#include "render/gpu/programs/QuadProgramCache.h"
#include "render/gpu/video/GLStage3DPlane.h"
#include "render/gpu/video/GLStageVideoPlane.h"
#include "render/gpu/video/GLVideoTexture.h"

namespace render {

namespace {

constexpr int kDirectModeTextureUnits = 3;
constexpr int kTextureUnits = 16;

bool sameRect(const Zunder::SRECT& a, const Zunder::SRECT& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

Zunder::SRECT wholeDrawable(int32_t width, int32_t height) {
    Zunder::SRECT rect;
    rect.xmin = 0;
    rect.xmax = width;
    rect.ymin = 0;
    rect.ymax = height;
    return rect;
}

// Edges are scaled rather than sizes, so rectangles that share an edge still share it after
// rounding. Value 33 on a 750-pixel drawable with logical size 500 is 49.5 and becomes 50. The
// logical size must not be zero.
int32_t scaledCoordinate(int32_t value, int32_t drawableSize, int32_t logicalSize) {
    return int32_t(std::lround(double(value) * drawableSize / logicalSize));
}

}  // namespace

// A GL context that fails to initialize is destroyed and left null. Construction still completes,
// and initGL, reconfigure and makeCurrent then return false.
GLES2DisplayContext::GLES2DisplayContext(DisplayContextView* view, int32_t width, int32_t height)
    : DisplayContext(view), drawableWidth(width), drawableHeight(height) {
    viewportRect.setEmpty();
    scissorRect.setEmpty();
    glContext = view->createGLContext();
    if (glContext && !glContext->initialize(&config)) {
        GLContext::destroy(glContext);
        glContext = nullptr;
    }
    if (glContext) contextCanAttachTargets = glContext->queryA();
    updateProjection();
}

GLES2DisplayContext::~GLES2DisplayContext() {
    // The plane is told first, before the context it refers to starts coming apart.
    if (stage3DPlane) stage3DPlane->forgetDisplayContext();
    releaseGL();
    // Released above: what is left holds no GL name and must go before the GL context.
    lentTargets.clear();
    targetPool.clear();
    offscreenTarget.reset();
    m_quadPrograms.reset();
    // Shut down last, because the program cache holds this pointer and the calls above delete GL
    // objects through it.
    if (glContext) {
        glContext->shutdown();
        GLContext::destroy(glContext);
        glContext = nullptr;
    }
}

// Needs a GL context. The assert disappears in release builds, so callers have to establish this
// themselves, often through makeCurrent.
const GLFunctions& GLES2DisplayContext::gl() const {
    assert(glContext);
    return glContext->gl();
}

// Maps drawable pixels, counted from the top left, to clip space. At 640 x 480, x = 320 gives 320
// * 2/640 - 1 = 0, and y = 0 gives 1, the top edge. A size below 1 keeps the previous projection
// and avoids dividing by zero.
void GLES2DisplayContext::updateProjection() {
    if (drawableWidth < 1 || drawableHeight < 1) return;
    projection.scale[0] = 2.0f / float(drawableWidth);
    projection.scale[1] = -2.0f / float(drawableHeight);
    projection.offset[0] = -1.0f;
    projection.offset[1] = 1.0f;
}

// The size and projection change together, and just when the reported size is available and within
// the surface limit. On failure both keep their old values.
bool GLES2DisplayContext::readDrawableSize() {
    int32_t width = 0, height = 0;
    if (!glContext->drawableSize(&width, &height)) return false;
    if (!fitsSurface(width, height, glContext->maxSurfaceSize)) return false;
    drawableWidth = width;
    drawableHeight = height;
    updateProjection();
    return true;
}

bool GLES2DisplayContext::makeCurrent() {
    return glContext && glContext->makeCurrent();
}

bool GLES2DisplayContext::needsResize(int32_t width, int32_t height) {
    if (glContext) {
        // The answer goes into a scratch object, leaving `config` for initGL or reconfigure to
        // update. Without a display configuration the result is false even if the size differs.
        DisplayConfig scratch;
        uint32_t changes = glContext->updateConfig(&scratch);
        if (changes & kNoDisplayConfig) return false;
        if (changes) return true;
    }
    return DisplayContext::needsResize(width, height);
}

// The drawable is configured at the first initialisation and whenever the display
// configuration changed since; its size is read before the first bind, so an offscreen
// target starts at the drawable's size.
bool GLES2DisplayContext::initGL() {
    if (!glContext) return false;
    // Stored without applying, since selectConfig below reads the level when it configures the
    // drawable.
    setAntialiasLevel(uint32_t(std::max(view->antialiasScale(), 0)), false);
    const uint32_t changes = glContext->updateConfig(&config);
    if (changes & kNoDisplayConfig) return false;
    if (surfaceIndex < 0 || changes) {
        if (!selectConfig(true, false)) return false;
        readDrawableSize();
    }
    if (!bindFrame(true, nullptr, true)) return false;
    // The cache can't vouch for GL's state at this point. Forgetting it makes setScissor really
    // switch the test off, and a scissor left on would confine the clear that follows.
    invalidateStateCache();
    setScissor(nullptr);
    clear();
    // Read again once the frame is bound. This time a failure ends the initialisation, whereas the
    // early read above is allowed to fail.
    if (!readDrawableSize()) return false;
    return restoreAll();
}

// Does as little as the change requires, then adopts the new size. It leaves the GL context
// current and the drawable cleared.
bool GLES2DisplayContext::reconfigure(int32_t newDrawableWidth, int32_t newDrawableHeight) {
    if (!glContext) return false;
    const uint32_t changes = glContext->updateConfig(&config);
    if (changes & kNoDisplayConfig) return false;
    if (changes) {
        // Changes to size or surface parameters keep the GL resources; any other change releases
        // them, and restoreAll brings them back. A size change alone also skips choosing formats,
        // while changed surface parameters choose again without a release.
        const bool release = (changes & ~uint32_t(kChangedSize | kChangedSurfaceParams)) != 0;
        if (!selectConfig((changes & ~uint32_t(kChangedSize)) != 0, release)) return false;
        if (release) restoreAll();
    }
    if (!makeCurrent()) return false;
    if (newDrawableWidth >= 1 && newDrawableHeight >= 1) {
        drawableWidth = newDrawableWidth;
        drawableHeight = newDrawableHeight;
        updateProjection();
        bindFrame(true, nullptr, true);
        invalidateStateCache();
        setScissor(nullptr);
    }
    clear();
    // The size the drawable itself reports has the last word over the one passed in.
    readDrawableSize();
    return true;
}

// Directs drawing to the offscreen target if one is in use, else to framebuffer 0. `useTarget`
// prepares the target for a new frame by sizing, attaching and noting the drawn area. present
// passes false because it just needs the finished frame bound for its resolve.
bool GLES2DisplayContext::bindFrame(bool useTarget, const Zunder::SRECT* viewport, bool setViewportToo) {
    if (usesOffscreenTarget && offscreenTarget) {
        if (useTarget) {
            offscreenTarget->setScreenSize(drawableWidth, drawableHeight);
            if (contextCanAttachTargets && !glContext->setScreenTarget(offscreenTarget.get())) return false;
            // A null area stands for no particular part of the frame; setFrameArea decides whether
            // there is one.
            offscreenTarget->noteDrawn(frameAreaSet ? &frameArea : nullptr);
        }
        // A pending copy-back rectangle is handed over once, so the flag is cleared along with it.
        if (resolvePending) {
            resolvePending = false;
            offscreenTarget->setCopyBackRect(resolveRect);
        }
        return offscreenTarget->bindForDrawing(nullptr, setViewportToo);
    }
    bindFramebuffer(0);
    if (setViewportToo)
        setViewport(viewport ? *viewport : wholeDrawable(drawableWidth, drawableHeight), 1.0f);
    return true;
}

// True when the last frame can still be found in the offscreen target. A target of another size
// than the drawable, or a video plane being set, rules that out.
bool GLES2DisplayContext::keepsDrawnFrame() const {
    return usesOffscreenTarget && offscreenTarget && videoPlanesSet == 0 &&
           offscreenTarget->width == drawableWidth && offscreenTarget->height == drawableHeight &&
           offscreenTarget->keepsFrame();
}

// An area measured against any other size than the drawable's is dropped. The rectangle is flipped
// because GL counts rows from the bottom: at height 480, rows 100 to 180 become 300 to 380.
void GLES2DisplayContext::setFrameArea(const Zunder::SRECT* area, int32_t width, int32_t height) {
    frameAreaSet = area && !area->isEmpty() && width == drawableWidth && height == drawableHeight;
    if (frameAreaSet)
        frameArea = Zunder::SRECT{area->xmin, area->xmax, height - area->ymax, height - area->ymin};
}

void GLES2DisplayContext::setLogicalSize(int32_t width, int32_t height, bool enabled) {
    logicalWidth = width;
    logicalHeight = height;
    logicalScaling = enabled;
}

// A repeated name is skipped unless the dirty bit is set, which is how forgetFramebuffer and a
// cache reset force a real bind.
void GLES2DisplayContext::bindFramebuffer(GLuint name) {
    if (name != boundFramebuffer) dirtyBits |= kDirtyFramebuffer;
    if (!(dirtyBits & kDirtyFramebuffer)) return;
    gl().glBindFramebuffer(GL_FRAMEBUFFER, name);
    boundFramebuffer = name;
    dirtyBits &= ~uint32_t(kDirtyFramebuffer);
}

// For a framebuffer about to be deleted. GL falls back to framebuffer 0 when the bound one is
// deleted and may hand out the same name again, so a match in the cache would wrongly skip the
// next bind.
void GLES2DisplayContext::forgetFramebuffer(GLuint name) {
    if (name == boundFramebuffer) dirtyBits |= kDirtyFramebuffer;
}

void GLES2DisplayContext::setViewport(const Zunder::SRECT& rect, float scale) {
    // The scale doesn't alter the viewport itself. Its dirty bit waits for setScissor, which
    // multiplies by the scale and has to send its box again.
    if (scale != viewportScale) {
        dirtyBits |= kDirtyViewportScale;
        viewportScale = scale;
    }
    if (!sameRect(rect, viewportRect)) dirtyBits |= kDirtyViewportRect;
    if (!(dirtyBits & kDirtyViewportRect)) return;
    viewportRect = rect;
    gl().glViewport(rect.xmin, rect.ymin, rect.xmax - rect.xmin, rect.ymax - rect.ymin);
    dirtyBits &= ~uint32_t(kDirtyViewportRect);
}

// The cache keeps the rectangle as asked for, so a repeat compares equal; the logical
// scaling applies to what GL is told only.
void GLES2DisplayContext::setScissor(const Zunder::SRECT* rect) {
    bool wanted = rect != nullptr;
    if (wanted != scissorOn || (wanted && !sameRect(*rect, scissorRect))) dirtyBits |= kDirtyScissor;
    if (!(dirtyBits & (kDirtyViewportScale | kDirtyScissor))) return;
    if (rect) {
        scissorEmpty = rect->isEmpty();
        scissorOn = true;
        scissorRect = *rect;
        gl().glEnable(GL_SCISSOR_TEST);
        if (scissorEmpty) {
            // The test stays on with an empty box, so nothing is drawn. Switching it off would let
            // drawing cover everything.
            gl().glScissor(0, 0, 0, 0);
        } else {
            Zunder::SRECT scaled = *rect;
            if (logicalScaling && logicalWidth != 0 && logicalHeight != 0) {
                scaled.xmin = scaledCoordinate(scaled.xmin, drawableWidth, logicalWidth);
                scaled.xmax = scaledCoordinate(scaled.xmax, drawableWidth, logicalWidth);
                scaled.ymin = scaledCoordinate(scaled.ymin, drawableHeight, logicalHeight);
                scaled.ymax = scaledCoordinate(scaled.ymax, drawableHeight, logicalHeight);
            }
            // Applied after the logical scaling and truncated to whole pixels: at scale 0.5, an x
            // range of 10 to 110 becomes an origin of 5 and a width of 50.
            float s = viewportScale;
            gl().glScissor(GLint(float(scaled.xmin) * s), GLint(float(scaled.ymin) * s),
                           GLsizei(float(scaled.xmax - scaled.xmin) * s),
                           GLsizei(float(scaled.ymax - scaled.ymin) * s));
        }
    } else {
        scissorOn = scissorEmpty = false;
        gl().glDisable(GL_SCISSOR_TEST);
    }
    dirtyBits &= ~uint32_t(kDirtyViewportScale | kDirtyScissor);
}

// The low three bytes of the context's option word (blue, green, red), unless the
// view's display list has a background of its own.
void GLES2DisplayContext::backgroundClearColor(float rgba[4]) {
    // Colours are multiplied by alpha, so a transparent view clears to four zeros whatever its
    // background. For an opaque one, 0x336699 gives 0.2, 0.4, 0.6 and 1.
    bool transparent = view->pixelFormat() == kTransparentPixelFormat;
    uint32_t rgb = uint32_t(glContext->rendererOptionWord);
    uint32_t listBackground;
    if (!transparent && view->backgroundColor(&listBackground)) rgb = listBackground;
    float alpha = transparent ? 0.0f : 1.0f;
    rgba[0] = float((rgb >> 16) & 0xFF) / 255.0f * alpha;
    rgba[1] = float((rgb >> 8) & 0xFF) / 255.0f * alpha;
    rgba[2] = float(rgb & 0xFF) / 255.0f * alpha;
    rgba[3] = alpha;
}

void GLES2DisplayContext::clear() {
    float rgba[4];
    backgroundClearColor(rgba);
    // glClear obeys the colour mask, so a channel masked off by earlier drawing would keep its old
    // contents. It obeys the scissor as well, which callers turn off beforehand where they need
    // the whole surface.
    gl().glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl().glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    gl().glClear(GL_COLOR_BUFFER_BIT);
}

// Colour is cleared in every case, depth and stencil on request.
void GLES2DisplayContext::clearBuffers(float red, float green, float blue, float alpha, float depth,
                                       bool clearDepth, int32_t stencil, bool clearStencil) {
    gl().glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl().glClearColor(red, green, blue, alpha);
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (clearDepth) {
        // A depth clear needs the depth mask on, just as the stencil clear below needs its write
        // mask. These settings remain after the call, so later drawing must choose its own.
        gl().glEnable(GL_DEPTH_TEST);
        gl().glDepthFunc(GL_ALWAYS);
        gl().glDepthMask(GL_TRUE);
        gl().glClearDepthf(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearStencil) {
        gl().glStencilMask(0xFF);
        gl().glClearStencil(stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    gl().glClear(mask);
}

// What the renderer assumes of GL when it starts drawing. The scissor test goes off
// behind the cache, so the cache forgets what it held.
void GLES2DisplayContext::resetGLState() {
    const GLFunctions& g = gl();
    bool direct = getRenderKind() == kDirectRender;
    int units = direct ? kDirectModeTextureUnits : kTextureUnits;
    // Direct mode resets fewer units and uses nearest filtering; the other modes use linear
    // filtering with mipmaps.
    for (int unit = 0; unit < units; ++unit) {
        g.glActiveTexture(GL_TEXTURE0 + unit);
        g.glBindTexture(GL_TEXTURE_2D, 0);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                          direct ? GL_NEAREST : GL_LINEAR_MIPMAP_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, direct ? GL_NEAREST : GL_LINEAR);
    }
    g.glUseProgram(0);
    g.glDisable(GL_BLEND);
    g.glCullFace(GL_BACK);
    g.glDisable(GL_CULL_FACE);
    g.glDepthFunc(GL_LESS);
    g.glDepthMask(GL_FALSE);
    g.glDisable(GL_DEPTH_TEST);
    g.glStencilMask(~GLuint(0));
    g.glDisable(GL_STENCIL_TEST);
    g.glDisable(GL_SCISSOR_TEST);
    // The loop left the last unit active, and code that binds a texture without choosing a unit
    // expects unit 0.
    g.glActiveTexture(GL_TEXTURE0);
    g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    g.glBindBuffer(GL_ARRAY_BUFFER, 0);
    GLint attributes = 0;
    // The number of attributes depends on the device, so it is asked for. An array left enabled
    // could make a later draw read through a stale pointer.
    g.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (GLint index = 0; index < attributes; ++index) g.glDisableVertexAttribArray(GLuint(index));
    scissorOn = scissorEmpty = false;
    invalidateStateCache();
}

std::unique_ptr<GLVideoTexture> GLES2DisplayContext::createVideoTexture(int32_t width, int32_t height,
                                                                        uint32_t flags) {
    // Answers just requests that carry the video flag, have a positive size and find a GL context.
    // A texture whose init fails is destroyed on return.
    if (!(flags & kVideoSurface) || width <= 0 || height <= 0 || !glContext) return nullptr;
    if (!makeCurrent()) return nullptr;
    auto texture = std::make_unique<GLVideoTexture>(this, width, height, flags);
    if (!texture->init()) return nullptr;
    return texture;
}

// Puts GL in the state a plain quad copy needs: no tests, blending or culling, and all channels
// written. The scissor goes through setScissor so that the cache stays in step.
void GLES2DisplayContext::prepareQuadCopy() {
    setScissor(nullptr);
    gl().glDisable(GL_BLEND);
    gl().glDisable(GL_DEPTH_TEST);
    gl().glDisable(GL_STENCIL_TEST);
    gl().glDisable(GL_CULL_FACE);
    gl().glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl().glBindBuffer(GL_ARRAY_BUFFER, 0);
}

std::unique_ptr<VideoPlane> GLES2DisplayContext::createStageVideoPlane() {
    return std::make_unique<GLStageVideoPlane>(this);
}

// There is one plane slot, index 0, and null empties it. The pointer is borrowed, so the caller
// must clear the slot before destroying the plane.
bool GLES2DisplayContext::setPlane(VideoPlane* plane, int32_t index) {
    if (index != 0) return false;
    videoPlane = plane;
    videoPlanesSet = plane ? 1 : 0;
    return true;
}

bool GLES2DisplayContext::hasVideoPlaneUpdate() {
    return videoPlane && videoPlane->framePending;
}

bool GLES2DisplayContext::hasVisiblePlanes() {
    if (videoPlane && videoPlane->isVisible()) return true;
    // A Stage3D plane counts only while a context is attached to it, whereas the video plane needs
    // just to be visible.
    return stage3DPlane && stage3DPlane->attachedContext() && stage3DPlane->isVisible();
}

// A plane whose rectangles found nothing to show is left out: its landing rectangle
// is not a place on the view.
bool GLES2DisplayContext::drawPlanes() {
    if (!videoPlane || !videoPlane->isVisible() || !videoPlane->lastResult || !glContext) return false;
    const float proj[4] = {projection.scale[0], projection.scale[1], projection.offset[0],
                           projection.offset[1]};
    // With no buffer bound, GL takes vertex and index pointers as memory addresses. A buffer left
    // bound would turn them into offsets.
    gl().glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return quadPrograms().drawPlaneQuad(*videoPlane, proj);
}

// Empties GL's error queue and returns the last error read, or GL_NO_ERROR. The loop is bounded so
// that a context which keeps reporting errors can't hold it forever. Running out of memory also
// triggers the view's handler, unless that was already dealt with.
GLenum GLES2DisplayContext::drainGLErrors() {
    GLenum last = GL_NO_ERROR;
    for (int read = 0; read < kMostGLErrorsRead; ++read) {
        GLenum error = gl().glGetError();
        if (error == GL_NO_ERROR) break;
        last = error;
        if (error == GL_OUT_OF_MEMORY && !view->gpuOutOfMemoryHandled()) view->runGpuOutOfMemoryHandler();
    }
    return last;
}

// Asking consumes the pending errors, so a second call won't report them again.
bool GLES2DisplayContext::noGLErrorPending() {
    return drainGLErrors() == GL_NO_ERROR;
}

// The swap is skipped when any step before it fails; the lock is left and the spans
// closed in every case.
void GLES2DisplayContext::present(uint32_t flags) {
    if (!config.visible) return;
    Zunder::TelemetrySpan screenSpan(view->telemetry(), ".rend.screen");
    // A presenting Stage3D plane supplies the picture itself, so nothing is drawn or swapped here.
    if (stage3DPresents) return;
    DisplayGPULockScope lock(gpuLock, GpuLockOperation::Presentation, this);
    if (!makeCurrent()) return;
    if (!bindFrame(false, nullptr, true)) return;
    // The offscreen frame has to be resolved before the subclass draws to the drawable.
    if (usesOffscreenTarget && offscreenTarget && !offscreenTarget->resolve(nullptr)) return;
    // The reset is skipped when this same context was also the last to hold the lock, and for a
    // presentation. After any other use of the lock, GL's state can't be assumed.
    if (lock.previousOperation() != GpuLockOperation::Presentation || lock.previousHolder() != this)
        resetGLState();
    beginPresentedFrame();
    finishPresentedFrame();
    drainGLErrors();
    Zunder::TelemetrySpan swapSpan(view->telemetry(), ".rend.gl.swap");
    glContext->present();
}

// Appends to `text`. If the context can't be made current, the leading name has already been added
// when false is returned.
bool GLES2DisplayContext::getInfoString(std::string& text) {
    text += "OpenGLES2,";
    DisplayGPULockScope lock(gpuLock, GpuLockOperation::InfoString, nullptr);
    if (!makeCurrent()) return false;
    auto glText = [this](GLenum name) {
        // glGetString returns null on an error, and appending null to a string is undefined, so an
        // empty string stands in.
        const char* value = reinterpret_cast<const char*>(gl().glGetString(name));
        return value ? value : "";
    };
    text += glText(GL_RENDERER);
    text += ",";
    text += glText(GL_VERSION);
    return true;
}

// Resources go first, while the GL context is current, and the surfaces last. The index of -1
// marks the drawable as unconfigured, which makes the next initGL choose formats again.
void GLES2DisplayContext::releaseGL() {
    {
        DisplayGPULockScope lock(gpuLock, GpuLockOperation::Configuration, nullptr);
        makeCurrent();
    }
    releaseAll();
    surfaceIndex = -1;
    if (glContext) glContext->destroySurfaces();
}

void GLES2DisplayContext::releaseAll() {
    stage3DPresents = false;
    // A nonzero name implies a GL context, so this is fine to reach without one.
    if (scratchTexture) gl().glDeleteTextures(1, &scratchTexture);
    scratchTexture = 0;
    scratchWidth = scratchHeight = 0;
    releaseEachResource();
}

std::unique_ptr<Canvas> GLES2DisplayContext::memoryBitmapSurface(int32_t width, int32_t height, uint32_t kind,
                                                                 uint32_t flags) {
    if (!glContext) return nullptr;
    // The screen canvas flag is removed, so a bitmap made here isn't taken for the screen. The
    // surface size limit applies although no GL texture is created in this function.
    return IOSBitmapTexture::create(nullptr, nullptr, width, height, kind,
                                    flags & ~IOSBitmapSurface::kScreenCanvas, glContext->maxSurfaceSize);
}

// Created on first use. The cache keeps the GL context pointer, so the destructor drops it before
// the context.
QuadProgramCache& GLES2DisplayContext::quadPrograms() {
    if (!m_quadPrograms) m_quadPrograms = std::make_unique<QuadProgramCache>(glContext, this);
    return *m_quadPrograms;
}

// Makes sure the scratch texture is at least this large. It grows and doesn't shrink, and growing
// discards the contents, so callers must fill it after this call.
bool GLES2DisplayContext::ensureScratchTexture(int32_t width, int32_t height) {
    if (scratchTexture && scratchWidth >= width && scratchHeight >= height) return true;
    if (!glContext) return false;
    // Each side keeps its larger value: a 256 x 512 texture asked for 300 x 100 becomes 300 x 512.
    // Alternating wide and tall requests therefore settle on one size.
    const int32_t grownWidth = std::max(scratchWidth, width), grownHeight = std::max(scratchHeight, height);
    if (grownWidth <= 0 || grownHeight <= 0 ||
        !fitsSurface(grownWidth, grownHeight, glContext->maxSurfaceSize))
        return false;
    DisplayGPULockScope lock(gpuLock, GpuLockOperation::ScratchTexture, nullptr);
    if (!makeCurrent()) return false;
    if (scratchTexture) gl().glDeleteTextures(1, &scratchTexture);
    scratchTexture = 0;
    scratchWidth = grownWidth;
    scratchHeight = grownHeight;
    gl().glGenTextures(1, &scratchTexture);
    if (!scratchTexture) return false;
    gl().glBindTexture(GL_TEXTURE_2D, scratchTexture);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, scratchWidth, scratchHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      nullptr);
    // glTexImage2D reports a failed allocation only through the error queue. The name is deleted
    // and zeroed so that the test at the top doesn't accept a texture without storage.
    if (drainGLErrors() != GL_NO_ERROR) {
        gl().glDeleteTextures(1, &scratchTexture);
        scratchTexture = 0;
        return false;
    }
    gl().glBindTexture(GL_TEXTURE_2D, 0);
    // Stored so that users can turn pixels into texture coordinates without dividing.
    scratchInvSize[0] = 1.0f / float(scratchWidth);
    scratchInvSize[1] = 1.0f / float(scratchHeight);
    return true;
}

namespace {

// What lending a pooled target of tw x th for a width x height drawing wastes: the area
// it covers beyond the drawing, plus twice what it must grow.
int64_t pooledTargetCost(const GLRenderTarget& target, int32_t width, int32_t height) {
    // Simple targets all cost the same, so acquireTarget takes the first one it meets.
    if (target.simple) return 0;
    // Computed in 64 bits, since areas can overflow 32. For a 300 x 300 drawing, a 512 x 256
    // target covers 512 x 300: 63600 pixels wasted plus twice 22528 of growth is 108656. A 1024 x
    // 512 target needs no growth but costs 434288, so the smaller one wins.
    const int64_t tw = target.width, th = target.height;
    const int64_t covered = std::max<int64_t>(tw, width) * std::max<int64_t>(th, height);
    return covered - int64_t(width) * height + 2 * (covered - tw * th);
}

}  // namespace

// Lends the cheapest pooled target of the same `simple` kind, or a new one if there is none. The
// context keeps ownership, and the borrower gives the target back through releaseTarget.
GLRenderTarget* GLES2DisplayContext::acquireTarget(bool simple, int32_t width, int32_t height) {
    if (!glContext) return nullptr;
    size_t best = targetPool.size();
    int64_t bestCost = 0;
    for (size_t i = 0; i < targetPool.size(); ++i) {
        if (bool(targetPool[i]->simple) != simple) continue;
        const int64_t cost = pooledTargetCost(*targetPool[i], width, height);
        if (best == targetPool.size() || cost < bestCost) {
            best = i;
            bestCost = cost;
        }
    }
    std::unique_ptr<GLRenderTarget> target;
    if (best < targetPool.size()) {
        target = std::move(targetPool[best]);
        // The last entry fills the gap, which avoids shifting the rest; the pool's order carries
        // no meaning beyond breaking ties.
        targetPool[best] = std::move(targetPool.back());
        targetPool.pop_back();
    } else {
        target = std::make_unique<GLRenderTarget>(this);
    }
    // A pooled target still has its previous borrower's settings, so each one is set again.
    target->setOffscreenSize(width, height);
    target->setSimple(simple);
    target->setQuality(int32_t(aaLevelRequested));
    target->setDepthStencil(false);
    lentTargets.push_back(std::move(target));
    // The pointer stays valid when the list grows, because the vector moves the owning pointers
    // and not the targets.
    return lentTargets.back().get();
}

// Returns a lent target to the pool with its storage intact for the next acquireTarget. A pointer
// that isn't on loan is ignored, so returning one twice does nothing the second time unless it was
// lent again in between.
void GLES2DisplayContext::releaseTarget(GLRenderTarget* target) {
    for (auto it = lentTargets.begin(); it != lentTargets.end(); ++it) {
        if (it->get() != target) continue;
        targetPool.push_back(std::move(*it));
        lentTargets.erase(it);
        return;
    }
}

}  // namespace render
