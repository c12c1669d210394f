#pragma once
// What the player makes of the state of the application and the process: the life-cycle
// flags the platform player sets, and the activity counts of running video decoders and
// playing sounds with the throttling and frame-timer restarts they drive.
//
// The player `isLifecycleSuspended` while any life-cycle flag is set (off screen, in the
// background, forced to pause). A suspended player runs throttled once its last sound
// ends, and every player leaves the throttle when a sound begins; the count is tested
// before an end lowers it. An activity count never goes below 0 (`kNoActivity`), and an
// end that leaves it below 1 reports the level 0. The counts change under the activity
// lock, from the media code's threads, and the hint the process reports follows each
// change under the same lock.
//
// Video restarts the frame timer only for a movie slower than `kFastestUnadjustedInterval`
// milliseconds per frame; `videoTimerAdjusted` records the restart, so that the end of
// the last video restarts the timer once more. A frame interval that is not a number
// counts as 0 there (no restart), a larger one than an int32 holds as its largest value.
//
// Throttling and its end go through the host, which broadcasts and changes the timer;
// whatever a listener of that broadcast changes stays changed: the activity operations
// do not look at the throttle again after the host's call.

#include <atomic>
#include <cstdint>

#include "base/threads/PlatformCriticalSection.h"

namespace coreplayer {

// The life-cycle flags, as bits of one word.
enum class LifecycleFlag : uint32_t { Offscreen = 1, Background = 2, ForcedPause = 4 };

// The levels an activity reports with the process's activity hint.
enum class ActivityKind : int32_t { Video = 1, Sound = 2 };

// What the activity operations ask of the player.
class ActivityHost {
public:
    virtual ~ActivityHost() = default;
    virtual bool isThrottled() = 0;
    virtual void throttle() = 0;
    virtual void unthrottle() = 0;
    // The root movie's milliseconds per frame.
    virtual double rootFrameInterval() = 0;
    // Stops the platform timer when it runs and starts the frame timer again.
    virtual void restartFrameTimer() = 0;
    // The level of the activity that changed (0 once it ended), for the process's hint.
    virtual void reportActivity(int32_t level) = 0;
};

class PlayerActivity {
public:
    static constexpr int32_t kNoActivity = 0;
    static constexpr int32_t kFastestUnadjustedInterval = 21;

    // The counts are the player's, which the process-wide state reads for its hint.
    PlayerActivity(ActivityHost& host, std::atomic<int32_t>& videoCount, std::atomic<int32_t>& soundCount);
    ~PlayerActivity();
    PlayerActivity(const PlayerActivity&) = delete;
    PlayerActivity& operator=(const PlayerActivity&) = delete;

    bool isOffscreen() const { return hasFlag(LifecycleFlag::Offscreen); }
    bool isInBackground() const { return hasFlag(LifecycleFlag::Background); }
    bool isForcedPaused() const { return hasFlag(LifecycleFlag::ForcedPause); }
    void setOffscreen(bool on) { setFlag(LifecycleFlag::Offscreen, on); }
    void setInBackground(bool on) { setFlag(LifecycleFlag::Background, on); }
    void setForcedPaused(bool on) { setFlag(LifecycleFlag::ForcedPause, on); }
    bool isLifecycleSuspended() const { return m_lifecycleFlags != 0; }

    // A video decoder starts (`begin`) or stops.
    void setVideoActive(bool begin);
    // A sound starts (`begin`) or stops.
    void setSoundActive(bool begin);

    int32_t videoCount() const { return m_videoCount.load(std::memory_order_relaxed); }
    int32_t soundCount() const { return m_soundCount.load(std::memory_order_relaxed); }
    bool videoTimerAdjusted() const { return m_videoTimerAdjusted; }

private:
    bool hasFlag(LifecycleFlag flag) const { return (m_lifecycleFlags & uint32_t(flag)) != 0; }
    void setFlag(LifecycleFlag flag, bool on);
    // Counts one activity of `kind` up or down and reports it; answers the new count.
    int32_t changeActivityCount(bool begin, std::atomic<int32_t>& count, ActivityKind kind);
    // Whether the movie is slow enough for video to restart the frame timer.
    bool videoAdjustsTimer();

    ActivityHost& m_host;
    std::atomic<int32_t>& m_videoCount;
    std::atomic<int32_t>& m_soundCount;
    Zunder::PlatformCriticalSection m_activityLock;
    uint32_t m_lifecycleFlags = 0;
    bool m_videoTimerAdjusted = false;
};

}  // namespace coreplayer
