#pragma once
// A script world whose core is a player's, of kind `Player`: the API library is loaded,
// the Listeners block's test listeners record into a cleared log, and the script stage
// is made. The player uses the world's core, which the world deletes; a world that needs
// the player's display list set up before the stage does it in `beforeStage`.

#include <memory>
#include <string>

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ListenerLog.h"

namespace Quenvar {

template <typename Player = coreplayer::CorePlayer>
class PlayerStageWorld : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
        Listeners::calls().clear();
        beforeStage();
        playerCore()->createStageObject(static_cast<coreplayer::PlayerToplevel*>(toplevel), nullptr);
        stage = keep(playerCore()->stage()->toAtom());
    }
    void TearDown() override {
        listeners.reset();
        if (player) player->releaseAvmCore();
        player.reset();
        WorkerWorldTest::TearDown();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<Player>(collector);
        player->attachCollector(collector);
        auto* made = new coreplayer::PlayerAvmCore(player.get());
        player->setAvmCore(made);
        return made;
    }
    virtual void beforeStage() {}
    // A new root movie of that version, loaded from `url` and kept by the world.
    coreplayer::ScriptPlayer* useRootMovieOfVersion(int32_t version, const char* url) {
        coreplayer::ScriptPlayer* movie = coreplayer::ScriptPlayer::create(player.get());
        keep(Atom(movie));
        movie->swfVersion = version;
        movie->url = url;
        player->rootMovie = movie;
        return movie;
    }
    coreplayer::PlayerAvmCore* playerCore() { return static_cast<coreplayer::PlayerAvmCore*>(core); }
    // A new Rectangle, kept by the world.
    Atom rectangle(double x, double y, double width, double height) {
        return keep(construct(definition("Rectangle", "vantor.geom"),
                              {number(x), number(y), number(width), number(height)}));
    }
    // The property as text, "null" for null.
    std::string read(Atom object, const char* name) {
        const Atom value = get(object, name);
        return isNullAtom(value) ? "null" : textOf(value);
    }

    std::unique_ptr<Player> player;
    std::unique_ptr<Listeners> listeners;
    Atom stage = 0;
};

}  // namespace Quenvar
