#pragma once
// The game's run in the application shell, shared by its entry point and its benchmark:
// the steps before the launch (the game's blocks registered, the phone set up), the
// stand-ins the game's two extensions talk to, a run started at a hole in place of the
// opening, and the line of the current game's score at the end.
//
// The stand-ins answer the same way on every run: the game service signs its one player
// in at the first try (its completions run out by `settleGameServices`, before each
// frame), and the rating kit is supported with its default settings.

#include <cstdint>
#include <string>

#include "game/gamecenter/native/GameCenterServicePlatform.h"
#include "game/ratingkit/native/RatingKitExtension.h"

namespace coreplayer {
class CoreGlobals;
}
namespace ios {
class HeskRuntime;
}
namespace Quenvar {
class MovieClipObject;
}

namespace game {

// The phone the game runs on: its screen in points, landscape, at two pixels a point.
constexpr double kPhoneWidth = 568;
constexpr double kPhoneHeight = 320;
constexpr double kPhoneScale = 2;

// Main, the root of the runtime's movie, once it is made; null before and for another root.
Quenvar::MovieClipObject* gameRunMain(ios::HeskRuntime& runtime);
// Whether the running runtime's movie has Main as its root yet.
bool gameRunHasMain();

// Makes the run's application container, where the game's saved scores live, its home:
// `given` when not empty, kept from run to run (a second run there starts with the
// first's progress), else a fresh one, `out`/container, emptied first, so that every run
// starts as the first launch. Throws std::runtime_error saying why when it cannot be made.
void useGameContainer(const std::string& given, const std::string& out);

// Registers the game's blocks and sets the phone up: an "iPhone" lying in landscape right.
void prepareGameRun();

// The stand-ins, installed while the object lives.
class GameRunServices {
public:
    GameRunServices();
    ~GameRunServices();
    GameRunServices(const GameRunServices&) = delete;
    GameRunServices& operator=(const GameRunServices&) = delete;

    // Both extensions join the process's table, which the player's globals own.
    static void registerExtensions(coreplayer::CoreGlobals& process);
    // The game service's completions queued so far run out.
    static void settleGameServices();

private:
    GameCenterServicePlatform m_platform;
    RatingKitStandIn m_kit;
};

// Starts a run at `hole` (1 to 18) as the play buttons do, in place of the opening: the
// collectables' clips made as the opening's hand-over of the course would, the cover
// taken away with the opening, then Main's `reset`. False, with a message, when the
// movie's root is not Main or the script raised an error.
bool startGameAtHole(int32_t hole);

// The current game's line: "Holes H, strokes S, points P, rank R" (the holes sunk, those
// with points; their strokes as the game counts them, their pars and the strokes over
// par; their points; the rank). Empty without a game.
std::string gameRunEndLine();

}  // namespace game
