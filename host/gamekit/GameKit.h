#pragma once
// The platform's game services as far as the game bridge uses them: the local player
// and its authentication, player records and friends, scores, leaderboards and their
// categories, achievements with their descriptions and images, matchmaking, matches
// with their data and voice chats, and the views the platform shows for them.
//
// Nothing here talks to a server. What the service answers is the world a test sets on
// `GKService::shared()`: its players, friends, scores, categories, achievements,
// descriptions, images, the steps authentication goes through and the next match; a
// test may also make the next call of a selector fail with an error. Every call the
// service answers is kept in `GKService::calls()`, in order, as the selector followed
// by its arguments. Completion handlers, invite handlers and match delegate calls run
// on the service's own completion thread, one at a time in the order they were
// queued, as the platform's do; `waitUntilIdle` waits until every queued one has run.
// Delegates are held weakly: a delegate that has gone is not called.
//
// Invariant: a completion handler is called once for each call that takes one, and only
// on the completion thread (`isCompletionThread`); the authenticate handler stays
// installed and is called at each authentication step.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/NSRange.h"
#include "host/uikit/UIViewController.h"

namespace host {

inline const std::string GKPlayerAuthenticationDidChangeNotificationName =
    "GKPlayerAuthenticationDidChangeNotificationName";

enum GKLeaderboardPlayerScope : int64_t {
    GKLeaderboardPlayerScopeGlobal = 0,
    GKLeaderboardPlayerScopeFriendsOnly = 1,
};
enum GKLeaderboardTimeScope : int64_t {
    GKLeaderboardTimeScopeToday = 0,
    GKLeaderboardTimeScopeWeek = 1,
    GKLeaderboardTimeScopeAllTime = 2,
};
enum GKPlayerConnectionState : int64_t {
    GKPlayerStateUnknown = 0,
    GKPlayerStateConnected = 1,
    GKPlayerStateDisconnected = 2,
};
enum GKInviteeResponse : int64_t {
    GKInviteeResponseAccepted = 0,
    GKInviteeResponseDeclined = 1,
};
enum GKMatchSendDataMode : int64_t {
    GKMatchSendDataReliable = 0,
    GKMatchSendDataUnreliable = 1,
};

struct GKError {
    int64_t code = 0;
    std::string localizedDescription;
};
// Null means no error.
using GKErrorRef = std::shared_ptr<const GKError>;

using GKStringList = std::shared_ptr<const std::vector<std::string>>;
using GKBytes = std::shared_ptr<const std::vector<uint8_t>>;
// An image as the platform hands it over: its size in points and, when it has one, its
// bitmap of packed 32-bit pixels in memory order with the bitmap's alpha info, in the
// platform's numbering (0 none, 1 premultiplied last, 2 premultiplied first, 3 last,
// 4 first, 5 skip last, 6 skip first).
struct GKImageBitmap {
    uint32_t alphaInfo = 0;
    std::vector<uint32_t> pixels;
};
struct GKImageData {
    double width = 0;
    double height = 0;
    std::optional<GKImageBitmap> bitmap;
};
using GKImage = std::shared_ptr<const GKImageData>;

struct GKPlayer {
    std::string playerID;
    std::string alias;
    bool isFriend = false;
};
using GKPlayerList = std::shared_ptr<const std::vector<std::shared_ptr<const GKPlayer>>>;

// Player records for identifiers: one record for each identifier, in order; an
// identifier the service does not know fails the load.
void GKPlayer_loadPlayersForIdentifiers(std::vector<std::string> identifiers,
                                        std::function<void(GKPlayerList, GKErrorRef)> handler);

class GKLocalPlayer {
public:
    using AuthenticateHandler = std::function<void(std::shared_ptr<UIViewController>, GKErrorRef)>;

    // The same object every time.
    static GKLocalPlayer& localPlayer();

    bool isAuthenticated() const;
    std::string playerID() const;
    std::string alias() const;

    // Installing a handler starts authentication: its next step is delivered.
    void setAuthenticateHandler(AuthenticateHandler handler);
    // Delivers the next authentication step once.
    void authenticateWithCompletionHandler(std::function<void(GKErrorRef)> handler);
    void loadFriendsWithCompletionHandler(std::function<void(GKStringList, GKErrorRef)> handler);

private:
    friend class GKService;
    GKLocalPlayer() = default;
};

class GKScore {
public:
    int64_t value = 0;
    uint64_t context = 0;
    std::optional<std::string> category;
    std::string playerID;
    std::string formattedValue;
    int64_t rank = 0;
    double date = 0;  // seconds since 1970

    void reportScoreWithCompletionHandler(std::function<void(GKErrorRef)> handler) const;
};
using GKScoreList = std::shared_ptr<const std::vector<std::shared_ptr<const GKScore>>>;

// A query starts with the platform's defaults: ranks 1 to 25, global, all time.
class GKLeaderboard {
public:
    GKLeaderboard() = default;
    explicit GKLeaderboard(std::vector<std::string> playerIDs) : m_playerIDs(std::move(playerIDs)) {}

    void setRange(NSRange range) { m_range = range; }
    void setPlayerScope(GKLeaderboardPlayerScope scope) { m_playerScope = scope; }
    void setTimeScope(GKLeaderboardTimeScope scope) { m_timeScope = scope; }
    void setCategory(std::string category) { m_category = std::move(category); }
    NSRange range() const { return m_range; }
    GKLeaderboardPlayerScope playerScope() const { return m_playerScope; }
    GKLeaderboardTimeScope timeScope() const { return m_timeScope; }
    const std::string& category() const { return m_category; }

    // The category's scores of the range, those of the query's players only when it has
    // any.
    void loadScoresWithCompletionHandler(std::function<void(GKScoreList, GKErrorRef)> handler) const;
    static void loadCategoriesWithCompletionHandler(
        std::function<void(GKStringList categories, GKStringList titles, GKErrorRef)> handler);

private:
    std::optional<std::vector<std::string>> m_playerIDs;
    NSRange m_range{1, 25};
    GKLeaderboardPlayerScope m_playerScope = GKLeaderboardPlayerScopeGlobal;
    GKLeaderboardTimeScope m_timeScope = GKLeaderboardTimeScopeAllTime;
    std::string m_category;
};

class GKAchievement {
public:
    std::string identifier;
    double percentComplete = 0;

    // Null for an identifier the service refuses (`GKService::refuseAchievementIdentifier`).
    static std::shared_ptr<GKAchievement> initWithIdentifier(const std::string& identifier);
    // The service keeps the progress reported.
    void reportAchievementWithCompletionHandler(std::function<void(GKErrorRef)> handler) const;
    static void loadAchievementsWithCompletionHandler(
        std::function<void(std::shared_ptr<const std::vector<std::shared_ptr<GKAchievement>>>, GKErrorRef)>
            handler);
    static void resetAchievementsWithCompletionHandler(std::function<void(GKErrorRef)> handler);
};

class GKAchievementDescription {
public:
    std::string identifier;
    std::string title;
    bool isHidden = false;
    int64_t maximumPoints = 0;
    std::string achievedDescription;
    std::string unachievedDescription;

    static void loadAchievementDescriptionsWithCompletionHandler(
        std::function<void(
            std::shared_ptr<const std::vector<std::shared_ptr<const GKAchievementDescription>>>, GKErrorRef)>
            handler);
    // The image the service holds for the identifier; none fails the load.
    void loadImageWithCompletionHandler(std::function<void(GKImage, GKErrorRef)> handler) const;
};
using GKAchievementDescriptionList =
    std::shared_ptr<const std::vector<std::shared_ptr<const GKAchievementDescription>>>;

struct GKInvite {
    std::string inviter;
};

class GKVoiceChat {
public:
    explicit GKVoiceChat(std::string name) : m_name(std::move(name)) {}
    const std::string& name() const { return m_name; }
    void start();
    void stop();
    void setActive(bool active);
    bool isStarted() const;
    bool isActive() const;

private:
    std::string m_name;
    bool m_started = false;
    bool m_active = false;
};

class GKMatch;

class GKMatchDelegate {
public:
    virtual ~GKMatchDelegate() = default;
    virtual void match_didFailWithError(GKMatch& match, GKErrorRef error) = 0;
    virtual void match_connectionWithPlayerFailed_withError(GKMatch& match, const std::string& playerID,
                                                            GKErrorRef error) = 0;
    virtual void match_player_didChangeState(GKMatch& match, const std::string& playerID,
                                             GKPlayerConnectionState state) = 0;
    virtual void match_didReceiveData_fromPlayer(GKMatch& match, GKBytes data,
                                                 const std::string& playerID) = 0;
};

class GKMatch : public std::enable_shared_from_this<GKMatch> {
public:
    GKMatch(std::vector<std::string> playerIDs, int64_t expectedPlayerCount);

    int64_t expectedPlayerCount() const;
    std::vector<std::string> playerIDs() const;
    void setDelegate(std::weak_ptr<GKMatchDelegate> delegate);
    // False, with `error` set when it is given, when the service fails the send.
    bool sendData_toPlayers_withDataMode_error(GKBytes data, const std::vector<std::string>& playerIDs,
                                               GKMatchSendDataMode mode, GKErrorRef* error);
    bool sendDataToAllPlayers_withDataMode_error(GKBytes data, GKMatchSendDataMode mode, GKErrorRef* error);
    void disconnect();
    bool isDisconnected() const;
    // The same chat for the same name.
    std::shared_ptr<GKVoiceChat> voiceChatWithName(const std::string& name);

    // The other side, for tests: each tells the delegate on the completion thread. A
    // player who connects joins the match and is one fewer expected.
    void simulatePlayerState(const std::string& playerID, GKPlayerConnectionState state);
    void simulateData(std::vector<uint8_t> data, const std::string& playerID);
    void simulateFailure(GKError error);
    void simulateConnectionFailure(const std::string& playerID, GKError error);

private:
    // Calls the delegate, when there still is one, on the completion thread.
    void tellDelegate(std::function<void(GKMatchDelegate&, GKMatch&)> call);

    mutable std::mutex m_lock;
    std::vector<std::string> m_playerIDs;
    int64_t m_expectedPlayerCount;
    std::weak_ptr<GKMatchDelegate> m_delegate;
    bool m_disconnected = false;
    std::vector<std::shared_ptr<GKVoiceChat>> m_voiceChats;
};

struct GKMatchRequest {
    int64_t minPlayers = 2;
    int64_t maxPlayers = 4;
    std::vector<std::string> playersToInvite;
    std::function<void(const std::string& playerID, GKInviteeResponse)> inviteeResponseHandler;
};

class GKMatchmaker {
public:
    using InviteHandler = std::function<void(std::shared_ptr<const GKInvite>, GKStringList playersToInvite)>;
    using MatchHandler = std::function<void(std::shared_ptr<GKMatch>, GKErrorRef)>;

    static GKMatchmaker& sharedMatchmaker();

    // The service's next match (`GKService::setNextMatch`); none fails the find.
    void findMatchForRequest_withCompletionHandler(std::shared_ptr<const GKMatchRequest> request,
                                                   MatchHandler handler);
    void matchForInvite_completionHandler(std::shared_ptr<const GKInvite> invite, MatchHandler handler);
    void setInviteHandler(InviteHandler handler);
    void finishMatchmakingForMatch(const std::shared_ptr<GKMatch>& match);

    // The other side, for tests, on the completion thread: the player accepted an invite
    // or chose players outside the game; an invitee of the last request found answered.
    void simulateInvite(std::shared_ptr<const GKInvite> invite, GKStringList playersToInvite);
    void simulateInviteeResponse(const std::string& playerID, GKInviteeResponse response);

private:
    friend class GKService;
    GKMatchmaker() = default;
};

class GKFriendRequestComposeViewController;
class GKLeaderboardViewController;
class GKAchievementViewController;
class GKMatchmakerViewController;

class GKFriendRequestComposeViewControllerDelegate {
public:
    virtual ~GKFriendRequestComposeViewControllerDelegate() = default;
    virtual void friendRequestComposeViewControllerDidFinish(GKFriendRequestComposeViewController& c) = 0;
};
class GKLeaderboardViewControllerDelegate {
public:
    virtual ~GKLeaderboardViewControllerDelegate() = default;
    virtual void leaderboardViewControllerDidFinish(GKLeaderboardViewController& c) = 0;
};
class GKAchievementViewControllerDelegate {
public:
    virtual ~GKAchievementViewControllerDelegate() = default;
    virtual void achievementViewControllerDidFinish(GKAchievementViewController& c) = 0;
};
class GKMatchmakerViewControllerDelegate {
public:
    virtual ~GKMatchmakerViewControllerDelegate() = default;
    virtual void matchmakerViewControllerWasCancelled(GKMatchmakerViewController& c) = 0;
    virtual void matchmakerViewController_didFailWithError(GKMatchmakerViewController& c,
                                                           GKErrorRef error) = 0;
    virtual void matchmakerViewController_didFindMatch(GKMatchmakerViewController& c,
                                                       std::shared_ptr<GKMatch> match) = 0;
};

// The platform's views. A test plays the user: `finish` (or `cancel`, `fail`, `findMatch`
// for the matchmaker) tells the delegate on the calling thread, as the view would on
// the main thread.
class GKFriendRequestComposeViewController : public UIViewController {
public:
    std::weak_ptr<GKFriendRequestComposeViewControllerDelegate> composeViewDelegate;
    void finish();
};

class GKLeaderboardViewController : public UIViewController {
public:
    std::optional<std::string> category;
    std::weak_ptr<GKLeaderboardViewControllerDelegate> leaderboardDelegate;
    void finish();
};

class GKAchievementViewController : public UIViewController {
public:
    std::weak_ptr<GKAchievementViewControllerDelegate> achievementDelegate;
    void finish();
};

class GKMatchmakerViewController : public UIViewController {
public:
    explicit GKMatchmakerViewController(std::shared_ptr<const GKMatchRequest> request)
        : m_request(std::move(request)) {}
    explicit GKMatchmakerViewController(std::shared_ptr<const GKInvite> invite)
        : m_invite(std::move(invite)) {}

    const std::shared_ptr<const GKMatchRequest>& request() const { return m_request; }
    const std::shared_ptr<const GKInvite>& invite() const { return m_invite; }
    std::weak_ptr<GKMatchmakerViewControllerDelegate> matchmakerDelegate;
    void cancel();
    void fail(GKError error);
    void findMatch(std::shared_ptr<GKMatch> match);

private:
    std::shared_ptr<const GKMatchRequest> m_request;
    std::shared_ptr<const GKInvite> m_invite;
};

// The service's world and its record of calls. Any thread.
class GKService {
public:
    // One step of authentication as the handler sees it: a view controller for the
    // user, an error, or neither; the local player's state is set before the call.
    struct AuthenticationStep {
        std::shared_ptr<UIViewController> viewController;
        std::optional<GKError> error;
        bool authenticated = false;
        std::string playerID;
        std::string alias;
    };
    struct Match {
        std::vector<std::string> playerIDs;
        int64_t expectedPlayerCount = 0;
    };

    static GKService& shared();

    std::vector<std::string> calls() const;
    // The next call of the selector (its first word in `calls`) fails with the error.
    void failNext(const std::string& selector, GKError error);

    void addPlayer(GKPlayer player);
    void setFriends(std::vector<std::string> playerIDs);
    void setScores(const std::string& category, std::vector<GKScore> scores);
    void setCategories(std::vector<std::string> categories, std::vector<std::string> titles);
    void setAchievements(std::vector<GKAchievement> achievements);
    std::vector<GKAchievement> achievements() const;
    void setDescriptions(std::vector<GKAchievementDescription> descriptions);
    void setImage(const std::string& identifier, GKImageData image);
    void refuseAchievementIdentifier(const std::string& identifier);
    void addAuthenticationStep(AuthenticationStep step);
    void setNextMatch(std::optional<Match> match);
    // The matches the service made, oldest first.
    std::vector<std::shared_ptr<GKMatch>> matches() const;
    // The request of the last find.
    std::shared_ptr<const GKMatchRequest> lastRequest() const;
    // The handler the matchmaker has, when any.
    bool hasInviteHandler() const;

    // The platform ends authentication again (another step, or another player signed
    // in): the local player takes the step's state, the change is posted when the
    // player changed, and the installed handler is called.
    void simulateAuthenticationStep(AuthenticationStep step);

    // Queues work on the completion thread.
    void deliver(std::function<void()> work);
    // Waits until every work queued so far, and all it queued, has run.
    void waitUntilIdle();
    bool isCompletionThread() const;

    // A new world: no players, no data, no handlers, no record; waits for the
    // completion thread first.
    void reset();

    // Used by the classes above.
    void record(std::string call);
    // The error the selector was told to fail with, taken, or null.
    GKErrorRef takeFailure(const std::string& selector);
    struct State;
    State& state() { return *m_state; }

private:
    GKService();
    ~GKService();
    std::unique_ptr<State> m_state;
};

}  // namespace host
