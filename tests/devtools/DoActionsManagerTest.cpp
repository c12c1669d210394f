// The actions thread: queued work handed over and waited for, a stop on that thread that
// parks it while the player's thread goes on, resumes that only their own token ends,
// and the quit that also ends a parked hold.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "devtools/debugger/DoActionsManager.h"

namespace {

using coreplayer::DoActionsManager;
using coreplayer::PlayerDebugger;

struct FakeActionsPlayer : coreplayer::DoActionsPlayer {
    bool debuggerHeld() const override { return held.load(); }
    void setDebuggerHeld(bool value) override { held.store(value); }
    PlayerDebugger* playerDebugger() override { return nullptr; }
    void runHandedOverActions(int32_t arg) override {
        ranOn = std::this_thread::get_id();
        lastArg = arg;
        if (work) work();
    }

    std::atomic<bool> held{false};
    std::thread::id ranOn;
    int32_t lastArg = -1;
    std::function<void()> work;
};

// The idle waits of the threads pass no wall-clock time.
class QuickManager : public DoActionsManager {
public:
    explicit QuickManager(coreplayer::DoActionsPlayer& player)
        : DoActionsManager(player, [] { std::this_thread::yield(); }) {}
};

TEST(DoActionsManager, WithoutTheThreadNothingIsHandedOver) {
    FakeActionsPlayer player;
    QuickManager manager(player);
    EXPECT_FALSE(manager.isUsingThread());
    EXPECT_FALSE(manager.isCurrentThread());
    manager.resume(0, DoActionsManager::kDebuggerStopToken);
    EXPECT_FALSE(player.held) << "a resume without the thread only lets the player go";
}

TEST(DoActionsManager, HandedOverWorkRunsOnTheActionsThreadWhileThePlayerWaits) {
    FakeActionsPlayer player;
    QuickManager manager(player);
    manager.start();
    ASSERT_TRUE(manager.isUsingThread());
    bool onActionsThread = false;
    player.work = [&] { onActionsThread = manager.isCurrentThread(); };
    manager.runOnThread(7);
    EXPECT_NE(player.ranOn, std::this_thread::get_id());
    EXPECT_TRUE(onActionsThread);
    EXPECT_EQ(player.lastArg, 7);
    EXPECT_FALSE(manager.busy());
}

TEST(DoActionsManager, AStopParksTheActionsThreadUntilAResumeWithItsToken) {
    FakeActionsPlayer player;
    QuickManager manager(player);
    manager.start();
    std::optional<bool> holdResult;
    player.work = [&] { holdResult = manager.hold(DoActionsManager::kDebuggerStopToken); };

    manager.runOnThread(0);
    // The player's thread is back in its loop; the actions thread stays parked.
    EXPECT_TRUE(player.held);
    EXPECT_TRUE(manager.busy());
    EXPECT_FALSE(holdResult);

    // A resume for a parked request is not this hold's: dropped, the hold goes on.
    manager.post(DoActionsManager::kResume, 1, DoActionsManager::kUrlRequestToken);
    manager.resumeAfterDebugger();
    ASSERT_TRUE(holdResult);
    EXPECT_TRUE(*holdResult) << "the debugger's resume passes 1";
    EXPECT_FALSE(player.held) << "the end of the hand-over lets the player go";
    EXPECT_FALSE(manager.busy());
    DoActionsManager::Message left;
    EXPECT_FALSE(manager.take(left)) << "the other token's resume was taken and dropped";
}

TEST(DoActionsManager, DestroyingTheManagerEndsAParkedHold) {
    FakeActionsPlayer player;
    std::optional<bool> holdResult;
    {
        QuickManager manager(player);
        manager.start();
        player.work = [&] { holdResult = manager.hold(DoActionsManager::kPlatformRequestToken); };
        manager.runOnThread(0);
        EXPECT_TRUE(player.held);
    }
    ASSERT_TRUE(holdResult);
    EXPECT_FALSE(*holdResult);
    EXPECT_FALSE(player.held);
}

}  // namespace
