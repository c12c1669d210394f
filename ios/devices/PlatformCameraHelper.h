#pragma once
// This platform's camera helper: the base helper over the camera list
// (api/media/CameraCompanion.h) with the platform's answers. A camera is present on
// every device but the first tablet model ("iPad1,1"); the permission status is the
// permission service's for the camera, which reads the system's video capture
// authorization from content version 59 on.

#include "api/media/CameraCompanion.h"

namespace ios {

class PlatformCameraHelper final : public coreplayer::CameraCompanion {
public:
    static constexpr const char* kModelWithoutCamera = "iPad1,1";

    // False only on the model without a camera.
    static bool isCameraHardwarePresent();

    bool isSupported(Quenvar::ClassClosure* cameraClass) override;
};

}  // namespace ios
