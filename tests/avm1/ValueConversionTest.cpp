/*
 * Pins down how the runtime turns script values into numbers, text, truth values, integers, names,
 * primitives and wrapper objects, and how it compares them for equality. Many of the rules depend
 * on the SWF version of the running code, so most tests call runCode before each conversion and
 * look up the expected answer in a table with one column per version. Tests that need valueOf,
 * toString or a Number constructor bind small native callbacks, and some then check that the
 * script stack is empty again.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "tests/avm1/LegacyRuntimeFixture.h"
#include "tests/support/TestNumbers.h"

namespace avm1 {
namespace {

// Adds ready-made Number and String wrapper objects to the runtime fixture. They are built
// directly, without running any constructor, so a test can use them while no global Number or
// String class is bound.
class ValueConversionTest : public LegacyRuntimeTest {
protected:
    // A Number object as the Number natives make it: kind 4, the double's bits as data.
    ScriptObject* numberObject(double value) {
        ScriptObject* wrapper = player->createObject(0);
        wrapper->kind = kNumberObjectKind;
        wrapper->setNativeData(std::bit_cast<uint64_t>(value));
        return wrapper;
    }
    ScriptObject* stringObject(const char* value) {
        ScriptObject* wrapper = player->createObject(0);
        wrapper->kind = kStringObjectKind;
        // The wrapper's data is the string representation itself, which the strict conversions
        // read back without calling toString.
        wrapper->setNativeDataObject(text(value).getStringRep());
        return wrapper;
    }
    // NaN is spelled out here because the text std::to_string gives for it differs between C
    // libraries.
    static std::string show(double value) { return std::isnan(value) ? "NaN" : std::to_string(value); }
};

// Version 4 reads as much of a number as the text starts with and answers 0 when there is none, so
// "12abc" gives 12. From 5 on the whole text must be a number, and even surrounding spaces make it
// NaN. Hexadecimal and octal start at 6: "017" is then 1*8+7 = 15, while "019" stays decimal
// because 9 is no octal digit. A signed hexadecimal text remains NaN.
TEST_F(ValueConversionTest, TextAndConstantsToNumberByVersion) {
    // Versions 4 (legacy mode), 5, 6, 7 and 8.
    struct Case {
        const char* text;
        // Indexed by version - 4, so the columns must stay in version order without gaps.
        double expected[5];
    };
    // Only the first row names Case. The list takes its element type from that row, and the others
    // are plain braced initialisers.
    for (const auto& [input, expected] : {
             Case{"12abc", {12, kNaN, kNaN, kNaN, kNaN}},
             {"abc", {0, kNaN, kNaN, kNaN, kNaN}},
             {"  12 ", {12, kNaN, kNaN, kNaN, kNaN}},
             {"12", {12, 12, 12, 12, 12}},
             {"0x1F", {0, kNaN, 31, 31, 31}},
             {"0X1f", {0, kNaN, 31, 31, 31}},
             {"-0x1F", {-0.0, kNaN, kNaN, kNaN, kNaN}},
             {"+0x1F", {0, kNaN, kNaN, kNaN, kNaN}},
             {"017", {17, 17, 15, 15, 15}},
             {"-017", {-17, -17, -15, -15, -15}},
             {"019", {19, 19, 19, 19, 19}},
             {"0", {0, 0, 0, 0, 0}},
             {"0x", {0, kNaN, kNaN, kNaN, kNaN}},
             {"1e3", {1000, 1000, 1000, 1000, 1000}},
             {"", {0, kNaN, kNaN, kNaN, kNaN}},
         }) {
        for (int version = 4; version <= 8; ++version) {
            runCode(version);
            const double got = player->toNumber(text(input), 0);
            const double want = expected[version - 4];
            // NaN compares unequal to itself, so an expected NaN needs its own check. The other
            // branch compares with ==, which makes the -0.0 in the table equal to 0.
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << '"' << input << "\" at " << version << ": " << show(got);
            } else {
                EXPECT_EQ(got, want) << '"' << input << "\" at " << version;
            }
        }
    }
}

// Before version 7 undefined and null count as 0 unless the caller passes kKeepNaNForUndefined,
// which yields NaN even in version 4. From 7 on the answer is NaN without the flag too.
TEST_F(ValueConversionTest, UndefinedAndNullAreZeroBeforeSwf7AndNaNFromIt) {
    struct Case {
        int version;
        bool keepNaNFlag;
        bool nan;
    };
    for (const auto& [version, keepNaNFlag, nan] : {Case{4, false, false},
                                                    {4, true, true},
                                                    {5, false, false},
                                                    {6, false, false},
                                                    {6, true, true},
                                                    {7, false, true},
                                                    {8, false, true}}) {
        runCode(version);
        const int flags = keepNaNFlag ? ScriptRuntime::kKeepNaNForUndefined : 0;
        for (ScriptAtom value : {ScriptAtom::undefined(), ScriptAtom::null()}) {
            const double got = player->toNumber(value, flags);
            EXPECT_EQ(std::isnan(got), nan) << version << " flags " << flags;
            if (!nan) {
                EXPECT_EQ(got, 0);
            }
        }
    }
    runCode(7);
    ScriptAtom truth;
    truth.setBoolean(1);
    EXPECT_EQ(player->toNumber(truth, 0), 1);
}

// Undefined becomes empty text until version 7 gives it a name, whereas null is "null" throughout.
// Booleans are digits in version 4 and words later. The sum 0.1 + 0.2 is stored as
// 0.30000000000000004 and must still print as "0.3".
TEST_F(ValueConversionTest, ValuesToTextByVersion) {
    ScriptAtom truth, falsehood;
    truth.setBoolean(1);
    falsehood.setBoolean(0);
    // Versions 4, 6 and 7.
    struct Case {
        ScriptAtom value;
        const char* expected[3];
    };
    for (const auto& [value, expected] : {
             Case{ScriptAtom::undefined(), {"", "", "undefined"}},
             {ScriptAtom::null(), {"null", "null", "null"}},
             {truth, {"1", "true", "true"}},
             {falsehood, {"0", "false", "false"}},
             {ScriptAtom::fromInt(gc, -12), {"-12", "-12", "-12"}},
             {number(0.1 + 0.2), {"0.3", "0.3", "0.3"}},
             {number(1e21), {"1e+21", "1e+21", "1e+21"}},
         }) {
        // The versions have gaps, so the column is counted separately and not derived from the
        // version number.
        int column = 0;
        for (int version : {4, 6, 7}) {
            runCode(version);
            EXPECT_EQ(textOf(value), expected[column]) << "at " << version;
            ++column;
        }
    }
}

TEST_F(ValueConversionTest, NumbersWhoseFifteenDigitsRoundUpCarryIntoTheExponent) {
    struct Case {
        double value;
        const char* text;
    };
    // The largest double must end in ...231 although the digits dropped after it are 57; printing
    // with "%.15g" would give ...232, so that is no replacement for the runtime's own formatting.
    // 2147483648 is one more than a signed 32-bit integer holds and must still print in full,
    // without an exponent.
    for (const auto& [value, expected] : {Case{1e100, "1e+100"},
                                          {-1e100, "-1e+100"},
                                          {1.7976931348623157e308, "1.79769313486231e+308"},
                                          {2147483648.0, "2147483648"},
                                          {-2147483648.0, "-2147483648"},
                                          {100, "100"},
                                          {-0.5, "-0.5"}}) {
        EXPECT_EQ(textOf(number(value)), expected) << expected;
    }
}

// In versions 5 and 6 the text is first converted to a number, and 0 or NaN is false. So "0x10" is
// false in 5, where it is NaN, and true in 6, where it is 16. From 7 on only the length matters,
// which makes "0" true.
TEST_F(ValueConversionTest, TextIsTrueWhenNotEmptyFromSwf7AndByItsNumberBefore) {
    // Versions 5, 6, 7, 8.
    struct Case {
        const char* text;
        int expected[4];
    };
    for (const auto& [input, expected] : {Case{"0", {0, 0, 1, 1}},
                                          {"abc", {0, 0, 1, 1}},
                                          {"2", {1, 1, 1, 1}},
                                          {"", {0, 0, 0, 0}},
                                          {"0x10", {0, 1, 1, 1}}}) {
        for (int version = 5; version <= 8; ++version) {
            runCode(version);
            EXPECT_EQ(player->atomToBoolean(text(input)), bool(expected[version - 5]))
                << input << " at " << version;
        }
    }
    // The loop leaves version 8 running, so these two checks apply to it.
    EXPECT_FALSE(player->atomToBoolean(number(kNaN)));
    EXPECT_TRUE(player->atomToBoolean(object(player->createObject(0))));
}

// A plain object is not converted: the answer is 0 or empty text, and one line goes to stderr.
// Number and String wrappers still convert, from their stored data. The messages are compared in
// full, including the line end.
TEST_F(ValueConversionTest, StrictConversionsRefuseObjectsWithTheirFixedWarning) {
    for (int version : {5, 6, 7, 8}) {
        runCode(version);
        ScriptObject* plain = player->createObject(0);

        // Each capture must be fetched before the next begins, since googletest allows only one
        // stderr capture at a time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(player->atomToNumberStrict(object(plain), 0), 0);
        EXPECT_EQ(
            testing::internal::GetCapturedStderr(),
            "Parameters of type Object are no longer coerced into the required primitive type - number.\n");

        testing::internal::CaptureStderr();
        EXPECT_EQ(player->atomToStringRepStrict(object(plain))->length(), 0u);
        EXPECT_EQ(
            testing::internal::GetCapturedStderr(),
            "Parameters of type Object are no longer coerced into the required primitive type - string.\n");

        testing::internal::CaptureStderr();
        // Refusal still returns an allocated empty string, not null, and the caller frees it with
        // systemFree like an accepted one. This conversion also words its warning differently from
        // the two above.
        char* refused = player->atomToCStringNoObjectCoercion(object(plain));
        EXPECT_STREQ(refused, "");
        Zunder::systemFree(refused);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Parameters of type Object are no longer coerced into the required type - String.\n");

        // One capture spans all the accepted conversions, so a warning from any of them fails the
        // final check.
        testing::internal::CaptureStderr();
        EXPECT_EQ(player->atomToNumberStrict(object(numberObject(2.5)), 0), 2.5);
        EXPECT_EQ(
            player->atomToStringRepStrict(object(stringObject("kept")))->compare(text("kept").getStringRep()),
            0);
        char* accepted = player->atomToCStringNoObjectCoercion(object(stringObject("kept")));
        EXPECT_STREQ(accepted, "kept");
        Zunder::systemFree(accepted);
        EXPECT_EQ(player->atomToNumberStrict(text("7"), 0), 7);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "wrappers and primitives convert silently";
    }
}

// valueOf and toString natives that answer fixed values.
void answerFive(NativeCallInfo& call) {
    call.result.setInt(call.player->collector(), 5);
}
void answerText(NativeCallInfo& call) {
    call.result.setCString(call.player->strings(), "from toString", 7);
}
// Answers the receiver, an object, so the conversion ends up with no primitive.
void answerSelf(NativeCallInfo& call) {
    call.result = call.thisValue;
}

// Number conversion takes valueOf for both kinds and text conversion takes toString. Only the
// automatic hint tells them apart: a plain object gives the integer 5, a Date gives the string.
TEST_F(ValueConversionTest, ObjectsConvertThroughValueOfAndOnlyAnAutomaticDateThroughToString) {
    for (uint8_t kind : {kPlainObjectKind, kDateObjectKind}) {
        ScriptObject* value = player->createObject(0);
        value->kind = kind;
        player->addNativeMethod(value, "valueOf", answerFive, 0);
        player->addNativeMethod(value, "toString", answerText, 0);
        EXPECT_EQ(player->toNumber(object(value), 0), 5) << int(kind);
        ScriptAtom primitive;
        ASSERT_TRUE(player->toPrimitive(object(value), primitive, ScriptRuntime::kHintAutomatic));
        EXPECT_EQ(primitive.kind(), kind == kDateObjectKind ? kStringKind : kIntegerKind) << int(kind);
        EXPECT_EQ(textOf(object(value)), "from toString");
    }
    // With valueOf answering an object, toPrimitive reports failure, the number is NaN and the
    // text falls back to a fixed form.
    ScriptObject* selfish = player->createObject(0);
    player->addNativeMethod(selfish, "valueOf", answerSelf, 0);
    ScriptAtom primitive;
    EXPECT_FALSE(player->toPrimitive(object(selfish), primitive, ScriptRuntime::kHintValueOf));
    runCode(7);
    EXPECT_TRUE(std::isnan(player->toNumber(object(selfish), 0)));
    EXPECT_EQ(textOf(object(selfish)), "[type Object]") << "no toString anywhere";
    // Every call made during a conversion, failed ones included, must leave the script stack
    // balanced.
    EXPECT_EQ(player->scriptStack().count(), 0u);
}

TEST_F(ValueConversionTest, AbstractEqualityRules) {
    ScriptObject* five = player->createObject(0);
    player->addNativeMethod(five, "valueOf", answerFive, 0);
    ScriptObject* other = player->createObject(0);
    ScriptAtom truth;
    truth.setBoolean(1);
    // Two rows share this one atom. Compared with itself it is equal, but against a second NaN
    // from number(kNaN) it is not, so identical atoms count as equal whatever number they hold.
    const ScriptAtom nan = number(kNaN);
    struct Case {
        ScriptAtom a;
        ScriptAtom b;
        bool equal;
        const char* what;
    };
    for (int version : {5, 6, 7, 8}) {
        runCode(version);
        // Undefined and 0 differ even in versions 5 and 6, where undefined converts to 0, so
        // equality must not simply compare converted numbers. An object against text goes through
        // valueOf first: 5 against "5" then compares as numbers.
        for (const auto& [a, b, equal, what] : {
                 Case{ScriptAtom::null(), ScriptAtom::undefined(), true, "null and undefined"},
                 {ScriptAtom::fromInt(gc, 1), text("1"), true, "1 and the text 1"},
                 {truth, ScriptAtom::fromInt(gc, 1), true, "true and 1"},
                 {truth, text("1"), true, "true and the text 1"},
                 {text("a"), text("A"), false, "a and A"},
                 {text("a"), name("a"), true, "a string and a name"},
                 {number(0.5), number(0.5), true, "two doubles"},
                 {nan, nan, true, "the very same stored NaN"},
                 {nan, number(kNaN), false, "two NaNs"},
                 {number(-0.0), ScriptAtom::fromInt(gc, 0), true, "-0 and 0"},
                 {object(five), ScriptAtom::fromInt(gc, 5), true, "an object by valueOf"},
                 {object(five), text("5"), true, "an object by valueOf against text"},
                 {object(five), object(other), false, "distinct objects"},
                 {ScriptAtom::undefined(), ScriptAtom::fromInt(gc, 0), false, "undefined and 0"},
                 {ScriptAtom::null(), truth, false, "null and true"},
             }) {
            EXPECT_EQ(player->abstractEquals(a, b), equal) << what << " at " << version;
            // Equality has to be symmetric, so each pair is also tried the other way round.
            EXPECT_EQ(player->abstractEquals(b, a), equal) << what << " reversed at " << version;
        }
    }
}

TEST_F(ValueConversionTest, AStringRepresentationIsReusedOnlyWhenItsCodePageFlagSuitsTheVersion) {
    runCode(6);
    const ScriptAtom unicode = text("word");
    // These checks compare pointers, not characters: under version 6 the stored representation
    // itself comes back.
    EXPECT_EQ(player->atomToStringRep(unicode), unicode.getStringRep());
    Zunder::StringRep16* cachedSeven = player->atomToStringRep(ScriptAtom::fromInt(gc, 7));
    EXPECT_EQ(player->atomToStringRep(ScriptAtom::fromInt(gc, 7)), cachedSeven) << "the small-integer cache";
    EXPECT_NE(player->atomToStringRep(ScriptAtom::fromInt(gc, 256)),
              player->atomToStringRep(ScriptAtom::fromInt(gc, 256)))
        << "beyond the cache every integer gets a new text";

    runCode(5);
    // Version 5 needs code page text, so the same atom now yields a different representation with
    // that flag set.
    Zunder::StringRep16* rebuilt = player->atomToStringRep(unicode);
    EXPECT_NE(rebuilt, unicode.getStringRep());
    EXPECT_TRUE(rebuilt->isCodePage());
    // 7 was already cached under version 6, so a cached integer text must also suit the version
    // now running.
    EXPECT_TRUE(player->atomToStringRep(ScriptAtom::fromInt(gc, 7))->isCodePage());
    EXPECT_EQ(player->atomToStringRep(text(""))->length(), 0u);
}

// A Number constructor as the Number natives would bind it: the receiver becomes a
// Number object of the argument.
void constructNumber(NativeCallInfo& call) {
    // The cast is unchecked, so this native may only run with an object as its receiver, as a
    // constructing call provides.
    auto* receiver = static_cast<ScriptObject*>(call.thisValue.pointer());
    receiver->kind = kNumberObjectKind;
    receiver->setNativeData(std::bit_cast<uint64_t>(call.player->atomToNumber(call.arg(0), 0)));
}

TEST_F(ValueConversionTest, PrimitivesWrapThroughTheGlobalConstructorOfTheirClass) {
    ScriptAtom wrapped;
    // A true result does not promise a wrapper: with no constructor bound, the output is
    // undefined. Null is refused with false and handed back as null.
    EXPECT_TRUE(player->wrapPrimitive(ScriptAtom::fromInt(gc, 3), wrapped));
    EXPECT_TRUE(wrapped.isUndefined()) << "no global Number is bound yet";
    EXPECT_FALSE(player->wrapPrimitive(ScriptAtom::null(), wrapped));
    EXPECT_TRUE(wrapped.isNull());

    // The failed attempt above must not be remembered; once Number is bound, the same call finds
    // it.
    player->addNativeMethod(player->getGlobalObject(), "Number", constructNumber, 0);
    ASSERT_TRUE(player->wrapPrimitive(ScriptAtom::fromInt(gc, 3), wrapped));
    ScriptObject* wrapper = objectOf(wrapped);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->kind, kNumberObjectKind);
    EXPECT_EQ(player->atomToNumberStrict(wrapped, 0), 3);

    // A primitive can carry the name of the variable it came from. Wrapping must keep that name
    // both on the resulting atom and on the new object's auxiliary data. Equal names share one
    // word, so comparing words is enough.
    ScriptAtom bound = ScriptAtom::fromInt(gc, 4);
    bound.setBoxName(gc, name("_root.field"));
    ASSERT_TRUE(player->wrapPrimitive(bound, wrapped));
    EXPECT_EQ(wrapped.getBoxName().word, name("_root.field").word);
    EXPECT_EQ(objectOf(wrapped)->auxiliaryData()->boundName.get().word, name("_root.field").word);
    EXPECT_EQ(player->scriptStack().count(), 0u);
}

TEST_F(ValueConversionTest, IntegersConvertThroughTheUnsigned32BitRange) {
    // 4294967295 is 2^32 - 1, whose 32 bits are all ones and read as -1 when signed; 2^31 likewise
    // becomes INT32_MIN. Casting such doubles straight to int32_t would be undefined behaviour.
    // Fractions are cut toward zero, so -1.5 gives -1.
    EXPECT_EQ(player->atomToInt(number(4294967295.0)), -1);
    EXPECT_EQ(player->atomToInt(number(-1.5)), -1);
    EXPECT_EQ(player->atomToInt(text("2147483648")), INT32_MIN);
    EXPECT_EQ(player->atomToInt(ScriptAtom::undefined()), 0);
    EXPECT_EQ(player->atomToName(ScriptAtom::fromInt(gc, 12)).word, name("12").word);
}

}  // namespace
}  // namespace avm1
