#pragma once
// The display configuration the platform player hands the GL context each frame: what
// the drawable is attached to, its size in pixels, the wanted channel depths and the
// render-mode switches. Two configurations are equal when every field is.

#include <cstdint>

namespace render {

struct DisplayConfig {
    uint64_t surfaceKind = 0;
    void* view = nullptr;  // the native view handle
    int32_t width = 0;
    int32_t height = 0;
    uint8_t visible = 0;
    uint8_t fullScreen = 0;
    uint32_t surfaceParams[4] = {};  // wanted red, green, blue and alpha bits
    uint8_t depthAndStencil = 0;
    // Set by the player to report a change even when nothing else differs.
    uint8_t forceUpdate = 0;
    uint8_t gpuModeA = 0;
    uint8_t gpuModeC = 0;
    uint8_t gpuModeB = 0;

    friend bool operator==(const DisplayConfig&, const DisplayConfig&) = default;
};

}  // namespace render
