// String and RegExp as script code reaches them: the natives' clamping rules, the AS3
// methods, the prototype functions with any receiver, the class object, and RegExp's
// script half.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/support/QuietDebugger.h"
#include "tests/support/TestNumbers.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/strings/StringClass.h"

namespace Quenvar {
namespace {

// With a debugger attached, so that error messages carry the table's text.
class StringBodiesTest : public BuiltinWorldTest {
protected:
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        core->debugger = testsupport::quietDebugger(core);
    }
    void TearDown() override {
        core->debugger = nullptr;
        BuiltinWorldTest::TearDown();
    }

    Atom stringClass() { return definition("String"); }
    Atom regexpClass() { return definition("RegExp"); }
    Atom stringPrototype() { return prototypeOf(stringClass())->toAtom(); }
    Atom prototypeFunction(Atom classObject, const char* name) {
        return get(prototypeOf(classObject)->toAtom(), name);
    }
    Atom regexp(const char* pattern, const char* flags = nullptr) {
        return flags ? construct(regexpClass(), {text(pattern), text(flags)})
                     : construct(regexpClass(), {text(pattern)});
    }

    // A string, a number, or an Array as "[a|b|c]"; null as "null".
    std::string show(Atom value) {
        if (value == kNullObjectAtom) return "null";
        if (isObjectAtom(value)) {
            if (ArrayObject* array = atomObject(value)->asArray()) {
                std::string shown = "[";
                for (uint32_t i = 0; i < array->getLength(); ++i)
                    shown += (i ? "|" : "") + textOf(array->getUintProperty(i));
                return shown + "]";
            }
        }
        return textOf(value);
    }
};

// ----- the AS3 natives and methods on a string

TEST_F(StringBodiesTest, InstanceMethodsFollowTheirClampingRules) {
    const Atom undefined = kUndefinedAtom;
    struct Case {
        const char* subject;
        const char* method;
        std::vector<Atom> args;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", "indexOf", {text(""), number(5)}, "3"},
        {"abc", "indexOf", {text("a"), number(-0.5)}, "0"},
        {"abcabc", "indexOf", {text("c"), number(kNaN)}, "2"},
        {"abc", "lastIndexOf", {text("")}, "3"},
        {"abc", "lastIndexOf", {text(""), number(1)}, "1"},
        {"abc", "lastIndexOf", {text("a"), number(-1)}, "-1"},
        {"abcabc", "lastIndexOf", {text("a"), number(kNaN)}, "3"},
        {"", "charAt", {number(-1)}, ""},
        {"", "charAt", {number(0)}, ""},
        {"", "charAt", {number(kNaN)}, ""},
        {"abc", "charAt", {number(2.9)}, "c"},
        {"abc", "charCodeAt", {number(3)}, "NaN"},
        {"abc", "charCodeAt", {number(kNaN)}, "97"},
        {"abc", "charCodeAt", {number(-0.5)}, "97"},
        {"abcdef", "substring", {number(5), number(2)}, "cde"},
        {"abcdef", "substring", {number(2), number(5)}, "cde"},
        {"abcdef", "substring", {number(-4), number(kNaN)}, ""},
        {"abcdef", "slice", {number(-3)}, "def"},
        {"abcdef", "slice", {number(4), number(1)}, ""},
        {"abcdef", "slice", {number(-1e300), number(1e300)}, "abcdef"},
        {"abcdef", "substr", {number(-3), number(2)}, "de"},
        {"abcdef", "substr", {number(2)}, "cdef"},
        // A negative count that keeps start + count non-negative gives nothing; one that
        // makes it negative counts from the end.
        {"abcdef", "substr", {number(4), number(-3)}, ""},
        {"abcdefghijklmnopqrst", "substr", {number(5), number(-10)}, "fghijklmno"},
        {"abc", "concat", {kNullObjectAtom, number(1), undefined}, "abcnull1undefined"},
        {"ABC", "toLocaleLowerCase", {}, "abc"},
        {"abc", "toLocaleUpperCase", {}, "ABC"},
        // Content of this version compares with the text of null and undefined.
        {"abc", "localeCompare", {undefined}, "-20"},
        {"nullx", "localeCompare", {kNullObjectAtom}, "1"},
        {"a", "localeCompare", {text("b")}, "-1"},
        {"b", "localeCompare", {text("a")}, "1"},
        {"ab", "localeCompare", {text("abc")}, "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(callAS3(text(c.subject), c.method, c.args)), c.expected)
            << '"' << c.subject << "\"." << c.method;
}

TEST_F(StringBodiesTest, TheIntFormsTakeTheirIntegersAsTheyAre) {
    String* subject = atomString(text("abcdef"));
    EXPECT_EQ(StringClass::_indexOf(subject, atomString(text("c")), -7), 2);
    EXPECT_EQ(StringClass::_lastIndexOf(subject, atomString(text("a")), -1), -1);
    EXPECT_EQ(textOf(StringClass::_slice(subject, -2, StringClass::kToTheEnd)), "ef");
    EXPECT_EQ(textOf(StringClass::_substring(subject, 9, -9)), "abcdef");
    EXPECT_EQ(textOf(StringClass::_substr(subject, -3, 2)), "de");
    EXPECT_EQ(textOf(StringClass::_substr(subject, 1, 0x7FFFFFFE)), "bcdef");
}

TEST_F(StringBodiesTest, ReplacingWithTextReplacesTheFirstOccurrenceAndExpandsNothing) {
    EXPECT_EQ(show(callAS3(text("a-a-a"), "replace", {text("a"), text("b")})), "b-a-a");
    EXPECT_EQ(show(callAS3(text("a$b"), "replace", {text("$"), text("[$&$1$$]")})), "a[$&$1$$]b");
    EXPECT_EQ(show(callAS3(text("abc"), "replace", {text("x"), text("y")})), "abc");
    EXPECT_EQ(show(callAS3(text("abc"), "replace", {text(""), text("-")})), "-abc");
}

// concat shows the arguments it was given, after its receiver: the undefined receiver
// of the call, which a function call turns into the global object.
TEST_F(StringBodiesTest, AReplacementFunctionGetsTheMatchItsIndexAndTheSubject) {
    const Atom concat = prototypeFunction(stringClass(), "concat");
    EXPECT_EQ(show(callAS3(text("xxaxx"), "replace", {text("a"), concat})), "xx[object global]a2xxaxxxx");
    EXPECT_EQ(show(callAS3(text("xxaxx"), "replace", {regexp("(a)x"), concat})),
              "xx[object global]axa2xxaxxx");
}

TEST_F(StringBodiesTest, SplittingByTextCountsPiecesAgainstTheLimit) {
    const double noLimit = 4294967295.0;
    struct Case {
        const char* subject;
        std::vector<Atom> args;
        const char* expected;
    };
    const Case cases[] = {
        {"a,b", {}, "[a,b]"},
        {"a,b", {text(","), kUndefinedAtom}, "[a|b]"},
        {"a,b", {text(","), kNullObjectAtom}, "[a|b]"},
        {"a,b", {text(","), number(1)}, "[a]"},
        {"a,b", {text(","), number(0)}, "[]"},
        {"a,b,", {text(",")}, "[a|b|]"},
        {",", {text(",")}, "[|]"},
        {"", {text(",")}, "[]"},
        {"", {text("")}, "[]"},
        {"abc", {text("")}, "[a|b|c]"},
        {"abc", {text(""), number(2)}, "[a|b]"},
        {"a::b::c", {text("::"), number(noLimit)}, "[a|b|c]"},
        // The count is compared as a signed number.
        {"a,b", {text(","), number(2147483648.0)}, "[]"},
        {"a,b", {text(","), number(-1)}, "[a|b]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(callAS3(text(c.subject), "split", c.args)), c.expected) << '"' << c.subject << '"';
    // The empty subject gives one empty piece, whatever the delimiter.
    auto* empty = atomObject(callAS3(text(""), "split", {text(",")}))->asArray();
    ASSERT_EQ(empty->getLength(), 1u);
    EXPECT_EQ(textOf(empty->getUintProperty(0)), "");
}

TEST_F(StringBodiesTest, MatchAndSearchMakeARegExpOfAnyOtherPattern) {
    EXPECT_EQ(show(callAS3(text("banana"), "match", {text("an+")})), "[an]");
    EXPECT_EQ(show(callAS3(text("banana"), "match", {regexp("an", "g")})), "[an|an]");
    EXPECT_EQ(show(callAS3(text("a.b"), "search", {text(".")})), "0");
    EXPECT_EQ(show(callAS3(text("banana"), "search", {text("x")})), "-1");
    EXPECT_EQ(show(callAS3(text("x1y2z"), "split", {regexp("(\\d)")})), "[x|1|y|2|z]");
    EXPECT_EQ(show(callAS3(text("ax"), "replace", {regexp("(a)(b)?"), text("[$1$2]")})), "[a]x");
}

TEST_F(StringBodiesTest, FromCharCodeKeepsTheLow16Bits) {
    EXPECT_EQ(show(callAS3(stringClass(), "fromCharCode", {number(0x41), number(0x10041)})), "AA");
    EXPECT_EQ(show(callAS3(stringClass(), "fromCharCode", {})), "");
    // The class object's plain property, one native call per code.
    const Atom wide = call(stringClass(), "fromCharCode", {number(0x416), number(0x62)});
    String* made = atomString(wide);
    ASSERT_EQ(made->length(), 2);
    EXPECT_EQ(made->charAt(0), 0x416);
    EXPECT_EQ(made->charAt(1), 'b');
}

TEST_F(StringBodiesTest, TheClassObjectConvertsItsArgument) {
    EXPECT_EQ(show(construct(stringClass(), {})), "");
    EXPECT_EQ(show(construct(stringClass(), {kNullObjectAtom})), "null");
    EXPECT_EQ(show(callFunction(stringClass(), kNullObjectAtom, {number(5)})), "5");
    EXPECT_TRUE(isStringAtom(construct(stringClass(), {number(1)})));
}

// ----- the prototype functions

TEST_F(StringBodiesTest, PrototypeFunctionsConvertTheirReceiver) {
    const Atom indexOf = prototypeFunction(stringClass(), "indexOf");
    EXPECT_EQ(show(callFunction(indexOf, number(1234), {text("3")})), "2");
    EXPECT_EQ(show(callFunction(indexOf, kTrueAtom, {text("u")})), "2");
    EXPECT_EQ(show(callFunction(prototypeFunction(stringClass(), "charAt"), number(45), {number(1)})), "5");
    EXPECT_EQ(show(callFunction(prototypeFunction(stringClass(), "split"), text("a,b"),
                                {text(","), kUndefinedAtom})),
              "[a|b]");
    EXPECT_EQ(show(callFunction(prototypeFunction(stringClass(), "toLocaleUpperCase"), text("ab"))), "AB");
    EXPECT_EQ(show(callFunction(prototypeFunction(stringClass(), "concat"), number(1),
                                {kNullObjectAtom, number(2)})),
              "1null2");
}

TEST_F(StringBodiesTest, PrototypeToStringAndValueOfAnswerOnlyForStrings) {
    for (const char* name : {"toString", "valueOf"}) {
        const Atom function = prototypeFunction(stringClass(), name);
        EXPECT_EQ(show(callFunction(function, text("abc"))), "abc");
        EXPECT_EQ(show(callFunction(function, stringPrototype())), "");
        const Raised error = raised([&] { callFunction(function, number(5)); });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
        EXPECT_EQ(error.errorId, 1004);
        EXPECT_NE(error.message.find(std::string("String.prototype.") + name), std::string::npos)
            << error.message;
    }
}

TEST_F(StringBodiesTest, PrototypeFunctionsAreNotEnumerable) {
    EXPECT_TRUE(forInNames(stringPrototype()).empty());
    EXPECT_TRUE(isObjectAtom(prototypeFunction(stringClass(), "toLocaleLowerCase")));
}

// ----- RegExp's script half

TEST_F(StringBodiesTest, RegExpToStringWritesTheFlagsInOneOrder) {
    const Atom toString = prototypeFunction(regexpClass(), "toString");
    EXPECT_EQ(show(callFunction(toString, prototypeOf(regexpClass())->toAtom())), "/(?:)/");
    EXPECT_EQ(show(callFunction(toString, regexp("a", "xsmig"))), "/a/gimsx");
    EXPECT_EQ(show(callFunction(toString, regexp("a/b", "q"))), "/a/b/");
    const Raised error = raised([&] { callFunction(toString, text("a")); });
    EXPECT_EQ(error.errorId, 1034);
}

TEST_F(StringBodiesTest, TestOnAGlobalRegExpMovesLastIndexAsExecDoes) {
    const Atom pattern = regexp("a", "g");
    EXPECT_EQ(show(callAS3(pattern, "test", {text("ba")})), "true");
    EXPECT_EQ(show(get(pattern, "lastIndex")), "2");
    EXPECT_EQ(show(callAS3(pattern, "test", {text("ba")})), "false");
    EXPECT_EQ(show(get(pattern, "lastIndex")), "0");
    const Atom test = prototypeFunction(regexpClass(), "test");
    EXPECT_EQ(show(callFunction(test, regexp("null"), {kNullObjectAtom})), "true");
}

TEST_F(StringBodiesTest, PrototypeExecWithoutAnArgumentMatchesTheEmptyString) {
    const Atom exec = prototypeFunction(regexpClass(), "exec");
    EXPECT_EQ(show(callFunction(exec, regexp("^$"))), "[]");
    EXPECT_EQ(show(callFunction(exec, regexp("^undefined$"), {kUndefinedAtom})), "[undefined]");
    EXPECT_EQ(show(callFunction(exec, regexp("x"))), "null");
    EXPECT_TRUE(forInNames(prototypeOf(regexpClass())->toAtom()).empty());
}

}  // namespace
}  // namespace Quenvar
