#pragma once
// The platform's list of capture devices, one `CoreCamera` (with its platform half) per
// device, each named by its index string "0", "1", ... The process's globals hold the
// one the platform installs; without one there is no camera.

#include <string>
#include <vector>

namespace coreplayer {

class CoreCamera;
class CorePlayer;

class PlatformCameraManager {
public:
    virtual ~PlatformCameraManager() = default;
    // Enumerates the devices once; `indexString` names the device the caller is after.
    virtual void scan(const std::string& indexString) = 0;
    virtual CoreCamera* find(const std::string& indexString) = 0;
    // Enumerates the devices again. A camera that disappeared is taken off the list and
    // handed to the caller (one per call; null when none is left), who either deletes it
    // or hands it back with `keep`.
    virtual CoreCamera* rescan(CorePlayer* player) = 0;
    virtual void keep(CoreCamera* camera) = 0;
    // The listed cameras in index order.
    virtual std::vector<CoreCamera*> cameras() = 0;
};

}  // namespace coreplayer
