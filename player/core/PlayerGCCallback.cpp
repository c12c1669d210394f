#include "player/core/PlayerGCCallback.h"

#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"

namespace coreplayer {

void PlayerGCCallback::presweep() {
    m_player.forgetUnreachedObjects();
    if (PlayerAvmCore* core = m_player.avmCore()) {
        core->releaseUnreachedSharedObjects();
        core->releaseLinkedDisplayObjects(false);
    }
}

// Every object the reap frees is gone when this runs, and no other reap starts before it
// returns, so the release may allocate and write files.
void PlayerGCCallback::postreap() {
    if (PlayerAvmCore* core = m_player.avmCore()) core->releaseUnreachedSharedObjects();
}

void PlayerGCCallback::postsweep() {
    ++m_player.gcCallbackCount;
}

}  // namespace coreplayer
