/*
 * Feeds hand-written times to a frame clock and checks which ticks play a frame, where the next
 * frame time lands and what the platform timer is asked to do. runTicks replays a list of ticks in
 * a fixed call order: the time goes in through beginFrameWork, a stream or timer decision follows,
 * and only a due tick goes on to beginFrameAdvance and takeDueFrame. The other tests call the
 * clock directly, using RecordingTimer where a platform timer is needed. No real time passes, so
 * the results depend only on the numbers given.
 */
#include "player/core/FrameClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "player/core/PlatformFrameTimer.h"

using namespace coreplayer;

namespace {

// 41.667 ms, so the grid's times are not whole milliseconds: a tick at 41 is early and one at 42
// plays.
constexpr double k24Fps = 1000.0 / 24;

class RecordingTimer final : public PlatformFrameTimer {
public:
    bool startTimer(int32_t period, int32_t leeway) override {
        // Kept before the answer is given, so a refused start is listed too.
        starts.push_back({period, leeway});
        return startSucceeds;
    }
    void stopTimer() override { ++stops; }

    struct Start {
        int32_t period, leeway;
        bool operator==(const Start&) const = default;
    };
    std::vector<Start> starts;
    int stops = 0;
    bool startSucceeds = true;
};

// One tick of the frame loop as the player runs it. A stream tick's time is given as its
// lateness after the grid's next frame time, since the grid moves with the frames played.
enum class TickKind { Timer, Unclocked, Stream, FrameTimerStart, MovieClockStart };
struct Tick {
    TickKind kind;
    // For a stream tick this is added to the rounded next frame time: 44 against a grid time of
    // 1040 makes the time 1084. For the other kinds it is the time itself.
    int32_t at;
    int32_t streamFramesAhead = 0;
    bool correctLateness = true;
    uint32_t blockSampleCount = 1764;  // 40 ms at 44 kHz
    // Must fit blockSampleCount: 1764 samples last 40 ms at code 3 (44.1 kHz), 441 samples last 40
    // ms at code 1 (11.025 kHz).
    int soundRateCode = 3;
};
Tick timer(int32_t at) {
    return {TickKind::Timer, at};
}
Tick unclocked(int32_t at) {
    return {TickKind::Unclocked, at};
}
Tick stream(int32_t lateBy, int32_t framesAhead = 0) {
    return {TickKind::Stream, lateBy, framesAhead};
}
Tick frameTimerStart(int32_t at) {
    return {TickKind::FrameTimerStart, at};
}
Tick movieClockStart(int32_t at) {
    return {TickKind::MovieClockStart, at};
}

struct Outcome {
    std::vector<int> framesPlayedPerTick;
    double nextFrameTime;
    int32_t framesPlayed, framesSkipped, timerPeriod;
};

Outcome runTicks(double frameInterval, int32_t start, const std::vector<Tick>& ticks) {
    FrameClock clock;
    RecordingTimer platformTimer;
    EXPECT_TRUE(clock.startFrameTimer(platformTimer, true, frameInterval, start));
    // The movie clock starts second because a frame timer start puts the next frame on its own
    // time, here 1000, while the first movie clock start puts it one interval later, at 1040.
    EXPECT_TRUE(clock.startMovieClock(start, frameInterval));
    Outcome outcome;
    for (const Tick& tick : ticks) {
        int played = 0;
        if (tick.kind == TickKind::FrameTimerStart) {
            clock.startFrameTimer(platformTimer, true, frameInterval, tick.at);
        } else if (tick.kind == TickKind::MovieClockStart) {
            // Only the first start takes effect; this one answers false and a frame due at 1040
            // stays due then.
            EXPECT_FALSE(clock.startMovieClock(tick.at, frameInterval));
        } else {
            const bool byStream = tick.kind == TickKind::Stream;
            const int32_t now = byStream ? int32_t(std::llrint(clock.nextFrameTime())) + tick.at : tick.at;
            // Neither decision below takes a time, so the clock has to be given it first.
            clock.beginFrameWork(now, false);
            // The timeline's frame is fixed at 0, so the stream's frame number is also the number
            // of frames it is ahead.
            const FrameClock::StreamPosition position{tick.streamFramesAhead, 0, tick.blockSampleCount,
                                                      tick.soundRateCode};
            const bool due = byStream ? clock.decideByStream(position, tick.correctLateness, frameInterval)
                                      : clock.isFrameDueByTimer(tick.kind == TickKind::Timer);
            if (due) {
                // One decision can make several frames due, so takeDueFrame is asked until it
                // refuses.
                clock.beginFrameAdvance(frameInterval);
                while (clock.takeDueFrame()) ++played;
            }
        }
        outcome.framesPlayedPerTick.push_back(played);
    }
    outcome.nextFrameTime = clock.nextFrameTime();
    outcome.framesPlayed = clock.framesPlayed();
    outcome.framesSkipped = clock.framesSkipped();
    outcome.timerPeriod = clock.timerPeriod();
    return outcome;
}

}  // namespace

TEST(FrameClock, FramesFallDueOnTheGrid) {
    // The altered ticks all start from the lateness of 44 that earns a correction in the table, so
    // a different result comes from the changed fields alone.
    Tick olderContent = stream(44);
    olderContent.correctLateness = false;
    Tick at11k = stream(44);
    at11k.blockSampleCount = 441, at11k.soundRateCode = 1;
    Tick shortBlock = stream(44);
    shortBlock.blockSampleCount = 43;  // 0.97 ms: no whole millisecond
    struct Case {
        const char* name;
        double frameInterval;
        int32_t start;
        std::vector<Tick> ticks;
        std::vector<int> framesPlayedPerTick;
        // With a 10 ms interval the frames due at 16.667, 33.333 and 50 play at ticks 20, 40 and
        // 50, leaving 66.667. After five seconds' suspension the grid keeps its phase: 1000 + 126
        // x 40 = 6040, the first grid point after 6010.
        double nextFrameTime;
        int32_t framesPlayed, framesSkipped, timerPeriod;
    };
    // clang-format off
    const Case cases[] = {
        {"the first frame is due one interval after the start", 40, 1000,
         {timer(1039), timer(1040), timer(1079), timer(1080)}, {0, 1, 0, 1}, 1120, 2, 0, 8000},
        {"a second start of the movie clock changes nothing", 40, 1000,
         {movieClockStart(3000), timer(1039), timer(1040)}, {0, 0, 1}, 1080, 1, 0, 8000},
        // Without the clock the grid runs ahead of the ticks until it is re-anchored.
        {"advance 0 plays a frame on every tick", 40, 1000,
         {unclocked(1001), unclocked(1002), timer(1003)}, {1, 1, 0}, 1040, 2, 0, 8000},
        {"a 10 ms interval still runs on the 16.667 ms grid", 10, 0,
         {timer(10), timer(20), timer(30), timer(40), timer(50)}, {0, 1, 0, 1, 1}, 50 + 50.0 / 3, 3, 0, 2000},
        {"24 frames per second", k24Fps, 0,
         {timer(41), timer(42)}, {0, 1}, 2 * k24Fps, 1, 0, 8333},
        {"a suspension of five seconds plays one frame and re-anchors after the tick", 40, 1000,
         {timer(6010)}, {1}, 6040, 1, 0, 8000},
        {"a start of the frame timer puts the grid on its time", 40, 1000,
         {timer(1040), frameTimerStart(5000), timer(5000), timer(5039), timer(5040)}, {1, 0, 1, 0, 1},
         5080, 3, 0, 8000},
        // Three intervals on from the tick's grid point is more than two ahead of the tick.
        {"three frames the stream is ahead play in one tick, two counted as skipped", 40, 1000,
         {stream(0, 3)}, {3}, 1040, 3, 2, 8000},
        {"a lateness sum of 43 adds nothing", 40, 1000,
         {stream(43), stream(43)}, {0, 0}, 1040, 0, 0, 8000},
        {"a lateness sum of 44 adds the correction", 40, 1000,
         {stream(44), stream(44)}, {0, 1}, 1080, 1, 0, 8000},
        {"the correction adds to the stream's own count", 40, 1000,
         {stream(44), stream(44, 2)}, {0, 3}, 1160, 3, 2, 8000},
        {"the correction counts blocks of any sound rate", 40, 1000,
         {at11k, at11k}, {0, 1}, 1080, 1, 0, 8000},
        {"a block shorter than a millisecond adds nothing", 40, 1000,
         {shortBlock, shortBlock}, {0, 0}, 1040, 0, 0, 8000},
        {"content before version 6 is not corrected", 40, 1000,
         {olderContent, olderContent}, {0, 0}, 1040, 0, 0, 8000},
        // Uncleared, the fourth sum would be 4088 and clear them then.
        {"a lateness sum of 4000 clears the samples", 40, 1000,
         {stream(4000), stream(4000), stream(44), stream(44)}, {0, 0, 0, 1}, 1080, 1, 0, 8000},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Set before runTicks, so that failures of the checks inside it also name the case.
        SCOPED_TRACE(c.name);
        const Outcome outcome = runTicks(c.frameInterval, c.start, c.ticks);
        EXPECT_EQ(outcome.framesPlayedPerTick, c.framesPlayedPerTick);
        // Allows for rounding, since summed fractional intervals may differ from the product in
        // their last bits.
        EXPECT_DOUBLE_EQ(outcome.nextFrameTime, c.nextFrameTime);
        EXPECT_EQ(outcome.framesPlayed, c.framesPlayed);
        EXPECT_EQ(outcome.framesSkipped, c.framesSkipped);
        EXPECT_EQ(outcome.timerPeriod, c.timerPeriod);
    }
}

// The third is cut to whole milliseconds: 41.667 / 3 = 13.89 gives 13. An interval of 3 gets no
// budget at all.
TEST(FrameClock, MessageBudgetIsAThirdOfTheFrameInterval) {
    struct Case {
        double frameInterval;
        int32_t budget;
    };
    // The list's element type is deduced from the element that names Case.
    for (auto [frameInterval, budget] : {Case{k24Fps, 13}, {1000.0 / 60, 5}, {10, 3}, {3, 0}, {0, 0}})
        EXPECT_EQ(FrameClock::messageBudgetFor(frameInterval), budget) << frameInterval;
}

// 41.667 x 200 gives 8333, and 0.004 x 200 = 0.8 comes out as 1. Intervals of 0.002, 0 and -5 give
// 100 instead.
TEST(FrameClock, TimerPeriodIsTwoHundredTimesTheIntervalAndNeverBelowOne) {
    struct Case {
        double frameInterval;
        int32_t period;
    };
    for (auto [frameInterval, period] :
         {Case{k24Fps, 8333}, {1000.0 / 60, 3333}, {0.004, 1}, {0.002, 100}, {0, 100}, {-5, 100}})
        EXPECT_EQ(FrameClock::timerPeriodFor(frameInterval), period) << frameInterval;
    FrameClock clock;
    RecordingTimer platformTimer;
    // A period given directly bypasses timerPeriodFor, yet is still raised to 1.
    EXPECT_TRUE(clock.startTimerWithPeriod(platformTimer, -3, 0));
    EXPECT_EQ(clock.timerPeriod(), 1);
}

TEST(FrameClock, PlatformTimerRunsOnceAndStartsAgainAfterAStop) {
    FrameClock clock;
    RecordingTimer platformTimer;
    EXPECT_FALSE(clock.startFrameTimer(platformTimer, false, k24Fps, 100));
    EXPECT_TRUE(platformTimer.starts.empty());

    EXPECT_TRUE(clock.startFrameTimer(platformTimer, true, k24Fps, 100));
    // The platform timer already runs, so it is not asked again and keeps 8333. The clock still
    // stores 8000 and moves its grid to 200, so the stored and running periods differ until a
    // restart.
    EXPECT_TRUE(clock.startFrameTimer(platformTimer, true, 40, 200));
    EXPECT_EQ(platformTimer.starts, (std::vector<RecordingTimer::Start>{{8333, 400}}));
    EXPECT_EQ(clock.timerPeriod(), 8000);
    EXPECT_EQ(clock.nextFrameTime(), 200);

    clock.stopFrameTimer(platformTimer);
    clock.stopFrameTimer(platformTimer);
    EXPECT_EQ(platformTimer.stops, 1);
    EXPECT_FALSE(clock.platformTimerRunning());

    // A throttled timer keeps the stored period for the return to the normal rate.
    clock.restartPlatformTimer(platformTimer, FrameClock::kThrottledTimerPeriod);
    clock.restartPlatformTimer(platformTimer, clock.timerPeriod());
    EXPECT_EQ(platformTimer.starts,
              (std::vector<RecordingTimer::Start>{{8333, 400}, {250, 400}, {8000, 400}}));
    // The first restart found no timer running; the second had to stop the throttled one, which
    // makes 1 + 1.
    EXPECT_EQ(platformTimer.stops, 2);
    EXPECT_TRUE(clock.platformTimerRunning());
}

TEST(FrameClock, RefusedPlatformTimerLeavesTheGridClearedAndIsAskedAgain) {
    FrameClock clock;
    RecordingTimer platformTimer;
    platformTimer.startSucceeds = false;
    // A refusal leaves no trace of the 700 in the grid, and because the timer does not count as
    // running, the next start asks the platform again.
    EXPECT_FALSE(clock.startFrameTimer(platformTimer, true, 40, 700));
    EXPECT_FALSE(clock.platformTimerRunning());
    EXPECT_EQ(clock.nextFrameTime(), 0);
    EXPECT_EQ(clock.frameTime(), 0);
    platformTimer.startSucceeds = true;
    EXPECT_TRUE(clock.startFrameTimer(platformTimer, true, 40, 900));
    EXPECT_EQ(platformTimer.starts.size(), 2u);
    EXPECT_EQ(clock.nextFrameTime(), 900);
}

namespace {

// A frame played at `now` if one is due by the timer; answers whether it was.
bool frameClockPlayAt(FrameClock& clock, int32_t now, double frameInterval) {
    clock.beginFrameWork(now, false);
    if (!clock.isFrameDueByTimer(true)) return false;
    clock.beginFrameAdvance(frameInterval);
    // A tick that plays several frames still answers true once, so callers count ticks, not
    // frames.
    bool played = false;
    while (clock.takeDueFrame()) played = true;
    return played;
}

// The rate lowered to 0.01 (a rate of 0) plays no frame for 100 s after the next one; a
// rate raised again takes effect one new interval after the last frame played, not at the
// end of the slow interval. A lowered rate never makes the next frame come sooner.
TEST(FrameClock, ARaisedRateTakesEffectFromTheLastFrame) {
    FrameClock clock;
    RecordingTimer platformTimer;
    const double fast = 1000.0 / 30, slow = 1000.0 / 0.01;
    ASSERT_TRUE(clock.startMovieClock(0, fast));
    int32_t now = 0;
    // The first frame is due at 33.33, so the loop ends at 34.
    while (!frameClockPlayAt(clock, ++now, fast)) {
    }
    const int32_t frozen = now;
    // One slow interval after the last frame would be later than the 66.67 already set, so the
    // earlier time stays.
    clock.retimeNextFrame(slow);
    EXPECT_DOUBLE_EQ(clock.nextFrameTime(), 2 * fast) << "a lower rate leaves the due frame";
    // Ends at 67. This advance uses the slow interval, which puts the following frame 100 s away.
    while (!frameClockPlayAt(clock, ++now, slow)) {
    }
    const int32_t lastFrame = now;
    EXPECT_LT(lastFrame - frozen, 40);
    for (; now < lastFrame + 50000; now += 100) EXPECT_FALSE(frameClockPlayAt(clock, now, slow)) << now;
    // Counted from the tick that played, 67, and not from its grid time of 66.67: the next frame
    // is due at 100.33.
    clock.retimeNextFrame(fast);
    EXPECT_DOUBLE_EQ(clock.nextFrameTime(), lastFrame + fast);
    EXPECT_TRUE(frameClockPlayAt(clock, now, fast)) << "due at once: the interval has long passed";
    int played = 0;
    // About 1500 fast intervals fit in the 50 s wait. If they were made up for, far more than 30
    // of these ticks would play; the tolerance of one covers where the grid falls within the
    // second.
    for (int32_t ms = 1; ms <= 1000; ++ms) played += frameClockPlayAt(clock, now + ms, fast) ? 1 : 0;
    EXPECT_NEAR(played, 30, 1);
}

}  // namespace
