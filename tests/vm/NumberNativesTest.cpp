// The class objects of Number, int and uint as conversions, and the natives Number's
// script half formats with: the fixed, precision and exponential forms and their ranges,
// text in a radix, and the smallest number.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "BuiltinCode.h"
#include "tests/vm/NumberClassesTestSupport.h"
#include "vm/abc/AbcParser.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/PoolObject.h"
#include "vm/builtins/numbers/BooleanClass.h"
#include "vm/builtins/numbers/IntClass.h"
#include "vm/builtins/numbers/MathClass.h"
#include "vm/builtins/numbers/NumberClass.h"
#include "vm/builtins/numbers/UIntClass.h"
#include "vm/exec/NativeArgs.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/ScopeChain.h"

namespace Quenvar {
namespace {

// These are the mode numbers _convert() takes. It does not reject other numbers, as the range test
// shows with 0 and 7.
constexpr int32_t kFixed = 1;
constexpr int32_t kPrecision = 2;
constexpr int32_t kExponential = 3;

class NumberNativesTest : public NumberClassesTest {
protected:
    // The base class registers Object and its prototype first, since the prototypes of the four
    // class objects made here delegate to it. The flags of version 1 select the older number
    // texts; one test swaps them for version 6.
    void SetUp() override {
        NumberClassesTest::SetUp();
        numbers = classObject<NumberClass>("Number", "Number$");
        ints = classObject<IntClass>("int", "int$");
        uints = classObject<UIntClass>("uint", "uint$");
        booleans = classObject<BooleanClass>("Boolean", "Boolean$");
        core->defaultCompatibilityFlags = CompatibilityFlags::create(gc, 1);
    }

    // Both helpers call the natives directly, without the script code that normally stands in
    // front, so the range checks seen in the tests are the natives' own.
    std::string convert(double value, int32_t precision, int32_t mode) {
        return textOf(numbers->_convert(value, precision, mode));
    }
    std::string radixText(double value, int32_t radix) {
        return textOf(numbers->_numberToString(value, radix));
    }

    NumberClass* numbers = nullptr;
    IntClass* ints = nullptr;
    UIntClass* uints = nullptr;
    BooleanClass* booleans = nullptr;
};

// ----------------------------------------------------------------- class objects

TEST_F(NumberNativesTest, ClassObjectsRegisterThemselvesWithFreshPrototypes) {
    struct Case {
        int classId;
        ClassClosure* classObject;
    };
    // The first element names its type so that the element type of the list can be deduced; the
    // bare braces after it then follow.
    for (auto [classId, classObject] : {Case{NumberClass::kClassId, numbers},
                                        {IntClass::kClassId, ints},
                                        {UIntClass::kClassId, uints},
                                        {BooleanClass::kClassId, booleans}}) {
        EXPECT_EQ(toplevel->builtinClass(classId), classObject) << classId;
        ScriptObject* prototype = classObject->prototypePtr();
        ASSERT_NE(prototype, nullptr) << classId;
        EXPECT_EQ(prototype->getDelegate(), objectPrototype) << classId;
    }
    // A shared prototype would let a property added for one number type show up on another, so
    // they must be separate objects.
    EXPECT_NE(numbers->prototypePtr(), ints->prototypePtr());
    EXPECT_NE(ints->prototypePtr(), uints->prototypePtr());
}

TEST_F(NumberNativesTest, BooleanConvertsItsFirstArgument) {
    struct Case {
        std::vector<Atom> args;
        Atom expected;
    };
    // Strings are judged by length, not by meaning, so "false" is true and "" is false. Among
    // numbers 0 and NaN are false, and an object is true.
    const std::vector<Case> cases = {
        {{}, kFalseAtom},
        {{name("")}, kFalseAtom},
        {{name("false")}, kTrueAtom},
        {{number(0)}, kFalseAtom},
        {{number(nan())}, kFalseAtom},
        {{number(-3)}, kTrueAtom},
        {{kNullObjectAtom}, kFalseAtom},
        {{kUndefinedAtom}, kFalseAtom},
        {{objectPrototype->toAtom()}, kTrueAtom},
    };
    for (const Case& c : cases) {
        // Constructing gives the same plain atom as calling, not an object wrapped around the
        // value.
        EXPECT_EQ(construct(booleans, c.args), c.expected);
        EXPECT_EQ(call(booleans, c.args), c.expected);
    }
}

TEST_F(NumberNativesTest, NumberConvertsItsFirstArgument) {
    struct Case {
        std::vector<Atom> args;
        double expected;
    };
    // No argument gives 0, but an explicit undefined gives NaN, so the argument count matters and
    // not just the value. Text may have spaces around it and be hexadecimal: " 0x1A " is 1 * 16 +
    // 10 = 26. An unfinished exponent such as "1e" makes the whole text NaN, and arguments after
    // the first are ignored.
    const std::vector<Case> cases = {
        {{}, 0},
        {{name("12")}, 12},
        {{name(" 0x1A ")}, 26},
        {{name("1e")}, nan()},
        {{kUndefinedAtom}, nan()},
        {{kNullObjectAtom}, 0},
        {{kTrueAtom}, 1},
        {{number(-0.0)}, -0.0},
        {{number(2.5), name("ignored")}, 2.5},
    };
    for (const Case& c : cases) {
        for (bool asCall : {false, true}) {
            const Atom result = asCall ? call(numbers, c.args) : construct(numbers, c.args);
            // A number may come back as an integer atom or a double atom, so the check accepts
            // both and compares after toNumber(). sameNumber() also compares the sign of zero,
            // which == would miss for -0.0.
            ASSERT_TRUE(isIntegerAtom(result) || isDoubleAtom(result));
            EXPECT_TRUE(sameNumber(core->toNumber(result), c.expected))
                << c.expected << (asCall ? " call" : "");
        }
    }
    // Whole results use the integer form, also when they come from text.
    EXPECT_EQ(construct(numbers, {}), intToAtom(0)) << "an integer atom";
    EXPECT_EQ(call(numbers, {name("7")}), intToAtom(7));
}

TEST_F(NumberNativesTest, IntAndUintWrapTheirFirstArgumentToThirtyTwoBits) {
    struct Case {
        std::vector<Atom> args;
        int64_t asInt;
        int64_t asUint;
    };
    // The fraction is cut toward zero first, then the value wraps modulo 4294967296. So -1.9
    // becomes -1, which as uint is 4294967295, and -2147483649 + 4294967296 gives 2147483647 for
    // both types. Values far beyond 32 bits still wrap, as 1e20 shows, while NaN and the
    // infinities become 0.
    const std::vector<Case> cases = {
        {{}, 0, 0},
        {{number(4294967296.0 + 5)}, 5, 5},
        {{number(-1.9)}, -1, 4294967295},
        {{number(4294967295.0)}, -1, 4294967295},
        {{number(2147483648.0)}, -2147483648, 2147483648},
        {{number(-2147483649.0)}, 2147483647, 2147483647},
        {{number(1e20)}, 1661992960, 1661992960},
        {{number(nan())}, 0, 0},
        {{number(-kInf)}, 0, 0},
        {{number(-0.0)}, 0, 0},
        {{name("abc")}, 0, 0},
        {{name("-3.7")}, -3, 4294967293},
        {{kTrueAtom, intToAtom(9)}, 1, 1},
    };
    for (const Case& c : cases) {
        for (bool asCall : {false, true}) {
            const Atom asInt = asCall ? call(ints, c.args) : construct(ints, c.args);
            const Atom asUint = asCall ? call(uints, c.args) : construct(uints, c.args);
            // Even uint values above 2147483647 have to come back as integer atoms, which is why
            // the expected values are 64 bits wide.
            ASSERT_TRUE(isIntegerAtom(asInt));
            ASSERT_TRUE(isIntegerAtom(asUint));
            EXPECT_EQ(atomInteger(asInt), c.asInt) << c.asInt << (asCall ? " call" : "");
            EXPECT_EQ(atomInteger(asUint), c.asUint) << c.asUint << (asCall ? " call" : "");
        }
    }
}

// ----------------------------------------------------------------- _convert

TEST_F(NumberNativesTest, ConvertRefusesPrecisionsOutsideTheRangeOfItsMode) {
    struct Case {
        int32_t precision;
        int32_t mode;
        bool accepted;
    };
    // Each limit is tested on both sides: 0 to 20 for the fixed and exponential forms, 1 to 21 for
    // precision. Precision starts at 1 because it counts all significant digits, while the others
    // count digits after the point.
    const std::vector<Case> cases = {
        {-1, kFixed, false},
        {0, kFixed, true},
        {20, kFixed, true},
        {21, kFixed, false},
        {0, kPrecision, false},
        {1, kPrecision, true},
        {21, kPrecision, true},
        {22, kPrecision, false},
        {-1, kExponential, false},
        {0, kExponential, true},
        {20, kExponential, true},
        {21, kExponential, false},
        {INT32_MIN, kFixed, false},
        {INT32_MAX, kPrecision, false},
        // Any other mode takes the range of the fixed and exponential forms.
        {0, 0, true},
        {21, 0, false},
        {-1, 7, false},
    };
    for (const Case& c : cases) {
        // NaN and Infinity are included because the range check comes before they are named: NaN
        // with 21 fixed digits raises the error and does not give "NaN". _numberToString() does it
        // the other way round.
        for (double value : {1.0, nan(), kInf}) {
            if (c.accepted) {
                EXPECT_FALSE(convert(value, c.precision, c.mode).empty());
                continue;
            }
            const Raised error = raised([&] { convert(value, c.precision, c.mode); });
            EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass) << c.precision << " " << c.mode;
            EXPECT_EQ(error.errorId, 1002);
            EXPECT_EQ(error.message,
                      "Error #1002: Number.toPrecision has a range of 1 to 21. Number.toFixed and "
                      "Number.toExponential have a range of 0 to 20. Specified value is not within expected "
                      "range.");
        }
    }
}

TEST_F(NumberNativesTest, ConvertFormatsEachMode) {
    // The generator stops at the shortest digits once the value's own gaps are wider than
    // the digits asked for, so the largest double ends in zeros.
    const std::string largest = "17976931348623157" + std::string(292, '0');
    struct Case {
        double value;
        int32_t precision;
        int32_t mode;
        std::string expected;
    };
    // 1.25 is exact in binary, so it is a true tie and goes up to 1.3. Rounding works on the
    // magnitude, which takes -2.5 to -3. Precision 2 cannot hold the three integer digits of
    // 123.456, hence 1.2e+2, while 123456 has exactly six and stays plain; the leading zeros of
    // 0.000123 do not count. In exponential form -1234.5678 gives -1.234e+3, where rounding would
    // give 1.235. Negative zero loses its sign in all three forms.
    const std::vector<Case> cases = {
        // Fixed: rounds half up on the exact digits.
        {3.14159, 2, kFixed, "3.14"},
        {1.25, 1, kFixed, "1.3"},
        {9.99, 1, kFixed, "10.0"},
        {1.005, 2, kFixed, "1.00"},  // just below 1.005
        {-1.005, 2, kFixed, "-1.00"},
        {-2.5, 0, kFixed, "-3"},
        {1e21, 2, kFixed, "1000000000000000000000.00"},
        {1.7976931348623157e308, 0, kFixed, largest},
        {-1.7976931348623157e308, 1, kFixed, "-" + largest + ".0"},
        {123.456, 20, kFixed, "123.45600000000000306954"},
        {0.000001, 3, kFixed, "0.000"},
        {-0.0, 2, kFixed, "0.00"},
        {0, 0, kFixed, "0."},
        // Precision: significant digits; exponential when the integer part has more.
        {1, 21, kPrecision, "1.00000000000000000000"},
        {123.456, 2, kPrecision, "1.2e+2"},
        {123.456, 4, kPrecision, "123.5"},
        {123456, 6, kPrecision, "123456"},
        {0.000123, 2, kPrecision, "0.00012"},
        {-0.0, 3, kPrecision, "0.000"},
        {1e21, 3, kPrecision, "1.00e+21"},
        // Exponential: cut, not rounded; an exponent of 0 is not written.
        {12345, 2, kExponential, "1.23e+4"},
        {1.5, 1, kExponential, "1.5"},
        {1.25e-7, 1, kExponential, "1.2e-7"},
        {-1234.5678, 3, kExponential, "-1.234e+3"},
        {1.7976931348623157e308, 20, kExponential, "1.79769313486231570814e+308"},
        {5e-324, 2, kExponential, "4.94e-324"},
        {-0.0, 2, kExponential, "0.00"},
        // Names whatever the mode.
        {nan(), 2, kFixed, "NaN"},
        {-kInf, 2, kExponential, "-Infinity"},
        {kInf, 5, kPrecision, "Infinity"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.value, c.precision, c.mode), c.expected)
            << c.value << " precision " << c.precision << " mode " << c.mode;
}

TEST_F(NumberNativesTest, FixedFormOfASmallValueKeepsItsPointOnlyForOlderContent) {
    // SetUp() chose version 1, under which 0.5 rounds up to 1 but keeps a point with no digit
    // after it. The -3 from -2.5 in the test above has no such point, so not every value gets one.
    EXPECT_EQ(convert(0.5, 0, kFixed), "1.");
    EXPECT_EQ(convert(0.4, 0, kFixed), "0.");
    // The new default flags apply to the next call, with the same class object. Only a point
    // without digits goes away: 0.25 with one digit still gives 0.3.
    core->defaultCompatibilityFlags = CompatibilityFlags::create(gc, 6);  // has 0x20
    EXPECT_EQ(convert(0.5, 0, kFixed), "1");
    EXPECT_EQ(convert(0.4, 0, kFixed), "0");
    EXPECT_EQ(convert(0.25, 1, kFixed), "0.3");
    EXPECT_EQ(convert(1.5, 0, kFixed), "2");
    EXPECT_EQ(convert(0, 0, kFixed), "0");
}

// ----------------------------------------------------------------- _numberToString

TEST_F(NumberNativesTest, RadixTextOfEveryRadix) {
    const std::string digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int32_t radix = 2; radix <= 36; ++radix) {
        SCOPED_TRACE(radix);
        // The highest digit of a radix is radix - 1, with lower-case letters after 9: "1" for 2,
        // "f" for 16 and "z" for 36.
        const std::string top(1, digits[radix - 1]);
        EXPECT_EQ(radixText(radix, radix), "10");
        // The square of the radix less one is the highest digit twice, as 255 is "ff" in radix 16.
        // The cube just below is a 1 with three zeros, here with a minus sign in front.
        EXPECT_EQ(radixText(double(radix) * radix - 1, radix), top + top);
        EXPECT_EQ(radixText(-double(radix) * radix * radix, radix), "-1000");
        EXPECT_EQ(radixText(0, radix), "0");
        EXPECT_EQ(radixText(nan(), radix), "NaN");
        EXPECT_EQ(radixText(kInf, radix), "Infinity");
    }
}

TEST_F(NumberNativesTest, RadixTextOfFractionsAndLargeValues) {
    struct Case {
        double value;
        int32_t radix;
        std::string expected;
    };
    // Outside radix 10 the fraction is dropped, so 2.5 in binary is "10", and -0.5 becomes "0"
    // without a sign because nothing is left of it. 1e21 is larger than any 64-bit integer and
    // must still give all its digits. 1152921504606846976 is 2 to the power 60, so it is a 1 and
    // sixty zeros.
    const std::vector<Case> cases = {
        {255, 16, "ff"},
        {-255, 16, "-ff"},
        {2.5, 2, "10"},
        {0.5, 7, "0"},
        {-0.5, 16, "0"},
        {-0.0, 2, "0"},
        {1e21, 16, "3635c9adc5dea00000"},
        {1152921504606846976.0, 2, "1" + std::string(60, '0')},
        {4294967295.0, 36, "1z141z3"},
        // Radix 10 is the normal number text, fraction and exponent included.
        {0.1, 10, "0.1"},
        {-2.5, 10, "-2.5"},
        {1e21, 10, "1e+21"},
        {-0.0, 10, "0"},
        {1.7976931348623157e308, 10, "1.79769313486231e+308"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(radixText(c.value, c.radix), c.expected) << c.value << " " << c.radix;
}

TEST_F(NumberNativesTest, RadixOutsideTwoToThirtySixIsARangeErrorNamingIt) {
    // The values next to both limits are here, along with zero, negatives and the extremes of the
    // type. The message has to repeat the rejected number, sign included.
    for (int32_t radix : {1, 37, 0, -1, -16, INT32_MIN, INT32_MAX}) {
        const Raised error = raised([&] { radixText(5, radix); });
        EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass) << radix;
        EXPECT_EQ(error.errorId, 1003);
        EXPECT_EQ(error.message, "Error #1003: The radix argument must be between 2 and 36; got " +
                                     std::to_string(radix) + ".");
    }
    // NaN and the infinities are named before the radix is looked at.
    EXPECT_EQ(radixText(nan(), 37), "NaN");
    EXPECT_EQ(radixText(-kInf, 1), "-Infinity");
}

// ----------------------------------------------------------------- statics

TEST_F(NumberNativesTest, MinValueIsTheSmallestDenormal) {
    // The literal 5e-324 reads as the smallest positive double, so the comparison is exact.
    EXPECT_EQ(NumberClass::_minValue(), 5e-324);
}

TEST_F(NumberNativesTest, NumberMinAndMaxAreMathsRules) {
    // The rest arguments are atoms of mixed types, and each is converted to a number before it is
    // compared, so the text "-7" counts as -7.
    const Atom rest[] = {number(-0.0), name("-7"), intToAtom(3)};
    // A null rest pointer is fine as long as the count is 0.
    EXPECT_EQ(numbers->min(kInf, kInf, nullptr, 0), kInf);
    EXPECT_EQ(numbers->max(-kInf, -kInf, nullptr, 0), -kInf);
    EXPECT_EQ(numbers->min(0, 1, rest, 3), -7);
    EXPECT_EQ(numbers->max(0, -1, rest, 3), 3);
    // A count of 1 limits the call to the first atom, -0.0. Negative zero ranks below zero here,
    // which == could not show, so sameNumber() checks the sign.
    EXPECT_TRUE(sameNumber(numbers->min(0, 1, rest, 1), -0.0));
    const Atom withNaN[] = {name("x"), intToAtom(-100)};
    // The text "x" converts to NaN, and one NaN decides the result even though -100 follows it.
    EXPECT_TRUE(std::isnan(numbers->min(1, 2, withNaN, 2)));
}

TEST_F(NumberNativesTest, NumberRandomNeedsTheMathClassObject) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The style is a global setting of the test framework, so the old value is saved and put back
    // for later tests. With "threadsafe" the child process runs this test again from the start and
    // does not just fork in the middle.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This must run before the Math class object is made below. Only the child process dies, so
    // the test goes on afterwards.
    EXPECT_DEATH(numbers->random(), "no Math class object");
    GTEST_FLAG_SET(death_test_style, style);
    // The result is not stored because making the class object already registers it with the
    // toplevel, where random() can then find it.
    classObject<MathClass>("Math", "Math$");
    const double value = numbers->random();
    EXPECT_GE(value, 0.0);
    EXPECT_LT(value, 1.0);
}

// ----------------------------------------------------------------- the builtin block's rows

namespace B = abcblock::Builtin;

// The builtin block loaded with its native tables; each native is called through the
// thunk of its row, as the VM calls it.
class BuiltinNumberRowsTest : public NumberNativesTest {
protected:
    // The Math class object is added because the rows for Math need it as their receiver. The
    // native tables are filled before the block is decoded, since the parser is handed them to
    // bind methods and classes to their C++.
    void SetUp() override {
        NumberNativesTest::SetUp();
        math = classObject<MathClass>("Math", "Math$");
        BlockNatives natives(core, B::versionedURIs, &B::record, B::methodCount, B::classCount);
        natives.fillMethods(B::nativeMethods);
        natives.fillClasses(B::nativeClasses);
        CodeBuffer* code = keep(new (gc) CodeBuffer(B::record.abc, size_t(B::record.abcLength)));
        pool = keep(
            AbcParser::decodeAbc(core, code, toplevel, keep(Domain::create(core, nullptr)), &natives, 0));
    }

    // args[0] is the receiver; the argument count leaves it out.
    template <class Thunk>
    auto callRow(uint32_t methodIndex, std::vector<uint64_t> args) {
        // The table ends with a row whose methodIndex is -1, which stops the search. That test
        // comes before the cast to unsigned, so the end mark is never taken for a real index.
        const NativeMethodEntry* row = B::nativeMethods;
        while (row->methodIndex != -1 && uint32_t(row->methodIndex) != methodIndex) ++row;
        EXPECT_NE(row->handler, nullptr) << "bound to its C++";
        MethodInfo* method = pool->methods.get(methodIndex);
        method->resolveSignature(toplevel);
        // An environment runs under a scope of its method's declaring type.
        VTable* declarer = vtableOf(method->declaringTraits());
        ScopeChain* scope = keep(ScopeChain::create(gc, declarer, nullptr, nullptr, nullptr, nullptr));
        MethodEnv* env = keep(new (gc) MethodEnv(method, scope));
        // The thunk type chosen by the caller must match what the row returns: NativeDoubleThunk
        // for a double, NativeThunk for a 64-bit word such as a String pointer. The cast turns off
        // the compiler's check, so a wrong choice would misread the result.
        return reinterpret_cast<Thunk>(row->thunk)(env, int32_t(args.size()) - 1, args.data());
    }
    // Arguments travel as 64-bit words, and a double goes in as its bit pattern, so 5.0 has to be
    // written bits(5) and not 5. Copying the bytes is the well-defined way to get that pattern.
    static uint64_t bits(double value) {
        uint64_t word;
        std::memcpy(&word, &value, sizeof word);
        return word;
    }
    static uint64_t pointer(const void* p) { return reinterpret_cast<uint64_t>(p); }

    MathClass* math = nullptr;
    PoolObject* pool = nullptr;
};

TEST_F(BuiltinNumberRowsTest, MinAndMaxTakeTheirDeclaredDefaultsAndRest) {
    namespace M = B::Math::statics::method;
    namespace N = B::Number::statics::method;
    // Math and Number have rows of their own for min and max, so the same checks run on both, each
    // with its own class object as the receiver.
    for (auto [minIndex, maxIndex, receiver] :
         {std::tuple{M::min, M::max, pointer(math)}, std::tuple{N::min, N::max, pointer(numbers)}}) {
        // With no arguments at all both declared parameters take their defaults, so min gives
        // Infinity and max gives -Infinity.
        EXPECT_EQ(callRow<NativeDoubleThunk>(minIndex, {receiver}), kInf);
        EXPECT_EQ(callRow<NativeDoubleThunk>(maxIndex, {receiver}), -kInf);
        EXPECT_EQ(callRow<NativeDoubleThunk>(minIndex, {receiver, bits(5)}), 5) << "y defaults to +Infinity";
        // Declared parameters are passed as raw double bits, but everything after them as atoms,
        // so the two kinds must not be mixed up. Here the rest values win: -2 is below 5 and 6,
        // and 9 is above them.
        EXPECT_EQ(
            callRow<NativeDoubleThunk>(minIndex, {receiver, bits(5), bits(6), intToAtom(-2), intToAtom(9)}),
            -2);
        EXPECT_EQ(
            callRow<NativeDoubleThunk>(maxIndex, {receiver, bits(5), bits(6), intToAtom(-2), intToAtom(9)}),
            9);
    }
}

TEST_F(BuiltinNumberRowsTest, NumberFormattingRowsReachTheNatives) {
    namespace N = B::Number::statics::method;
    // The string natives return a String pointer in a plain word, which is turned back before its
    // text is read.
    const auto text = [&](uint64_t word) { return textOf(reinterpret_cast<String*>(word)); };
    // Integer parameters go in as plain words: 2 is the precision and 1 the fixed mode.
    EXPECT_EQ(text(callRow<NativeThunk>(N::private_convert_, {pointer(numbers), bits(3.14159), 2, 1})),
              "3.14");
    EXPECT_EQ(text(callRow<NativeThunk>(N::private_numberToString_, {pointer(numbers), bits(255), 16})),
              "ff");
    // Precision 0 is below the range of mode 2, and the error raised in the native has to come out
    // through the thunk unchanged.
    EXPECT_EQ(raised([&] {
                  callRow<NativeThunk>(N::private_convert_, {pointer(numbers), bits(1), 0, 2});
              }).errorId,
              1002);
    EXPECT_EQ(callRow<NativeDoubleThunk>(N::private_minValue_, {pointer(numbers)}), 5e-324);
    const double drawn = callRow<NativeDoubleThunk>(N::random, {pointer(numbers)});
    EXPECT_GE(drawn, 0.0);
    EXPECT_LT(drawn, 1.0);
    // -0.5 rounds up to zero, and the result has to be positive zero. sameNumber() is needed
    // because == would also accept -0.0.
    EXPECT_TRUE(sameNumber(
        callRow<NativeDoubleThunk>(B::Math::statics::method::round, {pointer(math), bits(-0.5)}), 0.0));
}

}  // namespace
}  // namespace Quenvar
