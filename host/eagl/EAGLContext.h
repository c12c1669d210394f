#pragma once
// An OpenGL ES rendering context on Mesa's EGL (`EGLPlatform`), and the drawables it
// renders into.
//
// Ownership: contexts are held by `std::shared_ptr`; a context current on a thread is
// also held by that thread until another one (or none) is made current or the thread
// ends, so a current context is never destroyed. A context made for API 1 is OpenGL ES
// 1 (the fixed-function pipeline); 2 and 3 give the display's newest OpenGL ES version
// of at least that one (Mesa answers 2 with 3.2). Contexts of one share group
// (`EAGLSharegroup`) share GL names.
//
// Drawables: `renderbufferStorage_fromDrawable` gives the renderbuffer bound in the
// context storage of the drawable's pixel size and colour format and records it as a
// drawable renderbuffer of the share group. `presentRenderbuffer` presents the bound
// renderbuffer when it is one: its pixels are read back, through a framebuffer private
// to the context, into the context's presented frames (rows top first). A drawable
// without retained backing keeps no pixels across a present: the renderbuffer is then
// filled with `kPoisonColour`, so a frame that does not draw every pixel again shows
// it. Both operations leave the caller's GL state (bindings, pack state, clear state)
// as they found it, and work on a context that is not current by making it current on
// the calling thread for the call.
//
// Presents and the presented frames belong to the thread the context is used on.

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/eagl/EAGLDrawable.h"
#include "host/eagl/EAGLSharegroup.h"
#include "host/eagl/PresentedFrame.h"

namespace host {

enum EAGLRenderingAPI : int32_t {
    kEAGLRenderingAPIOpenGLES1 = 1,
    kEAGLRenderingAPIOpenGLES2 = 2,
    kEAGLRenderingAPIOpenGLES3 = 3,
};

class EAGLContext : public std::enable_shared_from_this<EAGLContext> {
public:
    // What a renderbuffer without retained backing holds after a present: opaque
    // magenta (0xRRGGBBAA), exact in RGBA8 and RGB565.
    static constexpr uint32_t kPoisonColour = 0xFF00FFFF;

    // A context in a new share group, or in `sharegroup`; null when the API is unknown
    // or no context can be made (no EGL display: `EGLPlatform::failureReason`).
    static std::shared_ptr<EAGLContext> initWithAPI(EAGLRenderingAPI api);
    static std::shared_ptr<EAGLContext> initWithAPI_sharegroup(EAGLRenderingAPI api,
                                                               EAGLSharegroup* sharegroup);
    ~EAGLContext();
    EAGLContext(const EAGLContext&) = delete;
    EAGLContext& operator=(const EAGLContext&) = delete;

    EAGLRenderingAPI API() const { return m_api; }
    EAGLSharegroup* sharegroup() const { return m_sharegroup.get(); }

    // Makes the context (or none, with null) current on the calling thread; false when
    // EGL refuses, for instance while the context is current on another thread.
    static bool setCurrentContext(EAGLContext* context);
    static EAGLContext* currentContext();

    // Gives the renderbuffer bound to `target` (GL_RENDERBUFFER) storage from the
    // drawable; a null drawable releases the storage (the renderbuffer becomes 0 x 0 and
    // no drawable). False without a bound renderbuffer, for a size above the GL limit
    // or when GL refuses the storage.
    bool renderbufferStorage_fromDrawable(GLenum target, const EAGLDrawable* drawable);
    // Presents the renderbuffer bound to `target`; false when it is no drawable
    // renderbuffer (or its storage was changed since it was given).
    bool presentRenderbuffer(GLenum target);

    // The GL entry point of that name for contexts of this process; null for a name the
    // driver does not know.
    using GLProc = void (*)();
    static GLProc getProcAddress(const char* name);

    // A renderer asks before it draws a frame whether its pixels are wanted; one nobody
    // wants is presented undrawn (`presentUndrawn`). Without an answer every frame is.
    void setFrameWanted(FrameWanted wanted) { m_frameWanted = std::move(wanted); }
    bool wantsNextFrame() const { return !m_frameWanted || m_frameWanted(m_presentedFrames.size()); }
    // Records a present whose pixels nobody wants: a frame without pixels.
    void presentUndrawn() { m_presentedFrames.emplace_back(); }

    const std::vector<PresentedFrame>& presentedFrames() const { return m_presentedFrames; }
    // The frames presented since the last take, oldest first; the record is then empty.
    std::vector<PresentedFrame> takePresentedFrames();

private:
    class ScopedCurrent;
    class ReadbackFramebuffer;

    EAGLContext(EAGLRenderingAPI api, std::shared_ptr<EAGLSharegroup> sharegroup, EGLContext eglContext,
                EGLSurface surface);
    // The major version of the context's GL (called with the context current).
    int glMajorVersion();
    PresentedFrame readFrame(int32_t width, int32_t height);
    void poisonAttachedRenderbuffer();

    EAGLRenderingAPI m_api;
    std::shared_ptr<EAGLSharegroup> m_sharegroup;
    EGLContext m_eglContext;
    EGLSurface m_surface;
    // Framebuffers are not shared, so each context reads back through its own; 0 until
    // the first present.
    GLuint m_readbackFramebuffer = 0;
    int m_glMajorVersion = 0;
    std::vector<PresentedFrame> m_presentedFrames;
    FrameWanted m_frameWanted;
};

}  // namespace host
