/*
 * Each query is answered afresh: the switches are read from the standard user defaults and the
 * engine from the active descriptor, whose render mode passes through two narrower functions down
 * to a string comparison. Nothing is cached here, so a caller that needs a stable answer has to
 * keep it.
 */
#include "ios/shell/player/CTPlayerConfiguration.h"

#include "host/foundation/NSUserDefaults.h"

namespace ios {

bool CTPlayerConfiguration::isAccelerometerMuted() {
    return host::NSUserDefaults::standardUserDefaults()->boolForKey("VNIsAccelerometerMuted");
}

bool CTPlayerConfiguration::isDeviceRotationMuted() {
    return host::NSUserDefaults::standardUserDefaults()->boolForKey("VNIsDeviceRotationMuted");
}

bool CTPlayerConfiguration::isCoreSurfaceEnabled() {
    return host::NSUserDefaults::standardUserDefaults()->boolForKey("VNIsCoreSurfaceEnabled");
}

int32_t CTPlayerConfiguration::renderingEngineType() {
    return renderingEngineTypeFor(CTAppDescriptor::activeDescriptor());
}

int32_t CTPlayerConfiguration::renderingEngineTypeFor(CTAppDescriptor& descriptor) {
    return renderingEngineTypeForRenderMode(descriptor.renderMode());
}

// The match is exact and case-sensitive: "GPU" gives kEngineCPU, just as an empty string does.
int32_t CTPlayerConfiguration::renderingEngineTypeForRenderMode(const std::string& renderMode) {
    if (renderMode == "direct") return kEngineDirect;
    if (renderMode == "gpu") return kEngineGPU;
    return kEngineCPU;
}

int32_t CTPlayerConfiguration::textureUploadTracking() {
    return CTAppDescriptor::activeDescriptor().wantsTextureUploadTracking();
}

}  // namespace ios
