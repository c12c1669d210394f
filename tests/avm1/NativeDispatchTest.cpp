#include <gtest/gtest.h>

#include <set>

#include "avm1/natives/NativeDispatchTable.h"
#include "tests/avm1/LegacyRuntimeFixture.h"

namespace avm1 {
namespace {

class NativeDispatchTest : public LegacyRuntimeTest {
protected:
    // Calls a function with the arguments (pushed last first) and pops the result.
    ScriptAtom call(ScriptAtom thisValue, ScriptObject* function, std::initializer_list<ScriptAtom> arguments,
                    bool constructing = false) {
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        for (auto it = arguments.end(); it != arguments.begin();) stack.push(*--it);
        player->callFunction(thisValue, nullptr, ScriptAtom::undefined(), uint32_t(arguments.size()),
                             function, constructing);
        return stack.pop();
    }
    ScriptObject* global() { return player->getGlobalObject(); }
    ScriptObject* globalFunction(const char* member) {
        ScriptMember* found = global()->findOwnMember(name(member), true);
        return found ? objectOf(found->value.get()) : nullptr;
    }
    ScriptAtom asNative(const char* which, std::initializer_list<ScriptAtom> arguments) {
        return call(object(global()), globalFunction(which), arguments);
    }
};

TEST_F(NativeDispatchTest, TheTableHas68UniqueIdsAndLookupTakesTheFirstMatch) {
    std::set<uint32_t> ids;
    for (const NativeDispatchRow& row : kNativeDispatchTable) {
        ids.insert(uint32_t(row.classId));
        EXPECT_NE(row.handler, inertNativeHandler) << "class " << row.classId << " has its handler";
    }
    EXPECT_EQ(ids.size(), size_t(kNativeDispatchRowCount));
    EXPECT_EQ(findNativeDispatchRow(101), 0);
    EXPECT_EQ(findNativeDispatchRow(15), 67);
    EXPECT_EQ(kNativeDispatchTable[findNativeDispatchRow(2150)].handler,
              kNativeDispatchTable[findNativeDispatchRow(2151)].handler);
    EXPECT_EQ(findNativeDispatchRow(12345), -1);
}

TEST_F(NativeDispatchTest, TheGlobalObjectHidesItsMembersAndHasNoGlobalNameLeft) {
    ScriptObject* built = global();
    EXPECT_EQ(built, player->getGlobalObject()) << "built once";
    EXPECT_EQ(built->findOwnMember(name("_global"), true), nullptr);
    for (const char* member : {"ASnative", "ASconstructor", "Object", "Function", "NaN", "Infinity"}) {
        ScriptMember* found = built->findOwnMember(name(member), true);
        ASSERT_NE(found, nullptr) << member;
        EXPECT_TRUE(found->getFlags() & kMemberDontEnum) << member;
    }
    EXPECT_TRUE(built->findOwnMember(name("Function"), true)->getFlags() & kMemberSwf6AndLater);
    ScriptObject* objectFunction = globalFunction("Object");
    ScriptObject* functionFunction = globalFunction("Function");
    EXPECT_EQ(objectOf(objectFunction->findOwnMember(name("constructor"), true)->value.get()),
              functionFunction);
}

TEST_F(NativeDispatchTest, TheGlobalClassesAreBoundWithTheirFixedMembers) {
    ScriptObject* system = globalFunction("System");
    ASSERT_NE(system, nullptr);
    ScriptObject* capabilities = objectOf(system->findOwnMember(name("capabilities"), true)->value.get());
    ASSERT_NE(capabilities, nullptr);
    struct Case {
        const char* member;
        const char* text;
    };
    // The player's capability query replaces the placeholders (hasTLS false, 800 by 600
    // at 72 DPI) with the default device's values.
    for (const auto& [member, expected] : {Case{"hasAudio", "true"},
                                           {"hasTLS", "true"},
                                           {"screenResolutionX", "1125"},
                                           {"screenResolutionY", "2436"},
                                           {"screenDPI", "401"},
                                           {"screenColor", "color"},
                                           {"pixelAspectRatio", "1"}}) {
        ScriptMember* found = capabilities->findOwnMember(name(member), true);
        ASSERT_NE(found, nullptr) << member;
        EXPECT_EQ(textOf(found->value.get()), expected) << member;
        EXPECT_EQ(found->getFlags(), kMemberDontEnum | kMemberDontDelete) << member;
    }
    EXPECT_EQ(capabilities->findOwnMember(name("Query"), true), nullptr)
        << "the query is removed once it ran";
    ScriptAccessor* privateBytes = system->getAccessor(name("privateBytes"));
    ASSERT_NE(privateBytes, nullptr);
    EXPECT_GT(player->atomToNumber(call(object(system), objectOf(privateBytes->getter.get()), {}), 0), 0);

    ScriptObject* connectionClass = globalFunction("NetConnection");
    ASSERT_NE(connectionClass, nullptr);
    ScriptObject* prototype = objectOf(connectionClass->findOwnMember(name("prototype"), true)->value.get());
    EXPECT_EQ(textOf(prototype->findOwnMember(name("proxyType"), true)->value.get()), "none");
    ScriptMember* farNonce = prototype->findOwnMember(name("farNonce"), true);
    ASSERT_NE(farNonce, nullptr);
    EXPECT_EQ(objectOf(farNonce->value.get())->nativeData(), 10u);
    ScriptObject* connection = objectOf(call(ScriptAtom::undefined(), connectionClass, {}, true));
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->kind, 15);
    EXPECT_EQ(textOf(connection->findOwnMember(name("contentType"), true)->value.get()), "application/x-ztq");
    EXPECT_EQ(textOf(connection->findOwnMember(name("isConnected"), true)->value.get()), "false");
    EXPECT_NE(globalFunction("Date"), nullptr);
    EXPECT_NE(globalFunction("SharedObject"), nullptr);
    EXPECT_EQ(globalFunction("Number"), nullptr) << "no other class is bound";
}

TEST_F(NativeDispatchTest, ASnativeMakesANewFunctionForAKnownIdAndNothingOtherwise) {
    const ScriptAtom toString =
        asNative("ASnative", {ScriptAtom::fromInt(gc, 101), ScriptAtom::fromInt(gc, 4)});
    ScriptObject* function = objectOf(toString);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->nativeData(), 4u);
    EXPECT_EQ(textOf(call(object(player->createObject(0)), function, {})), "[object Object]");
    EXPECT_EQ(textOf(call(object(function), function, {})), "[type Function]");
    EXPECT_NE(objectOf(asNative("ASnative", {ScriptAtom::fromInt(gc, 101), ScriptAtom::fromInt(gc, 4)})),
              function)
        << "every call makes a new function";

    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_TRUE(
            asNative("ASnative", {ScriptAtom::fromInt(gc, 12345), ScriptAtom::fromInt(gc, 0)}).isUndefined());
    EXPECT_TRUE(asNative("ASnative", {ScriptAtom::fromInt(gc, 101)}).isUndefined());
    EXPECT_TRUE(asNative("ASnative", {ScriptAtom::fromInt(gc, 101), ScriptAtom::fromInt(gc, 4),
                                      ScriptAtom::fromInt(gc, 0)})
                    .isUndefined());
    EXPECT_TRUE(asNative("ASnative", {text("abc"), ScriptAtom::fromInt(gc, 4)}).isUndefined()) << "id 0";
    EXPECT_TRUE(
        asNative("ASnative", {ScriptAtom::fromInt(gc, -5), ScriptAtom::fromInt(gc, 4)}).isUndefined());
    EXPECT_EQ(player->scriptStack().count(), 0u);
}

// The capability query of class 11 writes the player's record onto its receiver, and
// does nothing without one.
TEST_F(NativeDispatchTest, TheCapabilityQueryFillsItsReceiver) {
    ScriptObject* query =
        objectOf(asNative("ASnative", {ScriptAtom::fromInt(gc, 11), ScriptAtom::fromInt(gc, 0)}));
    ASSERT_NE(query, nullptr);
    ScriptObject* record = player->createObject(0);
    call(object(record), query, {});
    ScriptMember* dpi = record->findOwnMember(name("screenDPI"), true);
    ASSERT_NE(dpi, nullptr);
    EXPECT_EQ(textOf(dpi->value.get()), "401");
    EXPECT_NE(record->findOwnMember(name("serverString"), true), nullptr);
    EXPECT_TRUE(call(ScriptAtom::undefined(), query, {}).isUndefined());
    EXPECT_EQ(player->scriptStack().count(), 0u);
}

TEST_F(NativeDispatchTest, ASconstructorGivesAPrototypeThatPointsBack) {
    ScriptObject* constructor =
        objectOf(asNative("ASconstructor", {ScriptAtom::fromInt(gc, 101), ScriptAtom::fromInt(gc, 9)}));
    ASSERT_NE(constructor, nullptr);
    ScriptMember* prototype = constructor->findOwnMember(name("prototype"), true);
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->getFlags(), kMemberDontEnum | kMemberDontDelete);
    ScriptMember* back = objectOf(prototype->value.get())->findOwnMember(name("constructor"), true);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(objectOf(back->value.get()), constructor);
    EXPECT_EQ(back->getFlags(), kMemberDontEnum | kMemberDontDelete);
    ScriptMember* proto = constructor->findOwnMember(name("__proto__"), true);
    ASSERT_NE(proto, nullptr);
    EXPECT_TRUE(proto->getFlags() & kMemberSwf6AndLater) << "functions link to Function with flag 128";
}

TEST_F(NativeDispatchTest, TheObjectFunctionMakesObjectsAndNewObjectOfAValueIsThatValuesObject) {
    ScriptObject* objectFunction = globalFunction("Object");
    for (ScriptAtom argument : {ScriptAtom::null(), ScriptAtom::undefined()}) {
        ScriptObject* made = objectOf(call(object(global()), objectFunction, {argument}));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->memberCount(), 0u);
    }
    EXPECT_NE(objectOf(call(object(global()), objectFunction, {})), nullptr);
    ScriptObject* existing = player->createObject(0);
    EXPECT_EQ(objectOf(call(object(global()), objectFunction, {object(existing)})), existing);
    EXPECT_EQ(objectOf(call(ScriptAtom::undefined(), objectFunction, {object(existing)}, true)), existing);
    // A new object names its constructor by "__constructor__"; code of SWF 6 and older
    // also by "constructor".
    for (int version : {6, 7}) {
        runCode(version);
        ScriptObject* constructed = objectOf(call(ScriptAtom::undefined(), objectFunction, {}, true));
        ASSERT_NE(constructed, nullptr);
        ScriptMember* classConstructor = constructed->findOwnMember(name("__constructor__"), true);
        ASSERT_NE(classConstructor, nullptr) << version;
        EXPECT_EQ(objectOf(classConstructor->value.get()), objectFunction);
        ScriptMember* oldConstructor = constructed->findOwnMember(name("constructor"), true);
        if (version == 6) {
            ASSERT_NE(oldConstructor, nullptr);
            EXPECT_EQ(objectOf(oldConstructor->value.get()), objectFunction);
        } else {
            EXPECT_EQ(oldConstructor, nullptr);
        }
    }
}

TEST_F(NativeDispatchTest, OwnMemberTestsSeeNeitherInheritedNorFlaggedMembers) {
    auto method = [&](uint32_t index) {
        ScriptAtom out = ScriptAtom::undefined();
        player->createNativeFunction(101, index, false, out);
        return objectOf(out);
    };
    ScriptObject* base = player->createObject(0);
    base->setMember(name("x"), ScriptAtom::fromInt(gc, 1), 0);
    ScriptObject* derived = player->createObject(0);
    derived->setMember(name("__proto__"), object(base), 0);
    derived->setMember(name("hidden"), ScriptAtom::fromInt(gc, 1), kMemberBelowSwf6);
    derived->setMember(name("quiet"), ScriptAtom::fromInt(gc, 1), kMemberDontEnum);
    ScriptObject* hasOwn = method(5);
    ScriptObject* isEnumerable = method(7);
    ScriptObject* isPrototypeOf = method(6);
    EXPECT_FALSE(call(object(derived), hasOwn, {text("x")}).booleanValue());
    EXPECT_FALSE(call(object(derived), hasOwn, {text("hidden")}).booleanValue());
    EXPECT_TRUE(call(object(derived), hasOwn, {text("quiet")}).booleanValue());
    EXPECT_FALSE(call(object(derived), isEnumerable, {text("quiet")}).booleanValue());
    EXPECT_TRUE(call(object(base), hasOwn, {text("x")}).booleanValue());
    EXPECT_TRUE(call(object(base), isPrototypeOf, {object(derived)}).booleanValue());
    EXPECT_FALSE(call(object(derived), isPrototypeOf, {object(derived)}).booleanValue())
        << "the object itself";
}

// Records its receiver and argument count.
ScriptObject* g_receiver = nullptr;
uint32_t g_argc = 0;
void record(NativeCallInfo& call) {
    g_receiver = static_cast<ScriptObject*>(call.thisValue.pointer());
    g_argc = call.argc;
    call.result.setInt(call.player->collector(), int32_t(call.argc));
}

TEST_F(NativeDispatchTest, CallAndApplyChooseTheReceiverAndTheArguments) {
    ScriptAtom callMethod = ScriptAtom::undefined(), applyMethod = ScriptAtom::undefined();
    player->createNativeFunction(101, 10, false, callMethod);
    player->createNativeFunction(101, 11, false, applyMethod);
    ScriptObject* target = nativeFunction(record);
    call(object(target), objectOf(callMethod), {});
    EXPECT_EQ(g_receiver, global());
    EXPECT_EQ(g_argc, 0u);

    ScriptObject* receiver = player->createObject(0);
    call(object(target), objectOf(callMethod),
         {object(receiver), ScriptAtom::fromInt(gc, 1), ScriptAtom::fromInt(gc, 2)});
    EXPECT_EQ(g_receiver, receiver);
    EXPECT_EQ(g_argc, 2u);

    call(object(target), objectOf(applyMethod), {object(receiver), ScriptAtom::fromInt(gc, 5)});
    EXPECT_EQ(g_receiver, receiver);
    EXPECT_EQ(g_argc, 0u) << "a number is no argument array";

    ScriptObject* array = player->createArray(2);
    array->setMember(name("0"), ScriptAtom::fromInt(gc, 7), 0);
    array->setMember(name("1"), ScriptAtom::fromInt(gc, 8), 0);
    array->setMember(name("length"), ScriptAtom::fromInt(gc, 2), 0);
    EXPECT_EQ(call(object(target), objectOf(applyMethod), {object(receiver), object(array)}).intValue(), 2);
    EXPECT_EQ(player->scriptStack().count(), 0u);
}

// A listener method that removes every listener on its first call.
int g_heard = 0;
ScriptObject* g_listeners = nullptr;
void hearAndClear(NativeCallInfo& call) {
    ++g_heard;
    g_listeners->setMember(call.player->nameOf("length"), ScriptAtom::fromInt(call.player->collector(), 0),
                           0);
    g_listeners->deleteMember(call.player->nameOf("1"));
}

TEST_F(NativeDispatchTest, ABroadcastReachesEveryListenerFromSwf7EvenWhenTheyAreRemoved) {
    struct Case {
        int version;
        int heard;
    };
    for (const auto& [version, heard] : {Case{7, 2}, {6, 1}}) {
        runCode(version);
        ScriptAtom broadcastMethod = ScriptAtom::undefined();
        player->createNativeFunction(101, 12, false, broadcastMethod);
        ScriptObject* source = player->createObject(0);
        EXPECT_TRUE(call(object(source), objectOf(broadcastMethod), {name("onPing")}).isUndefined())
            << "no listeners member";

        // The source holds the array: the static pointer is no reference.
        g_listeners = player->createArray(2);
        source->setMember(name("_listeners"), object(g_listeners), 0);
        for (const char* index : {"0", "1"}) {
            ScriptObject* listener = player->createObject(0);
            player->addNativeMethod(listener, "onPing", hearAndClear, 0);
            g_listeners->setMember(name(index), object(listener), 0);
        }
        g_listeners->setMember(name("length"), ScriptAtom::fromInt(gc, 2), 0);
        g_heard = 0;
        EXPECT_TRUE(call(object(source), objectOf(broadcastMethod), {name("onPing")}).booleanValue());
        EXPECT_EQ(g_heard, heard) << version;
        EXPECT_EQ(player->scriptStack().count(), 0u);
    }
}

// Calls itself through the player until the recursion limit stops it.
int g_depthReached = 0;
void recurse(NativeCallInfo& call) {
    ++g_depthReached;
    call.player->callFunction(call.thisValue, nullptr, ScriptAtom::undefined(), 0, call.callee);
    call.player->scriptStack().pop();
}

TEST_F(NativeDispatchTest, TheRecursionLimitSetsTheAbortFlagAndNoFurtherFunctionRuns) {
    player->maxScriptDepth = 10;
    g_depthReached = 0;
    ScriptObject* function = nativeFunction(recurse);
    call(object(global()), function, {});
    EXPECT_TRUE(player->abortScripts);
    EXPECT_EQ(g_depthReached, 10) << "the call that reaches the limit still runs";
    EXPECT_EQ(player->scriptDepth, 0);
    g_depthReached = 0;
    call(object(global()), function, {});
    EXPECT_EQ(g_depthReached, 0);
}

TEST_F(NativeDispatchTest, RegisterClassBindsAndUnbindsSymbolNames) {
    ScriptAtom registerClass = ScriptAtom::undefined();
    player->createNativeFunction(101, 8, false, registerClass);
    auto bind = [&](std::initializer_list<ScriptAtom> arguments) {
        return textOf(call(object(global()), objectOf(registerClass), arguments));
    };
    auto idOf = [](ScriptObject* object) {
        const char* id = object->auxiliaryData()->registeredId;
        return std::string(id ? id : "<none>");
    };
    ScriptObject* first = nativeFunction(inertNativeHandler);
    ScriptObject* second = nativeFunction(inertNativeHandler);
    EXPECT_EQ(bind({text("ball"), object(first)}), "true");
    EXPECT_EQ(player->registeredClass("ball"), first);
    EXPECT_EQ(idOf(first), "ball");
    EXPECT_EQ(bind({text("ball"), object(second)}), "true");
    EXPECT_EQ(player->registeredClass("ball"), second);
    EXPECT_EQ(idOf(first), "<none>") << "the earlier class forgets the name";
    EXPECT_EQ(bind({text("ball"), ScriptAtom::null()}), "true");
    EXPECT_EQ(player->registeredClass("ball"), nullptr);
    EXPECT_EQ(idOf(second), "<none>");
    // Only a function, null or undefined, and exactly two arguments.
    EXPECT_EQ(bind({text("flag"), object(player->createObject(0))}), "false");
    EXPECT_EQ(bind({text("flag")}), "false");
    EXPECT_EQ(bind({text("flag"), object(first), object(first)}), "false");
    EXPECT_EQ(player->registeredClass("flag"), nullptr);
}

}  // namespace
}  // namespace avm1
