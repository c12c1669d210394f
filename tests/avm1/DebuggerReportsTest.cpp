// What the legacy runtime tells a debugger: the trace native's text, the call depth limit
// once when a runaway recursion reaches it, and a prototype walk past its limit.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/avm1/LegacyRuntimeFixture.h"

namespace avm1 {
namespace {

// Records the two debugger callbacks in order of arrival, so a test can check how often each came
// as well as what it carried.
class ReportingPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    void debuggerWarning(int32_t kind) override { warnings.push_back(kind); }
    void debuggerTrace(const char* text) override { traces.emplace_back(text); }

    std::vector<int32_t> warnings;
    std::vector<std::string> traces;
};

// Calls itself until the depth limit refuses it.
void recurse(NativeCallInfo& call) {
    // The callee passes itself on as the next function. Each level pops the result of its own
    // inner call, which keeps the script stack level as the recursion unwinds.
    call.player->callFunction(call.thisValue, nullptr, ScriptAtom::undefined(), 0, call.callee);
    call.player->scriptStack().pop();
}

class DebuggerReportsTest : public LegacyRuntimeTest {
protected:
    // The fixture's player is made here, which is what makes the static_cast in reporting() valid.
    std::unique_ptr<coreplayer::CorePlayer> makePlayer() override {
        return std::make_unique<ReportingPlayer>(gc);
    }
    ReportingPlayer& reporting() { return static_cast<ReportingPlayer&>(*player); }

    void callNative(uint32_t classId, uint32_t method, ScriptAtom argument) {
        player->scriptStack().push(argument);
        ScriptAtom function = ScriptAtom::undefined();
        player->createNativeFunction(classId, method, false, function);
        player->callFunction(ScriptAtom::undefined(), nullptr, ScriptAtom::undefined(), 1,
                             objectOf(function));
        player->scriptStack().pop();
    }
};

TEST_F(DebuggerReportsTest, TheTraceNativeSendsItsTextAndTheOthersSendNothing) {
    callNative(100, 4, text("line one"));
    callNative(100, 3, text("2.5"));
    callNative(100, 0, text("a b"));
    // Comparing the whole vector also proves that methods 3 and 0 sent no trace.
    EXPECT_EQ(reporting().traces, std::vector<std::string>{"line one"});
    EXPECT_TRUE(reporting().warnings.empty());
}

TEST_F(DebuggerReportsTest, ARunawayRecursionWarnsOnceAtTheDepthLimit) {
    // A low limit keeps the native recursion short, as each script call here also nests C++
    // frames.
    player->maxScriptDepth = 20;
    player->scriptStack().push(ScriptAtom::undefined());
    ScriptObject* recursive = nativeFunction(recurse);
    player->callFunction(ScriptAtom::undefined(), nullptr, ScriptAtom::undefined(), 0, recursive);
    player->scriptStack().pop();
    EXPECT_TRUE(player->abortScripts);
    // A single entry is expected although every refused or unwinding level could report.
    EXPECT_EQ(reporting().warnings, std::vector<int32_t>{ScriptRuntime::kCallDepthWarning});
}

TEST_F(DebuggerReportsTest, APrototypeWalkPastItsLimitWarns) {
    for (const int depth : {ScriptObject::kMaxPrototypeDepth, ScriptObject::kMaxPrototypeDepth + 1}) {
        // Both rounds share one player, so warnings of the first must not count in the second.
        reporting().warnings.clear();
        ScriptObject* top = player->createObject(0);
        ScriptObject* bottom = top;
        // Each pass hangs a new object below the last one, so the final bottom has exactly depth
        // prototype links above it. A chain at the limit stays silent, and one more link gives one
        // warning.
        for (int i = 0; i < depth; ++i) {
            ScriptObject* below = player->createObject(0);
            below->setMember(name("__proto__"), object(bottom), 0);
            bottom = below;
        }
        // The callback refuses every object, so no match can end the walk early.
        bottom->findAlongPrototypes(true, [](ScriptObject*) { return false; });
        EXPECT_EQ(reporting().warnings.size(), depth > ScriptObject::kMaxPrototypeDepth ? 1u : 0u) << depth;
    }
}

}  // namespace
}  // namespace avm1
