/*
 * Drives run loops, timers and queued performs, in most tests on a virtual clock, so that fire
 * times are exact and no real time is spent waiting. A test either runs a loop on its own thread
 * with runUntil, which moves the virtual clock on as timers come due, or starts a loop on another
 * thread and advances the clock itself. Several tests use the loop that belongs to the current
 * thread, which outlives the test, so repeating timers added there must be invalidated before the
 * locals they refer to go away. Callbacks record what they see, and the checks compare the order
 * and times.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/foundation/NSObjectPerform.h"
#include "host/foundation/NSTimer.h"
#include "host/foundation/RunLoop.h"
#include "tests/support/TestTime.h"

namespace host {
namespace {

// A loop on a thread of its own, on a virtual clock; the test moves time on.
struct LoopThread {
    // Returns once setUp has finished and the loop pointer is set, though run() may not have been
    // entered yet. setUp runs on the new thread, so what it adds is in place before the first
    // pass.
    explicit LoopThread(std::function<void(RunLoop&)> setUp) {
        // Started in the constructor's body and not in an initializer, because the thread writes
        // loop and ready, which are declared after it and must be initialized first.
        thread = std::thread([this, setUp] {
            // Has to be called on the new thread, since current() answers with the calling
            // thread's loop.
            loop = RunLoop::current();
            setUp(*loop);
            // Set last, so a test that gets past the constructor can use the loop pointer.
            ready = true;
            loop.load()->run();
        });
        while (!ready) std::this_thread::yield();
    }
    ~LoopThread() {
        // A test may already have stopped the loop and joined the thread itself; then nothing is
        // left to do here.
        if (thread.joinable()) {
            loop.load()->stop();
            thread.join();
        }
    }
    std::thread thread;
    std::atomic<RunLoop*> loop{nullptr};
    std::atomic<bool> ready{false};
};

TEST(RunLoop, ARepeatingTimerFiresOncePerIntervalOfTheClock) {
    // The order of these locals matters. They are destroyed in reverse, so the loop's thread is
    // joined before the counter and the clock it uses go away.
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed(clock);
    std::atomic<int> fires{0};
    LoopThread looping([&](RunLoop& loop) {
        loop.addTimer(std::make_shared<RunLoopTimer>(0, 0.25, [&](RunLoopTimer&) { ++fires; }));
    });
    // Returns when the loop's thread is asleep on the clock, which means it has handled everything
    // due. Reading the count without this wait would race with the timer.
    clock.waitForSleepers(1);
    EXPECT_EQ(fires.load(), 1) << "first fire date 0 is due at once";
    for (int expected = 2; expected <= 4; ++expected) {
        clock.advance(250 * kMillisecond);
        clock.waitForSleepers(1);
        EXPECT_EQ(fires.load(), expected);
    }
    // The clock now stands at 0.85 s and the next fire is due at 1 s.
    clock.advance(100 * kMillisecond);
    clock.waitForSleepers(1);
    EXPECT_EQ(fires.load(), 4) << "not due before its interval has passed";
}

// A timer whose work outlasts its interval (each fire moves the clock on 20 ms, the
// interval being 10 ms) is due again as soon as it returns: each pass fires it once, the
// performs queued meanwhile run between its fires, and the run ends at its date. A loop
// that stayed in one pass while a timer was due fired it until its work got shorter
// (the 100th fire here) and ran the performs and returned only then.
TEST(RunLoop, ATimerOutlastingItsIntervalFiresOnceAPassAndTheRunStillEndsAtItsDate) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed(clock);
    RunLoop loop;
    int fires = 0;
    loop.addTimer(std::make_shared<RunLoopTimer>(0, 0.01, [&](RunLoopTimer&) {
        // The limit of 100 lets a loop that keeps firing within one pass come to an end, so the
        // test fails instead of hanging.
        if (++fires < 100) clock.advance(20 * kMillisecond);
    }));
    // A message hand-off that posts the next one as it runs: the fire count each saw.
    std::vector<int> performedAfter;
    // Queues itself again each time it runs, so there is always a perform waiting.
    std::function<void()> handOff = [&] {
        performedAfter.push_back(fires);
        loop.perform(handOff);
    };
    loop.perform(handOff);
    loop.runUntil(0.1);
    EXPECT_EQ(fires, 5) << "fires at 0, 0.02, 0.04, 0.06 and 0.08, each one pass";
    EXPECT_EQ(clock.monotonicNanos(), 100 * kMillisecond);
    // The counts rise by one at each perform, so exactly one fire falls between two performs, and
    // a perform queued by another waits for the next pass.
    EXPECT_EQ(performedAfter, (std::vector<int>{1, 2, 3, 4, 5}));
}

// A thread whose work holds the virtual clock posts to a timed run: the run handles all
// it posts at the time it was posted at, before its timers move time on, however the
// thread and the run interleave.
TEST(RunLoop, ATimedRunHandlesWhatAHoldingThreadPostsBeforeTimeMovesOn) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed(clock);
    RunLoop* loop = RunLoop::current();
    int ticks = 0;
    auto ticker = std::make_shared<RunLoopTimer>(0.01, 0.01, [&](RunLoopTimer&) { ++ticks; });
    loop->addTimer(ticker);
    std::vector<uint64_t> handledAt;
    // Taken before the worker starts. Otherwise the run could move time on before the first post
    // arrives.
    clock.hold();
    std::thread worker([&] {
        for (int post = 0; post < 5; ++post) {
            // The pause grows from none to 4000 yields, so posts meet the run both busy and
            // waiting.
            for (int spin = 0; spin < 1000 * post; ++spin) std::this_thread::yield();
            // The closure runs on the loop's thread, so the vector has a single writer and needs
            // no lock.
            loop->perform([&] { handledAt.push_back(clock.monotonicNanos()); });
        }
        // Comes after the last post; only then may the run advance to its timers.
        clock.release();
    });
    loop->runUntil(0.05);
    worker.join();
    // This loop belongs to the test's thread and outlives the test, while the timer's block refers
    // to the local ticks.
    ticker->invalidate();
    EXPECT_EQ(handledAt, std::vector<uint64_t>(5, 0));
    // Fires at 0.01, 0.02, 0.03, 0.04 and 0.05, so a timer due exactly at the end date still
    // counts.
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(clock.monotonicNanos(), 50 * kMillisecond);
}

TEST(RunLoop, AStopFromAnotherThreadEndsTheWaitAndPerformsRunOnTheLoopsThread) {
    std::atomic<bool> entered{false};
    std::thread::id ranOn;
    std::atomic<bool> performed{false};
    LoopThread looping([&](RunLoop& loop) {
        loop.addObserver(std::make_shared<RunLoopObserver>(RunLoopObserver::kEntry, false, 0,
                                                           [&](RunLoopObserver&, auto) { entered = true; }));
    });
    looping.loop.load()->perform([&] {
        // Written before the atomic flag is set and read after it is seen, so this plain variable
        // needs no lock of its own.
        ranOn = std::this_thread::get_id();
        performed = true;
    });
    while (!performed) std::this_thread::yield();
    // Must come before the join, after which the thread object no longer has the id.
    EXPECT_EQ(ranOn, looping.thread.get_id());
    looping.loop.load()->stop();
    looping.thread.join();
    EXPECT_TRUE(entered.load());
}

TEST(RunLoop, AStopBeforeTheRunEndsTheRunAfterItsEntryObservers) {
    RunLoop* loop = RunLoop::current();
    std::vector<int> told;
    // Added out of order on purpose: observers are called by their order number, not in the order
    // of adding.
    for (int order : {2, 0, 1})
        loop->addObserver(std::make_shared<RunLoopObserver>(
            RunLoopObserver::kEntry, false, order,
            [&told, order](RunLoopObserver&, auto) { told.push_back(order); }));
    // The request is remembered although no run is active. If it were lost, the run() below would
    // not return.
    loop->stop();
    loop->run();
    EXPECT_EQ(told, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(loop->isRunning());
}

// Which sources take part in a run of a mode: a private mode runs only its own until it
// is made common, and the common modes hold the default mode from the start.
TEST(RunLoop, ARunTakesOnlyTheSourcesOfItsMode) {
    struct Case {
        const char* addedIn;
        const char* runIn;
        bool privateModeIsCommon;
        bool fires;
    };
    const std::string privateMode = "PrivateModalMode";
    // The last row shows that being common works one way: the mode then takes in what was added to
    // the common modes, but its own sources still do not take part in a default run.
    for (auto [addedIn, runIn, privateModeIsCommon, fires] : {
             Case{NSDefaultRunLoopMode, NSDefaultRunLoopMode, false, true},
             Case{NSRunLoopCommonModes, NSDefaultRunLoopMode, false, true},
             Case{NSDefaultRunLoopMode, "PrivateModalMode", false, false},
             Case{NSRunLoopCommonModes, "PrivateModalMode", false, false},
             Case{NSRunLoopCommonModes, "PrivateModalMode", true, true},
             Case{"PrivateModalMode", "PrivateModalMode", false, true},
             Case{"PrivateModalMode", NSDefaultRunLoopMode, false, false},
             Case{"PrivateModalMode", NSDefaultRunLoopMode, true, false},
         }) {
        Zunder::VirtualClock clock;
        Zunder::ScopedClockSource installed(clock);
        RunLoop loop;
        if (privateModeIsCommon) loop.addCommonMode(privateMode);
        int timerFires = 0, performs = 0;
        loop.addTimer(std::make_shared<RunLoopTimer>(0.5, 0, [&](RunLoopTimer&) { ++timerFires; }), addedIn);
        loop.perform([&] { ++performs; }, addedIn);
        std::string modeSeen;
        // Added in the mode being run, so it runs in every case and proves that the run handled
        // its mode even where the timer and the perform under test stay silent.
        loop.perform([&] { modeSeen = loop.currentMode(); }, runIn);
        loop.runUntil(1.0, runIn);
        const std::string label = std::string(addedIn) + " in a run of " + runIn;
        EXPECT_EQ(timerFires, fires ? 1 : 0) << label;
        EXPECT_EQ(performs, fires ? 1 : 0) << label;
        EXPECT_EQ(modeSeen, runIn) << label;
        // Holds for the silent cases too: a run with nothing to do still lasts until its date.
        EXPECT_EQ(RunLoop::now(), 1.0) << "the run moved the virtual clock to its end date";
    }
}

TEST(RunLoop, ARunInsideACallbackNestsAndTheOuterRunGoesOnInItsMode) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed(clock);
    RunLoop loop;
    std::vector<std::string> told;
    loop.addTimer(
        std::make_shared<RunLoopTimer>(0.1, 0,
                                       [&](RunLoopTimer&) {
                                           told.push_back("modal begins in " + loop.currentMode());
                                           // Runs from 0.1 to 0.5 while the outer callback is
                                           // still on the stack. The private timer fires at 0.2
                                           // within it. The default timer falls due at 0.3 but is
                                           // not in this mode, so it waits until the outer run
                                           // goes on at 0.5.
                                           loop.runUntil(0.5, "PrivateModalMode");
                                           told.push_back("modal ends at " + std::to_string(RunLoop::now()));
                                       }),
        NSDefaultRunLoopMode);
    loop.addTimer(
        std::make_shared<RunLoopTimer>(0.2, 0, [&](RunLoopTimer&) { told.push_back("modal timer"); }),
        "PrivateModalMode");
    loop.addTimer(
        std::make_shared<RunLoopTimer>(0.3, 0, [&](RunLoopTimer&) { told.push_back("default timer"); }),
        NSDefaultRunLoopMode);
    loop.runUntil(1.0);
    EXPECT_EQ(told, (std::vector<std::string>{"modal begins in NSDefaultRunLoopMode", "modal timer",
                                              "modal ends at 0.500000", "default timer"}));
    EXPECT_FALSE(loop.isRunning());
}

TEST(NSTimer, FiresOnTheClockRepeatsUntilInvalidatedAndAOneShotEndsAtItsFire) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed(clock);
    RunLoop* loop = RunLoop::current();
    std::vector<double> repeatingFires;
    auto repeating = NSTimer::scheduledTimerWithTimeInterval_repeats_block(0.25, true, [&](NSTimer& timer) {
        repeatingFires.push_back(RunLoop::now());
        // Invalidated from within its own block at 0.75, after which no further fire may be
        // recorded although the run goes on to 2.0.
        if (repeatingFires.size() == 3) timer.invalidate();
    });
    std::vector<double> oneShotFires;
    auto oneShot = NSTimer::scheduledTimerWithTimeInterval_repeats_block(
        0.4, false, [&](NSTimer&) { oneShotFires.push_back(RunLoop::now()); });
    EXPECT_EQ(repeating->fireDate(), 0.25);
    EXPECT_EQ(repeating->timeInterval(), 0.25);
    EXPECT_EQ(oneShot->timeInterval(), 0) << "a timer that does not repeat answers no interval";
    loop->runUntil(2.0);
    EXPECT_EQ(repeatingFires, (std::vector<double>{0.25, 0.5, 0.75}));
    EXPECT_EQ(oneShotFires, (std::vector<double>{0.4}));
    EXPECT_FALSE(repeating->isValid());
    EXPECT_FALSE(oneShot->isValid());

    auto early = NSTimer::scheduledTimerWithTimeInterval_repeats_block(
        1.0, false, [&](NSTimer&) { oneShotFires.push_back(RunLoop::now()); });
    // Fires at 2.0, the time at which the previous run ended. The one-shot was due at 3.0, so the
    // run to 4.0 must add no second entry.
    early->fire();
    EXPECT_FALSE(early->isValid()) << "firing a one-shot by hand ends it";
    loop->runUntil(4.0);
    EXPECT_EQ(oneShotFires, (std::vector<double>{0.4, 2.0}));

    // Made at 4.0, so its first fire date is 5.0. The block records the timer's fire date and not
    // the current time.
    auto moved = NSTimer::scheduledTimerWithTimeInterval_repeats_block(
        1.0, true, [&](NSTimer& timer) { repeatingFires.push_back(timer.fireDate()); });
    moved->fire();
    EXPECT_TRUE(moved->isValid()) << "firing a repeating timer by hand keeps its schedule";
    // Brings the next fire forward to 4.5, and the interval then counts from there. The fires at
    // 4.5 and 5.5 find the date already moved on, so they record 5.5 and 6.5 after the 5.0 of the
    // hand fire.
    moved->setFireDate(4.5);
    loop->runUntil(5.6);
    moved->invalidate();
    EXPECT_EQ(repeatingFires, (std::vector<double>{0.25, 0.5, 0.75, 5.0, 5.5, 6.5}))
        << "the block sees the next fire date; the hand fire saw the first one";
}

TEST(NSObjectPerform, ADelayedPerformRunsOnALaterPassAfterItsDelay) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed(clock);
    std::vector<std::string> told;
    performSelector_withObject_afterDelay(
        [&] { told.push_back("after 0.5 at " + std::to_string(RunLoop::now())); }, 0.5);
    // A delay of 0 still goes through the loop and does not run inside the call, so "caller
    // returned" is told first. It also overtakes the 0.5 s perform queued before it.
    performSelector_withObject_afterDelay([&] { told.push_back("next turn"); }, 0);
    told.push_back("caller returned");
    RunLoop::current()->runUntil(1.0);
    EXPECT_EQ(told, (std::vector<std::string>{"caller returned", "next turn", "after 0.5 at 0.500000"}));
}

TEST(NSObjectPerform, PerformsOnTheMainThreadFromOtherThreadsRunThereInTheOrderEachThreadQueuedThem) {
    ASSERT_TRUE(RunLoop::isMainThread()) << "the tests run on the process's initial thread";
    constexpr int kThreads = 4, kEach = 200;
    // Sized before the threads start. The performs change it and the counters on the main thread
    // alone, so no lock is needed.
    std::vector<std::vector<int>> seen(kThreads);
    int ranOffMain = 0, total = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                performSelectorOnMainThread_withObject_waitUntilDone(
                    [&, t, i] {
                        if (!RunLoop::isMainThread()) ++ranOffMain;
                        seen[t].push_back(i);
                        // The last of the 800 performs ends the run; stopping earlier could leave
                        // a waiting poster blocked and the joins below stuck.
                        if (++total == kThreads * kEach) RunLoop::mainRunLoop()->stop();
                    },
                    i % 50 == 0);
        });
    RunLoop::mainRunLoop()->run();
    for (auto& poster : posters) poster.join();
    EXPECT_EQ(ranOffMain, 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kEach)) << t;
        EXPECT_TRUE(std::is_sorted(seen[t].begin(), seen[t].end())) << t;
    }
    bool ranAtOnce = false;
    // No loop is running at this point, so a perform that was queued and waited for here would
    // block for good.
    performSelectorOnMainThread_withObject_waitUntilDone([&] { ranAtOnce = true; }, true);
    EXPECT_TRUE(ranAtOnce) << "on the main thread a waiting perform runs at once";
}

}  // namespace
}  // namespace host
