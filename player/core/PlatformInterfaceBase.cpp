#include "player/core/PlatformInterfaceBase.h"

#include "player/core/CorePlayer.h"

namespace coreplayer {

bool PlatformInterfaceBase::ownerContentIsEarly() const {
    return m_owner && m_owner->getEffectiveSwfVersion() <= kLastEarlyContentVersion;
}

}  // namespace coreplayer
