// The compiled bodies of Number, int, uint and Math, and the natives they format with,
// as script code reaches them.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/support/QuietDebugger.h"
#include "tests/support/TestNumbers.h"
#include "vm/builtins/numbers/MathClass.h"
#include "vm/core/BuiltinTypeCode.h"

namespace Quenvar {
namespace {

// One text serves both digit-count ranges, so an error from toFixed or toExponential also opens
// with toPrecision. expectRaised compares the whole string, and the two literals join without a
// break.
const char* const kRangeMessage =
    "Error #1002: Number.toPrecision has a range of 1 to 21. Number.toFixed and Number.toExponential have a "
    "range of 0 to 20. Specified value is not within expected range.";

// A script value as a table writes it.
struct NumberValue {
    // The kind decides which of the other members counts: atomOf reads number for kNumber and text
    // for kText, and ignores both otherwise. It has no default, so an initializer has to name it.
    enum Kind { kNumber, kText, kUndefined, kNull, kTrue, kObject } kind;
    double number = 0;
    const char* text = nullptr;
};
NumberValue num(double value) {
    return {NumberValue::kNumber, value};
}
// The 0 fills number so that the pointer lands in text. The characters are not copied, so the
// argument must outlive the table; the tables pass string literals.
NumberValue str(const char* value) {
    return {NumberValue::kText, 0, value};
}
// As an argument this is a value that is passed, unlike std::nullopt, which passes nothing. The
// two can differ: toPrecision(undefined) on 123.456 gives "123.456", while toPrecision() on 1 is a
// RangeError.
const NumberValue kUndefinedValue{NumberValue::kUndefined};
const NumberValue kNullValue{NumberValue::kNull};
const NumberValue kTrueValue{NumberValue::kTrue};
// A new plain object.
const NumberValue kObjectValue{NumberValue::kObject};

// The argument list of a call: none, or one value.
using NumberArgument = std::optional<NumberValue>;

// With a debugger attached, so that error messages carry the table's text.
class NumberBodiesTest : public BuiltinWorldTest {
protected:
    // The base set-up comes first because the lines after it use core and gc.
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        core->debugger = testsupport::quietDebugger(core);
        // The size is in bytes, hence the multiplication. The block is filled with null straight
        // away so that no slot holds a stray pointer before kept() writes it.
        m_kept = static_cast<void**>(gc->allocRCRoot(kKeptCount * sizeof(void*)));
        std::fill(m_kept, m_kept + kKeptCount, nullptr);
    }
    // Undoes SetUp in reverse: the root block goes back to gc and the debugger is detached before
    // the base class takes the world down.
    void TearDown() override {
        gc->freeRCRoot(m_kept);
        core->debugger = nullptr;
        BuiltinWorldTest::TearDown();
    }

    // NumberArgument lists live in memory the collector does not scan: the values a test makes
    // are kept in a root block until the test ends.
    Atom kept(Atom value) {
        // An atom that is not a pointer has nothing for the collector to free, so it takes no
        // slot.
        if (!isPointerAtom(value)) return value;
        // Running out of slots fails the test but does not stop it: the value is still returned,
        // just without a root to hold it. Slots are not reused within a test, so a larger table
        // uses more of them.
        if (m_keptCount == kKeptCount)
            ADD_FAILURE() << "too many kept values";
        else
            m_kept[m_keptCount++] = atomPtr(value);
        return value;
    }
    Atom numberAtom(double value) { return kept(number(value)); }
    Atom textAtom(const char* value) { return kept(text(value)); }

    // Builds a new atom at each call. For kObject that means a new object each time, so a test
    // that needs one identity must hold on to the result, as the receiver tests do.
    Atom atomOf(const NumberValue& value) {
        switch (value.kind) {
            case NumberValue::kNumber:
                return numberAtom(value.number);
            case NumberValue::kText:
                return textAtom(value.text);
            case NumberValue::kUndefined:
                return kUndefinedAtom;
            case NumberValue::kNull:
                return kNullObjectAtom;
            case NumberValue::kTrue:
                return kTrueAtom;
            case NumberValue::kObject:
                return kept(construct(definition("Object")));
        }
        // The switch has no default, so a kind without a case of its own would arrive here and
        // pass as undefined.
        return kUndefinedAtom;
    }
    // An absent argument becomes an empty list, so the callee sees no argument at all and applies
    // its declared default. A present one, even undefined, becomes a list of one.
    std::vector<Atom> argumentsOf(const NumberArgument& argument) {
        if (!argument) return {};
        return {atomOf(*argument)};
    }

    Atom prototypeAtom(const char* className) { return prototypeOf(definition(className))->toAtom(); }
    // Reads the function by its plain name from the prototype object, which is a different route
    // from the AS3 methods that callAS3As finds on the instance type.
    Atom prototypeFunction(const char* className, const char* name) {
        return get(prototypeAtom(className), name);
    }

    // A name in the AS3 namespace as the builtin block defines it: its global `AS3`.
    Multiname blockAS3Name(const char* name) {
        // The namespace is taken from the global at each call, so the name carries the same
        // namespace value that the builtin definitions expose to scripts.
        return Multiname(atomNamespace(definition("AS3")), core->internStringLatin1(name));
    }
    // The AS3 method `name` as code that knows the receiver is of class `className`
    // reaches it: read through that class's instance type and called. (A number looked
    // up by its value alone always finds Number's methods.)
    Atom callAS3As(const char* className, Atom receiver, const char* name, std::vector<Atom> args = {}) {
        const Multiname multiname = blockAS3Name(name);
        // The instance type is passed to the lookup explicitly. For the receiver 7 and class "int"
        // this finds int's own toFixed, where the type implied by the value would lead to
        // Number's.
        VTable* instances = atomObject(definition(className))->asClassClosure()->ivtable();
        // The lookup yields a function value, so the receiver is needed twice: once to read the
        // property and once as the call's this.
        return callFunction(toplevel->getproperty(receiver, &multiname, instances), receiver,
                            std::move(args));
    }
    Atom callNumberAS3(Atom receiver, const char* name, std::vector<Atom> args = {}) {
        return callAS3As("Number", receiver, name, std::move(args));
    }

    bool isFunction(Atom value) {
        // The traits array starts at the first type code, so its index is one below the code. The
        // object check comes first, so other kinds of atom are turned away before the type test.
        return isObjectAtom(value) && core->istype(value, core->builtinTraits[kBuiltinTypeFunction - 1]);
    }
    // NaN compares unequal to itself, so an expected NaN needs a test of its own. In the other
    // branch -0 equals 0, so a case expecting 0 does not tell the two apart.
    static void expectSameNumber(double actual, double expected, const std::string& label) {
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual)) << label << " gave " << actual;
        } else {
            EXPECT_EQ(actual, expected) << label;
        }
    }
    // The three checks are EXPECTs, so a wrong error reports its class, id and text together. A
    // message differing in a single character fails.
    void expectRaised(const Raised& raised, int classId, int errorId, const std::string& message,
                      const std::string& label) {
        EXPECT_EQ(raised.classId, classId) << label;
        EXPECT_EQ(raised.errorId, errorId) << label;
        EXPECT_EQ(raised.message, message) << label;
    }

private:
    // The number of slots per test. The int and uint formatting table, for comparison, needs at
    // most six a case (receiver and argument for three calls), so 60 for its ten cases.
    static constexpr size_t kKeptCount = 1024;
    void** m_kept = nullptr;
    size_t m_keptCount = 0;
};

// ----- conversions

TEST_F(NumberBodiesTest, ConstructingAndCallingConvertTheFirstArgument) {
    struct Case {
        const char* className;
        NumberArgument argument;
        double expected;
    };
    // The int and uint rows drop the fraction and wrap modulo 2^32. "1e10" becomes 10000000000 - 2
    // * 4294967296 = 1410065408; 2147483648 is one past int's maximum and wraps to -2147483648; -1
    // as uint becomes 4294967295. NaN and the infinities become 0.
    const Case cases[] = {
        {"Number", std::nullopt, 0},
        {"Number", num(1.5), 1.5},
        {"Number", str("12"), 12},
        {"Number", str("  12  "), 12},
        {"Number", str("0x1A"), 26},
        {"Number", str("1e3"), 1000},
        {"Number", str(""), 0},
        {"Number", str("-Infinity"), -kInfinity},
        {"Number", str("12px"), kNaN},
        {"Number", kUndefinedValue, kNaN},
        {"Number", kNullValue, 0},
        {"Number", kTrueValue, 1},
        {"int", std::nullopt, 0},
        {"int", num(3.7), 3},
        {"int", num(-3.7), -3},
        {"int", num(2147483648.0), -2147483648.0},
        {"int", num(4294967297.0), 1},
        {"int", str("1e10"), 1410065408},
        {"int", num(kNaN), 0},
        {"int", num(kInfinity), 0},
        {"int", kUndefinedValue, 0},
        {"int", kTrueValue, 1},
        {"uint", std::nullopt, 0},
        {"uint", num(-1), 4294967295.0},
        {"uint", num(-2147483648.0), 2147483648.0},
        {"uint", num(4294967296.0), 0},
        {"uint", num(-0.5), 0},
        {"uint", str(" 7 "), 7},
        {"uint", num(-kInfinity), 0},
    };
    for (const Case& c : cases) {
        const Atom classObject = definition(c.className);
        // The case number is the distance of c from the start of the table, which works because c
        // is a reference into it; a copy would have an unrelated address.
        const std::string label = std::string(c.className) + " of case " + std::to_string(&c - cases);
        const Atom constructed = construct(classObject, argumentsOf(c.argument));
        const Atom called = callFunction(classObject, kUndefinedAtom, argumentsOf(c.argument));
        // Checked before the values are compared, because toNumber converts: a body that returned
        // the string "12" unchanged would otherwise pass as 12. ASSERT ends the test at the first
        // such case.
        ASSERT_TRUE(isNumberAtom(constructed)) << label;
        ASSERT_TRUE(isNumberAtom(called)) << label;
        expectSameNumber(core->toNumber(constructed), c.expected, "new " + label);
        expectSameNumber(core->toNumber(called), c.expected, label);
    }
}

TEST_F(NumberBodiesTest, IntAndUintResultsAreOfTheirTypes) {
    const Atom fromInt = construct(definition("int"), {numberAtom(-2.5)});
    // -1 wraps to 4294967295, which is above int's maximum of 2147483647. That is why the last
    // check can demand that int does not accept it.
    const Atom fromUint = callFunction(definition("uint"), kUndefinedAtom, {numberAtom(-1)});
    EXPECT_TRUE(atomObject(definition("int"))->asClassClosure()->isType(fromInt));
    EXPECT_TRUE(atomObject(definition("uint"))->asClassClosure()->isType(fromUint));
    EXPECT_FALSE(atomObject(definition("int"))->asClassClosure()->isType(fromUint));
}

// ----- Number's AS3 methods and the prototype functions that format

struct FormatCase {
    // The receiver, as the nearest double. 1.45 is stored slightly below 1.45, so toFixed(1) gives
    // "1.4"; 2.5 and -1.5 are exact ties and go away from zero, to "3" and "-2".
    double value;
    const char* method;
    // Converted by the callee, not by the table: the string "16" and the number 16.9 both select
    // radix 16 and turn 255 into "ff".
    NumberArgument argument;
    // The exact text, including trailing zeros. For 255 in radix 36 it is "73", since 7 * 36 + 3 =
    // 255.
    const char* expected;
};

// Each case through Number's AS3 method and through the prototype function of that name,
// which must agree.
const FormatCase kFormatCases[] = {
    // toString: only the integer part in other radixes; NaN and infinities skip the radix check.
    {255, "toString", std::nullopt, "255"},
    {255, "toString", num(16), "ff"},
    {-255, "toString", num(16), "-ff"},
    {255, "toString", num(36), "73"},
    {255, "toString", str("16"), "ff"},
    {255, "toString", num(16.9), "ff"},
    {2.5, "toString", num(2), "10"},
    {0.5, "toString", num(2), "0"},
    {kNaN, "toString", num(2), "NaN"},
    {kInfinity, "toString", num(1), "Infinity"},
    {0.1, "toString", num(10), "0.1"},
    {1e21, "toString", std::nullopt, "1e+21"},
    // toFixed: no exponential form for large values; rounding is on the exact digits.
    {2.5, "toFixed", std::nullopt, "3"},
    {-1.5, "toFixed", num(0), "-2"},
    {1.45, "toFixed", num(1), "1.4"},
    {123.456, "toFixed", num(2), "123.46"},
    {1e21, "toFixed", num(2), "1000000000000000000000.00"},
    {1.5, "toFixed", num(20), "1.50000000000000000000"},
    {kNaN, "toFixed", num(2), "NaN"},
    {-kInfinity, "toFixed", num(2), "-Infinity"},
    // toExponential: digits are cut, not rounded, and a zero exponent is not written.
    {123456, "toExponential", num(2), "1.23e+5"},
    {123.456, "toExponential", std::nullopt, "1e+2"},
    {5, "toExponential", std::nullopt, "5"},
    {1.25, "toExponential", num(1), "1.2"},
    {-0.5, "toExponential", num(0), "-5e-1"},
    // toPrecision: small values, and a carry into one more digit, keep the fixed form; an
    // explicit undefined or null gives the plain text.
    {123.456, "toPrecision", num(4), "123.5"},
    {123456, "toPrecision", num(2), "1.2e+5"},
    {1.234e-7, "toPrecision", num(2), "0.00000012"},
    {0.5, "toPrecision", num(1), "0.5"},
    {99.99, "toPrecision", num(2), "100"},
    {1, "toPrecision", num(21), "1.00000000000000000000"},
    {123.456, "toPrecision", kUndefinedValue, "123.456"},
    {123.456, "toPrecision", kNullValue, "123.456"},
    {1e21, "toPrecision", kUndefinedValue, "1e+21"},
};

TEST_F(NumberBodiesTest, FormattingThroughTheAS3MethodsAndThePrototype) {
    for (const FormatCase& c : kFormatCases) {
        const std::string label = std::string(c.method) + " of case " + std::to_string(&c - kFormatCases);
        EXPECT_EQ(textOf(callNumberAS3(numberAtom(c.value), c.method, argumentsOf(c.argument))), c.expected)
            << label;
        // The second route calls the prototype's function with the number as its receiver. Fresh
        // atoms are made for it, so the two calls share no argument list.
        const Atom function = prototypeFunction("Number", c.method);
        EXPECT_EQ(textOf(callFunction(function, numberAtom(c.value), argumentsOf(c.argument))), c.expected)
            << "Number.prototype." << label;
    }
}

// A call that must fail, with the complete error it raises: 1002 for a digit count, 1003 for a
// radix.
struct RangeCase {
    double value;
    const char* method;
    NumberArgument argument;
    int errorId;
    const char* message;
};

// The rejected values sit right next to the limits: 0 and 22 for toPrecision, -1 and 21 for
// toFixed and toExponential, 1 and 37 for the radix. The accepted ends 20 for toFixed and 21 for
// toPrecision are in kFormatCases. The radix message quotes the value after conversion.
const RangeCase kRangeCases[] = {
    // The declared default 0 is out of toPrecision's range.
    {1, "toPrecision", std::nullopt, 1002, kRangeMessage},
    {1, "toPrecision", num(0), 1002, kRangeMessage},
    {1, "toPrecision", num(22), 1002, kRangeMessage},
    {1, "toFixed", num(21), 1002, kRangeMessage},
    {1, "toFixed", num(-1), 1002, kRangeMessage},
    {1, "toExponential", num(21), 1002, kRangeMessage},
    {1, "toExponential", num(-1), 1002, kRangeMessage},
    // The digit count is checked before NaN is formatted; toString looks at NaN first.
    {kNaN, "toFixed", num(21), 1002, kRangeMessage},
    {255, "toString", num(1), 1003, "Error #1003: The radix argument must be between 2 and 36; got 1."},
    {255, "toString", num(37), 1003, "Error #1003: The radix argument must be between 2 and 36; got 37."},
    // An explicit undefined is not the declared default: it converts to radix 0.
    {255, "toString", kUndefinedValue, 1003,
     "Error #1003: The radix argument must be between 2 and 36; got 0."},
};

TEST_F(NumberBodiesTest, OutOfRangeDigitsAndRadixesAreRangeErrors) {
    for (const RangeCase& c : kRangeCases) {
        const std::string label = std::string(c.method) + " of case " + std::to_string(&c - kRangeCases);
        // The call is wrapped in a lambda so that raised can run it and hand back the error as
        // class, id and message.
        expectRaised(raised([&] { callNumberAS3(numberAtom(c.value), c.method, argumentsOf(c.argument)); }),
                     Toplevel::kRangeErrorClass, c.errorId, c.message, label);
        const Atom function = prototypeFunction("Number", c.method);
        expectRaised(raised([&] { callFunction(function, numberAtom(c.value), argumentsOf(c.argument)); }),
                     Toplevel::kRangeErrorClass, c.errorId, c.message, "Number.prototype." + label);
    }
}

TEST_F(NumberBodiesTest, ValueOfGivesTheReceiver) {
    EXPECT_EQ(core->toNumber(callNumberAS3(numberAtom(-2.5), "valueOf")), -2.5);
    EXPECT_EQ(core->toNumber(callAS3As("int", numberAtom(-7), "valueOf")), -7);
    // This value fits uint but not int, so it would come back changed if it passed through a
    // signed 32-bit conversion.
    EXPECT_EQ(core->toNumber(callAS3As("uint", numberAtom(4294967295.0), "valueOf")), 4294967295.0);
}

// ----- int and uint format as Numbers

TEST_F(NumberBodiesTest, IntAndUintMethodsFormatTheirValueAsANumber) {
    // There is no expected text here: what Number's own method gives for the same value and
    // argument is the expectation.
    struct Case {
        const char* className;
        double value;
        const char* method;
        NumberArgument argument;
    };
    const Case cases[] = {
        {"int", -5, "toString", num(2)},
        {"int", -2147483648.0, "toString", std::nullopt},
        {"int", 7, "toFixed", num(2)},
        {"int", 123456, "toExponential", num(2)},
        {"int", 5, "toPrecision", kUndefinedValue},
        {"int", 98765, "toPrecision", num(2)},
        {"uint", 4294967295.0, "toString", num(16)},
        {"uint", 4294967295.0, "toFixed", std::nullopt},
        {"uint", 3000000000.0, "toExponential", num(3)},
        {"uint", 3000000000.0, "toPrecision", kNullValue},
    };
    for (const Case& c : cases) {
        const std::string label =
            std::string(c.className) + " " + c.method + " of " + std::to_string(c.value);
        // Computed first, then compared with both the AS3 method and the prototype function of the
        // int or uint class.
        const std::string asNumber =
            textOf(callNumberAS3(numberAtom(c.value), c.method, argumentsOf(c.argument)));
        EXPECT_EQ(textOf(callAS3As(c.className, numberAtom(c.value), c.method, argumentsOf(c.argument))),
                  asNumber)
            << label;
        const Atom function = prototypeFunction(c.className, c.method);
        EXPECT_EQ(textOf(callFunction(function, numberAtom(c.value), argumentsOf(c.argument))), asNumber)
            << c.className << ".prototype." << c.method;
    }
    // Fixed texts, because the comparisons above would also hold if all three routes were wrong in
    // the same way. 5 is 101 in binary, and 4294967295 is 2^32 - 1, eight hexadecimal f digits.
    EXPECT_EQ(textOf(callAS3As("int", numberAtom(-5), "toString", {numberAtom(2)})), "-101");
    EXPECT_EQ(textOf(callAS3As("uint", numberAtom(4294967295.0), "toString", {numberAtom(16)})), "ffffffff");
    EXPECT_EQ(textOf(callAS3As("int", numberAtom(7), "toFixed", {numberAtom(2)})), "7.00");
}

TEST_F(NumberBodiesTest, IntAndUintMethodsKeepNumbersRangeErrors) {
    for (const char* className : {"int", "uint"}) {
        // No argument is passed, so the declared default 0 applies and is itself out of range, as
        // it is for Number.
        expectRaised(raised([&] { callAS3As(className, numberAtom(5), "toPrecision"); }),
                     Toplevel::kRangeErrorClass, 1002, kRangeMessage, className);
        expectRaised(raised([&] { callAS3As(className, numberAtom(5), "toFixed", {numberAtom(21)}); }),
                     Toplevel::kRangeErrorClass, 1002, kRangeMessage, className);
        expectRaised(raised([&] { callAS3As(className, numberAtom(5), "toString", {numberAtom(37)}); }),
                     Toplevel::kRangeErrorClass, 1003,
                     "Error #1003: The radix argument must be between 2 and 36; got 37.", className);
    }
}

// ----- the prototype functions' receivers

TEST_F(NumberBodiesTest, ToStringAndValueOfRefuseReceiversOfAnotherClass) {
    struct Case {
        const char* className;
        const char* function;
        NumberValue receiver;
        // The method the message names, which can differ from the one called: toLocaleString
        // reports toString, because the prototype holds one function under both names.
        const char* named;
    };
    // Numbers are refused by value: 1.5 and 0.5 have a fraction, 2147483648 and 4294967295 exceed
    // int's maximum, and -1 is below uint's range. Strings are refused even when they would
    // convert, such as "5".
    const Case cases[] = {
        {"Number", "toString", str("5"), "Number.prototype.toString"},
        {"Number", "toLocaleString", kTrueValue, "Number.prototype.toString"},
        {"Number", "toString", kObjectValue, "Number.prototype.toString"},
        {"Number", "valueOf", str("5"), "Number.prototype.valueOf"},
        {"Number", "valueOf", kObjectValue, "Number.prototype.valueOf"},
        {"int", "toString", num(1.5), "int.prototype.toString"},
        {"int", "toString", num(4294967295.0), "int.prototype.toString"},
        {"int", "toString", str("5"), "int.prototype.toString"},
        {"int", "valueOf", num(2147483648.0), "int.prototype.valueOf"},
        {"uint", "toString", num(-1), "uint.prototype.toString"},
        {"uint", "toString", num(0.5), "uint.prototype.toString"},
        {"uint", "valueOf", str("5"), "uint.prototype.valueOf"},
    };
    for (const Case& c : cases) {
        const Atom function = prototypeFunction(c.className, c.function);
        // Made outside the lambda, so an error can come only from the call under test and not from
        // building the receiver.
        const Atom receiver = atomOf(c.receiver);
        expectRaised(
            raised([&] { callFunction(function, receiver); }), Toplevel::kTypeErrorClass, 1004,
            std::string("Error #1004: Method ") + c.named + " was invoked on an incompatible object.",
            std::string(c.className) + ".prototype." + c.function);
    }
}

TEST_F(NumberBodiesTest, ToStringAndValueOfAcceptTheirOwnValues) {
    struct Case {
        const char* className;
        double receiver;
        NumberArgument radix;
        const char* text;
    };
    // The int minimum in radix 16 is the telling row: its magnitude, 2147483648, does not fit a
    // signed 32-bit value, yet the text must be "-80000000".
    const Case cases[] = {
        {"Number", 5, num(2), "101"},
        {"Number", -0.25, std::nullopt, "-0.25"},
        {"int", 7, num(2), "111"},
        {"int", -2147483648.0, num(16), "-80000000"},
        {"uint", 4294967295.0, num(16), "ffffffff"},
        {"uint", 0, std::nullopt, "0"},
    };
    for (const Case& c : cases) {
        const Atom receiver = numberAtom(c.receiver);
        EXPECT_EQ(
            textOf(callFunction(prototypeFunction(c.className, "toString"), receiver, argumentsOf(c.radix))),
            c.text)
            << c.className << " " << c.text;
        EXPECT_EQ(core->toNumber(callFunction(prototypeFunction(c.className, "valueOf"), receiver)),
                  c.receiver)
            << c.className << " " << c.text;
    }
    // 5 is a valid int, so the receiver check passes and the error is the radix one, 1003, rather
    // than 1004.
    expectRaised(
        raised([&] { callFunction(prototypeFunction("int", "toString"), numberAtom(5), {numberAtom(1)}); }),
        Toplevel::kRangeErrorClass, 1003, "Error #1003: The radix argument must be between 2 and 36; got 1.",
        "int.prototype.toString");
}

TEST_F(NumberBodiesTest, ThePrototypeItselfIsZero) {
    for (const char* className : {"Number", "int", "uint"}) {
        // The prototype is an object, not a number, yet its own class's functions take it as a
        // receiver and treat it as 0.
        const Atom prototype = prototypeAtom(className);
        EXPECT_EQ(textOf(callFunction(prototypeFunction(className, "toString"), prototype, {numberAtom(2)})),
                  "0")
            << className;
        EXPECT_EQ(textOf(callFunction(prototypeFunction(className, "toLocaleString"), prototype)), "0")
            << className;
        const Atom zero = callFunction(prototypeFunction(className, "valueOf"), prototype);
        // toNumber alone would not show whether valueOf returned a number or handed back the
        // prototype object, so the kind of the atom is checked as well.
        EXPECT_TRUE(isNumberAtom(zero)) << className;
        EXPECT_EQ(core->toNumber(zero), 0) << className;
    }
    // Another class's prototype is just an object.
    expectRaised(raised([&] { callFunction(prototypeFunction("int", "toString"), prototypeAtom("Number")); }),
                 Toplevel::kTypeErrorClass, 1004,
                 "Error #1004: Method int.prototype.toString was invoked on an incompatible object.",
                 "int.prototype.toString on Number.prototype");
}

TEST_F(NumberBodiesTest, FormattingPrototypeFunctionsConvertAnyReceiver) {
    struct Case {
        const char* className;
        const char* function;
        NumberValue receiver;
        NumberArgument argument;
        const char* expected;
    };
    // The receiver converts to a Number even for the int and uint functions, so nothing is
    // truncated or wrapped: int's toFixed(1) on 1.25 gives "1.3" and uint's on -3 gives "-3.0".
    // Text that is no number formats as "NaN" instead of raising an error.
    const Case cases[] = {
        {"Number", "toFixed", str("2.5"), num(2), "2.50"},
        {"Number", "toExponential", kTrueValue, num(1), "1.0"},
        {"Number", "toPrecision", str("abc"), num(3), "NaN"},
        {"int", "toFixed", num(1.25), num(1), "1.3"},
        {"int", "toExponential", str("123456"), num(2), "1.23e+5"},
        {"int", "toPrecision", str("0.5"), kUndefinedValue, "0.5"},
        {"uint", "toFixed", num(-3), num(1), "-3.0"},
        {"uint", "toPrecision", str("1e3"), num(2), "1.0e+3"},
        {"uint", "toPrecision", num(-7), kNullValue, "-7"},
        {"uint", "toExponential", str("x"), num(0), "NaN"},
    };
    for (const Case& c : cases) {
        const Atom function = prototypeFunction(c.className, c.function);
        EXPECT_EQ(textOf(callFunction(function, atomOf(c.receiver), argumentsOf(c.argument))), c.expected)
            << c.className << ".prototype." << c.function << " giving " << c.expected;
    }
    // With the argument left out, the default 0 is out of range for all three classes, in contrast
    // to the explicit undefined and null rows above.
    for (const char* className : {"Number", "int", "uint"})
        expectRaised(
            raised([&] { callFunction(prototypeFunction(className, "toPrecision"), numberAtom(1)); }),
            Toplevel::kRangeErrorClass, 1002, kRangeMessage, className);
}

TEST_F(NumberBodiesTest, PrototypeFunctionsAreHiddenFromForIn) {
    const char* const functions[] = {"toString",      "toLocaleString", "valueOf",
                                     "toExponential", "toPrecision",    "toFixed"};
    for (const char* className : {"Number", "int", "uint"}) {
        const Atom prototype = prototypeAtom(className);
        EXPECT_TRUE(forInNames(prototype).empty()) << className;
        for (const char* name : functions) {
            const Atom function = get(prototype, name);
            EXPECT_TRUE(isFunction(function)) << className << "." << name;
            // Asked name by name as well, since an empty for-in list alone would also result from
            // a function that is not there.
            EXPECT_FALSE(atomObject(prototype)->getAtomPropertyIsEnumerable(textAtom(name)))
                << className << "." << name;
        }
        // Compares the atoms themselves: both names must hold the same function object, not two
        // that behave alike.
        EXPECT_EQ(get(prototype, "toString"), get(prototype, "toLocaleString")) << className;
    }
    // Each class has functions of its own.
    EXPECT_NE(prototypeFunction("Number", "toString"), prototypeFunction("int", "toString"));
    EXPECT_NE(prototypeFunction("int", "toFixed"), prototypeFunction("uint", "toFixed"));
}

// ----- constants

TEST_F(NumberBodiesTest, MinValueIsTheSmallestDenormal) {
    // Denormals are kept on the processors the engine runs on.
    EXPECT_EQ(core->toNumber(get(definition("Number"), "MIN_VALUE")), 5e-324);
    // The literal reads back as the largest finite double, so the comparison is exact.
    EXPECT_EQ(core->toNumber(get(definition("Number"), "MAX_VALUE")), 1.7976931348623157e+308);
}

// EXPECT_EQ allows no tolerance, so a constant that is off in its last bit fails. The eight names
// are read from both Math and Number; NegInfinity is checked on Math alone.
TEST_F(NumberBodiesTest, MathConstantsMatchNumbers) {
    struct Case {
        const char* name;
        double value;
    };
    const Case cases[] = {
        {"E", 2.718281828459045},        {"LN10", 2.302585092994046},   {"LN2", 0.6931471805599453},
        {"LOG10E", 0.4342944819032518},  {"LOG2E", 1.4426950408889634}, {"PI", 3.141592653589793},
        {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
    };
    const Atom math = definition("Math");
    for (const Case& c : cases) {
        EXPECT_EQ(core->toNumber(get(math, c.name)), c.value) << c.name;
        EXPECT_EQ(core->toNumber(get(definition("Number"), c.name)), c.value) << "Number." << c.name;
    }
    EXPECT_EQ(core->toNumber(get(math, "NegInfinity")), -kInfinity);
}

// ----- Math

TEST_F(NumberBodiesTest, MathIsDefinedByItsScriptAndCannotBeConstructedOrCalled) {
    const Atom math = definition("Math");
    ASSERT_TRUE(isObjectAtom(math));
    // A comparison of identity: looking Math up by name and by its native class id must lead to
    // the same object.
    EXPECT_EQ(atomObject(math), classById(MathClass::kClassId));
    EXPECT_EQ(core->toNumber(call(math, "max", {numberAtom(1), numberAtom(-0.5), numberAtom(3)})), 3);
    // Constructing and calling fail with different errors, 1076 and 1075, so the two paths are
    // checked separately. Both are TypeErrors.
    expectRaised(raised([&] { construct(math); }), Toplevel::kTypeErrorClass, 1076,
                 "Error #1076: Math is not a constructor.", "new Math()");
    expectRaised(raised([&] { callFunction(math, kUndefinedAtom); }), Toplevel::kTypeErrorClass, 1075,
                 "Error #1075: Math is not a function.", "Math()");
}

}  // namespace
}  // namespace Quenvar
