#include "player/globals/IntervalTimer.h"

#include <cassert>
#include <cmath>

#include "player/core/CorePlayer.h"
#include "player/globals/IntervalMgr.h"

namespace coreplayer {

namespace {

// From this version on, no timer fires in the tick it was registered in; before it,
// interval-0 timers may.
constexpr int kFirstVersionWithoutSameTickFiring = 13;

}  // namespace

IntervalTimer::IntervalTimer(bool repeat, CorePlayer* player, ScriptPlayer* owner,
                             SecurityContext* securityContext, double interval)
    : interval(interval),
      player(player),
      ownerKey(ownerKeyOf(owner)),
      repeat(repeat),
      securityContext(securityContext) {
    computeTickPattern();
    schedule();
}

bool IntervalTimer::limitsFrameRate() const {
    return player->limitFramerate;
}

double IntervalTimer::rootFrameInterval() const {
    return player->rootFramePeriod();
}

double IntervalTimer::effectiveInterval() const {
    return limitsFrameRate() && interval < kTickInterval ? kTickInterval : interval;
}

// Of 32 consecutive 60 Hz ticks, those in which an interval that has run out fires:
// every tick for one tick's interval, every second for two, five of six for 20 ms.
void IntervalTimer::computeTickPattern() {
    const double effective = effectiveInterval();
    double remaining = effective;
    for (uint8_t& firesInTick : tickPattern) {
        remaining -= kTickInterval;
        firesInTick = remaining <= 0;
        if (firesInTick) remaining += effective;
    }
}

double IntervalTimer::nextFireTime() const {
    if (!limitsFrameRate()) return baseTime + interval;
    const double flooredInterval = std::max(interval, kTickInterval);
    return flooredInterval < rootFrameInterval() ? alignedFireTime : baseTime + flooredInterval;
}

// A timer more than two effective intervals off its grid is re-phased onto the first
// point of that grid after now. An effective interval of 0 or below has no grid (its
// remainder would be NaN): it counts from now and is due at every pass.
void IntervalTimer::schedule() {
    const double now = player->getTimer();
    const double effective = effectiveInterval();
    if (!scheduled || isDueAtEveryPass()) {
        baseTime = now;
    } else {
        const double previous = nextFireTime();
        baseTime = previous;
        if (now > previous + 2 * effective || now < previous - 2 * effective) {
            double offset = std::fmod(previous - now, effective);
            if (offset < 0) offset += effective;
            baseTime = now + offset;
        }
    }
    if (isFast(rootFrameInterval())) alignOnTick();
    scheduled = true;
}

void IntervalTimer::alignOnTick() {
    const int64_t firstTick = int64_t((baseTime + 1.0) * kTicksPerMillisecond) + 1;
    int64_t tick = firstTick + kTickPatternLength;
    for (int64_t k = 0; k < kTickPatternLength; ++k) {
        const int64_t index = (firstTick + k) % kTickPatternLength;
        assert(index >= 0);
        if (tickPattern[size_t(index)]) {
            tick = firstTick + k;
            break;
        }
    }
    const double nextFrameTime = player->frameClock.nextFrameTime();
    alignedToFrame = int64_t(nextFrameTime * kTicksPerMillisecond) == tick;
    alignedFireTime = alignedToFrame ? nextFrameTime : double(tick) * kTickInterval;
}

bool IntervalTimer::skipsTheTickItWasCreatedIn(const IntervalMgr& registry) const {
    if (createdTick != registry.tick()) return false;
    return player->getEffectiveSwfVersion() >= kFirstVersionWithoutSameTickFiring || interval != 0;
}

// The fast pass leaves timers slower than the frame to the frame pass; one exactly as
// fast as the frame fires in either.
void IntervalTimer::fireIfDue(IntervalMgr& registry, FiringPass pass) {
    if (cancelled) return;
    if (pass == FiringPass::Fast && effectiveInterval() > rootFrameInterval()) return;
    prepare();
    if (cancelled) return;
    if (player->getTimer() < std::floor(nextFireTime())) return;
    if (skipsTheTickItWasCreatedIn(registry)) return;
    schedule();
    fire();
}

}  // namespace coreplayer
