#pragma once
// The start-up configuration a new platform player asks for: class methods only. The
// rendering engine follows the descriptor's render mode (after its CPU-device forcing):
// "direct" is kEngineDirect, "gpu" kEngineGPU, anything else, an absent mode included,
// kEngineCPU. The three muting switches are the user's defaults.

#include <cstdint>
#include <string>

#include "ios/shell/runtime/CTAppDescriptor.h"

namespace ios {

class CTPlayerConfiguration {
public:
    enum RenderingEngine : int32_t { kEngineCPU = 1, kEngineGPU = 3, kEngineDirect = 4 };

    static int32_t displayQuality() { return 1; }
    static bool isAccelerometerMuted();
    static bool isDeviceRotationMuted();
    static bool isCoreSurfaceEnabled();
    static int32_t pixelFormat() { return 2; }
    static int32_t renderingEngineType();
    static int32_t renderingEngineTypeFor(CTAppDescriptor& descriptor);
    static int32_t renderingEngineTypeForRenderMode(const std::string& renderMode);
    static int32_t textureUploadTracking();
};

}  // namespace ios
