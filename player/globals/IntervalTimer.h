#pragma once
// One running timer of a player: the record the registry (`IntervalMgr`) keeps, whose
// subclass decides what firing does. A timer fires on a fixed-rate grid: each firing
// counts its next interval from the time it was due (`baseTime`), not from when it ran,
// so late firings never accumulate drift. When the player's clock has moved more than
// two effective intervals away from that grid (a pause, a suspended application), the
// timer is re-phased onto the first point of its old grid after now, so it fires once
// and not once for every interval it missed.
//
// The effective interval is the interval as given, raised to one 60 Hz tick
// (`kTickInterval`) while the player limits its frame rate. A timer whose effective
// interval is below the root movie's frame interval `isFast`: while the frame rate is
// limited it fires on the 60 Hz tick its `tickPattern` says (the tick at the player's
// next frame time is that frame's time), and it is fired between frames too. An
// effective interval of 0 or below has no grid: such a timer `isDueAtEveryPass`.
//
// A timer is cancelled by clearing, by a one-shot firing, by its owner's removal or
// when its target is gone; a cancelled timer never fires again and waits in the
// registry for the next sweep.

#include <array>
#include <cstdint>

#include "base/memory/GCObject.h"

namespace coreplayer {

class CorePlayer;
class IntervalMgr;
class ScriptPlayer;
struct SecurityContext;

class IntervalTimer : public Zunder::GCTraceableObject {
public:
    static constexpr double kTickInterval = 16.666666666666668;  // one 60 Hz tick in milliseconds
    static constexpr int kTickPatternLength = 32;
    // The pass a firing belongs to: the fast pass between frames or the frame pass.
    enum class FiringPass { Frame = 0, Fast = 1 };

    ~IntervalTimer() override = default;
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    virtual void fire() = 0;
    // Runs before a due check; may cancel the timer.
    virtual void prepare() {}
    // Continues a firing the debugger deferred.
    virtual void resume() {}
    // Told when the owning movie goes, just before the timer is cancelled.
    virtual void ownerRemoved() {}

    // The security context is the player's table's, not collected.
    bool gcTrace(Zunder::GC* /*gc*/, size_t /*cursor*/) override { return false; }

    double effectiveInterval() const;
    bool isDueAtEveryPass() const { return effectiveInterval() <= 0; }
    bool isFast(double frameInterval) const { return effectiveInterval() < frameInterval; }
    double nextFireTime() const;
    // Moves `baseTime` on to the time the next interval counts from (see the top).
    void schedule();
    // Fires the timer when it is live, due and was not created in the registry's
    // current tick (interval-0 timers of content up to version 12 excepted).
    void fireIfDue(IntervalMgr& registry, FiringPass pass);
    bool isOwnedBy(const ScriptPlayer* movie) const { return ownerKey == ownerKeyOf(movie); }
    // A movie's key: its address with the top bit flipped, so no collector mistakes
    // the key for a reference that keeps the movie alive.
    static uint64_t ownerKeyOf(const ScriptPlayer* movie) {
        return uint64_t(reinterpret_cast<uintptr_t>(movie)) ^ kOwnerKeyBit;
    }

    double interval;
    CorePlayer* player;
    uint64_t ownerKey;
    double baseTime = 0;
    bool cancelled = false;
    bool repeat;
    SecurityContext* securityContext;
    uint32_t createdTick = 0;
    std::array<uint8_t, kTickPatternLength> tickPattern{};
    double alignedFireTime = 0;
    bool alignedToFrame = false;
    bool scheduled = false;

protected:
    // Schedules the timer from the player's clock.
    IntervalTimer(bool repeat, CorePlayer* player, ScriptPlayer* owner, SecurityContext* securityContext,
                  double interval);

private:
    static constexpr uint64_t kOwnerKeyBit = 0x8000000000000000u;
    static constexpr double kTicksPerMillisecond = 0.06;

    void computeTickPattern();
    bool limitsFrameRate() const;
    double rootFrameInterval() const;
    // The first 60 Hz tick after `baseTime` that the tick pattern fires in.
    void alignOnTick();
    bool skipsTheTickItWasCreatedIn(const IntervalMgr& registry) const;
};

}  // namespace coreplayer
