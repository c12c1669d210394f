#pragma once
// The process's answers to the permission questions of the device classes: the status of
// a kind of permission, as the index of one of the script core's constant strings
// ("unknown", "granted", "denied"). Content older than the permission model is granted
// everything. The base knows no platform source: storage is granted and every other kind
// unknown; a platform reads its own authorization states (`systemStatus`). The device
// services keep the process's one.

#include <cstdint>
#include <optional>

namespace coreplayer {

class CorePlayer;

class PermissionManager {
public:
    enum Kind : int32_t {
        kLocation = 1,
        kMicrophone = 2,
        kCamera = 4,
        kStorage = 8,
        kCameraRoll = 22,
        kCameraUI = 50,
    };
    // The first content version level that asks for permissions.
    static constexpr int32_t kFirstAskingVersionLevel = 59;

    virtual ~PermissionManager() = default;

    // `player` is the one asking; its root player's content version level decides.
    uint32_t getPermissionStatus(int32_t kind, const CorePlayer* player);

protected:
    // The platform's status of a kind with a platform source, already as a constant
    // string index; none for a kind it has no source for.
    virtual std::optional<uint32_t> systemStatus(int32_t) { return std::nullopt; }
};

}  // namespace coreplayer
