#pragma once
// Main over the services of a device: the Game Center extension over the platform's game
// service stand-in, which answers from its scripted steps, and the store-rating kit's
// stand-in, which answers from its settings; a container a later launch starts from; the
// cup of a hole placed under the ball. Helpers live in an unnamed namespace, one copy per
// test source.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/net/ASyncManager.h"
#include "game/LinkedExtensions.h"
#include "game/gamecenter/native/GameCenterExtension.h"
#include "game/gamecenter/native/GameCenterServicePlatform.h"
#include "game/ratingkit/native/RatingKitExtension.h"
#include "host/foundation/RunLoop.h"
#include "host/gamekit/GameKit.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIWindow.h"
#include "player/extension/ExtensionRecords.h"
#include "player/globals/CoreGlobals.h"
#include "tests/player/GameMainFixture.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"

namespace {

using ServiceLines = std::vector<std::string>;

// Both extensions registered with the process, the game service stand-in and the rating
// kit's stand-in installed; the kit answers as `kit` says when Main starts.
struct GameServices {
    GameServices() {
        host::GKService::shared().reset();
        host::UIDevice::currentDevice().setSystemVersion("6.0");
        window = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {320, 480}});
        window->setRootViewController(std::make_shared<host::UIViewController>());
        window->makeKeyAndVisible();
        globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
        globals.extensions = std::make_unique<coreplayer::ExtensionTable>();
        globals.extensions->add(std::make_unique<coreplayer::LinkedExtensionLibrary>(
            "gamecenter.ext", "", "gameCenterExtInitializer", "gameCenterExtFinalizer",
            game::kLinkedExtensionEntryPoints, false));
        globals.extensions->add(std::make_unique<coreplayer::LinkedExtensionLibrary>(
            game::kRatingKitExtensionId, "", "ratingKitExtInitializer", "ratingKitExtFinalizer",
            game::kLinkedExtensionEntryPoints, false));
        game::installGameCenterPlatform(&platform);
        game::installRatingKit(&kit);
    }
    ~GameServices() {
        host::GKService::shared().waitUntilIdle();
        if (main) main->player.detachCollector();
        main.reset();
        game::installRatingKit(nullptr);
        game::installGameCenterPlatform(nullptr);
        host::GKService::shared().reset();
        host::UIDevice::currentDevice().setSystemVersion("14.0");
    }
    // Main's movie loads on a phone of this process: start-up runs over the services.
    MainMovie& launch() {
        main = std::make_unique<MainMovie>("iPhone5,1", kDesign, 30, false,
                                           coreplayer::ViewClient::Orientation::kDefault,
                                           [&](ContainerPlayer& player) {
                                               player.attachGlobals(globals);
                                               player.attachCollector(player.heap());
                                               player.deviceProfile.systemName = "iOS";
                                               player.deviceProfile.systemVersion = "6.0";
                                           });
        self = main->root();
        return *main;
    }
    // The completions, the main run loop and the queued status events run out.
    void settle() {
        for (int round = 0; round < 10; ++round) {
            host::GKService::shared().waitUntilIdle();
            host::RunLoop::current()->runUntil(host::RunLoop::now() + 0.01);
            main->player.pumpAsyncMessagesIfIdle(1000);
            main->advance(20);
        }
    }
    // The game service's calls that begin with `selector`.
    ServiceLines calls(const std::string& selector) const {
        ServiceLines found;
        for (const std::string& call : host::GKService::shared().calls())
            if (call.rfind(selector, 0) == 0) found.push_back(call);
        return found;
    }
    ServiceLines scoresPosted() const { return calls("reportScoreWithCompletionHandler:"); }
    ServiceLines achievementsPosted() const { return calls("reportAchievementWithCompletionHandler:"); }
    // The game service signs the player in on the first try.
    void signInOnFirstTry() {
        host::GKService::shared().addPlayer({"p1", "Ann", false});
        host::GKService::shared().addAuthenticationStep({nullptr, std::nullopt, true, "p1", "Ann"});
    }

    coreplayer::CoreGlobals globals;
    game::GameCenterServicePlatform platform;
    game::RatingKitStandIn kit;
    std::shared_ptr<host::UIWindow> window;
    std::unique_ptr<MainMovie> main;
    Quenvar::MovieClipObject* self = nullptr;
};

void copyContainer(const std::string& from, const std::string& to) {
    std::filesystem::copy(
        from, to,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// The hit map's cup `holeName` of the floor clip `floorName` at (x, y) of the floor, a
// disc of `radius`; made when the hit map lacks it.
void placeCup(MainMovie& game, const char* floorName, const char* holeName, double x, double y,
              double radius = 8) {
    Quenvar::MovieClipObject* self = game.root();
    auto* floorClip = childOf(game, Self::get_private_levs(self), floorName);
    Quenvar::DisplayObject* hole = childOf(game, floorClip, holeName);
    if (!hole) {
        hole = game.newClip();
        Display::call_set_name(hole, game.string(holeName));
        HitMapContainer::call_addChild(static_cast<Quenvar::ContainerObject*>(floorClip), hole);
    }
    Display::call_set_x(hole, x);
    Display::call_set_y(hole, y);
    auto* shape =
        static_cast<Quenvar::ShapeObject*>(game.newApi(abcblock::Api::vantor_display_Shape::classIndex));
    auto* graphics = static_cast<Quenvar::GraphicsObject*>(
        abcblock::Api::vantor_display_Shape::instance::call_get_graphics(shape));
    HitMapGraphics::call_beginFill(graphics, 0x202020, 1);
    HitMapGraphics::call_drawCircle(graphics, 0, 0, radius);
    HitMapGraphics::call_endFill(graphics);
    HitMapContainer::call_addChild(static_cast<Quenvar::ContainerObject*>(hole), shape);
}

// The cup the hole table names for `hole`, at (x, y).
void placeCupOf(MainMovie& game, int32_t hole, double x, double y) {
    auto* row = Quenvar::atomObject(game.at(Self::get_private_holes(game.root()), hole));
    placeCup(game, text(Quenvar::atomString(row->getUintProperty(1))).c_str(),
             text(Quenvar::atomString(row->getUintProperty(2))).c_str(), x, y);
}

}  // namespace

#pragma GCC diagnostic pop
