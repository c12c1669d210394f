#pragma once
// The player as its job thread sees it: a player of asynchronous operations that keeps
// one job thread, made on demand. The player implements it.

#include "base/net/NetworkASyncPlayer.h"

namespace Zunder {

class AsyncJobThread;

class AsyncJobPlayer : public NetworkASyncPlayer {
public:
    // The player's job thread, made for the player and started on first use; null only
    // when it cannot be made.
    virtual AsyncJobThread* getBackgroundWorkManager() = 0;
    // Forgets the player's job thread when it is `thread`, so the next job makes a new
    // one. On the player's thread.
    virtual void forgetBackgroundWorkManager(AsyncJobThread* thread) = 0;
};

}  // namespace Zunder
