// System's static services in a player-backed world: the heap's figures, the code-page
// switch, the text clipboard's trust check, pause and resume under a debugger, the exit
// through the runtime host and the application object, collection requests by sandbox,
// and the disposal of an XML tree.

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIApplication.h"
#include "player/script/ApplicationRuntime.h"
#include "player/script/PlayerToplevel.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/support/QuietDebugger.h"
#include "vm/builtins/xml/E4XNode.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

using coreplayer::SecurityContext;

class RecordingRuntime : public coreplayer::ApplicationRuntime {
public:
    std::string applicationID() override { return "test.system"; }
    std::string publisherID() override { return ""; }
    std::string applicationDescriptor() override { return ""; }
    std::string runtimeVersion() override { return "50.1"; }
    uint32_t runtimePatchLevel() override { return 0; }
    std::string applicationPath() override { return "/Applications/Test.app"; }
    void exit(int32_t exitCode) override { exits.push_back(exitCode); }

    std::vector<int32_t> exits;
};

class RuntimePlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    coreplayer::ApplicationRuntime* applicationRuntime() override { return runtime; }
    RecordingRuntime* runtime = nullptr;
};

class SystemTest : public PlayerStageWorld<RuntimePlayer> {
protected:
    void SetUp() override {
        PlayerStageWorld::SetUp();
        player->runtime = &runtime;
        host::UIApplication::setSharedApplication(std::make_shared<host::UIApplication>());
        unsetenv("VANTOR_ENABLE_EXIT");
        attachedDebugger = kept.attach(core);
    }
    void TearDown() override {
        unsetenv("VANTOR_ENABLE_EXIT");
        host::UIApplication::setSharedApplication(nullptr);
        core->debugger = nullptr;
        kept.release();
        PlayerStageWorld::TearDown();
    }
    Atom system() { return definition("System", "vantor.system"); }
    coreplayer::PlayerCodeContext* codeIn(int32_t sandbox) {
        return sandboxCodeContext(*this, *player, sandbox);
    }
    template <class Body>
    auto as(coreplayer::PlayerCodeContext* context, Body body) {
        MethodFrameScope frame(core, context);
        return body();
    }
    double numberOf(Atom atom) { return core->toNumber(atom); }

    RecordingRuntime runtime;
    testsupport::KeptDebugger kept;
    Quenvar::VMDebugger* attachedDebugger = nullptr;
};

constexpr int32_t kSandboxes[] = {SecurityContext::kRemote,           SecurityContext::kLocalWithFile,
                                  SecurityContext::kLocalWithNetwork, SecurityContext::kLocalTrusted,
                                  SecurityContext::kRuntime,          SecurityContext::kApplication};

TEST_F(SystemTest, MemoryFiguresAreTheHeapsPagesInBytes) {
    const Zunder::GCHeap* heap = core->gc->heap();
    const auto usedBytes = [heap] { return double(heap->usedPages()) * 4096; };
    const auto freeBytes = [heap] {
        return (double(heap->totalHeapPages()) - double(heap->usedPages())) * 4096;
    };
    // The heap is the process's: threads of earlier tests (and collections) may take or
    // give back pages while a figure is read, so each figure is compared with the heap's
    // own when the heap stood still across the read.
    const auto figureOf = [&](const char* name, const auto& heapFigure) {
        for (int attempt = 0;; ++attempt) {
            const double before = heapFigure();
            const double figure = numberOf(get(system(), name));
            if (heapFigure() == before || attempt == 200) return std::pair{figure, before};
        }
    };
    const auto [total, used] = figureOf("totalMemoryNumber", usedBytes);
    EXPECT_EQ(total, used);
    EXPECT_GT(total, 0);
    const auto [uintTotal, uintUsed] = figureOf("totalMemory", usedBytes);
    EXPECT_EQ(uintTotal, uintUsed) << "the uint view of a figure below 4 GiB";
    const auto [freeFigure, unused] = figureOf("freeMemory", freeBytes);
    EXPECT_EQ(freeFigure, unused);
    const double privateBytes = numberOf(get(system(), "privateMemory"));
    EXPECT_GT(privateBytes, 0);
    EXPECT_EQ(std::fmod(privateBytes, 4096), 0);
}

// Only a root movie the engine's maker serves sees the process's processor time.
TEST_F(SystemTest, ProcessorUsageIsShownOnlyToTheMakersContent) {
    struct Case {
        const char* url;
        int32_t sandbox;
        bool shown;
    };
    for (const Case& c : {Case{"app:/main.swf", SecurityContext::kApplication, false},
                          {"http://content.example/m.swf", SecurityContext::kRemote, false},
                          {"http://vantor.io/m.swf", SecurityContext::kRemote, false},
                          {"http://cdn.vantor.io/m.swf", SecurityContext::kRemote, true}}) {
        player->rootMovie->securityContext =
            player->securityContexts.getContextInSandbox(c.url, 30, true, c.sandbox);
        const double usage = numberOf(get(system(), "processCPUUsage"));
        if (c.shown)
            EXPECT_GT(usage, 0) << c.url;
        else
            EXPECT_EQ(usage, 0) << c.url;
    }
    player->rootMovie->securityContext = nullptr;
    EXPECT_EQ(numberOf(get(system(), "processCPUUsage")), 0) << "no root content";
}

TEST_F(SystemTest, TheCodePageSwitchIsThePlayersAndTheVersionIsFixed) {
    EXPECT_EQ(get(system(), "useCodePage"), kFalseAtom);
    set(system(), "useCodePage", kTrueAtom);
    EXPECT_TRUE(player->useCodePage);
    EXPECT_EQ(get(system(), "useCodePage"), kTrueAtom);
    set(system(), "useCodePage", kFalseAtom);
    EXPECT_FALSE(player->useCodePage);
    EXPECT_EQ(textOf(get(system(), "vmVersion")), "2.1 sec tolvane");
}

// Trusted content succeeds (the platform's clipboard keeps nothing); other content needs
// a user's action; null is refused before the trust check.
TEST_F(SystemTest, SetClipboardChecksNullThenTrust) {
    for (const int32_t sandbox : kSandboxes) {
        SCOPED_TRACE(sandbox);
        auto* code = codeIn(sandbox);
        const bool trusted =
            sandbox == SecurityContext::kLocalTrusted || sandbox == SecurityContext::kApplication;
        const Outcome outcome = as(
            code, [&] { return attempt([&] { return call(system(), "setClipboard", {text("copied")}); }); });
        EXPECT_EQ(outcome.threw, !trusted);
        EXPECT_EQ(outcome.error.errorId, trusted ? 0 : 2176);
        const Raised null =
            as(code, [&] { return raised([&] { call(system(), "setClipboard", {kNullObjectAtom}); }); });
        EXPECT_EQ(null.errorId, 2007);
        EXPECT_EQ(null.classId, int(Toplevel::kTypeErrorClass));
    }
}

TEST_F(SystemTest, PauseAndResumeActOnlyUnderADebugger) {
    call(system(), "pause");
    EXPECT_FALSE(player->isPaused());
    core->debugger = attachedDebugger;
    call(system(), "pause");
    EXPECT_TRUE(player->isPaused());
    core->debugger = nullptr;
    call(system(), "resume");
    EXPECT_TRUE(player->isPaused()) << "resume without a debugger does nothing";
    core->debugger = attachedDebugger;
    call(system(), "resume");
    EXPECT_FALSE(player->isPaused());
}

// Without the variable the exit is refused and nothing is recorded; with it, even empty,
// the runtime host and the application object record the code and the main run loop's
// next run ends at once.
TEST_F(SystemTest, ExitNeedsTheVariableAndIsRecordedByTheRuntimeAndTheApplication) {
    auto* code = codeIn(SecurityContext::kApplication);
    const Raised refused = as(code, [&] { return raised([&] { call(system(), "exit", {number(3)}); }); });
    EXPECT_EQ(refused.errorId, 2018);
    EXPECT_TRUE(runtime.exits.empty());
    EXPECT_FALSE(host::UIApplication::sharedApplication().exitStatus().has_value());

    for (const char* value : {"", "1"}) {
        SCOPED_TRACE(value);
        runtime.exits.clear();
        setenv("VANTOR_ENABLE_EXIT", value, 1);
        as(code, [&] { return call(system(), "exit", {number(3)}); });
        EXPECT_EQ(runtime.exits, std::vector<int32_t>{3});
        EXPECT_EQ(host::UIApplication::sharedApplication().exitStatus(), std::optional<int>(3));
        const double before = host::RunLoop::now();
        host::RunLoop::mainRunLoop()->runUntil(before + 1);
        EXPECT_LT(host::RunLoop::now() - before, 0.5) << "the main loop's run ends at once";
    }
    // The code is a uint: a negative argument arrives as its unsigned value's bits.
    runtime.exits.clear();
    as(code, [&] { return call(system(), "exit", {number(-1)}); });
    EXPECT_EQ(runtime.exits, std::vector<int32_t>{-1});
    host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 1);
}

// Only application and runtime content, or any content under a debugger, sets the
// collector's request; a call with no running content has no security context.
TEST_F(SystemTest, GcRequestsACollectionBySandbox) {
    Zunder::GCPolicyManager& policy = core->gc->policy();
    for (const bool debugger : {false, true}) {
        core->debugger = debugger ? attachedDebugger : nullptr;
        for (const int32_t sandbox : kSandboxes) {
            SCOPED_TRACE(std::to_string(sandbox) + (debugger ? " debugger" : ""));
            policy.collectionRequested = false;
            const uint32_t sweeps = core->gc->sweepCount();
            as(codeIn(sandbox), [&] { return call(system(), "gc"); });
            const bool privileged =
                sandbox == SecurityContext::kApplication || sandbox == SecurityContext::kRuntime;
            // A thread leaving the collector meanwhile runs the asked-for collection, which
            // clears the request: then it was served.
            const bool served = policy.collectionRequested || core->gc->sweepCount() != sweeps;
            if (debugger || privileged) {
                EXPECT_TRUE(served);
            } else {
                EXPECT_FALSE(policy.collectionRequested);
            }
        }
    }
    core->debugger = nullptr;
    policy.collectionRequested = false;
    EXPECT_EQ(raised([&] { call(system(), "gc"); }).errorId, 2000);
    EXPECT_FALSE(policy.collectionRequested);
}

// Right after a full collection nothing of the budget is used: no argument collects. Once
// more than a quarter is used, 0 (taken as 0.25) and NaN (0.75, when passed) collect, and
// 5 (taken as 1.0) never does.
TEST_F(SystemTest, PauseForGCClampsTheImminence) {
    // The stress collector collects on its own at every turn, so no budget is spent.
    if (std::getenv("ZUNDER_GC_STRESS")) GTEST_SKIP() << "the budget rule needs the normal collector";
    Zunder::GC* gc = core->gc;
    auto collects = [&](double imminence) {
        const uint32_t before = gc->sweepCount();
        call(system(), "pauseForGCIfCollectionImminent", {number(imminence)});
        return gc->sweepCount() != before;
    };
    gc->collect();
    EXPECT_FALSE(collects(0));
    EXPECT_FALSE(collects(5));
    // Unreferenced objects spend the budget until more than `share` of it is used.
    auto spendPast = [&](double share) {
        for (int i = 0; i < 1000000 && gc->policy().usedFraction() <= share; ++i) gc->alloc(4000, 0);
        ASSERT_GT(gc->policy().usedFraction(), share);
    };
    spendPast(0.8);
    EXPECT_FALSE(collects(5));
    EXPECT_TRUE(collects(std::numeric_limits<double>::quiet_NaN()));
    spendPast(0.3);
    EXPECT_TRUE(collects(0));
}

TEST_F(SystemTest, DisposeXMLDetachesTheTree) {
    call(system(), "disposeXML", {kNullObjectAtom});
    const Atom xml = keep(construct(definition("XML"), {text("<a><b><c/></b><d/></a>")}));
    E4XNode* root = static_cast<XMLObject*>(atomObject(xml))->node();
    E4XNode* b = root->childAt(0);
    E4XNode* c = b->childAt(0);
    call(system(), "disposeXML", {xml});
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(c->getParent(), nullptr);
    EXPECT_EQ(b->numChildren(), 0u);
}

// One IME object for the main player, registered with the toplevel; scripts cannot make
// another, and its statics answer as this platform does.
TEST_F(SystemTest, TheIMEIsOneObjectThatThePlatformLeavesIdle) {
    const Atom ime = keep(get(system(), "ime"));
    ASSERT_TRUE(isObjectAtom(ime));
    EXPECT_EQ(get(system(), "ime"), ime);
    EXPECT_EQ(static_cast<coreplayer::PlayerToplevel*>(toplevel)->imeObject(), atomObject(ime));
    const Atom imeClass = definition("IME", "vantor.system");
    EXPECT_EQ(call(ime, "hasEventListener", {text("imeComposition")}), kFalseAtom);
    EXPECT_EQ(raised([&] { construct(imeClass); }).errorId, int(ErrorId::CannotInstantiate));

    set(imeClass, "enabled", kTrueAtom);
    set(imeClass, "conversionMode", text("KOREAN"));
    EXPECT_EQ(get(imeClass, "isSupported"), kFalseAtom);
    EXPECT_EQ(get(imeClass, "enabled"), kFalseAtom);
    EXPECT_TRUE(isNullAtom(get(imeClass, "conversionMode")));
    for (const auto& [method, arguments] : std::vector<std::pair<const char*, std::vector<Atom>>>{
             {"setCompositionString", {text("ka")}},
             {"doConversion", {}},
             {"compositionSelectionChanged", {number(0), number(2)}},
             {"compositionAbandoned", {}}})
        EXPECT_EQ(call(imeClass, method, arguments), kUndefinedAtom) << method;
}

}  // namespace
}  // namespace Quenvar
