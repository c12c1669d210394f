#pragma once
// The player's media components, polled once every tick. The list is guarded by its
// own lock, since components are added and removed from the threads that decode for
// them; a component is polled with the lock held, so it must not add or remove one.

#include "base/threads/PlatformCriticalSection.h"
#include "player/core/GrowablePointerList.h"

namespace coreplayer {

class MediaComponent {
public:
    virtual ~MediaComponent() = default;
    virtual void poll() = 0;
};

class MediaComponentManager {
public:
    MediaComponentManager();
    ~MediaComponentManager();
    MediaComponentManager(const MediaComponentManager&) = delete;
    MediaComponentManager& operator=(const MediaComponentManager&) = delete;

    void add(MediaComponent* component);
    void remove(MediaComponent* component);
    void pollAll();
    uint32_t count();

private:
    Zunder::PlatformCriticalSection m_lock;
    GrowablePointerList<MediaComponent> m_components;
};

}  // namespace coreplayer
