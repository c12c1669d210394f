// The game's entry point: launches the shell on the game's bundle, whose movie has Main
// as its root, on one fixed phone (`ios/run/MainCommand.h` is the run and its
// options). Besides the frames, the run writes the trace lines the game logged to
// `trace.txt` in the frames' folder. Without options the game plays from its opening: the
// white cover, the flourish, then the instructions panel, whose play button a touch script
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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "display/swf/ScriptPlayer.h"
#include "game/launch/GameRun.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/RunLoop.h"
#include "ios/run/MainCommand.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "player/globals/CoreGlobals.h"

namespace {

namespace fs = std::filesystem;

// The phone the run plays on: its screen in points, landscape.
constexpr double kScreenWidth = 568;
constexpr double kScreenHeight = 320;
// Virtual seconds after the launch at which `--hole` starts its run: start-up is over.
constexpr double kHoleStartSeconds = 0.5;

std::string gameBundlePath(const std::string& executable) {
    std::error_code error;
    const fs::path self = fs::canonical(fs::path(executable), error);
    if (!error) {
        const fs::path beside = self.parent_path() / "Glimmerhop-container" / "Glimmerhop.app";
        if (fs::is_directory(beside)) return beside.string();
    }
#ifdef GLIMMERHOP_GAME_BUNDLE
    if (fs::is_directory(GLIMMERHOP_GAME_BUNDLE)) return GLIMMERHOP_GAME_BUNDLE;
#endif
    return std::string();
}

int32_t g_hole = 0;
std::string g_container;

// Takes "--hole N" (1 to 18) or "--container DIR", the index of its last word; -1 for any
// other word.
int holeOption(int argc, char** argv, int index) {
    if (std::string(argv[index]) == "--container" && index + 1 < argc) {
        g_container = argv[index + 1];
        return index + 1;
    }
    if (std::string(argv[index]) != "--hole" || index + 1 >= argc) return -1;
    char* end = nullptr;
    const long hole = std::strtol(argv[index + 1], &end, 10);
    if (*end != '\0' || hole < 1 || hole > 18) return -1;
    g_hole = int32_t(hole);
    return index + 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = ios::MainCommandOptions().out;
    for (int i = 1; i + 1 < argc && std::string(argv[i]) != "--"; ++i)
        if (std::string(argv[i]) == "--out") out = argv[i + 1];
    std::shared_ptr<host::RunLoopTimer> holeTimer;
    game::GameRunServices services;
    std::string container;
    for (int i = 1; i + 1 < argc && std::string(argv[i]) != "--"; ++i)
        if (std::string(argv[i]) == "--container") container = argv[i + 1];
    if (!game::useGameContainer(container, out)) return 1;
    return ios::mainCommandMain(
        argc, argv, [&](int index) { return holeOption(argc, argv, index); }, " [--hole N] [--container DIR]",
        [&](const std::string& executable) {
            ios::MainCommandApplication game;
            game.name = "game";
            game.bundle = gameBundlePath(executable);
            game.bundleMissing = "the game's bundle was not found; build the gamebundle target first";
            game.beforeLaunch = &game::prepareGameRun;
            game.screenWidth = kScreenWidth;
            game.screenHeight = kScreenHeight;
            game.launched = [&] {
                // The movie loads once the run loop runs: its trace lines are logged from
                // its first.
                ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
                if (runtime && runtime->player && runtime->player->globals()) {
                    runtime->player->globals()->traceOutputFileEnable = 1;
                    game::GameRunServices::registerExtensions(*runtime->player->globals());
                }
                host::takeCapturedLog();
                if (g_hole > 0) {
                    holeTimer =
                        std::make_shared<host::RunLoopTimer>(host::RunLoop::now() + kHoleStartSeconds, 0,
                                                             [](auto&) { game::startGameAtHole(g_hole); });
                    host::RunLoop::mainRunLoop()->addTimer(holeTimer, host::NSDefaultRunLoopMode);
                }
            };
            game.eachFrame = &game::GameRunServices::settleGameServices;
            game.endLine = &game::gameRunEndLine;
            game.finished = [&] {
                if (holeTimer) holeTimer->invalidate();
                std::ofstream trace(fs::path(out) / "trace.txt", std::ios::binary | std::ios::trunc);
                for (std::string line : host::takeCapturedLog()) {
                    while (!line.empty() && line.back() == '\n') line.pop_back();
                    trace << line << '\n';
                }
            };
            return game;
        });
}
