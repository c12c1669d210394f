#pragma once
// A builtin world whose core is a player's, on the player's collector, with a debugger
// attached so error messages carry their arguments. Movies get application security
// contexts by URL, so movies of one host share a security domain and a toplevel.

#include <gtest/gtest.h>

#include <memory>

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/support/QuietDebugger.h"

namespace Quenvar {

class PlayerCoreWorld : public BuiltinWorldTest {
protected:
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        playerCore->debugger = testsupport::quietDebugger(playerCore);
    }
    void TearDown() override {
        playerCore->debugger = nullptr;
        player.reset();
        BuiltinWorldTest::TearDown();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        playerCore = new coreplayer::PlayerAvmCore(player.get());
        return playerCore;
    }
    coreplayer::ScriptPlayer* movieAt(const char* url) {
        coreplayer::ScriptPlayer* movie = coreplayer::ScriptPlayer::create(player.get());
        keep(Atom(movie));
        movie->securityContext = player->securityContexts.getContext(url, 10, true, 1);
        return movie;
    }
    // The movie's toplevel, which the world's helpers (errors by class, properties) then
    // work in.
    coreplayer::PlayerToplevel* toplevelOf(coreplayer::ScriptPlayer* movie) {
        coreplayer::PlayerToplevel* made = nullptr;
        const Outcome outcome = attempt([&] {
            made = playerCore->playerToplevelForMovie(movie);
            return kUndefinedAtom;
        });
        EXPECT_FALSE(outcome.threw) << outcome.error.message;
        if (made) toplevel = made;
        return made;
    }

    std::unique_ptr<coreplayer::CorePlayer> player;
    coreplayer::PlayerAvmCore* playerCore = nullptr;
};

}  // namespace Quenvar
