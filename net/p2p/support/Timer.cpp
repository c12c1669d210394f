/*
 * Schedules timers in a set sorted by deadline and fires those that are due. `fireDue` takes the
 * first timer out of the set, then calls `fire`, which runs the handler and puts a repeating timer
 * back with a later deadline. The deadline is the sort key, so it may change only while the timer
 * is out of the set. Timer and list work on each other through the timer's plain pointer to its
 * list, and references are held around steps that could drop the last one.
 */
#include "net/p2p/support/Timer.h"

namespace net::p2p {

namespace {
namespace timer_order {

// Equal deadlines fall back to the address, so no two timers share an order and each can be found
// again exactly. The order is consistent only while all listed deadlines lie within 2^31 ms of
// each other, about 24 days.
bool lessTimer(const void* left, const void* right) {
    const Timer* a = static_cast<const Timer*>(left);
    const Timer* b = static_cast<const Timer*>(right);
    if (serialBefore(a->deadline(), b->deadline())) return true;
    if (serialBefore(b->deadline(), a->deadline())) return false;
    return a < b;
}

bool sameTimer(const void* left, const void* right) {
    return left == right;
}

}  // namespace timer_order
}  // namespace

bool Timer::setDeadline(uint64_t time) {
    if (m_flags & kCancelled) return false;
    if (!m_list) {
        m_deadline = time;
        return true;
    }
    // The list may hold the last reference, and removal drops it.
    retain(this);
    TimerList* list = m_list;
    // Removal searches by the old deadline, so it has to come before the new one is stored. For a
    // timer that has just fired it finds nothing, and the insertion below arms it again.
    list->removeTimer(this);
    m_deadline = time;
    bool added = list->addTimer(this);
    if (!added) m_list = nullptr;
    // Tells a running `fire` that the handler chose its own deadline, so the period is not applied
    // on top.
    m_flags |= kRescheduled;
    release(this);
    return added;
}

bool Timer::setFromNow(uint64_t delay) {
    return m_list && m_list->scheduleIn(this, delay);
}

void Timer::cancel() {
    m_flags |= kCancelled;
    if (!m_list) return;
    retain(this);
    m_list->removeTimer(this);
    release(this);
}

bool Timer::fire(uint64_t now) {
    if ((m_flags & kCancelled) || serialBefore(now, m_deadline)) return false;
    // Cleared before the handler runs, so only a reschedule made by the handler itself counts.
    m_flags &= ~kRescheduled;
    onFire(now);
    if (m_period >= 1 && !(m_flags & (kCancelled | kRescheduled))) {
        if (!serialBefore(now, m_deadline)) {
            // With a deadline of 1000, a period of 100 and `now` at 1250, the timer is 250 behind:
            // 250 / 100 gives 2, plus 1 makes three periods, and the next deadline is 1300.
            uint32_t behind = static_cast<uint32_t>(now) - static_cast<uint32_t>(m_deadline);
            m_deadline += (static_cast<uint64_t>(behind / static_cast<uint32_t>(m_period)) + 1) * m_period;
        }
        if (m_list && !m_list->addTimer(this)) m_list = nullptr;
    }
    return true;
}

void Timer::onFire(uint64_t) {}

CallbackTimer::CallbackTimer(Callback callback, void* context, bool retainContext)
    : m_callback(callback), m_context(context), m_retainContext(retainContext ? 1 : 0) {
    // The pointer is cast straight from `void*`, so a retained context must be passed as the
    // address of its `RefCounted` part.
    if (m_retainContext & 1) retain(static_cast<RefCounted*>(m_context));
}

CallbackTimer::~CallbackTimer() {
    if (m_retainContext & 1) release(static_cast<RefCounted*>(m_context));
}

void CallbackTimer::onFire(uint64_t now) {
    if (m_callback) m_callback(this, now, m_context);
}

void dropTimer(CallbackTimer*& timer) {
    CallbackTimer* held = timer;
    if (!held) return;
    timer = nullptr;
    held->cancel();
    release(held);
}

TimerList::TimerList()
    : m_timers(timer_order::lessTimer, timer_order::sameTimer, retainCounted, releaseCounted) {}

TimerList::~TimerList() {
    // Timers may outlive the list; they must not reach back into it.
    m_timers.forEach(forget, this);
    m_timers.clear();
}

bool TimerList::forget(void* element, void* list) {
    Timer* timer = static_cast<Timer*>(element);
    if (timer->m_list == list) timer->m_list = nullptr;
    return true;
}

bool TimerList::removeTimer(Timer* timer) {
    if (!timer || !m_timers.removeIdentical(timer)) return false;
    onEarliestChanged();
    return true;
}

Timer* TimerList::firstTimer() const {
    return static_cast<Timer*>(m_timers.first());
}

bool TimerList::removeFirstTimer() {
    if (!m_timers.removeFirst()) return false;
    onEarliestChanged();
    return true;
}

bool TimerList::addTimer(Timer* timer) {
    if (!timer || !m_timers.insert(timer)) return false;
    onEarliestChanged();
    return true;
}

bool TimerList::scheduleIn(Timer* timer, uint64_t delay) {
    if (!timer || (timer->m_list && timer->m_list != this)) return false;
    // A timer that already has a list is put back by `setDeadline` itself. A new one only stores
    // the deadline there, and is then inserted and given its list below.
    bool listed = timer->m_list;
    if (!timer->setDeadline(now() + delay)) return false;
    if (listed) return true;
    if (!addTimer(timer)) return false;
    timer->m_list = this;
    return true;
}

bool TimerList::schedule(Timer* timer, uint64_t delay, int32_t period) {
    if (!timer || period < 0 || timer->isCancelled()) return false;
    timer->m_period = period;
    return scheduleIn(timer, delay);
}

uint32_t TimerList::fireDue() {
    // The clock is read once, so the loop measures all timers against the same moment, and a
    // repeating timer moves past it.
    uint64_t time = now();
    uint32_t fired = 0;
    for (Timer* timer = firstTimer(); timer && !serialBefore(time, timer->deadline()); timer = firstTimer()) {
        // Removal drops the list's reference, and the handler may drop others; this one keeps the
        // timer alive through `fire`.
        retain(timer);
        removeFirstTimer();
        timer->fire(time);
        ++fired;
        release(timer);
    }
    return fired;
}

uint32_t TimerList::timeUntilNext(uint32_t maximum) const {
    Timer* timer = firstTimer();
    if (!timer) return maximum;
    // The subtraction wraps as the clock does: a deadline of 5 seen from 0xfffffffb is 10 ms away.
    // A negative result is an overdue timer.
    int32_t wait =
        static_cast<int32_t>(static_cast<uint32_t>(timer->deadline()) - static_cast<uint32_t>(now()));
    if (wait <= 0) return 0;
    return static_cast<uint32_t>(wait) < maximum ? static_cast<uint32_t>(wait) : maximum;
}

bool TimerList::nextDeadline(uint64_t& deadline) const {
    Timer* timer = firstTimer();
    if (!timer) return false;
    deadline = timer->deadline();
    return true;
}

}  // namespace net::p2p
