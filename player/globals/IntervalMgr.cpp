/*
 * Keeps timers and their ids in two parallel lists, sorted by bucket, and walks them in a frame
 * pass and a fast pass. Cancelling only sets a flag, which lookups and firing respect;
 * sweepCancelled later removes and deletes the flagged timers, but not while a pass is visiting.
 * Registering during a pass may instead shift the shared cursor. The tick counter, raised before
 * the visit in the frame pass but after it in the fast pass, helps decide whether a new timer may
 * fire.
 */
#include "player/globals/IntervalMgr.h"

#include <algorithm>

#include "net/security/AccessDecisions.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

// Both passes return early while m_firing is set, so two scopes never overlap and the destructor
// can write plain false to m_firing and the suppression flag.
class IntervalMgr::PassScope {
public:
    explicit PassScope(IntervalMgr& registry) : m_registry(registry), m_wasIterating(registry.m_iterating) {
        m_registry.m_firing = true;
        m_registry.m_player.resourceStopSuppressed = true;
        m_registry.m_iterating = true;
    }
    ~PassScope() {
        m_registry.m_iterating = m_wasIterating;
        m_registry.m_firing = false;
        m_registry.m_player.resourceStopSuppressed = false;
    }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

private:
    IntervalMgr& m_registry;
    bool m_wasIterating;
};

IntervalMgr::IntervalMgr(CorePlayer& player)
    : Zunder::GCRoot(player.heap(), this, sizeof(*this), false, true),
      m_player(player),
      m_timers(player.heap()),
      m_ids(player.heap()) {}

IntervalMgr::~IntervalMgr() {
    clear();
}

double IntervalMgr::frameInterval() const {
    return m_player.rootFramePeriod();
}

// The first entry of the bucket, or of the first bucket after it: where a new timer
// of that bucket goes, in front of the bucket's older timers.
uint32_t IntervalMgr::tableIndexFor(uint32_t bucket) const {
    uint32_t index = 0;
    while (index < m_ids.length() && bucketOf(m_ids.get(index)) < bucket) ++index;
    // With 127 buckets, id 128 shares bucket 1 with id 1 and lands in front of it; id 127 is in
    // bucket 0 and precedes both.
    return index;
}

void IntervalMgr::growWhenHalfFull() {
    // The first growth comes at 63 timers (127 / 2 in integers) and makes 254 buckets. It waits
    // during a visit, because re-sorting could move entries across m_cursor, so that the pass
    // skips some or repeats others.
    if (m_iterating || m_timers.length() < m_bucketCount / 2) return;
    m_bucketCount *= 2;
    // Re-sorts both lists into the new table order by insertion: few timers live at once.
    for (uint32_t i = 1; i < m_ids.length(); ++i) {
        const int32_t id = m_ids.get(i);
        IntervalTimer* timer = m_timers.get(i);
        uint32_t j = i;
        for (; j > 0; --j) {
            const int32_t before = m_ids.get(j - 1);
            const bool inOrder =
                bucketOf(before) < bucketOf(id) || (bucketOf(before) == bucketOf(id) && before > id);
            if (inOrder) break;
            m_ids.set(j, before);
            m_timers.set(j, m_timers.get(j - 1));
        }
        m_ids.set(j, id);
        m_timers.set(j, timer);
    }
}

bool IntervalMgr::addTimer(IntervalTimer* timer, double& id) {
    timer->createdTick = m_tick;
    id = 0;
    const int32_t key = int32_t(m_nextId);
    // The search also finds cancelled timers that await the sweep. On false nothing was listed, so
    // no sweep will delete this timer.
    if (indexOfId(key) != Zunder::kListNotFound) return false;
    const uint32_t index = tableIndexFor(bucketOf(key));
    m_timers.insert(index, timer);
    m_ids.insert(index, key);
    // Inserting at 1 with the cursor at 3 pushes the next unvisited entry to 4; without this step
    // the timer visited last would be visited again.
    if (m_iterating && index < m_cursor) ++m_cursor;
    id = m_nextId;
    m_nextId += 1.0;
    if (timer->isFast(frameInterval())) {
        ++m_fastTimerCount;
        // Adding to a count taken for another frame interval would mix the two; 0 makes the next
        // fast pass recount.
        if (m_fastCountFrameInterval != frameInterval()) m_fastCountFrameInterval = 0;
    }
    growWhenHalfFull();
    return true;
}

uint32_t IntervalMgr::indexOfId(int32_t id) const {
    for (uint32_t i = 0; i < m_ids.length(); ++i)
        if (m_ids.get(i) == id) return i;
    return Zunder::kListNotFound;
}

IntervalTimer* IntervalMgr::find(int32_t id) const {
    const uint32_t index = indexOfId(id);
    if (index == Zunder::kListNotFound || m_timers.get(index)->cancelled) return nullptr;
    return m_timers.get(index);
}

bool IntervalMgr::cancelTimer(int32_t id) {
    IntervalTimer* timer = find(id);
    if (!timer) return false;
    timer->cancelled = true;
    return true;
}

// An unknown id or a timer without a security context is not denied, so false does not prove that
// the timer exists.
bool IntervalMgr::isClearDenied(int32_t id, const SecurityContext* caller) const {
    const IntervalTimer* timer = find(id);
    return timer && timer->securityContext && !net::canAccess(caller, timer->securityContext);
}

void IntervalMgr::cancelTimersOf(const ScriptPlayer* movie) {
    for (uint32_t i = 0; i < m_timers.length(); ++i) {
        IntervalTimer* timer = m_timers.get(i);
        if (timer->cancelled || !timer->isOwnedBy(movie)) continue;
        timer->ownerRemoved();
        timer->cancelled = true;
    }
    if (!m_iterating) sweepCancelled();
}

void IntervalMgr::clear() {
    for (uint32_t i = 0; i < m_timers.length(); ++i) m_timers.get(i)->cancelled = true;
    if (m_iterating) return;
    sweepCancelled();
    m_fastTimerCount = 0;
}

void IntervalMgr::recountFastTimersWhenTheFrameIntervalChanged() {
    if (m_fastCountFrameInterval == frameInterval()) return;
    // Cancelled timers still listed are counted too, since forgetFastTimer subtracts them when
    // they are swept.
    m_fastTimerCount = 0;
    for (uint32_t i = 0; i < m_timers.length(); ++i)
        if (m_timers.get(i)->isFast(frameInterval())) ++m_fastTimerCount;
    m_fastCountFrameInterval = frameInterval();
}

// Timers registered during the visit land before or after the cursor by table order;
// the cursor keeps pointing at the next unvisited entry either way.
void IntervalMgr::visitInTableOrder(IntervalTimer::FiringPass pass) {
    for (m_cursor = 0; m_cursor < m_timers.length();) {
        IntervalTimer* timer = m_timers.get(m_cursor++);
        timer->fireIfDue(*this, pass);
    }
}

void IntervalMgr::fireFastTimers() {
    if (m_firing) return;
    {
        PassScope pass(*this);
        recountFastTimersWhenTheFrameIntervalChanged();
        if (m_fastTimerCount != 0) {
            visitInTableOrder(IntervalTimer::FiringPass::Fast);
            // Raised after the visit, so a timer registered at tick 5 before this pass still meets
            // tick 5 and waits, unless the interval-0 exception applies.
            ++m_tick;
        }
    }
    m_player.checkResourceLimitStop();
}

void IntervalMgr::fireDueTimers() {
    if (m_firing) return;
    {
        PassScope pass(*this);
        // Raised before the visit, so a timer registered at tick 5 before this pass meets tick 6
        // and may fire at once if due.
        ++m_tick;
        visitInTableOrder(IntervalTimer::FiringPass::Frame);
    }
    sweepCancelled();
    m_player.checkResourceLimitStop();
    m_player.checkResourceLimitStop();
}

void IntervalMgr::forgetFastTimer(const IntervalTimer* timer) {
    if (!timer->isFast(frameInterval())) return;
    m_fastTimerCount = std::max(m_fastTimerCount - 1, 0);
    if (m_fastCountFrameInterval != frameInterval()) m_fastCountFrameInterval = 0;
}

// A removed timer is deleted at once: the registry holds the only reference that
// counts, and the debugger's deferred calls that could hold one do not exist.
void IntervalMgr::sweepCancelled() {
    // Walks downward, so a removal shifts only entries already examined.
    for (uint32_t i = m_timers.length(); i-- > 0;) {
        IntervalTimer* timer = m_timers.get(i);
        if (!timer->cancelled) continue;
        m_timers.removeAt(i);
        m_ids.removeAt(i);
        // Reads the timer's interval, so it must come before the delete.
        forgetFastTimer(timer);
        delete timer;
    }
    growWhenHalfFull();
}

}  // namespace coreplayer
