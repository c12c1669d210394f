#include <gtest/gtest.h>

#include <string>

#include "tests/avm1/LegacyRuntimeFixture.h"

namespace avm1 {
namespace {

class NumberBooleanNativesTest : public LegacyRuntimeTest {
protected:
    ScriptAtom call(uint32_t classId, uint32_t method, ScriptAtom thisValue, const ValueList& arguments,
                    bool constructing = false) {
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        for (uint32_t k = arguments.count; k-- > 0;) stack.push(arguments.items[k]);
        ScriptAtom function = ScriptAtom::undefined();
        player->createNativeFunction(classId, method, true, function);
        player->callFunction(thisValue, nullptr, ScriptAtom::undefined(), arguments.count, objectOf(function),
                             constructing);
        return stack.pop();
    }
    ScriptObject* wrapper(uint32_t classId, const char* entry) {
        return objectOf(call(classId, 2, ScriptAtom::undefined(), values({entry}), true));
    }
};

TEST_F(NumberBooleanNativesTest, NumberObjectsConvertAndPrintInARadix) {
    ScriptObject* number = wrapper(106, "255.9");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->kind, kNumberObjectKind);
    EXPECT_EQ(textOf(call(106, 0, number->atom(), values({}))), "255.9");
    struct Case {
        const char* value;
        const char* radix;  // null: no argument
        const char* expected;
    };
    for (const Case& c : {Case{"255.9", "16", "ff"},
                          {"-255", "16", "-ff"},
                          {"255.9", "10", "255.9"},
                          {"255.9", "1", "255.9"},
                          {"255.9", "37", "255.9"},
                          {"5", "2", "101"},
                          {"1e20", "16", "7fffffff"},
                          {"255.9", nullptr, "255.9"}}) {
        ScriptObject* wrapped = wrapper(106, c.value);
        const ScriptAtom text = c.radix ? call(106, 1, wrapped->atom(), values({c.radix}))
                                        : call(106, 1, wrapped->atom(), values({}));
        EXPECT_EQ(textOf(text), c.expected) << c.value << " " << (c.radix ? c.radix : "-");
    }
    // Called as a function: a number; the methods need a Number object.
    EXPECT_EQ(textOf(call(106, 2, ScriptAtom::undefined(), values({"'12"}))), "12");
    EXPECT_EQ(textOf(call(106, 2, ScriptAtom::undefined(), values({}))), "0");
    EXPECT_TRUE(call(106, 0, player->createObject(0)->atom(), values({})).isUndefined());
    // A Number object is what the strict conversions read.
    EXPECT_EQ(player->atomToNumberStrict(number->atom(), 0), 255.9);
}

TEST_F(NumberBooleanNativesTest, BooleanObjectsKeepTheirTruth) {
    struct Case {
        const char* value;
        const char* expected;
    };
    for (const Case& c :
         {Case{"1", "true"}, {"0", "false"}, {"'", "false"}, {"'x", "true"}, {"undefined", "false"}}) {
        ScriptObject* flag = wrapper(107, c.value);
        ASSERT_NE(flag, nullptr);
        EXPECT_EQ(flag->kind, kBooleanObjectKind);
        EXPECT_EQ(textOf(call(107, 1, flag->atom(), values({}))), c.expected) << c.value;
        EXPECT_EQ(textOf(call(107, 0, flag->atom(), values({}))), c.expected) << c.value;
    }
    EXPECT_TRUE(call(107, 2, ScriptAtom::undefined(), values({})).isUndefined());
    EXPECT_EQ(textOf(call(107, 2, ScriptAtom::undefined(), values({"'x"}))), "true");
    EXPECT_TRUE(call(107, 1, player->createObject(0)->atom(), values({})).isUndefined());
}

}  // namespace
}  // namespace avm1
