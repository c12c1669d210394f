// The compiled bodies of Array, and the natives they forward to, as script code
// reaches them: the constructor, the class initializer's constants and prototype
// functions, the methods in the AS3 namespace and the private _join.

#include <cmath>
#include <limits>

#include "BuiltinConstants.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/support/TestNumbers.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/runtime/CompatibilityFlags.h"

namespace Quenvar {
namespace {

namespace ArrayConstants = abcblock::Builtin::Array;

// Fixture for driving Array as script would: tests build receivers with these helpers, call a
// method in the AS3 namespace through callAS3 or as a prototype function through callFunction,
// then compare text forms. Checking both routes matters because they accept different receivers:
// the AS3 methods are called here on real Arrays, while many of the prototype functions also take
// plain objects.
class ArrayBodiesTest : public BuiltinWorldTest {
protected:
    Atom arrayClass() { return definition("Array"); }
    Atom arrayPrototype() { return prototypeOf(arrayClass())->toAtom(); }
    // Reads the function by name through an ordinary property get, so the tests call whatever the
    // class initializer installed on the prototype.
    Atom prototypeFunction(const char* name) { return get(arrayPrototype(), name); }

    // An Array holding the values, made by the native maker (no constructor rules).
    Atom array(const std::vector<Atom>& values) {
        // Skipping the constructor matters for a single number: array({number(3)}) holds the one
        // element 3, while constructing with the same argument gives length 3 and no elements.
        return keep(
            ArrayClass::of(toplevel)->newArrayFromValues(values.data(), uint32_t(values.size()))->toAtom());
    }
    Atom newObject() { return keep(construct(definition("Object"))); }
    // A plain object with the values at indexes 0, 1, ... and a matching `length`.
    Atom arrayLike(const std::vector<Atom>& values) {
        // On a plain object `length` is an ordinary property that index writes do not maintain, so
        // it is set by hand. Tests overwrite it later to make it disagree with the indexes.
        const Atom object = newObject();
        for (size_t i = 0; i < values.size(); ++i)
            atomObject(object)->setUintProperty(uint32_t(i), values[i]);
        set(object, "length", number(double(values.size())));
        return object;
    }

    // The cast undoes the sign of toInt32, so a length of 2^31 or more still compares correctly:
    // 4294967295 converts to -1 and comes back as 4294967295.
    uint32_t lengthOf(Atom object) { return uint32_t(core->toInt32(get(object, "length"))); }
    // The elements below `length` in their string forms, "_" for an absent index.
    std::string elements(Atom object) {
        // The argument must be an object atom. The walk visits each index below `length`, so call
        // this on short receivers. A present null prints as "null", which keeps it distinct from a
        // hole's "_".
        ScriptObject* target = atomObject(object);
        std::string out;
        const uint32_t length = lengthOf(object);
        for (uint32_t i = 0; i < length; ++i) {
            if (i) out += ",";
            out += target->hasUintProperty(i) ? textOf(target->getUintProperty(i)) : "_";
        }
        return out;
    }
    // The atom kind is tested before atomObject is applied, so a result that is not an object
    // becomes null and fails the caller's assertion instead of being dereferenced.
    ArrayObject* arrayObject(Atom value) {
        return isObjectAtom(value) ? atomObject(value)->asArray() : nullptr;
    }

    // The private static `_join`, called through its method environment.
    Atom privateJoin(Atom o, Atom sep) {
        // The method is reached by its dispatch id in the class closure's vtable, because a
        // private name is out of reach for the by-name helpers. The class itself is the receiver
        // in argv[0], and the count of 2 covers just the arguments after it.
        ClassClosure* arrays = atomObject(arrayClass())->asClassClosure();
        MethodEnv* env = arrays->vtable()->methodEnv(ArrayConstants::statics::dispatch::private_join_);
        Atom argv[3] = {arrays->toAtom(), o, sep};
        return invokeMethodEnv(toplevel, env, 2, argv);
    }

    // A function object whose conversion to a primitive throws TypeError 1034: its
    // `valueOf` and `toString` are the prototype's toString, which refuses a receiver
    // that is not an Array.
    Atom valueThatThrowsOnConversion() {
        // This is the prototype's own `shift` object, not a fresh function, so the two properties
        // set here stay on it for the rest of the test. Both conversion methods are replaced so
        // that the throw comes whichever one is tried first.
        const Atom function = prototypeFunction("shift");
        set(function, "valueOf", prototypeFunction("toString"));
        set(function, "toString", prototypeFunction("toString"));
        return function;
    }
};

// ----- construction

TEST_F(ArrayBodiesTest, ConstructorAndCallAsFunctionFollowTheLengthRules) {
    // A lone numeric argument is a length and must be a whole number from 0 to 2^32 - 1. Any other
    // argument list becomes the elements, which is why the string "3" gives one element and the
    // number 3 gives three holes. In rows that expect a RangeError the length, elements and
    // denseEntries columns are not read.
    struct Case {
        const char* label;
        std::vector<Atom> args;
        uint32_t length;
        std::string elements;   // checked for lengths up to 3
        uint32_t denseEntries;  // a length alone reserves no element storage
        bool rangeError;        // RangeError 1005
    };
    // The limits sit in neighbouring rows: 4294967295 is the largest length accepted and
    // 4294967296 the first one too large. Rows longer than 3 leave the elements text empty because
    // it is not compared.
    const Case cases[] = {
        {"no arguments", {}, 0, "", 0, false},
        {"zero", {number(0)}, 0, "", 0, false},
        {"three", {number(3)}, 3, "_,_,_", 0, false},
        {"beyond the always-dense size", {number(1000)}, 1000, "", 0, false},
        {"largest length", {number(4294967295.0)}, 4294967295u, "", 0, false},
        {"fraction", {number(3.5)}, 0, "", 0, true},
        {"negative", {number(-1)}, 0, "", 0, true},
        {"NaN", {number(kNaN)}, 0, "", 0, true},
        {"2^32", {number(4294967296.0)}, 0, "", 0, true},
        {"one string", {text("3")}, 1, "3", 1, false},
        {"one Boolean", {kTrueAtom}, 1, "true", 1, false},
        {"one null", {kNullObjectAtom}, 1, "null", 1, false},
        {"two numbers", {number(3), number(4)}, 2, "3,4", 2, false},
        {"a number and a string", {number(7), text("x")}, 2, "7,x", 2, false},
    };
    // Calling the class as a function must give the same outcome as constructing it, errors
    // included, so the whole table runs once for each way.
    for (bool asFunction : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (asFunction ? " (called)" : " (constructed)"));
            // Creation is wrapped in a lambda so that one expression serves both branches:
            // raised() runs it to catch the error, and the other rows call it directly.
            const auto make = [&] {
                return asFunction ? callFunction(arrayClass(), kNullObjectAtom, c.args)
                                  : construct(arrayClass(), c.args);
            };
            if (c.rangeError) {
                const Raised error = raised(make);
                EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass);
                EXPECT_EQ(error.errorId, 1005);
                // Without a debugger the message is the number alone.
                EXPECT_EQ(error.message, "Error #1005");
                continue;
            }
            const Atom made = make();
            ArrayObject* madeArray = arrayObject(made);
            // An ASSERT rather than an EXPECT, because the lines below dereference the pointer.
            ASSERT_NE(madeArray, nullptr);
            EXPECT_EQ(madeArray->getLength(), c.length);
            // Even the largest length must leave the array dense with no dense entries; storage
            // sized by the length would need room for 4294967295 elements here.
            EXPECT_TRUE(madeArray->isDense());
            EXPECT_EQ(madeArray->getDenseLength(), c.denseEntries);
            // The bound keeps elements() away from the long rows, where it would step through as
            // many as 4294967295 indexes.
            if (c.length <= 3) {
                EXPECT_EQ(elements(made), c.elements);
            }
        }
    }
}

// Follows up the rule that a bare length reserves nothing: writing index 500 of 1000 must neither
// change the length nor make its neighbour 499 present.
TEST_F(ArrayBodiesTest, ALengthOnlyArrayTakesElementsAnywhere) {
    const Atom made = construct(arrayClass(), {number(1000)});
    atomObject(made)->setUintProperty(500, text("middle"));
    EXPECT_EQ(lengthOf(made), 1000u);
    EXPECT_EQ(textOf(atomObject(made)->getUintProperty(500)), "middle");
    EXPECT_FALSE(atomObject(made)->hasUintProperty(499));
}

TEST_F(ArrayBodiesTest, ClassConstants) {
    struct Case {
        const char* name;
        int value;
    };
    // The five options are separate bits, so script can add or OR them: NUMERIC with DESCENDING is
    // 16 | 2 = 18. The last row is not an option but the `length` of the class object itself.
    const Case cases[] = {{"CASEINSENSITIVE", 1},    {"DESCENDING", 2}, {"UNIQUESORT", 4},
                          {"RETURNINDEXEDARRAY", 8}, {"NUMERIC", 16},   {"length", 1}};
    for (const Case& c : cases) EXPECT_EQ(core->toInt32(get(arrayClass(), c.name)), c.value) << c.name;
}

TEST_F(ArrayBodiesTest, PrototypeFunctionsAreInstalledAndHiddenFromForIn) {
    const char* const names[] = {"join",   "pop",     "toString",    "toLocaleString", "push",   "reverse",
                                 "concat", "shift",   "slice",       "unshift",        "splice", "sort",
                                 "sortOn", "indexOf", "lastIndexOf", "every",          "filter", "forEach",
                                 "map",    "some"};
    const Atom prototype = arrayPrototype();
    // The traits table is indexed by type code minus one.
    Traits* functionType = core->builtinTraits[kBuiltinTypeFunction - 1];
    for (const char* name : names) {
        const Atom function = get(prototype, name);
        // The object test comes first so that a missing property, which reads as undefined, is
        // reported under its name instead of being passed on to istype.
        EXPECT_TRUE(isObjectAtom(function) && core->istype(function, functionType)) << name;
        EXPECT_FALSE(atomObject(prototype)->getAtomPropertyIsEnumerable(text(name))) << name;
    }
    // The loop covers just the listed names; this also catches an enumerable property that is not
    // on the list.
    EXPECT_TRUE(forInNames(prototype).empty());
    // The prototype itself is an empty Array.
    EXPECT_EQ(lengthOf(prototype), 0u);
}

// ----- join and the string forms

TEST_F(ArrayBodiesTest, JoinSkipsNullAndUndefinedAndConvertsTheSeparator) {
    // Four elements need three separators, and the two in the middle add no text. With "-" that is
    // 1, three dashes and 2, so "1---2".
    const Atom values = array({number(1), kNullObjectAtom, kUndefinedAtom, number(2)});
    struct Case {
        std::vector<Atom> args;
        const char* joined;
    };
    // An omitted or undefined separator means a comma, while null is converted like any other
    // value and becomes the text "null". The number 0 becomes "0", so 1, three zeros and 2 read
    // "10002".
    const Case cases[] = {
        {{text("-")}, "1---2"},      {{}, "1,,,2"},
        {{kUndefinedAtom}, "1,,,2"}, {{kNullObjectAtom}, "1nullnullnull2"},
        {{number(0)}, "10002"},      {{text("")}, "12"},
    };
    const Atom join = prototypeFunction("join");
    for (const Case& c : cases) {
        EXPECT_EQ(textOf(callAS3(values, "join", c.args)), c.joined) << c.joined;
        EXPECT_EQ(textOf(callFunction(join, values, c.args)), c.joined) << c.joined;
    }
    // A hole reads as undefined.
    const Atom withHole = array({number(1)});
    // Writing index 2 of a one-element array raises the length to 3 and leaves index 1 absent.
    atomObject(withHole)->setUintProperty(2, number(3));
    EXPECT_EQ(textOf(callAS3(withHole, "join")), "1,,3");
}

TEST_F(ArrayBodiesTest, PrivateJoinRefusesNullAndUndefinedAndReadsAnyLength) {
    // The two empty values are told apart by error id: 1009 for null and 1010 for undefined.
    Raised error = raised([&] { privateJoin(kNullObjectAtom, text(",")); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1009);
    error = raised([&] { privateJoin(kUndefinedAtom, text(",")); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1010);

    // Any object with a length, taken as uint.
    const Atom object = arrayLike({text("a"), text("b")});
    EXPECT_EQ(textOf(privateJoin(object, text("+"))), "a+b");
    set(object, "length", text("1"));
    // The text "1" converts to a length of 1, so "b" is still stored at index 1 but is not read.
    // With a single element the undefined separator has no place to appear.
    EXPECT_EQ(textOf(privateJoin(object, kUndefinedAtom)), "a");
}

TEST_F(ArrayBodiesTest, ToStringJoinsWithCommasAndRefusesOtherReceivers) {
    const Atom toString = prototypeFunction("toString");
    EXPECT_EQ(textOf(callFunction(toString, array({}))), "");
    EXPECT_EQ(textOf(callFunction(toString, array({number(1), kNullObjectAtom, text("b")}))), "1,,b");
    // The string "a,b" is among the receivers because its text looks just like a joined array; the
    // check must go by type, not by what the value prints.
    for (Atom receiver : {newObject(), number(3), text("a,b")}) {
        const Raised error = raised([&] { callFunction(toString, receiver); });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << textOf(receiver);
        EXPECT_EQ(error.errorId, 1034) << textOf(receiver);
    }
}

TEST_F(ArrayBodiesTest, ToLocaleStringCallsEachElementsOwnToLocaleString) {
    // The inner Array's own toLocaleString is pop: each call answers its last element
    // and removes it.
    const Atom inner = array({number(7), number(8)});
    set(inner, "toLocaleString", prototypeFunction("pop"));
    // The same inner Array appears twice, and popping changes it, so the result shows one call for
    // each appearance: 8 first, then 7. Null and undefined add empty text without a call, which
    // gives ",8,,7".
    const Atom outer = array({kNullObjectAtom, inner, kUndefinedAtom, inner});
    EXPECT_EQ(textOf(callFunction(prototypeFunction("toLocaleString"), outer)), ",8,,7");
    EXPECT_EQ(lengthOf(inner), 0u);

    // Like toString, and unlike join, toLocaleString refuses a receiver that is not an Array.
    const Raised error = raised([&] { callFunction(prototypeFunction("toLocaleString"), newObject()); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1034);
}

TEST_F(ArrayBodiesTest, AnElementWhoseConversionThrowsEndsTheJoin) {
    // The throwing value comes second, so the join has already handled one element when the
    // conversion fails. The error must reach the caller as it was raised, with no partial text
    // returned.
    const Atom values = array({number(1), valueThatThrowsOnConversion()});
    const Raised error = raised([&] { callAS3(values, "join"); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1034);
}

// Every conversion of an array that holds itself, directly or through another array,
// recurses until the stack check ends it in Error 1023; none is cut short by a rule of
// its own.
TEST_F(ArrayBodiesTest, ConvertingAnArrayThatHoldsItselfEndsInStackOverflow) {
    // Has to come before the first conversion, since the recursion below has no end of its own and
    // relies on the stack check to stop it.
    raiseStackOverflowBelowHere(1024 * 1024);
    // Two shapes of cycle are built: `self` contains itself directly, while `outer` contains
    // `inner`, which contains `outer`. A check that compared an element just with its own array
    // would notice the first and miss the second.
    const Atom self = array({number(1)});
    callAS3(self, "push", {self});
    const Atom outer = array({text("a")});
    const Atom inner = array({outer});
    callAS3(outer, "push", {inner});
    const Atom toText = definition("String");
    expectStackOverflowFromEach(
        {
            {"String", [&](Atom a) { return callFunction(toText, global()->toAtom(), {a}); }},
            {"toString", [&](Atom a) { return callFunction(prototypeFunction("toString"), a); }},
            {"join", [&](Atom a) { return callFunction(prototypeFunction("join"), a); }},
            {"AS3 join", [&](Atom a) { return callAS3(a, "join"); }},
            {"toLocaleString", [&](Atom a) { return callFunction(prototypeFunction("toLocaleString"), a); }},
            {"_join", [&](Atom a) { return privateJoin(a, text("+")); }},
        },
        {self, outer});
    // Ordinary nesting must still convert once the overflows have been caught, so a stack error
    // may not leave conversion in a broken state.
    EXPECT_EQ(textOf(callAS3(array({number(1), array({number(2)})}), "join")), "1,2");
}

// Arrays whose elements are the level below twice, as data read from outside can be
// made: each level doubles the text, so 40 levels would take 2^40 units. Every way of
// converting one is the string length limit's too-large stop before any of the text is
// built, where building it would never end; a few levels still convert as ever.
using ArrayBodiesDeathTest = ArrayBodiesTest;

// GoogleTest runs suites whose names end in DeathTest before the others, which is why this test
// has its own alias of the fixture.
TEST_F(ArrayBodiesDeathTest, ATextPastTheLengthLimitIsTheTooLargeStopBeforeItIsBuilt) {
    // Each level stores the same array atom twice, so n levels need just n + 1 arrays while the
    // text holds 2^n copies of "ab". That lets 40 levels be built cheaply: 41 small arrays stand
    // for more than 2^40 characters.
    auto doubled = [&](int32_t levels) {
        Atom level = array({text("ab")});
        for (int32_t i = 0; i < levels; ++i) level = array({level, level});
        return level;
    };
    // Three levels give 2^3 = 8 copies, far below the limit, which shows that shared elements are
    // not refused for being shared.
    EXPECT_EQ(textOf(callFunction(prototypeFunction("toString"), doubled(3))), "ab,ab,ab,ab,ab,ab,ab,ab");
    // The given separator applies to the outermost array alone. Nested arrays go through their own
    // string conversion and keep commas, hence "ab,ab+c+ab,ab".
    EXPECT_EQ(textOf(privateJoin(array({doubled(1), text("c"), doubled(1)}), text("+"))), "ab,ab+c+ab,ab");
    // The separators alone pass the limit where the elements' own texts are not known.
    EXPECT_EQ(textOf(callFunction(prototypeFunction("toLocaleString"),
                                  array({array({number(1), number(2)}), array({number(3)})}))),
              "1,2,3");

    const Atom toText = definition("String");
    // The stop has to come from measuring the text ahead of time. The row with an empty separator
    // shows that the elements alone are enough to pass the limit.
    expectTooLargeStopFromEach(
        {
            {"String", [&](Atom v) { return callFunction(toText, global()->toAtom(), {v}); }},
            {"toString", [&](Atom v) { return callFunction(prototypeFunction("toString"), v); }},
            {"join", [&](Atom v) { return callFunction(prototypeFunction("join"), v, {text("")}); }},
            {"AS3 join", [&](Atom v) { return callAS3(v, "join"); }},
            {"_join", [&](Atom v) { return privateJoin(v, text("+")); }},
            {"toLocaleString", [&](Atom v) { return callFunction(prototypeFunction("toLocaleString"), v); }},
        },
        {doubled(40)});
}

// ----- the generic prototype functions

TEST_F(ArrayBodiesTest, PushOnAnyReceiverStoresAfterTheLengthAndSetsIt) {
    const Atom push = prototypeFunction("push");

    // An object with no `length` counts as length 0, and push creates the property as it stores
    // the first value.
    const Atom plain = newObject();
    EXPECT_EQ(core->toInt32(callFunction(push, plain, {text("a")})), 1);
    EXPECT_EQ(lengthOf(plain), 1u);
    EXPECT_EQ(elements(plain), "a");

    // Two existing elements plus two arguments: the values go to indexes 2 and 3, and the new
    // length 4 is both stored and returned.
    const Atom withLength = arrayLike({text("a"), text("b")});
    EXPECT_EQ(core->toInt32(callFunction(push, withLength, {text("c"), text("d")})), 4);
    EXPECT_EQ(elements(withLength), "a,b,c,d");

    // No arguments: the length is written back as an unsigned integer.
    const Atom textLength = newObject();
    set(textLength, "length", text("2"));
    EXPECT_EQ(core->toInt32(callFunction(push, textLength)), 2);
    EXPECT_TRUE(isIntegerAtom(get(textLength, "length")));

    const Atom values = array({number(1)});
    EXPECT_EQ(core->toInt32(callFunction(push, values, {number(2), number(3)})), 3);
    EXPECT_EQ(elements(values), "1,2,3");
}

TEST_F(ArrayBodiesTest, PushPastTheLargestIndexKeepsTheValueUnderItsName) {
    const Atom object = newObject();
    set(object, "length", number(4294967295.0));
    // The first value lands on index 4294967295. The next position, 4294967296, does not fit a
    // uint, so it becomes the property name "4294967296".
    const Atom result = callFunction(prototypeFunction("push"), object, {text("last"), text("beyond")});
    EXPECT_EQ(atomObject(object)->getUintProperty(4294967295u), text("last"));
    EXPECT_EQ(textOf(get(object, "4294967296")), "beyond");
    // Nothing wrapped onto the low indexes.
    EXPECT_FALSE(atomObject(object)->hasUintProperty(0));
    // The new length does wrap, unlike the positions: 4294967295 + 2 is 4294967297, which is 1 as
    // a uint. The stored and returned lengths must agree on that.
    EXPECT_EQ(core->toInt32(result), 1);
    EXPECT_EQ(lengthOf(object), 1u);
}

TEST_F(ArrayBodiesTest, UnshiftOnAPlainObjectMovesPresentIndexesAndClearsMissingOnes) {
    // The length covers indexes 0 and 1, of which 1 is missing, and leaves the value at 2 outside.
    const Atom object = newObject();
    atomObject(object)->setUintProperty(0, text("a"));
    atomObject(object)->setUintProperty(2, text("stale"));
    set(object, "length", number(2));
    const Atom result = callFunction(prototypeFunction("unshift"), object, {text("z")});
    EXPECT_EQ(core->toInt32(result), 3);
    // Index 1 is missing, so its target 2 is cleared and "stale" goes; "a" moves from 0 to 1 and
    // "z" takes 0. The order of moves matters: handling index 0 first would put "a" at 1 and then
    // carry it on to 2, giving "z,a,a".
    EXPECT_EQ(elements(object), "z,a,_");

    const Atom two = arrayLike({text("a"), text("b")});
    EXPECT_EQ(core->toInt32(callFunction(prototypeFunction("unshift"), two, {text("x"), text("y")})), 4);
    EXPECT_EQ(elements(two), "x,y,a,b");
}

TEST_F(ArrayBodiesTest, UnshiftOnAnArrayUsesTheArrayPath) {
    const Atom values = array({number(1), number(2)});
    // Both calls below act on the same array, so the second one starts from the three elements the
    // first one left.
    EXPECT_EQ(core->toInt32(callFunction(prototypeFunction("unshift"), values, {number(0)})), 3);
    EXPECT_EQ(elements(values), "0,1,2");
    // Several arguments keep their order at the front: -2 goes to index 0 and -1 to index 1.
    EXPECT_EQ(core->toInt32(callAS3(values, "unshift", {number(-2), number(-1)})), 5);
    EXPECT_EQ(elements(values), "-2,-1,0,1,2");
    // Without arguments the call just answers the current length.
    EXPECT_EQ(core->toInt32(callFunction(prototypeFunction("unshift"), values)), 5);
}

TEST_F(ArrayBodiesTest, NativeBackedPrototypeFunctionsWorkOnArrayLikeObjects) {
    struct Case {
        const char* name;
        std::vector<Atom> args;
        std::string result;
        std::string after;  // the object's elements afterwards
    };
    // Results are compared as text, so an array result such as slice's reads "b,c" and an index
    // reads "1". In the longer splice row one element goes and two come in, so the length becomes
    // 3 - 1 + 2 = 4. The concat result holds just the argument "d": the elements of a receiver
    // that is not an Array are not copied in.
    const Case cases[] = {
        {"join", {text("-")}, "a-b-c", "a,b,c"},
        {"pop", {}, "c", "a,b"},
        {"shift", {}, "a", "b,c"},
        {"reverse", {}, "the receiver", "c,b,a"},
        {"slice", {number(1)}, "b,c", "a,b,c"},
        {"splice", {number(0), number(1)}, "a", "b,c"},
        {"splice", {number(1), number(1), text("x"), text("y")}, "b", "a,x,y,c"},
        {"indexOf", {text("b")}, "1", "a,b,c"},
        {"lastIndexOf", {text("a")}, "0", "a,b,c"},
        {"concat", {text("d")}, "d", "a,b,c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each row, because several of these functions change their receiver.
        const Atom object = arrayLike({text("a"), text("b"), text("c")});
        const Atom result = callFunction(prototypeFunction(c.name), object, c.args);
        // This text is a marker in the table, not an expected string: reverse must return the very
        // object it was given.
        if (c.result == "the receiver") {
            EXPECT_EQ(result, object);
        } else {
            EXPECT_EQ(textOf(result), c.result);
        }
        EXPECT_EQ(elements(object), c.after);
    }
}

TEST_F(ArrayBodiesTest, IterationPrototypeFunctionsWorkOnArrayLikeObjects) {
    const Atom object = arrayLike({text("a"), text("b")});
    const Atom collected = array({});
    // push answers the collector's new length, which map gathers.
    const Atom lengths =
        callFunction(prototypeFunction("map"), object, {prototypeFunction("push"), collected});
    // The callback gets three arguments, the element, its index and the object, and push appends
    // all three. The collector therefore has length 3 after the first element and 6 after the
    // second.
    EXPECT_EQ(elements(lengths), "3,6");
    ASSERT_EQ(lengthOf(collected), 6u);
    EXPECT_EQ(textOf(atomObject(collected)->getUintProperty(3)), "b");
    // Index 5 is the last argument of the second call: the array-like object itself, not an Array
    // made from it.
    EXPECT_EQ(atomObject(collected)->getUintProperty(5), object);
    EXPECT_EQ(callFunction(prototypeFunction("forEach"), object, {prototypeFunction("push"), collected}),
              kUndefinedAtom);
    // forEach reuses the collector, so its two calls add another six values.
    EXPECT_EQ(lengthOf(collected), 12u);
}

// ----- the AS3 methods

TEST_F(ArrayBodiesTest, PushPopConcatAndReverse) {
    const Atom values = array({number(1)});
    EXPECT_EQ(core->toInt32(callAS3(values, "push", {number(2), number(3)})), 3);
    EXPECT_EQ(core->toInt32(callAS3(values, "pop")), 3);
    EXPECT_EQ(elements(values), "1,2");

    // An Array argument is spread into its elements, while the other arguments are added as they
    // are.
    const Atom joined = callAS3(values, "concat", {number(3), array({number(4), number(5)}), text("six")});
    EXPECT_EQ(elements(joined), "1,2,3,4,5,six");
    // concat must return a new Array and leave its receiver alone; reverse, further down, does the
    // opposite and returns the receiver changed in place.
    EXPECT_NE(joined, values);
    EXPECT_EQ(elements(values), "1,2");
    EXPECT_EQ(elements(callAS3(values, "concat")), "1,2");

    EXPECT_EQ(callAS3(values, "reverse"), values);
    EXPECT_EQ(elements(values), "2,1");
    EXPECT_EQ(textOf(callAS3(values, "shift")), "2");
    EXPECT_EQ(elements(values), "1");
}

TEST_F(ArrayBodiesTest, SliceConvertsItsBoundsToNumbers) {
    const Atom values = array({number(1), number(2), number(3), number(4)});
    struct Case {
        std::vector<Atom> args;
        const char* sliced;
    };
    // Fractions are cut off, so 1.9 and "3.2" select from 1 up to but not including 3. A negative
    // start counts from the end: -2 of 4 elements is index 2. The text "x" is not a number and
    // acts as 0, and a start beyond the end gives an empty Array.
    const Case cases[] = {
        {{}, "1,2,3,4"},          {{number(1), number(3)}, "2,3"},     {{number(-2)}, "3,4"},
        {{text("1")}, "2,3,4"},   {{number(1.9), text("3.2")}, "2,3"}, {{number(3), number(1)}, ""},
        {{text("x")}, "1,2,3,4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elements(callAS3(values, "slice", c.args)), c.sliced) << c.sliced;
        EXPECT_EQ(elements(callFunction(prototypeFunction("slice"), values, c.args)), c.sliced) << c.sliced;
    }
    EXPECT_EQ(elements(values), "1,2,3,4");
    // The prototype's slice of a value that is not an object answers null.
    EXPECT_EQ(callFunction(prototypeFunction("slice"), number(5)), kNullObjectAtom);
}

TEST_F(ArrayBodiesTest, SpliceWithoutArgumentsChangesNothing) {
    const Atom values = array({number(1), number(2), number(3)});
    // With no arguments the result is undefined rather than an empty Array, through both routes.
    EXPECT_EQ(callAS3(values, "splice"), kUndefinedAtom);
    EXPECT_EQ(callFunction(prototypeFunction("splice"), values), kUndefinedAtom);
    EXPECT_EQ(elements(values), "1,2,3");

    // One element is removed at index 1 and two are inserted there, so the length grows from 3 to
    // 4.
    const Atom removed = callAS3(values, "splice", {number(1), number(1), text("x"), text("y")});
    EXPECT_EQ(elements(removed), "2");
    EXPECT_EQ(elements(values), "1,x,y,3");
    // With no count, removal runs to the end. The start -1 of 4 elements is index 3, so just the
    // last one goes.
    EXPECT_EQ(elements(callAS3(values, "splice", {number(-1)})), "3");
    EXPECT_EQ(elements(values), "1,x,y");
}

TEST_F(ArrayBodiesTest, IndexOfAndLastIndexOfConvertFromIndexToInt) {
    const Atom values = array({number(1), number(2), number(1), text("1")});
    struct Case {
        const char* method;
        std::vector<Atom> args;
        int index;
    };
    // Matching does not convert: the number 1 skips the text "1" at index 3, so searching from 3
    // gives -1. Negative starts count from the end: for indexOf, -2 is index 2; for lastIndexOf,
    // -3 is index 1, where the 2 is found, and -4 is index 0, before it. A start of 100 is cut
    // back to the last element.
    const Case cases[] = {
        {"indexOf", {number(1)}, 0},
        {"indexOf", {number(1), number(1)}, 2},
        {"indexOf", {number(1), text("1")}, 2},
        {"indexOf", {number(1), number(-2)}, 2},
        {"indexOf", {number(1), number(3)}, -1},
        {"indexOf", {text("1")}, 3},
        {"indexOf", {number(5)}, -1},
        {"lastIndexOf", {number(1)}, 2},
        {"lastIndexOf", {number(1), number(1)}, 0},
        {"lastIndexOf", {number(1), number(1.7)}, 0},
        {"lastIndexOf", {number(2), number(-3)}, 1},
        {"lastIndexOf", {number(2), number(-4)}, -1},
        {"lastIndexOf", {number(1), number(100)}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.index));
        EXPECT_EQ(core->toInt32(callAS3(values, c.method, c.args)), c.index);
        EXPECT_EQ(core->toInt32(callFunction(prototypeFunction(c.method), values, c.args)), c.index);
    }
}

TEST_F(ArrayBodiesTest, SortAndSortOnForwardTheirOptions) {
    const Atom numbers = array({number(10), number(9), number(1)});
    callAS3(numbers, "sort");
    // Without options the elements compare as text, which puts "10" before "9".
    EXPECT_EQ(elements(numbers), "1,10,9");
    callAS3(numbers, "sort", {get(arrayClass(), "NUMERIC")});
    EXPECT_EQ(elements(numbers), "1,9,10");
    // The options combine as bits, here 16 | 2 = 18, and both must arrive: text order alone would
    // leave 9 in front.
    const Atom descending = number(double(ArrayClass::kNumeric | ArrayClass::kDescending));
    callFunction(prototypeFunction("sort"), numbers, {descending});
    EXPECT_EQ(elements(numbers), "10,9,1");

    // Records with a field `a`; the arguments after the options are ignored.
    const Atom first = array({text("first")});
    set(first, "a", number(2));
    // The records are Arrays carrying an extra property `a`, so elements() prints their one
    // element as a label and the resulting order can be read directly.
    const Atom second = array({text("second")});
    set(second, "a", number(1));
    const Atom records = array({first, second});
    callAS3(records, "sortOn", {text("a"), number(0), text("ignored"), number(4)});
    // Ascending order on `a` puts 1 before 2, so `second` comes first; the descending call below
    // turns that round.
    EXPECT_EQ(elements(records), "second,first");
    callFunction(prototypeFunction("sortOn"), records,
                 {text("a"), number(double(ArrayClass::kDescending)), text("x")});
    EXPECT_EQ(elements(records), "first,second");
}

TEST_F(ArrayBodiesTest, IterationMethodsForwardTheCallbackAndThisObject) {
    // The callback is push and thisObject a collector: each call appends the element,
    // its index and the array, and answers the collector's length, which is never true.
    const Atom values = array({text("a"), text("b")});
    // Both routes run on the same array, which works because the callback writes to the collector
    // and leaves `values` alone.
    for (bool viaPrototype : {false, true}) {
        SCOPED_TRACE(viaPrototype ? "prototype" : "AS3");
        const auto run = [&](const char* method, std::vector<Atom> args) {
            return viaPrototype ? callFunction(prototypeFunction(method), values, args)
                                : callAS3(values, method, args);
        };
        // The collector is passed as thisObject, so push stores into it. If a method dropped
        // thisObject, the collector would stay empty and the length checks would fail.
        const auto collect = [&](const char* method, Atom collected) {
            return run(method, {prototypeFunction("push"), collected});
        };

        Atom collected = array({});
        EXPECT_EQ(collect("forEach", collected), kUndefinedAtom);
        ASSERT_EQ(lengthOf(collected), 6u);
        EXPECT_EQ(textOf(atomObject(collected)->getUintProperty(0)), "a");
        EXPECT_EQ(core->toInt32(atomObject(collected)->getUintProperty(1)), 0);
        EXPECT_EQ(atomObject(collected)->getUintProperty(2), values);
        EXPECT_EQ(textOf(atomObject(collected)->getUintProperty(3)), "b");
        EXPECT_EQ(core->toInt32(atomObject(collected)->getUintProperty(4)), 1);

        collected = array({});
        EXPECT_EQ(elements(collect("map", collected)), "3,6");

        // every stops at the first answer that is not true; some and filter visit all.
        collected = array({});
        // The first answer is the length 3. It is a number and not the Boolean true, so it counts
        // as a refusal and the collector ends with one call's three values.
        EXPECT_EQ(collect("every", collected), kFalseAtom);
        EXPECT_EQ(lengthOf(collected), 3u);
        collected = array({});
        EXPECT_EQ(collect("some", collected), kFalseAtom);
        EXPECT_EQ(lengthOf(collected), 6u);
        collected = array({});
        EXPECT_EQ(elements(collect("filter", collected)), "");
        EXPECT_EQ(lengthOf(collected), 6u);

        // Without a callback nothing is visited.
        EXPECT_EQ(run("every", {kNullObjectAtom}), kTrueAtom);
        EXPECT_EQ(run("some", {kNullObjectAtom}), kFalseAtom);
        EXPECT_EQ(elements(run("map", {kNullObjectAtom})), "");
        EXPECT_EQ(elements(run("filter", {kNullObjectAtom})), "");
    }
}

TEST_F(ArrayBodiesTest, ACallbackThatThrowsEndsTheIteration) {
    // The callback is Function.prototype.call with push as thisObject: for each element
    // e, push runs with e as its receiver and (index, array) as its arguments. An Array
    // element takes them; the number 5 has no `length`, which is ReferenceError 1069.
    for (const char* method : {"forEach", "filter", "map", "some", "every"}) {
        for (bool viaPrototype : {false, true}) {
            SCOPED_TRACE(std::string(method) + (viaPrototype ? " (prototype)" : " (AS3)"));
            // Three separate receivers record how far the iteration got; `last` sits after the
            // failing number, so anything in it would mean the iteration went on.
            const Atom first = array({});
            const Atom second = array({});
            const Atom last = array({});
            const Atom values = array({first, second, number(5), last});
            const std::vector<Atom> args = {get(prototypeOf(definition("Function"))->toAtom(), "call"),
                                            prototypeFunction("push")};
            const auto run = [&] {
                return viaPrototype ? callFunction(prototypeFunction(method), values, args)
                                    : callAS3(values, method, args);
            };
            if (std::string(method) == "every") {
                // Its first answer (a length) is not true, so it never reaches the number.
                EXPECT_EQ(run(), kFalseAtom);
                EXPECT_EQ(lengthOf(first), 2u);
                EXPECT_EQ(atomObject(first)->getUintProperty(1), values);
                EXPECT_EQ(lengthOf(second), 0u);
                continue;
            }
            const Raised error = raised(run);
            EXPECT_EQ(error.classId, Toplevel::kReferenceErrorClass);
            EXPECT_EQ(error.errorId, 1069);
            EXPECT_EQ(lengthOf(first), 2u);
            // The second element was reached and received its index, 1, before the number 5 raised
            // the error.
            EXPECT_EQ(core->toInt32(atomObject(second)->getUintProperty(0)), 1);
            EXPECT_EQ(lengthOf(last), 0u);
        }
    }
}

// ----- set_length

TEST_F(ArrayBodiesTest, SetLengthTakesANumberValueElseTheUintLength) {
    // Content version 4 leaves bit 17 clear.
    runAsContentVersion(4);
    const Atom values = array({number(1), number(2), number(3)});
    // When the first argument is a Number it decides the length and the second is not used, so the
    // array is cut to 2 and not extended to 5.
    callAS3(values, "set_length", {number(2), number(5)});
    EXPECT_EQ(elements(values), "1,2");
    // A Number wraps as uint: 2^32 + 2 is 2.
    callAS3(values, "set_length", {number(4294967298.0), number(0)});
    EXPECT_EQ(lengthOf(values), 2u);
    // The text "9" is not converted. It makes the method fall back to the uint argument, so the
    // length becomes 1 and not 9.
    callAS3(values, "set_length", {text("9"), number(1)});
    EXPECT_EQ(elements(values), "1");
}

TEST_F(ArrayBodiesTest, SetLengthRefusesANonNumberUnderTheBehaviourChange) {
    // Content version 6 sets bit 17.
    runAsContentVersion(6);
    const Atom values = array({number(1), number(2), number(3)});
    // The same arguments that fall back to the second length under content version 4 are refused
    // here with RangeError 2108.
    const Raised error = raised([&] { callAS3(values, "set_length", {text("9"), number(1)}); });
    EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass);
    EXPECT_EQ(error.errorId, 2108);
    EXPECT_EQ(error.message, "Error #2108");
    // The refusal comes before any change, so all three elements are still there.
    EXPECT_EQ(elements(values), "1,2,3");
    // A Number is still accepted under this version and still wins over the second argument;
    // otherwise the length would be 0.
    callAS3(values, "set_length", {number(1), number(0)});
    EXPECT_EQ(elements(values), "1");
}

}  // namespace
}  // namespace Quenvar
