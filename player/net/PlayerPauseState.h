#pragma once
// Whether the player is paused and whether it is throttled. The two are independent:
// pause and throttle may overlap, and resuming does not end throttling. A pause always
// runs its steps, even when the player is already paused (so two pauses log twice and
// tell scripts twice); a resume, a throttle and an unthrottle do nothing unless they
// change their flag.
//
// Each operation sets its flag before it tells scripts, and a listener of that
// broadcast may change the state again: a pause or throttle undone inside its own
// broadcast stays undone (the rest of its steps are skipped), and a pause inside a
// resume's broadcast keeps the threads suspended.
//
// Paused, the player's frame timer is stopped, its sound output paused and its threads
// suspended. Throttled, the platform timer runs at `FrameClock::kThrottledTimerPeriod`
// while the clock keeps the movie's own period for the return.

#include <cstdint>
#include <string>
#include <string_view>

namespace coreplayer {

class FrameClock;
class PlatformFrameTimer;

// The states a ThrottleEvent reports to scripts.
enum class ThrottleState { Pause, Resume, Throttle };
std::string_view throttleStateName(ThrottleState state);

// What pausing and resuming ask of the rest of the player.
class PauseHost {
public:
    virtual ~PauseHost() = default;
    // Does nothing while the player has no VM core.
    virtual void broadcastThrottleEvent(ThrottleState state, double frameRate) = 0;
    // Purges the graphics caches and decommits free pages when a low-memory report
    // asked for it.
    virtual void purgePendingCaches() = 0;
    virtual void pauseSound() = 0;
    virtual void resumeSound() = 0;
    virtual void suspendThreads() = 0;
    virtual void resumeThreads() = 0;
    virtual void writeDiagnosticLog(int level, const std::string& line) = 0;
    // The root movie's URL, empty when there is none.
    virtual std::string rootMovieUrl() = 0;
    virtual double rootFrameRate() = 0;
    virtual double rootFrameInterval() = 0;
    virtual bool frameTimerEnabled() = 0;
    // The player's clock in milliseconds.
    virtual int32_t now() = 0;
};

class PlayerPauseState {
public:
    static constexpr int kPauseLogLevel = 2;
    static constexpr double kThrottledFrameRate = 4;

    PlayerPauseState(PauseHost& host, FrameClock& clock, PlatformFrameTimer& timer)
        : m_host(host), m_clock(clock), m_timer(timer) {}

    void pause();
    void resume();
    void throttle();
    void unthrottle();

    bool paused() const { return m_paused; }
    bool throttled() const { return m_throttled; }

    // The root movie URL's text after its last '/', or "Unknown" when it has none.
    static std::string rootMovieFileName(std::string_view url);

private:
    void logWithFileName(const char* message);

    PauseHost& m_host;
    FrameClock& m_clock;
    PlatformFrameTimer& m_timer;
    bool m_paused = false;
    bool m_throttled = false;
};

}  // namespace coreplayer
