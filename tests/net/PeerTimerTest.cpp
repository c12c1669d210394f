// The peer transport's timers on virtual time: ordering by serial deadline across the
// clock's wrap, repeating timers that skip missed periods, rescheduling and cancelling
// from inside a callback.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "net/p2p/support/Timer.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerTimer = PeerHeap;

// The clock is a plain field, so nothing fires until a test moves time and calls fireDue. Changes
// of the earliest deadline are counted and not acted on.
class VirtualTimerList : public TimerList {
public:
    uint64_t now() const override { return time; }
    void onEarliestChanged() override { ++changes; }
    uint64_t time = 0;
    uint32_t changes = 0;
};

// Records its firings as "name@now" and may act on a timer while firing.
struct Log {
    std::vector<std::string> fired;
    TimerList* list = nullptr;
    std::function<void(CallbackTimer*, uint64_t)> action;
};

// The context of a test timer. It points to the log without owning it, so the log has to outlive
// any firing; the tests declare it before the list and the timers.
struct Named : RefCounted {
    Named(Log* log, const char* name) : log(log), name(name) {}
    Log* log;
    std::string name;
};

// The firing is logged before the action runs, so an action that looks at the size of the log
// already finds its own firing in it.
void record(CallbackTimer* timer, uint64_t now, void* context) {
    Named* named = static_cast<Named*>(context);
    named->log->fired.push_back(named->name + "@" + std::to_string(now));
    if (named->log->action) named->log->action(timer, now);
}

// The last constructor argument makes the timer retain its context, so the creator's reference can
// be dropped at once and the context goes with the timer. The caller owns the timer.
CallbackTimer* namedTimer(Log& log, const char* name) {
    Named* named = new Named(&log, name);
    CallbackTimer* timer = new CallbackTimer(record, named, true);
    release(named);
    return timer;
}

TEST_F(PeerTimer, DeadlinesOrderAcrossTheClockWrap) {
    struct Case {
        const char* what;
        uint64_t start;
        uint64_t firstDelay, secondDelay;
    };
    // The wrap is that of the low 32 bits. In the second row a is due at 0xffffffc0 + 0x50 =
    // 0x100000010 and b at 0xffffffd0; compared by the low 32 bits as plain numbers, 0x10 would
    // wrongly come first. In each row b has the shorter delay although it is scheduled second.
    const Case cases[] = {
        {"well before the wrap", 1000, 20, 10},
        {"either side of the wrap", 0xffffffc0, 0x50, 0x10},
        {"both past the wrap", 0xfffffff0, 0x40, 0x30},
    };
    for (const Case& c : cases) {
        Log log;
        VirtualTimerList list;
        list.time = c.start;
        Adopted<CallbackTimer> a(namedTimer(log, "a"));
        Adopted<CallbackTimer> b(namedTimer(log, "b"));
        ASSERT_TRUE(list.scheduleIn(a.get(), c.firstDelay));
        ASSERT_TRUE(list.scheduleIn(b.get(), c.secondDelay));
        EXPECT_EQ(list.fireDue(), 0u) << c.what << ": nothing is due yet";
        // The argument is an upper bound on the answer, and also the answer when the list is
        // empty, as the last check of the loop shows.
        EXPECT_EQ(list.timeUntilNext(1000), c.secondDelay) << c.what;
        list.time = c.start + 100;
        EXPECT_EQ(list.fireDue(), 2u) << c.what;
        // The callback is given the time of the pass and not the timer's deadline, so both entries
        // carry the same stamp.
        std::string at = "@" + std::to_string(c.start + 100);
        EXPECT_EQ(log.fired, (std::vector<std::string>{"b" + at, "a" + at})) << c.what;
        EXPECT_EQ(list.timeUntilNext(1000), 1000u) << c.what << ": nothing left";
    }
}

TEST_F(PeerTimer, EqualDeadlinesFireInAddressOrder) {
    Log log;
    VirtualTimerList list;
    // The wrappers live on the heap until the end of the test, so all four timers exist at once
    // and have distinct addresses.
    std::vector<Adopted<CallbackTimer>*> timers;
    const char* names[] = {"p", "q", "r", "s"};
    std::vector<std::pair<const void*, std::string>> byAddress;
    for (const char* name : names) {
        timers.push_back(new Adopted<CallbackTimer>(namedTimer(log, name)));
        byAddress.push_back({timers.back()->get(), std::string(name) + "@5"});
        ASSERT_TRUE(list.scheduleIn(timers.back()->get(), 5));
    }
    // Pairs compare by their first member, and no two addresses are equal, so the names never
    // decide the order.
    std::sort(byAddress.begin(), byAddress.end());
    list.time = 5;
    EXPECT_EQ(list.fireDue(), 4u);
    std::vector<std::string> expected;
    for (auto& entry : byAddress) expected.push_back(entry.second);
    EXPECT_EQ(log.fired, expected);
    for (auto* timer : timers) delete timer;
}

TEST_F(PeerTimer, RepeatingTimersSkipMissedPeriods) {
    struct Case {
        const char* what;
        uint64_t start;
        uint64_t fireAt;
        uint64_t nextDeadline;
    };
    // The next deadline is the first whole period after the present time, counted from the old
    // deadline: firing at 1350 leads to 1400, not to 1450. At exactly 1300 the result is 1400 too,
    // as a deadline equal to the present would fire again in the same pass. In the last row,
    // 0xffffff00 + 256 is the wrap, so both the firing and the next deadline lie beyond it.
    const Case cases[] = {
        {"three and a half periods late", 1000, 1350, 1400},
        {"exactly on a later period", 1000, 1300, 1400},
        {"on time", 1000, 1000, 1100},
        {"late across the wrap", 0xffffff00, 0xffffff00ull + 350, 0xffffff00ull + 400},
    };
    for (const Case& c : cases) {
        Log log;
        VirtualTimerList list;
        // Starting one delay early makes the first deadline fall exactly on the start time of the
        // row.
        list.time = c.start - 100;
        Adopted<CallbackTimer> timer(namedTimer(log, "t"));
        ASSERT_TRUE(list.schedule(timer.get(), 100, 100));
        list.time = c.fireAt;
        EXPECT_EQ(list.fireDue(), 1u) << c.what << ": fires once, not once a missed period";
        uint64_t deadline = 0;
        ASSERT_TRUE(list.nextDeadline(deadline)) << c.what;
        EXPECT_EQ(deadline, c.nextDeadline) << c.what;
        EXPECT_EQ(timer->list(), &list);
    }
    Log log;
    VirtualTimerList list;
    Adopted<CallbackTimer> timer(namedTimer(log, "t"));
    // A negative period is refused, and so is a null timer.
    EXPECT_FALSE(list.schedule(timer.get(), 0, -1));
    EXPECT_FALSE(list.schedule(nullptr, 0, 1));
}

TEST_F(PeerTimer, ReschedulingAndCancellingFromTheCallback) {
    struct Case {
        const char* what;
        std::function<void(CallbackTimer*, uint64_t)> action;
        std::vector<std::string> fired;  // over the clock's steps to 100, 150, 400
        bool stillScheduled;
        uint64_t deadline;
    };
    // In the first row the firing at 100 moves the deadline to 350, so the step to 150 finds
    // nothing due, and the firing at 400 sets 650. In the last row the deadlines run 100, 150,
    // 200; the step to 400 fires once for all that was missed and leaves 450.
    const Case cases[] = {
        {"a repeating timer rescheduled keeps the new deadline",
         [](CallbackTimer* timer, uint64_t) { timer->setFromNow(250); },
         {"t@100", "t@400"},
         true,
         650},
        {"a repeating timer cancelled stops",
         [](CallbackTimer* timer, uint64_t) { timer->cancel(); },
         {"t@100"},
         false,
         0},
        {"a repeating timer left alone repeats", nullptr, {"t@100", "t@150", "t@400"}, true, 450},
    };
    for (const Case& c : cases) {
        Log log;
        // The row with a null action leaves this function empty, and record then skips the call.
        log.action = c.action;
        VirtualTimerList list;
        Adopted<CallbackTimer> timer(namedTimer(log, "t"));
        ASSERT_TRUE(list.schedule(timer.get(), 100, 50));
        for (uint64_t time : {100, 150, 400}) {
            list.time = time;
            list.fireDue();
        }
        EXPECT_EQ(log.fired, c.fired) << c.what;
        uint64_t deadline = 0;
        // The return value alone tells whether a timer is left; the deadline is compared just for
        // the rows where there is one.
        EXPECT_EQ(list.nextDeadline(deadline), c.stillScheduled) << c.what;
        if (c.stillScheduled) {
            EXPECT_EQ(deadline, c.deadline) << c.what;
        }
    }
}

TEST_F(PeerTimer, TimersScheduledForNowFireInTheSamePass) {
    Log log;
    VirtualTimerList list;
    Adopted<CallbackTimer> second(namedTimer(log, "second"));
    Adopted<CallbackTimer> first(namedTimer(log, "first"));
    log.action = [&](CallbackTimer* timer, uint64_t) {
        // The size check limits this to the very first firing. When first fires again at 15 the
        // log already has three entries, so second is not scheduled again and that pass counts
        // one. A delay of 0 makes second due at the time of the running pass.
        if (timer == first.get() && log.fired.size() == 1) list.scheduleIn(second.get(), 0);
    };
    ASSERT_TRUE(list.scheduleIn(first.get(), 10));
    list.time = 10;
    EXPECT_EQ(list.fireDue(), 2u);
    EXPECT_EQ(log.fired, (std::vector<std::string>{"first@10", "second@10"}));
    EXPECT_EQ(list.count(), 0u) << "one-shot timers stay out after firing";
    EXPECT_EQ(first->list(), &list) << "a fired one-shot remembers its list";
    ASSERT_TRUE(first->setFromNow(5)) << "and can be armed again";
    list.time = 15;
    EXPECT_EQ(list.fireDue(), 1u);
}

TEST_F(PeerTimer, CancelledAndForeignTimers) {
    Log log;
    VirtualTimerList list;
    VirtualTimerList other;
    Adopted<CallbackTimer> timer(namedTimer(log, "t"));
    ASSERT_TRUE(list.scheduleIn(timer.get(), 10));
    EXPECT_FALSE(other.scheduleIn(timer.get(), 10)) << "the timer belongs to another list";
    EXPECT_FALSE(other.scheduleIn(nullptr, 10));
    timer->cancel();
    EXPECT_EQ(list.count(), 0u);
    // Cancelling is final: scheduling, setting a deadline, and firing by hand past the old
    // deadline are all refused, even on the list the timer came from.
    EXPECT_FALSE(list.scheduleIn(timer.get(), 10));
    EXPECT_FALSE(timer->setDeadline(50));
    EXPECT_FALSE(list.schedule(timer.get(), 10, 0));
    EXPECT_FALSE(timer->fire(1000));
    list.time = 1000;
    EXPECT_EQ(list.fireDue(), 0u);
    EXPECT_TRUE(log.fired.empty());

    Adopted<CallbackTimer> idle(namedTimer(log, "idle"));
    // A delay counted from now needs the list's clock, while an absolute deadline does not, which
    // is why just the second call succeeds.
    EXPECT_FALSE(idle->setFromNow(5)) << "no list to schedule on";
    EXPECT_TRUE(idle->setDeadline(7)) << "without a list the deadline is only stored";
    EXPECT_EQ(idle->deadline(), 7u);
    // Fired by hand, a timer still compares the given time with its deadline: 6 is before 7 and is
    // refused, while 7 itself counts as due.
    EXPECT_FALSE(idle->fire(6)) << "not yet due";
    EXPECT_TRUE(idle->fire(7));
}

TEST_F(PeerTimer, TheListHoldsItsTimersAndTheTimerItsContext) {
    std::vector<std::string> gone;
    // The destructor writes to the vector, so the test can see exactly when the last reference to
    // a context is dropped.
    struct Tracked : RefCounted {
        explicit Tracked(std::vector<std::string>* gone) : gone(gone) {}
        ~Tracked() override { gone->push_back("context"); }
        std::vector<std::string>* gone;
    };
    Tracked* context = new Tracked(&gone);
    CallbackTimer* timer = new CallbackTimer(nullptr, context, true);
    release(context);
    EXPECT_TRUE(gone.empty()) << "the timer holds its context";
    {
        VirtualTimerList list;
        ASSERT_TRUE(list.scheduleIn(timer, 10));
        // The count is taken after scheduling, so the later comparison covers only changes made by
        // the firing pass.
        uint32_t before = list.changes;
        // From here the list holds the only reference, so the timer pointer must not be used after
        // the pass that fires it.
        release(timer);
        EXPECT_TRUE(gone.empty()) << "the list holds the timer";
        list.time = 10;
        EXPECT_EQ(list.fireDue(), 1u) << "a timer without a function fires quietly";
        EXPECT_GT(list.changes, before) << "the owner hears of the earliest deadline";
        EXPECT_EQ(gone, std::vector<std::string>{"context"})
            << "a fired one-shot goes with its last reference";
    }
    Tracked* kept = new Tracked(&gone);
    // With false the timer takes no reference to its context, so the test has to keep its own
    // until the timer is gone.
    CallbackTimer* outliving = new CallbackTimer(nullptr, kept, false);
    {
        // This list is destroyed with the timer still scheduled. It has to clear the timer's
        // pointer to it, or the later setFromNow would use a list that no longer exists.
        VirtualTimerList list;
        ASSERT_TRUE(list.scheduleIn(outliving, 10));
    }
    EXPECT_EQ(outliving->list(), nullptr) << "a timer forgets the list that went";
    EXPECT_FALSE(outliving->setFromNow(1));
    release(outliving);
    // The single entry is the first context's. The second is still alive through the test's own
    // reference, which is given back last.
    EXPECT_EQ(gone.size(), 1u) << "a context not retained is not released";
    release(kept);
}

TEST_F(PeerTimer, TimeUntilNextIsBoundedAndZeroWhenOverdue) {
    Log log;
    VirtualTimerList list;
    EXPECT_EQ(list.timeUntilNext(500), 500u);
    uint64_t deadline = 0;
    EXPECT_FALSE(list.nextDeadline(deadline));
    Adopted<CallbackTimer> timer(namedTimer(log, "t"));
    list.time = 0xfffffff0;
    // 0x800 is 2048 and takes the deadline past the wrap. The limit of 500 cuts the answer short,
    // while 5000 lets the full wait through.
    ASSERT_TRUE(list.scheduleIn(timer.get(), 0x800));
    EXPECT_EQ(list.timeUntilNext(500), 500u);
    EXPECT_EQ(list.timeUntilNext(5000), 0x800u);
    // Moving on by 0x900 puts the clock 256 past the deadline. The answer must be 0 and not the
    // huge number that an unsigned subtraction would give.
    list.time += 0x900;
    EXPECT_EQ(list.timeUntilNext(500), 0u) << "overdue across the wrap";
}

}  // namespace
}  // namespace net::p2p
