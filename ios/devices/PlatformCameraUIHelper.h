#pragma once
// This platform's services of the CameraUI class: the camera interface exists on every
// device but the first tablet model, and each CameraUI gets an `IOSPlatformCameraUI`.

#include "api/media/CameraUICompanion.h"

namespace ios {

class PlatformCameraUIHelper final : public coreplayer::CameraUICompanion {
public:
    bool isSupported() override;
    std::unique_ptr<coreplayer::PlatformCameraUI> createPlatformCameraUI(
        coreplayer::CorePlayer& player, Quenvar::CameraUIObject* object) override;
};

}  // namespace ios
