#pragma once
// The services of the CameraUI class a platform gives through the player's component
// factory: whether the device has the camera interface, and the platform object of each
// new CameraUI. Without a companion there is no camera interface.

#include <memory>

namespace Quenvar {
class CameraUIObject;
}

namespace coreplayer {

class CorePlayer;
class PlatformCameraUI;

class CameraUICompanion {
public:
    virtual ~CameraUICompanion() = default;
    virtual bool isSupported() = 0;
    virtual std::unique_ptr<PlatformCameraUI> createPlatformCameraUI(CorePlayer& player,
                                                                     Quenvar::CameraUIObject* object) = 0;
};

}  // namespace coreplayer
