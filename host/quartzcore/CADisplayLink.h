#pragma once
// A display link: a target told on the refreshes of the display, through the run loop
// it was added to. The display refreshes at `kRefreshesPerSecond` on the loop's clock
// (`RunLoop::now`): refresh k happens at k / 60 seconds of the clock's monotonic time,
// so on a virtual clock a test sees exactly 60 refreshes per virtual second.
//
// The link tells its target on every `frameInterval`-th refresh, the first one the next
// refresh after it was added; a loop that falls behind skips the refreshes it missed
// and never tells the target twice for one. A paused link tells nothing until it is
// resumed. `timestamp` is the time of the refresh last told. The loop keeps the link
// until it is invalidated, which ends the telling for good. The link, its loop and its
// target share one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/foundation/RunLoop.h"

namespace host {

class CADisplayLink : public std::enable_shared_from_this<CADisplayLink> {
public:
    using Target = std::function<void(CADisplayLink&)>;
    static constexpr int64_t kRefreshesPerSecond = 60;

    static std::shared_ptr<CADisplayLink> displayLinkWithTarget_selector(Target target);
    explicit CADisplayLink(Target target) : m_target(std::move(target)) {}

    // Once per link; a second add, or an add after `invalidate`, does nothing.
    void addToRunLoop_forMode(RunLoop* loop, const std::string& mode);
    void invalidate();
    bool isValid() const { return m_valid; }

    int64_t frameInterval() const { return m_frameInterval; }
    // Values below 1 are ignored.
    void setFrameInterval(int64_t interval);
    // 0 asks for the display's own rate; other rates tell the target on the refreshes
    // nearest to it (frame interval 60 / rate, rounded, at least 1).
    void setPreferredFramesPerSecond(int64_t framesPerSecond);
    int64_t preferredFramesPerSecond() const { return m_preferredFramesPerSecond; }
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused) { m_paused = paused; }

    // The refresh last told, in seconds of the clock; 0 before the first.
    double timestamp() const { return m_timestamp; }
    // The time between two refreshes.
    double duration() const { return 1.0 / kRefreshesPerSecond; }

private:
    void refresh(RunLoopTimer& timer);

    Target m_target;
    std::shared_ptr<RunLoopTimer> m_timer;
    int64_t m_frameInterval = 1;
    int64_t m_preferredFramesPerSecond = 0;
    double m_timestamp = 0;
    bool m_paused = false;
    bool m_valid = true;
};

}  // namespace host
