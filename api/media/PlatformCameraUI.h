#pragma once
// The platform side of one script CameraUI: the camera permission, and the launch of
// the system camera interface whose outcome the platform reports on the CameraUI object
// ("complete" with a MediaPromise, "cancel", or an "error" ErrorEvent).

#include <cstdint>
#include <string>

namespace coreplayer {

class PlatformCameraUI {
public:
    virtual ~PlatformCameraUI() = default;
    // The camera interface's permission, as a constant string index.
    virtual uint32_t permissionStatus() = 0;
    // The answer arrives as a "permissionStatus" event on the CameraUI object.
    virtual void requestPermission() = 0;
    // PermissionError 3800 naming "CameraUI" unless the permission is granted.
    virtual void checkPermission() = 0;
    // `mediaType` is "image" or "video".
    virtual void launch(const std::string& mediaType) = 0;
};

}  // namespace coreplayer
