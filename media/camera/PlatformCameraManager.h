#pragma once
// The platform's list of capture devices, one `CoreCamera` (with its platform half) per
// device, each named by its index string "0", "1", ... The process's globals hold the
// one the platform installs; without one there is no camera. The manager owns every
// camera it made, listed or handed out by a rescan, until it discards it or goes.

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
    // Enumerates the devices again, renumbering the cameras by their devices' current
    // positions. The cameras whose devices disappeared are taken off the list and handed
    // to the caller, who gives each back: `keep` lists it again as a detached camera
    // (index string "-1", at the end; the next rescan hands it out again), and
    // `discard` stops and destroys it.
    virtual std::vector<CoreCamera*> rescan(CorePlayer* player) = 0;
    virtual void keep(CoreCamera* camera) = 0;
    virtual void discard(CoreCamera* camera) = 0;
    // The listed cameras in index order.
    virtual std::vector<CoreCamera*> cameras() = 0;
};

}  // namespace coreplayer
