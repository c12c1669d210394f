#pragma once
// The camera roll's source of media operations: one per CameraRoll class object, for
// the class's player. The operations themselves come from the process's device
// services, so a platform with a photo library hands out its own kind.

#include <cstdint>

namespace coreplayer {

class CorePlayer;
class MediaManagerOperation;

class MediaManager {
public:
    explicit MediaManager(CorePlayer* player) : m_player(player) {}
    virtual ~MediaManager() = default;
    MediaManager(const MediaManager&) = delete;
    MediaManager& operator=(const MediaManager&) = delete;

    // A new operation, registered and idle, without target or callbacks; null without a
    // player or a registry of operations.
    virtual MediaManagerOperation* createOperation();
    virtual bool supportsAddBitmapData() { return true; }
    virtual bool supportsBrowseForImage() { return true; }
    // The photo-library permission's status, as a constant string index.
    virtual uint32_t permissionStatus();

    CorePlayer* player() const { return m_player; }

private:
    CorePlayer* m_player;
};

}  // namespace coreplayer
