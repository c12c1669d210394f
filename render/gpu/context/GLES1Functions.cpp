/*
 * Fills the ES 1 entry table from the host, checks the required entries before making any GL call,
 * then looks up the optional discard under the suffix its extension uses.
 */
#include "render/gpu/context/GLES1Functions.h"

#include <string>

#include "render/gpu/context/EAGLScreenHost.h"
#include "render/gpu/context/GLContext.h"

namespace render {

bool GLES1Functions::load(EAGLScreenHost& host) {
    *this = GLES1Functions{};
#define RENDER_GPU_GLES1_LOAD_ENTRY(type, name) name = reinterpret_cast<type>(host.glProcAddress(#name));
    RENDER_GPU_GLES1_ENTRY_POINTS(RENDER_GPU_GLES1_LOAD_ENTRY)
#undef RENDER_GPU_GLES1_LOAD_ENTRY
    if (!hasEveryRequiredEntryPoint()) return false;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    int32_t prefix = extensions ? GLContext::extensionPrefix(extensions, "discard_framebuffer") : kPrefixNone;
    if (prefix != kPrefixNone) {
        // Indexed by the prefix found above, so the order must follow ExtensionPrefix: kPrefixEXT,
        // 4, gives glDiscardFramebufferEXT.
        static const char* const kSuffixes[] = {"", "", "ARB", "OES", "EXT", "NV", "APPLE"};
        std::string name = std::string("glDiscardFramebuffer") + kSuffixes[prefix];
        discardFramebufferProc =
            reinterpret_cast<PFNGLES1DISCARDFRAMEBUFFERPROC>(host.glProcAddress(name.c_str()));
    }
    return true;
}

}  // namespace render
