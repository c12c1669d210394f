// The gamecenter.ext controller over the extension and the platform's game service
// stand-in: what each operation checks before it calls the native half (the
// GameCenterError and its description), what reaches the service, the guards of an
// unsupported device and of a signed-out player, and the values' empty readings on a
// device that is no iPhone.

#include <string>
#include <vector>

#include "host/avfoundation/AVAudioSession.h"
#include "host/gamekit/GameKit.h"
#include "tests/api/GameCenterWorld.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace Quenvar {
namespace {

using host::GKService;

// Wraps the controller's script interface so that a test can compare plain strings: attemptCall
// turns an outcome into text, serviceCalls shows what reached the service, and heardTypes shows
// which events came back. The service is shared and keeps its record until reset, so tests that
// care about a single operation must cut off what came before.
class GameCenterControllerTest : public GameCenterWorld {
public:
    Atom gameCenter(const char* name) { return definition(name, "gamecenter.ext"); }
    Atom newController() {
        MethodFrameScope frame(core, context);
        return keep(construct(gameCenter("GameCenterController")));
    }
    // The answer is queued before authenticate asks for it, and the wait lets the sign-in finish
    // before the caller goes on. The sign-in leaves its own entries in the service's record, which
    // later comparisons have to allow for.
    void signIn(Atom made) {
        GKService::shared().addAuthenticationStep({nullptr, std::nullopt, true, "p1", "Ann"});
        MethodFrameScope frame(core, context);
        call(made, "authenticate");
        GKService::shared().waitUntilIdle();
    }
    // "ok", or the error thrown: its message and, for a GameCenterError, its description.
    std::string attemptCall(Atom target, const char* name, const std::vector<Atom>& args) {
        MethodFrameScope frame(core, context);
        // Set up outside the try block so that it is still alive in the handler, which needs it to
        // take over the thrown error.
        ExceptionFrame caught(core);
        try {
            call(target, name, args);
            return "ok";
        } catch (const ScriptThrow& thrown) {
            caught.beginCatch(thrown);
            const Atom error = core->currentException->atom;
            // An undefined description marks an error that has no such property, and its errorID
            // is printed instead. A description that exists but is null prints as "null", which is
            // why a missing match reads "noExistingMatch null" while a refused invite reads
            // "invalidArguments Invite cannot be null."
            const Atom description = get(error, "description");
            return textOf(get(error, "message")) + " " +
                   (description == kUndefinedAtom
                        ? textOf(get(error, "errorID"))
                        : (isNullAtom(description) ? std::string("null") : textOf(description)));
        }
    }
    // Waits first, so that work still queued in the service is in the record. The result is the
    // whole record, not only the calls since the last look.
    std::vector<std::string> serviceCalls() {
        GKService::shared().waitUntilIdle();
        return GKService::shared().calls();
    }
    Atom number(double value) { return keep(core->doubleToAtom(value)); }
    // Matches only at the start of an entry, so arguments logged after the selector may be left
    // out. An earlier call of the same kind also satisfies it.
    bool serviceCalled(const std::string& prefix) {
        for (const std::string& call : serviceCalls())
            if (call.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // The types of the typed events the describer heard since the last look.
    std::vector<std::string> heardTypes() {
        GKService::shared().waitUntilIdle();
        std::vector<std::string> types;
        for (const std::string& event : deliveredStatus()) {
            // The marker type=" is six characters long, hence the 6. In [Event type="matchStarted"
            // it is found at 7, the value starts at 13, the closing quote is at 25, and 25 - 7 - 6
            // gives the 12 letters of matchStarted. Text without the marker is kept whole, so an
            // unexpected entry shows up in the comparison.
            const size_t at = event.find("type=\"");
            types.push_back(at == std::string::npos ? event
                                                    : event.substr(at + 6, event.find('"', at + 6) - at - 6));
        }
        return types;
    }
    // A fresh, empty array: enough to get past the null check of sendMatchData and reach the check
    // for a match.
    Atom bytes() { return keep(construct(definition("ByteArray", "vantor.utils"))); }
};

// Each check in its order, at its bound, before any native call; the calls that pass
// reach the service with their values.
TEST_F(GameCenterControllerTest, OperationsCheckTheirArgumentsBeforeCallingTheNativeHalf) {
    // One controller serves all rows; only the service is reset between them.
    const Atom made = newController();
    const Atom null = kNullObjectAtom;
    struct Row {
        const char* operation;
        std::vector<Atom> args;
        const char* outcome;
        const char* serviceCall;  // the service's record of the call, or null for none
    };
    const std::string invalid = "invalidArguments ";
    // Rows with two bad arguments fix the order of the checks: -1 with "bogus" reports
    // numberOfScores, not playerScope. A count of 0 is accepted and gives the range 1,25, and
    // scope names are case-sensitive, so "Global" fails where "global" passes. Percentages 0 and
    // 100 pass while -0.5 and 100.5 do not. For startMatch, minimum 1 and maximum 5 are refused,
    // but equal bounds of 4 are fine. An operation that passes its checks may still have no
    // service call, as showMatchmakerView does.
    const Row rows[] = {
        {"submitScore",
         {intToAtom(-5), null},
         "ok",
         "reportScoreWithCompletionHandler: value=-5 context=0 category=(none)"},
        {"requestScores",
         {},
         "ok",
         "loadScoresWithCompletionHandler: category= range=1,25 playerScope=0 timeScope=2 players=(all)"},
        {"requestScores",
         {intToAtom(-1), null, text("bogus")},
         "invalidArguments Invalid numberOfScores.",
         nullptr},
        {"requestScores",
         {intToAtom(0), null, text("Global")},
         "invalidArguments Invalid playerScope.",
         nullptr},
        {"requestScores", {intToAtom(0), null, null}, "invalidArguments Invalid playerScope.", nullptr},
        {"requestScores",
         {intToAtom(0), null, text("friends"), text("week")},
         "ok",
         "loadScoresWithCompletionHandler: category= range=1,25 playerScope=1 timeScope=1"},
        {"requestScores",
         {intToAtom(0), null, text("global"), text("Today")},
         "invalidArguments Invalid timeScope.",
         nullptr},
        {"submitAchievement",
         {null, number(50)},
         "invalidArguments AchievementIdentifier cannot be null.",
         nullptr},
        {"submitAchievement",
         {text("medal"), number(-0.5)},
         "invalidArguments PercentComplete should be between 0 and 100.",
         nullptr},
        {"submitAchievement",
         {text("medal"), number(100.5)},
         "invalidArguments PercentComplete should be between 0 and 100.",
         nullptr},
        {"submitAchievement", {text("medal"), number(0)}, "ok", "loadAchievementsWithCompletionHandler:"},
        {"submitAchievement", {text("medal"), number(100)}, "ok", "loadAchievementsWithCompletionHandler:"},
        {"showMatchmakerView", {null, intToAtom(2), intToAtom(4)}, "ok", nullptr},
        {"showMatchmakerView", {null, intToAtom(3), intToAtom(2)}, "invalidArguments null", nullptr},
        {"startMatch", {null, intToAtom(1), intToAtom(4)}, "invalidArguments null", nullptr},
        {"startMatch", {null, intToAtom(2), intToAtom(5)}, "invalidArguments null", nullptr},
        {"startMatch",
         {null, intToAtom(4), intToAtom(4)},
         "ok",
         "findMatchForRequest:withCompletionHandler:"},
        {"acceptMatch", {null, kFalseAtom}, "invalidArguments Invite cannot be null.", nullptr},
        {"sendMatchData", {null}, "invalidArguments Data cannot be null.", nullptr},
        {"sendMatchData", {bytes()}, "noExistingMatch null", nullptr},
        {"startMatchVoiceChannel", {null}, "invalidArguments Channel name should not be null.", nullptr},
        {"stopMatchVoiceChannel", {text("team")}, "noExistingMatch null", nullptr},
        {"endMatch", {}, "noExistingMatch null", nullptr},
        {"requestMatchPlayers", {}, "noExistingMatch null", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        // Clears what the previous row left in the service, so the controller has to be signed in
        // again; otherwise the signed-out guard would return before the checks under test.
        GKService::shared().reset();
        signIn(made);
        // Counts the entries made by signing in, so they can be dropped below. If signing in left
        // one entry and the operation adds another, before is 1 and only the operation's entry
        // remains. Nothing may reset the service between the two readings, or the erased range
        // would run past the end.
        const size_t before = serviceCalls().size();
        EXPECT_EQ(attemptCall(made, row.operation, row.args), row.outcome);
        std::vector<std::string> calls = serviceCalls();
        calls.erase(calls.begin(), calls.begin() + before);
        // A row without a service call demands that nothing at all was recorded, which shows that
        // a refused operation stopped ahead of the native call.
        if (!row.serviceCall) {
            EXPECT_EQ(calls, std::vector<std::string>{});
        } else {
            // Asserted rather than expected, because front() on an empty vector is undefined. A
            // failure here ends the test and skips the remaining rows.
            ASSERT_FALSE(calls.empty());
            // Compares the start of the first call only, so a row may leave out the tail, as the
            // "friends" row does with its players.
            EXPECT_EQ(calls.front().rfind(row.serviceCall, 0), 0u) << calls.front();
        }
    }
}

// Signed out, the operations return at their guard whatever their arguments; authenticate
// still asks the service.
TEST_F(GameCenterControllerTest, ASignedOutControllerDoesNothingButAuthenticate) {
    const Atom made = newController();
    const Atom null = kNullObjectAtom;
    EXPECT_EQ(attemptCall(made, "submitScore", {intToAtom(5), text("grp.hesk_time")}), "ok");
    // The same -1 is refused with "Invalid numberOfScores." once signed in, and the next line's
    // minimum of 5 over a maximum of 1 would be refused too. Getting "ok" therefore shows that the
    // guard runs before the argument checks.
    EXPECT_EQ(attemptCall(made, "requestScores", {intToAtom(-1)}), "ok");
    EXPECT_EQ(attemptCall(made, "showMatchmakerView", {null, intToAtom(5), intToAtom(1)}), "ok");
    EXPECT_EQ(serviceCalls(), std::vector<std::string>{});
    {
        // These reads go straight to the object, so the test opens the frame that attemptCall
        // otherwise provides.
        MethodFrameScope frame(core, context);
        EXPECT_EQ(get(made, "authenticated"), kFalseAtom);
        EXPECT_TRUE(isNullAtom(get(made, "localPlayer")));
    }
    EXPECT_EQ(attemptCall(made, "authenticate", {}), "ok");
    // The exact list also confirms that none of the operations above left a late entry.
    EXPECT_EQ(serviceCalls(), std::vector<std::string>{"setAuthenticateHandler:"});
}

// On a device that is no iPhone the controller makes no context and nothing throws;
// values read empty whatever they were made with.
// A match found for the request starts; its data go to every player, its voice channel
// sets the audio session up for play and record and takes the microphone, and once it
// ends the match operations throw the no-match error.
TEST_F(GameCenterControllerTest, AMatchStartsSendsDataRunsVoiceAndEnds) {
    // The audio session is shared, so it is reset to keep the category checked below from being
    // left over from earlier use.
    host::AVAudioSession::sharedInstance().reset();
    const Atom made = newController();
    signIn(made);
    // The player and the match naming "p2" must both be in place before startMatch, whose request
    // is answered from them.
    GKService::shared().addPlayer({"p2", "Bob", false});
    GKService::shared().setNextMatch(GKService::Match{{"p2"}, 0});
    {
        MethodFrameScope frame(core, context);
        for (const char* type : {"matchStarted", "sendMatchDataSucceeded", "matchVoiceFailed", "matchFailed"})
            call(made, "addEventListener", {text(type), listeners->listener("describer")});
    }
    // Throws away what has been heard so far, so that the next look holds only the events of
    // startMatch.
    heardTypes();
    const Atom null = kNullObjectAtom;
    EXPECT_EQ(attemptCall(made, "startMatch", {null, intToAtom(2), intToAtom(2)}), "ok");
    EXPECT_EQ(heardTypes(), std::vector<std::string>{"matchStarted"});

    const Atom data = bytes();
    {
        MethodFrameScope frame(core, context);
        // Gives the array two bytes, so there is content to send.
        call(data, "writeUTFBytes", {text("hi")});
    }
    EXPECT_EQ(attemptCall(made, "sendMatchData", {data}), "ok");
    EXPECT_TRUE(serviceCalled("sendDataToAllPlayers:withDataMode:error:"));
    EXPECT_EQ(heardTypes(), std::vector<std::string>{"sendMatchDataSucceeded"});

    EXPECT_EQ(attemptCall(made, "startMatchVoiceChannel", {text("team")}), "ok");
    EXPECT_EQ(attemptCall(made, "enableMicOnMatchVoiceChannel", {text("team")}), "ok");
    // Read after both voice calls, so it proves the category of the running voice chat without
    // telling which call set it.
    EXPECT_EQ(host::AVAudioSession::sharedInstance().category(), host::AVAudioSessionCategoryPlayAndRecord);
    EXPECT_TRUE(serviceCalled("voiceChatWithName: team"));
    EXPECT_TRUE(serviceCalled("start team"));
    EXPECT_TRUE(serviceCalled("setActive: team YES"));
    // "lobby" was never started. The operation still returns normally, and the failure arrives as
    // an event instead of a thrown error. The exact list also shows that the earlier voice calls
    // on "team" raised no matchVoiceFailed.
    EXPECT_EQ(attemptCall(made, "disableMicOnMatchVoiceChannel", {text("lobby")}), "ok");
    EXPECT_EQ(heardTypes(), std::vector<std::string>{"matchVoiceFailed"}) << "no channel of that name";

    EXPECT_EQ(attemptCall(made, "endMatch", {}), "ok");
    EXPECT_TRUE(serviceCalled("disconnect"));
    // The controller has to drop its match for this to throw; a disconnect at the service alone
    // would not be enough.
    EXPECT_EQ(attemptCall(made, "requestMatchPlayers", {}), "noExistingMatch null");
}

// An achievement asks for its image through a context of its own once signed in; the
// image event arrives on the achievement, loaded or failed, and never on the controller.
TEST_F(GameCenterControllerTest, AnAchievementHearsItsImageOnItself) {
    host::GKAchievementDescription medal;
    // The identifier "medal" ties three things together: this description, the image registered
    // under it, and the achievement built below.
    medal.identifier = "medal";
    GKService::shared().setDescriptions({medal});
    GKService::shared().setImage("medal", {1, 1, host::GKImageBitmap{0, {0x11223344}}});
    const Atom made = newController();
    // Declared outside the block because it is used after the frame has closed.
    Atom achievement = 0;
    {
        MethodFrameScope frame(core, context);
        achievement = keep(construct(
            gameCenter("GameCenterAchievement"),
            {text("medal"), text("Gold"), kFalseAtom, intToAtom(10), text("won"), text("not yet")}));
        // The same listener sits on both objects, so an event that also reached the controller
        // would add a second type to the one-element lists expected below.
        for (const Atom target : {achievement, made})
            for (const char* type : {"achievementImageLoaded", "achievementImageFailed"})
                call(target, "addEventListener", {text(type), listeners->listener("describer")});
    }
    EXPECT_EQ(attemptCall(achievement, "requestImage", {}), "ok");
    EXPECT_FALSE(serviceCalled("loadImageWithCompletionHandler:")) << "signed out: nothing asked";
    signIn(made);
    // Drops anything heard during sign-in, leaving only the image event for the next look.
    heardTypes();
    EXPECT_EQ(attemptCall(achievement, "requestImage", {}), "ok");
    EXPECT_EQ(heardTypes(), std::vector<std::string>{"achievementImageLoaded"});
    // Set after the successful load, so it hits the second request. That the failure arrives shows
    // that asking again goes back to the service, even with the image already loaded once.
    GKService::shared().failNext("loadImageWithCompletionHandler:", host::GKError{4, "gone"});
    EXPECT_EQ(attemptCall(achievement, "requestImage", {}), "ok");
    EXPECT_EQ(heardTypes(), std::vector<std::string>{"achievementImageFailed"});
}

class GameCenterOtherDeviceTest : public GameCenterControllerTest {
public:
    // The profile is changed in the constructor because that runs before the fixture's SetUp and
    // the test body, so both see the other device.
    GameCenterOtherDeviceTest() {
        profile.systemName = "Android";
        profile.model = "Pixel 7";
    }
};

TEST_F(GameCenterOtherDeviceTest, WithoutAnIPhoneNothingHappensAndValuesReadEmpty) {
    const Atom made = newController();
    EXPECT_EQ(attemptCall(made, "authenticate", {}), "ok");
    // On a supported device a null identifier and 500 percent would each be refused, so "ok" shows
    // that the device guard comes before the checks.
    EXPECT_EQ(attemptCall(made, "submitAchievement", {kNullObjectAtom, keep(core->doubleToAtom(500))}), "ok");
    EXPECT_EQ(serviceCalls(), std::vector<std::string>{});
    MethodFrameScope frame(core, context);
    EXPECT_EQ(get(gameCenter("GameCenterController"), "isSupported"), kFalseAtom);
    // Built with real values so that the empty readings cannot come from missing arguments.
    // Strings read as "" and the flag as false, while the invite's timestamp and inviter below
    // read as null.
    const Atom gamer = keep(construct(gameCenter("GameCenterPlayer"), {text("p1"), text("Ann"), kTrueAtom}));
    EXPECT_EQ(textOf(get(gamer, "id")), "");
    EXPECT_EQ(textOf(get(gamer, "alias")), "");
    EXPECT_EQ(get(gamer, "isFriend"), kFalseAtom);
    const Atom invite = keep(construct(gameCenter("GameCenterMatchInvite"), {text("t"), gamer}));
    EXPECT_TRUE(isNullAtom(get(invite, "timestamp")));
    EXPECT_TRUE(isNullAtom(get(invite, "inviter")));
}

// The values keep what they were made with on an iPhone, the error its message and id,
// and "iPhone OS 6.0 iPad2,5" counts as supported.
class GameCenterIPadTest : public GameCenterControllerTest {
public:
    // Only the version and model change; the system name stays as the base fixture set it, so
    // support is decided for an iPad model under the same system.
    GameCenterIPadTest() {
        profile.systemVersion = "6.0";
        profile.model = "iPad2,5";
    }
};

TEST_F(GameCenterIPadTest, OnAnIPhoneValuesKeepWhatTheyWereMadeWith) {
    MethodFrameScope frame(core, context);
    // Checked first, because it confirms that the profile reached the runtime in the form the
    // support test below relies on.
    EXPECT_EQ(textOf(get(definition("Capabilities", "vantor.system"), "os")), "iPhone OS 6.0 iPad2,5");
    EXPECT_EQ(get(gameCenter("GameCenterController"), "isSupported"), kTrueAtom);
    const Atom gamer = keep(construct(gameCenter("GameCenterPlayer"), {text("p1"), text("Ann"), kTrueAtom}));
    EXPECT_EQ(textOf(get(gamer, "alias")), "Ann");
    EXPECT_EQ(get(gamer, "isFriend"), kTrueAtom);
    // Made without a description, which then reads as null, not undefined. attemptCall depends on
    // that difference to tell this error from others.
    const Atom error = keep(
        construct(gameCenter("GameCenterError"), {get(gameCenter("GameCenterError"), "NO_EXISTING_MATCH")}));
    EXPECT_EQ(textOf(get(error, "message")), "noExistingMatch");
    EXPECT_EQ(get(error, "errorID"), intToAtom(0));
    EXPECT_TRUE(isNullAtom(get(error, "description")));
    // Only the type is given, so the scores and the bubbles flag show their defaults: null and
    // false.
    const Atom event =
        keep(construct(gameCenter("GameCenterLeaderboardEvent"), {text("submitScoreSucceeded")}));
    EXPECT_TRUE(isNullAtom(get(event, "scores")));
    EXPECT_EQ(get(event, "bubbles"), kFalseAtom);
}

}  // namespace
}  // namespace Quenvar
