#pragma once
// The sampling timer of a game controller's sample cache: a repeating interval timer of
// the player, at the device's sample interval, whose firing takes one cache row while
// the device is enabled. The device forgets the timer when it stops caching (the
// registry drops the cancelled timer); when the registry deletes a timer the device
// still holds (the player closing), the timer tells the device first.

#include "player/globals/IntervalTimer.h"

namespace ios {

class CTGameInputDevice;

class CTTimerMgr final : public coreplayer::IntervalTimer {
public:
    static CTTimerMgr* create(coreplayer::CorePlayer& player, CTGameInputDevice* device, double interval,
                              coreplayer::ScriptPlayer* movie, coreplayer::SecurityContext* securityContext);
    ~CTTimerMgr() override;

    void fire() override;
    // The device no longer holds the timer: it neither samples nor tells it again.
    void forgetDevice() { m_device = nullptr; }

private:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced;

    CTTimerMgr(coreplayer::CorePlayer& player, CTGameInputDevice* device, double interval,
               coreplayer::ScriptPlayer* movie, coreplayer::SecurityContext* securityContext);

    // Not collected: the device is the platform's, and clears this before it goes.
    CTGameInputDevice* m_device;
};

}  // namespace ios
