/*
 * Checks how enterPlayer guards a piece of work: it opens a heap frame, a free quarantine and the
 * player's collector, runs the work, and closes them again however the work ends. Its answer tells
 * whether the work ran, a pending shutdown ran in its place, or the heap aborted. Asking for a
 * shutdown just marks the player; a later entry carries it out and destroys the player, which sets
 * a flag the test owns. The tests therefore read that flag before they touch a player again. The
 * last test needs a process without a heap and drives a heap of its own into an abort.
 */
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "base/memory/FreeQuarantine.h"
#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/memory/GCRoot.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/vmpi/ClockSource.h"
#include "player/core/PlayerEntry.h"
#include "tests/base/FailingPlatformMemory.h"
#include "tests/player/TestPlayer.h"

namespace {

using coreplayer::enterPlayer;
using coreplayer::EntryOutcome;
using playertest::TestPlayer;
using Zunder::FreeQuarantine;
using Zunder::GC;
using Zunder::GCHeap;
using Zunder::HeapEntryFrame;

// A player on a collector of the test's, made and left outside every entry, so that
// each entry the test makes is the thread's outermost.
class PlayerEntry : public ::testing::Test {
protected:
    // The heap is shared by the process, so an existing one is reused. The frame and the
    // collector's scope are locals and close when this returns, which leaves the test body outside
    // both.
    void SetUp() override {
        if (!GCHeap::instance()) GCHeap::init(Zunder::GCHeapConfig());
        HeapEntryFrame frame;
        gc = new GC(GCHeap::instance(), Zunder::GCConfig());
        Zunder::GCEnterScope scope(gc);
        player = new TestPlayer(clock, gc);
        player->destroyed = &destroyed;
    }
    // After a test that shut the player down, the pointer is stale, so the flag decides whether it
    // may be used. Otherwise an empty entry carries out the shutdown. The collector goes last
    // because the player lives on it, and its deletion gets a frame of its own.
    void TearDown() override {
        if (!destroyed) {
            player->requestShutdown();
            enterPlayer(*player, [] {});
        }
        HeapEntryFrame frame;
        delete gc;
    }

    Zunder::VirtualClock clock;
    GC* gc = nullptr;
    TestPlayer* player = nullptr;
    bool destroyed = false;
};

TEST_F(PlayerEntry, WorkRunsInsideTheFrameTheQuarantineAndThePlayersCollector) {
    ASSERT_EQ(HeapEntryFrame::current(), nullptr);
    bool ran = false;
    EXPECT_EQ(enterPlayer(*player,
                          [&] {
                              ran = true;
                              HeapEntryFrame* frame = HeapEntryFrame::current();
                              // A failed assertion here leaves just the lambda, not the test; the
                              // entry would still answer Ran.
                              ASSERT_NE(frame, nullptr);
                              EXPECT_TRUE(frame->isActive());
                              EXPECT_EQ(frame->currentGC(), gc);
                              EXPECT_NE(FreeQuarantine::current(), nullptr);
                          }),
              EntryOutcome::Ran);
    EXPECT_TRUE(ran);
    EXPECT_EQ(HeapEntryFrame::current(), nullptr) << "every guard closes with the entry";
    EXPECT_EQ(FreeQuarantine::current(), nullptr);
}

TEST_F(PlayerEntry, NestedEntryLeavesTheOuterGuardsAsTheyWere) {
    enterPlayer(*player, [&] {
        HeapEntryFrame* outerFrame = HeapEntryFrame::current();
        FreeQuarantine* outerQuarantine = FreeQuarantine::current();
        bool innerRan = false;
        EXPECT_EQ(enterPlayer(*player,
                              [&] {
                                  innerRan = true;
                                  EXPECT_EQ(HeapEntryFrame::current(), outerFrame)
                                      << "the inner frame is inert";
                                  EXPECT_EQ(HeapEntryFrame::current()->currentGC(), gc);
                              }),
                  EntryOutcome::Ran);
        EXPECT_TRUE(innerRan);
        EXPECT_EQ(HeapEntryFrame::current(), outerFrame);
        // The inner entry closes before this point, so leaving the collector there would show as a
        // different current collector in the outer frame.
        EXPECT_EQ(outerFrame->currentGC(), gc) << "the collector stays entered";
        EXPECT_EQ(FreeQuarantine::current(), outerQuarantine);
    });
    EXPECT_EQ(HeapEntryFrame::current(), nullptr);
}

TEST_F(PlayerEntry, ScriptErrorClosesTheGuardsAndGoesOnToTheCaller) {
    // A local type with no base: catching it by this type shows that the error itself came through
    // the entry, not a translated one.
    struct ScriptError {};
    EXPECT_THROW(enterPlayer(*player, [] { throw ScriptError{}; }), ScriptError);
    EXPECT_EQ(HeapEntryFrame::current(), nullptr);
    EXPECT_EQ(FreeQuarantine::current(), nullptr);
    // The collector was left: another thread can enter it.
    std::thread other([&] {
        // Frames belong to a thread, so this one opens its own. It only tries the collector: if
        // the entry had kept it, the scope would be inactive and the test would fail instead of
        // waiting.
        HeapEntryFrame frame;
        Zunder::GCEnterScope scope(gc, Zunder::GCEnterScope::kTryOnly);
        EXPECT_TRUE(scope.isActive());
    });
    other.join();
}

TEST_F(PlayerEntry, ShutdownAskedForDuringWorkRunsAtTheNextEntryInsteadOfItsWork) {
    bool firstFinished = false;
    enterPlayer(*player, [&] {
        player->requestShutdown();
        EXPECT_FALSE(destroyed) << "the player is in use";
        firstFinished = true;
    });
    EXPECT_TRUE(firstFinished);
    EXPECT_FALSE(destroyed);
    bool secondRan = false;
    EXPECT_EQ(enterPlayer(*player, [&] { secondRan = true; }), EntryOutcome::ShutdownRan);
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(HeapEntryFrame::current(), nullptr);
}

TEST_F(PlayerEntry, EntryMadeWhileTheShutdownRunsDoesItsWork) {
    bool ranDuringShutdown = false;
    // The pending mark is already taken back when this hook runs. Were it still set, the entry
    // below would start the shutdown again instead of doing its work.
    player->beforeDestroy = [&] {
        EXPECT_FALSE(player->isShutdownPending()) << "no second shutdown starts";
        EXPECT_EQ(enterPlayer(*player, [&] { ranDuringShutdown = true; }), EntryOutcome::Ran);
    };
    player->requestShutdown();
    EXPECT_EQ(enterPlayer(*player, [] {}), EntryOutcome::ShutdownRan);
    EXPECT_TRUE(ranDuringShutdown);
    EXPECT_TRUE(destroyed);
}

TEST_F(PlayerEntry, ChildPlayerHasItsRootAndTheShallowerRecursionLimit) {
    TestPlayer* child = nullptr;
    enterPlayer(*player, [&] { child = new TestPlayer(clock, gc, player); });
    EXPECT_EQ(player->rootPlayer, player);
    EXPECT_FALSE(player->isChild);
    EXPECT_EQ(player->maxScriptDepth, 256);
    EXPECT_EQ(child->rootPlayer, player);
    EXPECT_TRUE(child->isChild);
    EXPECT_EQ(child->maxScriptDepth, 175);
    // The fixture ends its own player and knows nothing of the child, so the child is shut down
    // here, while its root is still alive.
    child->requestShutdown();
    EXPECT_EQ(enterPlayer(*child, [] {}), EntryOutcome::ShutdownRan);
}

TEST_F(PlayerEntry, TestPlayerTimeIsTheVirtualClocks) {
    const int32_t before = player->getTimer();
    clock.advance(1'750'000'000);
    // The clock counts nanoseconds and the timer milliseconds: 1,750,000,000 ns are 1750 ms. The
    // difference is compared, so the clock's starting value does not matter.
    EXPECT_EQ(player->getTimer() - before, 1750);
}

// The constructor reads the player's clock through the default, which reads the
// engine's one clock source.
TEST_F(PlayerEntry, StartTimeIsTheClockAtConstruction) {
    Zunder::ScopedClockSource installed(clock);
    clock.advance(400'000'000);
    // The qualified call takes the base class's reading, as the constructor does, and not the test
    // player's own. The virtual clock stands still until the player is built, so the two values
    // can be compared exactly.
    const double expected = player->CorePlayer::getTimer();
    TestPlayer* later = nullptr;
    enterPlayer(*player, [&] { later = new TestPlayer(clock, gc); });
    EXPECT_EQ(later->startTime, expected);
    later->requestShutdown();
    enterPlayer(*later, [] {});
}

TEST_F(PlayerEntry, DoActionsEmptiesTheFourActionLists) {
    coreplayer::SecurityContext context;
    enterPlayer(*player, [&] {
        for (coreplayer::ActionList* list : {player->initActionList, player->constructList,
                                             player->frameActionList, player->priorityActionList})
            for (int i = 0; i < 3; ++i)
                list->queueActions(player, {}, 0, nullptr, -1, &context, nullptr, 2, 0);
        // Shows that the queueing took effect; without it, lists that were never filled would pass
        // the checks below.
        EXPECT_EQ(player->frameActionList->count(), 3);
        player->doActions(0);
        for (coreplayer::ActionList* list : {player->initActionList, player->constructList,
                                             player->frameActionList, player->priorityActionList}) {
            // The count and both ends are checked separately, since a stale head or tail could
            // remain behind a count of 0.
            EXPECT_EQ(list->count(), 0);
            EXPECT_EQ(list->head, nullptr);
            EXPECT_EQ(list->tail, nullptr);
        }
    });
}

// The abort needs a heap of its own that no other test shares: the last frame to leave
// an aborted heap tears it down. A second thread keeps a frame open so that the heap
// stays while the player is shut down.
TEST(PlayerEntryAbort, OutOfMemoryInTheWorkReturnsToItsEntryAndTheNextEntryShutsThePlayerDown) {
    if (GCHeap::instance()) GTEST_SKIP() << "needs a heap of its own";
    Zunder::memfail::FailingPlatformMemory platform;
    // The failing platform is installed before the heap is made, so the heap's commits go through
    // it.
    Zunder::memfail::ScopedPlatformMemory installed(platform);
    GCHeap::init(Zunder::GCHeapConfig());
    Zunder::VirtualClock clock;
    GC* gc = nullptr;
    TestPlayer* player = nullptr;
    bool destroyed = false;
    {
        HeapEntryFrame frame;
        gc = new GC(GCHeap::instance(), Zunder::GCConfig());
        Zunder::GCEnterScope scope(gc);
        player = new TestPlayer(clock, gc);
        player->destroyed = &destroyed;
    }
    std::promise<void> holding, release;
    std::thread holder([&] {
        HeapEntryFrame frame;
        holding.set_value();
        release.get_future().wait();
    });
    // Memory may fail only once the holder's frame is open. Otherwise this thread's frame could be
    // the last to leave, and the heap would be gone before the checks on it.
    holding.get_future().wait();

    const int commitsBefore = platform.callCount(Zunder::memfail::MemoryCall::Commit);
    platform.failOn(Zunder::memfail::MemoryCall::Commit, 1, 1 << 30);
    bool reachedEnd = false;
    const EntryOutcome outcome = enterPlayer(*player, [&] {
        // The bound, 1,048,576 requests of 64 pages, just keeps the loop finite; a failing commit
        // is expected to abort the work long before that, so the line after it is not reached.
        for (int i = 0; i < 1 << 20; ++i) GCHeap::instance()->allocPages(0, 64);
        reachedEnd = true;
    });
    EXPECT_EQ(outcome, EntryOutcome::Aborted);
    EXPECT_FALSE(reachedEnd);
    EXPECT_GT(platform.callCount(Zunder::memfail::MemoryCall::Commit), commitsBefore);
    EXPECT_EQ(GCHeap::instance()->status(), Zunder::MemoryStatus::kAbort);
    EXPECT_EQ(HeapEntryFrame::current(), nullptr) << "the entry's frame is gone";
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(player->resourceLimitHit) << "the player heard the heap's abort";

    // Building the next player and shutting both down may need memory, so commits work again from
    // here.
    platform.clearFailures();
    // A child made now, outside the aborted heap, stops its construction before the
    // entry, half built: it never took its recursion limit or listened to the heap, and
    // its end runs every step.
    bool halfDestroyed = false;
    auto* half = new TestPlayer(clock, gc, player);
    half->destroyed = &halfDestroyed;
    EXPECT_TRUE(half->isChild);
    EXPECT_EQ(half->maxScriptDepth, 256) << "the child's limit is set inside the entry";
    EXPECT_EQ(enterPlayer(*half, [] {}), EntryOutcome::ShutdownRan);
    EXPECT_TRUE(halfDestroyed);

    // Nobody asked this player to shut down; the aborted heap alone makes the shutdown pending,
    // and the next entry runs it instead of the work.
    EXPECT_TRUE(player->isShutdownPending()) << "the heap aborted and this thread is outside it";
    bool ran = false;
    EXPECT_EQ(enterPlayer(*player, [&] { ran = true; }), EntryOutcome::ShutdownRan);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(destroyed);
    // The collector is deleted while the holder's frame still keeps the heap. The holder then
    // closes the last frame, and the join makes sure that has happened before the heap is looked
    // for.
    delete gc;
    release.set_value();
    holder.join();
    EXPECT_EQ(GCHeap::instance(), nullptr) << "the last frame took the aborted heap down";
}

}  // namespace
