#pragma once
// What the Game Center extension asks of the platform's game service (the service over
// the platform, GameCenterService, is to answer through it). Each operation
// takes its decoded arguments and, where the platform finishes later, a completion that
// the service calls once, from any thread, with the outcome; the extension turns the
// outcome into the status event its function promises. The service builds no script
// values except through the extension interface, during a native call (`eventData`,
// `localPlayer`).
//
// One service is installed for the process; without one the native functions do
// nothing and send nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/external/NXK.h"

namespace game {

enum class GameCenterOutcome { Succeeded, Failed, Cancelled };
using GameCenterCompletion = std::function<void(GameCenterOutcome)>;
using PlayerIds = std::vector<std::string>;

class GameCenterPlatform {
public:
    virtual ~GameCenterPlatform() = default;

    // The context's controller hears authentication changes between these two calls.
    virtual void observeAuthenticationChanges(NXKContext context, std::function<void()> changed) = 0;
    virtual void stopObservingAuthenticationChanges(NXKContext context) = 0;

    // The data parked for an event of the context, as a handle made in this call; null
    // when there is none.
    virtual NXKObject eventData(NXKContext context, const std::string& code, const std::string& level) = 0;
    virtual void authenticate(GameCenterCompletion done) = 0;
    virtual bool isAuthenticated() = 0;
    // The local player as a handle made in this call.
    virtual NXKObject localPlayer() = 0;
    virtual void showFriendRequestView(GameCenterCompletion done) = 0;
    virtual void requestFriendList(GameCenterCompletion done) = 0;
    virtual void showLeaderboardView(const std::optional<std::string>& category,
                                     GameCenterCompletion done) = 0;
    virtual void requestLeaderboardCategories(GameCenterCompletion done) = 0;
    virtual void submitScore(int32_t score, const std::optional<std::string>& category, int32_t context,
                             GameCenterCompletion done) = 0;
    virtual void requestScores(uint32_t count, const std::string& category, const std::string& playerScope,
                               const std::string& timeScope, const std::optional<PlayerIds>& players,
                               GameCenterCompletion done) = 0;
    virtual void showAchievementsView(GameCenterCompletion done) = 0;
    virtual void requestAchievements(GameCenterCompletion done) = 0;
    virtual void submitAchievement(const std::string& identifier, double percent,
                                   GameCenterCompletion done) = 0;
    virtual void resetAchievements(GameCenterCompletion done) = 0;
    // The image's events go to the achievement's own context.
    virtual void requestAchievementImage(NXKContext context, const std::string& identifier,
                                         GameCenterCompletion done) = 0;
    // A cancelled matchmaker view answers Cancelled.
    virtual void showMatchmakerView(const PlayerIds& players, uint32_t minPlayers, uint32_t maxPlayers,
                                    GameCenterCompletion done) = 0;
    virtual void startMatch(const PlayerIds& players, uint32_t minPlayers, uint32_t maxPlayers,
                            GameCenterCompletion done) = 0;
    virtual void acceptMatch(const std::string& inviteTimestamp, bool showMatchmakerView,
                             GameCenterCompletion done) = 0;
    virtual bool matchExists() = 0;
    virtual void requestMatchPlayers(GameCenterCompletion done) = 0;
    virtual void sendMatchData(const std::vector<uint8_t>& bytes, const PlayerIds& players,
                               GameCenterCompletion done) = 0;
    virtual void endMatch() = 0;
    enum class VoiceStep { Start, Stop, EnableMic, DisableMic };
    // Answers only a failure.
    virtual void voiceChannel(VoiceStep step, const std::string& channel, GameCenterCompletion done) = 0;
};

// Null removes the service.
void installGameCenterPlatform(GameCenterPlatform* service);
GameCenterPlatform* gameCenterPlatform();

}  // namespace game
