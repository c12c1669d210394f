/*
 * Connects GL drawing to the layer of an EAGL view. `attachToView` takes the EAGL context and the
 * layer, `setPixelFormat` sets the layer's drawable properties, and both mark the storage dirty.
 * `createSurfaces` then gives the colour renderbuffer the layer's storage and, with a sample
 * count, sizes the multisampled buffers to match. `setScreenTarget` hands a colour renderbuffer to
 * the screen's render target, and `present` resolves the multisampled image when there is one and
 * shows the result. A pending change of sample count is applied after a frame has been presented.
 */
#include "render/gpu/context/IOSGLContext.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/uikit/UIDevice.h"
#include "render/gpu/context/GLRenderTarget.h"

namespace render {

namespace {

// Per entry: R, G, B, A bits, colour bits, depth, stencil, formatLevel, coverage
// samples, retained backing, index.
constexpr uint32_t kPixelFormatTable[IOSGLContext::kPixelFormatCount][IOSGLContext::kPixelFormatWords] = {
    {8, 8, 8, 8, 32, 24, 8, 2, 0, 0, 0},  {8, 8, 8, 8, 32, 24, 8, 1, 0, 0, 1},
    {8, 8, 8, 8, 32, 24, 8, 0, 0, 0, 2},  {8, 8, 8, 8, 32, 24, 8, 2, 0, 1, 3},
    {8, 8, 8, 8, 32, 24, 8, 1, 0, 1, 4},  {8, 8, 8, 8, 32, 24, 8, 0, 0, 1, 5},
    {5, 6, 5, 0, 16, 24, 8, 2, 0, 0, 6},  {5, 6, 5, 0, 16, 24, 8, 1, 0, 0, 7},
    {5, 6, 5, 0, 16, 24, 8, 0, 0, 0, 8},  {5, 6, 5, 0, 16, 24, 8, 2, 0, 1, 9},
    {5, 6, 5, 0, 16, 24, 8, 1, 0, 1, 10}, {5, 6, 5, 0, 16, 24, 8, 0, 0, 1, 11},
    {8, 8, 8, 8, 32, 0, 0, 2, 0, 0, 12},  {8, 8, 8, 8, 32, 0, 0, 1, 0, 0, 13},
    {8, 8, 8, 8, 32, 0, 0, 0, 0, 0, 14},  {8, 8, 8, 8, 32, 0, 0, 2, 0, 1, 15},
    {8, 8, 8, 8, 32, 0, 0, 1, 0, 1, 16},  {8, 8, 8, 8, 32, 0, 0, 0, 0, 1, 17},
    {5, 6, 5, 0, 16, 0, 0, 2, 0, 0, 18},  {5, 6, 5, 0, 16, 0, 0, 1, 0, 0, 19},
    {5, 6, 5, 0, 16, 0, 0, 0, 0, 0, 20},  {5, 6, 5, 0, 16, 0, 0, 2, 0, 1, 21},
    {5, 6, 5, 0, 16, 0, 0, 1, 0, 1, 22},  {5, 6, 5, 0, 16, 0, 0, 0, 0, 1, 23},
    {8, 8, 8, 8, 32, 24, 8, 4, 0, 0, 24}, {8, 8, 8, 8, 32, 0, 0, 4, 0, 0, 25},
    {8, 8, 8, 8, 32, 24, 8, 4, 0, 1, 26}, {8, 8, 8, 8, 32, 0, 0, 4, 0, 1, 27},
    {5, 6, 5, 0, 32, 24, 8, 4, 0, 0, 28}, {5, 6, 5, 0, 32, 0, 0, 4, 0, 0, 29},
    {5, 6, 5, 0, 32, 24, 8, 4, 0, 1, 30}, {5, 6, 5, 0, 32, 0, 0, 4, 0, 1, 31},
};

bool endsWith(const char* name, const char* suffix) {
    const size_t length = std::strlen(name), suffixLength = std::strlen(suffix);
    // The length test comes first because a name shorter than the suffix would put the compared
    // pointer before its start.
    return length >= suffixLength && std::strcmp(name + length - suffixLength, suffix) == 0;
}

}  // namespace

IOSGLContext::IOSGLContext(GLContextOwner* owner, EAGLScreenHost* player)
    : GLContext(owner), player(player) {}

const uint32_t* IOSGLContext::pixelFormats(uint32_t, uint32_t* count) {
    *count = kPixelFormatCount;
    return &kPixelFormatTable[0][0];
}

host::EAGLDrawableProperties IOSGLContext::drawablePropertiesOf(uint32_t index) {
    const bool rgb565 = (index >= 6 && index <= 11) || (index >= 18 && index <= 23);
    return {.retainedBacking = index < kPixelFormatCount && kPixelFormatTable[index][kRetainedBacking] != 0,
            .colorFormat = rgb565 ? host::EAGLColorFormat::RGB565 : host::EAGLColorFormat::RGBA8};
}

bool IOSGLContext::setPixelFormat(uint32_t surface, uint32_t index) {
    if (surface >= kSurfaceCount || index >= kPixelFormatCount) return false;
    pixelFormatIndex[surface] = int32_t(index);
    layer = player->stageLayer();
    if (!layer) return false;
    layer->setDrawableProperties(drawablePropertiesOf(index));
    // Drawable properties take effect when storage is next allocated from the layer, so
    // `createSurfaces` has to allocate it again.
    storageDirty = 1;
    return true;
}

GLint IOSGLContext::boundRenderbuffer() const {
    GLint binding = 0;
    m_gl.glGetIntegerv(GL_RENDERBUFFER_BINDING, &binding);
    return binding;
}

// A null drawable detaches the renderbuffer from the layer. EAGL acts on whatever is bound to
// GL_RENDERBUFFER, hence the bind first; the caller's binding is put back even when the call
// fails.
bool IOSGLContext::setLayerStorage(const host::EAGLDrawable* drawable) {
    const GLint previous = boundRenderbuffer();
    m_gl.glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    const bool stored = eaglContext->renderbufferStorage_fromDrawable(GL_RENDERBUFFER, drawable);
    m_gl.glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
    return stored;
}

bool IOSGLContext::createSurfaces() {
    if (!eaglContext || !layer) return false;
    if (sampleCount >= 1 && msaaFramebuffer == 0) {
        m_gl.glGenFramebuffers(1, &resolveFramebuffer);
        m_gl.glGenFramebuffers(1, &msaaFramebuffer);
        m_gl.glBindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer);
        m_gl.glGenRenderbuffers(1, &msaaColorRenderbuffer);
        m_gl.glGenRenderbuffers(1, &msaaDepthStencilRenderbuffer);
    }
    if (colorRenderbuffer == 0) {
        m_gl.glGenRenderbuffers(1, &colorRenderbuffer);
        if (takeGLErrors(m_gl) != GL_NO_ERROR || colorRenderbuffer == 0) return false;
    } else if (storageDirty) {
        // An existing name may still hold the layer's old storage: queued commands are flushed and
        // that storage is detached before new storage is asked for under the same name.
        m_gl.glFlush();
        setLayerStorage(nullptr);
    }
    if (storageDirty) {
        storageDirty = 0;
        if (!setLayerStorage(layer)) return false;
        storageAttached = 1;
        if (sampleCount >= 1) {
            // The layer decides the size of its storage, so the size is read back from the
            // renderbuffer. The multisampled buffers must match it, as `present` resolves one
            // pixel to one pixel.
            if (!drawableSize(&drawableWidth, &drawableHeight)) return false;
            m_gl.glBindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer);
            m_gl.glBindRenderbuffer(GL_RENDERBUFFER, msaaColorRenderbuffer);
            renderbufferStorageSamples(GL_RENDERBUFFER, 0, sampleCount, GL_RGBA8_OES, drawableWidth,
                                       drawableHeight);
            m_gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                           msaaColorRenderbuffer);
            if (packedDepthStencil) {
                m_gl.glBindRenderbuffer(GL_RENDERBUFFER, msaaDepthStencilRenderbuffer);
                renderbufferStorageSamples(GL_RENDERBUFFER, 0, sampleCount, GL_DEPTH24_STENCIL8_OES,
                                           drawableWidth, drawableHeight);
                m_gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                               msaaDepthStencilRenderbuffer);
            }
            if (m_gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
        }
    }
    changeFlags = 0;
    return true;
}

void IOSGLContext::destroySurfaces() {
    if (sampleCount >= 1) {
        if (msaaFramebuffer != 0) {
            m_gl.glDeleteRenderbuffers(1, &msaaColorRenderbuffer);
            m_gl.glDeleteRenderbuffers(1, &msaaDepthStencilRenderbuffer);
            m_gl.glDeleteFramebuffers(1, &msaaFramebuffer);
            // Zeroed names make a repeated call pass over them and let `createSurfaces` generate
            // new ones.
            msaaColorRenderbuffer = msaaDepthStencilRenderbuffer = msaaFramebuffer = 0;
        }
        if (resolveFramebuffer != 0) {
            m_gl.glDeleteFramebuffers(1, &resolveFramebuffer);
            resolveFramebuffer = 0;
        }
    }
    if (colorRenderbuffer != 0) {
        if (eaglContext) setLayerStorage(nullptr);
        m_gl.glDeleteRenderbuffers(1, &colorRenderbuffer);
        colorRenderbuffer = 0;
    }
}

bool IOSGLContext::makeCurrent() {
    return host::EAGLContext::setCurrentContext(eaglContext);
}

bool IOSGLContext::setScreenTarget(GLRenderTarget* target) {
    // New layer storage keeps the old renderbuffer name, so the name alone would not show the
    // change. The flag forces one re-attachment and is used up here.
    const bool attached = storageAttached != 0;
    storageAttached = 0;
    screenTarget = target;
    if (!target) return false;
    // The target's depth and stencil are made with the samples of the layer's colour.
    target->setScreenSampleCount(sampleCount);
    return target->attachColorRenderbuffer(screenColorRenderbuffer(), attached);
}

// False without an EAGL context or when EAGL refuses the renderbuffer; in the second case a
// pending sample count change stays pending. The renderbuffer binding is restored, the framebuffer
// binding is not: a frame that was resolved and shown leaves `msaaFramebuffer` bound and cleared.
bool IOSGLContext::present() {
    if (!eaglContext) return false;
    const GLint savedRenderbuffer = boundRenderbuffer();
    const bool resolving = sampleCount >= 1 && !sampleCountChangePending;
    if (resolving) {
        m_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
        m_gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       colorRenderbuffer);
        m_gl.glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
        m_gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFramebuffer);
        m_gl.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       msaaColorRenderbuffer);
        m_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
        m_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFramebuffer);
        // An ES 2 context does not know GL_MAJOR_VERSION and raises an error for it, so an error
        // is taken to mean that there is no core blit. On ES 3 a blit from a multisampled source
        // needs identical rectangles, which is why both sides use the drawable's size.
        GLint major = 0;
        m_gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
        const bool queryFailed = takeGLErrors(m_gl) != GL_NO_ERROR;
        if (!queryFailed && major >= 3)
            blitFramebuffer(0, 0, drawableWidth, drawableHeight, 0, 0, drawableWidth, drawableHeight,
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
        else
            resolveMultisampleFramebuffer();
        m_gl.glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
    }
    // EAGL presents whichever renderbuffer is bound here, so this bind is needed without a resolve
    // too.
    m_gl.glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    if (discardOnPresent) {
        // Depth and stencil are not shown, so GL is told it may drop them. Colour stays out of the
        // list because it is about to be presented.
        const GLenum attachments[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        discardAttachments(GL_FRAMEBUFFER, 2, attachments);
    }
    if (!eaglContext->presentRenderbuffer(GL_RENDERBUFFER)) {
        m_gl.glBindRenderbuffer(GL_RENDERBUFFER, GLuint(savedRenderbuffer));
        return false;
    }
    if (resolving) {
        m_gl.glBindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer);
        m_gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The order matters: `createSurfaces` reads the new `sampleCount` and the dirty flag, the
    // target learns the count before it is invalidated, and the attachment comes last, once the
    // new surfaces exist. It is forced because the storage may be new under an unchanged name.
    if (sampleCountChangePending) {
        sampleCount = requestedSampleCount;
        storageDirty = 1;
        createSurfaces();
        if (screenTarget) {
            screenTarget->setScreenSampleCount(sampleCount);
            screenTarget->invalidate(true);
        }
        sampleCountChangePending = 0;
        if (screenTarget) screenTarget->attachColorRenderbuffer(screenColorRenderbuffer(), true);
    }
    m_gl.glBindRenderbuffer(GL_RENDERBUFFER, GLuint(savedRenderbuffer));
    return true;
}

// Asks GL and not the layer, so the answer is the pixel size of the storage in place. Without a
// colour renderbuffer it is false and the outputs are left untouched.
bool IOSGLContext::drawableSize(int32_t* width, int32_t* height) {
    if (colorRenderbuffer == 0) return false;
    const GLint previous = boundRenderbuffer();
    m_gl.glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    GLint w = 0, h = 0;
    m_gl.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    m_gl.glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    m_gl.glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
    *width = w;
    *height = h;
    return true;
}

bool IOSGLContext::attachToView() {
    eaglContext = player->eaglContext();
    layer = player->stageLayer();
    // Without a context or a layer there is nothing to draw into or present from.
    if (!eaglContext || !layer) return false;
    layer->setOpaque(true);
    storageDirty = 1;
    return true;
}

bool IOSGLContext::applyPlatformCapabilities() {
    rendererOption1 = rendererOption2 = 0;
    applyShellAntialiasing();
    rendererOption3 = rendererOption4 = 1;
    rendererOption5 = lowPrecisionTargets = 0;
    renderToTextures = 1;
    rendererOption8 = 1;
    const char* extensions = reinterpret_cast<const char*>(m_gl.glGetString(GL_EXTENSIONS));
    // From ES 2 on, textures with other sizes are part of the core, with limits; ES 1 needs
    // Apple's extension for them. Failing both, the renderer's name decides, and a null name
    // counts as no need for powers of two.
    if (majorVersion > 1 || extensionPrefix(extensions, "texture_2D_limited_npot") == kPrefixAPPLE) {
        needsPowerOfTwoTextures = 0;
    } else {
        const char* renderer = reinterpret_cast<const char*>(m_gl.glGetString(GL_RENDERER));
        needsPowerOfTwoTextures =
            renderer && (std::strstr(renderer, "PowerVR") || std::strstr(renderer, "Apple Software"));
    }
    packedDepthStencil = 1;
    configGpuModeA = 0;
    bgraTexture = 0;
    discardOnPresent = discardFramebuffer == kPrefixEXT || discardFramebuffer == kPrefixCore;
    // The version is compared as a number, since as text "10.3" would sort before "6.0". `strtof`
    // stops at a second dot, so "5.1.1" reads as 5.1.
    if (std::strtof(host::UIDevice::currentDevice().systemVersion().c_str(), nullptr) >= 6.0f)
        useTextureProj = 0;
    return true;
}

GLContext::GLProc IOSGLContext::procAddress(const char* name) {
    // A name ending in APPLE goes only to `appleEntryPoint`; without that lookup the answer is
    // null and the player is not asked.
    if (endsWith(name, "APPLE")) return appleEntryPoint ? appleEntryPoint(name) : nullptr;
    return player->glProcAddress(name);
}

}  // namespace render
