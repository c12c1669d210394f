// Vectors as script code reaches them: type application and its cache, construction and
// conversion by the classes, the element and name rules of the four kinds, the natives
// and the compiled bodies of the AS3 methods and the prototype functions.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/support/TestNumbers.h"
#include "tests/vm/ContentsVisitorProbe.h"
#include "vm/abc/Traits.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/ErrorId.h"
#include "vm/core/ErrorMessageTable.h"
#include "vm/exec/AotVectors.h"

namespace Quenvar {
namespace {

// The values are class ids: vectorClass hands them to classById unchanged, so they have to agree
// with the numbering of the builtin classes.
enum class Kind { kObject = 11, kInt = 12, kUInt = 13, kDouble = 14 };

class VectorTest : public BuiltinWorldTest {
protected:
    // The errors show their English texts, so that the tests read the arguments.
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        host->errorMessages = [this](int32_t errorId) -> String* {
            const ErrorTextEntry* entries = ErrorMessageTable::entries();
            // Searches by id, because the position in the table is not the error number; the entry
            // then points into a separate list of texts. An id that is not found gives null.
            for (int32_t i = 0; i < ErrorMessageTable::kMessageCount; ++i)
                if (entries[i].id == errorId)
                    return core->newStringLatin1(ErrorMessageTable::textsOf(0)[entries[i].textIndex]);
            return nullptr;
        };
    }
    void TearDown() override {
        host->errorMessages = nullptr;
        BuiltinWorldTest::TearDown();
    }

    VectorClass* vectors() { return VectorClass::of(toplevel); }
    Atom vectorClass(Kind kind) { return classById(int(kind))->toAtom(); }
    // A null element class stands for the type *, so applied(kNullObjectAtom) asks for Vector.<*>.
    Atom applied(Atom elementClass) {
        Atom argv[1] = {elementClass};
        return keep(vectors()->applyTypeArgs(1, argv));
    }
    Atom newVector(Kind kind, const std::vector<Atom>& values = {}) {
        return newVectorOf(vectorClass(kind), values);
    }
    // Builds an empty vector and pushes the values one at a time, so each goes through the class's
    // own conversion, and a value it refuses raises here. The result is not fixed.
    Atom newVectorOf(Atom vectorClassAtom, const std::vector<Atom>& values) {
        const Atom vector = construct(vectorClassAtom);
        for (Atom value : values) callAS3(vector, "push", {value});
        return vector;
    }
    Atom numbers(Kind kind, const std::vector<double>& values) {
        std::vector<Atom> atoms;
        for (double value : values) atoms.push_back(number(value));
        return newVector(kind, atoms);
    }
    // An unchecked cast: the atom must hold a vector of one of the four kinds.
    VectorBaseObject* object(Atom vector) { return static_cast<VectorBaseObject*>(atomObject(vector)); }
    std::string joined(Atom vector) { return textOf(callAS3(vector, "join", {text(",")})); }
    uint32_t lengthOf(Atom vector) { return object(vector)->getLength(); }
    Atom array(const std::vector<Atom>& values) {
        return keep(
            ArrayClass::of(toplevel)->newArrayFromValues(values.data(), uint32_t(values.size()))->toAtom());
    }
    // Fetches the function from the prototype, whereas callAS3 reaches the AS3 method of the same
    // name. Tests call both because they differ in places, such as a null separator for join or
    // the result of sort.
    Atom prototypeFunction(Kind kind, const char* name) {
        return get(prototypeOf(vectorClass(kind))->toAtom(), name);
    }

    // Every way of converting a Vector.<*> to text.
    std::vector<Conversion> objectVectorConversions() {
        const Atom toText = definition("String");
        // Captures by value, as the functions are returned in the list and run after this method
        // has ended.
        const auto prototypeCall = [this](const char* name) {
            return [this, name](Atom v) { return callFunction(prototypeFunction(Kind::kObject, name), v); };
        };
        return {
            {"String", [this, toText](Atom v) { return callFunction(toText, global()->toAtom(), {v}); }},
            {"toString", prototypeCall("toString")},
            {"join", prototypeCall("join")},
            {"AS3 join", [this](Atom v) { return callAS3(v, "join"); }},
            {"AS3 join with a separator", [this](Atom v) { return callAS3(v, "join", {text("")}); }},
            {"toLocaleString", prototypeCall("toLocaleString")},
            {"AS3 toLocaleString", [this](Atom v) { return callAS3(v, "toLocaleString"); }},
        };
    }

    // Looks for the message as a part of the error's text, so a caller may give just the piece
    // that matters; an empty message leaves the text unchecked.
    void expectRangeError(const std::function<void()>& body, int errorId, const std::string& message = "") {
        const Raised error = raised(body);
        EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass);
        EXPECT_EQ(error.errorId, errorId);
        if (!message.empty()) {
            EXPECT_NE(error.message.find(message), std::string::npos) << error.message;
        }
    }
};

// ----- type application and the classes

TEST_F(VectorTest, AVisitDuringConstructionIsMadeAgainOnceTheStorageExists) {
    ContentsVisitorProbe probe(gc);
    auto* numbers = static_cast<DoubleVectorClass*>(atomObject(vectorClass(Kind::kDouble)));
    // Armed just before the vector is made, after the class has been fetched, so that the first
    // allocation it sees is the vector itself.
    probe.arm();
    DoubleVectorObject* vector = numbers->newVector(3);
    keep(vector->toAtom());
    ASSERT_EQ(probe.earlyObject, vector) << "the first allocation is the vector, the next its storage";
    // The early visit found the vector with no storage to report, which is why another visit is
    // needed later.
    EXPECT_EQ(probe.earlyBytes, 0u);
    ASSERT_EQ(probe.blocks.size(), 1u) << "the visit is made once the storage exists";
    EXPECT_NE(probe.blocks[0].address, nullptr);
    // Room for four doubles, 32 bytes, although the length asked for is 3. Four is also the
    // capacity of an empty vector.
    EXPECT_GE(probe.blocks[0].bytes, 4 * sizeof(double));
    EXPECT_EQ(probe.constructed, std::vector<const void*>{vector}) << "then the vector is handed over";

    vector->visitContents(probe);
    // A visit made directly adds a second block but no second entry to constructed, which is
    // filled only when a new object is handed over.
    ASSERT_EQ(probe.blocks.size(), 2u);
    EXPECT_GE(probe.blocks[1].bytes, 3 * sizeof(double));
    EXPECT_EQ(probe.constructed.size(), 1u);
}

TEST_F(VectorTest, TypeApplicationGivesTheBuiltinKindsAndOneCachedClassPerElementClass) {
    EXPECT_EQ(applied(kNullObjectAtom), vectorClass(Kind::kObject));
    EXPECT_EQ(applied(definition("int")), vectorClass(Kind::kInt));
    EXPECT_EQ(applied(definition("uint")), vectorClass(Kind::kUInt));
    EXPECT_EQ(applied(definition("Number")), vectorClass(Kind::kDouble));

    // Vector.<Object> is its own class with the element type of Vector.<*>.
    const Atom ofObject = applied(definition("Object"));
    // Object as the element class is not the same as *, even though both can hold any object.
    EXPECT_NE(ofObject, vectorClass(Kind::kObject));
    EXPECT_EQ(applied(definition("Object")), ofObject);
    const Atom ofArray = applied(definition("Array"));
    // A second application returns the very same class object, so classes can be compared by
    // identity.
    EXPECT_EQ(applied(definition("Array")), ofArray);
    EXPECT_NE(ofArray, ofObject);
    EXPECT_EQ(textOf(atomObject(ofArray)->asClassClosure()->ivtable()->traits()->name()), "Vector.<Array>");
    // Its instances are object vectors sharing the prototype of Vector.<*>.
    EXPECT_EQ(prototypeOf(ofArray), prototypeOf(vectorClass(Kind::kObject)));
    // The argument is a length. The two elements start as null; no Array is made for them.
    const Atom arrays = construct(ofArray, {number(2)});
    EXPECT_EQ(joined(arrays), "null,null");
    // An instance of Vector.<Array> also passes as a Vector.<*>, so code that tests for the
    // general kind accepts it.
    EXPECT_TRUE(core->istype(arrays, classById(int(Kind::kObject))->ivtable()->traits()));
}

TEST_F(VectorTest, TypeApplicationAndConstructionErrorsCarryTheirNumbers) {
    struct Case {
        const char* label;
        std::function<void()> body;
        int classId;
        int errorId;
    };
    // The bodies only run in the loop below, each inside raised, so building the table raises
    // nothing.
    const Case cases[] = {
        {"undefined as the type", [&] { applied(kUndefinedAtom); }, Toplevel::kVerifyErrorClass, 1107},
        {"a number as the type", [&] { applied(number(3)); }, Toplevel::kVerifyErrorClass, 1107},
        {"an object that is no class", [&] { applied(array({})); }, Toplevel::kVerifyErrorClass, 1107},
        {"two type arguments",
         [&] {
             Atom argv[2] = {kNullObjectAtom, kNullObjectAtom};
             vectors()->applyTypeArgs(2, argv);
         },
         Toplevel::kTypeErrorClass, 1128},
        {"new Vector()", [&] { construct(vectors()->toAtom()); }, Toplevel::kTypeErrorClass, 1007},
        {"three constructor arguments",
         [&] {
             // The constructor takes a length and the fixed flag, so the third argument is one too
             // many.
             construct(vectorClass(Kind::kInt), {number(1), kTrueAtom, number(3)});
         },
         Toplevel::kArgumentErrorClass, 1063},
        {"calling with two arguments",
         [&] {
             // A call of the class is a conversion and takes exactly one value, which is why this
             // has its own error number and not that of the constructor.
             callFunction(vectorClass(Kind::kInt), kNullObjectAtom, {array({}), array({})});
         },
         Toplevel::kArgumentErrorClass, 1112},
        {"calling on null",
         [&] { callFunction(vectorClass(Kind::kInt), kNullObjectAtom, {kNullObjectAtom}); },
         Toplevel::kTypeErrorClass, 1034},
        // A length the storage may not reach is a RangeError, not the end of the process.
        {"length -1", [&] { construct(vectorClass(Kind::kDouble), {number(-1)}); },
         Toplevel::kRangeErrorClass, 1125},
        {"length 2^27", [&] { construct(vectorClass(Kind::kObject), {number(134217728)}); },
         Toplevel::kRangeErrorClass, 1125},
        {"length setter 2^32 - 1", [&] { set(newVector(Kind::kInt), "length", number(4294967295.0)); },
         Toplevel::kRangeErrorClass, 1125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Raised error = raised(c.body);
        EXPECT_EQ(error.classId, c.classId);
        EXPECT_EQ(error.errorId, c.errorId);
    }
    // Picks the row "three constructor arguments" by its position, so a row added above it would
    // move the check to another case. The expected count in the text is 0, as both parameters may
    // be left out.
    const Raised argc = raised(cases[5].body);
    EXPECT_NE(argc.message.find("Expected 0, got 3"), std::string::npos) << argc.message;
}

TEST_F(VectorTest, ConstructionAndConversionFollowTheLengthAndElementRules) {
    const Atom fixedInts = construct(vectorClass(Kind::kInt), {number(3), kTrueAtom});
    EXPECT_EQ(joined(fixedInts), "0,0,0");
    EXPECT_EQ(get(fixedInts, "fixed"), kTrueAtom);
    // A fractional length is cut off, not rounded: 2.7 gives 2.
    EXPECT_EQ(lengthOf(construct(vectorClass(Kind::kInt), {number(2.7)})), 2u);

    // Calling the class converts each element; a vector of the class is returned as is.
    const Atom converted =
        callFunction(vectorClass(Kind::kInt), kNullObjectAtom, {array({number(1.5), text("2")})});
    // 1.5 is cut to 1 and the text "2" is read as a number.
    EXPECT_EQ(joined(converted), "1,2");
    // Compares the atoms, so this shows the same vector coming back and not an equal copy.
    EXPECT_EQ(callFunction(vectorClass(Kind::kInt), kNullObjectAtom, {converted}), converted);
    // An object with no length property converts to an empty vector without an error.
    EXPECT_EQ(
        lengthOf(callFunction(vectorClass(Kind::kInt), kNullObjectAtom, {construct(definition("Object"))})),
        0u);
    // Holes of an Array become the kind's default.
    const Atom holes = array({});
    set(holes, "length", number(2));
    // A hole reads as undefined, which is NaN as a Number. Elements added by setting a Number
    // vector's length are 0 instead.
    EXPECT_EQ(joined(callFunction(vectorClass(Kind::kDouble), kNullObjectAtom, {holes})), "NaN,NaN");
}

// ----- elements

TEST_F(VectorTest, StoresConvertToTheElementKind) {
    struct Case {
        Kind kind;
        Atom stored;
        std::string read;
    };
    // The integer kinds wrap modulo 2^32: 4294967295 becomes -1 as an int, and -1 becomes
    // 4294967295 as a uint. Fractions are cut, so 3.7 gives 3.
    const Case cases[] = {
        {Kind::kInt, number(3.7), "3"},          {Kind::kInt, number(4294967295.0), "-1"},
        {Kind::kUInt, number(-1), "4294967295"}, {Kind::kUInt, text("12"), "12"},
        {Kind::kDouble, text("2.5"), "2.5"},     {Kind::kDouble, kUndefinedAtom, "NaN"},
        {Kind::kObject, kUndefinedAtom, "null"}, {Kind::kObject, text("x"), "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        const Atom vector = newVector(c.kind);
        // The vector is empty, so writing index 0 appends. The push below then fills index 1, and
        // both ways in have to convert alike.
        atomObject(vector)->setUintProperty(0, c.stored);
        EXPECT_EQ(textOf(atomObject(vector)->getUintProperty(0)), c.read);
        callFunction(prototypeFunction(c.kind, "push"), vector, {c.stored});
        EXPECT_EQ(textOf(atomObject(vector)->getUintProperty(1)), c.read);
    }
    // Vector.<*> stored undefined as null: join shows null twice, toLocaleString nothing.
    const Atom mixed = newVector(Kind::kObject, {kNullObjectAtom, kUndefinedAtom});
    EXPECT_EQ(joined(mixed), "null,null");
    // Both elements come out as empty text, which leaves only the separator.
    EXPECT_EQ(textOf(callAS3(mixed, "toLocaleString")), ",");
}

TEST_F(VectorTest, AStoreOfTheWrongTypeLeavesTheEarlierElementsAndClearedSlots) {
    const Atom arrays = construct(applied(definition("Array")));
    const Atom first = array({});
    // The middle argument cannot become an Array. The vector has grown by all three places before
    // that shows, so the length stays 3 with the first value in place and null in the other two.
    const Raised error = raised([&] { callAS3(arrays, "push", {first, text("x"), array({})}); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1034);
    ASSERT_EQ(lengthOf(arrays), 3u);
    EXPECT_EQ(atomObject(arrays)->getUintProperty(0), first);
    EXPECT_EQ(atomObject(arrays)->getUintProperty(1), kNullObjectAtom);
    EXPECT_EQ(atomObject(arrays)->getUintProperty(2), kNullObjectAtom);
    // insertAt coerces before it looks at `fixed`.
    set(arrays, "fixed", kTrueAtom);
    // On a fixed vector the length check would answer 1126; getting 1034 shows that the value was
    // converted first.
    EXPECT_EQ(raised([&] { callAS3(arrays, "insertAt", {number(0), text("x")}); }).errorId, 1034);
}

TEST_F(VectorTest, IndexAndNameRulesOfElementAccess) {
    const Atom vector = numbers(Kind::kDouble, {0, 1, 2, 3, 4});
    ScriptObject* target = atomObject(vector);
    target->setUintProperty(5, number(5));  // appends
    EXPECT_EQ(lengthOf(vector), 6u);
    // Only the index equal to the length appends. Index 7 at length 6 would leave a gap, so it is
    // refused and nothing grows.
    expectRangeError([&] { target->setUintProperty(7, number(7)); }, 1125, "The index 7 is out of range 6.");
    expectRangeError([&] { target->getUintProperty(6); }, 1125, "The index 6 is out of range 6.");

    const Atom fixed = construct(vectorClass(Kind::kInt), {number(5), kTrueAtom});
    atomObject(fixed)->setUintProperty(4, number(9));
    // Index 5 would append on an ordinary vector. On a fixed one it is reported as out of range
    // (1125), not as a length change (1126).
    expectRangeError([&] { atomObject(fixed)->setUintProperty(5, number(1)); }, 1125,
                     "The index 5 is out of range 5.");

    // Names that are numbers address indexes; -1 shows itself under strict index errors.
    const Atom big = construct(vectorClass(Kind::kInt), {number(1001)});
    // Names are read by the number they spell, not by their digits: "1e3" is index 1000, "0x10" is
    // 16 and "-0" is 0.
    atomObject(big)->setAtomProperty(text("1e3"), number(7));
    atomObject(big)->setAtomProperty(text("0x10"), number(8));
    atomObject(big)->setAtomProperty(text("-0"), number(9));
    EXPECT_EQ(textOf(atomObject(big)->getUintProperty(1000)), "7");
    EXPECT_EQ(textOf(atomObject(big)->getUintProperty(16)), "8");
    EXPECT_EQ(textOf(atomObject(big)->getUintProperty(0)), "9");
    expectRangeError([&] { atomObject(big)->getAtomProperty(text("-1")); }, 1125,
                     "The index -1 is out of range");
    // Asking whether a property exists answers false for a number that is no index; it does not
    // raise.
    EXPECT_FALSE(atomObject(big)->hasAtomProperty(text("1.5")));
    EXPECT_TRUE(atomObject(big)->hasAtomProperty(text("1000")));
    // A name that is no number is an ordinary missing property: 1069 when read, and 1056 when
    // written, because a vector takes no new named properties.
    const Raised missing = raised([&] { atomObject(big)->getAtomProperty(text("abc")); });
    EXPECT_EQ(missing.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(missing.errorId, 1069);
    const Raised created = raised([&] { atomObject(big)->setAtomProperty(text("abc"), number(1)); });
    EXPECT_EQ(created.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(created.errorId, 1056);

    // Without strict index errors an invalid number is an ordinary missing name.
    runAsContentVersion(1);
    // "1.5" and "-1" now end with the same numbers as "abc" above.
    EXPECT_EQ(raised([&] { atomObject(big)->getAtomProperty(text("1.5")); }).errorId, 1069);
    EXPECT_EQ(raised([&] { atomObject(big)->setAtomProperty(text("-1"), number(1)); }).errorId, 1056);
}

TEST_F(VectorTest, ForInVisitsTheIndexesInOrder) {
    const Atom vector = numbers(Kind::kUInt, {7, 8, 9});
    EXPECT_EQ(forInNames(vector), (std::vector<std::string>{"0", "1", "2"}));
    // The iteration position counts from 1, so position 3 is the element at index 2.
    EXPECT_EQ(textOf(atomObject(vector)->nextValue(3)), "9");
}

// ----- length, fixed and storage

TEST_F(VectorTest, AFixedVectorRefusesEveryLengthChangeButSplicing) {
    struct Case {
        const char* label;
        std::function<void(Atom)> change;
    };
    // The push row passes no values and still has to raise: a fixed vector refuses the call
    // itself, not just a call that would change the length.
    const Case cases[] = {
        {"length", [&](Atom v) { set(v, "length", number(1)); }},
        {"push", [&](Atom v) { callAS3(v, "push", {}); }},
        {"prototype push",
         [&](Atom v) { callFunction(prototypeFunction(Kind::kInt, "push"), v, {number(1)}); }},
        {"unshift", [&](Atom v) { callAS3(v, "unshift", {number(1)}); }},
        {"pop", [&](Atom v) { callAS3(v, "pop"); }},
        {"shift", [&](Atom v) { callAS3(v, "shift"); }},
        {"insertAt",
         [&](Atom v) {
             callAS3(v, "insertAt", {number(0), number(1)});
         }},
        {"removeAt", [&](Atom v) { callAS3(v, "removeAt", {number(0)}); }},
    };
    // Length 0 matters for pop and shift, which on an ordinary empty vector return a default
    // without raising.
    for (uint32_t length : {0u, 5u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + " on length " + std::to_string(length));
            const Atom vector = construct(vectorClass(Kind::kInt), {number(length), kTrueAtom});
            expectRangeError([&] { c.change(vector); }, 1126, "Cannot change the length of a fixed Vector.");
            EXPECT_EQ(lengthOf(vector), length);
        }
    }
    const Atom fixed = numbers(Kind::kInt, {1, 2, 3, 4, 5});
    set(fixed, "fixed", kTrueAtom);
    // Takes two elements out and puts none in, so the length falls from 5 to 3 although the vector
    // is fixed.
    EXPECT_EQ(joined(callAS3(fixed, "splice", {number(1), number(2)})), "2,3");
    EXPECT_EQ(joined(fixed), "1,4,5");
    callAS3(fixed, "reverse");
    EXPECT_EQ(joined(fixed), "5,4,1");
}

TEST_F(VectorTest, StorageGrowsByAQuarterAndALengthSetAllocatesExactly) {
    const Atom vector = newVector(Kind::kDouble);
    auto* doubles = static_cast<DoubleVectorObject*>(atomObject(vector));
    EXPECT_EQ(doubles->list().capacity(), 4u);
    set(vector, "length", number(10));
    // Setting the length allocates just the 10 places asked for, with no spare room, so the next
    // push has to grow the storage.
    EXPECT_EQ(doubles->list().capacity(), 10u);
    callAS3(vector, "push", {number(1)});
    // The quarter is taken of the length now needed: 11 + 11 / 4 = 13 in whole numbers. A quarter
    // on top of the old 10 would give 12.
    EXPECT_EQ(doubles->list().capacity(), 13u);

    // Shortening and lengthening shows cleared elements, not the old ones.
    for (Kind kind : {Kind::kInt, Kind::kDouble, Kind::kObject}) {
        const Atom values = numbers(kind, {1, 2, 3});
        set(values, "length", number(1));
        set(values, "length", number(3));
        // The places given up are cleared, so lengthening again gives null for objects and 0 for
        // numbers, and not the 2 and 3 that stood there.
        EXPECT_EQ(joined(values), kind == Kind::kObject ? "1,null,null" : "1,0,0");
    }
}

TEST_F(VectorTest, PopShiftInsertAtAndRemoveAtTakeTheirPositions) {
    // On an empty vector the numeric kinds return zero, while Vector.<*> returns undefined and not
    // null.
    EXPECT_EQ(callAS3(newVector(Kind::kDouble), "pop"), core->doubleToAtom(0));
    EXPECT_EQ(callAS3(newVector(Kind::kInt), "shift"), intToAtom(0));
    EXPECT_EQ(callAS3(newVector(Kind::kObject), "pop"), kUndefinedAtom);

    struct Case {
        const char* method;
        std::vector<double> args;
        std::string result;  // of removeAt; "" for insertAt
        std::string after;
    };
    // Negative positions count from the end: with five elements -1 is index 4, so removeAt takes
    // the 5 and insertAt puts the 9 before it. Positions too far out are clamped: -100 to the
    // front for both, 100 to the end for insertAt.
    const Case cases[] = {
        {"removeAt", {-1}, "5", "1,2,3,4"},       {"removeAt", {-100}, "1", "2,3,4,5"},
        {"removeAt", {1}, "2", "1,3,4,5"},        {"insertAt", {100, 9}, "", "1,2,3,4,5,9"},
        {"insertAt", {-1, 9}, "", "1,2,3,4,9,5"}, {"insertAt", {-100, 9}, "", "9,1,2,3,4,5"},
    };
    for (Kind kind : {Kind::kInt, Kind::kUInt, Kind::kDouble, Kind::kObject}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.args[0]) + " kind " +
                         std::to_string(int(kind)));
            const Atom vector = numbers(kind, {1, 2, 3, 4, 5});
            std::vector<Atom> args;
            for (double a : c.args) args.push_back(number(a));
            const Atom result = callAS3(vector, c.method, args);
            // An empty expected text means the result is not looked at, as in the insertAt rows.
            if (!c.result.empty()) {
                EXPECT_EQ(textOf(result), c.result);
            }
            EXPECT_EQ(joined(vector), c.after);
        }
    }
    // A position past the end is not clamped by removeAt, unlike one too far below zero.
    expectRangeError([&] { callAS3(newVector(Kind::kInt), "removeAt", {number(0)}); }, 1125,
                     "The index 0 is out of range 0.");
}

// ----- the script methods

TEST_F(VectorTest, SearchesSlicesAndSplicesClampTheirBounds) {
    const Atom ints = numbers(Kind::kInt, {1, 2, 3, 2, 1});
    struct Search {
        const char* method;
        std::vector<Atom> args;
        double found;
    };
    // With 1,2,3,2,1 a start of -1 means index 4 and -2 means index 3. lastIndexOf searches
    // downwards from its start, so looking for 2 from index 0 sees only the 1 and gives -1. The
    // text "3" is found at index 2 because it is converted to an int first.
    const Search searches[] = {
        {"lastIndexOf", {number(2)}, 3},
        {"lastIndexOf", {number(1), number(0)}, 0},
        {"lastIndexOf", {number(2), number(0)}, -1},
        {"lastIndexOf", {number(1), number(-1)}, 4},
        {"indexOf", {number(2), number(-2)}, 3},
        {"indexOf", {text("3")}, 2},
        {"indexOf", {number(7)}, -1},
    };
    for (const Search& s : searches) {
        SCOPED_TRACE(s.method);
        EXPECT_EQ(core->toNumber(callAS3(ints, s.method, s.args)), s.found);
        EXPECT_EQ(core->toNumber(callFunction(prototypeFunction(Kind::kInt, s.method), ints, s.args)),
                  s.found);
    }
    EXPECT_EQ(core->toNumber(callAS3(newVector(Kind::kInt), "lastIndexOf", {number(0)})), -1);
    const Atom doubles = numbers(Kind::kDouble, {kNaN, -0.0});
    // The search uses equality, under which NaN never matches itself, but 0 and -0 do match; so
    // the 0 below finds the -0.0 at index 1.
    EXPECT_EQ(core->toNumber(callAS3(doubles, "indexOf", {number(kNaN)})), -1);
    EXPECT_EQ(core->toNumber(callAS3(doubles, "indexOf", {number(0)})), 1);

    EXPECT_EQ(joined(callAS3(ints, "slice", {number(-2)})), "2,1");
    // A start behind the end gives an empty vector; the bounds are not swapped.
    EXPECT_EQ(joined(callAS3(ints, "slice", {number(3), number(1)})), "");
    EXPECT_EQ(joined(callFunction(prototypeFunction(Kind::kInt, "slice"), ints,
                                  {kNullObjectAtom, kNullObjectAtom})),
              "1,2,3,2,1");
    // Start -2 is index 3, and the count of 10 is cut to the two elements left there. The 8 and 9
    // take their place, giving 1,2,3,8,9.
    const Atom removed = callAS3(ints, "splice", {number(-2), number(10), number(8), number(9)});
    EXPECT_EQ(joined(removed), "2,1");
    EXPECT_EQ(joined(ints), "1,2,3,8,9");
    // This changes ints as well: the first element is gone, and the joins below start at 2.
    EXPECT_EQ(joined(callFunction(prototypeFunction(Kind::kInt, "splice"), ints, {number(0), number(1)})),
              "1");
    EXPECT_EQ(textOf(callFunction(prototypeFunction(Kind::kInt, "join"), ints, {kNullObjectAtom})),
              "2,3,8,9");
    // The AS3 method takes the null separator as the text "null", where the prototype function
    // above fell back to a comma.
    EXPECT_EQ(textOf(callAS3(ints, "join", {kNullObjectAtom})), "2null3null8null9");
}

TEST_F(VectorTest, ConcatOrderFollowsTheCompatibilityRule) {
    const Atom receiver = numbers(Kind::kInt, {1});
    const Atom second = numbers(Kind::kInt, {2});
    const Atom third = numbers(Kind::kInt, {3, 4});
    EXPECT_EQ(joined(callAS3(receiver, "concat", {second, third})), "1,2,3,4");
    EXPECT_EQ(joined(callFunction(prototypeFunction(Kind::kInt, "concat"), receiver, {second, third})),
              "1,2,3,4");
    const Raised wrongKind = raised([&] { callAS3(receiver, "concat", {numbers(Kind::kDouble, {1})}); });
    EXPECT_EQ(wrongKind.errorId, 1034);
    // Without it every item goes in at the receiver's length: later ones land first.
    runAsContentVersion(1);
    // Each item is put in at index 1, the receiver's length: first 1,2, then 3,4 goes in before
    // the 2.
    EXPECT_EQ(joined(callAS3(receiver, "concat", {second, third})), "1,3,4,2");
    EXPECT_EQ(joined(receiver), "1");
}

TEST_F(VectorTest, IterationCallbacksSeeTheirRulesAndAShrinkingVectorRaises) {
    // filter keeps an element only for the answer true, not for push's length; every
    // stops at the first such answer, some runs to the end.
    const Atom names = newVector(Kind::kObject, {text("a"), text("b")});
    // As a callback push is given the item, its index and the vector, so it appends three values
    // to the collector each time and answers with the new length. The collector's length thus
    // tells how many elements were visited.
    const Atom push = prototypeFunction(Kind::kObject, "push");
    Atom collector = newVector(Kind::kObject);
    EXPECT_EQ(joined(callAS3(names, "filter", {push, collector})), "");
    // Two elements visited at three values each; the answers were 3 and 6, neither of which is the
    // value true.
    EXPECT_EQ(lengthOf(collector), 6u);
    collector = newVector(Kind::kObject);
    EXPECT_EQ(callAS3(names, "every", {push, collector}), kFalseAtom);
    // The first answer is 3, not true, so every ends after one element.
    EXPECT_EQ(lengthOf(collector), 3u);
    collector = newVector(Kind::kObject);
    EXPECT_EQ(callFunction(prototypeFunction(Kind::kObject, "some"), names, {push, collector}), kFalseAtom);
    EXPECT_EQ(lengthOf(collector), 6u);
    // map converts the answers to the element kind; a null callback gives defaults.
    const Atom lengths = callAS3(numbers(Kind::kInt, {5, 6}), "map",
                                 {prototypeFunction(Kind::kObject, "push"), newVector(Kind::kObject)});
    // The two lengths push returned, 3 and 6, stored as ints.
    EXPECT_EQ(joined(lengths), "3,6");
    EXPECT_EQ(joined(callAS3(numbers(Kind::kDouble, {5, 6}), "map", {kNullObjectAtom})), "0,0");
    EXPECT_EQ(raised([&] { callAS3(names, "some", {number(3)}); }).errorId, 1034);

    // pop as the callback with the vector as this shortens it under the iteration.
    for (const char* method : {"map", "filter", "some", "forEach"}) {
        SCOPED_TRACE(method);
        const Atom shrinking = numbers(Kind::kDouble, {1, 2, 3});
        expectRangeError(
            [&] {
                callAS3(shrinking, method, {prototypeFunction(Kind::kDouble, "pop"), shrinking});
            },
            1125, "The index 2 is out of range 1.");
    }

    // Before compatibility bit 12 the AS3 map answers undefined; the prototype's never does.
    runAsContentVersion(1);
    EXPECT_EQ(callAS3(names, "map", {kNullObjectAtom}), kUndefinedAtom);
    EXPECT_EQ(joined(callFunction(prototypeFunction(Kind::kObject, "map"), names, {kNullObjectAtom})),
              "null,null");
}

// Every conversion of a Vector.<*> that holds itself, directly or through an Array,
// recurses until the stack check ends it in Error 1023.
TEST_F(VectorTest, ConvertingAVectorThatHoldsItselfEndsInStackOverflow) {
    raiseStackOverflowBelowHere(1024 * 1024);
    const Atom self = newVector(Kind::kObject, {number(1)});
    // One vector holds itself directly; the other holds an Array that holds the vector, so its
    // recursion passes through both types.
    callAS3(self, "push", {self});
    const Atom outer = newVector(Kind::kObject, {text("a")});
    callAS3(outer, "push", {array({outer})});
    expectStackOverflowFromEach(objectVectorConversions(), {self, outer});
    // Nesting without a cycle still converts after all those overflows, so the stack check has
    // left nothing behind that blocks it.
    EXPECT_EQ(joined(newVector(Kind::kObject, {number(1), newVector(Kind::kInt, {number(2)})})), "1,2");
}

// Vectors whose elements are the level below twice, through Arrays too, as data read
// from outside can be made: each level doubles the text, so 40 levels would take 2^40
// units. Every way of converting one is the string length limit's too-large stop before
// any of the text is built; a few levels still convert as ever.
using VectorDeathTest = VectorTest;

TEST_F(VectorDeathTest, ATextPastTheLengthLimitIsTheTooLargeStopBeforeItIsBuilt) {
    // Every level a Vector.<*>, or every other one an Array (the top one a Vector), or
    // Vector.<Object>s over a Vector.<int>.
    auto doubled = [&](int32_t levels, Atom leaf, bool throughArrays, Atom vectorClassAtom) {
        // Works from the leaf up and makes one container per level, which holds the level below
        // twice. Forty levels are only forty objects, though their text would repeat the leaf 2^40
        // times.
        Atom level = leaf;
        // With Arrays the odd values of i make them, so the top level is a Vector only when the
        // number of levels is odd. That is why the Array case below uses 41 levels and the others
        // 40.
        for (int32_t i = 0; i < levels; ++i)
            level =
                throughArrays && i % 2 ? array({level, level}) : newVectorOf(vectorClassAtom, {level, level});
        return level;
    };
    const Atom strings = newVector(Kind::kObject, {text("ab")});
    const Atom ints = numbers(Kind::kInt, {1, 2});
    const Atom ofObject = applied(definition("Object"));
    const Atom anyVector = vectorClass(Kind::kObject);
    EXPECT_EQ(joined(doubled(2, strings, false, anyVector)), "ab,ab,ab,ab");
    // Three levels repeat the leaf eight times, passing from Vector to Array and back.
    EXPECT_EQ(textOf(callAS3(doubled(3, ints, true, ofObject), "toLocaleString")),
              "1,2,1,2,1,2,1,2,1,2,1,2,1,2,1,2");
    // The separator applies to the outermost vector only; the levels inside it are joined with
    // commas.
    EXPECT_EQ(textOf(callAS3(doubled(3, strings, true, anyVector), "join", {text("+")})),
              "ab,ab,ab,ab+ab,ab,ab,ab");

    expectTooLargeStopFromEach(objectVectorConversions(),
                               {doubled(40, strings, false, anyVector), doubled(41, strings, true, anyVector),
                                doubled(40, ints, false, ofObject)});
}

TEST_F(VectorTest, SortReturnsTheVectorFromAS3AndSortsResultFromThePrototype) {
    const Atom doubles = numbers(Kind::kDouble, {10, 9, 1});
    EXPECT_EQ(callAS3(doubles, "sort", {number(0)}), doubles);
    // With no option set the elements are ordered as text, so "10" comes before "9".
    EXPECT_EQ(joined(doubles), "1,10,9");
    // The AS3 method returns the vector it was called on, already sorted in place.
    EXPECT_EQ(callAS3(doubles, "sort", {number(ArrayClass::kNumeric | ArrayClass::kDescending)}), doubles);
    EXPECT_EQ(joined(doubles), "10,9,1");
    const Atom indexes = callFunction(prototypeFunction(Kind::kDouble, "sort"), doubles,
                                      {number(ArrayClass::kNumeric | ArrayClass::kReturnIndexedArray)});
    // The result is an Array of positions, not a vector. For 10,9,1 in rising order they are
    // 2,1,0, and the vector itself keeps its order.
    ASSERT_NE(atomObject(indexes)->asArray(), nullptr);
    EXPECT_EQ(textOf(callAS3(indexes, "join", {text(",")})), "2,1,0");
    EXPECT_EQ(joined(doubles), "10,9,1");
    // A sorted fixed vector keeps its length.
    set(doubles, "fixed", kTrueAtom);
    callAS3(doubles, "sort", {number(ArrayClass::kNumeric)});
    EXPECT_EQ(joined(doubles), "1,9,10");
}

TEST_F(VectorTest, PrototypeFunctionsRefuseAReceiverOfAnotherKind) {
    for (const char* name : {"push", "pop", "join", "slice", "indexOf", "reverse"}) {
        SCOPED_TRACE(name);
        // A Number vector is refused by the int functions just as an Array or null is: the four
        // kinds do not stand in for one another.
        for (Atom receiver : {numbers(Kind::kDouble, {1}), array({}), kNullObjectAtom}) {
            const Raised error =
                raised([&] { callFunction(prototypeFunction(Kind::kInt, name), receiver, {number(1)}); });
            EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
            EXPECT_EQ(error.errorId, 1034);
        }
    }
    // None of them shows in a for-in loop over the prototype.
    EXPECT_TRUE(forInNames(prototypeOf(vectorClass(Kind::kInt))->toAtom()).empty());
}

// ----- compiled-code access

TEST_F(VectorTest, CompiledCodeHelpersReadAndWriteNativeValuesWithTheBoundsRules) {
    auto* doubles = static_cast<DoubleVectorObject*>(atomObject(numbers(Kind::kDouble, {1.5, 2.5})));
    EXPECT_EQ(aotVectorDoubleGet(nullptr, 1, doubles), 2.5);
    aotVectorDoubleSet(nullptr, 2, doubles, 3.5);  // appends at the length
    EXPECT_EQ(aotVectorLength(nullptr, doubles), 3u);
    // Returns the new length, as push does in script code.
    EXPECT_EQ(aotVectorPush(nullptr, doubles, 4.5), 4u);
    // The signed form keeps the sign in the message; read as unsigned, -1 would show as
    // 4294967295.
    expectRangeError([&] { aotVectorDoubleGetSigned(nullptr, -1, doubles); }, 1125,
                     "The index -1 is out of range 4.");
    expectRangeError([&] { aotVectorDoubleSet(nullptr, 9, doubles, 0); }, 1125,
                     "The index 9 is out of range 4.");

    auto* uints = static_cast<UIntVectorObject*>(
        atomObject(construct(vectorClass(Kind::kUInt), {number(2), kTrueAtom})));
    // 4000000000 is above the largest int, 2147483647, so it comes back unchanged only if the
    // value stays unsigned both ways. Writing inside the length is allowed although the vector is
    // fixed.
    aotVectorUintSet(nullptr, 1, uints, 4000000000u);
    EXPECT_EQ(aotVectorUintGet(nullptr, 1, uints), 4000000000u);
    // The push would need a third place, which a fixed vector refuses with 1126, the same number
    // the script methods give.
    expectRangeError([&] { aotVectorPush(nullptr, uints, 1u); }, 1126);
    auto* ints = static_cast<IntVectorObject*>(atomObject(numbers(Kind::kInt, {-3})));
    EXPECT_EQ(aotVectorIntGetSigned(nullptr, 0, ints), -3);
    aotVectorIntSet(nullptr, 0, ints, 7);
    EXPECT_EQ(aotVectorIntGet(nullptr, 0, ints), 7);
}

}  // namespace
}  // namespace Quenvar
