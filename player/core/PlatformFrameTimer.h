#pragma once
// The platform's repeating timer that drives the player's ticks, as the frame clock
// starts and stops it. The player implements it with its virtual start-timer and
// stop-timer operations; the platform player of this system reports success without
// starting anything, since the application drives its ticks.

#include <cstdint>

namespace coreplayer {

class PlatformFrameTimer {
public:
    virtual ~PlatformFrameTimer() = default;
    // Starts a timer of `period` with `leeway`; false when the platform cannot.
    virtual bool startTimer(int32_t period, int32_t leeway) = 0;
    virtual void stopTimer() = 0;
};

}  // namespace coreplayer
