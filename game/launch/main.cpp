// The game's entry point: launches the shell on the game's bundle, whose movie has Main
// as its root, on one fixed phone (`ios/shell/MainCommand.h` is the run and its
// options). Besides the frames, the run writes the trace lines the game logged to
// `trace.txt` in the frames' folder. Without options the game plays from its opening: the
// white cover, the flourish, then the instructions panel, whose play button a touch script
// taps. `--hole N` starts a run at hole N once start-up is done, as the instructions' play
// button starts one at hole 1, in place of the opening: it makes the collectables' clips
// as the opening's hand-over of the course would have, and takes the cover away with the
// opening, whose later steps would otherwise open the instructions over the run.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "ApiCallsPackage.vantor.display.h"
#include "GameSymbolsRecords.h"
#include "MainCalls.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "display/node/SObject.h"
#include "game/GameBlocks.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIDevice.h"
#include "ios/shell/CTPlayer.h"
#include "ios/shell/HeskRuntime.h"
#include "ios/shell/MainCommand.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerCodeContext.h"
#include "player/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace {

namespace fs = std::filesystem;

// The phone the run plays on: its screen in points, landscape.
constexpr double kScreenWidth = 568;
constexpr double kScreenHeight = 320;
// The device lies as the shell launches the application, in landscape right.
constexpr int64_t kLandscapeRight = 4;
// Virtual seconds after the launch at which `--hole` starts its run: start-up is over.
constexpr double kHoleStartSeconds = 0.5;
// The opening sequence's stage from which it has handed the course over, and the one at
// which it is over (the instructions gone).
constexpr int32_t kCourseHandedOver = 2;
constexpr int32_t kOpeningOver = 4;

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

// Main, the root of the runtime's movie, once it is made.
Quenvar::MovieClipObject* mainOf(ios::HeskRuntime& runtime) {
    coreplayer::SObject* root = runtime.rootMovie ? runtime.rootMovie->rootObject : nullptr;
    Quenvar::ScriptObject* object = root ? root->getScriptObject() : nullptr;
    if (!object || !object->vtable()->traits()->name()->equalsLatin1("Main")) return nullptr;
    return static_cast<Quenvar::MovieClipObject*>(object);
}

// Starts a run at `hole` as the play buttons do, inside an entry into the player, as the
// runtime's code; an error the script raises ends it, as it ends a handler.
void startAtHole(int32_t hole) {
    ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
    if (!runtime || !runtime->player || !runtime->core) return;
    Quenvar::AvmCore* core = runtime->core;
    coreplayer::enterPlayer(*runtime->player, [&] {
        Quenvar::MovieClipObject* self = mainOf(*runtime);
        if (!self) {
            std::fprintf(stderr, "glimmerhop: the movie's root is not Main; no run at hole %d\n", hole);
            return;
        }
        namespace Game = abcblock::Main::Main::instance;
        Quenvar::ExceptionFrame frame(core);
        try {
            Quenvar::MethodFrameScope method(core, runtime->codeContext);
            if (Game::get_private_introstage(self) < kCourseHandedOver) Game::call_private_makecols(self);
            if (Quenvar::ScriptObject* cover = Game::get_private_whitefade(self)) {
                abcblock::Api::vantor_display_DisplayObjectContainer::instance::call_removeChild(
                    self, static_cast<Quenvar::DisplayObject*>(cover));
                Game::set_private_whitefade(self, nullptr);
            }
            Game::set_private_introstage(self, kOpeningOver);
            Game::set_private_instruct(self, -1);
            Game::call_private_reset(self, hole);
        } catch (const Quenvar::ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            std::fprintf(stderr, "glimmerhop: the run at hole %d ended with a script error\n", hole);
        }
    });
}

int32_t g_hole = 0;

// Takes "--hole N" (1 to 18), the index of its last word; -1 for any other word.
int holeOption(int argc, char** argv, int index) {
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
    return ios::mainCommandMain(
        argc, argv, [&](int index) { return holeOption(argc, argv, index); }, " [--hole N]",
        [&](const std::string& executable) {
            ios::MainCommandApplication game;
            game.name = "game";
            game.bundle = gameBundlePath(executable);
            game.bundleMissing = "the game's bundle was not found; build the gamebundle target first";
            game.beforeLaunch = [] {
                abcblocks::GameSymbols::registerRecords();
                game::registerGameBlocks();
                host::UIDevice& device = host::UIDevice::currentDevice();
                device.setModel("iPhone");
                device.setMachine("iPhone6,1");
                device.setOrientation(kLandscapeRight);
            };
            game.screenWidth = kScreenWidth;
            game.screenHeight = kScreenHeight;
            game.launched = [&] {
                // The movie loads once the run loop runs: its trace lines are logged from
                // its first.
                ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
                if (runtime && runtime->player && runtime->player->globals())
                    runtime->player->globals()->traceOutputFileEnable = 1;
                host::takeCapturedLog();
                if (g_hole > 0) {
                    holeTimer = std::make_shared<host::RunLoopTimer>(host::RunLoop::now() + kHoleStartSeconds,
                                                                     0, [](auto&) { startAtHole(g_hole); });
                    host::RunLoop::mainRunLoop()->addTimer(holeTimer, host::NSDefaultRunLoopMode);
                }
            };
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
