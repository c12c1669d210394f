/*
 * Carries out pausing and throttling as ordered steps over the host, the frame clock and the
 * platform timer. Pausing and resuming both deal with the threads last, after the timer, the sound
 * and the log.
 */
#include "player/net/PlayerPauseState.h"

#include "player/core/FrameClock.h"

namespace coreplayer {

std::string_view throttleStateName(ThrottleState state) {
    switch (state) {
        case ThrottleState::Pause:
            return "pause";
        case ThrottleState::Resume:
            return "resume";
        case ThrottleState::Throttle:
            return "throttle";
    }
    return {};
}

std::string PlayerPauseState::rootMovieFileName(std::string_view url) {
    // "a/b.swf" gives "b.swf", and a URL ending in '/' gives an empty name. A query stays in the
    // result.
    const size_t slash = url.rfind('/');
    if (slash == std::string_view::npos) return "Unknown";
    return std::string(url.substr(slash + 1));
}

void PlayerPauseState::logWithFileName(const char* message) {
    m_host.writeDiagnosticLog(
        kPauseLogLevel, std::string(message) + " [" + rootMovieFileName(m_host.rootMovieUrl()) + "]\r\n");
}

void PlayerPauseState::pause() {
    m_paused = true;
    m_host.broadcastThrottleEvent(ThrottleState::Pause, 0);
    if (!m_paused) return;
    m_host.purgePendingCaches();
    m_host.pauseSound();
    m_clock.stopFrameTimer(m_timer);
    logWithFileName("Player paused");
    m_host.suspendThreads();
}

void PlayerPauseState::resume() {
    if (!m_paused) return;
    m_paused = false;
    // The timer and sound restart before the broadcast, so a listener that pauses again stops them
    // for good.
    m_clock.startFrameTimer(m_timer, m_host.frameTimerEnabled(), m_host.rootFrameInterval(), m_host.now());
    m_host.resumeSound();
    logWithFileName("Player resumed");
    m_host.broadcastThrottleEvent(ThrottleState::Resume, m_host.rootFrameRate());
    if (!m_paused) m_host.resumeThreads();
}

void PlayerPauseState::throttle() {
    if (m_throttled) return;
    m_throttled = true;
    m_host.broadcastThrottleEvent(ThrottleState::Throttle, kThrottledFrameRate);
    if (m_throttled) m_clock.restartPlatformTimer(m_timer, FrameClock::kThrottledTimerPeriod);
}

void PlayerPauseState::unthrottle() {
    if (!m_throttled) return;
    m_throttled = false;
    // The normal period is restored before the broadcast, so a listener that throttles again has
    // the last word on the timer.
    m_clock.restartPlatformTimer(m_timer, m_clock.timerPeriod());
    m_host.broadcastThrottleEvent(ThrottleState::Resume, m_host.rootFrameRate());
}

}  // namespace coreplayer
