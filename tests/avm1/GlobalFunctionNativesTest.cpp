/*
 * Calls global native functions by class id and method number, the way a native table binds them,
 * and compares mostly the text of the results. Arguments travel over the player's script stack and
 * the result is taken from the same stack, so each call must leave it balanced. The tests cover
 * number parsing and escaping, Math, conversions, the registration of natives on an object, member
 * flags, and the query of the running action block. Several results depend on the SWF version,
 * which runCode switches in the middle of a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "avm1/actions/ActionContext.h"
#include "tests/avm1/LegacyRuntimeFixture.h"

namespace avm1 {
namespace {

class GlobalFunctionNativesTest : public LegacyRuntimeTest {
protected:
    // Creates a function object for the pair of ids on each call and runs it, so no global name
    // has to be bound first. thisValue matters only to methods that convert their receiver, such
    // as the radix text and the case changes.
    ScriptAtom call(uint32_t classId, uint32_t method, std::vector<ScriptAtom> arguments,
                    ScriptAtom thisValue = ScriptAtom::undefined()) {
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        // Pushed last to first, which leaves the first argument on top of the stack. The count
        // passed to callFunction must match the number pushed.
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) stack.push(*it);
        ScriptAtom function = ScriptAtom::undefined();
        player->createNativeFunction(classId, method, false, function);
        player->callFunction(thisValue, nullptr, ScriptAtom::undefined(), uint32_t(arguments.size()),
                             objectOf(function));
        // Taking the result off the stack leaves it as it was before the call.
        return stack.pop();
    }
    std::string callText(uint32_t classId, uint32_t method, std::vector<ScriptAtom> arguments,
                         ScriptAtom thisValue = ScriptAtom::undefined()) {
        return textOf(call(classId, method, std::move(arguments), thisValue));
    }
    ScriptAtom i(int value) { return ScriptAtom::fromInt(gc, value); }
    uint16_t flagsOf(ScriptObject* object, const char* member) {
        // A missing member gives 0xFFFF, which matches no flag set expected here, so it cannot be
        // mistaken for a member with flags 0.
        ScriptMember* found = object->findOwnMember(name(member), true);
        return found ? found->getFlags() : 0xFFFF;
    }
};

TEST_F(GlobalFunctionNativesTest, ParseIntParseFloatAndEscapes) {
    struct Case {
        uint32_t method;
        std::vector<const char*> arguments;
        const char* expected;
    };
    // In method 2, 017 is octal, 1 * 8 + 7 = 15, but 019 has a 9 and is read as decimal. With
    // radix 10 the 0x prefix is still skipped, so 0x10 gives 10. Radix 0 is refused with NaN. Text
    // after the number is ignored. In method 1 a plus becomes a space, and the incomplete %4 stays
    // as written.
    const Case cases[] = {
        {2, {"0x1F"}, "31"},
        {2, {"017"}, "15"},
        {2, {"019"}, "19"},
        {2, {"0x10", "10"}, "10"},
        {2, {"  -12abc"}, "-12"},
        {2, {"ff", "16"}, "255"},
        {2, {"12", "0"}, "NaN"},
        {2, {"-0x1F"}, "-31"},
        {2, {"z"}, "NaN"},
        {3, {" 3.5e2x"}, "350"},
        {3, {"-.5"}, "-0.5"},
        {3, {"x1"}, "NaN"},
        {0, {"a b&c"}, "a%20b%26c"},
        {1, {"%41+%4"}, "A %4"},
        {5, {"<a href=\"x\">'&'</a>"}, "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;"},
    };
    for (const Case& c : cases) {
        ValueList arguments;
        for (const char* argument : c.arguments) arguments.items[arguments.count++] = text(argument);
        EXPECT_EQ(callText(100, c.method, arguments.toVector()), c.expected)
            << c.method << " " << c.arguments[0];
    }
    // No argument at all gives undefined, not the NaN of unreadable text.
    EXPECT_TRUE(call(100, 2, {}).isUndefined());
    // From SWF 9 on %00 stays as its three characters.
    runCode(9);
    EXPECT_EQ(callText(100, 1, {text("a%00b")}), "a%00b");
    // Before version 9 the %00 disappears and the text after it is kept.
    runCode(8);
    EXPECT_EQ(callText(100, 1, {text("a%00b")}), "ab");
}

TEST_F(GlobalFunctionNativesTest, MathEdgeCases) {
    struct Case {
        uint32_t method;
        std::vector<double> arguments;
        const char* expected;
    };
    const double nan = std::nan("");
    // Methods 1 and 2 are minimum and maximum: without arguments they give the infinities, and a
    // single argument gives NaN. Method 10 rounds halves upward, so -2.5 gives -2 and 2.5 gives 3.
    // Method 99 does not exist and gives NaN rather than undefined.
    const Case cases[] = {
        {1, {}, "Infinity"}, {2, {}, "-Infinity"},       {1, {3}, "NaN"},    {2, {1, nan}, "NaN"},
        {1, {2, 1}, "1"},    {2, {2, 1}, "2"},           {10, {-2.5}, "-2"}, {10, {2.5}, "3"},
        {0, {-4}, "4"},      {17, {2, 10}, "1024"},      {9, {}, "NaN"},     {13, {1.2}, "2"},
        {18, {nan}, "true"}, {19, {1.0 / 0.0}, "false"}, {19, {1}, "true"},  {99, {1}, "NaN"},
    };
    for (const Case& c : cases) {
        ValueList arguments;
        for (double argument : c.arguments) arguments.items[arguments.count++] = number(argument);
        EXPECT_EQ(callText(200, c.method, arguments.toVector()), c.expected) << c.method;
    }
    // The range is half open: 0 may occur, 1 may not. Twenty draws are a sample, not a proof.
    for (int k = 0; k < 20; ++k) {
        const double random = player->atomToNumber(call(200, 11, {}), 0);
        EXPECT_GE(random, 0.0);
        EXPECT_LT(random, 1.0);
    }
}

TEST_F(GlobalFunctionNativesTest, ConversionsAndRadixText) {
    EXPECT_EQ(callText(3, 0, {i(12)}), "12");
    EXPECT_TRUE(call(3, 0, {i(1), i(2)}).isUndefined()) << "exactly one argument";
    EXPECT_EQ(callText(3, 1, {text("0x10")}), "16");
    EXPECT_EQ(callText(3, 2, {text("")}), "false");
    // Wrapping needs the String class, which content binds from its native row.
    ScriptAtom stringClass = ScriptAtom::undefined();
    // The true asks for a constructor, where the helper above passes false. It is bound to the
    // global name String because method 3 looks the class up there.
    player->createNativeFunction(251, 0, true, stringClass);
    player->getGlobalObject()->setMember(name("String"), stringClass, 0);
    ScriptObject* wrapped = objectOf(call(3, 3, {text("s")}));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->kind, kStringObjectKind);

    // The number to format comes from the receiver's valueOf, not from an argument; the only
    // argument is the radix.
    ScriptObject* holder = player->createObject(0);
    holder->setMember(name("valueOf"), nativeFunction([](NativeCallInfo& call) {
                                           call.result.setNumber(call.player->collector(), 255.9);
                                       })->atom(),
                      0);
    // A radix drops the fraction first: 255.9 becomes 255, which is ff. A radix of 1 or 37, or
    // none, falls outside 2..36 and gives the plain decimal text with its fraction.
    EXPECT_EQ(callText(3, 4, {i(16)}, holder->atom()), "ff");
    EXPECT_EQ(callText(3, 4, {i(1)}, holder->atom()), "255.9");
    EXPECT_EQ(callText(3, 4, {i(37)}, holder->atom()), "255.9");
    EXPECT_EQ(callText(3, 4, {}, holder->atom()), "255.9");
    holder->setMember(name("valueOf"), nativeFunction([](NativeCallInfo& call) {
                                           call.result.setNumber(call.player->collector(), -255);
                                       })->atom(),
                      0);
    // The sign is written before the digits of the magnitude; the number is not turned into its
    // two's complement form.
    EXPECT_EQ(callText(3, 4, {i(16)}, holder->atom()), "-ff");
}

TEST_F(GlobalFunctionNativesTest, RegistrationReadsVersionPrefixes) {
    ScriptObject* target = player->createObject(0);
    // Registers names from class 200 on the target, numbering them from 9 in list order, so the
    // five names get 9 to 13.
    call(4, 0, {target->atom(), i(200), text("6alpha,8beta,10gamma,1x,2y"), i(9)});
    struct Case {
        const char* member;
        uint16_t flags;
        uint64_t index;
    };
    // The prefixes 6, 8 and 10 are removed and become version flags. A 1 is removed without
    // leaving a flag. 2 is no known prefix, so it stays part of the name 2y.
    for (const Case& c : {Case{"alpha", kMemberSwf6AndLater, 9},
                          {"beta", kMemberSwf8AndLater, 10},
                          {"gamma", kMemberSwf10AndLater, 11},
                          {"x", 0, 12},
                          {"2y", 0, 13}}) {
        ScriptMember* found = target->findOwnMember(name(c.member), true);
        ASSERT_NE(found, nullptr) << c.member;
        EXPECT_EQ(found->getFlags(), c.flags) << c.member;
        ScriptObject* method = objectOf(found->value.get());
        ASSERT_NE(method, nullptr) << c.member;
        EXPECT_EQ(method->nativeData(), c.index) << c.member;
    }
    // Accessors take two indexes each; an unknown class leaves undefined members.
    call(4, 1, {target->atom(), i(200), text("p,q"), i(10)});
    EXPECT_NE(target->getAccessor(name("q")), nullptr);
    call(4, 0, {target->atom(), i(54321), text("ghost")});
    ScriptMember* ghost = target->findOwnMember(name("ghost"), true);
    ASSERT_NE(ghost, nullptr);
    EXPECT_TRUE(ghost->value.get().isUndefined());
    // The registered functions are Math's: index 9 is sqrt.
    ScriptObject* sqrt = objectOf(target->findOwnMember(name("alpha"), true)->value.get());
    coreplayer::ActionScriptStack& stack = player->scriptStack();
    stack.push(number(49));
    player->callFunction(ScriptAtom::undefined(), nullptr, ScriptAtom::undefined(), 1, sqrt);
    EXPECT_EQ(textOf(stack.pop()), "7");
}

TEST_F(GlobalFunctionNativesTest, PropertyFlagEditing) {
    ScriptObject* plain = player->createObject(0);
    plain->setMember(name("a"), i(1), kMemberDontEnum);
    plain->setMember(name("b"), i(2), 0);
    // The last two arguments are the flags to set and the flags to clear. Member a loses its
    // don't-enumerate flag and gains read-only. The blank entry and the unknown name in the list
    // are passed over.
    call(1, 0, {plain->atom(), text("a,,b,missing"), i(kMemberReadOnly), i(kMemberDontEnum)});
    EXPECT_EQ(flagsOf(plain, "a"), kMemberReadOnly);
    EXPECT_EQ(flagsOf(plain, "b"), kMemberReadOnly);
    // Null in place of the names applies the change to the object's members in general, so a swaps
    // read-only for don't-delete.
    call(1, 0, {plain->atom(), ScriptAtom::null(), i(kMemberDontDelete), i(kMemberReadOnly)});
    EXPECT_EQ(flagsOf(plain, "a"), kMemberDontDelete);

    // Masks of 0 make the length 0 instead; a native object's flags are never cleared.
    call(1, 0, {plain->atom(), text("a"), i(0), i(0)});
    EXPECT_EQ(flagsOf(plain, "a"), kMemberDontDelete);
    EXPECT_EQ(flagsOf(plain, "length"), kMemberDontEnum | kMemberDontDelete);
    ScriptObject* native = player->createObject(0);
    // Changing the kind is enough to make the object count as native here; no date is stored.
    native->kind = kDateObjectKind;
    native->setMember(name("c"), i(1), kMemberDontEnum);
    call(1, 0, {native->atom(), text("c"), i(kMemberReadOnly), i(kMemberDontEnum)});
    // The read-only flag is added, but the request to clear don't-enumerate has no effect.
    EXPECT_EQ(flagsOf(native, "c"), kMemberDontEnum | kMemberReadOnly);
}

TEST_F(GlobalFunctionNativesTest, CaseChangesOnlyAscii) {
    ScriptObject* holder = player->createObject(0);
    // The receiver is converted through its toString. The bytes c3 a9 are one accented letter in
    // UTF-8 and must pass through both directions unchanged.
    holder->setMember(name("toString"), nativeFunction([](NativeCallInfo& call) {
                                            call.result.setCString(call.player->strings(), "aBc\xc3\xa9z",
                                                                   call.player->getEffectiveSwfVersion());
                                        })->atom(),
                      0);
    EXPECT_EQ(callText(102, 0, {}, holder->atom()), "ABC\xc3\xa9Z");
    EXPECT_EQ(callText(102, 1, {}, holder->atom()), "abc\xc3\xa9z");
}

// The primitive conversions of class id 3 as a table: value -> text of the result, at
// the two versions where undefined converts apart.
TEST_F(GlobalFunctionNativesTest, PrimitiveConversionsByValue) {
    struct Case {
        uint32_t method;
        int version;
        const char* value;
        const char* expected;
    };
    // Below version 7, undefined becomes blank text and the number 0; from 7 on it becomes the
    // word undefined and NaN. The text 0 is false at version 6, where it is judged by its number,
    // and true at 7, where having characters is enough.
    const Case cases[] = {
        {0, 7, "12", "12"},           {0, 7, "-1.5", "-1.5"},
        {0, 7, "'abc", "abc"},        {0, 7, "undefined", "undefined"},
        {0, 6, "undefined", ""},      {0, 7, "null", "null"},
        {1, 7, "'0x10", "16"},        {1, 7, "' 12", "12"},
        {1, 7, "'12abc", "NaN"},      {1, 7, "'", "NaN"},
        {1, 7, "null", "NaN"},        {1, 6, "undefined", "0"},
        {1, 7, "undefined", "NaN"},   {1, 7, "2.5", "2.5"},
        {2, 7, "'", "false"},         {2, 7, "'0", "true"},
        {2, 6, "'0", "false"},        {2, 7, "0", "false"},
        {2, 7, "-0.5", "true"},       {2, 7, "null", "false"},
        {2, 7, "undefined", "false"},
    };
    for (const Case& c : cases) {
        // The version is set before each call because the conversions read it while they run; rows
        // therefore do not depend on the version of the row before.
        runCode(c.version);
        ValueList argument = values({c.value});
        EXPECT_EQ(callText(3, c.method, argument.toVector()), c.expected)
            << "method " << c.method << " of " << c.value << " at version " << c.version;
    }
    // A Boolean result is a boolean value, not its text.
    runCode(7);
    // Checks the kind directly, since callText would show the same text for a string.
    EXPECT_EQ(call(3, 2, {i(1)}).kind(), kBooleanKind);
    EXPECT_TRUE(call(3, 1, {}).isUndefined()) << "no argument leaves the result undefined";
}

// The query of class id 2 is true only inside a block its call routine entered in mode 2.
TEST_F(GlobalFunctionNativesTest, ActionContextModeQuery) {
    EXPECT_EQ(callText(2, 0, {}), "false") << "no block runs";
    struct Case {
        uint8_t mode;
        const char* expected;
    };
    // The mode is set before the context is pushed, and each context is popped before the next
    // row, so the query sees one block at a time.
    for (const Case& c : {Case{0, "false"}, {1, "false"}, {2, "true"}}) {
        coreplayer::ActionContext* context = coreplayer::ActionContext::create(player.get(), 0);
        context->callMode = c.mode;
        player->pushActionContext(context);
        EXPECT_EQ(callText(2, 0, {}), c.expected) << "mode " << int(c.mode);
        player->popActionContext();
    }
    EXPECT_EQ(callText(2, 0, {}), "false") << "the block is gone";
}

}  // namespace
}  // namespace avm1
