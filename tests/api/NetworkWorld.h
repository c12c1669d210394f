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

// `Player` is the player class the world makes (a test's subclass, say).
template <class Player = coreplayer::CorePlayer>
class NetworkWorldOf : public PlayerStageWorld<Player> {
protected:
    void SetUp() override {
        globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
        PlayerStageWorld<Player>::SetUp();
    }
    void beforeStage() override { this->player->attachGlobals(globals); }
    void TearDown() override {
        globals.asyncManager->cancelAll();
        PlayerStageWorld<Player>::TearDown();
    }
    // Code of content of `sandbox` from a local movie of version 30.
    coreplayer::PlayerCodeContext* content(int32_t sandbox) {
        coreplayer::SecurityContext* security = this->player->securityContexts.getContextInSandbox(
            "file:///content/movie.swf", 30, true, sandbox);
        return movieCodeContext(*this, *this->player, 30, security);
    }

    coreplayer::CoreGlobals globals;
};

using NetworkWorld = NetworkWorldOf<>;

}  // namespace Quenvar
