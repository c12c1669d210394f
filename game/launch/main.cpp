// The game's entry point: launches the shell on the game's bundle, whose movie has Main
// as its root, on one fixed phone (`ios/run/MainCommand.h` is the run and its
// options). Besides the frames, the run writes the trace lines the game logged to
// `trace.txt` in the frames' folder, and prints them only with `--trace`. Without options the game plays from
// its opening: the white cover, the flourish, then the instructions panel, whose play button a touch script
// taps. `--hole N` starts a run at hole N once start-up is done, as the instructions' play
// button starts one at hole 1, in place of the opening: it makes the collectables' clips
// as the opening's hand-over of the course would have, and takes the cover away with the
// opening, whose later steps would otherwise open the instructions over the run.
//
// The run links both of the game's extensions, the Game Center bridge and the rating
// kit, over the stand-ins of `game/launch/GameRun.h`; the game service's completions run
// out before each frame is presented, so their events reach the game at the same frame
// every run. The run ends with the line of the game's score.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "display/swf/ScriptPlayer.h"
#include "game/launch/GameRun.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/RunLoop.h"
#include "ios/run/MainCommand.h"
#include "ios/run/RunBundle.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "player/globals/CoreGlobals.h"

namespace {

// Seconds after the launch at which `--hole` starts its run: on virtual time start-up is
// over by then. At real time the movie may still be loading; the run at the hole then
// starts at the first look, one every `kHoleWaitSeconds`, that finds Main the root.
constexpr double kHoleStartSeconds = 0.5;
constexpr double kHoleWaitSeconds = 0.01;
constexpr int64_t kHoles = 18;

// The build writes the game's container beside the executable; a build-time path is the
// fallback for an executable run from elsewhere.
std::string gameBundlePath(const std::string& executable) {
    return ios::firstBundleFound({ios::besideExecutable(executable, "Glimmerhop-container/Glimmerhop.app"),
#ifdef GLIMMERHOP_GAME_BUNDLE
                                  GLIMMERHOP_GAME_BUNDLE
#endif
    });
}

int32_t g_hole = 0;
// The hole's start came due before Main was the root.
bool g_holeAwaitsMain = false;
std::string g_container;

// Takes "--hole N" (1 to 18) or "--container DIR", the index of its last word; -1 for any
// other word. A bad value throws the command's option error.
int holeOption(int argc, char** argv, int index) {
    const std::string option = argv[index];
    if (option == "--container") {
        g_container = ios::mainCommandOptionValue(argc, argv, index);
        return index + 1;
    }
    if (option != "--hole") return -1;
    g_hole = int32_t(
        ios::mainCommandNumber(option, ios::mainCommandOptionValue(argc, argv, index), 1, kHoles, "holes"));
    return index + 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = ios::MainCommandOptions().out;
    for (int i = 1; i + 1 < argc && std::string(argv[i]) != "--"; ++i)
        if (std::string(argv[i]) == "--out") out = argv[i + 1];
    std::shared_ptr<host::RunLoopTimer> holeTimer;
    game::GameRunServices services;
    return ios::mainCommandMain(
        argc, argv, [&](int index) { return holeOption(argc, argv, index); }, " [--hole N] [--container DIR]",
        [&](const std::string& executable) {
            ios::MainCommandApplication game;
            game.name = "game";
            game.bundle = gameBundlePath(executable);
            game.bundleMissing = "the game's bundle was not found; build the gamebundle target first";
            game.writesTrace = true;
            // The container is made once the options are good.
            game.beforeLaunch = [&out] {
                game::useGameContainer(g_container, out);
                game::prepareGameRun();
            };
            game.screenWidth = game::kPhoneWidth;
            game.screenHeight = game::kPhoneHeight;
            game.screenScale = game::kPhoneScale;
            game.launched = [&] {
                ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
                if (runtime && runtime->player && runtime->player->globals())
                    game::GameRunServices::registerExtensions(*runtime->player->globals());
                host::takeCapturedLog();
                if (g_hole > 0) {
                    holeTimer =
                        std::make_shared<host::RunLoopTimer>(host::RunLoop::now() + kHoleStartSeconds,
                                                             kHoleWaitSeconds, [](host::RunLoopTimer& timer) {
                                                                 g_holeAwaitsMain = !game::gameRunHasMain();
                                                                 if (g_holeAwaitsMain) return;
                                                                 timer.invalidate();
                                                                 game::startGameAtHole(g_hole);
                                                             });
                    host::RunLoop::mainRunLoop()->addTimer(holeTimer, host::NSDefaultRunLoopMode);
                }
            };
            game.eachFrame = &game::GameRunServices::settleGameServices;
            game.endLine = &game::gameRunEndLine;
            game.finished = [&] {
                if (holeTimer) holeTimer->invalidate();
                if (g_holeAwaitsMain) {
                    std::fprintf(stderr, "glimmerhop: the movie's root is not Main; no run at hole %d\n",
                                 g_hole);
                }
            };
            return game;
        });
}
