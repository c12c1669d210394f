#include "game/gamecenter/native/GameCenterService.h"

#include <cctype>
#include <utility>

#include "game/gamecenter/native/PendingEventData.h"
#include "host/avfoundation/AVAudioSession.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/NSObjectPerform.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIWindow.h"

namespace game {

namespace {

constexpr const char* kServiceFile = "GameCenterService.cpp";
const std::string kLevel = "OK";

void onMainThread(std::function<void()> work) {
    if (host::RunLoop::isMainThread())
        work();
    else
        host::performSelectorOnMainThread_withObject_waitUntilDone(std::move(work), false);
}

// On the key window's root controller, animated; nothing without one.
void presentOverStage(std::shared_ptr<host::UIViewController> controller) {
    onMainThread([controller = std::move(controller)] {
        const std::shared_ptr<host::UIWindow> key = host::UIWindow::keyWindow();
        if (key && key->rootViewController())
            key->rootViewController()->presentModalViewController_animated(controller, true);
    });
}

void dismissOverStage() {
    onMainThread([] {
        const std::shared_ptr<host::UIWindow> key = host::UIWindow::keyWindow();
        if (key && key->rootViewController())
            key->rootViewController()->dismissModalViewControllerAnimated(true);
    });
}

bool systemHasAuthenticateHandler() {
    return !isSystemVersionBelow(host::UIDevice::currentDevice().systemVersion(), "6.0");
}

std::vector<uint64_t> digitRuns(std::string_view version) {
    std::vector<uint64_t> runs;
    bool inRun = false;
    for (char c : version) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            inRun = false;
            continue;
        }
        if (!inRun) runs.push_back(0);
        inRun = true;
        runs.back() = runs.back() * 10 + uint64_t(c - '0');
    }
    return runs;
}

std::shared_ptr<host::GKMatchRequest> matchRequest(std::vector<std::string> playerIDs, int32_t minPlayers,
                                                   int32_t maxPlayers) {
    auto request = std::make_shared<host::GKMatchRequest>();
    request->minPlayers = minPlayers;
    request->maxPlayers = maxPlayers;
    request->playersToInvite = std::move(playerIDs);
    return request;
}

}  // namespace

void ContextEventSink::sendStatusEvent(const std::string& code) {
    m_dispatch(m_context, code, kLevel);
}

void ContextEventSink::sendStatusEventWithData(const std::string& code, EventDatum datum) {
    if (std::shared_ptr<PendingEventData> store = processEventData())
        store->park(m_context, code, kLevel, std::move(datum));
    m_dispatch(m_context, code, kLevel);
}

bool isSystemVersionBelow(std::string_view version, std::string_view bound) {
    std::vector<uint64_t> a = digitRuns(version), b = digitRuns(bound);
    a.resize(std::max(a.size(), b.size()));
    b.resize(a.size());
    return a < b;
}

template <typename Call>
auto GameCenterService::whileAlive(Call call) {
    return [weak = weak_from_this(), call = std::move(call)](auto&&... args) {
        if (std::shared_ptr<GameCenterService> self = weak.lock())
            call(*self, std::forward<decltype(args)>(args)...);
    };
}

std::shared_ptr<GameCenterService> GameCenterService::create(std::shared_ptr<GameCenterEventSink> events) {
    std::shared_ptr<GameCenterService> service(new GameCenterService(std::move(events)));
    service->m_authenticationObserver =
        host::NSNotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            host::GKPlayerAuthenticationDidChangeNotificationName, nullptr,
            service->whileAlive([](GameCenterService& self, const host::NSNotification&) {
                self.m_events->sendStatusEvent("playerAuthenticationChanged");
            }));
    return service;
}

GameCenterService::~GameCenterService() {
    host::NSNotificationCenter::defaultCenter().removeObserver(m_authenticationObserver);
}

void GameCenterService::authenticationEnded() {
    if (host::GKLocalPlayer::localPlayer().isAuthenticated()) {
        m_events->sendStatusEvent("playerAuthenticated");
        setupMatchInviteHandler();
        return;
    }
    host::NSLog("%s %s [Line %d] Not Authenticated!", kServiceFile, __func__, __LINE__);
    m_events->sendStatusEvent("playerNotAuthenticated");
}

void GameCenterService::authenticate() {
    host::GKLocalPlayer& player = host::GKLocalPlayer::localPlayer();
    if (!systemHasAuthenticateHandler()) {
        player.authenticateWithCompletionHandler(
            whileAlive([](GameCenterService& self, host::GKErrorRef error) {
                if (!error) return self.authenticationEnded();
                host::NSLog("%s %s [Line %d] %s", kServiceFile, "authenticate", __LINE__,
                            error->localizedDescription.c_str());
                self.m_events->sendStatusEvent("playerNotAuthenticated");
            }));
        return;
    }
    player.setAuthenticateHandler(
        whileAlive([](GameCenterService& self, std::shared_ptr<host::UIViewController> viewController,
                      host::GKErrorRef error) {
            if (error) {
                host::NSLog("%s %s [Line %d] Not Authenticated!", kServiceFile, "authenticate", __LINE__);
                self.m_events->sendStatusEvent("playerNotAuthenticated");
            } else if (viewController) {
                // The platform calls again once the user is done with the view.
                presentOverStage(std::move(viewController));
            } else {
                self.authenticationEnded();
            }
        }));
}

bool GameCenterService::isAuthenticated() {
    return host::GKLocalPlayer::localPlayer().isAuthenticated();
}

host::GKPlayer GameCenterService::localPlayer() {
    const host::GKLocalPlayer& player = host::GKLocalPlayer::localPlayer();
    return {player.playerID(), player.alias(), false};
}

void GameCenterService::showFriendRequestView() {
    auto controller = std::make_shared<host::GKFriendRequestComposeViewController>();
    controller->composeViewDelegate = weak_from_this();
    presentOverStage(std::move(controller));
}

void GameCenterService::friendRequestComposeViewControllerDidFinish(
    host::GKFriendRequestComposeViewController&) {
    dismissOverStage();
    m_events->sendStatusEvent("friendRequestViewFinished");
}

void GameCenterService::sendPlayersEvent(std::vector<std::string> playerIDs, const std::string& code,
                                         std::optional<std::string> failureCode) {
    host::GKPlayer_loadPlayersForIdentifiers(
        std::move(playerIDs),
        whileAlive(
            [code, failureCode](GameCenterService& self, host::GKPlayerList players, host::GKErrorRef error) {
                if (!error)
                    self.m_events->sendStatusEventWithData(code, players);
                else if (failureCode)
                    self.m_events->sendStatusEvent(*failureCode);
            }));
}

void GameCenterService::requestFriendList() {
    host::GKLocalPlayer::localPlayer().loadFriendsWithCompletionHandler(
        whileAlive([](GameCenterService& self, host::GKStringList identifiers, host::GKErrorRef error) {
            if (error) return;
            self.sendPlayersEvent(*identifiers, "friendListLoaded", "friendListFailed");
        }));
}

void GameCenterService::showLeaderboardView(std::optional<std::string> category) {
    auto controller = std::make_shared<host::GKLeaderboardViewController>();
    controller->category = std::move(category);
    controller->leaderboardDelegate = weak_from_this();
    presentOverStage(std::move(controller));
}

void GameCenterService::leaderboardViewControllerDidFinish(host::GKLeaderboardViewController&) {
    dismissOverStage();
    m_events->sendStatusEvent("leaderboardViewFinished");
}

void GameCenterService::requestLeaderboardCategories() {
    host::GKLeaderboard::loadCategoriesWithCompletionHandler(
        whileAlive([](GameCenterService& self, host::GKStringList categories, host::GKStringList,
                      host::GKErrorRef error) {
            if (error)
                self.m_events->sendStatusEvent("leaderboardCategoriesFailed");
            else
                self.m_events->sendStatusEventWithData("leaderboardCategoriesLoaded", categories);
        }));
}

void GameCenterService::submitScore(int32_t score, std::optional<std::string> category, int32_t context) {
    host::GKScore record;
    record.value = int64_t(score);
    record.context = uint64_t(int64_t(context));
    record.category = std::move(category);
    record.reportScoreWithCompletionHandler(whileAlive([](GameCenterService& self, host::GKErrorRef error) {
        self.m_events->sendStatusEvent(error ? "submitScoreFailed" : "submitScoreSucceeded");
    }));
}

void GameCenterService::requestScores(int32_t count, const std::string& category,
                                      std::string_view playerScope, std::string_view timeScope,
                                      std::optional<std::vector<std::string>> playerIDs) {
    host::GKLeaderboard query =
        playerIDs ? host::GKLeaderboard(std::move(*playerIDs)) : host::GKLeaderboard();
    if (count != 0) query.setRange({1, uint64_t(uint32_t(count))});
    if (playerScope.starts_with("global"))
        query.setPlayerScope(host::GKLeaderboardPlayerScopeGlobal);
    else if (playerScope.starts_with("friends"))
        query.setPlayerScope(host::GKLeaderboardPlayerScopeFriendsOnly);
    if (timeScope.starts_with("allTime"))
        query.setTimeScope(host::GKLeaderboardTimeScopeAllTime);
    else if (timeScope.starts_with("week"))
        query.setTimeScope(host::GKLeaderboardTimeScopeWeek);
    else if (timeScope.starts_with("today"))
        query.setTimeScope(host::GKLeaderboardTimeScopeToday);
    query.setCategory(category);
    query.loadScoresWithCompletionHandler(whileAlive([](GameCenterService& self, host::GKScoreList scores,
                                                        host::GKErrorRef error) {
        if (error) return self.m_events->sendStatusEvent("scoresFailed");
        std::vector<std::string> players;
        for (const auto& score : *scores) players.push_back(score->playerID);
        host::GKPlayer_loadPlayersForIdentifiers(
            std::move(players), self.whileAlive([scores](GameCenterService& self, host::GKPlayerList players,
                                                         host::GKErrorRef error) {
                if (error)
                    self.m_events->sendStatusEvent("scoresFailed");
                else
                    self.m_events->sendStatusEventWithData("scoresLoaded", LoadedScores{scores, players});
            }));
    }));
}

void GameCenterService::showAchievementsView() {
    auto controller = std::make_shared<host::GKAchievementViewController>();
    controller->achievementDelegate = weak_from_this();
    presentOverStage(std::move(controller));
}

void GameCenterService::achievementViewControllerDidFinish(host::GKAchievementViewController&) {
    dismissOverStage();
    m_events->sendStatusEvent("achievementsViewFinished");
}

void GameCenterService::requestAchievements() {
    host::GKAchievementDescription::loadAchievementDescriptionsWithCompletionHandler(whileAlive(
        [](GameCenterService& self, host::GKAchievementDescriptionList descriptions, host::GKErrorRef error) {
            if (error)
                self.m_events->sendStatusEvent("achievementsFailed");
            else
                self.m_events->sendStatusEventWithData("achievementsLoaded", descriptions);
        }));
}

void GameCenterService::submitAchievement(const std::string& identifier, float percentComplete) {
    host::GKAchievement::loadAchievementsWithCompletionHandler(
        whileAlive([identifier, percentComplete](
                       GameCenterService& self,
                       std::shared_ptr<const std::vector<std::shared_ptr<host::GKAchievement>>> loaded,
                       host::GKErrorRef error) {
            if (error) return;
            std::shared_ptr<host::GKAchievement> record;
            for (const auto& achievement : *loaded)
                if (achievement->identifier == identifier) record = achievement;
            if (!record) record = host::GKAchievement::initWithIdentifier(identifier);
            if (!record) {
                host::NSLog("%s %s [Line %d] SubmitAchievementsError!", kServiceFile, "submitAchievement",
                            __LINE__);
                return;
            }
            record->percentComplete = double(percentComplete);
            record->reportAchievementWithCompletionHandler(
                self.whileAlive([](GameCenterService& self, host::GKErrorRef error) {
                    self.m_events->sendStatusEvent(error ? "submitAchievementFailed"
                                                         : "submitAchievementSucceeded");
                }));
        }));
}

void GameCenterService::resetAchievements() {
    host::GKAchievement::resetAchievementsWithCompletionHandler(
        whileAlive([](GameCenterService& self, host::GKErrorRef error) {
            self.m_events->sendStatusEvent(error ? "resetAchievementsFailed" : "resetAchievementsSucceeded");
        }));
}

void GameCenterService::requestImage(std::shared_ptr<GameCenterEventSink> achievementEvents,
                                     const std::string& identifier) {
    host::GKAchievementDescription::loadAchievementDescriptionsWithCompletionHandler(
        [achievementEvents, identifier](host::GKAchievementDescriptionList descriptions,
                                        host::GKErrorRef error) {
            if (error) return;
            for (const auto& description : *descriptions) {
                if (description->identifier != identifier) continue;
                description->loadImageWithCompletionHandler(
                    [achievementEvents](host::GKImage image, host::GKErrorRef error) {
                        if (error)
                            achievementEvents->sendStatusEvent("achievementImageFailed");
                        else
                            achievementEvents->sendStatusEventWithData("achievementImageLoaded", image);
                    });
            }
        });
}

void GameCenterService::setupMatchInviteHandler() {
    host::GKMatchmaker::sharedMatchmaker().setInviteHandler(
        whileAlive([](GameCenterService& self, std::shared_ptr<const host::GKInvite> invite,
                      host::GKStringList playersToInvite) {
            std::vector<std::string> identifiers;
            if (invite)
                identifiers.push_back(invite->inviter);
            else if (playersToInvite)
                identifiers = *playersToInvite;
            else
                return;
            host::GKPlayer_loadPlayersForIdentifiers(
                std::move(identifiers),
                self.whileAlive(
                    [invite](GameCenterService& self, host::GKPlayerList players, host::GKErrorRef error) {
                        if (!error)
                            self.m_events->sendStatusEventWithData("matchInviteReceived",
                                                                   ReceivedInvite{invite, players});
                    }));
        }));
}

void GameCenterService::showMatchmakerView(std::vector<std::string> playerIDs, int32_t minPlayers,
                                           int32_t maxPlayers) {
    auto controller =
        std::make_shared<host::GKMatchmakerViewController>(std::shared_ptr<const host::GKMatchRequest>(
            matchRequest(std::move(playerIDs), minPlayers, maxPlayers)));
    controller->matchmakerDelegate = weak_from_this();
    presentOverStage(std::move(controller));
}

bool GameCenterService::takeMatch(const std::shared_ptr<host::GKMatch>& match) {
    match->setDelegate(weak_from_this());
    std::lock_guard<std::mutex> hold(m_lock);
    m_currentMatch = match;
    return match->expectedPlayerCount() == 0;
}

std::shared_ptr<host::GKMatch> GameCenterService::currentMatch() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_currentMatch;
}

bool GameCenterService::hasCurrentMatch() const {
    return currentMatch() != nullptr;
}

void GameCenterService::startMatch(std::vector<std::string> playerIDs, int32_t minPlayers,
                                   int32_t maxPlayers) {
    std::shared_ptr<host::GKMatchRequest> request =
        matchRequest(std::move(playerIDs), minPlayers, maxPlayers);
    if (systemHasAuthenticateHandler())
        request->inviteeResponseHandler =
            whileAlive([](GameCenterService& self, const std::string&, host::GKInviteeResponse response) {
                if (response == host::GKInviteeResponseAccepted)
                    host::GKMatchmaker::sharedMatchmaker().finishMatchmakingForMatch(self.currentMatch());
            });
    host::GKMatchmaker::sharedMatchmaker().findMatchForRequest_withCompletionHandler(
        request,
        whileAlive([](GameCenterService& self, std::shared_ptr<host::GKMatch> match, host::GKErrorRef error) {
            if (error) return self.m_events->sendStatusEvent("matchFailed");
            if (self.takeMatch(match)) self.m_events->sendStatusEvent("matchStarted");
        }));
}

void GameCenterService::addMatchInvite(const std::string& timestamp,
                                       std::shared_ptr<const host::GKInvite> invite) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_matchInvites[timestamp] = std::move(invite);
}

void GameCenterService::acceptMatch(const std::string& timestamp, bool showMatchmakerView) {
    std::shared_ptr<const host::GKInvite> invite;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto found = m_matchInvites.find(timestamp);
        if (found != m_matchInvites.end()) invite = found->second;
    }
    if (!invite) return m_events->sendStatusEvent("matchFailed");
    if (!showMatchmakerView && systemHasAuthenticateHandler()) {
        host::GKMatchmaker::sharedMatchmaker().matchForInvite_completionHandler(
            invite, whileAlive([](GameCenterService& self, std::shared_ptr<host::GKMatch> match,
                                  host::GKErrorRef error) {
                // The player state callbacks follow a match; no event now.
                if (match)
                    self.takeMatch(match);
                else if (error)
                    host::NSLog("%s %s [Line %d] ERROR: From matchForInvite: %s", kServiceFile, "acceptMatch",
                                __LINE__, error->localizedDescription.c_str());
                else
                    host::NSLog("%s %s [Line %d] ERROR: Unexpected return from matchForInvite...",
                                kServiceFile, "acceptMatch", __LINE__);
            }));
        return;
    }
    auto controller = std::make_shared<host::GKMatchmakerViewController>(invite);
    controller->matchmakerDelegate = weak_from_this();
    presentOverStage(std::move(controller));
}

void GameCenterService::requestMatchPlayers() {
    std::shared_ptr<host::GKMatch> match = currentMatch();
    if (!match) return m_events->sendStatusEvent("matchPlayersFailed");
    sendPlayersEvent(match->playerIDs(), "matchPlayersLoaded", "matchPlayersFailed");
}

void GameCenterService::sendMatchData(std::vector<uint8_t> bytes, const std::vector<std::string>& playerIDs) {
    host::NSLog("%s %s [Line %d] %d", kServiceFile, __func__, __LINE__, int(bytes.size()));
    std::shared_ptr<host::GKMatch> match = currentMatch();
    auto data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    bool sent = false;
    if (match && playerIDs.empty())
        sent = match->sendDataToAllPlayers_withDataMode_error(data, host::GKMatchSendDataReliable, nullptr);
    else if (match)
        sent = match->sendData_toPlayers_withDataMode_error(data, playerIDs, host::GKMatchSendDataReliable,
                                                            nullptr);
    m_events->sendStatusEvent(sent ? "sendMatchDataSucceeded" : "sendMatchDataFailed");
}

void GameCenterService::endMatch() {
    std::shared_ptr<host::GKMatch> match;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        match = std::move(m_currentMatch);
    }
    if (match) match->disconnect();
}

bool GameCenterService::needsAudioSessionSetUp() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_voiceChannels.empty();
}

void GameCenterService::startMatchVoiceChannel(const std::string& name) {
    if (needsAudioSessionSetUp()) {
        host::AVAudioSession& appAudioSession = host::AVAudioSession::sharedInstance();
        host::NSError error;
        if (!appAudioSession.setCategory_error(host::AVAudioSessionCategoryPlayAndRecord, &error))
            m_events->sendStatusEvent("matchVoiceFailed");
        if (!appAudioSession.setActive_error(true, &error)) m_events->sendStatusEvent("matchVoiceFailed");
    }
    std::shared_ptr<host::GKVoiceChat> channel;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto found = m_voiceChannels.find(name);
        if (found != m_voiceChannels.end()) channel = found->second;
    }
    if (!channel) {
        std::shared_ptr<host::GKMatch> match = currentMatch();
        // No channel can be made without a match.
        if (!match) return m_events->sendStatusEvent("matchVoiceFailed");
        channel = match->voiceChatWithName(name);
    }
    channel->start();
    std::lock_guard<std::mutex> hold(m_lock);
    m_voiceChannels[name] = channel;
}

std::shared_ptr<host::GKVoiceChat> GameCenterService::storedChannel(const std::string& name) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto found = m_voiceChannels.find(name);
        if (found != m_voiceChannels.end()) return found->second;
    }
    m_events->sendStatusEvent("matchVoiceFailed");
    return nullptr;
}

void GameCenterService::stopMatchVoiceChannel(const std::string& name) {
    if (auto channel = storedChannel(name)) channel->stop();
}

void GameCenterService::enableMicOnMatchVoiceChannel(const std::string& name) {
    if (auto channel = storedChannel(name)) channel->setActive(true);
}

void GameCenterService::disableMicOnMatchVoiceChannel(const std::string& name) {
    if (auto channel = storedChannel(name)) channel->setActive(false);
}

void GameCenterService::matchmakerViewControllerWasCancelled(host::GKMatchmakerViewController&) {
    dismissOverStage();
    m_events->sendStatusEvent("matchCancelled");
}

void GameCenterService::matchmakerViewController_didFailWithError(host::GKMatchmakerViewController&,
                                                                  host::GKErrorRef) {
    dismissOverStage();
    m_events->sendStatusEvent("matchFailed");
}

void GameCenterService::matchmakerViewController_didFindMatch(host::GKMatchmakerViewController&,
                                                              std::shared_ptr<host::GKMatch> match) {
    if (!takeMatch(match)) return;
    dismissOverStage();
    m_events->sendStatusEvent("matchStarted");
}

void GameCenterService::match_didFailWithError(host::GKMatch&, host::GKErrorRef) {
    dismissOverStage();
    m_events->sendStatusEvent("matchFailed");
}

void GameCenterService::match_connectionWithPlayerFailed_withError(host::GKMatch&, const std::string&,
                                                                   host::GKErrorRef) {
    dismissOverStage();
    m_events->sendStatusEvent("matchPlayerDisconnected");
}

void GameCenterService::match_player_didChangeState(host::GKMatch& match, const std::string& playerID,
                                                    host::GKPlayerConnectionState state) {
    if (state == host::GKPlayerStateConnected) {
        if (match.expectedPlayerCount() == 0) {
            dismissOverStage();
            m_events->sendStatusEvent("matchStarted");
        }
        sendPlayersEvent({playerID}, "matchPlayerConnected", std::nullopt);
    } else if (state == host::GKPlayerStateDisconnected) {
        sendPlayersEvent({playerID}, "matchPlayerDisconnected", std::nullopt);
    }
}

void GameCenterService::match_didReceiveData_fromPlayer(host::GKMatch&, host::GKBytes data,
                                                        const std::string&) {
    m_events->sendStatusEventWithData("matchDataReceived", data);
}

}  // namespace game
