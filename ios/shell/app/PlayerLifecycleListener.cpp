/*
 * Turns player event codes into changes of a player's activity flags and its running state. The
 * handlers for background, off screen and forced pause, and for their ends, first return if the
 * flag already has the wanted value, then log, set the flag and act on it. The flag must change
 * before a pause or resume rule runs, because the rules read the flags rather than the event. The
 * listener keeps no state of its own, so one object can serve several players.
 */
#include "ios/shell/app/PlayerLifecycleListener.h"

#include <cstdio>

#include "player/core/CorePlayer.h"
#include "player/net/PlayerPauseState.h"

namespace ios {

using coreplayer::CorePlayer;

PlayerLifecycleListener& PlayerLifecycleListener::shared() {
    static PlayerLifecycleListener listener;
    return listener;
}

void PlayerLifecycleListener::onPlayerEvent(CorePlayer& player, int32_t code) {
    // The enum has a fixed underlying type, so any code may be cast to it; a code without a case
    // is ignored.
    switch (Event(code)) {
        case Event::Background:
            return onBackground(player);
        case Event::Foreground:
            return onForeground(player);
        case Event::Offscreen:
            return onOffscreen(player);
        case Event::Onscreen:
            return onOnscreen(player);
        case Event::ForcedPause:
            return onForcedPause(player);
        case Event::ForcedResume:
            return onForcedResume(player);
        case Event::Pause:
            return onPause(player);
        case Event::Resume:
            return onResume(player);
    }
}

void PlayerLifecycleListener::tellActivation(CorePlayer& player, bool active) {
    if (player.active != active) player.setActive(active);
}

void PlayerLifecycleListener::log(CorePlayer& player, const char* message) {
    char line[512];
    // `message` is the format string itself and must hold exactly one %s, for the movie's file
    // name. A line over 511 characters is cut.
    std::snprintf(line, sizeof line, message,
                  coreplayer::PlayerPauseState::rootMovieFileName(player.rootMovieUrl()).c_str());
    player.writeDiagnosticLog(CorePlayer::kLifeEventsLog, line);
}

bool PlayerLifecycleListener::hasRunningActivity(CorePlayer& player) {
    return player.activity.videoCount() > 0 || player.activity.soundCount() > 0;
}

void PlayerLifecycleListener::applyPauseRule(CorePlayer& player) {
    coreplayer::PlayerActivity& activity = player.activity;
    if (activity.isForcedPaused() || activity.isInBackground()) {
        if (player.isPaused()) return;
        // Deactivation is told before the pause, and `applyResumeRule` tells activation before the
        // resume.
        tellActivation(player, false);
        player.pause();
    } else if (activity.isOffscreen() && !hasRunningActivity(player)) {
        player.pause();
    }
}

void PlayerLifecycleListener::applyResumeRule(CorePlayer& player) {
    coreplayer::PlayerActivity& activity = player.activity;
    // Both holds must be gone: a player forced to pause while in the background stays paused on
    // return to the foreground, until the forced resume arrives.
    if (activity.isForcedPaused() || activity.isInBackground() || !player.isPaused()) return;
    tellActivation(player, true);
    player.resume();
}

void PlayerLifecycleListener::onBackground(CorePlayer& player) {
    if (player.activity.isInBackground()) return;
    log(player, "Player in background [%s]\r\n");
    player.activity.setInBackground(true);
    applyPauseRule(player);
    // Runs even when the player was already paused and the rule did nothing.
    player.purgeGraphicsCaches();
}

void PlayerLifecycleListener::onForeground(CorePlayer& player) {
    if (!player.activity.isInBackground()) return;
    log(player, "Player in foreground [%s]\r\n");
    player.activity.setInBackground(false);
    applyResumeRule(player);
}

void PlayerLifecycleListener::onOffscreen(CorePlayer& player) {
    if (player.activity.isOffscreen()) return;
    log(player, "Player offscreen [%s]\r\n");
    player.activity.setOffscreen(true);
    // Only sounds count here; a running video does not prevent the throttling.
    if (player.activity.soundCount() <= 0) player.throttle();
    tellActivation(player, false);
}

void PlayerLifecycleListener::onOnscreen(CorePlayer& player) {
    if (!player.activity.isOffscreen()) return;
    log(player, "Player back onscreen [%s]\r\n");
    player.activity.setOffscreen(false);
    player.unthrottle();
    tellActivation(player, true);
}

// No stage view of this platform shows full screen, so none leaves it first.
void PlayerLifecycleListener::onForcedPause(CorePlayer& player) {
    if (player.activity.isForcedPaused()) return;
    log(player, "Player forced to pause [%s]\r\n");
    player.activity.setForcedPaused(true);
    applyPauseRule(player);
    player.purgeGraphicsCaches();
}

void PlayerLifecycleListener::onForcedResume(CorePlayer& player) {
    if (!player.activity.isForcedPaused()) return;
    log(player, "Player forced to resume [%s]\r\n");
    player.activity.setForcedPaused(false);
    applyResumeRule(player);
}

void PlayerLifecycleListener::onPause(CorePlayer& player) {
    if (player.isPaused()) return;
    log(player, "Player kEventPlayerPause event [%s]\r\n");
    tellActivation(player, false);
    // A plain pause sets no flag, so nothing remembers it: after a pause, a background and a
    // foreground event, the player runs again.
    player.pause();
    player.purgeGraphicsCaches();
}

void PlayerLifecycleListener::onResume(CorePlayer& player) {
    if (!player.isPaused()) return;
    log(player, "Player kEventPlayerResume event [%s] non selective \r\n");
    // The rule may still decline, leaving the player paused while it is forced or in the
    // background.
    applyResumeRule(player);
}

}  // namespace ios
