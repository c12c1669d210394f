#pragma once
// The one EGL display every GL context of the process is made on: Mesa's surfaceless
// platform where the client library offers it (no window system is needed, so it runs
// headless), else the default display. A context is made current without a surface
// where the display allows surfaceless contexts, else with a 1 x 1 pbuffer of its own.
// All contexts share one config (RGBA8, renderable by every OpenGL ES version the
// display offers), so any two may share GL names.
//
// The display opens once and stays open for the life of the process (EGL shares it
// between all who open it, so it is never terminated). When it cannot be opened, `isAvailable` is false,
// `failureReason` says why and no context is made.

#include <EGL/egl.h>

#include <string>

namespace host {

class EGLPlatform {
public:
    enum class CurrentSurface { SurfacelessWhereAvailable, Pbuffer };

    // The process's platform, opened at the first ask.
    static EGLPlatform& shared();

    explicit EGLPlatform(CurrentSurface surfaceChoice);
    EGLPlatform(const EGLPlatform&) = delete;
    EGLPlatform& operator=(const EGLPlatform&) = delete;

    bool isAvailable() const { return m_display != EGL_NO_DISPLAY; }
    const std::string& failureReason() const { return m_failureReason; }
    bool usesSurfacelessContexts() const { return m_surfaceless; }

    // An OpenGL ES context of the major version (1, 2 or 3), sharing names with
    // `shareWith` unless that is EGL_NO_CONTEXT; EGL_NO_CONTEXT when EGL refuses.
    EGLContext createContext(int majorVersion, EGLContext shareWith) const;
    void destroyContext(EGLContext context) const;
    // The surface a context is made current with: EGL_NO_SURFACE when contexts are
    // surfaceless, else a new pbuffer (EGL_NO_SURFACE if EGL refuses one).
    EGLSurface createCurrentSurface() const;
    void destroyCurrentSurface(EGLSurface surface) const;
    bool makeCurrent(EGLContext context, EGLSurface surface) const;

private:
    void open(CurrentSurface surfaceChoice);
    void fail(std::string reason);

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLConfig m_config = nullptr;
    bool m_surfaceless = false;
    std::string m_failureReason;
};

}  // namespace host
