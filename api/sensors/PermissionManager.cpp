/*
 * Settles a permission question in order: content version, storage, platform state, else
 * "unknown".
 */
#include "api/sensors/PermissionManager.h"

#include "player/core/CorePlayer.h"
#include "player/script/PlayerConstantStrings.h"

namespace coreplayer {

uint32_t PermissionManager::getPermissionStatus(int32_t kind, const CorePlayer* player) {
    const CorePlayer* host = player && player->rootPlayer ? player->rootPlayer : player;
    // A level 60 player under a level 58 root is granted everything, since the root decides.
    if (host && host->swfVersionLevel < kFirstAskingVersionLevel) return kGrantedString;
    if (kind == kStorage) return kGrantedString;
    if (std::optional<uint32_t> status = systemStatus(kind)) return *status;
    return kUnknownPermissionString;
}

}  // namespace coreplayer
