/*
 * Drives the player's callFunction with arguments on the script stack and checks what becomes of
 * each kind of callee: a native runs at once, a script function has its call frame and body queued
 * on the frame action list, and a held call waits for runDeferredCalls. The fixture's call()
 * pushes the arguments, checks that one result replaced them and returns it. The natives report
 * through the global g_callLog, which SetUp resets and which a test resets again between rounds.
 * Tests with script functions load a movie first, because scriptFunction() borrows its buffer and
 * timeline.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "avm1/core/ScriptCallFrame.h"
#include "tests/avm1/ClipTreeFixture.h"

namespace avm1 {
namespace {

// What the recording native heard.
struct CallLog {
    int calls = 0;
    // Highest scriptDepth seen while a native ran. The running call counts itself, so 175 nested
    // calls end at 175.
    int deepest = 0;
    // Decimal texts of the arguments of successive calls, joined without a separator; the tests
    // pass one-digit numbers so that each character is one argument.
    std::string arguments;
    ScriptAtom thisValue = ScriptAtom::undefined();
};
CallLog g_callLog;

// Appends the arguments from index 0 upward. The result 42 lets a test tell a native that ran from
// a refused or missing call, which yields undefined.
void recordingNative(NativeCallInfo& call) {
    ++g_callLog.calls;
    g_callLog.deepest = std::max<int>(g_callLog.deepest, call.player->scriptDepth);
    g_callLog.thisValue = call.thisValue;
    for (uint32_t i = 0; i < call.argc; ++i)
        g_callLog.arguments += std::to_string(call.player->atomToInt(call.args[i]));
    call.result = ScriptAtom::fromInt(call.player->collector(), 42);
}

// Calls itself until the depth limit refuses it.
void recursiveNative(NativeCallInfo& call) {
    ++g_callLog.calls;
    g_callLog.deepest = std::max<int>(g_callLog.deepest, call.player->scriptDepth);
    // Without a method name the given callee is what gets called, and a count of 0 means nothing
    // has to be pushed first.
    call.player->callFunction(call.thisValue, nullptr, ScriptAtom::undefined(), 0, call.callee);
    // callFunction leaves one result even when it refuses the call. Without this pop each level
    // would leave an atom behind and the balance check in call() would fail.
    call.player->scriptStack().pop();
}

// A player whose calls can be held and then released in the middle of a test by clearing `held`.
class HoldingPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    bool callsAreHeld() const override { return held; }
    bool held = true;
};

class CallFunctionTest : public ClipTreeTest {
protected:
    void SetUp() override {
        ClipTreeTest::SetUp();
        // The log is global, so counts from the previous test would otherwise carry over.
        g_callLog = CallLog{};
    }
    // Pushes the arguments (the first on top), calls, and pops the one result.
    ScriptAtom call(ScriptAtom thisValue, ScriptAtom methodName, ScriptObject* function,
                    std::vector<int> arguments, bool constructing = false,
                    coreplayer::ScriptThread* timeline = nullptr) {
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        // Taken before the pushes, so the expected end is one above it whatever the number of
        // arguments.
        const uint32_t before = stack.count();
        // Pushed from last to first: {1, 2} pushes 2, then 1, which leaves 1 on top as argument 0.
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
            stack.push(ScriptAtom::fromInt(gc, *it));
        lastQueued = player->callFunction(thisValue, timeline, methodName, uint32_t(arguments.size()),
                                          function, constructing);
        EXPECT_EQ(stack.count(), before + 1) << "one result replaces the arguments";
        return stack.pop();
    }
    // A script function of the loaded movie whose body is `length` bytes at `position`.
    ScriptObject* scriptFunction(int version, std::vector<const char*> parameters, bool function2 = false,
                                 uint8_t registerCount = 0, uint16_t flags = 0,
                                 std::vector<uint8_t> registers = {}) {
        // The code is always the 4 bytes at position 0 of the loaded movie's buffer, so `movie`
        // must be set before this is called. The tests look at the queued record, not at what
        // those bytes do.
        auto* body = new (gc, ScriptFunctionBody::kAllocFlags) ScriptFunctionBody;
        body->code = Zunder::SharedDataPosition{movie->parser.buffer, 0};
        body->length = 4;
        body->swfVersion = uint8_t(version);
        body->isFunction2 = function2;
        body->registerCount = registerCount;
        body->flags = flags;
        ScriptObject* names = player->createArray(0);
        for (const char* parameter : parameters) names->appendElement(name(parameter), 0);
        body->parameterNames = names;
        // Runs parallel to the parameter names: a register number, or 0 for a parameter that
        // becomes a named local.
        body->parameterRegisters = registers;
        body->definingTimeline = movie;
        return player->createScriptFunction(body);
    }
    // Looks at the newest record only. Null means that the list is empty or that the record
    // carries something other than a call frame.
    ScriptCallFrame* queuedFrame() {
        coreplayer::ActionRecord* record = player->frameActionList->tail.get();
        return record ? dynamic_cast<ScriptCallFrame*>(record->extra.get()) : nullptr;
    }
    // Answers "absent" for a missing member, which keeps it apart from a local that exists and
    // holds undefined.
    std::string local(ScriptObject* activation, const char* member) {
        ScriptMember* found = activation->findOwnMember(name(member), true);
        return found ? textOf(found->value.get()) : "absent";
    }
    // What the latest callFunction returned: true when a script body was queued, false when a
    // native ran or nothing was called.
    bool lastQueued = false;
};

TEST_F(CallFunctionTest, NativeCallsMissingMethodsAndNonFunctions) {
    ScriptObject* receiver = player->createObject(0);
    ScriptObject* native = nativeFunction(recordingNative);
    receiver->setMember(name("run"), native->atom(), 0);
    receiver->setMember(name("plain"), ScriptAtom::fromInt(gc, 3), 0);
    struct Case {
        const char* method;  // null: the native given explicitly
        const char* result;
        int calls;
    };
    // "RUN" misses here because names are still case-sensitive, and "plain" is found but holds a
    // number. Both still use up the two arguments and leave undefined.
    for (const Case& c : {Case{nullptr, "42", 1},
                          {"run", "42", 1},
                          {"RUN", "undefined", 0},
                          {"missing", "undefined", 0},
                          {"plain", "undefined", 0}}) {
        g_callLog = CallLog{};
        const ScriptAtom method = c.method ? name(c.method) : ScriptAtom::undefined();
        EXPECT_EQ(textOf(call(receiver->atom(), method, c.method ? nullptr : native, {1, 2})), c.result)
            << c.method;
        EXPECT_FALSE(lastQueued);
        EXPECT_EQ(g_callLog.calls, c.calls) << c.method;
        if (c.calls) {
            EXPECT_EQ(g_callLog.arguments, "12") << "argument 0 is the top of the stack";
            EXPECT_EQ(objectOf(g_callLog.thisValue), receiver);
        }
    }
    // Below SWF 7 method names ignore case.
    runCode(6);
    EXPECT_EQ(textOf(call(receiver->atom(), name("RUN"), nullptr, {})), "42");
}

TEST_F(CallFunctionTest, TheDepthLimitAbortsAllFurtherScripts) {
    for (uint16_t limit : {256, 175}) {
        // The previous round ends with abortScripts set, which would keep this round's calls from
        // running.
        restart();
        g_callLog = CallLog{};
        player->maxScriptDepth = limit;
        runCode(7);
        ScriptObject* recursive = nativeFunction(recursiveNative);
        call(ScriptAtom::undefined(), ScriptAtom::undefined(), recursive, {});
        EXPECT_TRUE(player->abortScripts) << limit;
        // Depths 1 to the limit each run once, so with a limit of 175 both the call count and the
        // deepest level are 175.
        EXPECT_EQ(g_callLog.calls, limit) << "the call that reaches the limit still runs";
        EXPECT_EQ(g_callLog.deepest, limit);
        EXPECT_EQ(player->scriptDepth, 0);
        g_callLog = CallLog{};
        EXPECT_TRUE(
            call(ScriptAtom::undefined(), ScriptAtom::undefined(), nativeFunction(recordingNative), {7})
                .isUndefined());
        EXPECT_EQ(g_callLog.calls, 0) << "nothing runs after the abort";
    }
}

TEST_F(CallFunctionTest, AScriptFunctionGetsItsFrameAndItsBodyQueued) {
    load(nestedClips(7));
    // Drops whatever loading queued, so that the count of 1 below is this call's record alone.
    player->frameActionList->detachAll();
    ScriptObject* receiver = player->createObject(0);
    ScriptObject* function = scriptFunction(7, {"a", "b", "c"});
    EXPECT_TRUE(call(receiver->atom(), ScriptAtom::undefined(), function, {1, 2}).isUndefined());
    EXPECT_TRUE(lastQueued);
    ASSERT_EQ(player->frameActionList->count(), 1);
    ScriptCallFrame* frame = queuedFrame();
    ASSERT_NE(frame, nullptr);
    // The call named no timeline; the movie is the function's definingTimeline.
    EXPECT_EQ(player->frameActionList->tail->target.get(), static_cast<coreplayer::ScriptThread*>(movie));
    EXPECT_EQ(player->frameActionList->tail->length, 4u);
    ScriptObject* activation = frame->activation.get();
    ASSERT_NE(activation, nullptr);
    EXPECT_EQ(activation->activation, 1);
    EXPECT_EQ(local(activation, "a"), "1");
    EXPECT_EQ(local(activation, "b"), "2");
    // Two arguments for three parameters: the unfilled one is still declared as a local, while
    // `arguments` below counts only the 2 that were passed.
    EXPECT_EQ(local(activation, "c"), "undefined");
    EXPECT_EQ(activation->findOwnMember(name("this"), true)->getFlags(),
              kMemberDontEnum | kMemberDontDelete | kMemberActivationLocal);
    EXPECT_EQ(objectOf(activation->findOwnMember(name("this"), true)->value.get()), receiver);
    ScriptObject* arguments = objectOf(activation->findOwnMember(name("arguments"), true)->value.get());
    ASSERT_NE(arguments, nullptr);
    EXPECT_EQ(arguments->getLength(), 2);
    EXPECT_EQ(objectOf(arguments->findOwnMember(name("callee"), true)->value.get()), function);
    EXPECT_NE(activation->findOwnMember(name("super"), true), nullptr);
    ASSERT_NE(frame->scope.get(), nullptr);
    EXPECT_EQ(frame->scope->object.get(), activation);
    EXPECT_EQ(frame->scope->next.get(), nullptr) << "the defining scope, empty here";

    // Older content: the activation, the calling timeline's object, the global object;
    // no "super".
    player->frameActionList->detachAll();
    // SWF 5 this time, with the movie passed as the calling timeline, since that timeline's object
    // is expected second in the scope chain.
    call(receiver->atom(), ScriptAtom::undefined(), scriptFunction(5, {}), {}, false, movie);
    frame = queuedFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->activation->findOwnMember(name("super"), true), nullptr);
    ASSERT_NE(frame->scope->next.get(), nullptr);
    EXPECT_EQ(frame->scope->next->object.get(), player->clipObjectOf(movie, false));
    ASSERT_NE(frame->scope->next->next.get(), nullptr);
    EXPECT_EQ(frame->scope->next->next->object.get(), player->getGlobalObject());

    // A constructor leaves its new object at once; the queued body's result is dropped.
    player->frameActionList->detachAll();
    // Unlike the plain call above, which gives undefined, this one gives an object before the body
    // has run, already linked to its constructor.
    ScriptObject* made = objectOf(call(ScriptAtom::undefined(), ScriptAtom::undefined(), function, {}, true));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(queuedFrame()->constructing);
    EXPECT_EQ(objectOf(made->findOwnMember(name("__constructor__"), true)->value.get()), function);
}

TEST_F(CallFunctionTest, DefineFunction2PreloadsRegistersInOrder) {
    load(nestedClips(7));
    ScriptObject* receiver = player->createObject(0);
    // Preloads fill registers from 1 in the order this, _root, _global, so _global lands in 3.
    // Parameter p is assigned to register 3 as well and q to none.
    ScriptObject* function =
        scriptFunction(7, {"p", "q"}, true, 4, kPreloadThis | kPreloadRoot | kPreloadGlobal, {3, 0});
    call(receiver->atom(), ScriptAtom::undefined(), function, {5, 6});
    ScriptCallFrame* frame = queuedFrame();
    ASSERT_NE(frame, nullptr);
    ScriptObject* registers = frame->registers.get();
    ASSERT_NE(registers, nullptr);
    auto reg = [&](int32_t r) {
        ScriptAtom value = ScriptAtom::undefined();
        registers->getElementAt(r, value);
        return value;
    };
    EXPECT_EQ(objectOf(reg(1)), receiver) << "this";
    EXPECT_EQ(reg(2).kind(), kMovieClipKind) << "_root";
    // Shows the order of filling: preloads first, parameters after. The other way round, register
    // 3 would hold _global instead of 5.
    EXPECT_EQ(textOf(reg(3)), "5") << "parameter p's register 3 takes its value over the preloaded _global";
    EXPECT_EQ(local(frame->activation.get(), "q"), "6");
    EXPECT_EQ(local(frame->activation.get(), "p"), "absent");
    EXPECT_EQ(local(frame->activation.get(), "this"), "absent") << "preloaded, so no local";
}

TEST_F(CallFunctionTest, HeldCallsWaitUpTo2048AndRunLater) {
    // The fixture's movie belongs to the player that is replaced on the next line, so the pointer
    // must not outlive it.
    movie = nullptr;
    player = std::make_unique<HoldingPlayer>(gc);
    player->attachCollector(gc);
    runCode(7);
    auto& holding = static_cast<HoldingPlayer&>(*player);
    // The global object holds the receiver; a call whose receiver died would be skipped.
    ScriptObject* receiver = player->createObject(0);
    player->getGlobalObject()->setMember(name("receiver"), receiver->atom(), 0);
    receiver->setMember(name("run"), nativeFunction(recordingNative)->atom(), 0);
    // One call more than the limit. Passing k % 10 makes each call add one digit, so the log shows
    // the order in which calls ran.
    for (uint32_t k = 0; k < ScriptRuntime::kMaxDeferredCalls + 1; ++k)
        EXPECT_TRUE(call(receiver->atom(), name("run"), nullptr, {int(k % 10)}).isUndefined());
    EXPECT_EQ(g_callLog.calls, 0);
    EXPECT_EQ(player->deferredCallCount(), ScriptRuntime::kMaxDeferredCalls) << "the 2049th is dropped";

    holding.held = false;
    // Collecting between queuing and running checks that the waiting calls survive it; the
    // receiver does so through the global object.
    gc->collect(false, true);
    player->runDeferredCalls();
    EXPECT_EQ(g_callLog.calls, int(ScriptRuntime::kMaxDeferredCalls));
    // First in, first out: calls 0 to 9 log their own numbers, then calls 10 and 11 log 0 and 1.
    EXPECT_EQ(g_callLog.arguments.substr(0, 12), "012345678901");
    EXPECT_EQ(player->scriptStack().count(), 0u);
    player->purgeDoneDeferredCalls();
    EXPECT_EQ(player->deferredCallCount(), 0u);
}

TEST_F(CallFunctionTest, ArgumentCountsThatOverflowFlagTheResourceLimit) {
    player->scriptStack().push(ScriptAtom::fromInt(gc, 1));
    // Bypasses call(), which would push as many atoms as it counts. Here the count is 0x20000000
    // while the stack holds one argument, and the call must be refused before the native runs.
    player->callFunction(ScriptAtom::undefined(), nullptr, ScriptAtom::undefined(), 0x20000000u,
                         nativeFunction(recordingNative));
    EXPECT_TRUE(player->resourceLimitHit);
    EXPECT_EQ(g_callLog.calls, 0);
    EXPECT_EQ(player->scriptStack().count(), 1u) << "the argument went, undefined came";
    EXPECT_TRUE(player->scriptStack().pop().isUndefined());
}

}  // namespace
}  // namespace avm1
