// The native functions of both context types. Each decodes its arguments at fixed
// positions, calls one operation of the platform game service and returns; an argument
// that fails to decode counts as empty (the empty string, 0, false, an empty player
// list), and a position beyond the arguments given counts as null.

#include "game/gamecenter/native/GameCenterExtension.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "game/gamecenter/native/GameCenterPlatform.h"
#include "game/gamecenter/native/PendingEventData.h"

namespace game {

namespace {

// The one service pointer of the process, null until a service is installed. It comes back by
// reference so that the installer can assign through it.
GameCenterPlatform*& installedService() {
    static GameCenterPlatform* service = nullptr;
    return service;
}

// The native data of a controller context: the context it reports to.
struct GameCenterController {
    // Repeats the context the object hangs on. The object's presence is what marks a live
    // controller context; the functions test for it and do not read this field.
    NXKContext context;
};

// The status event of each outcome; a null code sends nothing.
struct OutcomeCodes {
    const char* succeeded;
    const char* failed;
    // Null means a cancelled operation is reported with the `failed` code.
    const char* cancelled;
};

// Events sent here share the one level `kStatusLevel`; the code alone tells them apart.
void sendStatus(NXKContext context, const char* code) {
    if (code)
        NXKPostStatusEvent(context, reinterpret_cast<const uint8_t*>(code),
                           reinterpret_cast<const uint8_t*>(kStatusLevel));
}

// The completion captures the context and the code pointers by value, so it does not depend on the
// `Call` that made it and can run after the native function has returned. The codes must be string
// literals or live as long.
GameCenterCompletion reportTo(NXKContext context, OutcomeCodes codes) {
    return [context, codes](GameCenterOutcome outcome) {
        switch (outcome) {
            case GameCenterOutcome::Succeeded:
                sendStatus(context, codes.succeeded);
                break;
            case GameCenterOutcome::Failed:
                sendStatus(context, codes.failed);
                break;
            case GameCenterOutcome::Cancelled:
                // Cancelling the matchmaker sends "matchCancelled"; cancelling a view that names
                // no such code sends its `failed` code.
                sendStatus(context, codes.cancelled ? codes.cancelled : codes.failed);
                break;
        }
    };
}

// The arguments of one native call with their decoders. It refers to the runtime's argument array
// without copying it, so it must not outlive the call; what the decoders return is copied and may.
class Call {
public:
    Call(NXKContext context, uint32_t argc, NXKObject* argv) : context(context), m_argc(argc), m_argv(argv) {}

    // The decoders reach their arguments through this one range check. With two arguments given,
    // position 2 is null and not a read past the array.
    NXKObject at(uint32_t position) const { return position < m_argc && m_argv ? m_argv[position] : nullptr; }
    std::string string(uint32_t position) const { return textOf(at(position)); }
    // Keeps "not given" apart from "empty": null or a missing argument gives no value, while an
    // object that is not a string gives the empty string.
    std::optional<std::string> optionalString(uint32_t position) const {
        if (!at(position)) return std::nullopt;
        return string(position);
    }
    int32_t int32(uint32_t position) const {
        // The result of the read is ignored; the zero set here is what a failed read leaves. The
        // other number decoders work the same way.
        int32_t value = 0;
        NXKReadInt32(at(position), &value);
        return value;
    }
    uint32_t uint32(uint32_t position) const {
        uint32_t value = 0;
        NXKReadUint32(at(position), &value);
        return value;
    }
    double number(uint32_t position) const {
        double value = 0;
        NXKReadDouble(at(position), &value);
        return value;
    }
    bool boolean(uint32_t position) const {
        uint32_t value = 0;
        NXKReadBool(at(position), &value);
        return value != 0;
    }
    // The "id" of each element, in order.
    PlayerIds players(uint32_t position) const {
        PlayerIds ids;
        NXKObject list = at(position);
        uint32_t length = 0;
        // A null, or an object without a length, is an empty player list.
        if (!list || NXKGetLength(list, &length) != NXKSuccess) return ids;
        for (uint32_t index = 0; index < length; ++index) {
            // Both start null in each round, so a failed read cannot repeat the previous player's
            // id.
            NXKObject element = nullptr;
            NXKObject id = nullptr;
            NXKGetElement(list, index, &element);
            NXKReadProperty(element, reinterpret_cast<const uint8_t*>("id"), &id, nullptr);
            // An unreadable id is added as the empty string, so the result has as many entries as
            // the script's list.
            ids.push_back(textOf(id));
        }
        return ids;
    }
    // A null argument gives no value, whereas an empty or unreadable list gives an empty one; the
    // service can tell the two apart.
    std::optional<PlayerIds> optionalPlayers(uint32_t position) const {
        if (!at(position)) return std::nullopt;
        return players(position);
    }
    std::vector<uint8_t> bytes(uint32_t position) const {
        NXKByteArrayView view{};
        // Returns before the unlock, which belongs to a successful lock alone.
        if (NXKLockBytes(at(position), &view) != NXKSuccess) return {};
        // The view is valid just while the lock is held, so the bytes are copied out before the
        // unlock.
        std::vector<uint8_t> copy(view.bytes, view.bytes + view.length);
        NXKUnlockBytes(at(position));
        return copy;
    }
    std::string property(uint32_t position, const char* name) const {
        NXKObject value = nullptr;
        NXKReadProperty(at(position), reinterpret_cast<const uint8_t*>(name), &value, nullptr);
        return textOf(value);
    }

    GameCenterPlatform* service() const { return installedService(); }
    // The service, when the context has its controller.
    GameCenterPlatform* controllerService() const {
        void* controller = nullptr;
        // `contextInitializer` sets this data for controller contexts and `contextFinalizer`
        // clears it. On an achievement context or a finalized one it is null, and the function
        // that asked does nothing.
        NXKGetNativeData(context, &controller);
        return controller ? service() : nullptr;
    }
    GameCenterCompletion report(OutcomeCodes codes) const { return reportTo(context, codes); }
    static NXKObject madeBoolean(bool value) {
        NXKObject made = nullptr;
        NXKMakeBool(value ? 1 : 0, &made);
        return made;
    }

    const NXKContext context;

private:
    // Copies by the length reported and not up to a null byte, so a null inside the text does not
    // cut it short.
    static std::string textOf(NXKObject object) {
        uint32_t length = 0;
        const uint8_t* text = nullptr;
        if (NXKReadUTF8(object, &length, &text) != NXKSuccess) return {};
        return std::string(reinterpret_cast<const char*>(text), length);
    }

    uint32_t m_argc;
    NXKObject* m_argv;
};

using Body = NXKObject (*)(const Call& call);

// Turns a body into a function of the extension signature. The body is a template argument, so
// each has its own function at compile time and the table rows need no function data.
template <Body body>
NXKObject entry(NXKContext context, void* /*functionData*/, uint32_t argc, NXKObject argv[]) {
    return body(Call(context, argc, argv));
}

template <size_t N>
constexpr const uint8_t* name(const char (&text)[N]) {
    return reinterpret_cast<const uint8_t*>(text);
}

NXKObject isSupported(const Call&) {
    return nullptr;
}

// Position 0 is the code and position 1 the level of the status event being answered. Both context
// types offer this function, so it does not ask for a controller.
NXKObject getEventData(const Call& call) {
    GameCenterPlatform* service = call.service();
    return service ? service->eventData(call.context, call.string(0), call.string(1)) : nullptr;
}

// The answer comes later as a status event. Without a service or a controller no event is sent at
// all; the other requests below behave the same.
NXKObject authenticate(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->authenticate(call.report({"playerAuthenticated", "playerNotAuthenticated", nullptr}));
    return nullptr;
}

// Also offered by the achievement context, hence the plain service. Without a service the answer
// is false, not null.
NXKObject getAuthenticated(const Call& call) {
    GameCenterPlatform* service = call.service();
    return Call::madeBoolean(service && service->isAuthenticated());
}

NXKObject getLocalPlayer(const Call& call) {
    GameCenterPlatform* service = call.controllerService();
    return service ? service->localPlayer() : nullptr;
}

// Both codes are the same, and cancelling falls back to one of them, so script learns that the
// view closed but not how.
NXKObject showFriendRequestView(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->showFriendRequestView(
            call.report({"friendRequestViewFinished", "friendRequestViewFinished", nullptr}));
    return nullptr;
}

// "friendListLoaded" is a data code: the event carries no list, and script fetches it with
// `getEventData`. The loaded events for categories, scores, achievements, match players and images
// work the same way.
NXKObject requestFriendList(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->requestFriendList(call.report({"friendListLoaded", "friendListFailed", nullptr}));
    return nullptr;
}

// A null category reaches the service as no value, which differs from the empty string.
NXKObject showLeaderboardView(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->showLeaderboardView(
            call.optionalString(0),
            call.report({"leaderboardViewFinished", "leaderboardViewFinished", nullptr}));
    return nullptr;
}

NXKObject requestLeaderboardCategories(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->requestLeaderboardCategories(
            call.report({"leaderboardCategoriesLoaded", "leaderboardCategoriesFailed", nullptr}));
    return nullptr;
}

// Positions 0 and 2 are signed 32-bit integers, 0 when unreadable. Position 1 keeps null apart
// from the empty string.
NXKObject submitScore(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->submitScore(call.int32(0), call.optionalString(1), call.int32(2),
                             call.report({"submitScoreSucceeded", "submitScoreFailed", nullptr}));
    return nullptr;
}

// Null strings at positions 1 to 3 become empty ones, but a null player list at position 4 is
// passed as no value, so it is not mistaken for a list of no players.
NXKObject requestScores(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->requestScores(call.uint32(0), call.string(1), call.string(2), call.string(3),
                               call.optionalPlayers(4),
                               call.report({"scoresLoaded", "scoresFailed", nullptr}));
    return nullptr;
}

NXKObject showAchievementsView(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->showAchievementsView(
            call.report({"achievementsViewFinished", "achievementsViewFinished", nullptr}));
    return nullptr;
}

NXKObject requestAchievements(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->requestAchievements(call.report({"achievementsLoaded", "achievementsFailed", nullptr}));
    return nullptr;
}

// Position 1 is read as a double, so fractions survive; an unreadable one counts as 0.
NXKObject submitAchievement(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->submitAchievement(
            call.string(0), call.number(1),
            call.report({"submitAchievementSucceeded", "submitAchievementFailed", nullptr}));
    return nullptr;
}

NXKObject resetAchievements(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->resetAchievements(
            call.report({"resetAchievementsSucceeded", "resetAchievementsFailed", nullptr}));
    return nullptr;
}

// An achievement context has no controller, so `controllerService` would give null here; the plain
// service is used, and the context is passed along explicitly.
NXKObject requestImage(const Call& call) {
    if (GameCenterPlatform* service = call.service())
        service->requestAchievementImage(
            call.context, call.string(0),
            call.report({"achievementImageLoaded", "achievementImageFailed", nullptr}));
    return nullptr;
}

// The one set with a code of its own for cancelling. The three ways to begin a match share it, so
// script handles their outcomes alike.
constexpr OutcomeCodes kMatchCodes{"matchStarted", "matchFailed", "matchCancelled"};

NXKObject showMatchmakerView(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->showMatchmakerView(call.players(0), call.uint32(1), call.uint32(2),
                                    call.report(kMatchCodes));
    return nullptr;
}

NXKObject startMatch(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->startMatch(call.players(0), call.uint32(1), call.uint32(2), call.report(kMatchCodes));
    return nullptr;
}

// Reads the timestamp back from the invite object that `convertEventData` made; that text is the
// key the native invite was kept under. A null object gives an empty timestamp.
NXKObject acceptMatch(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->acceptMatch(call.property(0, "timestamp"), call.boolean(1), call.report(kMatchCodes));
    return nullptr;
}

NXKObject getMatchExists(const Call& call) {
    GameCenterPlatform* service = call.controllerService();
    return Call::madeBoolean(service && service->matchExists());
}

NXKObject requestMatchPlayers(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->requestMatchPlayers(call.report({"matchPlayersLoaded", "matchPlayersFailed", nullptr}));
    return nullptr;
}

// The bytes and ids are copied out of the script objects before the service is called, so sending
// may go on after this function returns.
NXKObject sendMatchData(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->sendMatchData(call.bytes(0), call.players(1),
                               call.report({"sendMatchDataSucceeded", "sendMatchDataFailed", nullptr}));
    return nullptr;
}

// Takes no completion, so script gets no status event from this call.
NXKObject endMatch(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService()) service->endMatch();
    return nullptr;
}

// One body for four script functions, the step being fixed at compile time. Success has a null
// code and sends nothing; failure and cancelling both send "matchVoiceFailed".
template <GameCenterPlatform::VoiceStep step>
NXKObject voiceChannel(const Call& call) {
    if (GameCenterPlatform* service = call.controllerService())
        service->voiceChannel(step, call.string(0), call.report({nullptr, "matchVoiceFailed", nullptr}));
    return nullptr;
}

using Step = GameCenterPlatform::VoiceStep;

// The names are what script calls by. The array size is the count given to the runtime, so a new
// row needs the count raised too: too many rows do not compile, while too few would leave rows
// with a null name and function.
const NXKNamedFunction kControllerFunctions[kControllerFunctionCount] = {
    {name("isSupported"), nullptr, &entry<isSupported>},
    {name("getEventData"), nullptr, &entry<getEventData>},
    {name("authenticate"), nullptr, &entry<authenticate>},
    {name("getAuthenticated"), nullptr, &entry<getAuthenticated>},
    {name("getLocalPlayer"), nullptr, &entry<getLocalPlayer>},
    {name("showFriendRequestView"), nullptr, &entry<showFriendRequestView>},
    {name("requestFriendList"), nullptr, &entry<requestFriendList>},
    {name("showLeaderboardView"), nullptr, &entry<showLeaderboardView>},
    {name("requestLeaderboardCategories"), nullptr, &entry<requestLeaderboardCategories>},
    {name("submitScore"), nullptr, &entry<submitScore>},
    {name("requestScores"), nullptr, &entry<requestScores>},
    {name("showAchievementsView"), nullptr, &entry<showAchievementsView>},
    {name("requestAchievements"), nullptr, &entry<requestAchievements>},
    {name("submitAchievement"), nullptr, &entry<submitAchievement>},
    {name("resetAchievements"), nullptr, &entry<resetAchievements>},
    {name("showMatchmakerView"), nullptr, &entry<showMatchmakerView>},
    {name("startMatch"), nullptr, &entry<startMatch>},
    {name("acceptMatch"), nullptr, &entry<acceptMatch>},
    {name("getMatchExists"), nullptr, &entry<getMatchExists>},
    {name("requestMatchPlayers"), nullptr, &entry<requestMatchPlayers>},
    {name("sendMatchData"), nullptr, &entry<sendMatchData>},
    {name("endMatch"), nullptr, &entry<endMatch>},
    {name("startMatchVoiceChannel"), nullptr, &entry<voiceChannel<Step::Start>>},
    {name("stopMatchVoiceChannel"), nullptr, &entry<voiceChannel<Step::Stop>>},
    {name("enableMicOnMatchVoiceChannel"), nullptr, &entry<voiceChannel<Step::EnableMic>>},
    {name("disableMicOnMatchVoiceChannel"), nullptr, &entry<voiceChannel<Step::DisableMic>>},
};

// Rows here must be functions that use the plain service, because this context type gets no
// controller.
const NXKNamedFunction kAchievementFunctions[kAchievementFunctionCount] = {
    {name("getAuthenticated"), nullptr, &entry<getAuthenticated>},
    {name("getEventData"), nullptr, &entry<getEventData>},
    {name("requestImage"), nullptr, &entry<requestImage>},
};

// Compares just the length of `name`, so a type may carry a suffix: "ab7" matches "ab", while "a"
// does not. A null type matches nothing.
bool typeBeginsWith(const uint8_t* contextType, const char* name) {
    return contextType &&
           std::strncmp(reinterpret_cast<const char*>(contextType), name, std::strlen(name)) == 0;
}

void contextInitializer(void* /*extensionData*/, const uint8_t* contextType, NXKContext context,
                        uint32_t* functionCount, const NXKNamedFunction** functions) {
    if (typeBeginsWith(contextType, kControllerContextType)) {
        *functionCount = kControllerFunctionCount;
        *functions = kControllerFunctions;
        // The context's native data owns this object until `contextFinalizer` deletes it. It is
        // set before observation starts, so a change reported at once finds a complete context.
        NXKSetNativeData(context, new GameCenterController{context});
        // Observation starts here or not at all: a context created before a service is installed
        // is not registered later.
        if (GameCenterPlatform* service = installedService())
            service->observeAuthenticationChanges(
                context, [context] { sendStatus(context, "playerAuthenticationChanged"); });
    } else if (typeBeginsWith(contextType, kAchievementContextType)) {
        *functionCount = kAchievementFunctionCount;
        *functions = kAchievementFunctions;
    }
}

// Observation ends before the controller goes, so no change reaches a finalized context.
void contextFinalizer(NXKContext context) {
    void* data = nullptr;
    NXKGetNativeData(context, &data);
    auto* controller = static_cast<GameCenterController*>(data);
    // Contexts without a controller, such as achievement contexts, have nothing to undo.
    if (!controller) return;
    if (GameCenterPlatform* service = installedService())
        service->stopObservingAuthenticationChanges(context);
    // Cleared before the delete, so a later native call finds null and not a dangling pointer.
    NXKSetNativeData(context, nullptr);
    delete controller;
}

}  // namespace

// Stores the pointer without taking ownership: the installer keeps the service alive while it is
// installed and can pass null to remove it. The functions read the pointer anew on each call, so a
// change counts from the next one.
void installGameCenterPlatform(GameCenterPlatform* service) {
    installedService() = service;
}

GameCenterPlatform* gameCenterPlatform() {
    return installedService();
}

}  // namespace game

extern "C" {

void gameCenterExtInitializer(void** extensionData, NXKContextInitializer* contextInitializer,
                              NXKContextFinalizer* contextFinalizer) {
    *extensionData = nullptr;
    // The store of parked data belongs to the process and not to a context, so it is set up here,
    // ahead of the contexts that use it.
    game::initProcessEventData();
    *contextInitializer = &game::contextInitializer;
    *contextFinalizer = &game::contextFinalizer;
}

void gameCenterExtFinalizer(void* /*extensionData*/) {
    // Ends the store for the contexts together; a conversion that finds no store afterwards treats
    // its datum as empty.
    game::destroyProcessEventData();
}

}  // extern "C"
