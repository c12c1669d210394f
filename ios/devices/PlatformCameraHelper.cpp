/*
 * Decides whether a camera is present by comparing the device's machine string with the one
 * excluded model.
 */
#include "ios/devices/PlatformCameraHelper.h"

#include "host/uikit/UIDevice.h"

namespace ios {

bool PlatformCameraHelper::isCameraHardwarePresent() {
    return host::UIDevice::currentDevice().machine() != kModelWithoutCamera;
}

bool PlatformCameraHelper::isSupported(Quenvar::ClassClosure* /*cameraClass*/) {
    return isCameraHardwarePresent();
}

}  // namespace ios
