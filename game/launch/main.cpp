// The game's entry point: launches the shell on the game's bundle, whose movie has Main
// as its root, on one fixed phone (`ios/shell/MainCommand.h` is the run and its
// options). Besides the frames, the run writes the trace lines the game logged to
// `trace.txt` in the frames' folder. Without options the game plays from its opening: the
// white cover, the flourish, then the instructions panel, whose play button a touch script
// taps. `--hole N` starts a run at hole N once start-up is done, as the instructions' play
// button starts one at hole 1, in place of the opening: it makes the collectables' clips
// as the opening's hand-over of the course would have, and takes the cover away with the
// opening, whose later steps would otherwise open the instructions over the run.
//
// The run links both of the game's extensions, the Game Center bridge and the rating
// kit, over stand-ins that answer the same way on every run: the game service signs its
// one player in at the first try, and the kit is supported with its default settings. The game service's
// completions run out before each frame is presented, so their events reach the game at the same frame every
// run.

#include <chrono>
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

#include "ApiCallsPackage.vantor.display.h"
#include "GameSymbolsRecords.h"
#include "MainCalls.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "display/node/SObject.h"
#include "game/GameBlocks.h"
#include "game/LinkedExtensions.h"
#include "game/gamecenter/native/GameCenterServicePlatform.h"
#include "game/ratingkit/native/RatingKitExtension.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/RunLoop.h"
#include "host/gamekit/GameKit.h"
#include "host/uikit/UIDevice.h"
#include "ios/shell/CTPlayer.h"
#include "ios/shell/HeskRuntime.h"
#include "ios/shell/MainCommand.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerCodeContext.h"
#include "player/ScriptPlayer.h"
#include "player/core/CoreGlobals.h"
#include "player/core/PlayerEntry.h"
#include "player/extension/ExtensionRecords.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/core/Atom.h"
#include "vm/core/Utf8StringHolder.h"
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

// A figure of the game's score arrays: a number, 0 for anything else.
double scoreFigure(Quenvar::Atom atom) {
    if (Quenvar::isIntegerAtom(atom)) return double(Quenvar::atomInteger(atom));
    if (Quenvar::isDoubleAtom(atom) && Quenvar::atomDouble(atom) == Quenvar::atomDouble(atom))
        return Quenvar::atomDouble(atom);
    return 0;
}

// Entry `index` of an array the game keeps, or undefined.
Quenvar::Atom scoreEntry(Quenvar::ScriptObject* array, uint32_t index) {
    return array ? array->getUintProperty(index) : Quenvar::kUndefinedAtom;
}

// The run's last line, from the current game's bank: the holes sunk (those with points),
// their strokes (their pars and the bank's strokes over par), their points and the
// game's rank.
std::string runEndLine() {
    ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
    if (!runtime || !runtime->player || !runtime->core) return std::string();
    std::string line;
    coreplayer::enterPlayer(*runtime->player, [&] {
        Quenvar::MovieClipObject* self = mainOf(*runtime);
        if (!self) return;
        namespace Game = abcblock::Main::Main::instance;
        Quenvar::ScriptObject* points =
            Quenvar::isObjectAtom(scoreEntry(Game::get_private_points(self), 0))
                ? Quenvar::atomObject(scoreEntry(Game::get_private_points(self), 0))
                : nullptr;
        int64_t holes = 0;
        double strokes = scoreFigure(scoreEntry(Game::get_private_parresult(self), 0));
        double total = 0;
        for (int32_t hole = 1; hole <= Game::get_private_htot(self); ++hole) {
            const double holePoints = scoreFigure(scoreEntry(points, uint32_t(hole)));
            if (holePoints <= 0) continue;
            ++holes;
            total += holePoints;
            strokes += scoreFigure(scoreEntry(Game::get_private_pars(self), uint32_t(hole)));
        }
        if (holes == 0) strokes = 0;
        const std::string rank = Quenvar::utf8Copy(Game::get_private_rankname(self));
        char text[160];
        std::snprintf(text, sizeof text, "Holes %lld, strokes %.0f, points %.0f, rank %s",
                      static_cast<long long>(holes), strokes, total, rank.c_str());
        line = text;
    });
    return line;
}

int32_t g_hole = 0;

// The game service's one player, who signs in at the first try.
constexpr char kRunPlayerId[] = "G:1";
constexpr char kRunPlayerAlias[] = "Player";
// The date the game service's stand-in gives whatever it dates: the run's own, fixed.
constexpr int64_t kRunServiceDateSeconds = 1'700'000'000;

// The stand-ins the game's extensions talk to during a run, installed while it lives.
struct GameRunServices {
    GameRunServices()
        : platform([] {
              return std::chrono::system_clock::time_point(std::chrono::seconds(kRunServiceDateSeconds));
          }) {
        host::GKService& service = host::GKService::shared();
        service.reset();
        service.addPlayer({kRunPlayerId, kRunPlayerAlias, false});
        service.addAuthenticationStep({nullptr, std::nullopt, true, kRunPlayerId, kRunPlayerAlias});
        game::installGameCenterPlatform(&platform);
        game::installRatingKit(&kit);
    }
    ~GameRunServices() {
        host::GKService::shared().waitUntilIdle();
        game::installRatingKit(nullptr);
        game::installGameCenterPlatform(nullptr);
        host::GKService::shared().reset();
    }
    GameRunServices(const GameRunServices&) = delete;
    GameRunServices& operator=(const GameRunServices&) = delete;

    // Both extensions join the process's table, which the player's globals own.
    static void registerExtensions(coreplayer::CoreGlobals& process) {
        if (!process.extensions) process.extensions = std::make_unique<coreplayer::ExtensionTable>();
        process.extensions->add(std::make_unique<coreplayer::LinkedExtensionLibrary>(
            "gamecenter.ext", "", "gameCenterExtInitializer", "gameCenterExtFinalizer",
            game::kLinkedExtensionEntryPoints, false));
        process.extensions->add(std::make_unique<coreplayer::LinkedExtensionLibrary>(
            game::kRatingKitExtensionId, "", "ratingKitExtInitializer", "ratingKitExtFinalizer",
            game::kLinkedExtensionEntryPoints, false));
    }

    game::GameCenterServicePlatform platform;
    game::RatingKitStandIn kit;
};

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
    GameRunServices services;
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
                if (runtime && runtime->player && runtime->player->globals()) {
                    runtime->player->globals()->traceOutputFileEnable = 1;
                    GameRunServices::registerExtensions(*runtime->player->globals());
                }
                host::takeCapturedLog();
                if (g_hole > 0) {
                    holeTimer = std::make_shared<host::RunLoopTimer>(host::RunLoop::now() + kHoleStartSeconds,
                                                                     0, [](auto&) { startAtHole(g_hole); });
                    host::RunLoop::mainRunLoop()->addTimer(holeTimer, host::NSDefaultRunLoopMode);
                }
            };
            game.eachFrame = [] { host::GKService::shared().waitUntilIdle(); };
            game.endLine = runEndLine;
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
