#include "player/core/PlayerGCCallback.h"

#include "player/CorePlayer.h"

namespace coreplayer {

void PlayerGCCallback::presweep() {
    m_player.forgetUnreachedObjects();
}

void PlayerGCCallback::postsweep() {
    ++m_player.gcCallbackCount;
}

}  // namespace coreplayer
