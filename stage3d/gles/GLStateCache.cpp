/*
 * Zeroes the block first and marks items second, since the memset would wipe marks set earlier.
 */
#include "stage3d/gles/GLStateCache.h"

#include <cstring>
#include <type_traits>

namespace stage3d {

// memset over an object is defined only for trivially copyable types.
static_assert(std::is_trivially_copyable_v<StencilFace>, "the cache is reset as one block");

void GLStateCache::reset() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    colorMask = kUnknownColorMask;
    blendSource = kUnknownCode;
    culling = kUnknownCode;
    stencilMode = kUnknownStencilMode;
    depthCompare = kUnknownCode;
    forgetScissor();
    for (uint32_t& enabled : attributeEnabled) enabled = kUnknownEnabled;
}

}  // namespace stage3d
