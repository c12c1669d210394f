#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/foundation/RunLoop.h"

namespace host {
namespace {

constexpr uint64_t kMillis = 1'000'000;

// A loop on a thread of its own, on a virtual clock; the test moves time on.
struct LoopThread {
    explicit LoopThread(std::function<void(RunLoop&)> setUp) {
        thread = std::thread([this, setUp] {
            loop = RunLoop::current();
            setUp(*loop);
            ready = true;
            loop.load()->run();
        });
        while (!ready) std::this_thread::yield();
    }
    ~LoopThread() {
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
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed(clock);
    std::atomic<int> fires{0};
    LoopThread looping([&](RunLoop& loop) {
        loop.addTimer(std::make_shared<RunLoopTimer>(0, 0.25, [&](RunLoopTimer&) { ++fires; }));
    });
    clock.waitForSleepers(1);
    EXPECT_EQ(fires.load(), 1) << "first fire date 0 is due at once";
    for (int expected = 2; expected <= 4; ++expected) {
        clock.advance(250 * kMillis);
        clock.waitForSleepers(1);
        EXPECT_EQ(fires.load(), expected);
    }
    clock.advance(100 * kMillis);
    clock.waitForSleepers(1);
    EXPECT_EQ(fires.load(), 4) << "not due before its interval has passed";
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
        ranOn = std::this_thread::get_id();
        performed = true;
    });
    while (!performed) std::this_thread::yield();
    EXPECT_EQ(ranOn, looping.thread.get_id());
    looping.loop.load()->stop();
    looping.thread.join();
    EXPECT_TRUE(entered.load());
}

TEST(RunLoop, AStopBeforeTheRunEndsTheRunAfterItsEntryObservers) {
    RunLoop* loop = RunLoop::current();
    std::vector<int> told;
    for (int order : {2, 0, 1})
        loop->addObserver(std::make_shared<RunLoopObserver>(
            RunLoopObserver::kEntry, false, order,
            [&told, order](RunLoopObserver&, auto) { told.push_back(order); }));
    loop->stop();
    loop->run();
    EXPECT_EQ(told, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(loop->isRunning());
}

}  // namespace
}  // namespace host
