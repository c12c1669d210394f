#include "api/utils/TimerRecord.h"

#include <new>

#include "api/utils/TimerObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"

namespace coreplayer {

TimerRecord* TimerRecord::create(CorePlayer& player, Quenvar::TimerObject* owner, double delay,
                                 ScriptPlayer* movie, SecurityContext* securityContext) {
    void* memory = player.heap()->alloc(sizeof(TimerRecord), kAllocFlags);
    return ::new (memory) TimerRecord(player, owner, delay, movie, securityContext);
}

TimerRecord::TimerRecord(CorePlayer& player, Quenvar::TimerObject* owner, double delay, ScriptPlayer* movie,
                         SecurityContext* securityContext)
    : IntervalTimer(true, &player, movie, securityContext, delay), owner(owner) {}

TimerRecord::~TimerRecord() {
    if (owner) owner->recordDeleted(this);
    owner = nullptr;
}

// A tick is an outermost script run of its own when the frame does not already hold one,
// so a listener that never returns meets the script timeout.
void TimerRecord::fire() {
    Quenvar::TimerObject* timer = owner;
    if (!timer) return;
    auto* core = dynamic_cast<PlayerAvmCore*>(timer->core());
    if (!core) return timer->fireTick();
    PlayerAvmCore::ScriptRun run(core);
    timer->fireTick();
}

}  // namespace coreplayer
