// A writer movie whose document class takes the game's road to Game Center plays
// headless over the extension, the service and the platform's game service stand-in:
// it signs in, its scores reach the leaderboards under the game's names, its medal the
// achievements, the leaderboard view opens over the stage, and each outcome comes back
// to the script as its typed event. On a device that is no iPhone, and when the
// extension is missing, the same movie does nothing and raises nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GameCenterExtCode.h"
#include "GameCenterMovieBlockCode.h"
#include "PlayerMovieBlocksRecords.h"
#include "base/net/ASyncManager.h"
#include "base/vmpi/ClockSource.h"
#include "game/GameBlocks.h"
#include "game/LinkedExtensions.h"
#include "game/gamecenter/native/GameCenterExtension.h"
#include "game/gamecenter/native/GameCenterServicePlatform.h"
#include "host/foundation/RunLoop.h"
#include "host/gamekit/GameKit.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIWindow.h"
#include "player/extension/ExtensionRecords.h"
#include "player/globals/CoreGlobals.h"
#include "tests/player/BlockStub.h"
#include "tests/player/TestPlayer.h"
#include "tests/support/TestTime.h"
#include "tools/swf/MovieWriter.h"

namespace {

namespace sw = swfwriter;
using host::GKService;
using Lines = std::vector<std::string>;

// The gamecenter.ext block, the document class's block and the root's class
// test.gc.Main, one frame.
std::vector<uint8_t> gameCenterMovie() {
    sw::SymbolClass classes;
    classes.symbols = {{0, "test.gc.Main"}};
    sw::MovieDescription movie;
    movie.version = 13;
    movie.fileAttributes = 0x08;
    movie.frameRate = 20 << 8;
    movie.frameSize = sw::Rect{0, 320 * 20, 0, 480 * 20};
    movie.frames.push_back(
        sw::Frame{std::nullopt,
                  {movietest::writerStub(abcblock::GameCenterExt::record),
                   movietest::writerStub(abcblock::GameCenterMovieBlock::record), classes}});
    return sw::writeMovie(movie);
}

class GameCenterMovie : public ::testing::Test {
protected:
    void SetUp() override {
        GKService::shared().reset();
        host::UIDevice::currentDevice().setSystemVersion("6.0");
        m_window = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {320, 480}});
        m_window->setRootViewController(std::make_shared<host::UIViewController>());
        m_window->makeKeyAndVisible();
        globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
        globals.extensions = std::make_unique<coreplayer::ExtensionTable>();
        game::installGameCenterPlatform(&platform);
    }
    void TearDown() override {
        closePlayer();
        game::installGameCenterPlatform(nullptr);
        GKService::shared().reset();
        host::UIDevice::currentDevice().setSystemVersion("14.0");
    }
    // The legacy runtime's state goes while the player's collector still exists.
    void closePlayer() {
        GKService::shared().waitUntilIdle();
        if (player) player->detachCollector();
        player.reset();
    }
    void registerExtension() {
        globals.extensions->add(std::make_unique<coreplayer::LinkedExtensionLibrary>(
            "gamecenter.ext", "", "gameCenterExtInitializer", "gameCenterExtFinalizer",
            game::kLinkedExtensionEntryPoints, false));
    }
    // Plays the movie on a device whose system is `systemName`.
    void play(const char* systemName, const char* version, const char* model) {
        clock.advance(1000 * kMillisecond);
        abcblocks::PlayerMovieBlocks::registerRecords();
        game::registerGameBlocks();
        player = std::make_unique<playertest::TestPlayer>(clock);
        player->attachGlobals(globals);
        // The legacy global object, which answers the capabilities, lives on the
        // player's collector.
        player->attachCollector(player->heap());
        player->deviceProfile.systemName = systemName;
        player->deviceProfile.systemVersion = version;
        player->deviceProfile.model = model;
        movie = coreplayer::ScriptPlayer::create(player.get());
        player->rootMovie = movie;
        player->displayList.rootMovie = movie;
        const std::vector<uint8_t> file = gameCenterMovie();
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
        settle();
    }
    // Frames play until the completion thread, the main run loop and the queued status
    // events have nothing more to do.
    void settle() {
        for (int round = 0; round < 20; ++round) {
            GKService::shared().waitUntilIdle();
            host::RunLoop::current()->runUntil(host::RunLoop::now() + 0.01);
            player->pumpAsyncMessagesIfIdle(1000);
            clock.advance(50 * kMillisecond);
            player->doPlay(true);
        }
    }
    Lines traces() const { return player->traces; }
    Lines sorted(Lines lines) const {
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    Lines calls(const std::string& selector) const {
        Lines found;
        for (const std::string& call : GKService::shared().calls())
            if (call.rfind(selector, 0) == 0) found.push_back(call);
        return found;
    }
    const std::vector<host::UIModalTransition>& transitions() {
        return m_window->rootViewController()->modalTransitions();
    }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope{clock};
    coreplayer::CoreGlobals globals;
    game::GameCenterServicePlatform platform;
    std::unique_ptr<playertest::TestPlayer> player;
    coreplayer::ScriptPlayer* movie = nullptr;

private:
    std::shared_ptr<host::UIWindow> m_window;
};

// The game's road: signed in as Ann, the three leaderboards get their scores (the
// negative one and the context kept), the medal its achievement at 100 percent, the
// leaderboard view opens on the total-points board, and the loaded scores arrive as
// GameCenterScore objects: a value past the int range by its low 32 bits, its rank,
// formatted value, player and date.
TEST_F(GameCenterMovie, AMovieSignsInSubmitsScoresAndHearsEveryOutcome) {
    registerExtension();
    GKService::shared().addPlayer({"p1", "Ann", false});
    GKService::shared().addPlayer({"p2", "Bob", true});
    host::GKScore seeded;
    seeded.value = 5'000'000'000;
    seeded.playerID = "p2";
    seeded.formattedValue = "5,000,000,000";
    seeded.date = 1.5;
    GKService::shared().setScores("grp.hesk_totalpoints", {seeded});
    GKService::shared().addAuthenticationStep({nullptr, std::nullopt, true, "p1", "Ann"});

    play("iOS", "6.0", "iPad2,5");
    const Lines heard = traces();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), "supported true");
    EXPECT_EQ(calls("reportScoreWithCompletionHandler:"),
              (Lines{"reportScoreWithCompletionHandler: value=1234 context=0 category=grp.hesk_totalpoints",
                     "reportScoreWithCompletionHandler: value=-7 context=3 category=grp.hesk_parscore",
                     "reportScoreWithCompletionHandler: value=95 context=0 category=grp.hesk_time"}));
    EXPECT_EQ(calls("reportAchievementWithCompletionHandler:"),
              (Lines{"reportAchievementWithCompletionHandler: grp.hesk_medal_gold percent=100.000000"}));
    EXPECT_EQ(sorted(Lines(heard.begin() + 1, heard.end())),
              sorted({"event playerAuthenticated as Ann", "event submitScoreSucceeded",
                      "event submitScoreSucceeded", "event submitScoreSucceeded",
                      "event submitAchievementSucceeded",
                      "event scoresLoaded 2 first 705032704 5,000,000,000 rank 1 by Bob at 1500"}));

    ASSERT_EQ(transitions().size(), 1u);
    auto view = std::dynamic_pointer_cast<host::GKLeaderboardViewController>(transitions()[0].controller);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->category, std::optional<std::string>("grp.hesk_totalpoints"));
    player->traces.clear();
    view->finish();
    settle();
    EXPECT_EQ(traces(), Lines{"event leaderboardViewFinished"});
}

// A failed report comes back as its failure event; nothing is sent again.
TEST_F(GameCenterMovie, AFailedScoreIsHeardAsItsFailureEvent) {
    registerExtension();
    GKService::shared().addPlayer({"p1", "Ann", false});
    GKService::shared().addAuthenticationStep({nullptr, std::nullopt, true, "p1", "Ann"});
    GKService::shared().failNext("reportScoreWithCompletionHandler:", host::GKError{3, "offline"});
    play("iOS", "6.0", "iPhone5,1");
    const Lines heard = traces();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "event submitScoreFailed"), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "event submitScoreSucceeded"), 2);
    EXPECT_EQ(calls("reportScoreWithCompletionHandler:").size(), 3u);
}

// Not signed in: "playerNotAuthenticated" arrives and no score is sent.
TEST_F(GameCenterMovie, ASignInThatFailsSendsNoScore) {
    registerExtension();
    GKService::shared().addAuthenticationStep({nullptr, host::GKError{2, "cancelled"}, false, "", ""});
    play("iOS", "6.0", "iPhone5,1");
    EXPECT_EQ(traces(), (Lines{"supported true", "event playerNotAuthenticated"}));
    EXPECT_EQ(calls("reportScoreWithCompletionHandler:"), Lines{});
}

// A device whose system text lacks "iPhone" makes no context; a missing extension on an
// iPhone leaves the controller without one. Either way the movie starts, nothing reaches
// the service and no event follows.
TEST_F(GameCenterMovie, WithoutAnIPhoneOrWithoutTheExtensionNothingHappens) {
    struct Case {
        const char* what;
        bool extension;
        const char* systemName;
        const char* supported;
    };
    for (const Case& c : {Case{"another system", true, "Android", "supported false"},
                          Case{"no extension", false, "iOS", "supported true"}}) {
        SCOPED_TRACE(c.what);
        GKService::shared().reset();
        globals.extensions = std::make_unique<coreplayer::ExtensionTable>();
        if (c.extension) registerExtension();
        GKService::shared().addAuthenticationStep({nullptr, std::nullopt, true, "p1", "Ann"});
        play(c.systemName, "6.0", "iPad2,5");
        EXPECT_EQ(traces(), Lines{c.supported});
        EXPECT_EQ(GKService::shared().calls(), Lines{});
        closePlayer();
    }
}

}  // namespace
