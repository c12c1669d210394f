// vantor.sampler and vantor.trace.Trace called as script calls them, on a player whose
// VM core has made no sampler (only a start by trusted content makes one): the sampler
// functions give their empty answers for content of every sandbox, whatever they are
// handed, and Trace keeps the core's two levels and its listener.

#include <string>

#include "player/script/PlayerErrorId.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

using coreplayer::SecurityContext;

class SamplerScriptTest : public PlayerStageWorld<> {
protected:
    Atom sampler(const char* name) { return definition(name, "vantor.sampler"); }
    Atom samplerCall(const char* name, const std::vector<Atom>& args = {}) {
        return callFunction(sampler(name), kNullObjectAtom, args);
    }
    Atom traceClass() { return definition("Trace", "vantor.trace"); }
    Atom qname(const char* local) { return construct(definition("QName"), {text(""), text(local)}); }
    Atom aFunction() { return definition("getTimer", "vantor.utils"); }
    coreplayer::PlayerCodeContext* codeOf(int32_t sandbox) {
        SecurityContext* security = player->securityContexts.getContextInSandbox(
            "http://content.example/movie.swf", 30, true, sandbox);
        return movieCodeContext(*this, *player, 30, security);
    }
    template <class Body>
    auto as(coreplayer::PlayerCodeContext* context, Body body) {
        MethodFrameScope frame(core, context);
        return body();
    }
    std::string describeAtom(Atom value) {
        if (value == kUndefinedAtom) return "undefined";
        if (isNullAtom(value)) return "null";
        return textOf(value);
    }
};

// Without a sampler no answer depends on the caller's sandbox or on the arguments: the
// count is -1, sizes 0, invocation counts -1, and the rest undefined, null or false. A
// null object to isGetterSetter is no error here.
TEST_F(SamplerScriptTest, WithoutASamplerEveryFunctionGivesItsEmptyAnswer) {
    const Atom object = construct(definition("Object"));
    const Atom objectClass = definition("Object");
    struct Case {
        const char* function;
        std::vector<Atom> args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"getSampleCount", {}, "-1"},
        {"getSize", {number(1.5)}, "0"},
        {"getSize", {kTrueAtom}, "0"},
        {"getSize", {kNullObjectAtom}, "0"},
        {"getSize", {object}, "0"},
        {"getSize", {text("some text")}, "0"},
        {"getSamples", {}, "undefined"},
        {"getMemberNames", {object}, "undefined"},
        {"getMemberNames", {objectClass, kTrueAtom}, "undefined"},
        {"getInvocationCount", {object, qname("toString")}, "-1"},
        {"getInvocationCount", {objectClass, kNullObjectAtom}, "-1"},
        {"getGetterInvocationCount", {object, qname("x")}, "-1"},
        {"getSetterInvocationCount", {kNullObjectAtom, qname("x")}, "-1"},
        {"isGetterSetter", {kNullObjectAtom, qname("x")}, "false"},
        {"isGetterSetter", {object, kNullObjectAtom}, "false"},
        {"getLexicalScopes", {aFunction()}, "null"},
        {"getLexicalScopes", {kNullObjectAtom}, "null"},
        {"getSavedThis", {aFunction()}, "undefined"},
        {"getMasterString", {text("abcdef")}, "null"},
    };
    for (const int32_t sandbox :
         {SecurityContext::kRemote, SecurityContext::kLocalTrusted, SecurityContext::kApplication}) {
        auto* code = codeOf(sandbox);
        for (const Case& c : cases) {
            const Atom answer = as(code, [&] { return samplerCall(c.function, c.args); });
            EXPECT_EQ(describeAtom(answer), c.expected) << c.function << " in sandbox " << sandbox;
        }
    }
}

// The calls that drive sampling are accepted from content that may not sample and
// change nothing: the core makes no sampler and no samples appear.
TEST_F(SamplerScriptTest, DrivingTheSamplerWithoutOneLeavesNoSamples) {
    auto* code = codeOf(SecurityContext::kRemote);
    as(code, [&] {
        for (const char* function : {"startSampling", "pauseSampling", "startSampling"})
            EXPECT_EQ(samplerCall(function), kUndefinedAtom) << function;
        EXPECT_EQ(samplerCall("sampleInternalAllocs", {kTrueAtom}), kUndefinedAtom);
        EXPECT_EQ(samplerCall("setSamplerCallback", {aFunction()}), kUndefinedAtom);
        construct(definition("Array"), {number(100)});
        EXPECT_EQ(describeAtom(samplerCall("getSampleCount")), "-1");
        EXPECT_EQ(samplerCall("getSamples"), kUndefinedAtom);
        for (const char* function : {"clearSamples", "stopSampling"})
            EXPECT_EQ(samplerCall(function), kUndefinedAtom) << function;
        EXPECT_EQ(describeAtom(samplerCall("getSampleCount")), "-1");
        return 0;
    });
}

TEST_F(SamplerScriptTest, TraceConstantsNameTheLevelsAndTargets) {
    struct Case {
        const char* name;
        int32_t value;
    };
    for (const auto& [name, value] : {Case{"OFF", 0},
                                      {"METHODS", 1},
                                      {"METHODS_WITH_ARGS", 2},
                                      {"METHODS_AND_LINES", 3},
                                      {"METHODS_AND_LINES_WITH_ARGS", 4},
                                      {"FILE", 1},
                                      {"LISTENER", 2}})
        EXPECT_EQ(core->toInt32(get(traceClass(), name)), value) << name;
}

// A target of 2 or more is the listener's level, anything below the file's; each level
// changes only through its own targets.
TEST_F(SamplerScriptTest, TraceKeepsTheFileAndListenerLevelsApart) {
    const Atom trace = traceClass();
    auto level = [&](int32_t target) { return core->toInt32(call(trace, "getLevel", {number(target)})); };
    EXPECT_EQ(level(1), 0);
    EXPECT_EQ(level(2), 0);
    EXPECT_EQ(call(trace, "setLevel", {get(trace, "METHODS"), get(trace, "LISTENER")}), kUndefinedAtom);
    EXPECT_EQ(level(2), 1);
    EXPECT_EQ(level(1), 0);
    call(trace, "setLevel", {get(trace, "METHODS_AND_LINES"), get(trace, "FILE")});
    struct Case {
        int32_t target;
        int32_t level;
    };
    for (const auto& [target, expected] : {Case{-1, 3}, {0, 3}, {1, 3}, {2, 1}, {3, 1}, {100, 1}})
        EXPECT_EQ(level(target), expected) << "target " << target;
    call(trace, "setLevel", {number(4), number(7)});
    EXPECT_EQ(level(2), 4);
    EXPECT_EQ(level(0), 3);
}

// The listener is the function stored last; null and undefined clear it, and any other
// value that is not a function is refused (ArgumentError 1508), leaving the stored one
// in place.
TEST_F(SamplerScriptTest, TraceListenerIsStoredClearedAndChecked) {
    const Atom trace = traceClass();
    EXPECT_TRUE(isNullAtom(call(trace, "getListener")));
    const Atom listener = aFunction();
    EXPECT_EQ(call(trace, "setListener", {listener}), kUndefinedAtom);
    EXPECT_EQ(call(trace, "getListener"), listener);
    for (const Atom notAFunction : {construct(definition("Object")), text("listener"), number(5)}) {
        const Raised refused = raised([&] { call(trace, "setListener", {notAFunction}); });
        EXPECT_EQ(refused.classId, Toplevel::kArgumentErrorClass) << describeAtom(notAFunction);
        EXPECT_EQ(refused.errorId, int(ErrorId::InvalidArgumentValue)) << describeAtom(notAFunction);
        EXPECT_EQ(call(trace, "getListener"), listener);
    }
    for (const Atom clearing : {kNullObjectAtom, kUndefinedAtom}) {
        call(trace, "setListener", {listener});
        call(trace, "setListener", {clearing});
        EXPECT_TRUE(isNullAtom(call(trace, "getListener"))) << describeAtom(clearing);
    }
}

// The core holds the listener itself: a function only the trace settings refer to
// survives collections and reaps of unreferenced objects, and can still be called.
TEST_F(SamplerScriptTest, TraceListenerOutlivesCollections) {
    const Atom trace = traceClass();
    [&] {
        Atom argv[2] = {definition("Function"), 0};
        const Atom made = atomObject(argv[0])->construct(0, argv);
        const Multiname name = publicName("setListener");
        Atom setArgv[2] = {trace, made};
        toplevel->callproperty(trace, &name, 1, setArgv, toplevel->toVTable(trace));
    }();
    for (int i = 0; i < 3; ++i) {
        core->gc->collect(false, true);
        core->gc->zct().reap(false);
    }
    const Atom stored = call(trace, "getListener");
    ASSERT_TRUE(isObjectAtom(stored));
    EXPECT_EQ(callFunction(stored, kNullObjectAtom), kUndefinedAtom);
}

}  // namespace
}  // namespace Quenvar
