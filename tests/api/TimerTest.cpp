// Timer, TimerEvent and the package functions setTimeout, setInterval, clearTimeout and
// clearInterval, run through the script API library in a world whose core is a player's
// core on the world's collector, on virtual time: a test moves the clock on and runs
// the player's frame pass of its interval timers, which fires the due ones and sweeps.

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ApiCallsPackage.vantor.utils.h"
#include "api/ApiClassLookup.h"
#include "api/utils/TimerObject.h"
#include "base/memory/GCWeakRef.h"
#include "base/vmpi/ClockSource.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/TracingPlayer.h"
#include "tests/support/TestTime.h"
#include "vm/builtins/objects/ArrayObject.h"

namespace Quenvar {
namespace {

// A player whose trace output, where uncaught errors are reported, the test reads.

class TimerTest : public WorkerWorldTest {
protected:
    // The virtual clock is installed before the base class builds the world, so the core and
    // player are created on virtual time. The script library must be loaded before the listeners
    // are made.
    void SetUp() override {
        m_clockScope = std::make_unique<Zunder::ScopedClockSource>(clock);
        clock.advance(1000 * kMillisecond);
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
    }
    // The player goes first: its registry deletes the records, which tell their Timers.
    void TearDown() override {
        listeners.reset();
        player.reset();
        WorkerWorldTest::TearDown();
        // The clock source is put back last, so the player and the world are still taken down on
        // virtual time.
        m_clockScope.reset();
    }
    // The core takes a plain pointer to the player, so the player is made first. The fixture owns
    // the player, and the core goes to the caller.
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<TracingPlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }

    // Moves the clock on by `milliseconds` and runs the frame pass, `times` over.
    void passes(int times, int32_t milliseconds = 100) {
        // The clock moves in steps with a pass after each one, so a 100 ms timer gets a chance to
        // fire at each step, which one long advance would not give it.
        for (int i = 0; i < times; ++i) {
            clock.advance(uint64_t(milliseconds) * kMillisecond);
            player->intervalManager.fireDueTimers();
        }
    }

    Atom timerClass() { return definition("Timer", "vantor.utils"); }
    // A repeat count of 0 sets no limit. The delay is handed on unchecked, so that the range test
    // can pass NaN and infinities.
    Atom newTimer(double delay, int32_t repeatCount = 0) {
        return construct(timerClass(), {number(delay), intToAtom(repeatCount)});
    }
    void listen(Atom dispatcher, const char* type, const char* listener) {
        call(dispatcher, "addEventListener", {text(type), listeners->listener(listener)});
    }
    bool running(Atom timer) { return get(timer, "running") == kTrueAtom; }
    int32_t currentCount(Atom timer) { return core->toInt32(get(timer, "currentCount")); }
    static std::vector<std::string>& types() { return Listeners::types(); }
    static std::vector<std::string>& calls() { return Listeners::calls(); }

    Atom utilsFunction(const char* name) { return definition(name, "vantor.utils"); }
    // Arguments after the delay are handed on for the closure. The result is the id that clear()
    // takes.
    uint32_t schedule(const char* function, Atom closure, double delay, const std::vector<Atom>& rest = {}) {
        std::vector<Atom> args{closure, number(delay)};
        args.insert(args.end(), rest.begin(), rest.end());
        return uint32_t(core->toInt32(callFunction(utilsFunction(function), kNullObjectAtom, args)));
    }
    void clear(const char* function, uint32_t id) {
        callFunction(utilsFunction(function), kNullObjectAtom, {uintToAtom(id)});
    }
    // SetIntervalTimer's table of timers, by index.
    ArrayObject* intervals() {
        // The table is a private static of the class, so it is read through the generated accessor
        // instead of a script property.
        ClassClosure* setIntervalTimer =
            apiClass(toplevel, abcblock::Api::vantor_utils_SetIntervalTimer::classIndex);
        return static_cast<ArrayObject*>(
            abcblock::Api::vantor_utils_SetIntervalTimer::statics::get_private_intervals(setIntervalTimer));
    }
    // Which entries of the table hold a timer: "x" a timer, "." a hole.
    std::string intervalEntries() {
        ArrayObject* table = intervals();
        std::string entries;
        // Goes by the array's length and not by its filled entries, so holes show up as dots.
        // Entry 0 belongs to id 1: clearing id 3 of three timers turns "xxx" into "xx.".
        for (uint32_t i = 0; i < table->getLength(); ++i)
            entries += isObjectAtom(table->getUintProperty(i)) ? 'x' : '.';
        return entries;
    }

    // Declared before the scope that refers to it, so it is destroyed after that scope.
    Zunder::VirtualClock clock;
    std::unique_ptr<TracingPlayer> player;
    std::unique_ptr<Listeners> listeners;

private:
    std::unique_ptr<Zunder::ScopedClockSource> m_clockScope;
};

TEST_F(TimerTest, ARepeatCountOfThreeTicksThreeTimesThenCompletesAndStops) {
    const Atom timer = newTimer(100, 3);
    listen(timer, "timer", "a");
    listen(timer, "timerComplete", "b");
    EXPECT_FALSE(running(timer));
    call(timer, "start");
    EXPECT_TRUE(running(timer));
    // Three passes use up the repeat count and the other two show that nothing fires afterwards.
    passes(5);
    EXPECT_EQ(types(), (std::vector<std::string>{"timer", "timer", "timer", "timerComplete"}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "a", "a", "b"}));
    EXPECT_FALSE(running(timer));
    EXPECT_EQ(currentCount(timer), 3);
    EXPECT_EQ(player->intervalManager.timerCount(), 0u) << "the stopped record is swept";
}

TEST_F(TimerTest, ADelayBelowZeroOrNotFiniteIsRangeError2066AndLeavesTheOldDelay) {
    const double kInfinity = std::numeric_limits<double>::infinity();
    // One negative value and the three kinds of non-finite one, tried both in the constructor and
    // in the setter.
    for (const double delay : {-1.0, std::nan(""), kInfinity, -kInfinity}) {
        const Raised constructed = raised([&] { newTimer(delay); });
        EXPECT_EQ(constructed.classId, Toplevel::kRangeErrorClass) << delay;
        EXPECT_EQ(constructed.errorId, coreplayer::PlayerErrorId::TimerDelayOutOfRange) << delay;
        const Atom timer = newTimer(250);
        const Raised assigned = raised([&] { set(timer, "delay", number(delay)); });
        EXPECT_EQ(assigned.errorId, coreplayer::PlayerErrorId::TimerDelayOutOfRange) << delay;
        // The setter has to check the value before storing it, or the rejected delay would replace
        // the 250.
        EXPECT_EQ(core->toNumber(get(timer, "delay")), 250) << delay;
    }
    // Zero is the lowest delay accepted.
    EXPECT_EQ(core->toNumber(get(newTimer(0), "delay")), 0);
}

TEST_F(TimerTest, ARepeatCountLoweredBelowTheCountStopsWithoutCompleting) {
    const Atom timer = newTimer(100);
    listen(timer, "timer", "a");
    listen(timer, "timerComplete", "b");
    call(timer, "start");
    passes(5);
    ASSERT_EQ(currentCount(timer), 5);
    set(timer, "repeatCount", intToAtom(2));
    // The assignment itself stops the timer, before another pass runs.
    EXPECT_FALSE(running(timer));
    passes(2);
    // Five ticks and no "b": stopping this way sends no timerComplete. The count below also stays
    // at 5 and is not cut to the new limit of 2.
    EXPECT_EQ(calls(), std::vector<std::string>(5, "a"));
    EXPECT_EQ(currentCount(timer), 5);
}

TEST_F(TimerTest, ResetStopsARunningTimerAndZeroesItsCountWithoutEvents) {
    const Atom timer = newTimer(100, 10);
    listen(timer, "timer", "a");
    listen(timer, "timerComplete", "b");
    call(timer, "start");
    passes(2);
    call(timer, "reset");
    EXPECT_FALSE(running(timer));
    EXPECT_EQ(currentCount(timer), 0);
    passes(2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "a"}));
    // Resetting a timer that is already stopped changes nothing.
    call(timer, "reset");
    EXPECT_EQ(currentCount(timer), 0);
    call(timer, "start");
    passes(1);
    EXPECT_EQ(currentCount(timer), 1) << "a stopped timer starts counting again";
}

TEST_F(TimerTest, ADelaySetWhileRunningKeepsTheCountAndTakesEffectAtOnce) {
    const Atom timer = newTimer(100);
    listen(timer, "timer", "a");
    call(timer, "start");
    passes(2);
    set(timer, "delay", number(300));
    EXPECT_TRUE(running(timer));
    EXPECT_EQ(currentCount(timer), 2);
    // The new period runs from the assignment. The last tick came at 200 ms, so the next is due at
    // 500 ms and these two passes reach just 400.
    passes(2);
    EXPECT_EQ(currentCount(timer), 2) << "200 ms of a 300 ms period";
    passes(1);
    EXPECT_EQ(currentCount(timer), 3);
    // Rescheduling must not leave the old record running beside the new one.
    EXPECT_EQ(player->intervalManager.timerCount(), 1u);
}

TEST_F(TimerTest, StartTwiceSchedulesOnceAndStopTwiceDoesNothingMore) {
    const Atom timer = newTimer(100);
    listen(timer, "timer", "a");
    call(timer, "start");
    call(timer, "start");
    EXPECT_EQ(player->intervalManager.timerCount(), 1u);
    passes(1);
    // Two records would have called the listener twice in this one pass.
    EXPECT_EQ(calls().size(), 1u);
    call(timer, "stop");
    EXPECT_FALSE(running(timer));
    call(timer, "stop");
    EXPECT_FALSE(running(timer));
    passes(3);
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(TimerTest, UnloadingTheMovieThatStartedATimerStopsIt) {
    coreplayer::ScriptPlayer* level = player->getOrCreateLevel(player->displayList, 1, false, false);
    ASSERT_NE(level, nullptr);
    // A timer belongs to the movie that is current when it is started, so the second level is made
    // current first.
    player->currentMovie = level;
    const Atom timer = newTimer(100);
    listen(timer, "timer", "a");
    call(timer, "start");
    // Back to the root movie, so that the other timer is not tied to the level about to be
    // unloaded.
    player->currentMovie = player->rootMovie;
    const Atom other = newTimer(100);
    call(other, "start");
    player->unloadLevel(1);
    EXPECT_FALSE(running(timer));
    EXPECT_TRUE(running(other));
    passes(2);
    EXPECT_TRUE(calls().empty());
    // The surviving timer's two ticks show that the passes did fire timers, so the empty call list
    // means the first one was stopped.
    EXPECT_EQ(currentCount(other), 2);
}

TEST_F(TimerTest, AListenerThatThrowsOnEveryTickLeavesTheTimerRunningAndEachThrowIsReported) {
    const Atom timer = newTimer(100);
    listen(timer, "timer", "thrower");
    listen(timer, "timer", "a");
    call(timer, "start");
    passes(3);
    EXPECT_TRUE(running(timer));
    // The throw ends neither the dispatch nor the timer: the second listener still runs after the
    // thrower on each of the three ticks.
    EXPECT_EQ(calls(), (std::vector<std::string>{"thrower", "a", "thrower", "a", "thrower", "a"}));
    EXPECT_EQ(player->lines, std::vector<std::string>(3, "Error: Error #2004"));
}

// A tick runs outside any frame script, so the tick itself must arm the script timeout.
TEST_F(TimerTest, AListenerThatNeverReturnsMeetsTheScriptTimeoutAndTheTimerRunsOn) {
    auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
    ASSERT_TRUE(playerCore->hasWatchdog());
    const Atom timer = newTimer(100);
    listen(timer, "timer", "spinner");
    listen(timer, "timer", "a");
    call(timer, "start");
    // Advanced by hand and not through passes(), because the ticker thread must be running before
    // the timer fires.
    clock.advance(100 * kMillisecond);
    // The clock moves on a second per real millisecond while the listener spins; when
    // no timeout has ended the spin after some real seconds, the ticker ends it itself,
    // so a fault fails the test instead of hanging it.
    std::atomic<bool> done{false};
    // A plain bool is enough: the ticker writes it and the test reads it after join().
    bool forced = false;
    std::thread ticker([&] {
        for (int second = 0; second < 3000 && !done.load(); ++second) {
            // Waits until a thread sleeps on the virtual clock before moving it, so that the
            // advance has someone to wake.
            clock.waitForSleepers(1);
            clock.advance(1'000'000'000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!done.load()) {
            forced = true;
            playerCore->interruptState.store(AvmCore::kScriptTimeout);
        }
    });
    // Runs the spinning listener on this thread and so returns after the spin has been
    // interrupted, by the timeout or by the ticker.
    player->intervalManager.fireDueTimers();
    done = true;
    ticker.join();
    EXPECT_FALSE(forced);
    EXPECT_TRUE(running(timer));
    // The listener after the spinner still ran in the same tick. The spinner itself leaves no
    // entry in the list.
    EXPECT_EQ(calls(), std::vector<std::string>{"a"});
    ASSERT_EQ(player->lines.size(), 1u);
    EXPECT_NE(player->lines[0].find("1502"), std::string::npos) << player->lines[0];
}

TEST_F(TimerTest, UpdateAfterEventIsAcceptedAndClearedByTheDispatch) {
    const Atom event = construct(definition("TimerEvent", "vantor.events"), {text("timer")});
    call(event, "updateAfterEvent");
    // The event was built but not dispatched, so the call alone sets the flag. It stays set until
    // the tick below, whose dispatch clears it.
    EXPECT_TRUE(player->updateAfterEventRequested);
    EXPECT_EQ(textOf(call(event, "toString")),
              "[TimerEvent type=\"timer\" bubbles=false cancelable=false eventPhase=2]");
    const Atom timer = newTimer(100, 1);
    listen(timer, "timer", "a");
    call(timer, "start");
    passes(1);
    EXPECT_FALSE(player->updateAfterEventRequested);
}

// A key event asks for the render after it as a timer event does.
TEST_F(TimerTest, AKeyboardEventAsksForTheRenderAfterItToo) {
    const Atom event = construct(definition("KeyboardEvent", "vantor.events"), {text("keyDown")});
    EXPECT_FALSE(player->updateAfterEventRequested);
    call(event, "updateAfterEvent");
    EXPECT_TRUE(player->updateAfterEventRequested);
}

// A pointer event, and so a drag or screen event, asks for the render after it too.
TEST_F(TimerTest, APointerEventAsksForTheRenderAfterItToo) {
    for (const char* className : {"MouseEvent", "NativeDragEvent", "ScreenMouseEvent"}) {
        // The class before this one left the flag set, which would let the next pass without doing
        // anything.
        player->updateAfterEventRequested = false;
        call(construct(definition(className, "vantor.events"), {text("click")}), "updateAfterEvent");
        EXPECT_TRUE(player->updateAfterEventRequested) << className;
    }
}

// Ids rise by one across both functions and are never given again; a cleared or fired
// one-shot timer leaves a hole in the table, and clearing an unknown id does nothing.
TEST_F(TimerTest, TimerFunctionIdsRiseAcrossBothFunctionsAndLeaveHoles) {
    const Atom a = listeners->listener("a");
    EXPECT_EQ(schedule("setTimeout", a, 100, {text("x")}), 1u);
    EXPECT_EQ(schedule("setInterval", a, 100, {text("y")}), 2u);
    EXPECT_EQ(schedule("setTimeout", a, 300, {text("z")}), 3u);
    EXPECT_EQ(intervalEntries(), "xxx");
    // Id 3 came from setTimeout and is cleared with clearInterval; further down clearTimeout
    // clears an interval. Either function takes ids of both kinds.
    clear("clearInterval", 3);
    EXPECT_EQ(intervalEntries(), "xx.");
    // The freed id 3 is not used again, so the new timer gets 4 and the hole stays.
    EXPECT_EQ(schedule("setInterval", a, 100, {text("w")}), 4u);
    // An id below the first one, one already cleared and one not yet given out.
    for (const uint32_t unknown : {0u, 3u, 99u}) clear("clearTimeout", unknown);
    EXPECT_EQ(intervalEntries(), "xx.x");
    passes(1);
    // One pass of 100 ms fires ids 1, 2 and 4. Id 3 was cleared before it was due.
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "a", "a"}));
    EXPECT_EQ(intervalEntries(), ".x.x") << "the one-shot left after its call";
    clear("clearTimeout", 2);
    clear("clearInterval", 4);
    EXPECT_EQ(intervalEntries(), "....");
    passes(3);
    EXPECT_EQ(calls().size(), 3u);
    EXPECT_EQ(player->intervalManager.timerCount(), 0u);
}

TEST_F(TimerTest, AOneShotWhoseClosureThrowsLeavesNoEntryAndTheErrorIsReported) {
    EXPECT_EQ(schedule("setTimeout", listeners->listener("thrower"), 100, {text("x")}), 1u);
    passes(2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"thrower"}));
    // The entry must go even when the closure throws, or the table would keep a one-shot that has
    // already fired.
    EXPECT_EQ(intervalEntries(), ".");
    EXPECT_EQ(player->lines, (std::vector<std::string>{"Error: Error #2004"}));
    EXPECT_EQ(player->intervalManager.timerCount(), 0u);
}

class UnreferencedTimerTest : public TimerTest {
protected:
    // A started Timer that nothing the test keeps refers to; its listener records.
    __attribute__((noinline)) Zunder::GCWeakRef* startAnUnkeptTimer() {
        // The first slot is the receiver, and the count of 2 passed to construct covers just the
        // delay and repeat count after it. This work has a function of its own, kept from being
        // inlined, so that its raw pointers do not linger in the test's frame and hold the timer.
        Atom argv[3] = {kNullObjectAtom, core->doubleToAtom(100), intToAtom(0)};
        auto* timer =
            static_cast<EventDispatcherObject*>(atomObject(atomObject(timerClass())->construct(2, argv)));
        timer->addListener(core->internStringLatin1("timer"), atomObject(listeners->listener("a")), false, 0,
                           false);
        Atom receiver[1] = {timer->toAtom()};
        const Multiname start = publicName("start");
        toplevel->callproperty(timer->toAtom(), &start, 0, receiver, timer->vtable());
        Zunder::GCWeakRef* ref = gc->getWeakRef(timer);
        // Keeps the weak reference object itself alive for the test; the timer it points to is not
        // held by it.
        keep(Atom(ref));
        return ref;
    }
    __attribute__((noinline)) void stop(Zunder::GCWeakRef* ref) {
        // The raw pointer stays within this call for the same reason as in startAnUnkeptTimer.
        // After a collection of the timer, peek() gives null.
        auto* timer = static_cast<TimerObject*>(ref->peek());
        ASSERT_NE(timer, nullptr);
        timer->stop();
    }
    // Runs a full collection and then empties the zero-count table, where objects whose reference
    // count has dropped to zero wait to be freed.
    void collectAndReap() {
        gc->collect(false, true);
        gc->zct().reap(false);
    }
};

TEST_F(UnreferencedTimerTest, ARunningTimerKeepsFiringAndAStoppedOneIsCollectedAtOnce) {
    Zunder::GCWeakRef* timer = startAnUnkeptTimer();
    // The collection comes before the pass, so a tick can happen just when the timer has survived
    // it.
    for (int round = 0; round < 3; ++round) {
        collectAndReap();
        passes(1);
    }
    ASSERT_NE(timer->peek(), nullptr) << "the registry keeps a running timer";
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "a", "a"}));
    stop(timer);
    // Freeing may take more than one round, so up to four are tried, ending as soon as the timer
    // is gone.
    for (int i = 0; i < 4 && timer->peek(); ++i) collectAndReap();
    EXPECT_EQ(timer->peek(), nullptr) << "collectable before the registry sweeps its record";
    // The stopped timer's record outlives the timer here. This pass has to sweep it without
    // calling the listener again.
    passes(1);
    EXPECT_EQ(calls().size(), 3u);
    EXPECT_EQ(player->intervalManager.timerCount(), 0u);
}

}  // namespace
}  // namespace Quenvar
