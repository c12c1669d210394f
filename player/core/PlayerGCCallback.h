#pragma once
// The player's callback on its collector, made by the player's constructor and unlinked
// from the collector by `close`, so that no sweep after teardown began reaches a player
// being taken apart. Before every sweep it lets the player drop the script-held display
// objects and the timelines that die in it (`CorePlayer::forgetUnreachedObjects`) and
// releases the shared objects whose faces die in it (`PlayerSharedObjects::releaseUnreached`,
// which writes a local object's file then); after every reap of the zero-count table
// it releases the shared objects whose faces the reap freed, the same way, so that none
// waits for a sweep, request or tick; after every sweep it counts one in the player's
// `gcCallbackCount`. It prunes no name tables: the legacy runtime's name table keeps its
// names for the player's life (avm1/core/ScriptNameTable.h).

#include "base/memory/GCRoot.h"

namespace coreplayer {

class CorePlayer;

class PlayerGCCallback final : public Zunder::GCCallback {
public:
    PlayerGCCallback(Zunder::GC* gc, CorePlayer& player) : GCCallback(gc), m_player(player) {}
    void presweep() override;
    void postsweep() override;
    void postreap() override;

private:
    CorePlayer& m_player;
};

}  // namespace coreplayer
