/*
 * Runs EAGL-style contexts on top of EGL and turns each present into a frame kept in memory. A
 * context gives the bound renderbuffer storage sized from a drawable and records that size in its
 * sharegroup; a present looks the record up, reads the pixels back through a private framebuffer
 * and appends them to a list the caller later takes. The current context is tracked per thread.
 * Methods that need GL switch EGL to their own context for a scope, and readback restores the GL
 * state it changes, so the caller's drawing state survives.
 */
#include "host/eagl/EAGLContext.h"

#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include <cstring>

#include "host/eagl/EGLPlatform.h"

namespace host {

namespace {

// The context current on this thread, held so that it lives while current. When the
// thread ends, EGL lets go of the context before the last hold on it may destroy it.
struct CurrentContextSlot {
    std::shared_ptr<EAGLContext> context;
    ~CurrentContextSlot() {
        if (!context) return;
        EGLPlatform::shared().makeCurrent(EGL_NO_CONTEXT, EGL_NO_SURFACE);
        context.reset();
    }
};

// One slot per thread, shared by the setter and the getter of the current context; a thread that
// has set nothing finds it empty.
CurrentContextSlot& currentContextSlot() {
    thread_local CurrentContextSlot slot;
    return slot;
}

// Every format other than RGB565 gets 8 bits per channel with alpha.
GLenum renderbufferFormatFor(EAGLColorFormat format) {
    return format == EAGLColorFormat::RGB565 ? GL_RGB565 : GL_RGBA8_OES;
}

GLint integerState(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Asks GL for the size the bound renderbuffer really has, which can differ from the size last
// requested for a drawable.
EAGLDrawablePixelSize boundRenderbufferSize() {
    GLint width = 0, height = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    return {width, height};
}

}  // namespace

// Makes a context current on this thread for the scope unless it already is, and then
// puts back the context (or none) that was current. EGL state only: the thread's
// current EAGL context does not change.
class EAGLContext::ScopedCurrent {
public:
    ScopedCurrent(EGLContext context, EGLSurface surface)
        : m_previousContext(eglGetCurrentContext()), m_previousSurface(eglGetCurrentSurface(EGL_DRAW)) {
        m_switched = m_previousContext != context;
        // When the context is already current no EGL call is made and the scope counts as
        // successful.
        m_current = !m_switched || EGLPlatform::shared().makeCurrent(context, surface);
    }
    ~ScopedCurrent() {
        // A failed switch leaves the previous context current in EGL, so there is nothing to put
        // back.
        if (m_switched && m_current) EGLPlatform::shared().makeCurrent(m_previousContext, m_previousSurface);
    }
    explicit operator bool() const { return m_current; }

private:
    EGLContext m_previousContext;
    EGLSurface m_previousSurface;
    bool m_switched;
    bool m_current;
};

// Binds the context's readback framebuffer with a renderbuffer as its colour and puts
// back, when it ends, everything a readback and a poisoning touch: the framebuffer
// bindings, the pack state and the clear state. The renderbuffer is detached again, so
// the private framebuffer never keeps a deleted renderbuffer's storage alive.
class EAGLContext::ReadbackFramebuffer {
public:
    // Each value is saved before it is overwritten. The values under the ES 3 flag are queried
    // only there, because an older context would answer these names with a GL error.
    ReadbackFramebuffer(GLuint framebuffer, GLuint renderbuffer, bool es3State) : m_es3State(es3State) {
        m_framebuffer = integerState(GL_FRAMEBUFFER_BINDING);
        m_packAlignment = integerState(GL_PACK_ALIGNMENT);
        if (m_es3State) {
            // Binding GL_FRAMEBUFFER in ES 3 replaces both the draw and the read binding, so the
            // read binding needs its own copy.
            m_readFramebuffer = integerState(GL_READ_FRAMEBUFFER_BINDING);
            m_packBuffer = integerState(GL_PIXEL_PACK_BUFFER_BINDING);
            m_packRowLength = integerState(GL_PACK_ROW_LENGTH);
            m_packSkipRows = integerState(GL_PACK_SKIP_ROWS);
            m_packSkipPixels = integerState(GL_PACK_SKIP_PIXELS);
            m_rasterizerDiscard = glIsEnabled(GL_RASTERIZER_DISCARD);
            // With a pack buffer bound, glReadPixels would take the destination pointer as an
            // offset into that buffer. The row length and skips are zeroed so that pixels land
            // tightly packed from the first byte.
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            glPixelStorei(GL_PACK_SKIP_ROWS, 0);
            glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
            // Rasterizer discard would also make the poisoning clear do nothing.
            glDisable(GL_RASTERIZER_DISCARD);
        }
        m_scissorTest = glIsEnabled(GL_SCISSOR_TEST);
        glGetBooleanv(GL_COLOR_WRITEMASK, m_colorMask);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, m_clearColor);
        // RGBA rows are a multiple of 4 bytes, so this alignment adds no padding. With 8, a row of
        // 3 pixels would grow from 12 to 16 bytes and overrun the frame.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    }

    ~ReadbackFramebuffer() {
        // Detaching acts on the bound framebuffer, so it must come before the caller's framebuffer
        // is bound again.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, m_packAlignment);
        if (m_es3State) {
            // Must follow the GL_FRAMEBUFFER bind above, which sets the read binding as well and
            // would overwrite this one.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, m_packBuffer);
            glPixelStorei(GL_PACK_ROW_LENGTH, m_packRowLength);
            glPixelStorei(GL_PACK_SKIP_ROWS, m_packSkipRows);
            glPixelStorei(GL_PACK_SKIP_PIXELS, m_packSkipPixels);
            if (m_rasterizerDiscard) glEnable(GL_RASTERIZER_DISCARD);
        }
        // Poisoning may have turned the scissor test off; if it was off beforehand, it stays off.
        if (m_scissorTest) glEnable(GL_SCISSOR_TEST);
        glColorMask(m_colorMask[0], m_colorMask[1], m_colorMask[2], m_colorMask[3]);
        glClearColor(m_clearColor[0], m_clearColor[1], m_clearColor[2], m_clearColor[3]);
    }

    // A renderbuffer of zero width or height makes the framebuffer incomplete, so such a present
    // is refused here.
    bool isComplete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

private:
    bool m_es3State;
    GLint m_framebuffer = 0;
    GLint m_readFramebuffer = 0;
    GLint m_packAlignment = 4;
    GLint m_packBuffer = 0;
    GLint m_packRowLength = 0;
    GLint m_packSkipRows = 0;
    GLint m_packSkipPixels = 0;
    GLboolean m_rasterizerDiscard = GL_FALSE;
    GLboolean m_scissorTest = GL_FALSE;
    GLboolean m_colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLfloat m_clearColor[4] = {0, 0, 0, 0};
};

std::shared_ptr<EAGLContext> EAGLContext::initWithAPI(EAGLRenderingAPI api) {
    return initWithAPI_sharegroup(api, nullptr);
}

// Answers null for an unknown API, a missing platform, or a surface or context that cannot be
// made. Without a sharegroup the context starts a new one; a given group must already be owned by
// a shared_ptr, or shared_from_this fails.
std::shared_ptr<EAGLContext> EAGLContext::initWithAPI_sharegroup(EAGLRenderingAPI api,
                                                                 EAGLSharegroup* sharegroup) {
    if (api < kEAGLRenderingAPIOpenGLES1 || api > kEAGLRenderingAPIOpenGLES3) return nullptr;
    const EGLPlatform& platform = EGLPlatform::shared();
    if (!platform.isAvailable()) return nullptr;
    auto group = sharegroup ? sharegroup->shared_from_this() : std::make_shared<EAGLSharegroup>();
    EGLSurface surface = platform.createCurrentSurface();
    // Having no surface is acceptable only where contexts can be current without one.
    if (!platform.usesSurfacelessContexts() && surface == EGL_NO_SURFACE) return nullptr;
    EGLContext eglContext = group->createMember(platform, int(api));
    if (eglContext == EGL_NO_CONTEXT) {
        // No context object exists yet to own the surface, so it is released by hand.
        platform.destroyCurrentSurface(surface);
        return nullptr;
    }
    return std::shared_ptr<EAGLContext>(new EAGLContext(api, std::move(group), eglContext, surface));
}

// Takes over the EGL context and surface, which the destructor destroys.
EAGLContext::EAGLContext(EAGLRenderingAPI api, std::shared_ptr<EAGLSharegroup> sharegroup,
                         EGLContext eglContext, EGLSurface surface)
    : m_api(api), m_sharegroup(std::move(sharegroup)), m_eglContext(eglContext), m_surface(surface) {}

EAGLContext::~EAGLContext() {
    if (m_readbackFramebuffer) {
        // Framebuffer objects are not shared within a group, so the name can be deleted only with
        // this very context current. The scope closes before the context is destroyed, which
        // brings back whatever was current before.
        ScopedCurrent current(m_eglContext, m_surface);
        if (current) glDeleteFramebuffers(1, &m_readbackFramebuffer);
    }
    const EGLPlatform& platform = EGLPlatform::shared();
    // The group lets go of the handle while it still names a living context.
    m_sharegroup->removeMember(m_eglContext);
    platform.destroyContext(m_eglContext);
    platform.destroyCurrentSurface(m_surface);
}

// The slot changes only after EGL has accepted the switch, so a failure leaves the old context
// current in both places. Passing null where the platform is unavailable counts as success, as
// nothing can be current there.
bool EAGLContext::setCurrentContext(EAGLContext* context) {
    CurrentContextSlot& slot = currentContextSlot();
    if (slot.context.get() == context) return true;
    const EGLPlatform& platform = EGLPlatform::shared();
    bool made = context ? platform.makeCurrent(context->m_eglContext, context->m_surface)
                        : platform.makeCurrent(EGL_NO_CONTEXT, EGL_NO_SURFACE) || !platform.isAvailable();
    if (!made) return false;
    // Replacing the slot may drop the last hold on the old context and destroy it; EGL has already
    // moved off it by then.
    slot.context = context ? context->shared_from_this() : nullptr;
    return true;
}

EAGLContext* EAGLContext::currentContext() {
    return currentContextSlot().context.get();
}

// Reads the version once and caches it, so the first call needs this context current. The driver
// may give a newer version than the API asked for, and the readback must save the state of the
// version actually running.
int EAGLContext::glMajorVersion() {
    if (m_glMajorVersion == 0) {
        // "OpenGL ES 3.2 ..." or "OpenGL ES-CM 1.1 ...".
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // The first digit in the string is the major version: "OpenGL ES 3.2" gives '3' - '0' = 3.
        // Without a string or a digit the requested API stands in.
        const char* number = version ? std::strpbrk(version, "0123456789") : nullptr;
        m_glMajorVersion = number ? *number - '0' : int(m_api);
    }
    return m_glMajorVersion;
}

// Works on the renderbuffer bound in this context, not one passed in. A null drawable shrinks the
// storage to 0 by 0 and drops its record.
bool EAGLContext::renderbufferStorage_fromDrawable(GLenum target, const EAGLDrawable* drawable) {
    if (target != GL_RENDERBUFFER) return false;
    ScopedCurrent current(m_eglContext, m_surface);
    if (!current) return false;
    GLuint renderbuffer = GLuint(integerState(GL_RENDERBUFFER_BINDING));
    if (renderbuffer == 0) return false;
    if (!drawable) {
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 0, 0);
        m_sharegroup->releaseDrawableStorage(renderbuffer);
        return true;
    }
    EAGLDrawablePixelSize size = drawable->drawablePixelSize();
    EAGLDrawableProperties properties = drawable->drawableProperties();
    GLint largest = integerState(GL_MAX_RENDERBUFFER_SIZE);
    // Checked before any GL call, so a refused size leaves the existing storage and its record as
    // they were.
    if (size.width < 0 || size.height < 0 || size.width > largest || size.height > largest) return false;
    glRenderbufferStorage(GL_RENDERBUFFER, renderbufferFormatFor(properties.colorFormat), size.width,
                          size.height);
    // The size is read back to notice a failed allocation without calling glGetError, which would
    // consume an error the caller may want to see.
    EAGLDrawablePixelSize given = boundRenderbufferSize();
    if (given.width != size.width || given.height != size.height) {
        m_sharegroup->releaseDrawableStorage(renderbuffer);
        return false;
    }
    m_sharegroup->setDrawableStorage(renderbuffer, {size.width, size.height, properties});
    return true;
}

bool EAGLContext::presentRenderbuffer(GLenum target) {
    if (target != GL_RENDERBUFFER) return false;
    ScopedCurrent current(m_eglContext, m_surface);
    if (!current) return false;
    GLuint renderbuffer = GLuint(integerState(GL_RENDERBUFFER_BINDING));
    auto storage = m_sharegroup->drawableStorage(renderbuffer);
    if (renderbuffer == 0 || !storage) return false;
    EAGLDrawablePixelSize size = boundRenderbufferSize();
    // A mismatch means the storage was redefined after the drawable gave its size, so the record
    // no longer describes it.
    if (size.width != storage->width || size.height != storage->height) return false;
    // Made on the first present that gets this far and reused until the context is destroyed.
    if (m_readbackFramebuffer == 0) glGenFramebuffers(1, &m_readbackFramebuffer);
    // Declared after the scoped context, hence destroyed before it: the GL state is restored while
    // this context is still current.
    ReadbackFramebuffer readback(m_readbackFramebuffer, renderbuffer, glMajorVersion() >= 3);
    if (!readback.isComplete()) return false;
    m_presentedFrames.push_back(readFrame(storage->width, storage->height));
    // Comes after the frame is copied. Without retained backing the contents are not kept, and the
    // overwrite makes drawing that relies on the old pixels visible.
    if (!storage->properties.retainedBacking) poisonAttachedRenderbuffer();
    return true;
}

// GL reads rows bottom first; the frame keeps them top first. The rows are read straight
// into the frame and swapped in place, so a present costs no second frame-sized buffer.
PresentedFrame EAGLContext::readFrame(int32_t width, int32_t height) {
    // Widening before multiplying keeps the byte count from overflowing 32 bits.
    PresentedFrame frame{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
    if (frame.rgba.empty()) return frame;
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    const size_t rowBytes = size_t(width) * 4;
    std::vector<uint8_t> spare(rowBytes);
    // The two indices meet in the middle: with 5 rows, 0 swaps with 4 and 1 with 3, while row 2
    // stays in place.
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* upper = &frame.rgba[size_t(top) * rowBytes];
        uint8_t* lower = &frame.rgba[size_t(bottom) * rowBytes];
        std::memcpy(spare.data(), upper, rowBytes);
        std::memcpy(upper, lower, rowBytes);
        std::memcpy(lower, spare.data(), rowBytes);
    }
    return frame;
}

// Call only while a ReadbackFramebuffer is alive: it supplies the attachment to clear and restores
// the scissor, mask and clear colour changed here.
void EAGLContext::poisonAttachedRenderbuffer() {
    // Takes one byte of the packed colour, red in the top byte and alpha in the lowest, and scales
    // it to 0..1: a byte of 51 gives 0.2.
    auto channel = [](int shift) { return GLfloat((kPoisonColour >> shift) & 0xFF) / 255.0f; };
    // An active scissor or colour mask would leave part of the old image standing.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(channel(24), channel(16), channel(8), channel(0));
    glClear(GL_COLOR_BUFFER_BIT);
}

EAGLContext::GLProc EAGLContext::getProcAddress(const char* name) {
    if (!EGLPlatform::shared().isAvailable()) return nullptr;
    return eglGetProcAddress(name);
}

// Swapping hands the frames over without copying pixels and empties the context's list, so a
// second call with no present in between returns nothing.
std::vector<PresentedFrame> EAGLContext::takePresentedFrames() {
    std::vector<PresentedFrame> frames;
    frames.swap(m_presentedFrames);
    return frames;
}

}  // namespace host
