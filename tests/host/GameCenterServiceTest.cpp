#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "game/gamecenter/native/GameCenterService.h"
#include "game/gamecenter/native/PendingEventData.h"
#include "host/avfoundation/AVAudioSession.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIWindow.h"

namespace {

using game::GameCenterService;
using host::GKService;
using Step = GKService::AuthenticationStep;

// One context's events as the extension host would queue them.
class RecordedContext {
public:
    // The sink names this object's address as its context, and fetch() uses the same address,
    // which keeps the payloads of two contexts apart. The callback holds a plain pointer, so this
    // object has to outlive the last event sent through the sink.
    std::shared_ptr<game::ContextEventSink> sink() {
        return std::make_shared<game::ContextEventSink>(
            this, [this](const void* context, const std::string& code, const std::string& level) {
                EXPECT_EQ(context, this);
                EXPECT_EQ(level, "OK");
                // The lock lets the callback and takeCodes() run on different threads.
                std::lock_guard<std::mutex> hold(m_lock);
                m_codes.push_back(code);
            });
    }
    std::vector<std::string> takeCodes() {
        std::lock_guard<std::mutex> hold(m_lock);
        // The exchange leaves an empty list, so each check sees only the codes sent since the one
        // before.
        return std::exchange(m_codes, {});
    }
    // Events with the same code are taken in the order they were sent; two "scoresLoaded" events
    // need two fetches, and the first gives the earlier request's answer.
    game::EventDatum fetch(const std::string& code) {
        return game::processEventData()->takeOldestFirst(this, code, "OK");
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_codes;
};

class GameCenterServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shared state is reset before the service is created, so nothing the service does on
        // creation is lost or mixed with an earlier test's record.
        GKService::shared().reset();
        host::AVAudioSession::sharedInstance().reset();
        game::initProcessEventData();
        // The service's views are presented on the root controller of this key window, and
        // transitions() reads them back from there.
        m_window = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {320, 480}});
        m_window->setRootViewController(std::make_shared<host::UIViewController>());
        m_window->makeKeyAndVisible();
        service = GameCenterService::create(controller.sink());
    }
    void TearDown() override {
        // Order matters here: pending handlers finish while the service and the event store still
        // exist, then the service goes, and the store goes last.
        GKService::shared().waitUntilIdle();
        service.reset();
        GKService::shared().reset();
        game::destroyProcessEventData();
        // A version set by one test would otherwise decide the authentication style of the next.
        host::UIDevice::currentDevice().setSystemVersion("14.0");
        host::takeCapturedLog();
    }

    // The events sent once every handler and every hand-over to the main thread has run.
    std::vector<std::string> events() {
        // The wait comes first because handlers on the completion thread queue work for the main
        // thread. Running the loop before they finish could miss that work and return too few
        // codes.
        GKService::shared().waitUntilIdle();
        host::RunLoop::current()->runUntil(host::RunLoop::now() + 0.01);
        return controller.takeCodes();
    }
    const std::vector<host::UIModalTransition>& transitions() {
        return m_window->rootViewController()->modalTransitions();
    }
    std::vector<std::string> calls() { return GKService::shared().calls(); }
    // The text must match a whole recorded entry, arguments included; a selector alone matches
    // only a call recorded without arguments.
    bool called(const std::string& call) {
        std::vector<std::string> all = calls();
        return std::find(all.begin(), all.end(), call) != all.end();
    }

    RecordedContext controller;
    std::shared_ptr<GameCenterService> service;

private:
    std::shared_ptr<host::UIWindow> m_window;
};

// The fields are the view to show, the error, whether the player is signed in, the player's
// identifier and the alias.
const Step kSignedIn{nullptr, std::nullopt, true, "p1", "Ann"};

// Below 6.0 authentication takes a completion handler, from 6.0 on a handler stays installed;
// either way a signed-in player sends the change and "playerAuthenticated" and gets the
// invite handler.
TEST_F(GameCenterServiceTest, AuthenticationStyleFollowsTheSystemVersion) {
    // "10.3" is in the table because it sorts before "6.0" as text but is the later version.
    const struct {
        const char* version;
        const char* selector;
    } cases[] = {{"5.1.1", "authenticateWithCompletionHandler:"},
                 {"6.0", "setAuthenticateHandler:"},
                 {"10.3", "setAuthenticateHandler:"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // The reset signs out the player of the previous round and empties the call record, which
        // both the check before authenticate() and the exact call list rely on.
        GKService::shared().reset();
        host::UIDevice::currentDevice().setSystemVersion(c.version);
        GKService::shared().addAuthenticationStep(kSignedIn);
        EXPECT_FALSE(GameCenterService::isAuthenticated());
        service->authenticate();
        EXPECT_EQ(events(), (std::vector<std::string>{"playerAuthenticationChanged", "playerAuthenticated"}));
        EXPECT_EQ(calls(), (std::vector<std::string>{c.selector, "setInviteHandler:"}));
        EXPECT_TRUE(GameCenterService::isAuthenticated());
        EXPECT_EQ(GameCenterService::localPlayer().playerID, "p1");
        EXPECT_FALSE(GameCenterService::localPlayer().isFriend);
    }
}

// A view for the user is shown over the stage and sends nothing; the handler's later calls,
// another player among them, each send their event.
TEST_F(GameCenterServiceTest, HandlerShowsTheSignInViewAndFollowsAChangeOfPlayer) {
    auto signIn = std::make_shared<host::UIViewController>();
    // This step has a view but no player and no error, the one combination that presents something
    // and sends no event.
    GKService::shared().addAuthenticationStep({signIn, std::nullopt, false, "", ""});
    service->authenticate();
    EXPECT_EQ(events(), std::vector<std::string>{});
    ASSERT_EQ(transitions().size(), 1u);
    EXPECT_EQ(transitions()[0].kind, host::UIModalTransition::Kind::Present);
    EXPECT_EQ(transitions()[0].controller, signIn);
    EXPECT_TRUE(transitions()[0].animated);

    // The installed handler is called again without a new authenticate(), as happens when the
    // player completes the sign-in view.
    GKService::shared().simulateAuthenticationStep(kSignedIn);
    EXPECT_EQ(events(), (std::vector<std::string>{"playerAuthenticationChanged", "playerAuthenticated"}));
    // The second player arrives while the first is signed in, and both events are sent again.
    GKService::shared().simulateAuthenticationStep({nullptr, std::nullopt, true, "p2", "Bob"});
    EXPECT_EQ(events(), (std::vector<std::string>{"playerAuthenticationChanged", "playerAuthenticated"}));
    EXPECT_EQ(GameCenterService::localPlayer().alias, "Bob");
}

TEST_F(GameCenterServiceTest, FailedAuthenticationSendsNotAuthenticated) {
    // The last case has neither error, view nor player. It differs from the sign-in step only in
    // the missing view, and that alone turns silence into "playerNotAuthenticated".
    const struct {
        const char* version;
        Step step;
    } cases[] = {{"5.1.1", {nullptr, host::GKError{2, "cancelled"}, false, "", ""}},
                 {"14.0", {nullptr, host::GKError{2, "cancelled"}, false, "", ""}},
                 {"14.0", {nullptr, std::nullopt, false, "", ""}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        GKService::shared().reset();
        host::UIDevice::currentDevice().setSystemVersion(c.version);
        GKService::shared().addAuthenticationStep(c.step);
        service->authenticate();
        EXPECT_EQ(events(), std::vector<std::string>{"playerNotAuthenticated"});
        EXPECT_FALSE(GameCenterService::isAuthenticated());
        EXPECT_FALSE(called("setInviteHandler:"));
    }
}

TEST_F(GameCenterServiceTest, ScoresAreReportedAndLoadedWithTheirPlayers) {
    // The context is passed on as an unsigned 64-bit number, so -1 is recorded as
    // 18446744073709551615, while the value -5 keeps its sign.
    service->submitScore(-5, std::nullopt, -1);
    // The failure is scripted between the two submissions so that it hits the second one.
    GKService::shared().failNext("reportScoreWithCompletionHandler:", {3, "offline"});
    service->submitScore(7, "best", 2);
    EXPECT_EQ(events(), (std::vector<std::string>{"submitScoreSucceeded", "submitScoreFailed"}));
    EXPECT_EQ(calls(),
              (std::vector<std::string>{
                  "reportScoreWithCompletionHandler: value=-5 context=18446744073709551615 category=(none)",
                  "reportScoreWithCompletionHandler: value=7 context=2 category=best",
              }));

    GKService::shared().reset();
    GKService::shared().addPlayer({"p1", "Ann", false});
    GKService::shared().addPlayer({"p2", "Bob", true});
    host::GKScore first, second;
    first.value = 90, first.playerID = "p2";
    second.value = 80, second.playerID = "p1";
    // The scores name p2 before p1, the reverse of the order in which the players were added, so
    // the checks below show that the loaded players follow the scores.
    GKService::shared().setScores("best", {first, second});
    // A count of 10 becomes the range 1,10. In the next request a count of 0 becomes 1,25, and the
    // words "nobody" and "ever" give player scope 0 and time scope 2.
    service->requestScores(10, "best", "friends", "week", std::nullopt);
    service->requestScores(0, "best", "nobody", "ever", std::vector<std::string>{"p1"});
    EXPECT_EQ(events(), (std::vector<std::string>{"scoresLoaded", "scoresLoaded"}));
    EXPECT_TRUE(
        called("loadScoresWithCompletionHandler: category=best range=1,10 playerScope=1 timeScope=1 "
               "players=(all)"));
    EXPECT_TRUE(
        called("loadScoresWithCompletionHandler: category=best range=1,25 playerScope=0 timeScope=2 "
               "players=p1"));
    const auto all = std::get<game::LoadedScores>(controller.fetch("scoresLoaded"));
    ASSERT_EQ(all.scores->size(), 2u);
    EXPECT_EQ((*all.scores)[0]->value, 90);
    EXPECT_EQ((*all.players)[0]->alias, "Bob");
    EXPECT_EQ((*all.players)[1]->alias, "Ann");
    // The second request named only p1, so its player list has one entry.
    const auto mine = std::get<game::LoadedScores>(controller.fetch("scoresLoaded"));
    ASSERT_EQ(mine.players->size(), 1u);
    EXPECT_EQ((*mine.players)[0]->playerID, "p1");

    // Loading scores takes two steps, the scores and then their players. A failure in the second
    // step fails the whole request with a single event.
    GKService::shared().failNext("loadPlayersForIdentifiers:", {4, "unknown"});
    service->requestScores(0, "best", "", "", std::nullopt);
    EXPECT_EQ(events(), std::vector<std::string>{"scoresFailed"});
}

// Progress the player has is updated, a new identifier gets a record, one the platform
// refuses sends nothing; images go to the achievement context that asked.
TEST_F(GameCenterServiceTest, AchievementsAreReportedAndTheirImagesLoaded) {
    GKService::shared().setAchievements({{"a1", 10.0}});
    GKService::shared().refuseAchievementIdentifier("bad");
    // Three submissions give two events: "a1" rises from 10 to 50, "new" gets its own record, and
    // "bad" leaves neither a record nor an event.
    service->submitAchievement("a1", 50.0f);
    service->submitAchievement("new", 33.3f);
    service->submitAchievement("bad", 1.0f);
    EXPECT_EQ(events(),
              (std::vector<std::string>{"submitAchievementSucceeded", "submitAchievementSucceeded"}));
    const std::vector<host::GKAchievement> held = GKService::shared().achievements();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].percentComplete, 50.0);
    EXPECT_EQ(held[1].identifier, "new");
    // 33.3f widened to double is not the double 33.3, so the expected value has to take the same
    // conversion.
    EXPECT_EQ(held[1].percentComplete, double(33.3f));

    RecordedContext achievementContext;
    host::GKAchievementDescription withImage, without;
    withImage.identifier = "a1";
    without.identifier = "a2";
    // The three requests below cover an achievement with an image, one with only a description,
    // and an identifier with neither; together they give two events.
    GKService::shared().setDescriptions({withImage, without});
    GKService::shared().setImage("a1", {2, 2, host::GKImageBitmap{0, {1, 2, 3, 4}}});
    GameCenterService::requestImage(achievementContext.sink(), "a1");
    GameCenterService::requestImage(achievementContext.sink(), "a2");
    GameCenterService::requestImage(achievementContext.sink(), "none");
    // The service's own context must stay empty, because the images were asked for through another
    // sink.
    EXPECT_EQ(events(), std::vector<std::string>{});
    EXPECT_EQ(achievementContext.takeCodes(),
              (std::vector<std::string>{"achievementImageLoaded", "achievementImageFailed"}));
    EXPECT_EQ(
        std::get<host::GKImage>(achievementContext.fetch("achievementImageLoaded"))->bitmap->pixels.size(),
        4u);
}

TEST_F(GameCenterServiceTest, TheServiceViewsShowOverTheStageAndTellTheirEnd) {
    service->showLeaderboardView("best");
    service->showAchievementsView();
    ASSERT_EQ(transitions().size(), 2u);
    auto leaderboard =
        std::dynamic_pointer_cast<host::GKLeaderboardViewController>(transitions()[0].controller);
    auto achievements =
        std::dynamic_pointer_cast<host::GKAchievementViewController>(transitions()[1].controller);
    ASSERT_TRUE(leaderboard && achievements);
    EXPECT_EQ(leaderboard->category, "best");
    leaderboard->finish();
    achievements->finish();
    EXPECT_EQ(events(), (std::vector<std::string>{"leaderboardViewFinished", "achievementsViewFinished"}));
    // Each finish() adds a dismissal to the two presentations, so entry 3 is the dismissal of the
    // second view.
    ASSERT_EQ(transitions().size(), 4u);
    EXPECT_EQ(transitions()[3].kind, host::UIModalTransition::Kind::Dismiss);
}

// A found match with players still expected starts when the last connects; data go to all
// players reliably; voice chat sets the audio session up once; the match ends on request.
TEST_F(GameCenterServiceTest, MatchesStartCarryDataAndVoiceAndEnd) {
    GKService::shared().addPlayer({"p2", "Bob", false});
    // The match is found with no players in it and one still expected, which holds back
    // "matchStarted".
    GKService::shared().setNextMatch(GKService::Match{{}, 1});
    EXPECT_FALSE(service->hasCurrentMatch());
    service->startMatch({}, 2, 2);
    EXPECT_EQ(events(), std::vector<std::string>{});
    // The match is already the current one although no event has been sent for it.
    ASSERT_TRUE(service->hasCurrentMatch());
    EXPECT_TRUE(GKService::shared().lastRequest()->inviteeResponseHandler != nullptr);
    std::shared_ptr<host::GKMatch> match = GKService::shared().matches().at(0);
    // This connection brings the expected count from 1 to 0, so the start is announced before the
    // connection itself.
    match->simulatePlayerState("p2", host::GKPlayerStateConnected);
    EXPECT_EQ(events(), (std::vector<std::string>{"matchStarted", "matchPlayerConnected"}));
    const auto connected = std::get<host::GKPlayerList>(controller.fetch("matchPlayerConnected"));
    ASSERT_EQ(connected->size(), 1u);
    EXPECT_EQ((*connected)[0]->alias, "Bob");

    match->simulateData({5, 6}, "p2");
    EXPECT_EQ(events(), std::vector<std::string>{"matchDataReceived"});
    // An empty player list addresses everyone, which the record shows as the call to all players
    // with 3 bytes.
    service->sendMatchData({1, 2, 3}, {});
    EXPECT_EQ(events(), std::vector<std::string>{"sendMatchDataSucceeded"});
    // The received data stayed in the store while a later event was sent and checked; it is found
    // by its code, not by its place among all events.
    EXPECT_EQ(std::get<host::GKBytes>(controller.fetch("matchDataReceived"))->size(), 2u);
    EXPECT_TRUE(called("sendDataToAllPlayers:withDataMode:error: 3 bytes mode=0"));

    service->startMatchVoiceChannel("team");
    // Starting the same channel again must neither fail nor touch the audio session, so the
    // session record below holds two calls, not four.
    service->startMatchVoiceChannel("team");
    service->enableMicOnMatchVoiceChannel("team");
    // No channel of this name was started, which accounts for the one voice event.
    service->stopMatchVoiceChannel("other");
    EXPECT_EQ(events(), std::vector<std::string>{"matchVoiceFailed"});
    const std::vector<host::AVAudioSession::Call> session = host::AVAudioSession::sharedInstance().calls();
    ASSERT_EQ(session.size(), 2u);
    EXPECT_EQ(session[0].category, host::AVAudioSessionCategoryPlayAndRecord);
    EXPECT_EQ(session[1].selector, "setActive:error:");
    std::shared_ptr<host::GKVoiceChat> chat = match->voiceChatWithName("team");
    EXPECT_TRUE(chat->isStarted());
    EXPECT_TRUE(chat->isActive());

    service->endMatch();
    // The test's own pointer keeps the match alive after the service lets it go, so its
    // disconnected state can still be read.
    EXPECT_FALSE(service->hasCurrentMatch());
    EXPECT_TRUE(match->isDisconnected());
    // Without a current match sending fails, even to a named player.
    service->sendMatchData({1}, {"p2"});
    EXPECT_EQ(events(), std::vector<std::string>{"sendMatchDataFailed"});
}

TEST_F(GameCenterServiceTest, AFindThatFailsOrIsCompleteAtOnceSaysSo) {
    // With p2 already in the match and nobody else expected, the start is announced at once and no
    // connection event comes first.
    GKService::shared().setNextMatch(GKService::Match{{"p2"}, 0});
    service->startMatch({"p2"}, 2, 2);
    EXPECT_EQ(events(), std::vector<std::string>{"matchStarted"});
    GKService::shared().failNext("findMatchForRequest:withCompletionHandler:", {5, "no players"});
    service->startMatch({}, 2, 4);
    EXPECT_EQ(events(), std::vector<std::string>{"matchFailed"});
}

// Parts are compared as numbers, so 10 is above 6, and a missing part counts as zero, so "6"
// equals "6.0". Equal versions are not below each other.
TEST(SystemVersion, DottedVersionsCompareByNumber) {
    EXPECT_TRUE(game::isSystemVersionBelow("5.1.1", "6.0"));
    EXPECT_FALSE(game::isSystemVersionBelow("6.0", "6.0"));
    EXPECT_FALSE(game::isSystemVersionBelow("6", "6.0"));
    EXPECT_FALSE(game::isSystemVersionBelow("10.3", "6.0"));
}

}  // namespace
