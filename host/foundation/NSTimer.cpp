#include "host/foundation/NSTimer.h"

#include <algorithm>

namespace host {

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval_repeats_block(double seconds, bool repeats,
                                                                               Block block) {
    auto timer = timerWithTimeInterval_repeats_block(seconds, repeats, std::move(block));
    RunLoop::current()->addTimer(timer, NSDefaultRunLoopMode);
    return timer;
}

std::shared_ptr<NSTimer> NSTimer::timerWithTimeInterval_repeats_block(double seconds, bool repeats,
                                                                      Block block) {
    return std::make_shared<NSTimer>(RunLoop::now() + std::max(seconds, 0.0), seconds, repeats,
                                     std::move(block));
}

// The loop's callback reaches the block through the timer it fires, which is this one.
NSTimer::NSTimer(double fireDate, double seconds, bool repeats, Block block)
    : RunLoopTimer(fireDate, repeats ? std::max(seconds, kMinimumRepeatInterval) : 0,
                   [](RunLoopTimer& fired) {
                       auto& timer = static_cast<NSTimer&>(fired);
                       timer.m_block(timer);
                   }),
      m_repeats(repeats),
      m_block(std::move(block)) {}

void NSTimer::fire() {
    if (!isValid()) return;
    if (!m_repeats) invalidate();
    m_block(*this);
}

}  // namespace host
