#pragma once
// The interval-timer record of a running Timer. Its `owner` is the Timer it fires and
// holds a counted reference on it, so the registry keeps an unreferenced running Timer
// alive; the Timer drops that reference when it stops. The registry deletes the record
// after it was cancelled (by `stop` or by the unload of the movie that started it), and
// the deletion tells a Timer still attached that it no longer runs.

#include "base/memory/GCMember.h"
#include "player/globals/IntervalTimer.h"

namespace Quenvar {
class TimerObject;
}

namespace coreplayer {

class TimerRecord final : public IntervalTimer {
public:
    static TimerRecord* create(CorePlayer& player, Quenvar::TimerObject* owner, double delay,
                               ScriptPlayer* movie, SecurityContext* securityContext);
    ~TimerRecord() override;

    void fire() override;
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(owner);
        return false;
    }

    Zunder::RCMember<Quenvar::TimerObject> owner;
    // gcTrace names owner.

private:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced;

    TimerRecord(CorePlayer& player, Quenvar::TimerObject* owner, double delay, ScriptPlayer* movie,
                SecurityContext* securityContext);
};

}  // namespace coreplayer
