#pragma once
// The OpenGL ES 1 entry points the software display context calls, one table per
// context, filled through the platform's `procAddress` as `GLFunctions` is. In ES 1 the
// framebuffer objects are the OES extension's, so their entry points carry its suffix.
// The required entry points must all be present for the context to be used; the
// optional one (discarding an attachment) stays null where the driver lacks it, and its
// caller then skips the discard.

#include <cstdint>

#include "render/gpu/context/GLFunctions.h"

namespace render {

class EAGLScreenHost;

// The fixed-function names ES 2 and 3 headers lack.
constexpr GLenum kGLVertexArray = 0x8074;
constexpr GLenum kGLTextureCoordArray = 0x8078;
constexpr GLenum kGLProjection = 0x1701;
constexpr GLenum kGLModelView = 0x1700;
constexpr GLenum kGLTextureEnv = 0x2300;
constexpr GLenum kGLTextureEnvMode = 0x2200;
constexpr GLenum kGLReplace = 0x1E01;

using PFNGLES1GENNAMESPROC = void(GL_APIENTRYP)(GLsizei count, GLuint* names);
using PFNGLES1DELETENAMESPROC = void(GL_APIENTRYP)(GLsizei count, const GLuint* names);
using PFNGLES1BINDPROC = void(GL_APIENTRYP)(GLenum target, GLuint name);
using PFNGLES1FRAMEBUFFERRENDERBUFFERPROC = void(GL_APIENTRYP)(GLenum target, GLenum attachment,
                                                               GLenum renderbufferTarget, GLuint name);
using PFNGLES1GETRENDERBUFFERPARAMETERIVPROC = void(GL_APIENTRYP)(GLenum target, GLenum name, GLint* out);
using PFNGLES1CLIENTSTATEPROC = void(GL_APIENTRYP)(GLenum array);
using PFNGLES1MATRIXMODEPROC = void(GL_APIENTRYP)(GLenum mode);
using PFNGLES1LOADIDENTITYPROC = void(GL_APIENTRYP)();
using PFNGLES1POINTERPROC = void(GL_APIENTRYP)(GLint size, GLenum type, GLsizei stride, const void* pointer);
using PFNGLES1TEXENVIPROC = void(GL_APIENTRYP)(GLenum target, GLenum name, GLint value);
using PFNGLES1DISCARDFRAMEBUFFERPROC = void(GL_APIENTRYP)(GLenum target, GLsizei count,
                                                          const GLenum* attachments);

// The required entry points: (type, name).
#define RENDER_GPU_GLES1_ENTRY_POINTS(X)                                       \
    X(PFNGLGETSTRINGPROC, glGetString)                                         \
    X(PFNGLGETERRORPROC, glGetError)                                           \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                     \
    X(PFNGLES1GENNAMESPROC, glGenFramebuffersOES)                              \
    X(PFNGLES1DELETENAMESPROC, glDeleteFramebuffersOES)                        \
    X(PFNGLES1BINDPROC, glBindFramebufferOES)                                  \
    X(PFNGLES1GENNAMESPROC, glGenRenderbuffersOES)                             \
    X(PFNGLES1DELETENAMESPROC, glDeleteRenderbuffersOES)                       \
    X(PFNGLES1BINDPROC, glBindRenderbufferOES)                                 \
    X(PFNGLES1FRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbufferOES)       \
    X(PFNGLES1GETRENDERBUFFERPARAMETERIVPROC, glGetRenderbufferParameterivOES) \
    X(PFNGLENABLEPROC, glEnable)                                               \
    X(PFNGLDISABLEPROC, glDisable)                                             \
    X(PFNGLVIEWPORTPROC, glViewport)                                           \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                       \
    X(PFNGLCLEARPROC, glClear)                                                 \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                     \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                               \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                     \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                 \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                       \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                 \
    X(PFNGLES1TEXENVIPROC, glTexEnvi)                                          \
    X(PFNGLES1CLIENTSTATEPROC, glEnableClientState)                            \
    X(PFNGLES1CLIENTSTATEPROC, glDisableClientState)                           \
    X(PFNGLES1MATRIXMODEPROC, glMatrixMode)                                    \
    X(PFNGLES1LOADIDENTITYPROC, glLoadIdentity)                                \
    X(PFNGLES1POINTERPROC, glVertexPointer)                                    \
    X(PFNGLES1POINTERPROC, glTexCoordPointer)                                  \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)

struct GLES1Functions {
#define RENDER_GPU_GLES1_DECLARE_ENTRY(type, name) type name = nullptr;
    RENDER_GPU_GLES1_ENTRY_POINTS(RENDER_GPU_GLES1_DECLARE_ENTRY)
#undef RENDER_GPU_GLES1_DECLARE_ENTRY

    // Optional: resolved only when the driver names the extension that provides it.
    PFNGLES1DISCARDFRAMEBUFFERPROC discardFramebufferProc = nullptr;

    // Fills the table through the host's `glProcAddress` (null for an entry point the
    // driver lacks); answers whether every required entry point is there. Called with
    // the context current, since the optional entry point depends on the extension
    // string.
    bool load(EAGLScreenHost& host);

    bool hasEveryRequiredEntryPoint() const {
#define RENDER_GPU_GLES1_CHECK_ENTRY(type, name) \
    if (!name) return false;
        RENDER_GPU_GLES1_ENTRY_POINTS(RENDER_GPU_GLES1_CHECK_ENTRY)
#undef RENDER_GPU_GLES1_CHECK_ENTRY
        return true;
    }
};

}  // namespace render
