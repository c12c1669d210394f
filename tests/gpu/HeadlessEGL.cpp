/*
 * Builds an EGL context one step at a time: surfaceless display, RGBA8 config, pbuffer, ES 2
 * context, then makes it current. The constructor stops at the first step that fails and leaves
 * the later handles at their EGL_NO_ values, so `ready()` stays false. The destructor reads the
 * same handles to undo only the steps that were reached.
 */
#include "tests/gpu/HeadlessEGL.h"

#include <EGL/eglext.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace gputest {

namespace {

// Mesa's driver keeps allocations of its own past eglTerminate; they are not the
// engine's to free, so the leak checker does not count what the driver allocates while
// a context is made.
class DriverAllocations {
public:
#if defined(__SANITIZE_ADDRESS__)
    DriverAllocations() {
        __lsan_disable();
    }
    ~DriverAllocations() {
        __lsan_enable();
    }
#endif
};

}  // namespace

HeadlessEGL::HeadlessEGL(int32_t width, int32_t height, bool depthAndStencil) {
    // Leak counting resumes when this object goes out of scope, on the early returns too. Without
    // AddressSanitizer the class is empty and would otherwise draw an unused-variable warning.
    [[maybe_unused]] DriverAllocations uncounted;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay)
        m_display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (m_display == EGL_NO_DISPLAY) return;
    if (!eglInitialize(m_display, nullptr, nullptr)) {
        // Clears the handle so that the destructor does not terminate a display that was never
        // initialised.
        m_display = EGL_NO_DISPLAY;
        return;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES2_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       depthAndStencil ? 24 : 0,
                                       EGL_STENCIL_SIZE,
                                       depthAndStencil ? 8 : 0,
                                       EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // The display stays initialised on this return and the next one; the destructor terminates it.
    if (!eglChooseConfig(m_display, configAttributes, &config, 1, &count) || count < 1) return;
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    m_surface = eglCreatePbufferSurface(m_display, config, surfaceAttributes);
    if (m_surface == EGL_NO_SURFACE) return;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttributes);
    // `ready()` looks only at `m_context`, so a context that cannot be made current is destroyed
    // and its handle cleared.
    if (m_context != EGL_NO_CONTEXT && !makeCurrent()) {
        eglDestroyContext(m_display, m_context);
        m_context = EGL_NO_CONTEXT;
    }
}

HeadlessEGL::~HeadlessEGL() {
    if (m_display == EGL_NO_DISPLAY) return;
    // Unbinds first, because EGL puts off destroying a context or surface that is still current.
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
    if (m_surface != EGL_NO_SURFACE) eglDestroySurface(m_display, m_surface);
    eglTerminate(m_display);
}

bool HeadlessEGL::makeCurrent() {
    return eglMakeCurrent(m_display, m_surface, m_surface, m_context) == EGL_TRUE;
}

}  // namespace gputest
