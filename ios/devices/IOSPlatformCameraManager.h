#pragma once
// This platform's list of capture devices, over the capture stand-in's device list: one
// camera core with its platform half per device, named by its position in the system's
// order at scan time ("0", "1", ...). The first `scan` that finds devices enumerates
// them; later ones do nothing. `rescan` enumerates afresh and keeps, for every fresh
// camera, the first old camera of the same device name (not a detached one) in its place
// with the fresh index, so that the cores that scripts hold stay valid; the new list is
// in the reverse of the system's order. The old cameras left over are handed out as gone;
// without any device all of them are, and the list stays empty. A camera handed out
// comes back listed as detached ("-1", at the end) through `keep`, or is stopped and
// destroyed through `discard`.
//
// Only one listed camera captures at a time (`suspendOthers`, `resumeOther`). The
// cameras' flips follow the interface orientation this list answers: the standalone view
// controller's, unless a source was installed. Player thread only.

#include <cstdint>
#include <functional>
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
    static constexpr const char* kDetachedName = "-1";
    using OrientationSource = std::function<int64_t()>;

    IOSPlatformCameraManager();
    ~IOSPlatformCameraManager() override;

    void scan(const std::string& indexString) override;
    coreplayer::CoreCamera* find(const std::string& indexString) override;
    std::vector<coreplayer::CoreCamera*> rescan(coreplayer::CorePlayer* player) override;
    void keep(coreplayer::CoreCamera* camera) override;
    void discard(coreplayer::CoreCamera* camera) override;
    std::vector<coreplayer::CoreCamera*> cameras() override;

    IOSPlatformCamera* platformOf(const coreplayer::CoreCamera* camera) const;
    // Every listed camera but `camera` that captures is suspended.
    void suspendOthers(IOSPlatformCamera* camera);
    // The first listed camera but `camera` that is suspended captures again.
    void resumeOther(IOSPlatformCamera* camera);

    // 1 portrait, 2 upside down, 3 landscape right, 4 landscape left, 0 unknown.
    int64_t interfaceOrientation() const;
    // Null: the standalone view controller's orientation again.
    void setOrientationSource(OrientationSource source) { orientationSource = std::move(source); }

private:
    // A core and its platform half; the platform half goes first.
    struct Camera {
        std::unique_ptr<coreplayer::CoreCamera> core;
        std::unique_ptr<IOSPlatformCamera> platform;
    };
    using CameraList = std::vector<std::unique_ptr<Camera>>;

    static std::unique_ptr<Camera> takeFrom(CameraList& cameras, const coreplayer::CoreCamera* core);

    // Set while the list goes: the cameras stop without resuming one another.
    bool closing = false;
    // Cameras made by the last scan; 0 until a scan found a device.
    uint32_t count = 0;
    CameraList list;
    CameraList handedOut;
    OrientationSource orientationSource;
};

}  // namespace ios
