#include "stage3d/gles/Stage3DGLFunctions.h"

namespace stage3d {

void Stage3DGLFunctions::resolve(ProcAddress procAddress) {
    resolve(std::function<void (*(const char*))()>(procAddress));
}

void Stage3DGLFunctions::resolve(const std::function<void (*(const char* name))()>& procAddress) {
#define STAGE3D_RESOLVE_ENTRY(type, entry) entry = reinterpret_cast<type>(procAddress(#entry));
    RENDER_GPU_CORE_GL_ENTRY_POINTS(STAGE3D_RESOLVE_ENTRY)
    STAGE3D_GL_ENTRY_POINTS(STAGE3D_RESOLVE_ENTRY)
    STAGE3D_INSTANCED_GL_ENTRY_POINTS(STAGE3D_RESOLVE_ENTRY)
#undef STAGE3D_RESOLVE_ENTRY
    // The render targets' optional entry points, by their OpenGL ES 3 names (the resolve
    // by its extension's); each stays null where the driver lacks it.
    blitFramebufferProc = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(procAddress("glBlitFramebuffer"));
    renderbufferStorageMultisampleProc = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(
        procAddress("glRenderbufferStorageMultisample"));
    resolveMultisampleProc = reinterpret_cast<PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC>(
        procAddress("glResolveMultisampleFramebufferAPPLE"));
    drawBuffersProc = reinterpret_cast<PFNGLDRAWBUFFERSPROC>(procAddress("glDrawBuffers"));
}

bool Stage3DGLFunctions::complete() const {
#define STAGE3D_CHECK_ENTRY(type, entry) \
    if (!entry) return false;
    STAGE3D_GL_ENTRY_POINTS(STAGE3D_CHECK_ENTRY)
#undef STAGE3D_CHECK_ENTRY
    return hasEveryCoreEntryPoint();
}

}  // namespace stage3d
