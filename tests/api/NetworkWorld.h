#pragma once
// A player's script world with the process's registry of network operations, which the
// player's sockets need, cancelled before the world goes; and frames of code of content
// of a given sandbox for the calls that check their caller.

#include <memory>
#include <string>

#include "base/net/ASyncManager.h"
#include "player/core/CorePlayer.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"

namespace Quenvar {

class NetworkWorld : public PlayerStageWorld<coreplayer::CorePlayer> {
protected:
    void SetUp() override {
        globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
        PlayerStageWorld::SetUp();
    }
    void beforeStage() override { player->attachGlobals(globals); }
    void TearDown() override {
        globals.asyncManager->cancelAll();
        PlayerStageWorld::TearDown();
    }
    // Code of content of `sandbox` from a local movie of version 30.
    coreplayer::PlayerCodeContext* content(int32_t sandbox) {
        coreplayer::SecurityContext* security =
            player->securityContexts.getContextInSandbox("file:///content/movie.swf", 30, true, sandbox);
        return movieCodeContext(*this, *player, 30, security);
    }

    coreplayer::CoreGlobals globals;
};

}  // namespace Quenvar
