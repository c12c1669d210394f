#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/system/SandboxBridge.h"
#include "api/system/SecurityClass.h"
#include "player/script/PlayerCodeContext.h"
#include "tests/player/PlayerCoreWorld.h"
#include "vm/runtime/MethodFrame.h"

using coreplayer::PlayerToplevel;

namespace Quenvar {
namespace {

// Two movies of different hosts, so two security domains with a toplevel each: the
// offering side and the asking side. The world's helpers work in the toplevel chosen
// last with `in`.
class SandboxBridgeTest : public PlayerCoreWorld {
protected:
    void SetUp() override {
        PlayerCoreWorld::SetUp();
        offering = toplevelOf(movieAt("app://offering/main.swf"));
        asking = toplevelOf(movieAt("app://asking/main.swf"));
        ASSERT_NE(offering, nullptr);
        ASSERT_NE(asking, nullptr);
        ASSERT_NE(offering, asking);
    }
    void in(Toplevel* side) { toplevel = side; }
    Atom newObject() { return construct(definition("Object")); }
    Atom newArray() { return construct(definition("Array")); }
    static Toplevel* domainOf(Atom value) { return atomObject(value)->toplevel(); }
    // The proxy the asking side gets for an object the offering side offers.
    Atom proxyOf(Atom offered) {
        return keep(SandboxBridgeObject::create(asking, atomObject(offered))->toAtom());
    }
    Atom duplicate(Atom value, Toplevel* from, Toplevel* to) { return keep(duplicateValue(value, from, to)); }

    PlayerToplevel* offering = nullptr;
    PlayerToplevel* asking = nullptr;
};

TEST_F(SandboxBridgeTest, ValuesArriveAsCopiesOfTheReceivingDomain) {
    in(offering);
    const Atom original = newObject();
    set(original, "name", text("ball"));
    const Atom inner = newObject();
    set(inner, "depth", number(3));
    set(original, "inner", inner);
    const Atom list = newArray();
    call(list, "push", {number(1), text("a"), inner});
    set(original, "list", list);
    const Atom date = construct(definition("Date"), {number(86400000)});
    set(original, "when", date);

    const Atom copy = duplicate(original, offering, asking);
    ASSERT_TRUE(isObjectAtom(copy));
    EXPECT_NE(copy, original);
    EXPECT_EQ(domainOf(copy), asking);
    in(asking);
    EXPECT_EQ(textOf(get(copy, "name")), "ball");
    const Atom innerCopy = get(copy, "inner");
    EXPECT_EQ(domainOf(innerCopy), asking);
    EXPECT_EQ(core->toInt32(get(innerCopy, "depth")), 3);
    const Atom listCopy = get(copy, "list");
    EXPECT_EQ(domainOf(listCopy), asking);
    EXPECT_NE(asking->asArray(listCopy), nullptr);
    EXPECT_EQ(core->toInt32(get(listCopy, "length")), 3);
    EXPECT_EQ(get(listCopy, "2"), innerCopy) << "a shared sub-object stays one object";
    const Atom dateCopy = get(copy, "when");
    EXPECT_EQ(domainOf(dateCopy), asking);
    EXPECT_EQ(core->toNumber(call(dateCopy, "getTime")), 86400000);

    // Changing the copy leaves the original alone.
    set(innerCopy, "depth", number(9));
    set(copy, "name", text("changed"));
    in(offering);
    EXPECT_EQ(core->toInt32(get(inner, "depth")), 3);
    EXPECT_EQ(textOf(get(original, "name")), "ball");

    // Primitives cross as they are.
    for (const Atom primitive : {number(2.5), text("x"), kNullObjectAtom, kUndefinedAtom, kTrueAtom})
        EXPECT_EQ(textOf(duplicate(primitive, offering, asking)), textOf(primitive));
}

TEST_F(SandboxBridgeTest, CyclesEndAndDeepNestingIsBounded) {
    in(offering);
    const Atom cyclic = newObject();
    set(cyclic, "self", cyclic);
    const Atom ring = newArray();
    call(ring, "push", {ring});
    Atom values[2] = {cyclic, ring};
    Atom copies[2] = {};
    duplicateValues(2, values, offering, asking, copies);
    keep(copies[0]);
    keep(copies[1]);
    in(asking);
    EXPECT_EQ(get(copies[0], "self"), copies[0]);
    EXPECT_EQ(get(copies[1], "0"), copies[1]);

    // A chain deeper than the coder's nesting bound raises instead of running out of stack.
    in(offering);
    Atom chain = newObject();
    const Atom head = chain;
    for (int i = 0; i < 4000; ++i) {
        const Atom next = newObject();
        set(chain, "next", next);
        chain = next;
    }
    const Outcome outcome = attempt([&] { return duplicateValue(head, offering, asking); });
    EXPECT_TRUE(outcome.threw);
}

TEST_F(SandboxBridgeTest, AProxyReadsCopiesAndIgnoresWritesAndDeletions) {
    in(offering);
    const Atom offered = newObject();
    const Atom inner = newObject();
    set(inner, "depth", number(3));
    set(offered, "inner", inner);
    set(offered, "score", number(7));
    const Atom proxy = proxyOf(offered);
    EXPECT_EQ(domainOf(proxy), asking);
    EXPECT_EQ(atomObject(proxy)->getDelegate(), nullptr);

    in(asking);
    EXPECT_EQ(core->toInt32(get(proxy, "score")), 7);
    const Atom innerCopy = get(proxy, "inner");
    EXPECT_NE(innerCopy, inner);
    EXPECT_EQ(domainOf(innerCopy), asking);
    EXPECT_TRUE(atomObject(proxy)->hasAtomProperty(text("score")));
    EXPECT_FALSE(atomObject(proxy)->hasAtomProperty(text("missing")));

    set(proxy, "score", number(1));
    set(proxy, "added", number(1));
    EXPECT_FALSE(atomObject(proxy)->deleteAtomProperty(text("score")));
    in(offering);
    EXPECT_EQ(core->toInt32(get(offered, "score")), 7);
    EXPECT_EQ(get(offered, "added"), kUndefinedAtom);
    EXPECT_EQ(forInNames(proxy), forInNames(offered)) << "enumeration goes to the target";
    // Enumerated values are copies too, never the target's own objects.
    ScriptObject* proxyObject = atomObject(proxy);
    for (int index = proxyObject->nextNameIndex(0); index > 0; index = proxyObject->nextNameIndex(index)) {
        const Atom value = keep(proxyObject->nextValue(index));
        if (isObjectAtom(value)) {
            EXPECT_NE(value, inner);
            EXPECT_EQ(domainOf(value), asking);
        }
    }

    // The proxy keeps the offered object alive.
    core->gc->collect();
    in(asking);
    EXPECT_EQ(core->toInt32(get(proxy, "score")), 7);
}

TEST_F(SandboxBridgeTest, CallsRunInTheOfferingDomainOnCopiesBothWays) {
    in(offering);
    const Atom offered = newArray();
    const Atom proxy = proxyOf(offered);
    in(asking);
    const Atom argument = newObject();
    set(argument, "depth", number(3));
    const Atom length = call(proxy, "push", {argument, text("b")});
    EXPECT_EQ(core->toInt32(length), 2);
    in(offering);
    EXPECT_EQ(core->toInt32(get(offered, "length")), 2);
    const Atom received = get(offered, "0");
    ASSERT_TRUE(isObjectAtom(received));
    EXPECT_NE(received, argument);
    EXPECT_EQ(domainOf(received), offering) << "the target ran on a copy of its own domain";
    set(received, "depth", number(8));
    in(asking);
    EXPECT_EQ(core->toInt32(get(argument, "depth")), 3) << "the target's change is not the caller's";

    // The result comes back as a copy.
    const Atom sliced = call(proxy, "slice");
    EXPECT_EQ(domainOf(sliced), asking);
    EXPECT_EQ(core->toInt32(get(sliced, "length")), 2);
    EXPECT_NE(get(sliced, "0"), received);
}

// A function crosses as a script Function of the receiving domain, made by that domain's
// Security class; calling it runs the function on its own side with copies of the
// arguments and gives back a copy of the result.
TEST_F(SandboxBridgeTest, FunctionsCrossAsProxiesThatCopyArgumentsAndResults) {
    MethodFrameScope running(core, offering->getCodeContext());
    in(asking);
    const Atom offered = newArray();
    const Atom push = get(offered, "push");
    const Atom proxy = keep(SandboxBridgeObject::create(offering, atomObject(offered))->toAtom());
    in(offering);
    const Atom proxied = get(proxy, "push");
    ASSERT_TRUE(isObjectAtom(proxied));
    EXPECT_NE(proxied, push) << "never the function itself";
    EXPECT_EQ(domainOf(proxied), offering);
    EXPECT_TRUE(core->istype(
        proxied, offering->builtinClass(Toplevel::kFunctionClass)->asClassClosure()->ivtable()->traits()));
    const Atom argument = newObject();
    set(argument, "depth", number(3));
    const Atom result = callFunction(proxied, kNullObjectAtom, {argument, argument});
    EXPECT_EQ(core->toInt32(result), 2) << "ran with the offered object as this";
    in(asking);
    const Atom received = get(offered, "0");
    ASSERT_TRUE(isObjectAtom(received));
    EXPECT_NE(received, argument);
    EXPECT_EQ(domainOf(received), asking) << "the function ran on copies of its own domain";
    EXPECT_EQ(get(offered, "1"), received) << "one copy for one object among the arguments";
    EXPECT_EQ(core->toInt32(get(received, "depth")), 3);

    // A function among copied values becomes a proxy running with no receiver.
    const Atom copied = duplicate(push, asking, offering);
    ASSERT_TRUE(isObjectAtom(copied));
    EXPECT_NE(copied, push);
    EXPECT_EQ(domainOf(copied), offering);
}

// Two movies offer each other an object: the offering side hands a function it read
// through its bridge to its own code as a callback, and each call of it runs on the
// asking side's object with copies of the offering side's values.
TEST_F(SandboxBridgeTest, ACallbackReadThroughTheBridgeRunsOnItsOwnSideOnCopies) {
    MethodFrameScope running(core, offering->getCodeContext());
    in(asking);
    const Atom sink = newArray();
    const Atom sinkProxy = keep(SandboxBridgeObject::create(offering, atomObject(sink))->toAtom());
    in(offering);
    const Atom list = newArray();
    const Atom element = newObject();
    set(element, "depth", number(3));
    call(list, "push", {element});
    call(list, "forEach", {get(sinkProxy, "push")});
    in(asking);
    ASSERT_EQ(core->toInt32(get(sink, "length")), 3) << "element, index and array";
    const Atom seen = get(sink, "0");
    ASSERT_TRUE(isObjectAtom(seen));
    EXPECT_NE(seen, element);
    EXPECT_EQ(domainOf(seen), asking);
    EXPECT_EQ(core->toInt32(get(seen, "depth")), 3);
    EXPECT_EQ(core->toInt32(get(sink, "1")), 0);
    const Atom listSeen = get(sink, "2");
    ASSERT_TRUE(isObjectAtom(listSeen));
    EXPECT_NE(listSeen, list) << "the offering side's array never reaches the other side";
    EXPECT_EQ(domainOf(listSeen), asking);
}

// The script library's block is parsed once per core and shared by every domain's
// toplevel: each finds the library's classes as its own, and a function crosses either
// way as a Function of the side it crosses to.
TEST_F(SandboxBridgeTest, EachDomainsToplevelHasTheLibrarysClassesAsItsOwn) {
    ClassClosure* seen[2] = {};
    int side = 0;
    for (PlayerToplevel* at : {offering, asking}) {
        in(at);
        const Outcome outcome = attempt([&] {
            seen[side] = apiClass(at, abcblock::Api::vantor_system_Security::classIndex);
            return kUndefinedAtom;
        });
        ASSERT_FALSE(outcome.threw) << outcome.error.message;
        ASSERT_NE(seen[side], nullptr);
        EXPECT_EQ(seen[side]->toplevel(), at);
        ++side;
    }
    EXPECT_NE(seen[0], seen[1]);
    MethodFrameScope running(core, asking->getCodeContext());
    in(offering);
    const Atom crossed = duplicate(get(newArray(), "push"), offering, asking);
    ASSERT_TRUE(isObjectAtom(crossed)) << "a function reaching the second domain";
    EXPECT_EQ(domainOf(crossed), asking);
}

// A function that throws on its side passes the error on through its proxy function.
TEST_F(SandboxBridgeTest, AProxyFunctionPassesOnWhatItsFunctionThrows) {
    MethodFrameScope running(core, offering->getCodeContext());
    in(asking);
    const Atom throwing = get(definition("Error"), "throwError");
    const Atom proxied = duplicate(throwing, asking, offering);
    ASSERT_TRUE(isObjectAtom(proxied));
    in(offering);
    const Outcome outcome = attempt([&] { return callFunction(proxied, kNullObjectAtom, {}); });
    EXPECT_TRUE(outcome.threw);
    EXPECT_EQ(outcome.error.errorId, 1063) << "throwError called without its arguments";
}

TEST_F(SandboxBridgeTest, ErrorsOfTheOtherSideArriveAsErrorsOfTheCaller) {
    in(offering);
    const Atom error = construct(definition("Error"), {text("lost ball"), number(77)});
    set(error, "hole", number(9));
    const Atom copy = duplicate(error, offering, asking);
    EXPECT_EQ(domainOf(copy), asking);
    in(asking);
    EXPECT_TRUE(core->istype(
        copy, asking->builtinClass(Toplevel::kErrorClass)->asClassClosure()->ivtable()->traits()));
    EXPECT_EQ(core->toInt32(get(copy, "hole")), 9);
    EXPECT_EQ(textOf(get(copy, "message")), "lost ball");

    in(offering);
    const Atom pattern = construct(definition("RegExp"), {text("a+"), text("g")});
    const Atom patternCopy = duplicate(pattern, offering, asking);
    EXPECT_EQ(domainOf(patternCopy), asking);
    EXPECT_TRUE(core->istype(
        patternCopy, asking->builtinClass(Toplevel::kRegExpClass)->asClassClosure()->ivtable()->traits()));

    // A call that fails on the offering side throws the copy on the asking side.
    const Atom offered = newObject();
    const Atom proxy = proxyOf(offered);
    in(asking);
    ExceptionFrame frame(core);
    Atom thrown = kUndefinedAtom;
    try {
        call(proxy, "missing");
    } catch (const ScriptThrow& caught) {
        frame.beginCatch(caught);
        thrown = keep(core->currentException->atom);
    }
    ASSERT_TRUE(isObjectAtom(thrown));
    EXPECT_EQ(domainOf(thrown), asking);
    EXPECT_EQ(core->toInt32(get(thrown, "errorID")), 0) << "a new Error of the caller's domain";
    EXPECT_NE(textOf(get(thrown, "message")), "");
}

// Security's two copy natives, called from the asking side's code with an object of the
// offering side as owner. The class is the offering side's: the copies go by the
// caller's and the owner's toplevels, not by the class's.
TEST_F(SandboxBridgeTest, SecurityCopiesArgumentsInAndTheResultOut) {
    in(offering);
    const Atom owner = newObject();
    in(asking);
    MethodFrameScope running(core, asking->getCodeContext());
    SecurityClass* security = nullptr;
    const Outcome found = attempt([&] {
        const Atom found = offering->getDefinitionInDomain(
            offering->getCodeContext()->domainEnv(), core->internStringLatin1("vantor.system.Security"));
        security = isObjectAtom(found) ? dynamic_cast<SecurityClass*>(atomObject(found)) : nullptr;
        return kUndefinedAtom;
    });
    ASSERT_FALSE(found.threw) << found.error.errorId << " " << found.error.message;
    ASSERT_NE(security, nullptr);
    const Atom shared = newObject();
    set(shared, "depth", number(3));
    const Atom arguments = newArray();
    call(arguments, "push", {shared, shared, text("s")});

    ScriptObject* copies = nullptr;
    const Outcome made = attempt([&] {
        copies = security->duplicateSandboxBridgeInputArguments(owner, atomObject(arguments));
        return kUndefinedAtom;
    });
    ASSERT_FALSE(made.threw) << made.error.errorId << " " << made.error.message;
    ASSERT_NE(copies, nullptr);
    keep(copies->toAtom());
    EXPECT_EQ(copies->toplevel(), offering);
    EXPECT_NE(offering->asArray(copies->toAtom()), nullptr);
    EXPECT_EQ(copies->getLengthProperty(), 3u);
    const Atom first = copies->getUintProperty(0);
    EXPECT_NE(first, shared);
    EXPECT_EQ(domainOf(first), offering);
    EXPECT_EQ(copies->getUintProperty(1), first) << "one copy for one object among the arguments";
    EXPECT_EQ(textOf(copies->getUintProperty(2)), "s");

    const Atom result = keep(security->duplicateSandboxBridgeOutputArgument(owner, first));
    EXPECT_EQ(domainOf(result), asking);
    EXPECT_NE(result, shared);
    EXPECT_EQ(core->toInt32(get(result, "depth")), 3);

    // Null without an object owner or without arguments.
    for (const Atom notAnObject : {kNullObjectAtom, kUndefinedAtom, number(1), text("o")}) {
        EXPECT_EQ(security->duplicateSandboxBridgeInputArguments(notAnObject, atomObject(arguments)),
                  nullptr);
        EXPECT_EQ(security->duplicateSandboxBridgeOutputArgument(notAnObject, shared), kNullObjectAtom);
    }
    EXPECT_EQ(security->duplicateSandboxBridgeInputArguments(owner, nullptr), nullptr);
}

}  // namespace
}  // namespace Quenvar
