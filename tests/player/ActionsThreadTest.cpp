// The actions thread of a debugger runtime's player: while a stop is pending the queued
// actions are handed over to it, the player's thread waiting with its collector entry
// handed over too, so the actions thread's entry may collect while the player's stack
// keeps what it holds; a held player leaves its actions queued; without debugger support
// no thread is made and the actions are emptied where they are asked for; a stop on the
// player's own thread is served there and ends.

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptObjectObserver.h"
#include "base/memory/GC.h"
#include "base/memory/GCWeakRef.h"
#include "player/core/CorePlayerDebugger.h"
#include "player/core/PlayerEntry.h"
#include "player/globals/CoreGlobals.h"
#include "tests/player/MovieTestPlayer.h"
#include "tests/player/TestPlayer.h"

using namespace movietest;

namespace {

using coreplayer::CoreGlobals;
using coreplayer::CorePlayerDebugger;
using coreplayer::enterPlayer;
using coreplayer::ScriptPlayer;
using playertest::TestPlayer;

// Notes the thread each sweep of the collector runs on.
struct SweepWitness : Zunder::GCCallback {
    using GCCallback::GCCallback;
    void presweep() override { threads.push_back(std::this_thread::get_id()); }
    std::vector<std::thread::id> threads;
};

// A movie whose first frame and sprite each queue a frame action.
Bytes movieWithActions() {
    const Bytes doAction = tag(12, bytes({0x07, 0x00}));
    const Bytes sprite = tag(39, concat({u16(2), u16(1), doAction, showFrame(), endTag()}));
    return movieFile(concat({sprite, placeTag2(2, 1), doAction, showFrame(), endTag()}));
}

class ActionsThreadTest : public ::testing::Test {
protected:
    void start(bool debuggerSupport) {
        globals.init();
        globals.isDebugger = debuggerSupport;
        player = std::make_unique<TestPlayer>(clock);
        player->attachGlobals(globals);
        const Bytes file = movieWithActions();
        enterPlayer(*player, [&] {
            ScriptPlayer* movie = player->getOrCreateLevel(player->displayList, 0, false, false);
            ASSERT_NE(movie, nullptr);
            movie->onStreamData(file.data(), int32_t(file.size()));
            movie->onStreamComplete();
            movie->seekFrame(0, false);
        });
    }
    void TearDown() override { player.reset(); }
    int32_t queued() const {
        int32_t count = 0;
        for (coreplayer::ActionList* list : {player->initActionList, player->constructList,
                                             player->frameActionList, player->priorityActionList})
            count += list ? list->count() : 0;
        return count;
    }

    Zunder::VirtualClock clock;
    CoreGlobals globals;
    std::unique_ptr<TestPlayer> player;
};

// Whether actions go to the actions thread: only with debugger support and a stop pending
// (no client is connected here); the hand-over's entry does the collection the player's
// thread left pending, there, and an object only the player's stack holds survives it.
TEST_F(ActionsThreadTest, APendingStopHandsTheQueuedActionsAndTheCollectorToTheActionsThread) {
    struct Case {
        bool support;
        bool stopPending;
        bool onActionsThread;
    };
    for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{true, true, true}}) {
        start(c.support);
        CorePlayerDebugger* front = player->debuggerFront();
        ASSERT_EQ(front != nullptr, c.support);
        if (front) {
            EXPECT_TRUE(front->actions().isUsingThread()) << "started with the debugger";
        }
        if (c.stopPending) player->requestDebuggerStop();
        ASSERT_GT(queued(), 0);
        std::vector<std::thread::id> sweeps;
        bool survived = false;
        enterPlayer(*player, [&] {
            Zunder::GC* gc = player->heap();
            avm1::ScriptObject* volatile heldOnStack = player->createObject(0);
            Zunder::GCWeakRef* weak = gc->getWeakRef(heldOnStack);
            gc->policy().collectionRequested = true;
            SweepWitness witness(gc);
            player->doActions(0);
            sweeps = witness.threads;
            survived = weak->get() != nullptr;
            heldOnStack = nullptr;
        });
        EXPECT_EQ(queued(), 0) << c.support << c.stopPending;
        EXPECT_TRUE(survived) << c.support << c.stopPending;
        if (c.onActionsThread) {
            ASSERT_FALSE(sweeps.empty());
            for (const std::thread::id& thread : sweeps)
                EXPECT_NE(thread, std::this_thread::get_id()) << "the actions thread collected";
        } else {
            for (const std::thread::id& thread : sweeps) EXPECT_EQ(thread, std::this_thread::get_id());
        }
        player.reset();
    }
}

// A held player asked to run its actions leaves them queued; once let go they go.
TEST_F(ActionsThreadTest, AHeldPlayerLeavesItsActionsQueued) {
    start(true);
    CorePlayerDebugger* front = player->debuggerFront();
    ASSERT_NE(front, nullptr);
    player->requestDebuggerStop();
    front->setDebuggerHeld(true);
    const int32_t before = queued();
    ASSERT_GT(before, 0);
    enterPlayer(*player, [this] { player->doActions(0); });
    EXPECT_EQ(queued(), before);
    player->releaseDebuggerHold(0);
    EXPECT_FALSE(player->scriptsSuspended);
    EXPECT_FALSE(front->debuggerStopPending());
    enterPlayer(*player, [this] { player->doActions(0); });
    EXPECT_EQ(queued(), 0);
}

// While the global object is being built no work is handed to the actions thread: queued
// actions asked for then are emptied where they are asked for, though a held player
// otherwise leaves them queued. Once built, hand-overs are open again.
TEST_F(ActionsThreadTest, ActionsAskedForWhileTheGlobalObjectIsBuiltAreNotHandedOver) {
    start(true);
    CorePlayerDebugger* front = player->debuggerFront();
    ASSERT_NE(front, nullptr);
    ASSERT_FALSE(player->hasGlobalObject());
    player->requestDebuggerStop();
    front->setDebuggerHeld(true);
    const int32_t before = queued();
    ASSERT_GT(before, 0);
    enterPlayer(*player, [this] { player->doActions(0); });
    ASSERT_EQ(queued(), before) << "held: a hand-over would wait";

    // Asked for from inside the build, as each new object is made.
    struct AskingObserver final : avm1::ScriptObjectObserver {
        TestPlayer* player = nullptr;
        bool asked = false;
        bool blocked = false;
        void objectCreated(avm1::ScriptObject*) override {
            if (std::exchange(asked, true)) return;
            blocked = player->handOverBlocked;
            player->doActions(0);
        }
        void objectEnded(uint64_t, bool) override {}
    } asking;
    asking.player = player.get();
    player->setObjectObserver(&asking);
    enterPlayer(*player, [this] { ASSERT_NE(player->getGlobalObject(), nullptr); });
    player->setObjectObserver(nullptr);
    EXPECT_TRUE(asking.asked);
    EXPECT_TRUE(asking.blocked);
    EXPECT_EQ(queued(), 0) << "emptied on the building thread";
    EXPECT_FALSE(player->handOverBlocked);
    EXPECT_TRUE(player->scriptsSuspended) << "the hold is untouched";
    player->releaseDebuggerHold(0);
}

// A stop on the player's own thread while the actions thread is in use is served on that
// thread (without a client it ends at once) instead of waiting for a resume no one sends.
TEST_F(ActionsThreadTest, AStopOnThePlayersThreadIsServedThereAndEnds) {
    start(true);
    CorePlayerDebugger* front = player->debuggerFront();
    ASSERT_NE(front, nullptr);
    ASSERT_TRUE(front->actions().isUsingThread());
    enterPlayer(*player, [this] { player->holdForDebugger(); });
    EXPECT_FALSE(player->scriptsSuspended);
    EXPECT_FALSE(front->actions().busy());
}

}  // namespace
