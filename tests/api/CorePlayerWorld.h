#pragma once
// A world whose core is a player's, with the script API library loaded: the fixture of
// the tests that need a player behind their objects but no stage of their own.

#include <memory>

#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {

class CorePlayerWorldTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    void TearDown() override {
        player.reset();
        WorkerWorldTest::TearDown();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }

    std::unique_ptr<coreplayer::CorePlayer> player;
};

}  // namespace Quenvar
