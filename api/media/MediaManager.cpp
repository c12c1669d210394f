#include "api/media/MediaManager.h"

#include "api/media/MediaManagerOperation.h"
#include "api/sensors/PermissionManager.h"
#include "api/sensors/PlatformDeviceServices.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerConstantStrings.h"

namespace coreplayer {

MediaManagerOperation* MediaManager::createOperation() {
    return m_player ? PlatformDeviceServices::mediaOperationFor(*m_player) : nullptr;
}

uint32_t MediaManager::permissionStatus() {
    return m_player ? m_player->permissionStatus(PermissionManager::kCameraRoll) : kUnknownPermissionString;
}

}  // namespace coreplayer
