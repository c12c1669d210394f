#pragma once
// The transport's timers: one ordered list per instance, fired from its network thread.
// Times are milliseconds; deadlines are compared by their low 32 bits in serial
// arithmetic (a is before b when the signed 32-bit a - b is negative), so the order
// holds across a wrap of the clock. The list has no clock of its own: its owner gives
// `now`, from the engine's one injectable time source.
//
// A list keeps a reference to every timer it holds. A timer remembers the list it was
// last scheduled on, without a reference; the list forgets its timers when it goes, and
// a timer that fired once must not be armed again after its list is gone.

#include <cstdint>

#include "net/p2p/support/RefCounted.h"
#include "net/p2p/support/SortedSet.h"

namespace net::p2p {

class TimerList;

// True when `a` comes before `b` on the 32-bit serial clock.
inline bool serialBefore(uint64_t a, uint64_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) < 0;
}

class Timer : public RefCounted {
public:
    Timer() = default;

    uint64_t deadline() const { return m_deadline; }
    int32_t period() const { return m_period; }
    TimerList* list() const { return m_list; }
    bool isCancelled() const { return m_flags & kCancelled; }

    // Fails on a cancelled timer. A timer on a list is taken out, given the deadline and
    // put back; one without a list only stores it.
    bool setDeadline(uint64_t time);
    // Schedules on the timer's list; false without one.
    bool setFromNow(uint64_t delay);
    // Final: a cancelled timer never fires and cannot be scheduled again.
    void cancel();
    // Runs `onFire` when the timer is due and not cancelled; a repeating timer that was
    // not rescheduled meanwhile moves on to its first deadline after `now`, missed periods
    // skipped.
    bool fire(uint64_t now);

protected:
    virtual void onFire(uint64_t now);

private:
    friend class TimerList;
    static constexpr uint8_t kCancelled = 1;
    static constexpr uint8_t kRescheduled = 2;

    uint64_t m_deadline = 0;
    int32_t m_period = 0;
    TimerList* m_list = nullptr;
    uint8_t m_flags = 0;
};

class CallbackTimer : public Timer {
public:
    using Callback = void (*)(CallbackTimer* timer, uint64_t now, void* context);
    // With `retainContext` the context is a counted object, held until the timer goes.
    CallbackTimer(Callback callback, void* context, bool retainContext = false);
    ~CallbackTimer() override;
    void* context() const { return m_context; }

protected:
    void onFire(uint64_t now) override;

private:
    Callback m_callback;
    void* m_context;
    uint8_t m_retainContext;
};

// Cancels a held timer, clears the field and lets go of the timer. The field is cleared
// first: the release may end a context the timer holds, and the field with it.
void dropTimer(CallbackTimer*& timer);

class TimerList : public RefCounted {
public:
    TimerList();
    ~TimerList() override;

    // Called after every insertion and removal.
    virtual void onEarliestChanged() {}
    virtual bool removeTimer(Timer* timer);
    virtual uint64_t now() const = 0;
    virtual Timer* firstTimer() const;
    virtual bool removeFirstTimer();
    virtual bool addTimer(Timer* timer);

    // Fails for a null timer and for one that belongs to another list.
    bool scheduleIn(Timer* timer, uint64_t delay);
    // `period` above 0 makes the timer repeat; a negative period or a cancelled timer fails.
    bool schedule(Timer* timer, uint64_t delay, int32_t period);
    // Fires every due timer, also those that firing timers schedule for no later than
    // now, and gives how many fired.
    uint32_t fireDue();
    // 0 when the first timer is due, `maximum` when nothing is scheduled.
    uint32_t timeUntilNext(uint32_t maximum) const;
    bool nextDeadline(uint64_t& deadline) const;
    uint32_t count() const { return m_timers.count(); }

private:
    static bool forget(void* element, void* list);
    SortedSet m_timers;
};

}  // namespace net::p2p
