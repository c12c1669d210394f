#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunawayCode.h"
#include "RunawayConstants.h"
#include "base/vmpi/ClockSource.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/support/QuietDebugger.h"
#include "vm/builtins/objects/ArrayObject.h"

using coreplayer::CorePlayer;
using coreplayer::PlayerAvmCore;

namespace Quenvar {
namespace {

namespace R = abcblock::Runaway;

// A player whose trace output the test reads, one entry per line.
class TracingPlayer : public CorePlayer {
public:
    using CorePlayer::CorePlayer;
    void traceOutput(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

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
        playerCore->debugger = nullptr;
        debugger.release();
        player.reset();
        BuiltinWorldTest::TearDown();
        m_clockScope.reset();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<TracingPlayer>(collector);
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
    std::unique_ptr<TracingPlayer> player;
    PlayerAvmCore* playerCore = nullptr;
    testsupport::KeptDebugger debugger;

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

// Each row: the steps in order ("arm", "disarm", "pause", "resume", the player's modal
// period "modal" and "endmodal", its script hold "hold" and "release", the debugger's
// wake-up "wake", which with no debugger releases the hold, or a number of seconds), and
// whether a timeout is raised after the last step. The limit is 15 s, and a deadline is
// passed only once the tick is beyond it. Only the outermost modal period stops the
// clock; a hold asked twice is one hold.
TEST_F(PlayerCoreTest, TheWatchdogRaisesATimeoutOncePastItsUnpausedLimit) {
    struct Case {
        const char* steps;
        bool raised;
    };
    player->scriptTimeoutMs = 15000;
    player->setAvmCore(playerCore);  // the player's modal period and hold reach its core
    for (auto [steps, raised] : {Case{"arm 15", false},
                                 Case{"arm 16", true},
                                 Case{"15", false},
                                 Case{"arm 10 pause 5 resume 5", false},
                                 Case{"arm 10 pause 5 resume 6", true},
                                 Case{"arm 10 pause 3 pause 2 resume 5", false},
                                 Case{"arm 10 pause 3 pause 2 resume 6", true},
                                 Case{"pause 5 resume arm 16", true},
                                 Case{"arm 16 disarm", false},
                                 Case{"arm 20 pause 5", true},
                                 Case{"arm 10 modal 30 endmodal 5", false},
                                 Case{"arm 10 modal 30 endmodal 6", true},
                                 Case{"arm 10 modal modal endmodal 10 endmodal", false},
                                 Case{"arm 10 modal modal endmodal 10 endmodal 6", true},
                                 Case{"arm 10 hold 30 release 5", false},
                                 Case{"arm 10 hold 30 release 6", true},
                                 Case{"arm 10 hold hold 30 release 5", false},
                                 Case{"arm 10 release 6", true},
                                 Case{"arm 10 hold 30 wake 5", false},
                                 Case{"arm 10 hold 30 wake 6", true}}) {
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
            else if (step == "modal")
                player->beginModal();
            else if (step == "endmodal")
                player->endModal();
            else if (step == "hold")
                player->setScriptsSuspended(true);
            else if (step == "release")
                player->setScriptsSuspended(false);
            else if (step == "wake")
                player->wakeDebuggerManager();
            else
                advanceSeconds(std::stoi(step));
        }
        EXPECT_EQ(timeoutRaised(), raised) << steps;
        playerCore->resumeScriptTimeout();
        run.reset();
        EXPECT_FALSE(timeoutRaised()) << steps << ": the end of the run withdraws the timeout";
    }
    player->releaseAvmCore();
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

// Overflows count until a catch happens at or above the limit, so a run that starts just
// below it (as a script called from deep native code does) counts each one. The first
// call overflows at its own entry. The second has the room the propagating error left:
// from one frame it recurses, catches the overflow, recurses again from the handler and
// catches again; the fourth overflow before the stack unwinds is uncatchable and passes
// the third handler. Back above the limit a catch ends the overflow: the limit is back
// and the next overflow is catchable. No catch of the run stops the process.
TEST_F(PlayerCoreScripts, TheFourthOverflowBeforeTheStackUnwindsIsUncatchable) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The room this run is given is measured in the frames of an ordinary build; a
    // sanitizer's red zones and shadow bookkeeping make every frame larger, so the
    // overflows fall elsewhere.
    GTEST_SKIP() << "frame sizes of the sanitizers";
#endif
    const uintptr_t realBase = playerCore->playerStackLimit() - PlayerAvmCore::kStackReserve;
    volatile char here = 0;
    const uintptr_t position = reinterpret_cast<uintptr_t>(&here);
    const Atom caught = keep(construct(classById(Toplevel::kArrayClass)->toAtom()));
    auto overflowInHandlers = [&] {
        return attempt([&] { return callName(scripts, runawayName("overflowInHandlers"), {caught}); });
    };
    bool uncatchable = false;
    Outcome first, second;
    {
        PlayerAvmCore::ScriptRun script(playerCore);
        playerCore->setStackBase(position + 64 - PlayerAvmCore::kStackReserve);
        first = overflowInHandlers();
        second = overflowInHandlers();
        uncatchable =
            playerCore->currentException && (playerCore->currentException->flags & Exception::kUncatchable);
        playerCore->setStackBase(realBase);
    }
    ASSERT_TRUE(first.threw);
    EXPECT_EQ(first.error.errorId, ErrorId::StackOverflow);
    ASSERT_TRUE(second.threw) << "the third handler caught the fourth overflow";
    EXPECT_EQ(second.error.errorId, ErrorId::StackOverflow);
    EXPECT_TRUE(uncatchable);
    auto* errors = static_cast<ArrayObject*>(atomObject(caught));
    ASSERT_EQ(errors->getLength(), 2u);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(describe(errors->getUintProperty(i)).errorId, ErrorId::StackOverflow);
    EXPECT_TRUE(attempt([&] { return callName(scripts, runawayName("throwing"), {}); }).threw);
    EXPECT_EQ(core->stackLimit, playerCore->playerStackLimit()) << "the limit is back";
    EXPECT_EQ(attempt([&] { return callName(scripts, runawayName("caughtDeep"), {}); }).value,
              intToAtom(ErrorId::StackOverflow));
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

// A script the debugger's client runs while a run is held (a getter that loops forever)
// checks a limit of its own from its start, although the held run's clock stands still:
// its first timeout is catchable, the next ends only the client's script, and no script
// is ended for good. Afterwards the held run has its deadline, its pause and its timeout
// count back: 5 of its 15 s were left when it was held.
TEST_F(PlayerCoreScripts, AClientScriptOfAHeldRunTimesOutOnItsOwnAndGivesTheRunItsTimeBack) {
    struct Case {
        const char* script;
        int errorId;
        bool uncatchable;
    };
    player->scriptTimeoutMs = 15000;
    player->setAvmCore(playerCore);
    for (auto [script, errorId, uncatchable] : {Case{"spin", ErrorId::ScriptTimeout, false},
                                                Case{"spinAfterCatching", ErrorId::ScriptTerminated, true}}) {
        {
            PlayerAvmCore::ScriptRun run(playerCore);
            advanceSeconds(10);
            player->setScriptsSuspended(true);
            advanceSeconds(30);
            const ClientScriptState saved = playerCore->beginClientScript(1500);
            const Escaped escaped = runWhileTimePasses(script);
            playerCore->endClientScript(saved);
            ASSERT_TRUE(escaped.outcome.threw) << script;
            EXPECT_EQ(escaped.outcome.error.errorId, errorId) << script;
            EXPECT_EQ(escaped.uncatchable, uncatchable) << script;
            EXPECT_FALSE(playerCore->scriptsTerminated) << script;
            EXPECT_FALSE(timeoutRaised()) << script;
            advanceSeconds(30);
            EXPECT_FALSE(timeoutRaised()) << script << ": the held run's clock still stands";
            player->setScriptsSuspended(false);
            advanceSeconds(5);
            EXPECT_FALSE(timeoutRaised()) << script;
            advanceSeconds(1);
            EXPECT_TRUE(timeoutRaised()) << script << ": its own first timeout, not a second";
        }
        const Escaped later = runWhileTimePasses("spin");
        EXPECT_EQ(later.outcome.error.errorId, ErrorId::ScriptTimeout)
            << script << ": a later run starts afresh";
    }
    player->releaseAvmCore();
}

// Texts come only with a debugger attached: the player's first, then the VM's.
TEST_F(PlayerCoreTest, ErrorMessagesAreTheNumberAndWithADebuggerThePlayersTextThenTheVms) {
    struct Case {
        int32_t id;
        const char* withoutDebugger;
        const char* withDebugger;
    };
    for (auto [id, withoutDebugger, withDebugger] :
         {Case{2005, "Error #2005", "Error #2005: Parameter %1 is of the incorrect type. Should be type %2."},
          Case{2000, "Error #2000", "Error #2000: No active security context."},
          Case{1023, "Error #1023", "Error #1023: Stack overflow occurred."},
          Case{2002, "Error #2002", "Error #2002: Operation attempted on invalid socket."},
          // Stage3D's rows, merged between the player's own by id.
          Case{3698, "Error #3698", "Error #3698: The back buffer is not configured."},
          Case{3792, "Error #3792",
               "Error #3792: Vertex buffer stream %1 for instances is improperly set at first index."},
          Case{9998, "Error #9998", "Error #9998"}}) {
        playerCore->debugger = nullptr;
        EXPECT_EQ(textOf(playerCore->getErrorMessage(id)), withoutDebugger);
        playerCore->debugger = debugger.get() ? debugger.get() : debugger.attach(playerCore);
        EXPECT_EQ(textOf(playerCore->getErrorMessage(id)), withDebugger);
    }
    EXPECT_EQ(textOf(playerCore->formatErrorMessage(2001, {core->intToString(1), core->intToString(2)})),
              "Error #2001: Too few arguments were specified; got 1, 2 expected.");
    playerCore->debugger = nullptr;
    EXPECT_EQ(textOf(playerCore->formatErrorMessage(2001, {core->intToString(1)})), "Error #2001");
}

TEST_F(PlayerCoreTest, PlaceholdersTakeTheirArgumentsAndAStrayPercentGoesWithItsCharacter) {
    struct Case {
        const char* pattern;
        std::vector<const char*> arguments;  // null: a null argument
        const char* filled;
    };
    const std::vector<Case> cases = {
        {"got %1, %2 expected", {"1", "2"}, "got 1, 2 expected"},
        {"%2%1", {"a", "b"}, "ba"},
        {"[%1]", {nullptr}, "[]"},
        {"[%3]", {"a"}, "[]"},
        {"%8", {"1", "2", "3", "4", "5", "6", "7", "eight"}, "eight"},
        {"a%9b%0c%xd", {"1"}, "abcd"},
        {"%%1", {"a"}, "1"},
        {"50%", {}, "50%"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        std::vector<String*> arguments;
        for (const char* argument : c.arguments)
            arguments.push_back(argument ? core->internStringLatin1(argument) : nullptr);
        String* filled = playerCore->fillErrorTemplate(core->internStringLatin1(c.pattern), arguments.data(),
                                                       arguments.size());
        EXPECT_EQ(textOf(filled), c.filled) << c.pattern;
    }
}

TEST_F(PlayerCoreTest, OnlyTheTableCodeOfTheLocaleSelectsItsLanguage) {
    for (const char* code : {"en", "pt-PT", "en-GB", "fr"})
        EXPECT_EQ(PlayerAvmCore::languageIndexFor(code), 0) << code;
    EXPECT_EQ(playerCore->determineLanguage(), 0);
}

// The console hands over whole lines; a NUL character ends a write.
TEST_F(PlayerCoreTest, TheConsoleReachesTheTraceOutputLineByLine) {
    playerCore->traceLine("one");
    core->console.writeCString("two\n\nthr").writeCString("ee\n");
    core->console.writeBytes("four\0five\n", 10).writeChar('\n');
    EXPECT_EQ(player->lines, (std::vector<std::string>{"one", "two", "", "three", "four"}));
}

TEST_F(PlayerCoreScripts, AnUncaughtErrorIsReportedOnceAsAConsoleLine) {
    const Atom error = construct(classById(Toplevel::kErrorClass)->toAtom(), {text("boom")});
    playerCore->reportUncaughtError(Exception::create(core, error), nullptr, nullptr, nullptr);
    EXPECT_EQ(player->lines, (std::vector<std::string>{"Error: boom"}));
    EXPECT_FALSE(playerCore->isReportingUncaughtError());
    EXPECT_FALSE(playerCore->verifyErrorSeen);
}

// The value's text raises an error of its own: the report ends quietly, and the next
// report is made as usual.
TEST_F(PlayerCoreScripts, AnErrorInsideAReportIsNotReported) {
    const Atom value = construct(classById(Toplevel::kObjectClass)->toAtom());
    set(value, "toString", get(scripts, "throwing"));
    playerCore->reportUncaughtError(Exception::create(core, value), nullptr, nullptr, nullptr);
    EXPECT_TRUE(player->lines.empty());
    EXPECT_FALSE(playerCore->isReportingUncaughtError());
    playerCore->reportUncaughtError(Exception::create(core, text("after")), nullptr, nullptr, nullptr);
    EXPECT_EQ(player->lines, (std::vector<std::string>{"after"}));
}

TEST_F(PlayerCoreScripts, AnUncatchableErrorIsNeverReported) {
    Exception* terminated = Exception::create(core, text("terminated"));
    terminated->flags |= Exception::kUncatchable;
    playerCore->reportUncaughtError(terminated, nullptr, nullptr, nullptr);
    EXPECT_TRUE(player->lines.empty());
}

TEST_F(PlayerCoreScripts, AnUncaughtVerifyErrorStopsTheQueuedStepAndHitsTheResourceLimit) {
    const Atom error = construct(classById(Toplevel::kVerifyErrorClass)->toAtom(), {text("bad")});
    playerCore->reportUncaughtError(Exception::create(core, error), nullptr, nullptr, nullptr);
    EXPECT_TRUE(playerCore->verifyErrorSeen);
    EXPECT_TRUE(player->resourceLimitHit);
    EXPECT_EQ(player->lines, (std::vector<std::string>{"VerifyError: bad"}));
}

}  // namespace
}  // namespace Quenvar
