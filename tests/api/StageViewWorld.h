#pragma once
// A script world whose core is a player's, with a stage view over the player's display
// list and the script stage made, for the tests of the view's notices to scripts; the
// Listeners block's test listeners record what they hear.

#include <memory>
#include <string>
#include <vector>

#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerToplevel.h"
#include "player/view/View.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ListenerLog.h"

namespace Quenvar {

class StageViewWorld : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
        view = coreplayer::View::create(player.get(), &player->displayList);
        player->displayList.view = view;
        auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
        playerCore->createStageObject(static_cast<coreplayer::PlayerToplevel*>(toplevel), nullptr);
        stage = keep(playerCore->stage()->toAtom());
    }
    void TearDown() override {
        listeners.reset();
        player->releaseAvmCore();
        player.reset();
        WorkerWorldTest::TearDown();
    }
    // The player uses the world's core, which the world deletes.
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        player->attachCollector(collector);
        auto* playerCore = new coreplayer::PlayerAvmCore(player.get());
        player->setAvmCore(playerCore);
        return playerCore;
    }
    Atom newSprite() { return keep(construct(definition("Sprite", "vantor.display"))); }
    void listen(Atom dispatcher, const char* type, const char* listener) {
        call(dispatcher, "addEventListener", {text(type), listeners->listener(listener)});
    }
    // "listener type" for each event the test listeners heard.
    static std::vector<std::string> heard() {
        std::vector<std::string> lines;
        const ListenerLog& log = ListenerLog::ofThisThread();
        for (size_t i = 0; i < log.types.size(); ++i) lines.push_back(log.calls[i] + " " + log.types[i]);
        return lines;
    }

    std::unique_ptr<Listeners> listeners;
    std::unique_ptr<coreplayer::CorePlayer> player;
    coreplayer::View* view = nullptr;
    Atom stage = 0;
};

}  // namespace Quenvar
