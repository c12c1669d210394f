#include "player/core/PlayerGCCallback.h"

#include "player/CorePlayer.h"

namespace coreplayer {

void PlayerGCCallback::postsweep() {
    ++m_player.gcCallbackCount;
}

}  // namespace coreplayer
