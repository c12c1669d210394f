#pragma once
// A player's registry of running timers. Ids start at 1 and rise by 1 for every
// registered timer of any kind; an id is never given twice, not even after `clear`.
//
// The registry visits its timers in table order: by bucket (the id modulo the bucket
// count, 127 at first and doubled whenever the registry becomes half full), each
// bucket from its newest timer. `m_timers` is kept in that order.
//
// A pass is `firing` while it runs, and a pass started from inside a timer's callback
// returns at once. While a pass is `iterating`, removal waits: clearing, cancelling
// and owner removal only flag timers, and the sweep after the pass removes them; a
// timer registered during a pass takes its place in table order and is visited when
// the pass gets there, and growth of the bucket count waits for the pass to end.
//
// `tick` rises once per pass that ran; a timer remembers the tick it was registered
// in. `fastTimerCount` counts the timers that are fast for `fastCountFrameInterval`,
// and is counted again when the frame interval changed; the fast pass does nothing
// while it is 0.

#include <cstdint>

#include "base/memory/GCRoot.h"
#include "base/vmpi/VMList.h"
#include "player/globals/IntervalTimer.h"

namespace coreplayer {

class CorePlayer;
class ScriptPlayer;
struct SecurityContext;

class IntervalMgr final : public Zunder::GCRoot {
public:
    static constexpr uint32_t kInitialBucketCount = 127;

    explicit IntervalMgr(CorePlayer& player);
    ~IntervalMgr() override;

    // Registers the timer under the next id; false (and id 0) when that id is taken.
    bool addTimer(IntervalTimer* timer, double& id);
    // Cancels the live timer of that id; false when there is none.
    bool cancelTimer(int32_t id);
    // Whether `caller` may not clear the live timer of that id: the timer keeps the
    // context of the content that made it, and the caller may not access it.
    bool isClearDenied(int32_t id, const SecurityContext* caller) const;
    // Cancels every timer of the movie, telling each first.
    void cancelTimersOf(const ScriptPlayer* movie);
    // Between frames: fires the due timers that are fast or as fast as the frame.
    void fireFastTimers();
    // Once in every played frame: fires every due timer, then sweeps.
    void fireDueTimers();
    // Removes every timer (only cancels them while a pass visits the table).
    void clear();

    // The live timer of that id, or null.
    IntervalTimer* find(int32_t id) const;
    uint32_t timerCount() const { return m_timers.length(); }
    int32_t fastTimerCount() const { return m_fastTimerCount; }
    uint32_t tick() const { return m_tick; }

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        m_timers.gcTrace(gc);
        return false;
    }

private:
    // Brackets a pass: sets `firing`, `iterating` and the player's resource-stop
    // suppression, and undoes them in reverse.
    class PassScope;

    uint32_t bucketOf(int32_t id) const { return uint32_t(id) % m_bucketCount; }
    uint32_t tableIndexFor(uint32_t bucket) const;
    uint32_t indexOfId(int32_t id) const;
    void growWhenHalfFull();
    void visitInTableOrder(IntervalTimer::FiringPass pass);
    void recountFastTimersWhenTheFrameIntervalChanged();
    void sweepCancelled();
    void forgetFastTimer(const IntervalTimer* timer);
    double frameInterval() const;

    CorePlayer& m_player;
    Zunder::GCList<IntervalTimer> m_timers;
    // gcTrace names m_timers.
    // The timer id of each entry of m_timers, same order.
    Zunder::DataList<int32_t> m_ids;
    uint32_t m_bucketCount = kInitialBucketCount;
    double m_nextId = 1.0;
    int32_t m_fastTimerCount = 0;
    double m_fastCountFrameInterval = 0;
    uint32_t m_tick = 0;
    uint32_t m_cursor = 0;  // the entry a pass visits next
    bool m_iterating = false;
    bool m_firing = false;
};

}  // namespace coreplayer
