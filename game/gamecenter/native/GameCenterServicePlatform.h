#pragma once
// The platform game service the extension uses: GameCenterService over the platform's
// game service stand-in. Each controller context gets a service of its own when its
// controller starts observing authentication changes (the context initializer) and
// loses it when the observation stops (the context finalizer); the service's status
// events and parked data go to that context. Operations go to the service of the
// latest controller context that still lives. The service reports every outcome
// itself, with the same codes and level the extension's completions would send, so the
// completions handed in are never called; the authentication-changed notification is
// likewise reported by the service.
//
// Threads: operations and `eventData` run on the script thread during a native call;
// the services' handlers post events from the platform's thread.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "game/gamecenter/native/GameCenterPlatform.h"
#include "game/gamecenter/native/GameCenterService.h"

namespace game {

class GameCenterServicePlatform final : public GameCenterPlatform {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // The clock dates converted invites; the system clock by default.
    explicit GameCenterServicePlatform(Clock clock = nullptr);
    ~GameCenterServicePlatform() override;

    // The service of a controller context, or null.
    std::shared_ptr<GameCenterService> serviceOf(NXKContext context) const;

    void observeAuthenticationChanges(NXKContext context, std::function<void()> changed) override;
    void stopObservingAuthenticationChanges(NXKContext context) override;
    NXKObject eventData(NXKContext context, const std::string& code, const std::string& level) override;
    void authenticate(GameCenterCompletion done) override;
    bool isAuthenticated() override;
    NXKObject localPlayer() override;
    void showFriendRequestView(GameCenterCompletion done) override;
    void requestFriendList(GameCenterCompletion done) override;
    void showLeaderboardView(const std::optional<std::string>& category, GameCenterCompletion done) override;
    void requestLeaderboardCategories(GameCenterCompletion done) override;
    void submitScore(int32_t score, const std::optional<std::string>& category, int32_t context,
                     GameCenterCompletion done) override;
    void requestScores(uint32_t count, const std::string& category, const std::string& playerScope,
                       const std::string& timeScope, const std::optional<PlayerIds>& players,
                       GameCenterCompletion done) override;
    void showAchievementsView(GameCenterCompletion done) override;
    void requestAchievements(GameCenterCompletion done) override;
    void submitAchievement(const std::string& identifier, double percent, GameCenterCompletion done) override;
    void resetAchievements(GameCenterCompletion done) override;
    void requestAchievementImage(NXKContext context, const std::string& identifier,
                                 GameCenterCompletion done) override;
    void showMatchmakerView(const PlayerIds& players, uint32_t minPlayers, uint32_t maxPlayers,
                            GameCenterCompletion done) override;
    void startMatch(const PlayerIds& players, uint32_t minPlayers, uint32_t maxPlayers,
                    GameCenterCompletion done) override;
    void acceptMatch(const std::string& inviteTimestamp, bool showMatchmakerView,
                     GameCenterCompletion done) override;
    bool matchExists() override;
    void requestMatchPlayers(GameCenterCompletion done) override;
    void sendMatchData(const std::vector<uint8_t>& bytes, const PlayerIds& players,
                       GameCenterCompletion done) override;
    void endMatch() override;
    void voiceChannel(VoiceStep step, const std::string& channel, GameCenterCompletion done) override;

private:
    std::shared_ptr<GameCenterService> current() const;

    Clock m_clock;
    mutable std::mutex m_lock;
    std::map<NXKContext, std::shared_ptr<GameCenterService>> m_services;
    NXKContext m_current = nullptr;
};

// The events of a context as the extension host queues them: data park in the
// process's store, then the status event is posted with the level "OK".
std::shared_ptr<GameCenterEventSink> postingSink(NXKContext context);

}  // namespace game
