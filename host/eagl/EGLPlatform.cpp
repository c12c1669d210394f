/*
 * Opens an EGL display once, picks one config for it, and then makes contexts and pbuffers from
 * that pair. The constructor runs all of the setup; a step that fails goes through `fail`, which
 * clears the display, and the later calls test that through `isAvailable` before they make
 * anything or make it current. After construction the object's fields no longer change. A context
 * and the surface from `createCurrentSurface` are meant to be passed together to `makeCurrent`.
 */
#include "host/eagl/EGLPlatform.h"

#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

namespace host {

namespace {

// Matches whole words in a space-separated list, since one extension name can be the start of
// another: looking for "EGL_foo" in "EGL_foo_bar EGL_foo" skips the first hit, which is followed
// by '_', and accepts the second, which ends the string. Testing for the start of the list first
// keeps at[-1] inside it.
bool hasExtension(const char* extensions, const char* name) {
    if (!extensions) return false;
    size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + length, name)) {
        bool startsWord = at == extensions || at[-1] == ' ';
        bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

// eglGetError reports the calling thread's latest EGL call and resets the code, so this must run
// right after the failing call, with no other EGL call between.
std::string eglErrorText(const char* call) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed with EGL error 0x%04X", call, unsigned(eglGetError()));
    return text;
}

}  // namespace

EGLPlatform& EGLPlatform::shared() {
    // Never destroyed: contexts released by exiting threads and static destructors
    // still need the display.
    static EGLPlatform* platform = new EGLPlatform(CurrentSurface::SurfacelessWhereAvailable);
    return *platform;
}

EGLPlatform::EGLPlatform(CurrentSurface surfaceChoice) {
    open(surfaceChoice);
}

void EGLPlatform::fail(std::string reason) {
    m_display = EGL_NO_DISPLAY;
    m_failureReason = "no EGL display for OpenGL ES contexts: " + reason +
                      " (Mesa's EGL and GLES drivers are installed by scripts/install-deps.sh)";
}

// EGL hands out one display per platform and native display, shared by every caller in
// the process, and terminating it would end the contexts of every other platform object
// on it: so no display is ever terminated.
void EGLPlatform::open(CurrentSurface surfaceChoice) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay display = EGL_NO_DISPLAY;
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        // An entry point that cannot be found, or a platform display that is refused, leaves
        // `display` empty and falls through to the default display below.
        if (getPlatformDisplay)
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) {
        fail("eglGetDisplay found no EGL driver");
        return;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        fail(eglErrorText("eglInitialize"));
        return;
    }
    // Set before the remaining steps have succeeded; if one of them fails, `fail` resets it, so
    // `isAvailable` does not report a display without a usable config.
    m_display = display;
    const char* displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
    // Asking for `Pbuffer` keeps this false even where the display has the extension, which makes
    // the pbuffer path usable on any display.
    m_surfaceless = surfaceChoice == CurrentSurface::SurfacelessWhereAvailable &&
                    hasExtension(displayExtensions, "EGL_KHR_surfaceless_context");
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        fail(eglErrorText("eglBindAPI(OpenGL ES)"));
        return;
    }
    const EGLint everyVersion = EGL_OPENGL_ES_BIT | EGL_OPENGL_ES2_BIT | EGL_OPENGL_ES3_BIT_KHR;
    // Goes from the widest set of versions to the narrowest, because a config must support every
    // bit of the requested mask. A display without OpenGL ES 3 fails the first round and can still
    // match the second; one with only ES 2 matches the third.
    for (EGLint renderable :
         {everyVersion, EGLint(EGL_OPENGL_ES_BIT | EGL_OPENGL_ES2_BIT), EGLint(EGL_OPENGL_ES2_BIT)}) {
        // The pbuffer bit is needed because `createCurrentSurface` makes its surface from this
        // same config. The colour sizes are minimums, not exact values.
        const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     renderable,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_NONE};
        EGLint count = 0;
        // eglChooseConfig also succeeds when nothing matches, so the count has to be checked as
        // well.
        if (eglChooseConfig(display, attributes, &m_config, 1, &count) && count > 0) return;
    }
    fail("no RGBA8 config renderable by OpenGL ES 2");
}

EGLContext EGLPlatform::createContext(int majorVersion, EGLContext shareWith) const {
    if (!isAvailable()) return EGL_NO_CONTEXT;
    // The bound API is per thread, and contexts are made on any thread.
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, majorVersion, EGL_NONE};
    return eglCreateContext(m_display, m_config, shareWith, attributes);
}

void EGLPlatform::destroyContext(EGLContext context) const {
    if (context != EGL_NO_CONTEXT) eglDestroyContext(m_display, context);
}

EGLSurface EGLPlatform::createCurrentSurface() const {
    if (!isAvailable() || m_surfaceless) return EGL_NO_SURFACE;
    const EGLint attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    return eglCreatePbufferSurface(m_display, m_config, attributes);
}

void EGLPlatform::destroyCurrentSurface(EGLSurface surface) const {
    if (surface != EGL_NO_SURFACE) eglDestroySurface(m_display, surface);
}

bool EGLPlatform::makeCurrent(EGLContext context, EGLSurface surface) const {
    if (!isAvailable()) return false;
    // `createCurrentSurface` returns EGL_NO_SURFACE both for surfaceless use and when EGL refuses
    // a pbuffer; this tells the two apart and rejects the second. Passing no context and no
    // surface still goes through, which releases the thread's current context.
    if (context != EGL_NO_CONTEXT && !m_surfaceless && surface == EGL_NO_SURFACE) return false;
    return eglMakeCurrent(m_display, surface, surface, context) == EGL_TRUE;
}

}  // namespace host
