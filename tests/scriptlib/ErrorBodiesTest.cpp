// The script half of Error and its subclasses: the classes the error script makes,
// construction, names and messages, the prototype's toString and what Error.throwError
// makes of message templates; also the messages of errors the VM raises itself.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/support/QuietDebugger.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/ErrorObject.h"

namespace Quenvar {
namespace {

// One row ties a class id to the script name and package that must resolve to the same class. The
// tests that loop over these rows build fresh objects from the id and compare what script sees
// with the row, so a new error class is covered by adding a row here.
struct ErrorClassCase {
    int classId;
    const char* name;
    const char* package;
    // What `name` of a new instance is: the vantor.errors classes keep Error's.
    const char* instanceName;
    // Besides deciding whether `length` is checked, this flag chooses what the prototype test
    // expects: a prototype with its own `name`, or an empty one that reads "Error" through the
    // prototype chain.
    bool hasLength;
};

const ErrorClassCase kErrorClasses[] = {
    {17, "Error", "", "Error", true},
    {18, "DefinitionError", "", "DefinitionError", true},
    {19, "EvalError", "", "EvalError", true},
    {20, "RangeError", "", "RangeError", true},
    {21, "ReferenceError", "", "ReferenceError", true},
    {22, "SecurityError", "", "SecurityError", true},
    {23, "SyntaxError", "", "SyntaxError", true},
    {24, "TypeError", "", "TypeError", true},
    {25, "URIError", "", "URIError", true},
    {26, "VerifyError", "", "VerifyError", true},
    {27, "UninitializedError", "", "UninitializedError", true},
    {28, "ArgumentError", "", "ArgumentError", true},
    {29, "IOError", "vantor.errors", "Error", false},
    {32, "EOFError", "vantor.errors", "Error", false},
    {30, "MemoryError", "vantor.errors", "Error", false},
    {31, "IllegalOperationError", "vantor.errors", "Error", false},
};

// The helpers take a class id or an error atom and read properties by their script names, so what
// they return has gone through the same lookup a script would use rather than through native
// fields.
class ErrorBodiesTest : public BuiltinWorldTest {
protected:
    Atom errorClass(int classId) {
        ClassClosure* made = classById(classId);
        // The ASSERT macros need a function returning void, so a missing class is recorded as a
        // failure and the caller gets undefined.
        EXPECT_NE(made, nullptr) << "class " << classId;
        return made ? made->toAtom() : kUndefinedAtom;
    }
    Atom errorPrototype(int classId) { return prototypeOf(errorClass(classId))->toAtom(); }
    std::string nameOf(Atom error) { return textOf(get(error, "name")); }
    std::string messageOf(Atom error) { return textOf(get(error, "message")); }
    // The conversion makes the comparison independent of how the number is held in the atom, and
    // it keeps the sign: an id of -1 reads as -1.
    int errorIdOf(Atom error) { return int(core->toInt32(get(error, "errorID"))); }
    std::string toStringOf(Atom error) { return textOf(call(error, "toString")); }

    // Error.throwError(rest...), its method closure read and then called.
    void throwError(std::vector<Atom> rest) {
        // The class object serves twice, as the object the static method is read from and as the
        // receiver of the call. The error raised by the call is not caught here, so callers wrap
        // this helper in `raised`.
        const Atom errorClassObject = errorClass(17);
        callFunction(get(errorClassObject, "throwError"), errorClassObject, std::move(rest));
    }
    // Takes its list by value, so the sort works on a copy. It is for enumeration results whose
    // order is not part of what is tested.
    static std::vector<std::string> sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }
};

// ----- the classes

TEST_F(ErrorBodiesTest, EachClassIsItsGlobalDefinitionAndHasItsLength) {
    for (const ErrorClassCase& c : kErrorClasses) {
        SCOPED_TRACE(c.name);
        const Atom made = errorClass(c.classId);
        // Compares atoms, so the global definition has to be the very same class object, not
        // merely one with an equal name.
        EXPECT_EQ(definition(c.name, c.package), made);
        if (c.hasLength) {
            EXPECT_EQ(core->toInt32(get(made, "length")), 1);
        }
    }
}

TEST_F(ErrorBodiesTest, EachClassExtendsItsBase) {
    struct Case {
        int classId;
        int baseId;
    };
    // 32 on 29 is the one pair whose base is not Error itself. For it the last check in the loop
    // shows that instanceof follows two steps, from EOFError through IOError to Error.
    const Case cases[] = {{18, 17}, {24, 17}, {28, 17}, {29, 17}, {32, 29}, {30, 17}, {31, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classId);
        // The link between prototypes and the result of instanceof on a real instance are checked
        // separately, since a class could be wired correctly for one and not for the other.
        EXPECT_EQ(prototypeOf(errorClass(c.classId))->getDelegate(), prototypeOf(errorClass(c.baseId)));
        const Atom made = construct(errorClass(c.classId));
        EXPECT_EQ(toplevel->instanceof (made, errorClass(c.baseId)), kTrueAtom);
        EXPECT_EQ(toplevel->instanceof (made, errorClass(17)), kTrueAtom);
    }
}

// The slots lie inside the native object, clear of its stack trace, and the
// dynamic-property table after both.
TEST_F(ErrorBodiesTest, InstanceSlotsLieInsideTheNativeObject) {
    for (const ErrorClassCase& c : kErrorClasses) {
        SCOPED_TRACE(c.name);
        Traits* type = classById(c.classId)->ivtable()->traits();
        const TraitsBindings* bindings = type->getTraitsBindings();
        // Stops the test at once if the count differs, because the offsets checked below would
        // then describe another layout.
        ASSERT_EQ(bindings->slotCount(), 3u);
        for (uint32_t i = 0; i < bindings->slotCount(); ++i) {
            EXPECT_GE(bindings->slot(i).offset(), sizeof(ScriptObject)) << i;
            // The slot's end is checked, not just its start: with an object of N bytes the last
            // permitted offset is N - 8. A slot reaching further would run into whatever follows
            // the native part.
            EXPECT_LE(bindings->slot(i).offset() + 8, sizeof(ErrorObject)) << i;
        }
        EXPECT_GE(type->dynamicTableOffset(), sizeof(ErrorObject));
        // The 16 bytes from the table's offset must still fit in the allocated instance size, so
        // the instance has to be larger than the native object alone.
        EXPECT_LE(type->dynamicTableOffset() + 16, type->totalSize());
    }
}

// ----- construction

TEST_F(ErrorBodiesTest, EachClassTakesMessageAndId) {
    for (const ErrorClassCase& c : kErrorClasses) {
        SCOPED_TRACE(c.name);
        const Atom made = construct(errorClass(c.classId), {text("disk full"), number(5)});
        EXPECT_EQ(describe(made).classId, c.classId);
        EXPECT_EQ(nameOf(made), c.instanceName);
        EXPECT_EQ(messageOf(made), "disk full");
        EXPECT_EQ(errorIdOf(made), 5);
        // Built from the instance name and not the class name: a TypeError gives "TypeError: disk
        // full", while an IOError gives "Error: disk full".
        EXPECT_EQ(toStringOf(made), std::string(c.instanceName) + ": disk full");
    }
}

TEST_F(ErrorBodiesTest, EachClassWithoutArgumentsHasEmptyMessageAndIdZero) {
    for (const ErrorClassCase& c : kErrorClasses) {
        SCOPED_TRACE(c.name);
        const Atom made = construct(errorClass(c.classId));
        const Atom message = get(made, "message");
        // An omitted message has to become a real string. If it stayed undefined, toString would
        // append ": undefined" instead of returning the bare name.
        ASSERT_TRUE(isStringAtom(message));
        EXPECT_EQ(textOf(message), "");
        EXPECT_EQ(nameOf(made), c.instanceName);
        EXPECT_EQ(errorIdOf(made), 0);
        EXPECT_EQ(toStringOf(made), c.instanceName);
    }
}

TEST_F(ErrorBodiesTest, CalledAsFunctionErrorClassesConstruct) {
    // Calling the class without `new` and with a null receiver must build a new error from both
    // arguments, not try to convert the first argument to the class.
    const Atom made = keep(callFunction(errorClass(24), kNullObjectAtom, {text("called"), number(3)}));
    EXPECT_EQ(describe(made).classId, 24);
    EXPECT_EQ(toStringOf(made), "TypeError: called");
    EXPECT_EQ(errorIdOf(made), 3);
}

TEST_F(ErrorBodiesTest, MessageIsStoredUnconverted) {
    const Atom five = construct(errorClass(17), {number(5)});
    const Atom message = get(five, "message");
    // The number stays a number in the property and becomes text when toString joins it to the
    // name.
    EXPECT_FALSE(isStringAtom(message));
    EXPECT_EQ(core->toNumber(message), 5);
    EXPECT_EQ(toStringOf(five), "Error: 5");

    const Atom detail = construct(errorClass(17), {text("inner")});
    const Atom outer = construct(errorClass(20), {detail});
    // The same object must come back, so nothing was converted at construction. Its text is taken
    // during the outer toString, which is why the inner "Error: inner" appears whole after
    // "RangeError: ".
    EXPECT_EQ(get(outer, "message"), detail);
    EXPECT_EQ(toStringOf(outer), "RangeError: Error: inner");
}

TEST_F(ErrorBodiesTest, IdIsConvertedToInt32) {
    struct Case {
        const char* what;
        Atom id;
        int expected;
    };
    // ToInt32 drops the fraction towards zero and then wraps modulo 2^32: 4294967297 - 4294967296
    // gives 1, and 2147483648 - 4294967296 gives -2147483648. That last value is written as a
    // subtraction because 2147483648 does not fit an int, so it cannot be negated as an int
    // literal.
    const Case cases[] = {
        {"fraction", number(12.9), 12},
        {"negative fraction", number(-1.5), -1},
        {"beyond 2^32", number(4294967297.0), 1},
        {"2^31", number(2147483648.0), -2147483647 - 1},
        {"NaN", number(std::nan("")), 0},
        {"numeric text", text("7"), 7},
        {"other text", text("seven"), 0},
        {"true", kTrueAtom, 1},
        {"null", kNullObjectAtom, 0},
        {"undefined", kUndefinedAtom, 0},
    };
    // One class from each group: Error itself, a language subclass and a vantor.errors class,
    // whose constructors treat name and message differently but must agree on the id.
    for (int classId : {17, 24, 29}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on class " + std::to_string(classId));
            const Atom made = construct(errorClass(classId), {text("m"), c.id});
            EXPECT_EQ(errorIdOf(made), c.expected);
        }
    }
}

TEST_F(ErrorBodiesTest, PackageErrorsTakeTheirMessageAsString) {
    const Atom fromNumber = construct(errorClass(29), {number(5)});
    const Atom message = get(fromNumber, "message");
    // Here the number 5 has already become the string "5" in the property, whereas Error keeps the
    // number it was given.
    ASSERT_TRUE(isStringAtom(message));
    EXPECT_EQ(textOf(message), "5");

    const Atom fromNull = construct(errorClass(32), {kNullObjectAtom});
    // Conversion to a string type leaves null as null and does not produce the text "null". That
    // word appears when toString joins the message to the name.
    EXPECT_TRUE(isNullOrUndefinedAtom(get(fromNull, "message")));
    EXPECT_EQ(toStringOf(fromNull), "Error: null");
}

TEST_F(ErrorBodiesTest, NameIsReadFromPrototypeAtConstruction) {
    // Must be built before the prototype is changed, since the last check relies on this instance
    // having taken its name from the old value.
    const Atom before = construct(errorClass(17));
    set(errorPrototype(17), "name", text("Custom"));
    EXPECT_EQ(nameOf(construct(errorClass(17))), "Custom");
    // The vantor.errors classes keep what Error's constructor read.
    EXPECT_EQ(nameOf(construct(errorClass(29))), "Custom");
    // EOFError reaches Error's constructor through IOError, so the changed name has to pass
    // through two levels.
    EXPECT_EQ(nameOf(construct(errorClass(32))), "Custom");
    // A language subclass replaces it with its own prototype's.
    EXPECT_EQ(nameOf(construct(errorClass(24))), "TypeError");
    set(errorPrototype(24), "name", text("Mine"));
    // The change to TypeError's prototype shows in new TypeErrors alone. RangeError still reads
    // its own prototype, even though Error's now says "Custom".
    EXPECT_EQ(nameOf(construct(errorClass(24))), "Mine");
    EXPECT_EQ(nameOf(construct(errorClass(20))), "RangeError");
    // Instances made earlier keep theirs.
    EXPECT_EQ(nameOf(before), "Error");
}

// ----- the prototypes

TEST_F(ErrorBodiesTest, ErrorPrototypeHidesOnlyToString) {
    const Atom prototype = errorPrototype(17);
    EXPECT_EQ(textOf(get(prototype, "name")), "Error");
    EXPECT_EQ(textOf(get(prototype, "message")), "Error");
    EXPECT_TRUE(isObjectAtom(get(prototype, "toString")));
    // toString was found by the read above but is missing from this list, so it exists without
    // being enumerable. Sorting keeps the check free of enumeration order.
    EXPECT_EQ(sorted(forInNames(prototype)), (std::vector<std::string>{"message", "name"}));
}

TEST_F(ErrorBodiesTest, SubclassPrototypesHoldOnlyTheirName) {
    for (const ErrorClassCase& c : kErrorClasses) {
        // Error's own prototype also enumerates `message`, so it has a separate test.
        if (c.classId == 17) continue;
        SCOPED_TRACE(c.name);
        const Atom prototype = errorPrototype(c.classId);
        if (c.hasLength) {
            EXPECT_EQ(forInNames(prototype), (std::vector<std::string>{"name"}));
            EXPECT_EQ(textOf(get(prototype, "name")), c.name);
        } else {
            // Nothing is enumerated although reading `name` succeeds, so the list covers the
            // prototype's own properties and the value read next is inherited from
            // Error.prototype.
            EXPECT_TRUE(forInNames(prototype).empty());
            EXPECT_EQ(textOf(get(prototype, "name")), "Error");
        }
        // toString comes from Error.prototype.
        EXPECT_EQ(get(prototype, "toString"), get(errorPrototype(17), "toString"));
    }
}

// ----- toString

TEST_F(ErrorBodiesTest, ToStringJoinsNameAndMessage) {
    struct Case {
        const char* what;
        Atom name;
        Atom message;
        const char* expected;  // null: the result is null
    };
    // An empty string message returns the name alone, otherwise the result is name, ": " and
    // message. A null or undefined name is therefore lost as a null result when it stands alone,
    // but becomes the word "null" once joined, as in "null: x". The number 0 counts as a message,
    // so it gives "Error: 0".
    const Case cases[] = {
        {"empty message", text("Error"), text(""), "Error"},
        {"message", text("Error"), text("boom"), "Error: boom"},
        {"null message", text("Error"), kNullObjectAtom, "Error: null"},
        {"undefined message", text("Error"), kUndefinedAtom, "Error: undefined"},
        {"zero is not the empty string", text("Error"), number(0), "Error: 0"},
        {"numeric name", number(42), text(""), "42"},
        {"null name, empty message", kNullObjectAtom, text(""), nullptr},
        {"undefined name, empty message", kUndefinedAtom, text(""), nullptr},
        {"null name with message", kNullObjectAtom, text("x"), "null: x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Atom error = construct(errorClass(17));
        set(error, "name", c.name);
        set(error, "message", c.message);
        const Atom result = call(error, "toString");
        // Either null or undefined is accepted here, because the table's null pointer stands for
        // the absence of a string and not for one exact atom.
        if (!c.expected) {
            EXPECT_TRUE(isNullOrUndefinedAtom(result));
        } else {
            ASSERT_TRUE(isStringAtom(result));
            EXPECT_EQ(textOf(result), c.expected);
        }
    }
}

TEST_F(ErrorBodiesTest, ToStringConvertsAnObjectNameThroughItsToString) {
    const Atom error = construct(errorClass(17), {text("m")});
    set(error, "name", construct(errorClass(21), {text("inner")}));
    // The name's own toString runs first and gives "ReferenceError: inner", and then the outer
    // message is added as ": m".
    EXPECT_EQ(toStringOf(error), "ReferenceError: inner: m");
}

TEST_F(ErrorBodiesTest, ToStringOnAValueThatIsNoErrorIsTypeError1034) {
    // The function is read once from the prototype and then called on foreign receivers, which
    // gets past the lookup that would normally find each value's own toString.
    const Atom toString = get(errorPrototype(17), "toString");
    const Atom plain = construct(classById(Toplevel::kObjectClass)->toAtom());
    const struct {
        const char* what;
        // Error.prototype is among the receivers because it holds the error properties without
        // being an Error instance, so having the right property names is not enough.
        Atom receiver;
    } cases[] = {{"plain object", plain},
                 {"Error.prototype", errorPrototype(17)},
                 {"string", text("Error")},
                 {"number", number(1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Atom receiver = c.receiver;
        const Raised result = raised([&] { callFunction(toString, receiver); });
        EXPECT_EQ(result.classId, 24);
        EXPECT_EQ(result.errorId, 1034);
    }
}

// ----- messages the core and the host give

// The host's templates by error number, the core's own for the others.
class ErrorTemplatesTest : public ErrorBodiesTest {
protected:
    void SetUp() override {
        ErrorBodiesTest::SetUp();
        // The hook captures this fixture and reads `templates` on each call, so a test can add or
        // replace a text at any point before the error is raised.
        host->errorMessages = [this](int32_t errorId) -> String* {
            const auto found = templates.find(errorId);
            // The qualified call runs AvmCore's own lookup and skips any override. Numbers a test
            // has not set, such as the 1034 raised while checking a receiver, thus still get a
            // message.
            if (found == templates.end()) return core->AvmCore::getErrorMessage(errorId);
            // An entry holding null differs from a missing entry: it returns no string at all,
            // where a missing one falls back to the core's text.
            return found->second ? core->newStringLatin1(found->second) : nullptr;
        };
    }
    void TearDown() override {
        // The hook has to go before the base fixture is torn down, because it refers to this
        // object and to its core.
        host->errorMessages = nullptr;
        ErrorBodiesTest::TearDown();
    }

    // Hides the inherited helper of the same name, hence the qualified call inside. Type and
    // number go in front, so {"x"} becomes {type, number, "x"}, and the raised error is returned
    // as data instead of propagating.
    Raised throwError(Atom type, Atom index, std::vector<Atom> rest) {
        rest.insert(rest.begin(), {type, index});
        return raised([&] { ErrorBodiesTest::throwError(rest); });
    }

    // A null text: the host has no message for the number.
    std::map<int32_t, const char*> templates;
};

TEST_F(ErrorTemplatesTest, ThrowErrorFillsPlaceholdersFromRestArguments) {
    struct Case {
        const char* what;
        const char* pattern;
        std::vector<const char*> arguments;
        const char* expected;
    };
    // The template is read once from left to right. A percent sign and one digit form a
    // placeholder: 1 to 6 insert an argument or nothing if it is missing, and the other digits
    // vanish, so "%0|%7|%8|%9" leaves "|||". A percent sign before anything else is kept, so "%%1"
    // gives "%x", and "%12" is %1 followed by a plain 2. Inserted text is not scanned again, so an
    // argument containing %2 comes out unchanged.
    const Case cases[] = {
        {"one",
         "Array index is not a positive integer (%1).",
         {"7"},
         "Array index is not a positive integer (7)."},
        {"all six", "%1 %2 %3 %4 %5 %6", {"a", "b", "c", "d", "e", "f"}, "a b c d e f"},
        {"missing arguments disappear", "%1-%2-%3", {"x"}, "x--"},
        {"no arguments", "(%1)(%2)", {}, "()()"},
        {"extra arguments are ignored", "%1", {"a", "b", "c", "d", "e", "f", "g", "h"}, "a"},
        {"order and repeats", "%2%1%2", {"a", "b"}, "bab"},
        {"digits outside 1 to 6", "%0|%7|%8|%9", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}, "|||"},
        {"a percent sign without a digit stays", "100% sure %a %", {"x"}, "100% sure %a %"},
        {"a percent sign before a placeholder", "%%1", {"x"}, "%x"},
        {"a digit after a placeholder", "%12", {"x"}, "x2"},
        {"no placeholders", "plain text", {"x"}, "plain text"},
        {"empty template", "", {"x"}, ""},
        {"arguments are inserted as they are", "%1", {"$1 %2 $&"}, "$1 %2 $&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same number gets a new text in each round, so the test also depends on the message
        // being looked up anew for each throw.
        templates[3000] = c.pattern;
        std::vector<Atom> rest;
        for (const char* argument : c.arguments) rest.push_back(text(argument));
        const Raised result = throwError(errorClass(20), number(3000), rest);
        EXPECT_EQ(result.classId, 20);
        EXPECT_EQ(result.errorId, 3000);
        EXPECT_EQ(result.message, c.expected);
    }
}

TEST_F(ErrorTemplatesTest, ThrowErrorConvertsArgumentsToText) {
    templates[3001] = "<%1|%2|%3|%4|%5|%6>";
    const Atom inner = construct(errorClass(17), {text("inner")});
    const Raised result =
        throwError(errorClass(17), number(3001),
                   {kNullObjectAtom, kUndefinedAtom, number(1.5), kTrueAtom, inner, number(-0.0)});
    // Undefined becomes "null" here, unlike in Error's toString, where an undefined message reads
    // "undefined". Negative zero loses its sign, and the error object contributes the result of
    // its toString.
    EXPECT_EQ(result.message, "<null|null|1.5|true|Error: inner|0>");
}

TEST_F(ErrorTemplatesTest, ThrowErrorKeepsTextOutsideAscii) {
    // Latin-1 around the placeholders, a two- and a three-byte UTF-8 character as the
    // argument: each comes out as one character (shown as '?') in its place.
    templates[3002] = "\xE9t\xE9 %1 \xFC%2";
    const Atom argument =
        keep(stringToAtom(core->newStringUTF8(reinterpret_cast<const uint8_t*>("\xC3\xA0\xE2\x82\xAC"), 5)));
    const Raised result = throwError(errorClass(24), number(3002), {argument, text("end")});
    EXPECT_EQ(result.classId, 24);
    EXPECT_EQ(result.message, "?t? ?? ?end");
}

TEST_F(ErrorTemplatesTest, ThrowErrorMakesAnInstanceOfTheGivenClass) {
    templates[3003] = "failed: %1";
    for (const ErrorClassCase& c : kErrorClasses) {
        SCOPED_TRACE(c.name);
        // The message and number must survive the constructors of both groups, including those
        // that convert their message to a string.
        const Raised result = throwError(errorClass(c.classId), number(3003), {text("why")});
        EXPECT_EQ(result.classId, c.classId);
        EXPECT_EQ(result.errorId, 3003);
        EXPECT_EQ(result.message, "failed: why");
    }
}

TEST_F(ErrorTemplatesTest, ThrowErrorWithoutAMessageIsTypeError1009) {
    // The host knows the number but gives no text, so formatting fails on null before a RangeError
    // can be made, and the caller sees a TypeError instead.
    templates[3004] = nullptr;
    const Raised result = throwError(errorClass(20), number(3004), {text("x")});
    EXPECT_EQ(result.classId, 24);
    EXPECT_EQ(result.errorId, 1009);
}

TEST_F(ErrorTemplatesTest, ThrowErrorWithoutATypeIsTypeError1009) {
    // A valid template is supplied so that the null type is the one possible cause of the 1009.
    templates[3005] = "never %1";
    const Raised result = throwError(kNullObjectAtom, number(3005), {text("x")});
    EXPECT_EQ(result.classId, 24);
    EXPECT_EQ(result.errorId, 1009);
}

TEST_F(ErrorTemplatesTest, ThrowErrorPassesTheNumberUnsigned) {
    // The number is a uint: -1 arrives as 4294967295, which the constructor's ToInt32
    // gives back as -1; the message is looked up by the same 32 bits.
    templates[-1] = "all ones";
    const Raised result = throwError(errorClass(17), number(-1), {});
    EXPECT_EQ(result.errorId, -1);
    EXPECT_EQ(result.message, "all ones");
}

TEST_F(ErrorTemplatesTest, ThrowErrorPassesOnWhatAnArgumentThrows) {
    templates[3006] = "%1";
    // An Error's toString on a receiver that is no Error throws; an object whose
    // toString is that function throws the same while its text is taken.
    const Atom trap = construct(classById(Toplevel::kObjectClass)->toAtom());
    set(trap, "toString", get(errorPrototype(17), "toString"));
    // The failure happens while the message is being put together, so the TypeError from the
    // conversion comes out and the requested RangeError with number 3006 does not.
    const Raised result = throwError(errorClass(20), number(3006), {trap});
    EXPECT_EQ(result.classId, 24);
    EXPECT_EQ(result.errorId, 1034);
}

TEST_F(ErrorTemplatesTest, ErrorsTheVmRaisesCarryTheFormattedMessage) {
    templates[1034] = "Type Coercion failed: cannot convert %1 to %2.";
    templates[1009] = "Cannot access a property or method of a null object reference.";
    // Raised directly from native code, without Error.throwError, yet its text comes from the same
    // host hook.
    Raised result = raised([&] { toplevel->throwTypeError(ErrorId::NullObjectReference); });
    EXPECT_EQ(result.classId, 24);
    EXPECT_EQ(result.errorId, 1009);
    EXPECT_EQ(result.message, "Cannot access a property or method of a null object reference.");

    result = raised([&] {
        // The two strings fill %1 and %2 in order, so native callers follow the same placeholder
        // rules as script ones.
        toplevel->throwTypeError(ErrorId::TypeCoercionFailed, core->newStringLatin1("this"),
                                 core->newStringLatin1("that"));
    });
    EXPECT_EQ(result.classId, 24);
    EXPECT_EQ(result.message, "Type Coercion failed: cannot convert this to that.");

    // A coercion that fails in the VM's own conversion.
    const Atom toString = get(errorPrototype(17), "toString");
    const Atom plain = construct(classById(Toplevel::kObjectClass)->toAtom());
    result = raised([&] { callFunction(toString, plain); });
    EXPECT_EQ(result.classId, 24);
    EXPECT_EQ(result.errorId, 1034);
    // Searching backwards from position 0 can match nowhere but at the start, which makes this a
    // prefix test. How the plain object is described in the middle of the message is left open.
    EXPECT_EQ(result.message.rfind("Type Coercion failed: cannot convert ", 0), 0u) << result.message;
    // " to Error." is ten characters long, so this compares exactly the end of the message, where
    // the target type is named.
    EXPECT_EQ(result.message.substr(result.message.size() - 10), " to Error.") << result.message;
}

// ----- without host texts: "Error #" and the number, with the table's text only while a
// debugger is attached

TEST_F(ErrorBodiesTest, WithoutADebuggerMessagesAreTheNumberAlone) {
    // The argument 7 is accepted but does not appear in the message, because without a debugger
    // there is no template text to put it into.
    Raised result = raised([&] { throwError({errorClass(20), number(1005), number(7)}); });
    EXPECT_EQ(result.classId, 20);
    EXPECT_EQ(result.errorId, 1005);
    EXPECT_EQ(result.message, "Error #1005");

    result = raised([&] { toplevel->throwTypeError(ErrorId::NullObjectReference); });
    EXPECT_EQ(result.classId, 24);
    EXPECT_EQ(result.errorId, 1009);
    EXPECT_EQ(result.message, "Error #1009");

    result = raised([&] {
        // The native route to the same number must give the same short message as the script route
        // above, with its argument dropped as well.
        toplevel->throwRangeError(ErrorId::ArrayIndexNotPositiveInteger, core->newStringLatin1("7"));
    });
    EXPECT_EQ(result.classId, 20);
    EXPECT_EQ(result.message, "Error #1005");
}

class ErrorsWithDebuggerTest : public ErrorBodiesTest {
protected:
    void SetUp() override {
        ErrorBodiesTest::SetUp();
        // The debugger is attached after the base setup, which provides the core. From then on
        // messages carry the table's text after the number.
        core->debugger = testsupport::quietDebugger(core);
    }
    void TearDown() override {
        // Detached first, so that the base fixture tears the core down in the state it set up.
        core->debugger = nullptr;
        ErrorBodiesTest::TearDown();
    }

private:
};

TEST_F(ErrorsWithDebuggerTest, ThrowErrorFillsTheTablesTemplate) {
    Raised result = raised([&] { throwError({errorClass(20), number(1005), number(7)}); });
    EXPECT_EQ(result.classId, 20);
    EXPECT_EQ(result.errorId, 1005);
    // The number and a colon come first, then the table's template with its placeholder filled by
    // 7.
    EXPECT_EQ(result.message, "Error #1005: Array index is not a positive integer (7).");

    result = raised([&] { throwError({errorClass(24), number(1034), text("x")}); });
    EXPECT_EQ(result.classId, 24);
    // The template has two placeholders and one argument is given, so %2 becomes empty and the
    // text ends in "to .".
    EXPECT_EQ(result.message, "Error #1034: Type Coercion failed: cannot convert x to .");
}

TEST_F(ErrorsWithDebuggerTest, StackTraceSurvivesTheSlotWrites) {
    // An id of -1 sets all 32 bits of its slot. If the message or id slot overlapped the stored
    // stack trace, these writes would damage it and the getStackTrace call below would show it.
    const Atom made = construct(errorClass(24), {text("lost"), number(-1)});
    EXPECT_EQ(errorIdOf(made), -1);
    const std::string trace = textOf(callFunction(get(made, "getStackTrace"), made));
    // The trace has to open with the error's own text and a line break. The frames after it are
    // not compared.
    EXPECT_EQ(trace.rfind("TypeError: lost\n", 0), 0u) << trace;
}

TEST_F(ErrorsWithDebuggerTest, ErrorsTheVmRaisesCarryTheTablesText) {
    const Raised result = raised([&] { toplevel->throwTypeError(ErrorId::NullObjectReference); });
    EXPECT_EQ(result.classId, 24);
    // Has the same form as the script route, number first and then text, with nothing to fill in
    // because this template has no placeholders.
    EXPECT_EQ(result.message, "Error #1009: Cannot access a property or method of a null object reference.");
}

}  // namespace
}  // namespace Quenvar
