// The player's activity on virtual time: what each activity and pause operation tells
// scripts, and what becomes of the platform timer, from each state of the player
// (active, inactive, throttled, paused); the activity counts and hints; the frame-timer
// restarts video asks for at each frame interval; state changes made by a listener of
// the throttle broadcast; the counts changed from two threads while the life cycle
// changes; and the native listeners of player events.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "player/core/FrameClock.h"
#include "player/core/PlatformFrameTimer.h"
#include "player/net/PlayerPauseState.h"
#include "player/script/PlayerActivity.h"
#include "player/script/PlayerEventListeners.h"
#include "tests/player/TestPlayer.h"

using namespace coreplayer;

namespace {

constexpr double kActivity24Fps = 1000.0 / 24;

// The pause state, the frame clock and the activity of one player, whose host journals
// what scripts hear (state and frame rate), the platform timer's starts and stops and
// the activity hints, in one journal so that the order shows. `duringBroadcast` runs
// inside each broadcast, as a listener would.
class ActivityWorld final : public PauseHost, public PlatformFrameTimer, public ActivityHost {
public:
    void broadcastThrottleEvent(ThrottleState state, double frameRate) override {
        journal.push_back(std::string(throttleStateName(state)) + " " + std::to_string(int(frameRate)));
        if (duringBroadcast) {
            auto once = std::move(duringBroadcast);
            duringBroadcast = nullptr;
            once(state);
        }
    }
    void purgePendingCaches() override {}
    void pauseSound() override {}
    void resumeSound() override {}
    void suspendThreads() override { threadsSuspended = true; }
    void resumeThreads() override { threadsSuspended = false; }
    void writeDiagnosticLog(int, const std::string&) override {}
    std::string rootMovieUrl() override { return "app:/movie.swf"; }
    double rootFrameRate() override { return 1000 / frameInterval; }
    double rootFrameInterval() override { return frameInterval; }
    bool frameTimerEnabled() override { return true; }
    int32_t now() override { return int32_t(clock.monotonicNanos() / 1'000'000); }

    bool startTimer(int32_t period, int32_t) override {
        journal.push_back("timer " + std::to_string(period));
        return true;
    }
    void stopTimer() override { journal.push_back("timer off"); }

    bool isThrottled() override { return pauseState.throttled(); }
    void throttle() override { pauseState.throttle(); }
    void unthrottle() override { pauseState.unthrottle(); }
    void restartFrameTimer() override {
        frameClock.stopFrameTimer(*this);
        frameClock.startFrameTimer(*this, true, frameInterval, now());
    }
    void reportActivity(int32_t level) override { journal.push_back("hint " + std::to_string(level)); }

    Zunder::VirtualClock clock;
    double frameInterval = kActivity24Fps;
    std::vector<std::string> journal;
    std::function<void(ThrottleState)> duringBroadcast;
    bool threadsSuspended = false;
    std::atomic<int32_t> videoCount{0}, soundCount{0};
    FrameClock frameClock;
    PlayerPauseState pauseState{*this, frameClock, *this};
    PlayerActivity activity{*this, videoCount, soundCount};
};

enum class StartState { Active, Inactive, Throttled, Paused };
enum class Operation { SoundEnds, SoundBegins, Pause, Resume, Throttle, Unthrottle };

const char* nameOf(StartState state) {
    constexpr const char* names[] = {"active", "inactive", "throttled", "paused"};
    return names[int(state)];
}

const char* nameOf(Operation operation) {
    constexpr const char* names[] = {"sound ends", "sound begins", "pause",
                                     "resume",     "throttle",     "unthrottle"};
    return names[int(operation)];
}

// Each world has its frame timer running at 24 frames per second and one sound playing;
// an inactive player is in the background, a throttled one in the background and
// throttled, a paused one paused.
void enter(ActivityWorld& world, StartState state) {
    world.frameClock.startFrameTimer(world, true, kActivity24Fps, world.now());
    world.activity.setSoundActive(true);
    if (state == StartState::Inactive || state == StartState::Throttled) world.activity.setInBackground(true);
    if (state == StartState::Throttled) world.pauseState.throttle();
    if (state == StartState::Paused) world.pauseState.pause();
    world.journal.clear();
}

void apply(ActivityWorld& world, Operation operation) {
    switch (operation) {
        case Operation::SoundEnds:
            return world.activity.setSoundActive(false);
        case Operation::SoundBegins:
            return world.activity.setSoundActive(true);
        case Operation::Pause:
            return world.pauseState.pause();
        case Operation::Resume:
            return world.pauseState.resume();
        case Operation::Throttle:
            return world.pauseState.throttle();
        case Operation::Unthrottle:
            return world.pauseState.unthrottle();
    }
}

}  // namespace

// The last sound's end throttles only a player that is suspended by its life cycle and
// not yet throttled; a sound's start ends any throttle first, telling scripts the
// movie's rate. A pause stops the timer whatever the state, and a resume restarts it
// only for a paused player.
TEST(PlayerActivity, EachStateAnswersEachOperationWithItsEventsAndTimer) {
    using V = std::vector<std::string>;
    struct Case {
        StartState state;
        Operation operation;
        V journal;
        bool throttled, paused;
    };
    const Case cases[] = {
        {StartState::Active, Operation::SoundEnds, V{"hint 0"}, false, false},
        {StartState::Active, Operation::SoundBegins, V{"hint 2"}, false, false},
        {StartState::Active, Operation::Pause, V{"pause 0", "timer off"}, false, true},
        {StartState::Active, Operation::Resume, V{}, false, false},
        {StartState::Inactive, Operation::SoundEnds, V{"throttle 4", "timer off", "timer 250", "hint 0"},
         true, false},
        {StartState::Inactive, Operation::SoundBegins, V{"hint 2"}, false, false},
        {StartState::Inactive, Operation::Pause, V{"pause 0", "timer off"}, false, true},
        {StartState::Inactive, Operation::Resume, V{}, false, false},
        {StartState::Throttled, Operation::SoundEnds, V{"hint 0"}, true, false},
        {StartState::Throttled, Operation::SoundBegins, V{"timer off", "timer 8333", "resume 24", "hint 2"},
         false, false},
        {StartState::Throttled, Operation::Pause, V{"pause 0", "timer off"}, true, true},
        {StartState::Throttled, Operation::Resume, V{}, true, false},
        {StartState::Paused, Operation::SoundEnds, V{"hint 0"}, false, true},
        {StartState::Paused, Operation::SoundBegins, V{"hint 2"}, false, true},
        {StartState::Paused, Operation::Pause, V{"pause 0"}, false, true},
        {StartState::Paused, Operation::Resume, V{"timer 8333", "resume 24"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.state)) + ", " + nameOf(c.operation));
        ActivityWorld world;
        enter(world, c.state);
        apply(world, c.operation);
        EXPECT_EQ(world.journal, c.journal);
        EXPECT_EQ(world.pauseState.throttled(), c.throttled);
        EXPECT_EQ(world.pauseState.paused(), c.paused);
    }
}

// Each life-cycle flag alone suspends the player, and the player is suspended until the
// last one is cleared.
TEST(PlayerActivity, AnyLifecycleFlagSuspendsThePlayer) {
    ActivityWorld world;
    PlayerActivity& activity = world.activity;
    EXPECT_FALSE(activity.isLifecycleSuspended());
    activity.setOffscreen(true);
    activity.setForcedPaused(true);
    EXPECT_TRUE(activity.isOffscreen() && activity.isForcedPaused() && !activity.isInBackground());
    activity.setOffscreen(false);
    EXPECT_TRUE(activity.isLifecycleSuspended());
    activity.setForcedPaused(false);
    EXPECT_FALSE(activity.isLifecycleSuspended());
    activity.setInBackground(true);
    EXPECT_TRUE(activity.isLifecycleSuspended());
}

// Ending an activity that never began leaves its count at 0 and reports level 0; an end
// that leaves one running reports the activity's level still.
TEST(PlayerActivity, CountsNeverGoBelowZeroAndEndsReportZeroOnlyWhenNoneRuns) {
    ActivityWorld world;
    world.frameInterval = 1000.0 / 60;  // video asks for no timer restart
    PlayerActivity& activity = world.activity;
    activity.setSoundActive(false);
    activity.setVideoActive(false);
    EXPECT_EQ(activity.soundCount(), 0);
    EXPECT_EQ(activity.videoCount(), 0);
    activity.setVideoActive(true);
    activity.setVideoActive(true);
    activity.setVideoActive(false);
    EXPECT_EQ(activity.videoCount(), 1);
    activity.setVideoActive(false);
    activity.setSoundActive(true);
    EXPECT_EQ(world.journal, (std::vector<std::string>{"hint 0", "hint 0", "hint 1", "hint 1", "hint 1",
                                                       "hint 0", "hint 2"}));
    EXPECT_EQ(world.soundCount.load(), 1) << "the player's own count";
}

// Video restarts the frame timer only for a movie of 21 ms per frame or slower, and the
// end of the last video restarts it once more. An interval that is no number asks for
// no restart; an infinite one saturates and does.
TEST(PlayerActivity, VideoRestartsTheFrameTimerOnlyForSlowMovies) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double interval;
        bool restarts;
    };
    for (auto [interval, restarts] :
         {Case{1000.0 / 60, false}, Case{1000.0 / 30, true}, Case{20.999, false}, Case{21, true},
          Case{std::nan(""), false}, Case{-40, false}, Case{inf, true}, Case{-inf, false}}) {
        SCOPED_TRACE(interval);
        ActivityWorld world;
        world.frameInterval = interval;
        world.frameClock.startFrameTimer(world, true, interval, 0);
        world.journal.clear();
        world.activity.setVideoActive(true);
        EXPECT_EQ(world.activity.videoTimerAdjusted(), restarts);
        const size_t restartEntries = restarts ? 2 : 0;  // "timer off", "timer N"
        EXPECT_EQ(world.journal.size(), 1 + restartEntries);
        world.activity.setVideoActive(false);
        EXPECT_EQ(world.journal.size(), 2 + 2 * restartEntries);
        EXPECT_FALSE(world.activity.videoTimerAdjusted());
    }
    ActivityWorld world;
    world.frameInterval = 1000.0 / 30;
    world.frameClock.startFrameTimer(world, true, world.frameInterval, 0);
    world.journal.clear();
    world.clock.advance(uint64_t(700) * 1'000'000);
    world.activity.setVideoActive(true);
    EXPECT_EQ(world.journal, (std::vector<std::string>{"hint 1", "timer off", "timer 6667"}));
    EXPECT_EQ(world.frameClock.nextFrameTime(), 700) << "the grid starts again at the restart";
}

// No frame interval reaches an integer conversion outside its range.
TEST(PlayerActivity, TimerPeriodsAndBudgetsOfEveryIntervalSaturate) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double interval;
        int32_t period, budget;
    };
    for (auto [interval, period, budget] :
         {Case{kActivity24Fps, 8333, 13}, Case{std::nan(""), 100, 0}, Case{-50, 100, -16}, Case{0, 100, 0},
          Case{inf, INT32_MAX, INT32_MAX}, Case{-inf, 100, INT32_MIN}, Case{1e300, INT32_MAX, INT32_MAX}}) {
        EXPECT_EQ(FrameClock::timerPeriodFor(interval), period) << interval;
        EXPECT_EQ(FrameClock::messageBudgetFor(interval), budget) << interval;
    }
}

// A listener of the broadcast may change the state again; its change stays.
TEST(PlayerActivity, AStateChangeMadeInsideTheBroadcastIsKept) {
    using V = std::vector<std::string>;
    struct Case {
        StartState state;
        Operation operation, insideBroadcast;
        V journal;
        bool throttled, paused, threadsSuspended;
    };
    const Case cases[] = {
        {StartState::Inactive, Operation::SoundEnds, Operation::Unthrottle,
         V{"throttle 4", "timer off", "timer 8333", "resume 24", "hint 0"}, false, false, false},
        {StartState::Active, Operation::Pause, Operation::Resume, V{"pause 0", "resume 24"}, false, false,
         false},
        {StartState::Paused, Operation::Resume, Operation::Pause,
         V{"timer 8333", "resume 24", "pause 0", "timer off"}, false, true, true},
        {StartState::Throttled, Operation::SoundBegins, Operation::Throttle,
         V{"timer off", "timer 8333", "resume 24", "throttle 4", "timer off", "timer 250", "hint 2"}, true,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.state)) + ", " + nameOf(c.operation) + ", inside " +
                     nameOf(c.insideBroadcast));
        ActivityWorld world;
        enter(world, c.state);
        world.duringBroadcast = [&](ThrottleState) { apply(world, c.insideBroadcast); };
        apply(world, c.operation);
        EXPECT_EQ(world.journal, c.journal);
        EXPECT_EQ(world.pauseState.throttled(), c.throttled);
        EXPECT_EQ(world.pauseState.paused(), c.paused);
        EXPECT_EQ(world.threadsSuspended, c.threadsSuspended);
        EXPECT_EQ(world.frameClock.platformTimerRunning(), !c.paused);
    }
}

namespace {

// A host that may be called from any thread, counting what it is asked.
class ThreadedHost final : public ActivityHost {
public:
    bool isThrottled() override { return throttled.load(); }
    void throttle() override { throttled.store(true); }
    void unthrottle() override { throttled.store(false); }
    double rootFrameInterval() override { return 1000.0 / 30; }
    void restartFrameTimer() override { ++restarts; }
    void reportActivity(int32_t) override { ++reports; }
    std::atomic<bool> throttled{false};
    std::atomic<int32_t> restarts{0}, reports{0};
};

}  // namespace

// The media code's threads change the counts while the player's thread moves it in and
// out of the background: each change is counted once, the counts end at 0 and the end
// of the last video leaves no timer restart recorded.
TEST(PlayerActivity, TwoThreadsChangeTheCountsWhileTheLifeCycleChanges) {
    constexpr int kRounds = 2000;
    ThreadedHost host;
    std::atomic<int32_t> videoCount{0}, soundCount{0};
    PlayerActivity activity(host, videoCount, soundCount);
    auto media = [&] {
        for (int i = 0; i < kRounds; ++i) {
            activity.setVideoActive(true);
            activity.setSoundActive(true);
            activity.setSoundActive(false);
            activity.setVideoActive(false);
        }
    };
    std::thread decoder(media), mixer(media);
    for (int i = 0; i < kRounds; ++i) {
        activity.setInBackground(i % 2 == 0);
        (void)activity.isLifecycleSuspended();
    }
    decoder.join();
    mixer.join();
    activity.setInBackground(false);
    EXPECT_EQ(activity.videoCount(), 0);
    EXPECT_EQ(activity.soundCount(), 0);
    EXPECT_FALSE(activity.videoTimerAdjusted());
    EXPECT_EQ(host.reports.load(), 2 * 4 * kRounds);
}

namespace {

// Journals "name code" for each event it hears and then runs its action once.
class RecordingListener final : public PlayerEventListener {
public:
    RecordingListener(std::vector<std::string>& journal, std::string name)
        : m_journal(journal), m_name(std::move(name)) {}
    void onPlayerEvent(CorePlayer&, int32_t code) override {
        m_journal.push_back(m_name + " " + std::to_string(code));
        if (action) {
            auto once = std::move(action);
            action = nullptr;
            once();
        }
    }
    std::function<void()> action;

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
};

class PlayerEventListenersTest : public ::testing::Test {
protected:
    Zunder::VirtualClock clock;
    std::unique_ptr<playertest::TestPlayer> player = std::make_unique<playertest::TestPlayer>(clock);
    std::vector<std::string> journal;
    RecordingListener a{journal, "a"}, b{journal, "b"}, c{journal, "c"};
};

}  // namespace

// The listeners hear the codes 5 to 8 and 10 to 13 in the order they were added, once
// each however often they were added; other codes reach none.
TEST_F(PlayerEventListenersTest, ListenedCodesReachEveryListenerInOrder) {
    for (RecordingListener* listener : {&b, &a, &b, &c}) player->playerEventListeners.add(listener);
    for (int32_t code : {4, 5, 7, 8, 9, 13, 14}) player->handlePlayerEvent(code);
    EXPECT_EQ(journal, (std::vector<std::string>{"b 5", "a 5", "c 5", "b 7", "a 7", "c 7", "b 8", "a 8",
                                                 "c 8", "b 13", "a 13", "c 13"}));
}

// A listener that removes itself keeps the next from missing the event and hears no
// further one; one removed by an earlier listener is not called again even in the same
// dispatch; one added during a dispatch hears the next.
TEST_F(PlayerEventListenersTest, ListenersRemovedOrAddedDuringADispatchWaitForTheNext) {
    PlayerEventListeners& listeners = player->playerEventListeners;
    RecordingListener late{journal, "late"};
    for (RecordingListener* listener : {&a, &b, &c}) listeners.add(listener);
    a.action = [&] { listeners.remove(&a); };
    b.action = [&] {
        listeners.remove(&c);
        listeners.add(&late);
    };
    player->handlePlayerEvent(int32_t(PlayerEventCode::WillResignActive));
    player->handlePlayerEvent(int32_t(PlayerEventCode::DidBecomeActive));
    EXPECT_EQ(journal, (std::vector<std::string>{"a 7", "b 7", "b 8", "late 8"}));
    EXPECT_FALSE(listeners.contains(&a));
    EXPECT_FALSE(listeners.contains(&c));
    listeners.add(&a);
    EXPECT_TRUE(listeners.contains(&a));
}

// A listener's error leaves the dispatch; the removals made before it are complete, and
// the next dispatch serves the listeners that remain.
TEST_F(PlayerEventListenersTest, AListenersErrorLeavesTheListConsistent) {
    PlayerEventListeners& listeners = player->playerEventListeners;
    for (RecordingListener* listener : {&a, &b, &c}) listeners.add(listener);
    a.action = [&] {
        listeners.remove(&a);
        throw std::runtime_error("listener failed");
    };
    EXPECT_THROW(player->handlePlayerEvent(5), std::runtime_error);
    listeners.remove(&b);
    player->handlePlayerEvent(6);
    EXPECT_EQ(journal, (std::vector<std::string>{"a 5", "c 6"}));
}

// The player's own activity: its counts are the ones the process reads, and the last
// sound of a player in the background throttles its platform timer.
TEST_F(PlayerEventListenersTest, ThePlayersOwnActivityThrottlesItsPlatformTimer) {
    player->activity.setSoundActive(true);
    EXPECT_EQ(player->secondaryActivityCount.load(), 1);
    player->activity.setInBackground(true);
    player->activity.setSoundActive(false);
    EXPECT_TRUE(player->isThrottled());
    ASSERT_FALSE(player->timerIntervals.empty());
    EXPECT_EQ(player->timerIntervals.back(), FrameClock::kThrottledTimerPeriod);
    player->activity.setSoundActive(true);
    EXPECT_FALSE(player->isThrottled());
}
