#pragma once
// A script world whose core is a player's, with a stage view over the player's display
// list and the script stage made, for the tests of the view's notices to scripts; the
// Listeners block's test listeners record what they hear.

#include <memory>
#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/View.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/PlayerStageWorld.h"

namespace Quenvar {

class StageViewWorld : public PlayerStageWorld<> {
protected:
    void beforeStage() override {
        view = coreplayer::View::create(player.get(), &player->displayList);
        player->displayList.view = view;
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

    coreplayer::View* view = nullptr;
};

}  // namespace Quenvar
