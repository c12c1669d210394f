#pragma once
// The GL entry points of the Stage3D backend: the GPU renderer's table and the few more
// a Context3D draws with. Like the renderer, the backend never calls GL by its linked
// name, so a test can hand it a table of its own. The instanced entry points stay null
// on an OpenGL ES 2 context; instanced draws then fail.

#include <functional>

#include "render/gpu/context/GLFunctions.h"

namespace stage3d {

#define STAGE3D_GL_ENTRY_POINTS(X)                         \
    X(PFNGLBLENDFUNCPROC, glBlendFunc)                     \
    X(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate) \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)             \
    X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)           \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)

#define STAGE3D_INSTANCED_GL_ENTRY_POINTS(X)                   \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced) \
    X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)

struct Stage3DGLFunctions : render::GLFunctions {
#define STAGE3D_DECLARE_ENTRY(type, name) type name = nullptr;
    STAGE3D_GL_ENTRY_POINTS(STAGE3D_DECLARE_ENTRY)
    STAGE3D_INSTANCED_GL_ENTRY_POINTS(STAGE3D_DECLARE_ENTRY)
#undef STAGE3D_DECLARE_ENTRY

    using ProcAddress = void (*(*)(const char* name))();
    // Fills every entry point, the renderer's core ones and the optional blit,
    // multisample storage, resolve and draw-buffers ones included, through `procAddress`.
    void resolve(ProcAddress procAddress);
    // The same through a lookup that needs state of its own (a GL context's).
    void resolve(const std::function<void (*(const char* name))()>& procAddress);
    // The renderer's core entry points and the backend's own are all there.
    bool complete() const;
};

}  // namespace stage3d
