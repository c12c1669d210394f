// The player's interval timers on virtual time: a 20 fps root movie (a frame every
// 50 ms) is loaded at 1000 ms, legacy timers call a recording native function, and the
// player ticks at the times each case lists. The cases give the times each timer was
// called at: the fast pass between frames and the frame pass, the 60 Hz grid, the
// tick a timer was made in by content version, timers made in a callback, a pause of a
// second, intervals of 0 and below. Then the registry itself: ids across kinds,
// clearing, a movie's unload and a collected target.

#include <gtest/gtest.h>

#include "tests/player/IntervalTimerFixture.h"

using namespace coreplayer;
using namespace intervaltest;

namespace {

struct TimerSpec {
    int32_t label;
    int32_t createdAt;  // before that time's tick
    double interval;
    bool repeat = true;
};

struct Case {
    const char* name;
    int version;
    bool limitFrameRate;
    std::vector<TimerSpec> timers;
    std::vector<int32_t> ticks;
    Firings expected;
    // Label 1's first call makes this timer.
    std::optional<TimerSpec> madeInCallback = std::nullopt;
    std::optional<std::pair<int32_t, int32_t>> pause = std::nullopt;  // pause, resume after that time's tick
};

TEST_F(IntervalTimers, FireOnTheirGridInTheFastAndTheFramePass) {
    const std::vector<int32_t> everyTen = every(10, 1010, 1200);
    // clang-format off
    const std::vector<Case> cases = {
        // Frames are due at 1050, 1100, ...; timers as fast as the frame or slower fire
        // in the frame pass unless a faster timer makes the fast pass run.
        {"slower than the frame: frame pass only", 13, false, {{1, 1000, 100}}, everyTen,
         {{1, {1100, 1200}}}},
        {"as fast as the frame and alone: frame pass only", 13, false, {{1, 1020, 50}}, everyTen,
         {{1, {1100, 1150, 1200}}}},
        {"as fast as the frame beside a fast timer: fast pass too", 13, false,
         {{1, 1020, 50}, {2, 1000, 20}}, everyTen,
         {{1, {1070, 1120, 1170}}, {2, every(20, 1020, 1200)}}},
        // Late ticks leave the grid where it was: no drift.
        {"late ticks keep the grid", 13, false, {{1, 1000, 20}}, every(15, 1015, 1180),
         {{1, {1030, 1045, 1060, 1090, 1105, 1120, 1150, 1165, 1180}}}},
        // With the 60 Hz flag, 5 ms rises to a 60 Hz tick and fires on that grid, the
        // tick of a frame at the frame's time; without it, every 5 ms.
        {"60 Hz alignment", 13, true, {{1, 1000, 5}}, every(1, 1001, 1100),
         {{1, {1016, 1033, 1050, 1066, 1083, 1100}}}},
        {"no 60 Hz alignment", 13, false, {{1, 1000, 5}}, every(1, 1001, 1100),
         {{1, every(5, 1005, 1100)}}},
        // No timer fires in the tick it was made in, but interval-0 timers of content up
        // to version 12 do. An interval of 0 or below has no grid: due at every pass.
        {"interval 0, version 12", 12, false, {{1, 1000, 0}}, every(10, 1010, 1060),
         {{1, every(10, 1010, 1060)}}},
        {"interval 0, version 13", 13, false, {{1, 1000, 0}}, every(10, 1010, 1060),
         {{1, every(10, 1020, 1060)}}},
        {"interval -5, version 12", 12, false, {{1, 1000, -5}}, every(10, 1010, 1060),
         {{1, every(10, 1020, 1060)}}},
        // A timeout of 0 made in a callback of the frame pass at 1100: version 12 calls
        // it in that pass; for 13 the fast pass after it is still the same tick.
        {"made in a callback, version 12", 12, false, {{1, 1000, 100, false}}, everyTen,
         {{1, {1100}}, {2, {1100}}}, TimerSpec{2, 0, 0, false}},
        {"made in a callback, version 13", 13, false, {{1, 1000, 100, false}}, everyTen,
         {{1, {1100}}, {2, {1120}}}, TimerSpec{2, 0, 0, false}},
        // A second's pause: one call on resuming, re-phased onto the old grid (x00), the
        // next between one and two intervals later, at the first frame after 2500.
        {"a pause of a second", 13, false, {{1, 1000, 100}}, every(10, 1010, 2600),
         {{1, {1100, 1200, 1300, 2310, 2510}}}, std::nullopt, std::pair{1300, 2300}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        load(c.version);
        player->limitFramerate = c.limitFrameRate;
        bool spawned = false;
        onFire = [&](int32_t label) {
            if (label != 1 || !c.madeInCallback || spawned) return;
            spawned = true;
            startTimer(c.madeInCallback->label, c.madeInCallback->interval, c.madeInCallback->repeat);
        };
        const auto startTimersMadeAt = [&](int32_t at) {
            for (const TimerSpec& timer : c.timers)
                if (timer.createdAt == at) startTimer(timer.label, timer.interval, timer.repeat);
        };
        startTimersMadeAt(kIntervalLoadTime);
        bool paused = false;
        for (int32_t at : c.ticks) {
            if (paused && at > c.pause->second) {
                advanceTo(c.pause->second + 5);
                player->resume();
                paused = false;
            }
            advanceTo(at);
            startTimersMadeAt(at);
            tickAt(at);
            if (c.pause && at == c.pause->first) {
                advanceTo(at + 5);
                player->pause();
                paused = true;
            }
        }
        EXPECT_EQ(firings, c.expected);
        onFire = nullptr;
    }
}

// A timer of another kind (a platform service's), counting what it is told.
class CountingTimer final : public IntervalTimer {
public:
    struct Counts {
        int fired = 0;
        int ownerRemovals = 0;
    };
    static CountingTimer* create(CorePlayer& player, ScriptPlayer* owner, double interval, Counts& counts) {
        return new (player.heap()) CountingTimer(player, owner, interval, counts);
    }
    void fire() override { ++m_counts.fired; }
    void ownerRemoved() override { ++m_counts.ownerRemovals; }

private:
    CountingTimer(CorePlayer& player, ScriptPlayer* owner, double interval, Counts& counts)
        : IntervalTimer(true, &player, owner, nullptr, interval), m_counts(counts) {}
    Counts& m_counts;
};

TEST_F(IntervalTimers, IdsRiseByOneAcrossKindsAndAreNeverGivenTwice) {
    load(13);
    IntervalMgr& registry = player->intervalManager;
    CountingTimer::Counts counts;
    const auto startCounting = [&] {
        double id = 0;
        EXPECT_TRUE(registry.addTimer(CountingTimer::create(*player, player->rootMovie, 100, counts), id));
        return id;
    };
    EXPECT_EQ(startTimer(1, 100, true), 1.0);
    EXPECT_EQ(startTimer(2, 30, false), 2.0);
    EXPECT_EQ(startCounting(), 3.0);
    EXPECT_TRUE(registry.cancelTimer(1));
    EXPECT_FALSE(registry.cancelTimer(1)) << "already cancelled";
    EXPECT_FALSE(registry.cancelTimer(9)) << "unknown";
    for (int32_t at : every(10, 1010, 1050)) tickAt(at);
    EXPECT_EQ(firings, (Firings{{2, {1030}}})) << "the timeout fires once";
    EXPECT_EQ(registry.timerCount(), 1u) << "the cancelled timer and the spent timeout were swept";
    EXPECT_FALSE(registry.cancelTimer(2)) << "a spent timeout is gone";
    EXPECT_EQ(startTimer(3, 100, true), 4.0);
    registry.clear();
    EXPECT_EQ(registry.timerCount(), 0u);
    EXPECT_EQ(registry.fastTimerCount(), 0);
    EXPECT_EQ(startCounting(), 5.0) << "clearing keeps the next id";
}

// Ids 126 and 127 sit in the last and the first of 127 buckets.
TEST_F(IntervalTimers, TimersDueInOnePassFireInTableOrder) {
    load(13);
    for (int i = 1; i <= 125; ++i) {
        startTimer(0, 100, true);
        player->intervalManager.clear();
    }
    EXPECT_EQ(startTimer(126, 100, true), 126.0);
    EXPECT_EQ(startTimer(127, 100, true), 127.0);
    for (int32_t at : every(10, 1010, 1100)) tickAt(at);
    EXPECT_EQ(callOrder, (std::vector<int32_t>{127, 126}));
}

TEST_F(IntervalTimers, AMoviesUnloadCancelsItsTimersAndTellsThem) {
    load(13);
    IntervalMgr& registry = player->intervalManager;
    ScriptPlayer* level = player->getOrCreateLevel(player->displayList, 1, false, false);
    ASSERT_NE(level, nullptr);
    CountingTimer::Counts ofLevel, ofRoot;
    double id = 0;
    ASSERT_TRUE(registry.addTimer(CountingTimer::create(*player, level, 20, ofLevel), id));
    ASSERT_TRUE(registry.addTimer(CountingTimer::create(*player, level, 100, ofLevel), id));
    ASSERT_TRUE(registry.addTimer(CountingTimer::create(*player, player->rootMovie, 20, ofRoot), id));
    EXPECT_EQ(registry.fastTimerCount(), 2);
    player->unloadLevel(1);
    EXPECT_EQ(ofLevel.ownerRemovals, 2);
    EXPECT_EQ(ofRoot.ownerRemovals, 0);
    EXPECT_EQ(registry.timerCount(), 1u) << "removed at once outside a pass";
    EXPECT_EQ(registry.fastTimerCount(), 1);
    for (int32_t at : every(10, 1010, 1100)) tickAt(at);
    EXPECT_EQ(ofLevel.fired, 0);
    EXPECT_EQ(ofRoot.fired, 5);
    player->clearAll(false);
    EXPECT_EQ(registry.timerCount(), 0u) << "clearing the player clears its timers";
}

TEST_F(IntervalTimers, ATimerWhoseTargetWasCollectedIsCancelledUncalled) {
    load(13);
    avm1::ScriptObjectHandle* handle = nullptr;
    Zunder::GCRoot handleRoot(gc, &handle, sizeof handle);
    const double unheld = startTimerOnAnUnheldTarget(handle);
    const double held = startTimer(2, 50, true);
    Zunder::clobberStack();
    gc->collect(false, true);
    gc->zct().reap(true);
    gc->collect(false, true);
    ASSERT_EQ(handle->getObject(true), nullptr) << "the target is gone";
    EXPECT_NE(player->intervalManager.find(int32_t(unheld)), nullptr) << "not told before its turn";
    for (int32_t at : every(10, 1010, 1100)) tickAt(at);
    EXPECT_EQ(firings, (Firings{{2, {1050, 1100}}}));
    EXPECT_EQ(player->intervalManager.find(int32_t(unheld)), nullptr);
    EXPECT_NE(player->intervalManager.find(int32_t(held)), nullptr);
    EXPECT_EQ(player->intervalManager.timerCount(), 1u);
}

}  // namespace
