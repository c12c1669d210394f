#include "host/quartzcore/CADisplayLink.h"

#include <algorithm>
#include <cmath>

#include "base/vmpi/ClockSource.h"

namespace host {

namespace {

constexpr uint64_t kNanosPerSecond = 1'000'000'000;

// Refresh k is at the first nanosecond at or after k / 60 s, so the refresh at or before
// a reading is the reading times 60 divided down.
uint64_t refreshAtOrBefore(uint64_t nanos) {
    return nanos * CADisplayLink::kRefreshesPerSecond / kNanosPerSecond;
}

uint64_t nanosOfRefresh(uint64_t refresh) {
    return (refresh * kNanosPerSecond + CADisplayLink::kRefreshesPerSecond - 1) /
           CADisplayLink::kRefreshesPerSecond;
}

double secondsOf(uint64_t nanos) {
    return double(nanos) / double(kNanosPerSecond);
}

}  // namespace

std::shared_ptr<CADisplayLink> CADisplayLink::displayLinkWithTarget_selector(Target target) {
    return std::make_shared<CADisplayLink>(std::move(target));
}

// The timer's callback holds the link, so the loop keeps it until `invalidate` lets the
// timer go.
void CADisplayLink::addToRunLoop_forMode(RunLoop* loop, const std::string& mode) {
    if (!loop || m_timer || !m_valid) return;
    const uint64_t next = refreshAtOrBefore(Zunder::clockSource().monotonicNanos()) + 1;
    m_timer = std::make_shared<RunLoopTimer>(
        secondsOf(nanosOfRefresh(next)), duration(),
        [self = shared_from_this()](RunLoopTimer& timer) { self->refresh(timer); });
    loop->addTimer(m_timer, mode);
}

void CADisplayLink::invalidate() {
    m_valid = false;
    if (!m_timer) return;
    m_timer->invalidate();
    m_timer.reset();
}

void CADisplayLink::setFrameInterval(int64_t interval) {
    if (interval >= 1) m_frameInterval = interval;
}

void CADisplayLink::setPreferredFramesPerSecond(int64_t framesPerSecond) {
    if (framesPerSecond < 0) return;
    m_preferredFramesPerSecond = framesPerSecond;
    m_frameInterval =
        framesPerSecond == 0
            ? 1
            : std::max<int64_t>(1, std::llround(double(kRefreshesPerSecond) / double(framesPerSecond)));
}

// Re-arms the timer for the refresh one frame interval after the current one, so the
// refreshes a late loop missed are skipped rather than told in a burst.
void CADisplayLink::refresh(RunLoopTimer& timer) {
    const uint64_t current = refreshAtOrBefore(Zunder::clockSource().monotonicNanos());
    timer.setFireDate(secondsOf(nanosOfRefresh(current + uint64_t(m_frameInterval))));
    if (m_paused || !m_valid) return;
    m_timestamp = secondsOf(nanosOfRefresh(current));
    std::shared_ptr<CADisplayLink> keep = shared_from_this();
    m_target(*this);
}

}  // namespace host
