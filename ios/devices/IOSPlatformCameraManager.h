#pragma once
// This platform's list of capture devices, over the capture stand-in's device list: one
// camera core with its platform half per device, named "0", "1", ... in the system's
// order. The first `scan` enumerates; `rescan` enumerates again, adds devices that came
// (with the next free index) and hands back, one per call, a camera whose device went.
// The platform half of a camera that went stays here, stopped, until the list goes, so
// that `keep` can take the camera back whole. Only one listed camera captures at a time
// (`suspendOthers`, `resumeOther`). Player thread only.

#include <memory>
#include <string>
#include <vector>

#include "media/camera/PlatformCameraManager.h"

namespace coreplayer {
class CoreCamera;
}

namespace ios {

class IOSPlatformCamera;

class IOSPlatformCameraManager final : public coreplayer::PlatformCameraManager {
public:
    IOSPlatformCameraManager();
    ~IOSPlatformCameraManager() override;

    void scan(const std::string& indexString) override;
    coreplayer::CoreCamera* find(const std::string& indexString) override;
    coreplayer::CoreCamera* rescan(coreplayer::CorePlayer* player) override;
    void keep(coreplayer::CoreCamera* camera) override;
    std::vector<coreplayer::CoreCamera*> cameras() override;

    IOSPlatformCamera* platformOf(const coreplayer::CoreCamera* camera) const;
    // Every listed camera but `camera` that captures is suspended.
    void suspendOthers(IOSPlatformCamera* camera);
    // The first listed camera but `camera` that is suspended captures again.
    void resumeOther(IOSPlatformCamera* camera);

private:
    struct Entry {
        std::unique_ptr<coreplayer::CoreCamera> core;
        IOSPlatformCamera* platform;
    };
    void enumerate();
    bool listed(const std::string& uniqueID) const;

    bool scanned = false;
    // Set while the list goes: the cameras stop without resuming one another.
    bool closing = false;
    int32_t nextIndex = 0;
    std::vector<Entry> entries;
    std::vector<std::unique_ptr<IOSPlatformCamera>> platforms;
};

}  // namespace ios
