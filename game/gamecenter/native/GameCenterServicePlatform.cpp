/*
 * Maps each observed controller context to a service of its own and forwards the extension's
 * operations to the service of the current context. Observing a context creates its service and
 * makes it current; stopping takes the service out of the map and, if it was current, moves the
 * choice to a remaining one. Operations that need a service get a shared reference from `current`,
 * which has released the lock by the time the service is called, and do nothing when there is
 * none. Event data goes by the context handed in instead, so a converted invite is kept by that
 * context's service.
 */
#include "game/gamecenter/native/GameCenterServicePlatform.h"

#include <utility>

#include "game/gamecenter/native/EventDataConversion.h"

namespace game {

// The sink holds the context pointer and no service, so one can be made for a context that has no
// service, as `requestAchievementImage` relies on.
std::shared_ptr<GameCenterEventSink> postingSink(NXKContext context) {
    return std::make_shared<ContextEventSink>(
        context, [](const void* target, const std::string& code, const std::string& level) {
            // The sink carries the context as a pointer to const and the host call takes a mutable
            // one, hence the cast. No lengths are passed, so the texts must be null-terminated,
            // which `c_str` guarantees.
            NXKPostStatusEvent(const_cast<void*>(target), reinterpret_cast<const uint8_t*>(code.c_str()),
                               reinterpret_cast<const uint8_t*>(level.c_str()));
        });
}

GameCenterServicePlatform::GameCenterServicePlatform(Clock clock) : m_clock(std::move(clock)) {
    // An empty clock, the default argument included, is replaced here because `eventData` calls
    // `m_clock` unchecked, and calling an empty `std::function` throws.
    if (!m_clock) m_clock = [] { return std::chrono::system_clock::now(); };
}

GameCenterServicePlatform::~GameCenterServicePlatform() = default;

std::shared_ptr<GameCenterService> GameCenterServicePlatform::serviceOf(NXKContext context) const {
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_services.find(context);
    return found == m_services.end() ? nullptr : found->second;
}

// With no context observed the map is empty, the lookup fails and the result is null. The returned
// copy keeps the service alive through the caller's operation, even if its context is dropped from
// the map meanwhile.
std::shared_ptr<GameCenterService> GameCenterServicePlatform::current() const {
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_services.find(m_current);
    return found == m_services.end() ? nullptr : found->second;
}

void GameCenterServicePlatform::observeAuthenticationChanges(NXKContext context, std::function<void()>) {
    // Created before the lock is taken, so the service's set-up does not run with `m_lock` held.
    std::shared_ptr<GameCenterService> service = GameCenterService::create(postingSink(context));
    std::lock_guard<std::mutex> hold(m_lock);
    m_services[context] = std::move(service);
    // The newest observed context takes over: after A and then B, A's service stays in the map but
    // operations go to B's.
    m_current = context;
}

void GameCenterServicePlatform::stopObservingAuthenticationChanges(NXKContext context) {
    // Declared before the guard and so destroyed after it: if this is the last reference, the
    // service's destructor runs with `m_lock` already released. The lock is not recursive, so a
    // call back into this class under it would deadlock.
    std::shared_ptr<GameCenterService> leaving;
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_services.find(context);
    if (found == m_services.end()) return;
    leaving = std::move(found->second);
    m_services.erase(found);
    // Stopping a context that is not current leaves the choice alone: with A and B observed and B
    // current, stopping A does not change where operations go.
    if (m_current == context) m_current = m_services.empty() ? nullptr : m_services.rbegin()->first;
}

NXKObject GameCenterServicePlatform::eventData(NXKContext context, const std::string& code,
                                               const std::string& level) {
    InviteKeeper invites;
    invites.now = [this] { return dateDescription(m_clock()); };
    // Looks up the event's own context rather than the current one, since `acceptMatch` finds an
    // invite only in the service that stored it. The lambda shares ownership, so the service
    // outlasts the conversion; without a service `keep` stays unset.
    if (std::shared_ptr<GameCenterService> service = serviceOf(context))
        invites.keep = [service](const std::string& timestamp, std::shared_ptr<const host::GKInvite> invite) {
            service->addMatchInvite(timestamp, std::move(invite));
        };
    return convertEventData(context, code, level, invites);
}

void GameCenterServicePlatform::authenticate(GameCenterCompletion) {
    if (auto service = current()) service->authenticate();
}

// Asks the platform through a static call, so it answers even when no context is observed.
bool GameCenterServicePlatform::isAuthenticated() {
    return GameCenterService::isAuthenticated();
}

NXKObject GameCenterServicePlatform::localPlayer() {
    return newScriptPlayer(GameCenterService::localPlayer());
}

void GameCenterServicePlatform::showFriendRequestView(GameCenterCompletion) {
    if (auto service = current()) service->showFriendRequestView();
}

void GameCenterServicePlatform::requestFriendList(GameCenterCompletion) {
    if (auto service = current()) service->requestFriendList();
}

void GameCenterServicePlatform::showLeaderboardView(const std::optional<std::string>& category,
                                                    GameCenterCompletion) {
    if (auto service = current()) service->showLeaderboardView(category);
}

void GameCenterServicePlatform::requestLeaderboardCategories(GameCenterCompletion) {
    if (auto service = current()) service->requestLeaderboardCategories();
}

void GameCenterServicePlatform::submitScore(int32_t score, const std::optional<std::string>& category,
                                            int32_t context, GameCenterCompletion) {
    if (auto service = current()) service->submitScore(score, category, context);
}

// An absent player list is passed on as absent, which stays distinct from a list that is present
// but empty.
void GameCenterServicePlatform::requestScores(uint32_t count, const std::string& category,
                                              const std::string& playerScope, const std::string& timeScope,
                                              const std::optional<PlayerIds>& players, GameCenterCompletion) {
    if (auto service = current())
        service->requestScores(int32_t(count), category, playerScope, timeScope, players);
}

void GameCenterServicePlatform::showAchievementsView(GameCenterCompletion) {
    if (auto service = current()) service->showAchievementsView();
}

void GameCenterServicePlatform::requestAchievements(GameCenterCompletion) {
    if (auto service = current()) service->requestAchievements();
}

void GameCenterServicePlatform::submitAchievement(const std::string& identifier, double percent,
                                                  GameCenterCompletion) {
    // The service takes a float, so the percentage is rounded to the nearest one; 50.0 passes
    // unchanged.
    if (auto service = current()) service->submitAchievement(identifier, float(percent));
}

void GameCenterServicePlatform::resetAchievements(GameCenterCompletion) {
    if (auto service = current()) service->resetAchievements();
}

void GameCenterServicePlatform::requestAchievementImage(NXKContext context, const std::string& identifier,
                                                        GameCenterCompletion) {
    // The events go to the context handed in, not the current one, and the request goes ahead even
    // if that context has no service.
    GameCenterService::requestImage(postingSink(context), identifier);
}

void GameCenterServicePlatform::showMatchmakerView(const PlayerIds& players, uint32_t minPlayers,
                                                   uint32_t maxPlayers, GameCenterCompletion) {
    if (auto service = current())
        service->showMatchmakerView(players, int32_t(minPlayers), int32_t(maxPlayers));
}

void GameCenterServicePlatform::startMatch(const PlayerIds& players, uint32_t minPlayers, uint32_t maxPlayers,
                                           GameCenterCompletion) {
    if (auto service = current()) service->startMatch(players, int32_t(minPlayers), int32_t(maxPlayers));
}

void GameCenterServicePlatform::acceptMatch(const std::string& inviteTimestamp, bool showMatchmakerView,
                                            GameCenterCompletion) {
    if (auto service = current()) service->acceptMatch(inviteTimestamp, showMatchmakerView);
}

bool GameCenterServicePlatform::matchExists() {
    // Fetched once, so the null check and the question concern the same service; no service counts
    // as no match.
    auto service = current();
    return service && service->hasCurrentMatch();
}

void GameCenterServicePlatform::requestMatchPlayers(GameCenterCompletion) {
    if (auto service = current()) service->requestMatchPlayers();
}

void GameCenterServicePlatform::sendMatchData(const std::vector<uint8_t>& bytes, const PlayerIds& players,
                                              GameCenterCompletion) {
    if (auto service = current()) service->sendMatchData(bytes, players);
}

void GameCenterServicePlatform::endMatch() {
    if (auto service = current()) service->endMatch();
}

void GameCenterServicePlatform::voiceChannel(VoiceStep step, const std::string& channel,
                                             GameCenterCompletion) {
    auto service = current();
    if (!service) return;
    // The service's methods return void, so each `return` just ends the call. There is no default
    // case: a new step needs its own case here, or it falls through to the end and does nothing.
    switch (step) {
        case VoiceStep::Start:
            return service->startMatchVoiceChannel(channel);
        case VoiceStep::Stop:
            return service->stopMatchVoiceChannel(channel);
        case VoiceStep::EnableMic:
            return service->enableMicOnMatchVoiceChannel(channel);
        case VoiceStep::DisableMic:
            return service->disableMicOnMatchVoiceChannel(channel);
    }
}

}  // namespace game
