#pragma once
// The GL entry points the GPU renderer calls, one table per GL context. Nothing in the
// renderer calls GL by its linked name: the table is filled through the context's
// `procAddress` when the context detects its driver, so a test can hand the context a
// recording table instead of a driver. The core entry points must all be present for
// the context to initialise; the optional ones (blit, multisample storage, resolve,
// discard) stay null where the driver lacks them, and their callers fall back.

// Constants and entry-point types only; the linked prototypes stay undeclared (unless a
// header included earlier, such as the context's, already asked for them).
#ifndef GL_GLES_PROTOTYPES
#define GL_GLES_PROTOTYPES 0
#endif
#include <GLES3/gl3.h>

// The extension names need the core header's types first.
#include <GLES2/gl2ext.h>

namespace render {

// Desktop coverage-multisample names, absent from the ES headers.
constexpr GLenum kGLMaxMultisampleCoverageModes = 0x8E11;
constexpr GLenum kGLMultisampleCoverageModes = 0x8E12;
using PFNGLRENDERBUFFERSTORAGEMULTISAMPLECOVERAGEPROC = void(GL_APIENTRYP)(GLenum target,
                                                                           GLsizei coverageSamples,
                                                                           GLsizei colorSamples,
                                                                           GLenum internalFormat,
                                                                           GLsizei width, GLsizei height);

// The core entry points: (type, name).
#define RENDER_GPU_CORE_GL_ENTRY_POINTS(X)                           \
    X(PFNGLGETSTRINGPROC, glGetString)                               \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                           \
    X(PFNGLGETERRORPROC, glGetError)                                 \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                 \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                 \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)           \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)           \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                   \
    X(PFNGLVIEWPORTPROC, glViewport)                                 \
    X(PFNGLSCISSORPROC, glScissor)                                   \
    X(PFNGLENABLEPROC, glEnable)                                     \
    X(PFNGLDISABLEPROC, glDisable)                                   \
    X(PFNGLCOLORMASKPROC, glColorMask)                               \
    X(PFNGLCLEARCOLORPROC, glClearColor)                             \
    X(PFNGLCLEARPROC, glClear)                                       \
    X(PFNGLCLEARDEPTHFPROC, glClearDepthf)                           \
    X(PFNGLCLEARSTENCILPROC, glClearStencil)                         \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                               \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                               \
    X(PFNGLSTENCILMASKPROC, glStencilMask)                           \
    X(PFNGLSTENCILFUNCPROC, glStencilFunc)                           \
    X(PFNGLSTENCILOPPROC, glStencilOp)                               \
    X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate)               \
    X(PFNGLCULLFACEPROC, glCullFace)                                 \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                       \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                           \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                       \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                             \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                             \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray) \
    RENDER_GPU_FRAMEBUFFER_GL_ENTRY_POINTS(X)                        \
    RENDER_GPU_TEXTURE_GL_ENTRY_POINTS(X)                            \
    RENDER_GPU_PROGRAM_GL_ENTRY_POINTS(X)                            \
    RENDER_GPU_DRAW_GL_ENTRY_POINTS(X)

// Framebuffer objects and their attachments (core in every ES 2 driver).
#define RENDER_GPU_FRAMEBUFFER_GL_ENTRY_POINTS(X)                        \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                       \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                 \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)       \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)         \
    X(PFNGLGETRENDERBUFFERPARAMETERIVPROC, glGetRenderbufferParameteriv) \
    X(PFNGLFLUSHPROC, glFlush)

// Textures, pixel unpacking and the fixed-function blend (core in every ES 2 driver).
#define RENDER_GPU_TEXTURE_GL_ENTRY_POINTS(X)                  \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                     \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)               \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                       \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                 \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D)   \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                     \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)         \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate) \
    X(PFNGLLINEWIDTHPROC, glLineWidth)

// The shader and program entry points (core in every ES 2 driver).
#define RENDER_GPU_PROGRAM_GL_ENTRY_POINTS(X)            \
    X(PFNGLCREATESHADERPROC, glCreateShader)             \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)             \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)           \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)               \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)     \
    X(PFNGLDELETESHADERPROC, glDeleteShader)             \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)           \
    X(PFNGLATTACHSHADERPROC, glAttachShader)             \
    X(PFNGLDETACHSHADERPROC, glDetachShader)             \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation) \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)               \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)             \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)   \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)           \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation) \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                   \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                   \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                   \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                   \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv)                 \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv)                 \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv)                 \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                 \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)     \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)

// Vertex attributes, buffer objects, draw calls and copies into textures (core in every
// ES 2 driver).
#define RENDER_GPU_DRAW_GL_ENTRY_POINTS(X)                         \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)         \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                           \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                       \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                           \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                     \
    X(PFNGLBUFFERDATAPROC, glBufferData)                           \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)       \
    X(PFNGLCOPYTEXSUBIMAGE2DPROC, glCopyTexSubImage2D)             \
    X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation)             \
    X(PFNGLREADPIXELSPROC, glReadPixels)

struct GLFunctions {
#define RENDER_GPU_DECLARE_ENTRY(type, name) type name = nullptr;
    RENDER_GPU_CORE_GL_ENTRY_POINTS(RENDER_GPU_DECLARE_ENTRY)
#undef RENDER_GPU_DECLARE_ENTRY

    // Optional, resolved with the suffix of the extension that provides them.
    PFNGLBLITFRAMEBUFFERPROC blitFramebufferProc = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisampleProc = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLECOVERAGEPROC renderbufferStorageCoverageProc = nullptr;
    PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC resolveMultisampleProc = nullptr;
    PFNGLINVALIDATEFRAMEBUFFERPROC discardFramebufferProc = nullptr;
    // OpenGL ES 3 and later.
    PFNGLDRAWBUFFERSPROC drawBuffersProc = nullptr;

    bool hasEveryCoreEntryPoint() const {
#define RENDER_GPU_CHECK_ENTRY(type, name) \
    if (!name) return false;
        RENDER_GPU_CORE_GL_ENTRY_POINTS(RENDER_GPU_CHECK_ENTRY)
#undef RENDER_GPU_CHECK_ENTRY
        return true;
    }
};

// Reads the errors GL has pending and answers the last (GL_NO_ERROR for none). The reads
// are bounded: a lost context may report an error on every read.
constexpr int kMostGLErrorsRead = 64;
inline GLenum takeGLErrors(const GLFunctions& gl) {
    GLenum last = GL_NO_ERROR;
    for (int read = 0; read < kMostGLErrorsRead; ++read) {
        const GLenum error = gl.glGetError();
        if (error == GL_NO_ERROR) break;
        last = error;
    }
    return last;
}

}  // namespace render
