/*
 * Enumerates the capture devices and owns a core and a platform half for each; callers get raw
 * core pointers. Ownership sits in `list`, or in `handedOut` between a rescan that reports a
 * camera as gone and the `keep` or `discard` that settles it. The cameras call back from their own
 * start and stop, and the manager answers by suspending or resuming others in `list`.
 */
#include "ios/devices/IOSPlatformCameraManager.h"

#include <algorithm>

#include "host/avfoundation/AVCaptureDevice.h"
#include "ios/devices/IOSPlatformCamera.h"
#include "ios/shell/app/CTApplicationControllerSeam.h"
#include "ios/shell/view/CTStandaloneViewController.h"
#include "media/camera/CoreCamera.h"

namespace ios {

IOSPlatformCameraManager::IOSPlatformCameraManager() = default;

// Every capture stops (its thread joined) before any core goes.
IOSPlatformCameraManager::~IOSPlatformCameraManager() {
    // Releasing an active camera calls `resumeOther`; without this flag, that would start a
    // suspended camera in the middle of the teardown.
    closing = true;
    for (CameraList* cameras : {&list, &handedOut})
        for (const std::unique_ptr<Camera>& camera : *cameras) camera->platform->release();
    list.clear();
    handedOut.clear();
}

std::unique_ptr<IOSPlatformCameraManager::Camera> IOSPlatformCameraManager::takeFrom(
    CameraList& cameras, const coreplayer::CoreCamera* core) {
    auto at = std::find_if(cameras.begin(), cameras.end(),
                           [&](const std::unique_ptr<Camera>& camera) { return camera->core.get() == core; });
    if (at == cameras.end()) return nullptr;
    std::unique_ptr<Camera> taken = std::move(*at);
    cameras.erase(at);
    return taken;
}

// One camera per video device, in the system's order, named by its position.
void IOSPlatformCameraManager::scan(const std::string& /*indexString*/) {
    // While no device has been found `count` stays 0, so the next scan looks again. `rescan` sets
    // it back to 0 to get past this line.
    if (count != 0) return;
    for (const host::AVCaptureDevice& device : host::AVCaptureDevice::devices()) {
        auto camera = std::make_unique<Camera>();
        // The core comes first because the platform half refers to it. Both live on the heap, so
        // their addresses hold when a camera moves between lists.
        camera->core = std::make_unique<coreplayer::CoreCamera>(std::to_string(count));
        camera->platform = std::make_unique<IOSPlatformCamera>(device, *camera->core, this);
        camera->core->init(camera->platform.get());
        list.push_back(std::move(camera));
        ++count;
    }
}

coreplayer::CoreCamera* IOSPlatformCameraManager::find(const std::string& indexString) {
    scan(indexString);
    for (const std::unique_ptr<Camera>& camera : list)
        if (camera->core->name() == indexString) return camera->core.get();
    return nullptr;
}

// A fresh list, in which each device's old camera (matched by the device's name) takes
// the place of the fresh one, with the fresh index.
std::vector<coreplayer::CoreCamera*> IOSPlatformCameraManager::rescan(coreplayer::CorePlayer* /*player*/) {
    CameraList old = std::move(list);
    list.clear();
    count = 0;
    scan("");
    CameraList fresh = std::move(list);
    list.clear();
    CameraList replaced;
    // With A and B listed and the system now giving B and C, B's old camera becomes "0", C is new
    // as "1", the list ends as C, B, and A is returned. Detached cameras are not matched, so a
    // further rescan returns them again.
    for (std::unique_ptr<Camera>& camera : fresh) {
        const std::string name = camera->platform->getName();
        auto same = std::find_if(old.begin(), old.end(), [&](const std::unique_ptr<Camera>& kept) {
            return kept->core->name() != kDetachedName && kept->platform->getName() == name;
        });
        if (same == old.end()) {
            list.push_back(std::move(camera));
            continue;
        }
        (*same)->core->setName(camera->core->name());
        list.push_back(std::move(*same));
        // Erasing at once removes the emptied pointer before the next search would dereference it,
        // and lets two devices of the same name take two different old cameras.
        old.erase(same);
        replaced.push_back(std::move(camera));
    }
    std::reverse(list.begin(), list.end());
    std::vector<coreplayer::CoreCamera*> gone;
    for (std::unique_ptr<Camera>& camera : old) {
        gone.push_back(camera->core.get());
        handedOut.push_back(std::move(camera));
    }
    return gone;
}

void IOSPlatformCameraManager::keep(coreplayer::CoreCamera* core) {
    std::unique_ptr<Camera> camera = takeFrom(handedOut, core);
    if (!camera) return;
    camera->core->setName(kDetachedName);
    list.push_back(std::move(camera));
}

void IOSPlatformCameraManager::discard(coreplayer::CoreCamera* core) {
    std::unique_ptr<Camera> camera = takeFrom(handedOut, core);
    // Released while its core still exists; if it was capturing, a suspended camera in the list
    // may resume. The pair is destroyed on return, and `core` dangles from then on.
    if (camera) camera->platform->release();
}

IOSPlatformCamera* IOSPlatformCameraManager::platformOf(const coreplayer::CoreCamera* camera) const {
    return camera ? static_cast<IOSPlatformCamera*>(camera->platform()) : nullptr;
}

void IOSPlatformCameraManager::suspendOthers(IOSPlatformCamera* camera) {
    if (closing) return;
    for (const std::unique_ptr<Camera>& listed : list)
        if (listed->platform.get() != camera) listed->platform->suspend();
}

void IOSPlatformCameraManager::resumeOther(IOSPlatformCamera* camera) {
    if (closing) return;
    // With A suspended by B and B by C, in that list order, stopping C resumes A, and B waits
    // until A stops.
    for (const std::unique_ptr<Camera>& listed : list)
        if (listed->platform.get() != camera && listed->platform->isSuspended()) {
            listed->platform->resume();
            return;
        }
}

std::vector<coreplayer::CoreCamera*> IOSPlatformCameraManager::cameras() {
    std::vector<coreplayer::CoreCamera*> out;
    for (const std::unique_ptr<Camera>& camera : list) out.push_back(camera->core.get());
    return out;
}

int64_t IOSPlatformCameraManager::interfaceOrientation() const {
    if (orientationSource) return orientationSource();
    std::shared_ptr<CTApplicationControllerSeam> application = CTApplicationControllerSeam::current();
    std::shared_ptr<CTStandaloneViewController> controller =
        application ? application->controller() : nullptr;
    // A camera that gets 0 keeps the flips it has.
    return controller ? controller->orientation() : 0;
}

}  // namespace ios
