/*
 * Passes the support question to the camera interface class and builds a new interface object,
 * owned by the caller, for each request.
 */
#include "ios/devices/PlatformCameraUIHelper.h"

#include "ios/devices/IOSPlatformCameraUI.h"

namespace ios {

bool PlatformCameraUIHelper::isSupported() {
    return IOSPlatformCameraUI::isSupported();
}

std::unique_ptr<coreplayer::PlatformCameraUI> PlatformCameraUIHelper::createPlatformCameraUI(
    coreplayer::CorePlayer& player, Quenvar::CameraUIObject* object) {
    return std::make_unique<IOSPlatformCameraUI>(player, object);
}

}  // namespace ios
