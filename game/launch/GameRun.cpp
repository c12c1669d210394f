#include "game/launch/GameRun.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "ApiCallsPackage.vantor.display.h"
#include "GameSymbolsRecords.h"
#include "MainCalls.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "game/GameBlocks.h"
#include "game/LinkedExtensions.h"
#include "host/foundation/NSSearchPath.h"
#include "host/gamekit/GameKit.h"
#include "host/uikit/UIDevice.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "player/core/PlayerEntry.h"
#include "player/extension/ExtensionRecords.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/core/Atom.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace game {

namespace {

// The device lies as the shell launches the application, in landscape right.
constexpr int64_t kGameRunLandscapeRight = 4;
// The opening sequence's stage from which it has handed the course over, and the one at
// which it is over (the instructions gone).
constexpr int32_t kGameRunCourseHandedOver = 2;
constexpr int32_t kGameRunOpeningOver = 4;

}  // namespace

// Walks from the root movie to its root object to its script object, giving null at the first
// missing link. The class name test is what makes the downcast valid: a root of another class
// would otherwise be read through Main's field layout.
Quenvar::MovieClipObject* gameRunMain(ios::HeskRuntime& runtime) {
    coreplayer::SObject* root = runtime.rootMovie ? runtime.rootMovie->rootObject : nullptr;
    Quenvar::ScriptObject* object = root ? root->getScriptObject() : nullptr;
    if (!object || !object->vtable()->traits()->name()->equalsLatin1("Main")) return nullptr;
    return static_cast<Quenvar::MovieClipObject*>(object);
}

bool gameRunHasMain() {
    ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
    return runtime && runtime->player && gameRunMain(*runtime);
}

// Inside an entry into the player, as the runtime's code; an error the script raises ends
// it, as it ends a handler.
bool startGameAtHole(int32_t hole) {
    ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
    if (!runtime || !runtime->player || !runtime->core) return false;
    bool started = false;
    Quenvar::AvmCore* core = runtime->core;
    coreplayer::enterPlayer(*runtime->player, [&] {
        Quenvar::MovieClipObject* self = gameRunMain(*runtime);
        if (!self) {
            std::fprintf(stderr, "glimmerhop: the movie's root is not Main; no run at hole %d\n", hole);
            return;
        }
        namespace Game = abcblock::Main::Main::instance;
        // The frame stands outside the `try` so that the handler can still use it. The method
        // scope stands inside, so unwinding has already left it when `beginCatch` runs.
        Quenvar::ExceptionFrame frame(core);
        try {
            Quenvar::MethodFrameScope method(core, runtime->codeContext);
            // Once the stage is 2 or more the opening has handed the course over itself, so the
            // clips are not made again. The test has to come before the stage is overwritten with
            // 4 below; a second start then reads 4 and skips this call.
            if (Game::get_private_introstage(self) < kGameRunCourseHandedOver)
                Game::call_private_makecols(self);
            // Clearing the field after the removal lets a later start find null and skip it,
            // instead of removing a cover that is no longer a child.
            if (Quenvar::ScriptObject* cover = Game::get_private_whitefade(self)) {
                abcblock::Api::vantor_display_DisplayObjectContainer::instance::call_removeChild(
                    self, static_cast<Quenvar::DisplayObject*>(cover));
                Game::set_private_whitefade(self, nullptr);
            }
            Game::set_private_introstage(self, kGameRunOpeningOver);
            Game::set_private_instruct(self, -1);
            Game::call_private_reset(self, hole);
            // Reached only when `reset` returns without throwing, so a script error in any step
            // above leaves the result false.
            started = true;
        } catch (const Quenvar::ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            std::fprintf(stderr, "glimmerhop: the run at hole %d ended with a script error\n", hole);
        }
    });
    return started;
}

namespace {

// A figure of the game's score arrays: a number, 0 for anything else.
double gameRunFigure(Quenvar::Atom atom) {
    if (Quenvar::isIntegerAtom(atom)) return double(Quenvar::atomInteger(atom));
    // NaN is the one double unequal to itself, so this comparison drops it. One NaN entry would
    // otherwise turn every sum it joins into NaN.
    if (Quenvar::isDoubleAtom(atom) && Quenvar::atomDouble(atom) == Quenvar::atomDouble(atom))
        return Quenvar::atomDouble(atom);
    return 0;
}

// Entry `index` of an array the game keeps, or undefined.
Quenvar::Atom gameRunEntry(Quenvar::ScriptObject* array, uint32_t index) {
    // A missing array reads like a missing entry: undefined, which `gameRunFigure` then counts as
    // 0.
    return array ? array->getUintProperty(index) : Quenvar::kUndefinedAtom;
}

// The run's last line, from the current game's bank: the holes sunk (those with points),
// their strokes (their pars and the bank's strokes over par), their points and the
// game's rank.
}  // namespace

std::string gameRunEndLine() {
    ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
    if (!runtime || !runtime->player || !runtime->core) return std::string();
    std::string line;
    coreplayer::enterPlayer(*runtime->player, [&] {
        Quenvar::MovieClipObject* self = gameRunMain(*runtime);
        if (!self) return;
        namespace Game = abcblock::Main::Main::instance;
        // `points` is an array of banks, and entry 0 is the current game's, indexed by hole
        // number. Without that bank every hole reads as 0 points and the line reports no holes.
        Quenvar::ScriptObject* points =
            Quenvar::isObjectAtom(gameRunEntry(Game::get_private_points(self), 0))
                ? Quenvar::atomObject(gameRunEntry(Game::get_private_points(self), 0))
                : nullptr;
        int64_t holes = 0;
        // Starts from the strokes over par, and each sunk hole then adds its par. With 1 over par
        // and sunk holes of par 3 and 4, the result is 1 + 3 + 4 = 8.
        double strokes = gameRunFigure(gameRunEntry(Game::get_private_parresult(self), 0));
        double total = 0;
        for (int32_t hole = 1; hole <= Game::get_private_htot(self); ++hole) {
            const double holePoints = gameRunFigure(gameRunEntry(points, uint32_t(hole)));
            if (holePoints <= 0) continue;
            ++holes;
            total += holePoints;
            strokes += gameRunFigure(gameRunEntry(Game::get_private_pars(self), uint32_t(hole)));
        }
        // With no hole sunk, the starting over-par figure has no pars to belong to, so it is not
        // reported.
        if (holes == 0) strokes = 0;
        const std::string rank = Quenvar::utf8Copy(Game::get_private_rankname(self));
        char text[160];
        std::snprintf(text, sizeof text, "Holes %lld, strokes %.0f, points %.0f, rank %s",
                      static_cast<long long>(holes), strokes, total, rank.c_str());
        line = text;
    });
    return line;
}

namespace {

// The game service's one player, who signs in at the first try.
constexpr char kRunPlayerId[] = "G:1";
constexpr char kRunPlayerAlias[] = "Player";
// The date the game service's stand-in gives whatever it dates: the run's own, fixed.
constexpr int64_t kRunServiceDateSeconds = 1'700'000'000;

}  // namespace

GameRunServices::GameRunServices()
    : m_platform([] {
          return std::chrono::system_clock::time_point(std::chrono::seconds(kRunServiceDateSeconds));
      }) {
    // The shared service outlives this object, so it is reset before the player and the sign-in
    // step are added.
    host::GKService& service = host::GKService::shared();
    service.reset();
    service.addPlayer({kRunPlayerId, kRunPlayerAlias, false});
    service.addAuthenticationStep({nullptr, std::nullopt, true, kRunPlayerId, kRunPlayerAlias});
    installGameCenterPlatform(&m_platform);
    installRatingKit(&m_kit);
}

// Waits first, so that queued completions finish while the platform is still installed. Both
// pointers are cleared before the members they point to are destroyed, which happens after this
// body.
GameRunServices::~GameRunServices() {
    host::GKService::shared().waitUntilIdle();
    installRatingKit(nullptr);
    installGameCenterPlatform(nullptr);
    host::GKService::shared().reset();
}

void GameRunServices::registerExtensions(coreplayer::CoreGlobals& process) {
    // An existing table is kept, so extensions registered earlier stay in it.
    if (!process.extensions) process.extensions = std::make_unique<coreplayer::ExtensionTable>();
    process.extensions->add(std::make_unique<coreplayer::LinkedExtensionLibrary>(
        "gamecenter.ext", "", "gameCenterExtInitializer", "gameCenterExtFinalizer",
        kLinkedExtensionEntryPoints, false));
    process.extensions->add(std::make_unique<coreplayer::LinkedExtensionLibrary>(
        kRatingKitExtensionId, "", "ratingKitExtInitializer", "ratingKitExtFinalizer",
        kLinkedExtensionEntryPoints, false));
}

void GameRunServices::settleGameServices() {
    host::GKService::shared().waitUntilIdle();
}

void useGameContainer(const std::string& given, const std::string& out) {
    namespace fs = std::filesystem;
    const fs::path root = given.empty() ? fs::path(out) / "container" : fs::path(given);
    std::error_code error;
    // Only the derived folder is emptied; a given container keeps its saves. With `given` empty
    // and `out` as "run", the folder removed is run/container.
    if (given.empty()) fs::remove_all(root, error);
    for (const char* folder : {"Documents", "Library", "tmp"}) fs::create_directories(root / folder, error);
    if (error)
        throw std::runtime_error("cannot make the container " + root.string() + ": " + error.message());
    // The absolute path keeps the home in place if the working directory changes later.
    host::setHomeDirectoryForRun(fs::absolute(root).string());
}

void prepareGameRun() {
    abcblocks::GameSymbols::registerRecords();
    registerGameBlocks();
    host::UIDevice& device = host::UIDevice::currentDevice();
    device.setModel("iPhone");
    device.setMachine("iPhone6,1");
    // This takes UIKit's device orientation, where landscape right is 4; the interface orientation
    // of the same name is 3.
    device.setOrientation(kGameRunLandscapeRight);
}

}  // namespace game
