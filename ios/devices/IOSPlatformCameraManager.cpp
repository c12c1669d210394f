#include "ios/devices/IOSPlatformCameraManager.h"

#include <algorithm>

#include "host/avfoundation/AVCaptureDevice.h"
#include "ios/devices/IOSPlatformCamera.h"
#include "media/camera/CoreCamera.h"

namespace ios {

IOSPlatformCameraManager::IOSPlatformCameraManager() = default;

// Every capture stops (its thread joined) before any core goes.
IOSPlatformCameraManager::~IOSPlatformCameraManager() {
    closing = true;
    for (const std::unique_ptr<IOSPlatformCamera>& platform : platforms) platform->session().stopRunning();
    entries.clear();
    platforms.clear();
}

bool IOSPlatformCameraManager::listed(const std::string& uniqueID) const {
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& entry) {
        return entry.platform->captureDevice().uniqueID == uniqueID;
    });
}

void IOSPlatformCameraManager::enumerate() {
    for (const host::AVCaptureDevice& device : host::AVCaptureDevice::devices()) {
        if (listed(device.uniqueID)) continue;
        auto core = std::make_unique<coreplayer::CoreCamera>(std::to_string(nextIndex++));
        platforms.push_back(std::make_unique<IOSPlatformCamera>(device, *core, this));
        core->init(platforms.back().get());
        entries.push_back({std::move(core), platforms.back().get()});
    }
}

void IOSPlatformCameraManager::scan(const std::string& /*indexString*/) {
    if (scanned) return;
    scanned = true;
    enumerate();
}

coreplayer::CoreCamera* IOSPlatformCameraManager::find(const std::string& indexString) {
    for (const Entry& entry : entries)
        if (entry.core->name() == indexString) return entry.core.get();
    return nullptr;
}

coreplayer::CoreCamera* IOSPlatformCameraManager::rescan(coreplayer::CorePlayer* /*player*/) {
    scanned = true;
    const std::vector<host::AVCaptureDevice> present = host::AVCaptureDevice::devices();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const std::string& id = it->platform->captureDevice().uniqueID;
        const bool stays =
            std::any_of(present.begin(), present.end(),
                        [&](const host::AVCaptureDevice& device) { return device.uniqueID == id; });
        if (stays) continue;
        it->platform->session().stopRunning();
        coreplayer::CoreCamera* gone = it->core.release();
        entries.erase(it);
        return gone;
    }
    enumerate();
    return nullptr;
}

void IOSPlatformCameraManager::keep(coreplayer::CoreCamera* camera) {
    if (!camera) return;
    entries.push_back({std::unique_ptr<coreplayer::CoreCamera>(camera), platformOf(camera)});
}

IOSPlatformCamera* IOSPlatformCameraManager::platformOf(const coreplayer::CoreCamera* camera) const {
    return camera ? static_cast<IOSPlatformCamera*>(camera->platform()) : nullptr;
}

void IOSPlatformCameraManager::suspendOthers(IOSPlatformCamera* camera) {
    if (closing) return;
    for (const Entry& entry : entries)
        if (entry.platform && entry.platform != camera) entry.platform->suspend();
}

void IOSPlatformCameraManager::resumeOther(IOSPlatformCamera* camera) {
    if (closing) return;
    for (const Entry& entry : entries)
        if (entry.platform && entry.platform != camera && entry.platform->isSuspended()) {
            entry.platform->resume();
            return;
        }
}

std::vector<coreplayer::CoreCamera*> IOSPlatformCameraManager::cameras() {
    std::vector<coreplayer::CoreCamera*> out;
    for (const Entry& entry : entries) out.push_back(entry.core.get());
    return out;
}

}  // namespace ios
