#include "api/utils/TimerRecord.h"

#include <new>

#include "api/utils/TimerObject.h"
#include "player/CorePlayer.h"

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

void TimerRecord::fire() {
    if (Quenvar::TimerObject* timer = owner) timer->fireTick();
}

}  // namespace coreplayer
