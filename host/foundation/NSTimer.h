#pragma once
// A timer of the run loop with the framework's face: made with an interval and whether
// it repeats, its block told the timer at each fire. A scheduled timer is added to the
// current thread's loop in the default mode; one made otherwise waits for `addTimer`.
// The first fire is one interval after the making, on the clock of the loop
// (`RunLoop::now`). A repeating interval of 0 or below is taken as
// `kMinimumRepeatInterval`, so a repeating timer never fires twice in one instant.

#include <functional>
#include <memory>

#include "host/foundation/RunLoop.h"

namespace host {

class NSTimer : public RunLoopTimer {
public:
    using Block = std::function<void(NSTimer&)>;
    static constexpr double kMinimumRepeatInterval = 0.0001;

    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval_repeats_block(double seconds, bool repeats,
                                                                                 Block block);
    static std::shared_ptr<NSTimer> timerWithTimeInterval_repeats_block(double seconds, bool repeats,
                                                                        Block block);

    NSTimer(double fireDate, double seconds, bool repeats, Block block);

    // Runs the block now, outside the schedule: a repeating timer keeps its next fire
    // date, one that does not repeat is invalidated. Nothing for an invalid timer.
    void fire();
    // The repeat interval; 0 for a timer that does not repeat.
    double timeInterval() const { return m_repeats ? interval() : 0; }
    bool repeats() const { return m_repeats; }

private:
    bool m_repeats;
    Block m_block;
};

}  // namespace host
