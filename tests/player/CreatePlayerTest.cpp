#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCRoot.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/vmpi/ClockSource.h"
#include "player/core/PlayerEntry.h"
#include "tests/player/ConfiguredProcess.h"
#include "tests/player/TestPlayer.h"

namespace coreplayer {
namespace {

using playertest::TestPlayer;

// Players made through the globals of a process whose bundle holds the given files.
struct PlayerProcess : ConfiguredProcess {
    explicit PlayerProcess(ContainerDescription description = {})
        : ConfiguredProcess(std::move(description)) {
        g.globals.playerFactory = TestPlayer::factory(clock);
    }
    TestPlayer* create(Zunder::GC* gc = nullptr) {
        return static_cast<TestPlayer*>(g.globals.createPlayer(gc, nullptr));
    }
    // The way a platform ends a player: its shutdown runs at its next entry.
    static void end(CorePlayer* player) {
        player->requestShutdown();
        EXPECT_EQ(enterPlayer(*player, [] {}), EntryOutcome::ShutdownRan);
    }

    Zunder::VirtualClock clock;
};

TEST(CreatePlayer, TheFirstPlayerReadsTheFilesOnceAndTheLastTearsTheStateDown) {
    PlayerProcess process(withBundleFiles({{"mms.cfg", "LimitFramerate=0\nLocalStorageLimit=3"}}));
    CoreGlobals& globals = process.g.globals;
    CorePlayer* first = process.create();
    ASSERT_TRUE(first);
    EXPECT_EQ(globals.playerRefCount(), 1) << "the construction's own reference is gone";
    EXPECT_EQ(first->globals(), &globals);
    EXPECT_EQ(process.fileManagersMade, 1);
    EXPECT_FALSE(first->limitFramerate);
    EXPECT_EQ(globals.localStorageLimit, 3);

    process.writeBundleFile("mms.cfg", "LocalStorageLimit=5");
    CorePlayer* second = process.create();
    ASSERT_TRUE(second);
    EXPECT_EQ(globals.playerRefCount(), 2);
    EXPECT_EQ(process.fileManagersMade, 1) << "a second player does not reread";
    EXPECT_EQ(globals.localStorageLimit, 3);
    EXPECT_TRUE(globals.playerList->contains(first));
    EXPECT_TRUE(globals.playerList->contains(second));

    PlayerProcess::end(first);
    ASSERT_TRUE(globals.isBuilt());
    EXPECT_FALSE(globals.playerList->contains(first));
    EXPECT_TRUE(globals.playerList->contains(second));
    PlayerProcess::end(second);
    EXPECT_FALSE(globals.isBuilt());
    EXPECT_FALSE(globals.playerList);

    CorePlayer* rebuilt = process.create();
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(process.fileManagersMade, 2) << "a rebuilt state rereads";
    EXPECT_EQ(globals.localStorageLimit, 5);
    EXPECT_TRUE(rebuilt->limitFramerate);
    PlayerProcess::end(rebuilt);
    EXPECT_FALSE(globals.isBuilt());
}

TEST(CreatePlayer, APlayerWithoutACollectorGetsItsOwnFromTheSettings) {
    struct Case {
        std::string mms;
        bool incremental, referenceCounting;
    };
    for (const auto& [mms, incremental, referenceCounting] :
         {Case{"", true, true}, {"DisableIncrementalGC=1", false, true}, {"DisableDRC=1", true, false}}) {
        PlayerProcess process(withBundleFiles({{"mms.cfg", mms}}));
        CorePlayer* player = process.create();
        ASSERT_TRUE(player) << mms;
        EXPECT_EQ(player->heap()->isIncremental(), incremental || player->heap()->isGreedy()) << mms;
        EXPECT_EQ(player->heap()->referenceCountingEnabled(), referenceCounting) << mms;
        EXPECT_EQ(Zunder::HeapEntryFrame::current(), nullptr) << "the construction's frame is closed";
        PlayerProcess::end(player);
    }
}

TEST(CreatePlayer, AGivenCollectorStaysTheCallers) {
    PlayerProcess process;
    Zunder::GC* gc = nullptr;
    if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    {
        Zunder::HeapEntryFrame frame;
        gc = new Zunder::GC(Zunder::GCHeap::instance(), Zunder::GCConfig());
    }
    CorePlayer* player = process.create(gc);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->heap(), gc);
    PlayerProcess::end(player);
    EXPECT_FALSE(process.g.globals.isBuilt());
    Zunder::HeapEntryFrame frame;
    {
        Zunder::GCEnterScope scope(gc, Zunder::GCEnterScope::kTryOnly);
        EXPECT_TRUE(scope.isActive()) << "the collector is alive and free";
    }
    delete gc;
}

TEST(CreatePlayer, DirectlyMadePlayersTakeNoReference) {
    Globals g;
    Zunder::VirtualClock clock;
    TestPlayer player(clock);
    EXPECT_EQ(player.globals(), nullptr);
    EXPECT_FALSE(g.globals.isBuilt());
}

TEST(CreatePlayer, TheActivityHintIsTheBusiestLevelOfThePlayersStillRunning) {
    PlayerProcess process;
    CoreGlobals& globals = process.g.globals;
    std::vector<int32_t> levels;
    globals.activityHintHook = [&](int32_t level, int32_t) { levels.push_back(level); };
    TestPlayer* first = process.create();
    TestPlayer* second = process.create();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(levels, (std::vector<int32_t>{0, 0})) << "each construction tells the hint";
    struct Case {
        int32_t firstVideo, firstSound, secondVideo, secondSound;
        int32_t level;
    };
    for (auto [firstVideo, firstSound, secondVideo, secondSound, level] :
         {Case{0, 0, 0, 0, 0}, {0, 1, 0, 0, 2}, {0, 1, 1, 0, 1}, {2, 0, 0, 3, 1}, {0, 0, 0, 1, 2}}) {
        first->primaryActivityCount = firstVideo;
        first->secondaryActivityCount = firstSound;
        second->primaryActivityCount = secondVideo;
        second->secondaryActivityCount = secondSound;
        levels.clear();
        globals.updateActivityHint(7);
        EXPECT_EQ(levels, std::vector<int32_t>{level})
            << firstVideo << firstSound << secondVideo << secondSound;
    }
    first->primaryActivityCount = 1;
    second->primaryActivityCount = 1;
    first->shutdownStarted = true;
    levels.clear();
    globals.updateActivityHint(0);
    second->close();
    first->shutdownStarted = false;
    EXPECT_EQ(levels, (std::vector<int32_t>{1, 0})) << "a player shutting down or closed does not count";
    PlayerProcess::end(first);
    PlayerProcess::end(second);
}

}  // namespace
}  // namespace coreplayer
