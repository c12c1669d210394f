#include "api/media/CameraInstanceManager.h"

#include <algorithm>
#include <cctype>

#include "api/media/CameraInstance.h"
#include "avm1/actions/ActionList.h"
#include "avm1/core/ScriptObject.h"
#include "media/camera/CoreCamera.h"
#include "media/camera/PlatformCamera.h"
#include "media/camera/PlatformCameraManager.h"
#include "player/core/CorePlayer.h"
#include "storage/settings/SettingsManager.h"

namespace coreplayer {

int32_t parseCameraIndex(const std::string& text) {
    if (text.empty() || text.size() > 9) return -1;
    if (text.size() > 1 && text[0] == '0') return -1;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

namespace {

// Every live list of the process: the platform's devices are shared, so a camera that
// went is destroyed only when no player's instance uses it.
std::vector<CameraInstanceManager*>& liveManagers() {
    static std::vector<CameraInstanceManager*> managers;
    return managers;
}

}  // namespace

CameraInstanceManager::CameraInstanceManager(CorePlayer& player) : owner(player) {
    liveManagers().push_back(this);
}

CameraInstanceManager::~CameraInstanceManager() {
    destroyAll();
    std::erase(liveManagers(), this);
}

PlatformCameraManager* CameraInstanceManager::platform() const {
    return owner.cameraDevices();
}

const void* CameraInstanceManager::currentSecurityDomain() const {
    const SecurityContext* context = owner.runningSecurityContext;
    if (!context) return nullptr;
    return context->exactDomain ? static_cast<const void*>(context->exactDomain)
                                : static_cast<const void*>(context->inexactDomain);
}

CameraInstance* CameraInstanceManager::getCamera(const std::string* index) {
    PlatformCameraManager* devices = platform();
    if (!devices) return nullptr;
    const bool asDefault = index == nullptr;
    std::string wanted;
    if (asDefault) {
        auto found =
            std::find_if(list.begin(), list.end(), [](const auto& entry) { return entry->asDefault(); });
        wanted = found != list.end() ? (*found)->device()->name() : defaultCameraIndex();
    } else {
        wanted = *index;
    }
    devices->scan(wanted);
    CoreCamera* device = devices->find(wanted);
    if (!device) return nullptr;
    const void* domain = currentSecurityDomain();
    for (const auto& entry : list)
        if (entry->device() == device && entry->asDefault() == asDefault && entry->securityDomain() == domain)
            return entry.get();
    list.push_back(std::make_unique<CameraInstance>(*this, *device, asDefault));
    return list.back().get();
}

std::vector<std::pair<uint32_t, std::string>> CameraInstanceManager::getNames() {
    std::vector<std::pair<uint32_t, std::string>> names;
    PlatformCameraManager* devices = platform();
    if (!devices) return names;
    devices->scan(kScanAllIndex);
    for (CoreCamera* camera : devices->cameras()) {
        const int32_t at = parseCameraIndex(camera->name());
        if (at < 0 || !camera->platform()) continue;
        names.emplace_back(uint32_t(at), camera->platform()->getName());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The stored "defaultcamera" name picks its device; without one the first device whose
// name mentions neither "vfw" nor "ati" (in any case) is chosen and its name stored.
std::string CameraInstanceManager::defaultCameraIndex() {
    PlatformCameraManager* devices = platform();
    if (!devices) return "0";
    storage::SettingsManager& settings = owner.settings();
    const std::string stored = settings.getStringSetting("defaultcamera");
    for (int32_t i = 0; i <= kLastDefaultIndex; ++i) {
        const std::string index = std::to_string(i);
        devices->scan(index);
        CoreCamera* camera = devices->find(index);
        if (!camera) return "0";
        if (!camera->platform()) continue;
        const std::string name = camera->platform()->getName();
        if (!stored.empty()) {
            if (name == stored) return index;
            continue;
        }
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (lower.find("vfw") != std::string::npos || lower.find("ati") != std::string::npos) continue;
        settings.setSetting("defaultcamera", name);
        return index;
    }
    return "0";
}

bool CameraInstanceManager::isUsed(const CoreCamera* camera) {
    for (const CameraInstanceManager* manager : liveManagers())
        for (const auto& entry : manager->list)
            if (entry->device() == camera) return true;
    return false;
}

void CameraInstanceManager::scanHardware() {
    PlatformCameraManager* devices = platform();
    if (!devices) return;
    for (CoreCamera* gone : devices->rescan(&owner)) {
        if (isUsed(gone))
            devices->keep(gone);
        else
            devices->discard(gone);
    }
}

CameraInstance* CameraInstanceManager::findCamera(const avm1::ScriptObject* object) {
    if (!object || object->kind != avm1::kCameraObjectKind) return nullptr;
    for (const auto& entry : list)
        if (entry->avm1Object() == object) return entry.get();
    return nullptr;
}

bool CameraInstanceManager::updateAll() {
    bool delivered = false;
    for (size_t i = 0; i < list.size(); ++i) delivered = list[i]->update() || delivered;
    return delivered;
}

void CameraInstanceManager::destroyAll() {
    std::vector<std::unique_ptr<CameraInstance>> going = std::move(list);
    list.clear();
    going.clear();
}

}  // namespace coreplayer
