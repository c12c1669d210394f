#pragma once
// How a player answers the platform's life-cycle events, heard as player events: the
// application going to the background (5) and coming back (6), the player going off
// screen (7, the application will resign active) and coming back on screen (8, it did
// become active), a forced pause (10) and its end (11), and a plain pause (12) and
// resume (13). One listener serves every platform player of the process: each adds it
// when it is made and removes it when it goes.
//
// The pause rule: a player that is forced to pause or in the background is told it is
// inactive and paused, unless it already is paused; one that is only off screen pauses
// unless a video or a sound is running; otherwise nothing. The resume rule: nothing while
// forced or in the background; a paused player is told it is active and resumed, on
// screen and off screen alike. Off screen, a player without a sound playing runs
// throttled; one with a sound playing is only told it is inactive.
//
// A player is told of its activation only when it changes (`tellActivation`), so scripts
// hear one "activate" or "deactivate" per change however many events ask for it. Each
// handled event writes its line to the player's life-events log with the root movie's
// file name; an event that changes nothing (a second background, a resume of a running
// player) writes none.

#include <cstdint>

#include "player/script/PlayerEventListeners.h"

namespace coreplayer {
class CorePlayer;
}

namespace ios {

class PlayerLifecycleListener final : public coreplayer::PlayerEventListener {
public:
    // The player events it answers.
    enum class Event : int32_t {
        Background = 5,
        Foreground = 6,
        Offscreen = int32_t(coreplayer::PlayerEventCode::WillResignActive),
        Onscreen = int32_t(coreplayer::PlayerEventCode::DidBecomeActive),
        ForcedPause = 10,
        ForcedResume = 11,
        Pause = 12,
        Resume = 13,
    };

    static PlayerLifecycleListener& shared();

    void onPlayerEvent(coreplayer::CorePlayer& player, int32_t code) override;

    void onBackground(coreplayer::CorePlayer& player);
    void onForeground(coreplayer::CorePlayer& player);
    void onOffscreen(coreplayer::CorePlayer& player);
    void onOnscreen(coreplayer::CorePlayer& player);
    void onForcedPause(coreplayer::CorePlayer& player);
    void onForcedResume(coreplayer::CorePlayer& player);
    void onPause(coreplayer::CorePlayer& player);
    void onResume(coreplayer::CorePlayer& player);

    // Broadcasts "activate" or "deactivate" when the player's activation changes.
    static void tellActivation(coreplayer::CorePlayer& player, bool active);

private:
    static void applyPauseRule(coreplayer::CorePlayer& player);
    static void applyResumeRule(coreplayer::CorePlayer& player);
    static bool hasRunningActivity(coreplayer::CorePlayer& player);
    static void log(coreplayer::CorePlayer& player, const char* message);
};

}  // namespace ios
