#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "RunawayCode.h"
#include "RunawayConstants.h"
#include "base/vmpi/ClockSource.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerConstantStrings.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"

using coreplayer::CorePlayer;
using coreplayer::PlayerAvmCore;

namespace Quenvar {
namespace {

namespace R = abcblock::Runaway;

// A player's core booted from the builtin block on the player's collector, with the
// runaway scripts loaded. Time is virtual: the watchdog moves only when a test advances
// the clock.
class PlayerCoreTest : public BuiltinWorldTest {
protected:
    void SetUp() override {
        m_clockScope = std::make_unique<Zunder::ScopedClockSource>(clock);
        BuiltinWorldTest::SetUp();
    }
    // The core leaves with the world, after the player whose collector it shares.
    void TearDown() override {
        player.reset();
        BuiltinWorldTest::TearDown();
        m_clockScope.reset();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<CorePlayer>(collector);
        playerCore = new PlayerAvmCore(player.get());
        return playerCore;
    }

    // Moves the clock on second by second, each time until the watchdog has looked.
    void advanceSeconds(int seconds) {
        clock.waitForSleepers(1);
        for (int second = 0; second < seconds; ++second) {
            clock.advance(1'000'000'000);
            clock.waitForSleepers(1);
        }
    }
    bool timeoutRaised() const { return playerCore->interruptState.load() == AvmCore::kScriptTimeout; }

    Zunder::VirtualClock clock;
    std::unique_ptr<CorePlayer> player;
    PlayerAvmCore* playerCore = nullptr;

private:
    std::unique_ptr<Zunder::ScopedClockSource> m_clockScope;
};

class PlayerCoreScripts : public PlayerCoreTest {
protected:
    void SetUp() override {
        PlayerCoreTest::SetUp();
        loadBlock(R::record)->initializedGlobal();
        const Multiname first = runawayName("deep");
        scripts = keep(toplevel->builtinMainScript()->finddef(&first)->toAtom());
    }

    Multiname runawayName(const char* name) {
        Namespace* ns = core->internNamespace(
            core->newNamespaceForURI(core->internStringLatin1("test.runaway"), Namespace::kPublic));
        return Multiname(ns, core->internStringLatin1(name));
    }
    // Runs a script as the movie code runs one, outermost, while a second thread keeps
    // the clock moving; answers what escaped the script and whether it was uncatchable.
    struct Escaped {
        Outcome outcome;
        bool uncatchable = false;
    };
    Escaped runWhileTimePasses(const char* name) {
        std::atomic<bool> done{false};
        std::thread ticker([&] {
            while (!done.load()) advanceSeconds(1);
        });
        Escaped escaped;
        {
            PlayerAvmCore::ScriptRun run(playerCore);
            escaped.outcome = attempt([&] {
                const Multiname program = runawayName(name);
                Atom result = callName(scripts, program, {});
                return result;
            });
            escaped.uncatchable = playerCore->currentException &&
                                  (playerCore->currentException->flags & Exception::kUncatchable);
        }
        done = true;
        ticker.join();
        return escaped;
    }

    Atom scripts = 0;
};

TEST_F(PlayerCoreTest, ConstantStringsAreTheInternedStringsOfTheirTexts) {
    struct Case {
        uint32_t index;
        const char* text;
    };
    for (auto [index, text] :
         {Case{0, ""}, Case{1, "activate"}, Case{22, "enterFrame"}, Case{84, "unknown"}, Case{122, "unknown"},
          Case{498, "unknown"}, Case{557, "unknown"}, Case{245, "normal"}, Case{419, "source operand 1"},
          Case{560, "permissionStatus"}})
        EXPECT_EQ(playerCore->constantString(index), core->internStringLatin1(text)) << index;
    EXPECT_EQ(playerCore->constantString(0), core->emptyString);
    EXPECT_STREQ(coreplayer::playerConstantStringTexts[PlayerAvmCore::kConstantStringCount - 1],
                 "permissionStatus");
}

TEST_F(PlayerCoreTest, OnlyARootPlayersCoreWatchesForTimeouts) {
    EXPECT_TRUE(playerCore->hasWatchdog());
    CorePlayer child(gc, player.get());
    EXPECT_FALSE(PlayerAvmCore(&child).hasWatchdog());
}

// The stack limit comes from the thread's real bounds, set by the first exception frame.
TEST_F(PlayerCoreTest, TheFirstExceptionFrameSetsTheLimitAboveTheThreadsStack) {
    volatile char here = 0;
    const uintptr_t position = reinterpret_cast<uintptr_t>(&here);
    EXPECT_NE(playerCore->playerStackLimit(), 0u);
    EXPECT_EQ(core->stackLimit, playerCore->playerStackLimit());
    EXPECT_LT(playerCore->playerStackLimit(), position);
    EXPECT_GT(playerCore->playerStackLimit() + 64 * 1024 * 1024, position);
}

// Each row: the steps in order ("arm", "disarm", "pause", "resume" or a number of
// seconds), and whether a timeout is raised after the last step. The limit is 15 s, and
// a deadline is passed only once the tick is beyond it.
TEST_F(PlayerCoreTest, TheWatchdogRaisesATimeoutOncePastItsUnpausedLimit) {
    struct Case {
        const char* steps;
        bool raised;
    };
    player->scriptTimeoutMs = 15000;
    for (auto [steps, raised] :
         {Case{"arm 15", false}, Case{"arm 16", true}, Case{"15", false},
          Case{"arm 10 pause 5 resume 5", false}, Case{"arm 10 pause 5 resume 6", true},
          Case{"arm 10 pause 3 pause 2 resume 5", false}, Case{"arm 10 pause 3 pause 2 resume 6", true},
          Case{"pause 5 resume arm 16", true}, Case{"arm 16 disarm", false}, Case{"arm 20 pause 5", true}}) {
        std::optional<PlayerAvmCore::ScriptRun> run;
        std::istringstream words(steps);
        for (std::string step; words >> step;) {
            if (step == "arm")
                run.emplace(playerCore);
            else if (step == "disarm")
                run.reset();
            else if (step == "pause")
                playerCore->pauseScriptTimeout();
            else if (step == "resume")
                playerCore->resumeScriptTimeout();
            else
                advanceSeconds(std::stoi(step));
        }
        EXPECT_EQ(timeoutRaised(), raised) << steps;
        playerCore->resumeScriptTimeout();
        run.reset();
        EXPECT_FALSE(timeoutRaised()) << steps << ": the end of the run withdraws the timeout";
    }
}

// The watchdog waits on the system clock here; stopping it must not wait for its
// next second.
TEST(PlayerCoreTeardown, TheWatchdogIsJoinedWithoutWaitingForItsNextCheck) {
    if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
    CorePlayer player;
    player.setAvmCore(new PlayerAvmCore(&player));
    ASSERT_TRUE(player.avmCore()->hasWatchdog());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    player.setAvmCore(nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(PlayerCoreScripts, RunawayRecursionGetsACatchableStackOverflow) {
    for (int run = 0; run < 2; ++run) {
        const Outcome escaped =
            attempt([&] { return callName(scripts, runawayName("deep"), {intToAtom(0)}); });
        ASSERT_TRUE(escaped.threw) << run;
        EXPECT_EQ(escaped.error.classId, Toplevel::kErrorClass) << run;
        EXPECT_EQ(escaped.error.errorId, ErrorId::StackOverflow) << run;
        EXPECT_EQ(attempt([&] { return callName(scripts, runawayName("caughtDeep"), {}); }).value,
                  intToAtom(ErrorId::StackOverflow))
            << run;
        EXPECT_EQ(core->stackLimit, playerCore->playerStackLimit()) << run << ": the limit is back";
    }
}

// A script that runs past the limit gets a catchable timeout. One that catches it and
// spins on for another full limit gets the termination, past every handler.
TEST_F(PlayerCoreScripts, AScriptThatRunsTooLongTimesOutThenIsTerminated) {
    struct Case {
        const char* script;
        int errorId;
        bool terminated;
    };
    for (auto [script, errorId, terminated] : {Case{"spin", ErrorId::ScriptTimeout, false},
                                               Case{"spinAfterCatching", ErrorId::ScriptTerminated, true}}) {
        const Escaped escaped = runWhileTimePasses(script);
        ASSERT_TRUE(escaped.outcome.threw) << script;
        EXPECT_EQ(escaped.outcome.error.errorId, errorId) << script;
        EXPECT_EQ(escaped.uncatchable, terminated) << script;
        EXPECT_EQ(playerCore->scriptsTerminated, terminated) << script;
    }
}

}  // namespace
}  // namespace Quenvar
