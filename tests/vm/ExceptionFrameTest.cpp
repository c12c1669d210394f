/*
 * Throws script values through a core and checks what an ExceptionFrame does on the way in, on a
 * catch and on a normal exit. Frames form a chain whose innermost member is core->exceptionFrame.
 * A throw surfaces as a C++ ScriptThrow, and beginCatch then unlinks the frame, restores the state
 * saved on entry and leaves the thrown record in core->currentException. The same chain, with the
 * call stack and the handler tables of its methods, lets the core predict whether an exception
 * will be caught, and that prediction decides what a debugger is told. Telemetry is checked on the
 * same throws.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/QuietDebugger.h"
#include "tests/vm/RunningCodeTestSupport.h"
#include "vm/core/TelemetryConnection.h"
#include "vm/runtime/CallStackNode.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ExceptionHandlerTable.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

// Adds one helper to the running-code fixture, so a test can state in one expression which frame
// receives a throw.
class ExceptionFrameTest : public RunningCodeTest {
protected:
    // Runs `body` under `frame` and answers the thrown atom, undefined when nothing was
    // thrown.
    template <class Body>
    Atom thrownUnder(ExceptionFrame& frame, Body&& body) {
        try {
            body();
        } catch (const ScriptThrow& thrown) {
            // beginCatch has to come first: the atom is read from core->currentException, not from
            // the C++ exception. The frame must also be the innermost one when the body throws.
            frame.beginCatch(thrown);
            return core->currentException->atom;
        }
        // A body that throws undefined gives this result too, so the tests throw ints or true.
        return kUndefinedAtom;
    }
};

TEST_F(ExceptionFrameTest, ThrowLandsInTheInnermostFrame) {
    ExceptionFrame outer(core);
    Atom caughtInner = kUndefinedAtom;
    const Atom caughtOuter = thrownUnder(outer, [&] {
        ExceptionFrame inner(core);
        // 7 stops at the inner frame. By the next line that frame is off the chain though its
        // object is still in scope, so 8 travels on to the outer one.
        caughtInner = thrownUnder(inner, [&] { core->throwAtom(intToAtom(7)); });
        EXPECT_EQ(core->exceptionFrame, &outer);
        core->throwAtom(intToAtom(8));
    });
    EXPECT_EQ(caughtInner, intToAtom(7));
    EXPECT_EQ(caughtOuter, intToAtom(8));
    EXPECT_EQ(core->exceptionFrame, nullptr);
    // Two frames were entered, but the inner one found the outer already on the chain, so the host
    // counts a single first frame.
    EXPECT_EQ(host->firstTryFrames, 1);
    // Neither frame sets catchKind, so both catches are reported with the handler-searching kind.
    EXPECT_EQ(host->catches,
              (std::vector<int32_t>{ExceptionFrame::kSearchHandlers, ExceptionFrame::kSearchHandlers}));
}

TEST_F(ExceptionFrameTest, RethrowFromAHandlerGoesToTheOuterFrame) {
    ExceptionFrame outer(core);
    const Atom caught = thrownUnder(outer, [&] {
        ExceptionFrame inner(core);
        // The result is dropped on purpose: what matters is the record this catch leaves in
        // core->currentException, which the next line throws again from inside the outer body.
        thrownUnder(inner, [&] { core->throwAtom(intToAtom(1)); });
        core->throwException(core->currentException);
    });
    EXPECT_EQ(caught, intToAtom(1));
}

TEST_F(ExceptionFrameTest, CatchRestoresTheStateSavedOnEntry) {
    MethodFrameScope game(core, method(pool(false), "game"));
    Zunder::GC::ScratchMarker before;
    core->gc->pushScratch(64, before);
    // Read after 64 bytes were pushed, so a catch that simply emptied the scratch memory would not
    // pass the check below.
    char* const scratchTop = core->gc->scratchTop();
    CallStackNode activity(core, core->internStringLatin1("[activity]"));

    ExceptionFrame frame(core);
    // Entered below the frame and left behind by the throw: a method frame never exited
    // and a call-stack entry that outlives the catch.
    MethodFrame abandoned;
    // The optional lets the node be built inside the body yet live in the test's scope. Unwinding
    // therefore doesn't run its destructor, and the catch itself must bring core->callStack back
    // to activity.
    std::optional<CallStackNode> inner;
    const Atom caught = thrownUnder(frame, [&] {
        abandoned.enter(core, method(pool(false), "callee"));
        inner.emplace(core, core->internStringLatin1("[inner]"));
        Zunder::GC::ScratchMarker during;
        core->gc->pushScratch(100000, during);
        core->throwAtom(kTrueAtom);
    });
    EXPECT_EQ(caught, kTrueAtom);
    EXPECT_EQ(core->currentMethodFrame, game.frame());
    // Equality means that the 100000 bytes pushed in the body are gone and the 64 pushed before
    // the frame are still there.
    EXPECT_EQ(core->gc->scratchTop(), scratchTop);
    EXPECT_EQ(core->callStack, &activity);
}

TEST_F(ExceptionFrameTest, NormalExitRestoresTheChainAndTheScratchTop) {
    char* const scratchTop = core->gc->scratchTop();
    MethodFrame abandoned;
    {
        ExceptionFrame frame(core);
        abandoned.enter(core, method(pool(false), "callee"));
        Zunder::GC::ScratchMarker marker;
        core->gc->pushScratch(64, marker);
        // The chain is checked at once, while the method frame and the scratch top are checked
        // after the block. The test thus leaves open whether endTry or the end of the frame's life
        // restores those two.
        frame.endTry();
        EXPECT_EQ(core->exceptionFrame, nullptr);
    }
    EXPECT_EQ(core->currentMethodFrame, nullptr);
    EXPECT_EQ(core->gc->scratchTop(), scratchTop);
}

TEST_F(ExceptionFrameTest, CaughtVerdictFollowsTheFrameKinds) {
    struct Case {
        // The first kind belongs to the outermost frame, since frames link up in the order they
        // are made.
        std::vector<int32_t> kindsOuterFirst;
        bool caught;
    };
    // The innermost frame decides unless it passes the question on. kCatchOuter under kCatchAll
    // gives true and under kCatchNone false, while kCatchNone outside kCatchAll still gives true.
    // kSearchHandlers alone finds no method on the call stack and gives false, but with kCatchAll
    // outside it the answer is true.
    const std::vector<Case> cases = {
        {{ExceptionFrame::kCatchAll}, true},
        {{ExceptionFrame::kCatchAllToo}, true},
        {{ExceptionFrame::kCatchNone}, false},
        {{ExceptionFrame::kCatchAll, ExceptionFrame::kCatchOuter}, true},
        {{ExceptionFrame::kCatchNone, ExceptionFrame::kCatchOuter}, false},
        {{ExceptionFrame::kSearchHandlers}, false},
        {{ExceptionFrame::kCatchAll, ExceptionFrame::kSearchHandlers}, true},
        {{ExceptionFrame::kCatchNone, ExceptionFrame::kCatchAll}, true},
        {{}, false},
    };
    Exception* exception = Exception::create(core, intToAtom(3));
    for (const Case& c : cases) {
        // A vector doesn't promise the order in which it destroys its elements, and chained frames
        // must leave innermost first, hence the explicit pop_back loop at the end of each case.
        std::vector<std::unique_ptr<ExceptionFrame>> frames;
        for (int32_t kind : c.kindsOuterFirst) {
            frames.push_back(std::make_unique<ExceptionFrame>(core));
            frames.back()->catchKind = kind;
        }
        // Nothing is thrown here: the core answers from the chain alone.
        EXPECT_EQ(core->willExceptionBeCaught(exception), c.caught)
            << testing::PrintToString(c.kindsOuterFirst);
        while (!frames.empty()) frames.pop_back();
    }
}

TEST_F(ExceptionFrameTest, HandlerSearchingFramesAskTheCallStack) {
    ExceptionFrame frame(core);
    Exception* exception = Exception::create(core, intToAtom(3));

    MethodEnv* compiled = method(pool(false), "compiled", nullptr, MethodInfo::kCompiledAheadOfTime);
    {
        CallStackNode node(compiled, nullptr, nullptr, nullptr);
        EXPECT_FALSE(core->willExceptionBeCaught(exception)) << "no code position";
        // For a method compiled ahead of time a code position is enough for a true verdict,
        // although this test gives the method no handler table.
        node.codePosition = 0;
        EXPECT_TRUE(core->willExceptionBeCaught(exception));
    }

    MethodEnv* bytecode = method(pool(false), "bytecode");
    ExceptionHandlerTable* table = ExceptionHandlerTable::create(gc, 1);
    // The region is half open: 10 is inside and 20 is not. With both pointers null the row still
    // accepts the thrown int 3.
    table->setHandler(0, nullptr, nullptr, 10, 20, 30);
    bytecode->method()->setExceptions(table);
    // The compiled method's node has left the stack with its block, so the verdicts below rest on
    // this method's table.
    CallStackNode node(bytecode, nullptr, nullptr, nullptr);
    node.codePosition = 20;
    EXPECT_FALSE(core->willExceptionBeCaught(exception)) << "the region ends before 20";
    node.codePosition = 10;
    EXPECT_TRUE(core->willExceptionBeCaught(exception));
    // The position is still 10, which was just covered, so the flag alone turns the verdict.
    exception->flags |= Exception::kUncatchable;
    EXPECT_FALSE(core->willExceptionBeCaught(exception));
}

TEST_F(ExceptionFrameTest, FirstCoveringHandlerIsChosen) {
    MethodEnv* env = method(pool(false), "handlers");
    ExceptionHandlerTable* table = ExceptionHandlerTable::create(gc, 3);
    // The regions overlap so that table order matters. Position 4 lies in all three rows and takes
    // row 0; 5 has left row 0 and takes row 1; 12 has left row 1 and takes row 2; 50 lies past
    // them all.
    table->setHandler(0, nullptr, nullptr, 0, 5, 100);
    table->setHandler(1, nullptr, nullptr, 4, 12, 200);
    table->setHandler(2, nullptr, nullptr, 0, 50, 300);
    env->method()->setExceptions(table);
    Exception* exception = Exception::create(core, kNullObjectAtom);
    struct Case {
        int32_t position;
        int32_t index;
    };
    for (auto [position, index] :
         {Case{0, 0}, {4, 0}, {5, 1}, {11, 1}, {12, 2}, {49, 2}, {50, -1}, {-1, -1}}) {
        // 99 is no valid answer here, so the check also proves that the index is written when
        // nothing matches, as -1.
        int32_t found = 99;
        const ExceptionHandler* handler =
            core->findExceptionHandler(env->method(), position, exception, &found);
        EXPECT_EQ(found, index) << position;
        EXPECT_EQ(handler != nullptr, index >= 0) << position;
    }
    exception->flags |= Exception::kUncatchable;
    int32_t found = 99;
    EXPECT_EQ(core->findExceptionHandler(env->method(), 0, exception, &found), nullptr);
    EXPECT_EQ(found, -1);
}

TEST_F(ExceptionFrameTest, NoHandlerRethrowsTheSameRecord) {
    MethodEnv* env = method(pool(false), "nohandler");
    Exception* exception = Exception::create(core, intToAtom(5));
    ExceptionFrame frame(core);
    int32_t index = 0;
    try {
        core->findExceptionHandlerOrRethrow(env->method(), 0, exception, &index);
        ADD_FAILURE() << "returned without a handler";
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        // Compares pointers: the record itself is thrown again, not a new one around the same
        // atom.
        EXPECT_EQ(core->currentException, exception);
    }
}

class RecordingDebugger : public testsupport::QuietDebugger {
public:
    using QuietDebugger::QuietDebugger;
    // The answer decides whether the record gets kSeenByDebugger, as the first two cases of the
    // test below show.
    bool onException(Exception* exception, bool willBeCaught) override {
        verdicts.push_back(willBeCaught);
        return handles;
    }
    bool handles = false;
    std::vector<bool> verdicts;
};

TEST_F(ExceptionFrameTest, DebuggerHearsOfUncaughtExceptions) {
    struct Case {
        int32_t frameKind;
        bool passAll;
        bool handles;
        // The verdicts expected for one throw; an empty list means the debugger isn't called.
        std::vector<bool> told;
        bool seenFlag;
    };
    // An uncaught exception is reported with verdict false whatever passAll says. A caught one
    // stays silent, so handles has no effect in the third case, until passAll is set; then it is
    // reported with verdict true.
    const std::vector<Case> cases = {
        {ExceptionFrame::kCatchNone, false, false, {false}, false},
        {ExceptionFrame::kCatchNone, false, true, {false}, true},
        {ExceptionFrame::kCatchAll, false, true, {}, false},
        {ExceptionFrame::kCatchAll, true, true, {true}, true},
    };
    RecordingDebugger& debugger = *new (gc) RecordingDebugger(core);
    core->debugger = &debugger;
    for (const Case& c : cases) {
        // One debugger serves all the cases, so the verdicts of the previous one must go first.
        debugger.verdicts.clear();
        debugger.handles = c.handles;
        core->passAllExceptionsToDebugger = c.passAll;
        ExceptionFrame frame(core);
        frame.catchKind = c.frameKind;
        try {
            core->throwAtom(intToAtom(1));
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
        }
        EXPECT_EQ(debugger.verdicts, c.told) << c.frameKind << c.passAll << c.handles;
        EXPECT_EQ(bool(core->currentException->flags & Exception::kSeenByDebugger), c.seenFlag);
    }
    core->debugger = nullptr;
}

class RecordingTelemetry : public TelemetryConnection {
public:
    bool isActive() const override { return active; }
    void writeStringMetric(const char* name, String* text) override {
        names.push_back(name);
        // Copies the text unit by unit, so the checks don't depend on the String after the call.
        std::u16string units;
        for (int32_t i = 0; i < text->length(); ++i) units += text->charAt(i);
        texts.push_back(units);
    }
    bool active = true;
    std::vector<std::string> names;
    std::vector<std::u16string> texts;
};

TEST_F(ExceptionFrameTest, TelemetryGetsTheValueAndTheRunningMethods) {
    RecordingTelemetry telemetry;
    core->telemetry = &telemetry;
    MethodFrameScope outer(core, method(pool(false), "Main/run"));
    // A frame that runs no method of its own: the expected text lists Main/step and Main/run with
    // nothing between them.
    MethodFrameScope entered(core, codeContext(9));
    MethodFrameScope inner(core, method(pool(false), "Main/step"));
    ExceptionFrame frame(core);
    for (uint32_t flags : {0u, uint32_t(Exception::kNoTelemetry)}) {
        try {
            Exception* exception = Exception::create(core, intToAtom(42));
            exception->flags = flags;
            core->throwException(exception);
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
        }
        // The catch took the frame off the chain. It must be entered again before the next throw,
        // and the last round does this for the throw after the loop.
        frame.beginTry(core);
    }
    ASSERT_EQ(telemetry.names, std::vector<std::string>{".as.exception"});
    // The thrown value comes first, then the running methods from the innermost outwards.
    EXPECT_EQ(telemetry.texts.at(0), u"42\nMain/step\nMain/run\n");
    telemetry.active = false;
    try {
        core->throwAtom(intToAtom(1));
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
    }
    EXPECT_EQ(telemetry.names.size(), 1u);
    // telemetry is a local of this test, so the core must let go of it before it is destroyed.
    core->telemetry = nullptr;
}

}  // namespace
}  // namespace Quenvar
