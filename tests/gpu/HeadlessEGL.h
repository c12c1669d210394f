#pragma once
// A headless GL ES context on Mesa's software driver for the real-GL cases: the
// surfaceless platform with a small pbuffer as the default framebuffer. `ready()` is
// false where no such context can be made; tests then skip. With `depthAndStencil`
// the pbuffer has a 24-bit depth and an 8-bit stencil buffer.

#include <EGL/egl.h>

#include <cstdint>

namespace gputest {

class HeadlessEGL {
public:
    HeadlessEGL(int32_t width, int32_t height, bool depthAndStencil = false);
    ~HeadlessEGL();
    HeadlessEGL(const HeadlessEGL&) = delete;
    HeadlessEGL& operator=(const HeadlessEGL&) = delete;

    bool ready() const { return m_context != EGL_NO_CONTEXT; }
    bool makeCurrent();
    bool swap() { return eglSwapBuffers(m_display, m_surface) == EGL_TRUE; }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLSurface m_surface = EGL_NO_SURFACE;
    EGLContext m_context = EGL_NO_CONTEXT;
};

}  // namespace gputest
