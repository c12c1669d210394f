/*
 * Builds call stacks by hand on a recording host core and checks what the core derives from them:
 * flags, API version, namespaces and running methods, then how interrupts and stack overflows
 * reach the host. A MethodFrameScope enters its frame when declared and leaves it at the end of
 * its block, so the order of declarations is the call stack, innermost last. The answers depend on
 * that order and on whether a frame has a builtin pool, a non-builtin pool or just a code context.
 * Host callbacks land in vectors of the host object, which the tests then compare.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/vmpi/SafepointManager.h"
#include "tests/vm/FunctionTask.h"
#include "tests/vm/RunningCodeTestSupport.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

// A version takes the bits of the nearest step at or below it: 8 gets those of 6, 11 those of 9
// and 40 those of 12, while anything under 2 gets none.
TEST(CompatibilityFlagsTest, BitsFollowTheContentVersion) {
    struct Case {
        int32_t version;
        uint32_t bits;
    };
    for (auto [version, bits] : {Case{-1, 0},
                                 {1, 0},
                                 {2, 0xEEDF},
                                 {3, 0xEEDF},
                                 {4, 0x1FFDF},
                                 {5, 0x5FFDF},
                                 {6, 0x7FFFF},
                                 {8, 0x7FFFF},
                                 {9, 0xFFFFF},
                                 {11, 0xFFFFF},
                                 {12, 0x3FFFFF},
                                 {40, 0x3FFFFF}})
        EXPECT_EQ(CompatibilityFlags::bitsForVersion(version), bits) << version;
    // 0x5FFDF is 0x1FFDF plus 0x40000, so this bit has to appear exactly between versions 4 and 5.
    EXPECT_FALSE(CompatibilityFlags::bitsForVersion(4) & 0x40000);
    EXPECT_TRUE(CompatibilityFlags::bitsForVersion(5) & 0x40000);
    // Going from 0x7FFFF to 0xFFFFF adds the single bit 0x80000, so that bit must be part of
    // kStackTraces.
    EXPECT_FALSE(CompatibilityFlags::bitsForVersion(8) & CompatibilityFlags::kStackTraces);
    EXPECT_TRUE(CompatibilityFlags::bitsForVersion(9) & CompatibilityFlags::kStackTraces);
}

// 0x3FFFFF reaches up to bit 21 and kStackTraces needs bit 19, so a record that kept 16 bits would
// fail both checks.
TEST_F(RunningCodeTest, RecordKeepsAllTwentyFourBits) {
    CompatibilityFlags* flags = core->newCompatibilityFlags(12);
    EXPECT_EQ(flags->bits(), 0x3FFFFFu);
    EXPECT_TRUE(flags->has(CompatibilityFlags::kStackTraces));
}

TEST_F(RunningCodeTest, BuiltinFramesLeaveTheQuestionsToTheHost) {
    CodeContext* content = codeContext(10);
    MethodFrameScope outer(core, method(pool(true), "builtinOuter", content));
    MethodFrameScope inner(core, method(pool(true), "builtinInner", content));
    // Both methods carry a context of content version 10, yet builtin frames are passed over. That
    // leaves no answer on the stack, so the version comes from the host and the flags from the
    // core's default.
    EXPECT_EQ(core->codeContext(), nullptr);
    EXPECT_EQ(core->getApiVersionFromCallStack(), host->defaultApiVersion);
    core->defaultCompatibilityFlags = core->newCompatibilityFlags(3);
    EXPECT_EQ(core->currentCompatibilityFlags(), core->defaultCompatibilityFlags);
    // A builtin method still counts as running script, even though it supplies no code context.
    EXPECT_FALSE(core->isScriptIdle());
}

TEST_F(RunningCodeTest, InnermostNonBuiltinCodeAnswers) {
    CodeContext* content = codeContext(9);
    MethodFrameScope game(core, method(pool(false, 12), "game", content));
    // The library's own context, of version 3, must not win although its frame is the innermost.
    MethodFrameScope library(core, method(pool(true), "library", codeContext(3)));
    EXPECT_EQ(core->codeContext(), content);
    EXPECT_EQ(core->currentCompatibilityFlags(), content->compatibilityFlags());
    // The 12 is the API version of game's pool; the toplevel behind its context was made with 0.
    EXPECT_EQ(core->getApiVersionFromCallStack(), 12);
}

TEST_F(RunningCodeTest, ExplicitCodeContextAnswersThroughItsToplevel) {
    // 21 is a toplevel's version and 12 below is a pool's, so the result tells which frame
    // answered.
    CodeContext* content = codeContext(6, 21);
    MethodFrameScope game(core, method(pool(false, 12), "game", codeContext(9)));
    MethodFrameScope entered(core, content);
    MethodFrameScope library(core, method(pool(true), "library"));
    EXPECT_EQ(core->codeContext(), content);
    EXPECT_EQ(core->getApiVersionFromCallStack(), 21);
}

// A frame entered with just a code context holds no method, and such a frame does not end
// idleness.
TEST_F(RunningCodeTest, IdleWhenOnlyCodeContextsAreEntered) {
    EXPECT_TRUE(core->isScriptIdle());
    MethodFrameScope entered(core, codeContext(9));
    EXPECT_TRUE(core->isScriptIdle());
}

TEST_F(RunningCodeTest, NamespaceVisibilityFollowsTheRankOfTheRunningVersion) {
    String* uri = core->internStringLatin1("vantor.display");
    struct Case {
        int32_t runningVersion;
        int32_t highestVisibleRank;
    };
    // Versions 6 and 9 are this series' own; 5 and 12 count as 6 and 13 here.
    for (auto [runningVersion, highestVisibleRank] : {Case{6, 6}, Case{9, 9}, Case{5, 6}, Case{12, 13}}) {
        MethodFrameScope game(core, method(pool(false, runningVersion), "game"));
        auto visible = [&](int32_t rank) {
            return core->isNamespaceVisible(Namespace::create(kUndefinedAtom, uri, Namespace::kPublic, rank));
        };
        // Two neighbouring ranks pin the limit from both sides: code of version 12 sees rank 13
        // and not rank 14.
        EXPECT_TRUE(visible(highestVisibleRank)) << runningVersion;
        EXPECT_FALSE(visible(highestVisibleRank + 1)) << runningVersion;
    }
}

TEST_F(RunningCodeTest, ThePublicNamespaceIsTheOneOfTheRunningCodesVersion) {
    // With no frame entered the host's default decides; the block below takes the version from a
    // pool, and the last check takes it from a toplevel.
    EXPECT_EQ(core->findPublicNamespace(), core->publicNamespaces->nsAt(uint32_t(host->defaultApiVersion)));
    {
        MethodFrameScope game(core, method(pool(false, 12), "game"));
        MethodFrameScope library(core, method(pool(true), "library"));
        Namespace* found = core->findPublicNamespace();
        EXPECT_EQ(found, core->publicNamespaces->nsAt(12)) << "builtin frames are skipped";
        EXPECT_TRUE(found->isPublic());
        // Compared with rankOf(12) and not with 12, since a version and its rank can differ.
        EXPECT_EQ(found->getApiVersionRank(), core->rankOf(12));
    }
    MethodFrameScope entered(core, codeContext(9, 21));
    EXPECT_EQ(core->findPublicNamespace(), core->publicNamespaces->nsAt(21));
}

TEST_F(RunningCodeTest, VersionsOutsideTheTableAreTakenAsTheNearestOne) {
    // The table ends at 68, so 69 and 1000 both land there and -1 lands on 0. No frame is entered,
    // so changing the host's default is enough to change the running version.
    for (auto [version, nearest] : {std::pair{-1, 0}, {69, 68}, {1000, 68}}) {
        host->defaultApiVersion = version;
        EXPECT_EQ(core->findPublicNamespace(), core->publicNamespaces->nsAt(uint32_t(nearest))) << version;
        EXPECT_EQ(core->rankOf(version), core->rankOf(nearest)) << version;
    }
}

TEST_F(RunningCodeTest, DefaultXmlNamespaceComesFromTheInnermostFrameThatNamesOne) {
    EXPECT_EQ(core->dxns(), core->publicNamespace);
    Namespace* scoped =
        core->newNamespaceWithVersion(core->internStringLatin1("http://scoped"), Namespace::kPublic, 0);
    {
        MethodFrameScope entered(core, codeContext(9));
        // A lone code context yields null, unlike the empty stack above, which yields the public
        // namespace.
        EXPECT_EQ(core->dxns(), nullptr);
    }
    MethodFrameScope outer(core, method(pool(false), "outer", nullptr, 0, scoped));
    // This frame names no namespace, so the search goes on outward to outer's scope.
    MethodFrameScope entered(core, codeContext(9));
    EXPECT_EQ(core->dxns(), scoped);
    MethodFrameScope inner(core, method(pool(false), "inner"));
    // A method frame ends the search even when its scope names nothing: outer's namespace is not
    // inherited.
    EXPECT_EQ(core->dxns(), nullptr);
    core->setDxns(inner.frame(), core->internStringLatin1("http://own"));
    ASSERT_NE(core->dxns(), nullptr);
    EXPECT_EQ(core->dxns()->getURI(), core->internStringLatin1("http://own"));
    EXPECT_EQ(core->dxns()->getKind(), Namespace::kPublic);
    EXPECT_EQ(core->dxns()->getApiVersionRank(), 0) << "the version of the running code";
}

TEST_F(RunningCodeTest, RunningMethodsStopOneAfterTheMaximum) {
    PoolObject* owner = pool(false);
    // Frames have to be left innermost first. The loop at the end pops from the back for that
    // reason, as a vector's destructor promises no such order.
    std::vector<std::unique_ptr<MethodFrameScope>> frames;
    std::vector<MethodInfo*> expected;
    for (int i = 0; i < 200; ++i) {
        MethodEnv* env = method(owner);
        // Innermost first, the order in which getRunningMethods() fills its array.
        expected.insert(expected.begin(), env->method());
        frames.push_back(std::make_unique<MethodFrameScope>(core, env));
        // This frame has no method and must not use up a place. It lies among the innermost 128,
        // so both calls below pass over it.
        if (i == 100) frames.push_back(std::make_unique<MethodFrameScope>(core, codeContext(9)));
    }
    std::vector<MethodInfo*> running(128);
    // 129 for a room of 128 says that more methods are running than fit; the array then holds the
    // 128 innermost.
    EXPECT_EQ(core->getRunningMethods(running.data(), 128), 129);
    EXPECT_TRUE(std::equal(running.begin(), running.end(), expected.begin()));
    std::vector<MethodInfo*> all(300);
    EXPECT_EQ(core->getRunningMethods(all.data(), 300), 200);
    while (!frames.empty()) frames.pop_back();
    EXPECT_EQ(core->currentMethodFrame, nullptr);
}

TEST_F(RunningCodeTest, CpuSampleSourceSwitchesSamplingAndClearsThePendingTick) {
    int source = 0;
    core->setSampleTickPending();
    core->attachCpuSampleSource(&source);
    EXPECT_TRUE(core->cpuSamplingOn);
    EXPECT_EQ(core->sampleTickPending.load(), 0u);
    core->attachCpuSampleSource(nullptr);
    EXPECT_FALSE(core->cpuSamplingOn);
}

// ----- interrupts

TEST_F(RunningCodeTest, InterruptIsDispatchedAtTheNextCheckInContentCode) {
    MethodFrameScope game(core, method(pool(false), "game"));
    core->raiseInterrupt(AvmCore::kScriptTimeout);
    // Raising only arms the words; the host hears of the reason when running code makes its check,
    // which also clears both words.
    core->handleInterruptFromCode(game.frame());
    EXPECT_EQ(host->interrupts, std::vector<uint32_t>{AvmCore::kScriptTimeout});
    EXPECT_EQ(host->interruptEnvs.at(0), game.frame()->env());
    EXPECT_EQ(core->interruptState.load(), 0);
    EXPECT_EQ(core->pendingInterrupt.load(), 0u);
}

TEST_F(RunningCodeTest, InterruptNoticedInBuiltinCodeWaitsForContentCode) {
    MethodFrameScope game(core, method(pool(false), "game"));
    core->raiseInterrupt(AvmCore::kTerminate);
    {
        MethodFrameScope library(core, method(pool(true), "library"));
        core->handleInterruptFromCode(library.frame());
        EXPECT_TRUE(host->interrupts.empty());
        // The reason stays here while builtin code is on top, so it is not lost.
        EXPECT_EQ(core->pendingInterrupt.load(), AvmCore::kTerminate);
        // Builtin code noticing it again still leaves it for later.
        core->handleInterruptFromCode(library.frame());
        EXPECT_TRUE(host->interrupts.empty());
    }
    // The word stays armed, so the content's next check sees it.
    ASSERT_NE(core->interruptState.load(), 0);
    core->handleInterruptFromCode(game.frame());
    EXPECT_EQ(host->interrupts, std::vector<uint32_t>{AvmCore::kTerminate});
    EXPECT_EQ(core->pendingInterrupt.load(), 0u);
}

TEST_F(RunningCodeTest, RequestDuringASafepointRequestIsHeldBack) {
    core->raiseInterrupt(AvmCore::kSafepoint);
    core->raiseInterrupt(AvmCore::kScriptTimeout);
    EXPECT_EQ(core->interruptState.load(), int32_t(AvmCore::kSafepoint));
    EXPECT_EQ(core->pendingInterrupt.load(), AvmCore::kScriptTimeout);
    // Without a safepoint record on this thread the request is a reason like any other.
    MethodFrameScope game(core, method(pool(false), "game"));
    core->handleInterruptFromCode(game.frame());
    EXPECT_EQ(host->interrupts, std::vector<uint32_t>{AvmCore::kSafepoint});
}

TEST_F(RunningCodeTest, SafepointRequestParksTheCoreUntilTheTaskEnds) {
    Zunder::SafepointManager manager(2);
    Zunder::SafepointRecord record;
    record.ownerId = 1;
    // The manager signals through the very word the core's checks read, so a safepoint request
    // reaches the core like an interrupt.
    record.requestWord = &core->interruptState;
    manager.enter(&record);
    MethodFrameScope game(core, method(pool(false), "game"));

    std::atomic<bool> done{false};
    bool parkedDuringTask = false;
    std::thread requester([&] {
        Zunder::SafepointRecord own;
        std::atomic<int32_t> ownWord{0};
        own.ownerId = 2;
        own.requestWord = &ownWord;
        manager.enter(&own);
        FunctionTask task([&] {
            parkedDuringTask = record.parked.load() == 1;
            // Raised while the safepoint is in progress, so it is held back and must still reach
            // the host afterwards.
            core->raiseInterrupt(AvmCore::kScriptTimeout);
        });
        manager.requestSafepointTask(&task);
        manager.leave(&own);
        done = true;
    });
    // The task needs this core parked, so this thread has to keep checking instead of joining at
    // once. It goes on after done until the word is 0, which lets the held-back timeout be
    // dispatched too.
    while (!done.load() || core->interruptState.load() != 0)
        if (core->interruptState.load() != 0) core->handleInterruptFromCode(game.frame());
    requester.join();
    manager.leave(&record);
    EXPECT_TRUE(parkedDuringTask);
    EXPECT_EQ(host->interrupts, std::vector<uint32_t>{AvmCore::kScriptTimeout})
        << "the safepoint itself is no reason";
}

// ----- stack limit

TEST_F(RunningCodeTest, StackCheckBelowTheLimitReportsAnOverflow) {
    MethodEnv* env = method(pool(false), "deep");
    AvmCore::checkStack(core, env);
    EXPECT_TRUE(host->overflows.empty());
    volatile char here = 0;
    // The stack grows downwards, so a limit 4096 bytes above a local variable puts the current
    // position below the limit.
    core->setStackLimit(reinterpret_cast<uintptr_t>(&here) + 4096);
    AvmCore::checkStack(core, env);
    EXPECT_EQ(host->overflows, std::vector<MethodEnv*>{env});
}

TEST_F(RunningCodeTest, OverflowWithAnInterruptPendingHandlesTheInterrupt) {
    MethodEnv* env = method(pool(false), "deep");
    core->raiseInterrupt(AvmCore::kScriptTimeout);
    // The pending reason takes precedence: it is dispatched, and no overflow is reported.
    core->handleStackOverflow(env);
    EXPECT_TRUE(host->overflows.empty());
    EXPECT_EQ(host->interrupts, std::vector<uint32_t>{AvmCore::kScriptTimeout});
}

TEST_F(RunningCodeTest, StackLimitStaysWhileAnInterruptIsPending) {
    core->setStackLimit(1000);
    EXPECT_EQ(core->stackLimit, 1000u);
    core->raiseInterrupt(AvmCore::kScriptTimeout);
    // The new limit is put aside in savedStackLimit, and the limit in force keeps its 1000.
    core->setStackLimit(2000);
    EXPECT_EQ(core->stackLimit, 1000u);
    EXPECT_EQ(core->savedStackLimit, 2000u);
}

}  // namespace
}  // namespace Quenvar
