// The Game Center extension's context protocol over a recording game service: which
// functions each context type offers, what each function hands the service from good
// and bad arguments, and the status event (code, level "OK") each outcome sends.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/LinkedExtensions.h"
#include "game/gamecenter/native/GameCenterExtension.h"
#include "game/gamecenter/native/GameCenterPlatform.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ExtensionWorld.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"

namespace Quenvar {
namespace {

using game::GameCenterCompletion;
using game::GameCenterOutcome;
using game::PlayerIds;

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}
std::string optional(const std::optional<std::string>& text) {
    return text ? quoted(*text) : "none";
}
std::string list(const PlayerIds& ids) {
    std::string joined = "[";
    for (size_t index = 0; index < ids.size(); ++index) joined += (index ? "," : "") + ids[index];
    return joined + "]";
}

// Records each call as text and keeps its completion for the test to finish.
class RecordingService final : public game::GameCenterPlatform {
public:
    std::vector<std::string> calls;
    GameCenterCompletion pending;
    std::map<NXKContext, std::function<void()>> observers;
    bool authenticated = true;

    void observeAuthenticationChanges(NXKContext context, std::function<void()> changed) override {
        observers[context] = std::move(changed);
    }
    void stopObservingAuthenticationChanges(NXKContext context) override { observers.erase(context); }
    NXKObject eventData(NXKContext, const std::string& code, const std::string& level) override {
        record("eventData(" + quoted(code) + "," + quoted(level) + ")", nullptr);
        return nullptr;
    }
    void authenticate(GameCenterCompletion done) override { record("authenticate()", done); }
    bool isAuthenticated() override {
        record("isAuthenticated()", nullptr);
        return authenticated;
    }
    NXKObject localPlayer() override {
        record("localPlayer()", nullptr);
        return nullptr;
    }
    void showFriendRequestView(GameCenterCompletion done) override {
        record("showFriendRequestView()", done);
    }
    void requestFriendList(GameCenterCompletion done) override { record("requestFriendList()", done); }
    void showLeaderboardView(const std::optional<std::string>& category, GameCenterCompletion done) override {
        record("showLeaderboardView(" + optional(category) + ")", done);
    }
    void requestLeaderboardCategories(GameCenterCompletion done) override {
        record("requestLeaderboardCategories()", done);
    }
    void submitScore(int32_t score, const std::optional<std::string>& category, int32_t context,
                     GameCenterCompletion done) override {
        record("submitScore(" + std::to_string(score) + "," + optional(category) + "," +
                   std::to_string(context) + ")",
               done);
    }
    void requestScores(uint32_t count, const std::string& category, const std::string& playerScope,
                       const std::string& timeScope, const std::optional<PlayerIds>& players,
                       GameCenterCompletion done) override {
        record("requestScores(" + std::to_string(count) + "," + quoted(category) + "," + quoted(playerScope) +
                   "," + quoted(timeScope) + "," + (players ? list(*players) : "none") + ")",
               done);
    }
    void showAchievementsView(GameCenterCompletion done) override { record("showAchievementsView()", done); }
    void requestAchievements(GameCenterCompletion done) override { record("requestAchievements()", done); }
    void submitAchievement(const std::string& identifier, double percent,
                           GameCenterCompletion done) override {
        record("submitAchievement(" + quoted(identifier) + "," + std::to_string(percent) + ")", done);
    }
    void resetAchievements(GameCenterCompletion done) override { record("resetAchievements()", done); }
    void requestAchievementImage(NXKContext, const std::string& identifier,
                                 GameCenterCompletion done) override {
        record("requestAchievementImage(" + quoted(identifier) + ")", done);
    }
    void showMatchmakerView(const PlayerIds& players, uint32_t minPlayers, uint32_t maxPlayers,
                            GameCenterCompletion done) override {
        record("showMatchmakerView(" + list(players) + "," + std::to_string(minPlayers) + "," +
                   std::to_string(maxPlayers) + ")",
               done);
    }
    void startMatch(const PlayerIds& players, uint32_t minPlayers, uint32_t maxPlayers,
                    GameCenterCompletion done) override {
        record("startMatch(" + list(players) + "," + std::to_string(minPlayers) + "," +
                   std::to_string(maxPlayers) + ")",
               done);
    }
    void acceptMatch(const std::string& inviteTimestamp, bool showMatchmakerView,
                     GameCenterCompletion done) override {
        record("acceptMatch(" + quoted(inviteTimestamp) + "," + (showMatchmakerView ? "true" : "false") + ")",
               done);
    }
    bool matchExists() override {
        record("matchExists()", nullptr);
        return true;
    }
    void requestMatchPlayers(GameCenterCompletion done) override { record("requestMatchPlayers()", done); }
    void sendMatchData(const std::vector<uint8_t>& bytes, const PlayerIds& players,
                       GameCenterCompletion done) override {
        record("sendMatchData(" + quoted(std::string(bytes.begin(), bytes.end())) + "," + list(players) + ")",
               done);
    }
    void endMatch() override { record("endMatch()", nullptr); }
    void voiceChannel(VoiceStep step, const std::string& channel, GameCenterCompletion done) override {
        static const char* const kSteps[] = {"start", "stop", "enableMic", "disableMic"};
        record("voiceChannel(" + std::string(kSteps[int(step)]) + "," + quoted(channel) + ")", done);
    }

private:
    void record(std::string call, GameCenterCompletion done) {
        calls.push_back(std::move(call));
        pending = std::move(done);
    }
};

class GameCenterExtensionTest : public ExtensionWorld {
public:
    void SetUp() override {
        ExtensionWorld::SetUp();
        game::installGameCenterPlatform(&service);
        registerExtension("com.game.gamecenter", game::kLinkedExtensionEntryPoints,
                          "gameCenterExtInitializer", "gameCenterExtFinalizer");
        controller = keep(createContext("com.game.gamecenter", "gameCenterController"));
        achievement = keep(createContext("com.game.gamecenter", "gameCenterAchievement"));
    }
    void TearDown() override {
        game::installGameCenterPlatform(nullptr);
        ExtensionWorld::TearDown();
    }
    Atom players(std::vector<const char*> ids) {
        std::vector<Atom> elements;
        for (const char* id : ids) {
            const Atom player = keep(construct(definition("Object")));
            set(player, "id", text(id));
            elements.push_back(player);
        }
        return keep(ArrayClass::of(toplevel)
                        ->newArrayFromValues(elements.data(), uint32_t(elements.size()))
                        ->toAtom());
    }
    Atom invite(const char* timestamp) {
        const Atom made = keep(construct(definition("Object")));
        set(made, "timestamp", text(timestamp));
        return made;
    }
    Atom bytes(const char* content) {
        const Atom made = keep(construct(definition("ByteArray", "vantor.utils")));
        call(made, "writeUTFBytes", {text(content)});
        return made;
    }
    Atom number(double value) { return keep(core->doubleToAtom(value)); }

    RecordingService service;
    Atom controller = 0;
    Atom achievement = 0;
};

TEST_F(GameCenterExtensionTest, EachFunctionHandsTheServiceItsArgumentsAndReportsItsOutcome) {
    struct Row {
        const char* function;
        std::vector<Atom> args;
        const char* recorded;
        GameCenterOutcome outcome;
        const char* status;  // null: no event
        const char* result;  // what the call returns, as text
    };
    const Atom null = kNullObjectAtom;
    const auto S = GameCenterOutcome::Succeeded;
    const auto F = GameCenterOutcome::Failed;
    const auto C = GameCenterOutcome::Cancelled;
    const Row rows[] = {
        {"isSupported", {}, nullptr, S, nullptr, "null"},
        {"getEventData",
         {text("scoresLoaded"), text("OK")},
         "eventData(\"scoresLoaded\",\"OK\")",
         S,
         nullptr,
         "null"},
        {"getEventData", {intToAtom(1), null}, "eventData(\"\",\"\")", S, nullptr, "null"},
        {"authenticate", {}, "authenticate()", S, "playerAuthenticated", "null"},
        {"authenticate", {}, "authenticate()", F, "playerNotAuthenticated", "null"},
        {"getAuthenticated", {}, "isAuthenticated()", S, nullptr, "true"},
        {"getLocalPlayer", {}, "localPlayer()", S, nullptr, "null"},
        {"showFriendRequestView", {}, "showFriendRequestView()", S, "friendRequestViewFinished", "null"},
        {"requestFriendList", {}, "requestFriendList()", S, "friendListLoaded", "null"},
        {"requestFriendList", {}, "requestFriendList()", F, "friendListFailed", "null"},
        {"showLeaderboardView",
         {text("weekly")},
         "showLeaderboardView(\"weekly\")",
         S,
         "leaderboardViewFinished",
         "null"},
        {"showLeaderboardView", {null}, "showLeaderboardView(none)", S, "leaderboardViewFinished", "null"},
        {"requestLeaderboardCategories",
         {},
         "requestLeaderboardCategories()",
         S,
         "leaderboardCategoriesLoaded",
         "null"},
        {"requestLeaderboardCategories",
         {},
         "requestLeaderboardCategories()",
         F,
         "leaderboardCategoriesFailed",
         "null"},
        {"submitScore",
         {intToAtom(1200), text("course1"), intToAtom(7)},
         "submitScore(1200,\"course1\",7)",
         S,
         "submitScoreSucceeded",
         "null"},
        {"submitScore",
         {number(2.5), null, text("7")},
         "submitScore(0,none,0)",
         F,
         "submitScoreFailed",
         "null"},
        {"requestScores",
         {intToAtom(10), text("course1"), text("global"), text("week"), players({"p1", "p2"})},
         "requestScores(10,\"course1\",\"global\",\"week\",[p1,p2])",
         S,
         "scoresLoaded",
         "null"},
        {"requestScores",
         {intToAtom(-1), null, intToAtom(3), kTrueAtom, null},
         "requestScores(0,\"\",\"\",\"\",none)",
         F,
         "scoresFailed",
         "null"},
        {"showAchievementsView", {}, "showAchievementsView()", S, "achievementsViewFinished", "null"},
        {"requestAchievements", {}, "requestAchievements()", S, "achievementsLoaded", "null"},
        {"requestAchievements", {}, "requestAchievements()", F, "achievementsFailed", "null"},
        {"submitAchievement",
         {text("holeInOne"), number(50.5)},
         "submitAchievement(\"holeInOne\",50.500000)",
         S,
         "submitAchievementSucceeded",
         "null"},
        {"submitAchievement",
         {intToAtom(4), text("50")},
         "submitAchievement(\"\",0.000000)",
         F,
         "submitAchievementFailed",
         "null"},
        {"resetAchievements", {}, "resetAchievements()", S, "resetAchievementsSucceeded", "null"},
        {"resetAchievements", {}, "resetAchievements()", F, "resetAchievementsFailed", "null"},
        {"showMatchmakerView",
         {players({"a"}), intToAtom(2), intToAtom(4)},
         "showMatchmakerView([a],2,4)",
         S,
         "matchStarted",
         "null"},
        {"showMatchmakerView",
         {null, number(2.5), intToAtom(-4)},
         "showMatchmakerView([],0,0)",
         C,
         "matchCancelled",
         "null"},
        {"startMatch",
         {players({"a", "b"}), intToAtom(2), intToAtom(2)},
         "startMatch([a,b],2,2)",
         F,
         "matchFailed",
         "null"},
        {"acceptMatch",
         {invite("1700000000"), kTrueAtom},
         "acceptMatch(\"1700000000\",true)",
         S,
         "matchStarted",
         "null"},
        {"acceptMatch", {null, intToAtom(1)}, "acceptMatch(\"\",false)", F, "matchFailed", "null"},
        {"getMatchExists", {}, "matchExists()", S, nullptr, "true"},
        {"requestMatchPlayers", {}, "requestMatchPlayers()", S, "matchPlayersLoaded", "null"},
        {"requestMatchPlayers", {}, "requestMatchPlayers()", F, "matchPlayersFailed", "null"},
        {"sendMatchData",
         {bytes("move"), players({"b"})},
         "sendMatchData(\"move\",[b])",
         S,
         "sendMatchDataSucceeded",
         "null"},
        {"sendMatchData", {text("move"), null}, "sendMatchData(\"\",[])", F, "sendMatchDataFailed", "null"},
        {"endMatch", {}, "endMatch()", S, nullptr, "null"},
        {"startMatchVoiceChannel",
         {text("team")},
         "voiceChannel(start,\"team\")",
         F,
         "matchVoiceFailed",
         "null"},
        {"startMatchVoiceChannel", {text("team")}, "voiceChannel(start,\"team\")", S, nullptr, "null"},
        {"stopMatchVoiceChannel",
         {text("team")},
         "voiceChannel(stop,\"team\")",
         F,
         "matchVoiceFailed",
         "null"},
        {"enableMicOnMatchVoiceChannel",
         {text("team")},
         "voiceChannel(enableMic,\"team\")",
         F,
         "matchVoiceFailed",
         "null"},
        {"disableMicOnMatchVoiceChannel",
         {null},
         "voiceChannel(disableMic,\"\")",
         F,
         "matchVoiceFailed",
         "null"},
    };
    for (const Row& row : rows) {
        service.calls.clear();
        service.pending = nullptr;
        std::vector<Atom> args = row.args;
        args.insert(args.begin(), text(row.function));
        EXPECT_EQ(textOf(call(controller, "call", args)), row.result) << row.function;
        EXPECT_EQ(service.calls,
                  row.recorded ? std::vector<std::string>{row.recorded} : std::vector<std::string>{})
            << row.function;
        if (service.pending) service.pending(row.outcome);
        EXPECT_EQ(deliveredStatus(), row.status ? std::vector<std::string>{statusEvent(row.status, "OK")}
                                                : std::vector<std::string>{})
            << row.function << " " << (row.recorded ? row.recorded : "");
    }
}

TEST_F(GameCenterExtensionTest, TheAchievementContextOffersItsThreeFunctions) {
    EXPECT_EQ(textOf(call(achievement, "call", {text("getAuthenticated")})), "true");
    call(achievement, "call", {text("getEventData"), text("achievementImageLoaded"), text("OK")});
    call(achievement, "call", {text("requestImage"), text("holeInOne")});
    EXPECT_EQ(service.calls,
              (std::vector<std::string>{"isAuthenticated()", "eventData(\"achievementImageLoaded\",\"OK\")",
                                        "requestAchievementImage(\"holeInOne\")"}));
    service.pending(GameCenterOutcome::Failed);
    EXPECT_EQ(deliveredStatus(), std::vector<std::string>{statusEvent("achievementImageFailed", "OK")});
    for (const char* function : {"submitScore", "authenticate", "isSupported"}) {
        const Raised missing = raised([&] { call(achievement, "call", {text(function)}); });
        EXPECT_EQ(missing.errorId, coreplayer::PlayerErrorId::ExtensionMethodMissing) << function;
    }
}

TEST_F(GameCenterExtensionTest, ContextTypesCompareTheirFirstBytes) {
    struct Row {
        const char* type;
        const char* function;
        bool offered;
    };
    const Row rows[] = {
        {"gameCenterControllerV2", "submitScore", true},
        {"gameCenterAchievementX", "requestImage", true},
        {"gameCenterControlle", "submitScore", false},
        {"gameCenterAchievemen", "requestImage", false},
        {"", "isSupported", false},
    };
    for (const Row& row : rows) {
        const Atom context = keep(createContext("com.game.gamecenter", row.type));
        const auto outcome = attempt([&] { return call(context, "call", {text(row.function)}); });
        EXPECT_EQ(!outcome.threw, row.offered) << row.type;
        if (outcome.threw) {
            EXPECT_EQ(outcome.error.errorId, coreplayer::PlayerErrorId::ExtensionMethodMissing);
        }
    }
}

TEST_F(GameCenterExtensionTest, AControllerHearsAuthenticationChangesUntilDisposed) {
    ASSERT_EQ(service.observers.size(), 1u);
    service.observers.begin()->second();
    EXPECT_EQ(deliveredStatus(), std::vector<std::string>{statusEvent("playerAuthenticationChanged", "OK")});
    call(controller, "call", {text("submitScore"), intToAtom(1), text("c"), intToAtom(0)});
    GameCenterCompletion late = service.pending;
    call(controller, "dispose");
    EXPECT_TRUE(service.observers.empty());
    late(GameCenterOutcome::Succeeded);  // a completion after disposal sends nothing
    EXPECT_TRUE(deliveredStatus().empty());
    const Raised disposed = raised([&] { call(controller, "call", {text("submitScore")}); });
    EXPECT_EQ(disposed.errorId, coreplayer::PlayerErrorId::ExtensionContextDisposed);
}

TEST_F(GameCenterExtensionTest, WithoutAServiceFunctionsDoNothing) {
    game::installGameCenterPlatform(nullptr);
    EXPECT_EQ(textOf(call(controller, "call", {text("getAuthenticated")})), "false");
    EXPECT_EQ(call(controller, "call", {text("authenticate")}), kNullObjectAtom);
    EXPECT_TRUE(service.calls.empty());
    EXPECT_TRUE(deliveredStatus().empty());
}

}  // namespace
}  // namespace Quenvar
