#pragma once
// The native half of the game bridge over the platform's game service: it signs the
// local player in, reports and reads scores and achievements, shows the platform's
// views over the stage, and runs matches with their data and voice channels. Each
// outcome reaches the script half later as a status event of level "OK" whose code
// names success or failure, never as a result; data for the event park in the store of
// game/gamecenter/native/PendingEventData.h first. One service serves one controller
// context; it is the delegate of the views it shows and of its current match.
//
// Threads: operations are called on the main (script) thread. The platform's
// completion handlers and match callbacks run on its own thread, where they only park
// data, queue status events and set the match state under the service's lock; what
// they show or hide over the stage is handed to the main thread's run loop. A handler
// that runs after the service has gone does nothing.
//
// Invariant: a match is current (`hasCurrentMatch`) from a found match or a matched
// invite until `endMatch`; the audio session is set up for voice chat when a channel
// starts while no channel was stored (`needsAudioSessionSetUp`), and stored channels
// are never removed.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/gamecenter/native/EventDatum.h"
#include "host/foundation/NSNotificationCenter.h"
#include "host/gamekit/GameKit.h"

namespace game {

// Where a context's status events go.
class GameCenterEventSink {
public:
    virtual ~GameCenterEventSink() = default;
    // Queues the event with the level "OK".
    virtual void sendStatusEvent(const std::string& code) = 0;
    // Parks the datum under the event's key, then queues the event.
    virtual void sendStatusEventWithData(const std::string& code, EventDatum datum) = 0;
};

// The events of one extension context: data park in the process's store (and are
// dropped outside the extension's lifetime) before `dispatch` queues the event.
class ContextEventSink : public GameCenterEventSink {
public:
    using Dispatch =
        std::function<void(const void* context, const std::string& code, const std::string& level)>;
    ContextEventSink(const void* context, Dispatch dispatch)
        : m_context(context), m_dispatch(std::move(dispatch)) {}

    void sendStatusEvent(const std::string& code) override;
    void sendStatusEventWithData(const std::string& code, EventDatum datum) override;

private:
    const void* m_context;
    Dispatch m_dispatch;
};

// Whether a dotted version is below another, each run of digits compared by value and a
// missing run counted as 0 (so "10.3" is above "6.0" and "6" equals "6.0").
bool isSystemVersionBelow(std::string_view version, std::string_view bound);

class GameCenterService : public std::enable_shared_from_this<GameCenterService>,
                          public host::GKFriendRequestComposeViewControllerDelegate,
                          public host::GKLeaderboardViewControllerDelegate,
                          public host::GKAchievementViewControllerDelegate,
                          public host::GKMatchmakerViewControllerDelegate,
                          public host::GKMatchDelegate {
public:
    // Observes the platform's authentication changes from now on.
    static std::shared_ptr<GameCenterService> create(std::shared_ptr<GameCenterEventSink> events);
    ~GameCenterService() override;

    // The local player and friends.
    void authenticate();
    static bool isAuthenticated();
    // The local player's identifier and alias; never a friend.
    static host::GKPlayer localPlayer();
    void showFriendRequestView();
    void requestFriendList();

    // Leaderboards, scores and achievements.
    void showLeaderboardView(std::optional<std::string> category);
    void requestLeaderboardCategories();
    void submitScore(int32_t score, std::optional<std::string> category, int32_t context);
    // A count of 0 and scope texts that name no scope keep the platform's defaults.
    void requestScores(int32_t count, const std::string& category, std::string_view playerScope,
                       std::string_view timeScope, std::optional<std::vector<std::string>> playerIDs);
    void showAchievementsView();
    void requestAchievements();
    void submitAchievement(const std::string& identifier, float percentComplete);
    void resetAchievements();
    // Needs no service: the events go to the achievement context's sink.
    static void requestImage(std::shared_ptr<GameCenterEventSink> achievementEvents,
                             const std::string& identifier);

    // Matches and voice chat.
    void setupMatchInviteHandler();
    void showMatchmakerView(std::vector<std::string> playerIDs, int32_t minPlayers, int32_t maxPlayers);
    void startMatch(std::vector<std::string> playerIDs, int32_t minPlayers, int32_t maxPlayers);
    // What the conversion of a "matchInviteReceived" datum keeps for `acceptMatch`.
    void addMatchInvite(const std::string& timestamp, std::shared_ptr<const host::GKInvite> invite);
    void acceptMatch(const std::string& timestamp, bool showMatchmakerView);
    bool hasCurrentMatch() const;
    void requestMatchPlayers();
    // An empty identifier list sends to every player of the match.
    void sendMatchData(std::vector<uint8_t> bytes, const std::vector<std::string>& playerIDs);
    void endMatch();
    void startMatchVoiceChannel(const std::string& name);
    void stopMatchVoiceChannel(const std::string& name);
    void enableMicOnMatchVoiceChannel(const std::string& name);
    void disableMicOnMatchVoiceChannel(const std::string& name);

    // The platform's delegate calls.
    void friendRequestComposeViewControllerDidFinish(host::GKFriendRequestComposeViewController& c) override;
    void leaderboardViewControllerDidFinish(host::GKLeaderboardViewController& c) override;
    void achievementViewControllerDidFinish(host::GKAchievementViewController& c) override;
    void matchmakerViewControllerWasCancelled(host::GKMatchmakerViewController& c) override;
    void matchmakerViewController_didFailWithError(host::GKMatchmakerViewController& c,
                                                   host::GKErrorRef error) override;
    void matchmakerViewController_didFindMatch(host::GKMatchmakerViewController& c,
                                               std::shared_ptr<host::GKMatch> match) override;
    void match_didFailWithError(host::GKMatch& match, host::GKErrorRef error) override;
    void match_connectionWithPlayerFailed_withError(host::GKMatch& match, const std::string& playerID,
                                                    host::GKErrorRef error) override;
    void match_player_didChangeState(host::GKMatch& match, const std::string& playerID,
                                     host::GKPlayerConnectionState state) override;
    void match_didReceiveData_fromPlayer(host::GKMatch& match, host::GKBytes data,
                                         const std::string& playerID) override;

private:
    explicit GameCenterService(std::shared_ptr<GameCenterEventSink> events) : m_events(std::move(events)) {}

    // Sends "playerAuthenticated" and installs the invite handler again, or sends
    // "playerNotAuthenticated", as the local player's state says.
    void authenticationEnded();
    // Makes the match current with this service as its delegate; true when no player is
    // still expected.
    bool takeMatch(const std::shared_ptr<host::GKMatch>& match);
    std::shared_ptr<host::GKMatch> currentMatch() const;
    bool needsAudioSessionSetUp() const;
    // Calls `call` with the service when it still exists (for the platform's handlers).
    template <typename Call>
    auto whileAlive(Call call);
    // The channel stored under the name; "matchVoiceFailed" and null when none.
    std::shared_ptr<host::GKVoiceChat> storedChannel(const std::string& name);
    void sendPlayersEvent(std::vector<std::string> playerIDs, const std::string& code,
                          std::optional<std::string> failureCode);

    std::shared_ptr<GameCenterEventSink> m_events;
    host::NSNotificationCenter::ObserverToken m_authenticationObserver = 0;

    mutable std::mutex m_lock;
    std::shared_ptr<host::GKMatch> m_currentMatch;
    std::map<std::string, std::shared_ptr<const host::GKInvite>> m_matchInvites;
    std::map<std::string, std::shared_ptr<host::GKVoiceChat>> m_voiceChannels;
};

}  // namespace game
