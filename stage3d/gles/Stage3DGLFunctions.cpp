#include "stage3d/gles/Stage3DGLFunctions.h"

namespace stage3d {

void Stage3DGLFunctions::resolve(ProcAddress procAddress) {
#define STAGE3D_RESOLVE_ENTRY(type, entry) entry = reinterpret_cast<type>(procAddress(#entry));
    RENDER_GPU_CORE_GL_ENTRY_POINTS(STAGE3D_RESOLVE_ENTRY)
    STAGE3D_GL_ENTRY_POINTS(STAGE3D_RESOLVE_ENTRY)
    STAGE3D_INSTANCED_GL_ENTRY_POINTS(STAGE3D_RESOLVE_ENTRY)
#undef STAGE3D_RESOLVE_ENTRY
}

bool Stage3DGLFunctions::complete() const {
#define STAGE3D_CHECK_ENTRY(type, entry) \
    if (!entry) return false;
    STAGE3D_GL_ENTRY_POINTS(STAGE3D_CHECK_ENTRY)
#undef STAGE3D_CHECK_ENTRY
    return hasEveryCoreEntryPoint();
}

}  // namespace stage3d
