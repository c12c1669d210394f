#include "media/sound/JitterEstimator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/platform/PlatformTimer.h"
#include "base/vmpi/ClockSource.h"

using namespace coreplayer;

namespace {

// Messages of 20 ms: a window closes with its 501st message, the one that takes it past
// 10000 ms of media.
constexpr int kMessageMs = 20;
constexpr int kMessagesPerWindow = 501;
constexpr int kCompletedWindows = JitterEstimator::kWindowCount - 1;

// The weighted estimate of one window of spread `spread` among windows of no spread, the
// most recently completed weighing 987 and the one before it 610.
constexpr int32_t oneWindowEstimate(int weight, int spread) {
    return int32_t((weight * double(spread) + (2582 - weight) * 120.0) / 2582);
}

// Sends messages whose arrival the test schedules on virtual time. Arrival times only
// move forward; a message whose time has passed arrives at once.
class ArrivalSchedule {
public:
    ArrivalSchedule() {
        // Keep the run away from the wrap of the millisecond clock at 2^31.
        while (Zunder::platformTimerMillis() > 2'000'000'000u) advanceMs(100'000'000);
    }

    // Message `index` (its media time index x 20 ms) arrives `extraMs` after its steady
    // arrival time.
    void send(int index, int64_t extraMs) {
        const int64_t due = int64_t(index) * kMessageMs + extraMs;
        if (due > elapsedMs) {
            advanceMs(due - elapsedMs);
            elapsedMs = due;
        }
        estimator.addMessage(timestampBase + uint32_t(index * kMessageMs), kMessageMs);
    }

    JitterEstimator estimator;
    uint32_t timestampBase = 40'000;

private:
    void advanceMs(int64_t ms) { clock.advance(uint64_t(ms) * 1'000'000); }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource scope{clock};
    int64_t elapsedMs = 0;
};

// First message of window w.
constexpr int windowStart(int w) {
    return w * kMessagesPerWindow;
}

struct ArrivalCase {
    std::string pattern;
    int messages;
    std::function<int64_t(int)> extraMs;   // lateness of message i beyond its steady time
    std::vector<int> closeIntervalBefore;  // messages before which playback restarts
    int32_t delay;
};

// A message `lateMs` late at `at`; the ones queued behind it arrive with it.
std::function<int64_t(int)> lateBurst(int at, int64_t lateMs) {
    return [=](int i) -> int64_t {
        if (i < at) return 0;
        const int64_t behind = lateMs - int64_t(i - at) * kMessageMs;
        return behind > 0 ? behind : 0;
    };
}

TEST(JitterEstimator, TheDelayFollowsTheArrivalPattern) {
    const int all = kCompletedWindows * kMessagesPerWindow;
    const int lastWindow = windowStart(kCompletedWindows - 1);
    const int gapAt = lastWindow + 200;
    const std::vector<ArrivalCase> cases = {
        {"nothing arrived", 0, [](int) { return 0; }, {}, 120},
        {"steady", all, [](int) { return 0; }, {}, 120},
        {"one late burst in the last completed window",
         all,
         lateBurst(lastWindow + 100, 2000),
         {},
         oneWindowEstimate(987, 2000)},
        {"one late burst a window earlier",
         all,
         lateBurst(lastWindow - 400, 2000),
         {},
         oneWindowEstimate(610, 2000)},
        {"one late burst in the window being filled", all + 300, lateBurst(all + 100, 2000), {}, 120},
        {"one late burst sixteen windows ago", all + kMessagesPerWindow, lateBurst(100, 2000), {}, 120},
        {"slow drift of 1 ms a message", all, [](int i) { return int64_t(i); }, {}, 500},
        {"drift too slow to pass the lower bound", all, [](int i) { return int64_t(i / 5); }, {}, 120},
        {"drift beyond the upper bound", all, [](int i) { return int64_t(i) * 30; }, {}, 3000},
        {"a 5 s gap", all, [=](int i) { return i >= gapAt ? 5000 : 0; }, {}, oneWindowEstimate(987, 5000)},
        {"a 5 s gap after which playback restarts",
         all,
         [=](int i) { return i >= gapAt ? 5000 : 0; },
         {gapAt},
         120},
        {"late bursts on both sides of a restart add up",
         all,
         [=](int i) {
             return lateBurst(lastWindow + 10, 1000)(i) +
                    (i >= gapAt ? 5000 + lateBurst(gapAt + 10, 1000)(i) : 0);
         },
         {gapAt},
         oneWindowEstimate(987, 2000)},
        {"a restart closed twice keeps the spread before it",
         all,
         [=](int i) {
             return lateBurst(lastWindow + 10, 1000)(i) +
                    (i >= gapAt ? 5000 + lateBurst(gapAt + 10, 1000)(i) : 0);
         },
         {gapAt, gapAt},
         oneWindowEstimate(987, 2000)},
    };
    for (const ArrivalCase& c : cases) {
        ArrivalSchedule schedule;
        for (int i = 0; i < c.messages; ++i) {
            for (int restart : c.closeIntervalBefore)
                if (restart == i) schedule.estimator.closeInterval();
            schedule.send(i, c.extraMs(i));
        }
        EXPECT_EQ(schedule.estimator.estimate(), c.delay) << c.pattern;
    }
}

TEST(JitterEstimator, AWindowClosesOnlyPastTenSecondsOfMedia) {
    ArrivalSchedule schedule;
    const auto burst = lateBurst(100, 2000);
    // 500 messages are exactly 10000 ms: the window is still being filled.
    for (int i = 0; i < kMessagesPerWindow - 1; ++i) schedule.send(i, burst(i));
    EXPECT_EQ(schedule.estimator.estimate(), 120);
    schedule.send(kMessagesPerWindow - 1, 0);
    EXPECT_EQ(schedule.estimator.estimate(), oneWindowEstimate(987, 2000));
    EXPECT_EQ(oneWindowEstimate(987, 2000), 838);
    EXPECT_EQ(schedule.estimator.maximumDelay(), 3000);
}

TEST(JitterEstimator, ResetsForgetTheSpread) {
    ArrivalSchedule schedule;
    const auto burst = lateBurst(100, 2000);
    for (int i = 0; i < kMessagesPerWindow; ++i) schedule.send(i, burst(i));
    ASSERT_EQ(schedule.estimator.estimate(), 838);
    schedule.estimator.resetAll();
    EXPECT_EQ(schedule.estimator.estimate(), 120);

    // A window started over holds a fresh 10000 ms of media; its earlier burst is gone.
    ArrivalSchedule again;
    const auto later = lateBurst(350, 1000);
    for (int i = 0; i < 300; ++i) again.send(i, burst(i));
    again.estimator.resetCurrent();
    for (int i = 300; i < 300 + kMessagesPerWindow - 1; ++i) again.send(i, later(i));
    EXPECT_EQ(again.estimator.estimate(), 120);
    again.send(300 + kMessagesPerWindow - 1, 0);
    EXPECT_EQ(again.estimator.estimate(), oneWindowEstimate(987, 1000));
}

TEST(JitterEstimator, ATimestampJumpPastTheSpreadLimitStartsTheWindowOver) {
    ArrivalSchedule schedule;
    schedule.timestampBase = 3'000'000'000u;
    const auto burst = lateBurst(100, 2000);
    for (int i = 0; i < 300; ++i) schedule.send(i, burst(i));
    // The stamps jump back by more than 2^31 ms: lateness leaps past the 32-bit range.
    schedule.timestampBase -= 2'147'484'000u;
    schedule.send(300, 0);
    // The jumping message opens a new 10000 ms of media, closed by the 500th after it;
    // only the burst after the jump counts.
    const auto later = lateBurst(350, 1000);
    for (int i = 301; i < 300 + kMessagesPerWindow - 1; ++i) schedule.send(i, later(i));
    EXPECT_EQ(schedule.estimator.estimate(), 120);
    schedule.send(300 + kMessagesPerWindow - 1, 0);
    EXPECT_EQ(schedule.estimator.estimate(), oneWindowEstimate(987, 1000));
}

}  // namespace
