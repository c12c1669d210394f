// Script objects: property names and their normalisation, dynamic and sealed objects,
// the delegate chain, enumeration, conversions to primitives, typed slots, the subtype
// test of their types, and how they live and die under the collector.

#include "vm/runtime/ScriptObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/StringBuffer.h"

namespace Quenvar {
namespace {

constexpr int kTypeErrorClass = Toplevel::kTypeErrorClass;
constexpr int kObjectReferenceErrorClass = Toplevel::kReferenceErrorClass;

// Gives each test a sealed type and an empty dynamic object, the two sides on which the rules for
// absent names differ.
class ScriptObjectPropertyTest : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        pointType = newType("Point", objectType, kSealed);
        dynamic = newObject(objectType);
    }
    // A fixture member: a key the dictionary keeps is destroyed with the collector, after
    // the test's own locals are gone.
    int destroyedKeys = 0;
    // The names a for-in walk hands out, with their values, in order.
    std::vector<std::pair<std::string, std::string>> walk(ScriptObject* object) {
        std::vector<std::pair<std::string, std::string>> entries;
        // Index 0 both starts the walk and ends it, so entries have indexes other than 0, and an
        // object without entries gives an empty list.
        for (int index = object->nextNameIndex(0); index; index = object->nextNameIndex(index))
            entries.emplace_back(textOfAtom(object->nextName(index)), textOfAtom(object->nextValue(index)));
        return entries;
    }

    Traits* pointType = nullptr;
    ScriptObject* dynamic = nullptr;
};

// ----- names

TEST_F(ScriptObjectPropertyTest, IndexLikeStringsAndIntegersNameOneProperty) {
    // "5" is turned into the integer key 5, while "05" stays a string because its leading zero
    // means it is not how 5 is written. The two stores therefore make two properties. In the other
    // direction, 7 stored as an integer is found and deleted under "7".
    dynamic->setAtomProperty(name("5"), name("five"));
    dynamic->setAtomProperty(name("05"), name("oh-five"));
    dynamic->setUintProperty(7, name("seven"));
    EXPECT_EQ(textOfAtom(dynamic->getUintProperty(5)), "five");
    EXPECT_EQ(textOfAtom(dynamic->getAtomProperty(intToAtom(5))), "five");
    EXPECT_EQ(textOfAtom(dynamic->getAtomProperty(name("05"))), "oh-five");
    EXPECT_EQ(textOfAtom(dynamic->getAtomProperty(name("7"))), "seven");
    EXPECT_TRUE(dynamic->hasUintProperty(5));
    EXPECT_TRUE(dynamic->deleteAtomProperty(name("7")));
    EXPECT_FALSE(dynamic->hasUintProperty(7));
    EXPECT_TRUE(dynamic->hasAtomProperty(name("05")));
}

// An index counts as canonical when its text is exactly how the number is written in decimal:
// "00", "-1" and "1e3" fail that. The limit lies between 268435455, which is 2^28 - 1 and becomes
// an integer key, and 268435456, which stays a string.
TEST_F(ScriptObjectPropertyTest, OnlyCanonicalIndexesBelowTwoTo28BecomeIntegerKeys) {
    struct Case {
        const char* text;
        bool integerKey;
    };
    for (auto [text, integerKey] : {Case{"0", true},
                                    {"268435455", true},
                                    {"268435456", false},
                                    {"4294967295", false},
                                    {"00", false},
                                    {"-1", false},
                                    {"1e3", false},
                                    {"", false}}) {
        dynamic->setAtomProperty(name(text), kTrueAtom);
        AtomHashtable* table = dynamic->getTable();
        const Atom stringKey = name(text);
        // The table is asked directly because it does no conversion of its own: a canonical index
        // is missing under its string and present under its integer atom. The getAtomProperty()
        // call further down does convert, so it finds every case.
        EXPECT_EQ(table->contains(stringKey), !integerKey) << text;
        if (integerKey) {
            EXPECT_TRUE(table->contains(atomString(stringKey)->toUInt28Atom())) << text;
        }
        EXPECT_EQ(dynamic->getAtomProperty(stringKey), kTrueAtom) << text;
    }
}

TEST_F(ScriptObjectPropertyTest, IndexesFromTwoTo28AreStoredUnderTheirDecimalName) {
    // The first index that no longer becomes an integer key, 2^28 = 268435456. The one below it is
    // stored as well, so both sides of the limit are seen in one table.
    const uint32_t big = ScriptObject::kFirstNameIndex;
    dynamic->setUintProperty(big, name("big"));
    dynamic->setUintProperty(big - 1, name("small"));
    AtomHashtable* table = dynamic->getTable();
    EXPECT_TRUE(table->contains(name("268435456")));
    // The integer form of the atom exists but is no key here. Reading, testing and deleting by
    // integer must all go through the decimal name, or they would miss the entry.
    EXPECT_FALSE(table->contains(uintToAtom(big)));
    EXPECT_TRUE(table->contains(uintToAtom(big - 1)));
    EXPECT_EQ(textOfAtom(dynamic->getAtomProperty(name("268435456"))), "big");
    EXPECT_EQ(textOfAtom(dynamic->getUintProperty(big)), "big");
    EXPECT_TRUE(dynamic->hasUintProperty(big));
    EXPECT_TRUE(dynamic->delUintProperty(big));
    EXPECT_FALSE(dynamic->hasUintProperty(big));
}

TEST_F(ScriptObjectPropertyTest, ANameNeverInternedIsAbsentOnADynamicObject) {
    // 4000000000 has never been interned by anything in this core.
    EXPECT_EQ(dynamic->getUintProperty(4000000000u), kUndefinedAtom);
    // A different number from the read above, so the answer does not depend on what that read may
    // have left behind.
    EXPECT_FALSE(dynamic->hasUintProperty(4000000001u));
    // latin1() makes a string that is not interned. Stores intern their names, so such a name
    // cannot match a key. The null string is likewise just absent, not an error.
    EXPECT_FALSE(dynamic->hasAtomProperty(stringToAtom(latin1("not interned"))));
    EXPECT_FALSE(dynamic->hasAtomProperty(kNullStringAtom));
}

TEST_F(ScriptObjectPropertyTest, AStoreUnderANameNotYetInternedIsFoundByTheInternedName) {
    // The store gets one string object and the read another with the same text. They meet because
    // the store puts the interned string into the table, not the one it was handed.
    dynamic->setAtomProperty(stringToAtom(latin1("fresh")), intToAtom(1));
    EXPECT_EQ(dynamic->getAtomProperty(name("fresh")), intToAtom(1));
}

// ----- dynamic and sealed objects

TEST_F(ScriptObjectPropertyTest, AbsentPropertiesReadAsUndefinedOnlyOnDynamicObjects) {
    EXPECT_EQ(dynamic->getAtomProperty(name("x")), kUndefinedAtom);
    EXPECT_EQ(dynamic->getUintProperty(3), kUndefinedAtom);
    // The delegate is a dynamic object, yet the reads below still raise: what counts is whether
    // the receiver's own type is dynamic, not the types along the chain.
    ScriptObject* point = newObject(pointType, newObject(objectType));
    // The plus sign turns each lambda into a plain function pointer, which gives the braced list
    // one element type. The three reads cover a name, a small index and an index that has to go
    // through a decimal name.
    for (auto read :
         {+[](ScriptObject*o, Atom x) { o->getAtomProperty(x); },
          +[](ScriptObject*o, Atom) { o->getUintProperty(3); },
          +[](ScriptObject*o, Atom) { o->getUintProperty(ScriptObject::kFirstNameIndex + 12345); }}) {
        const Raised error = raised([&] { read(point, name("x")); });
        EXPECT_EQ(error.classId, kObjectReferenceErrorClass);
        EXPECT_EQ(error.errorId, 1069);
    }
    EXPECT_EQ(raised([&] { point->getAtomProperty(name("x")); }).message,
              "Error #1069: Property x not found on Point and there is no default value.");
}

// On a sealed object the operations that would add something raise 1056, while those that ask or
// remove just answer false. The error text names the property and the type, also when the property
// was given as an integer.
TEST_F(ScriptObjectPropertyTest, SealedObjectsTakeNoNewProperties) {
    ScriptObject* point = newObject(pointType);
    const Raised byName = raised([&] { point->setAtomProperty(name("x"), intToAtom(1)); });
    EXPECT_EQ(byName.classId, kObjectReferenceErrorClass);
    EXPECT_EQ(byName.message, "Error #1056: Cannot create property x on Point.");
    EXPECT_EQ(raised([&] { point->setUintProperty(4, intToAtom(1)); }).message,
              "Error #1056: Cannot create property 4 on Point.");
    // Marking a property that does not exist raises here, while on a dynamic object the same call
    // is ignored.
    EXPECT_EQ(raised([&] { point->setAtomPropertyIsEnumerable(name("x"), false); }).errorId, 1056);
    const Multiname x(publicNs(), interned("x"));
    EXPECT_EQ(raised([&] { point->setMultinameProperty(&x, intToAtom(1)); }).errorId, 1056);
    EXPECT_FALSE(point->deleteAtomProperty(name("x")));
    EXPECT_FALSE(point->delUintProperty(4));
    EXPECT_FALSE(point->deleteMultinameProperty(&x));
    EXPECT_FALSE(point->hasAtomProperty(name("x")));
    EXPECT_FALSE(point->hasUintProperty(4));
    EXPECT_FALSE(point->getAtomPropertyIsEnumerable(name("x")));
}

// True here means that the property is gone, not that there was one. A sealed object answers false
// to the same request.
TEST_F(ScriptObjectPropertyTest, DeletingAnAbsentDynamicPropertySucceeds) {
    EXPECT_TRUE(dynamic->deleteAtomProperty(name("never")));
    EXPECT_TRUE(dynamic->delUintProperty(9));
}

// ----- the delegate chain

TEST_F(ScriptObjectPropertyTest, ReadsWalkTheDelegateChainAndWritesStayOwn) {
    // Reads go from `leaf` to `middle` to `root` and stop at the first object that has the name.
    ScriptObject* root = newObject(objectType);
    ScriptObject* middle = newObject(objectType, root);
    ScriptObject* leaf = newObject(objectType, middle);
    root->setAtomProperty(name("a"), name("root a"));
    root->setUintProperty(1, name("root 1"));
    middle->setAtomProperty(name("b"), name("middle b"));
    // An undefined value stored on purpose has to stop the search. A lookup that took undefined
    // for absent would go on and return "root hidden".
    middle->setAtomProperty(name("hidden"), kUndefinedAtom);
    root->setAtomProperty(name("hidden"), name("root hidden"));
    EXPECT_EQ(textOfAtom(leaf->getAtomProperty(name("a"))), "root a");
    EXPECT_EQ(textOfAtom(leaf->getUintProperty(1)), "root 1");
    EXPECT_EQ(textOfAtom(leaf->getAtomProperty(name("b"))), "middle b");
    EXPECT_EQ(leaf->getAtomProperty(name("hidden")), kUndefinedAtom)
        << "an own undefined value shadows the chain";
    EXPECT_FALSE(leaf->hasAtomProperty(name("a"))) << "has asks the own table only";

    leaf->setAtomProperty(name("a"), name("leaf a"));
    EXPECT_EQ(textOfAtom(leaf->getAtomProperty(name("a"))), "leaf a");
    EXPECT_EQ(textOfAtom(root->getAtomProperty(name("a"))), "root a");
    // Removes only the leaf's own entry; with that gone, the value of `root` shows through again.
    leaf->deleteAtomProperty(name("a"));
    EXPECT_EQ(textOfAtom(leaf->getAtomProperty(name("a"))), "root a");
}

TEST_F(ScriptObjectPropertyTest, SealedObjectsFindPropertiesOfTheirPrototypesOnly) {
    ScriptObject* prototype = newObject(objectType);
    prototype->setAtomProperty(name("shared"), intToAtom(3));
    // An integer key never turned into text still belongs to the prototype.
    prototype->setUintProperty(77, intToAtom(77));
    // The sealed point has no properties of its own, so the values come from the prototype. That
    // is also why hasMultinameProperty() answers false for a name that can be read.
    ScriptObject* point = newObject(pointType, prototype);
    EXPECT_EQ(point->getAtomProperty(name("shared")), intToAtom(3));
    EXPECT_EQ(point->getUintProperty(77), intToAtom(77));
    const Multiname shared(publicNs(), interned("shared"));
    EXPECT_EQ(point->getMultinameProperty(&shared), intToAtom(3));
    EXPECT_FALSE(point->hasMultinameProperty(&shared));
}

TEST_F(ScriptObjectPropertyTest, ASealedSubclassOfADynamicClassHasATableButTakesNoProperties) {
    Traits* dynamicBase = newType("Base", objectType, kDynamicType);
    Traits* sealedSub = newType("Sub", dynamicBase, kSealed);
    // The table's place in the object is inherited with the base's layout. Having a table
    // therefore does not make an object dynamic: the type's own flag decides, and the store and
    // the read below are refused as for any sealed type.
    EXPECT_NE(sealedSub->dynamicTableOffset(), 0u);
    ScriptObject* sub = newObject(sealedSub);
    EXPECT_EQ(raised([&] { sub->setAtomProperty(name("x"), kTrueAtom); }).errorId, 1056);
    EXPECT_EQ(raised([&] { sub->getAtomProperty(name("x")); }).errorId, 1069);
}

// ----- multiname forms

TEST_F(ScriptObjectPropertyTest, OnlyPublicSimpleNamesReachDynamicProperties) {
    dynamic->setAtomProperty(name("x"), intToAtom(1));
    Namespace* internal = ns("pkg", Namespace::kPackageInternal);
    // A set holding the public namespace next to another still reaches the property; the second
    // set, with the internal namespace alone, does not.
    NamespaceSet* withPublic = keep(NamespaceSet::create(gc, 2));
    withPublic->setNsAt(0, internal);
    withPublic->setNsAt(1, publicNs());
    NamespaceSet* withoutPublic = keep(NamespaceSet::createSingle(gc, internal));

    const Multiname publicName(publicNs(), interned("x"));
    const Multiname inSet(withPublic, interned("x"));
    EXPECT_EQ(dynamic->getMultinameProperty(&publicName), intToAtom(1));
    EXPECT_EQ(dynamic->getMultinameProperty(&inSet), intToAtom(1));
    EXPECT_TRUE(dynamic->hasMultinameProperty(&inSet));

    const Multiname internalName(internal, interned("x"));
    const Multiname notInSet(withoutPublic, interned("x"));
    // The third argument marks an attribute name, which is kept away from ordinary properties even
    // though its namespace is public.
    const Multiname attribute(publicNs(), interned("x"), true);
    // A dynamic object normally reads an absent name as undefined. These names cannot name a
    // dynamic property at all, so they raise as on a sealed object: 1069 for a single namespace or
    // an attribute, 1081 for a set of namespaces.
    EXPECT_EQ(raised([&] { dynamic->getMultinameProperty(&internalName); }).errorId, 1069);
    EXPECT_EQ(raised([&] { dynamic->getMultinameProperty(&notInSet); }).errorId, 1081);
    EXPECT_EQ(raised([&] { dynamic->getMultinameProperty(&attribute); }).errorId, 1069);
    // A non-public name is printed with its namespace in front, as in pkg::x.
    EXPECT_EQ(raised([&] { dynamic->setMultinameProperty(&internalName, kTrueAtom); }).message,
              "Error #1056: Cannot create property pkg::x on Object.");
    EXPECT_FALSE(dynamic->hasMultinameProperty(&internalName));
    EXPECT_FALSE(dynamic->deleteMultinameProperty(&attribute));

    const Multiname y(publicNs(), interned("y"));
    dynamic->setMultinameProperty(&y, intToAtom(2));
    EXPECT_EQ(dynamic->getAtomProperty(name("y")), intToAtom(2));
    EXPECT_TRUE(dynamic->deleteMultinameProperty(&y));
    EXPECT_FALSE(dynamic->hasAtomProperty(name("y")));
}

// ----- enumeration

TEST_F(ScriptObjectPropertyTest, EnumerationGivesIntegerKeysFirstAndSkipsNotEnumerableOnes) {
    dynamic->setAtomProperty(name("a"), intToAtom(1));
    dynamic->setAtomProperty(name("b"), intToAtom(2));
    dynamic->setAtomProperty(name("c"), intToAtom(3));
    dynamic->setUintProperty(4, intToAtom(40));
    dynamic->setUintProperty(9, intToAtom(90));
    dynamic->setAtomPropertyIsEnumerable(name("b"), false);
    // Given as the string "9" but stored as the integer 9: marking has to convert names the way
    // stores do, or this mark would miss its entry.
    dynamic->setAtomPropertyIsEnumerable(name("9"), false);
    dynamic->setAtomPropertyIsEnumerable(name("absent"), false);

    auto entries = walk(dynamic);
    // Five properties less the marked "b" and 9 leave three.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"4", "40"}));
    // The order among string keys is left open by the test, so they are sorted before the
    // comparison. Only the integer key has a fixed place, at the front.
    std::vector<std::string> others = {entries[1].first, entries[2].first};
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (std::vector<std::string>{"a", "c"}));

    EXPECT_EQ(dynamic->getAtomProperty(name("b")), intToAtom(2)) << "marked, still there";
    EXPECT_TRUE(dynamic->hasAtomProperty(name("b")));
    EXPECT_TRUE(dynamic->hasUintProperty(9));
    EXPECT_FALSE(dynamic->getAtomPropertyIsEnumerable(name("b")));
    EXPECT_TRUE(dynamic->getAtomPropertyIsEnumerable(name("a")));
    EXPECT_FALSE(dynamic->getAtomPropertyIsEnumerable(name("absent")));
    EXPECT_FALSE(dynamic->hasAtomProperty(name("absent"))) << "marking an absent key adds nothing";

    dynamic->setAtomPropertyIsEnumerable(name("b"), true);
    // "b" is back and 9 is still hidden: 5 - 1 = 4.
    EXPECT_EQ(walk(dynamic).size(), 4u);
}

TEST_F(ScriptObjectPropertyTest, SealedObjectsEnumerateNothing) {
    ScriptObject* point = newObject(pointType);
    EXPECT_EQ(point->nextNameIndex(0), 0);
    EXPECT_EQ(point->nextName(1), kNullStringAtom);
    // Two forms of no value: a sealed object gives undefined, while an empty dynamic one gives the
    // null string for an index past its end. Code that walks should stop at index 0 and not test
    // the values.
    EXPECT_EQ(point->nextValue(1), kUndefinedAtom);
    EXPECT_EQ(dynamic->nextName(5), kNullStringAtom) << "an index past the end";
    EXPECT_EQ(dynamic->nextValue(5), kNullStringAtom);
}

TEST_F(ScriptObjectPropertyTest, ATableMadeAtCreationHasTheCapacityAskedForAndMarks) {
    VTable* vtable = vtableOf(objectType);
    // The extra size passed to `new` is what the type needs beyond the C++ object, so that slots
    // and table fit behind it. The requested 20 entries turn into a capacity of 32.
    ScriptObject* sized =
        keep(new (gc, objectType->totalSize() - sizeof(ScriptObject)) ScriptObject(vtable, nullptr, 20));
    // The table lies inside the object at the type's offset. It is read there directly because
    // asking the object for it could create it, which would spoil the check on `dynamic` below.
    AtomHashtable* table = static_cast<AtomHashtable*>(
        static_cast<void*>(reinterpret_cast<char*>(sized) + objectType->dynamicTableOffset()));
    EXPECT_EQ(table->capacity(), 32u);
    EXPECT_TRUE(table->marksInUse());
    EXPECT_FALSE(
        reinterpret_cast<AtomHashtable*>(reinterpret_cast<char*>(dynamic) + objectType->dynamicTableOffset())
            ->isInitialized())
        << "an object made without a capacity gets its table on first use";
}

// ----- dictionaries

TEST_F(ScriptObjectPropertyTest, ADictionaryKeepsItsTableApartAndTracesIt) {
    Traits* dictionaryType = newType("Dictionary", objectType, kDynamicType | kDictionaryType);
    ScriptObject* dictionary = newObject(dictionaryType);
    // A dictionary has a pointer at this offset, not the table itself. It stays null until
    // getTable() makes the table, and later calls return that same table.
    EXPECT_EQ(*reinterpret_cast<HeapAtomHashtable**>(reinterpret_cast<char*>(dictionary) +
                                                     dictionaryType->dynamicTableOffset()),
              nullptr);
    AtomHashtable* table = dictionary->getTable();
    // No enumeration marks in this table, unlike the one a plain dynamic object gets.
    EXPECT_FALSE(table->marksInUse());
    // Keys of a dictionary may be objects.
    Traits* keyType = newType(nullptr, nullptr, kSealed, {}, sizeof(CountedObject));
    VTable* keyVTable = vtableOf(keyType);
    // The key adds one to `destroyedKeys` when it dies, which lets the test see whether the
    // collector kept it.
    Atom key = (new (gc, 0) CountedObject(keyVTable, nullptr, &destroyedKeys))->toAtom();
    table->add(key, intToAtom(1));
    // Clears the local copy, so the dictionary's table is what has to keep the key alive through
    // the collection and the reap.
    key = 0;
    gc->collect(false, true);
    gc->zct().reap(false);
    EXPECT_EQ(destroyedKeys, 0);
    EXPECT_EQ(dictionary->getTable(), table);
    EXPECT_EQ(table->count(), 1u);
    EXPECT_TRUE(core->isDictionary(dictionary->toAtom()));
    EXPECT_FALSE(core->isDictionary(dynamic->toAtom()));
    // The separate table is added to the object's own size, so the sum exceeds the size given by
    // the type.
    EXPECT_GT(dictionary->bytesUsed(), dictionaryType->totalSize());
}

// ----- calls, conversions and the errors of the base

class ScriptObjectConversionTest : public ScriptObjectPropertyTest {
protected:
    // A plain object whose prototype answers valueOf and toString with the given values.
    ScriptObject* objectAnswering(Atom valueOf, Atom toString) {
        // The functions sit on the prototype and the returned object has no properties of its own,
        // so a conversion has to find them through the delegate chain.
        ScriptObject* prototype = newObject(objectType);
        prototype->setAtomProperty(name("valueOf"), newFunction(valueOf)->toAtom());
        prototype->setAtomProperty(name("toString"), newFunction(toString)->toAtom());
        return newObject(objectType, prototype);
    }
    // A result that is not primitive, which makes a conversion go on to its second method.
    Atom anObject() { return newObject(objectType)->toAtom(); }
};

// defaultValue() asks valueOf first and toString() asks toString first; each falls back to the
// other method when the first answer is an object. With valueOf giving 3 and toString giving an
// object, both end at "3". Null counts as primitive, so the last case stops at valueOf and reads
// "null".
TEST_F(ScriptObjectConversionTest, DefaultValueTakesTheFirstPrimitiveOfValueOfThenToString) {
    struct Case {
        Atom valueOf, toString;
        const char* defaultValue;
        const char* text;
    };
    const Atom three = intToAtom(3);
    const Atom word = name("word");
    for (const Case& c : {Case{three, word, "3", "word"}, Case{anObject(), word, "word", "word"},
                          Case{three, anObject(), "3", "3"}, Case{kNullObjectAtom, word, "null", "word"}}) {
        ScriptObject* object = objectAnswering(c.valueOf, c.toString);
        EXPECT_EQ(textOfAtom(object->defaultValue()), c.defaultValue);
        EXPECT_EQ(textOf(object->toString()), c.text);
        // The core has to reach the same methods when it is handed just an atom, so each case is
        // checked by both routes.
        EXPECT_EQ(textOfAtom(core->toPrimitive(object->toAtom())), c.defaultValue)
            << "through the core's model";
        EXPECT_EQ(textOf(core->convertToString(object->toAtom())), c.text);
    }
}

TEST_F(ScriptObjectConversionTest, MethodsRunWithTheObjectAsReceiver) {
    ScriptObject* prototype = newObject(objectType);
    // Only valueOf is provided: the answer 1 is primitive, so toString is not needed and one call
    // is enough.
    TestFunction* valueOf = newFunction(intToAtom(1));
    prototype->setAtomProperty(name("valueOf"), valueOf->toAtom());
    ScriptObject* object = newObject(objectType, prototype);
    object->defaultValue();
    EXPECT_EQ(valueOf->calls, 1);
    EXPECT_EQ(valueOf->receiver(), object->toAtom());
}

TEST_F(ScriptObjectConversionTest, AnObjectWithoutPrimitiveFormsCannotBeConverted) {
    // Both methods answer with objects, so neither order of asking finds a primitive. The error is
    // the same from both ends.
    ScriptObject* object = objectAnswering(anObject(), anObject());
    for (auto convert :
         {+[](ScriptObject* o) { o->defaultValue(); }, +[](ScriptObject* o) { o->toString(); }}) {
        const Raised error = raised([&] { convert(object); });
        EXPECT_EQ(error.classId, kTypeErrorClass);
        EXPECT_EQ(error.message, "Error #1050: Cannot convert Object to primitive.");
    }
}

TEST_F(ScriptObjectConversionTest, CallingAPlainObjectIsATypeError) {
    // One element although the count is 0, because the first element is the receiver.
    Atom argv[1] = {kUndefinedAtom};
    // What the base class does for operations that a plain object lacks: each raises its own error
    // number, and none of them returns a value.
    const Raised error = raised([&] { dynamic->call(0, argv); });
    EXPECT_EQ(error.classId, kTypeErrorClass);
    EXPECT_EQ(error.message, "Error #1006: value is not a function.");
    EXPECT_EQ(raised([&] { dynamic->construct(0, argv); }).message,
              "Error #1007: Instantiation attempted on a non-constructor.");
    EXPECT_EQ(raised([&] { dynamic->applyTypeArgs(0, argv); }).errorId, 1127);
    const Multiname children(publicNs(), interned("child"));
    EXPECT_EQ(raised([&] { dynamic->getDescendants(&children); }).message,
              "Error #1016: Descendants operator (..) not supported on type Object.");
    EXPECT_EQ(raised([&] { dynamic->throwCannotInstantiate(); }).message,
              "Error #2012: Object class cannot be instantiated.");
}

TEST_F(ScriptObjectConversionTest, CallPropertyCallsTheValueWithTheObjectAsReceiver) {
    TestFunction* method = newFunction(intToAtom(42));
    dynamic->setAtomProperty(name("m"), method->toAtom());
    dynamic->setAtomProperty(name("notAFunction"), intToAtom(1));
    const Multiname m(publicNs(), interned("m"));
    // argv[0] starts as undefined because callProperty() writes the receiver there. The caller's
    // array is therefore changed by the call, as the check on argv[0] shows.
    Atom argv[2] = {kUndefinedAtom, intToAtom(7)};
    EXPECT_EQ(dynamic->callProperty(&m, 1, argv), intToAtom(42));
    EXPECT_EQ(method->receiver(), dynamic->toAtom());
    EXPECT_EQ(argv[0], dynamic->toAtom());

    const Multiname notAFunction(publicNs(), interned("notAFunction"));
    EXPECT_EQ(raised([&] { dynamic->callProperty(&notAFunction, 0, argv); }).message,
              "Error #1006: value is not a function.");
    // The object is dynamic, so the missing name reads as undefined, and calling undefined gives
    // 1006. A sealed object would raise 1069 at the read already.
    const Multiname missing(publicNs(), interned("missing"));
    const Raised throughToplevel =
        raised([&] { toplevel->callproperty(dynamic->toAtom(), &missing, 0, argv, dynamic->vtable()); });
    EXPECT_EQ(throughToplevel.errorId, 1006);
    EXPECT_EQ(throughToplevel.message, "Error #1006: value is not a function.");
}

TEST_F(ScriptObjectConversionTest, LengthGoesThroughThePublicProperty) {
    // The largest 32-bit value, 4294967295, has to come back unchanged; treated as signed it would
    // turn into -1.
    dynamic->setLengthProperty(0xFFFFFFFFu);
    EXPECT_EQ(dynamic->getAtomProperty(name("length")), uintToAtom(0xFFFFFFFFu));
    EXPECT_EQ(dynamic->getLengthProperty(), 0xFFFFFFFFu);
    // Whatever the property holds is converted on reading: the text "3.7" becomes the number 3.7
    // and then the integer 3.
    dynamic->setAtomProperty(name("length"), name("3.7"));
    EXPECT_EQ(dynamic->getLengthProperty(), 3u);
    ScriptObject* point = newObject(pointType);
    // The length is an ordinary property lookup, so a sealed object without one raises like any
    // other absent name.
    EXPECT_EQ(raised([&] { point->getLengthProperty(); }).errorId, 1069);
}

TEST_F(ScriptObjectConversionTest, PrimitiveReceiversWithoutPropertiesAreTypeErrors) {
    const Multiname x(publicNs(), interned("x"));
    // Null and undefined have no VTable to pass, and the failure is reported as an error of the
    // receiver and not of the property: 1009 for null and 1010 for undefined.
    EXPECT_EQ(raised([&] { toplevel->getproperty(kNullObjectAtom, &x, nullptr); }).errorId, 1009);
    EXPECT_EQ(raised([&] { toplevel->setproperty(kUndefinedAtom, &x, kTrueAtom, nullptr); }).errorId, 1010);
}

TEST_F(ScriptObjectConversionTest, TextFormsNameTheType) {
    ScriptObject* point = newObject(pointType);
    EXPECT_EQ(textOf(point->toObjectString()), "[object Point]");
    StringBuffer printed(core);
    printed.writeObject(point);
    // The text ends with the object's atom, which differs from run to run, so the expected text is
    // built with the same hexadecimal writer.
    StringBuffer expected(core);
    expected.writeCString("Point, type:instance@").writeHex(point->toAtom());
    EXPECT_STREQ(printed.c_str(), expected.c_str());

    ScriptObject* unnamed = newObject(newType(nullptr, nullptr, kSealed));
    StringBuffer printedUnnamed(core);
    printedUnnamed.writeAtom(unnamed->toAtom());
    // rfind() starting at 0 can match only at the front, which makes this a prefix test; what
    // follows the @ varies. A type without a name prints as {}.
    EXPECT_EQ(std::string(printedUnnamed.c_str()).rfind("{}@", 0), 0u) << printedUnnamed.c_str();

    Traits* packaged = newType("Shape", nullptr, kSealed);
    packaged->setName(ns("geo.shapes"), interned("Shape"));
    Traits* packagedClass = newType("Shape$", nullptr, kSealed, {}, 32, Traits::kClassRole);
    // The class type prints the name of its instance type after "class". Without this link there
    // would be no way from Shape$ to geo.shapes.Shape.
    packagedClass->setInstanceTraits(packaged);
    EXPECT_EQ(textOf(core->traitsToErrorString(packaged)), "geo.shapes.Shape");
    EXPECT_EQ(textOf(core->traitsToErrorString(packagedClass)), "class geo.shapes.Shape");
    EXPECT_EQ(textOf(core->traitsToErrorString(nullptr)), "*");
}

TEST_F(ScriptObjectConversionTest, AVTableWithoutACreationProcedureRefusesInstances) {
    VTable* vtable = vtableOf(pointType);
    // The VTable starts with a procedure that does nothing but raise, so the object passed in
    // plays no part.
    EXPECT_EQ(raised([&] { vtable->createInstanceProc(dynamic); }).errorId, 1107);
    Traits* derivedType = newType("Derived", pointType, kSealed);
    // A VTable made with a base has the same creation procedure as that base, here the refusing
    // one.
    VTable* derived = keep(VTable::create(derivedType, vtable, toplevel));
    EXPECT_EQ(derived->createInstanceProc, vtable->createInstanceProc);
}

using ToplevelRaisingDeathTest = ScriptObjectPropertyTest;

TEST_F(ToplevelRaisingDeathTest, RaisingWithoutTheErrorClassStopsWithAMessage) {
    // In this style GoogleTest runs the test program again for the death test instead of just
    // forking, which holds up when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A top level with no error classes set up. The orphan's VTable points at it, so the failing
    // call looks there for the class of its error.
    Toplevel* bare = keep(new (gc) Toplevel(core));
    ScriptObject* orphan = keep(makeObject(keep(VTable::create(objectType, nullptr, bare))));
    Atom argv[1] = {kUndefinedAtom};
    // The call is made in a child process, so the stop ends that process and the other tests go
    // on. The pattern is matched against what the child wrote to its error output.
    EXPECT_DEATH(orphan->call(0, argv), "no class object for builtin class 24 to raise error 1006");
}

// ----- slots

class ScriptObjectSlotTest : public ScriptObjectTest {
protected:
    // The values are slot indexes and follow the order of the slot list in SetUp(): kUntyped is 0
    // and kNumber is 8. Changing one of the two means changing the other.
    enum Slot : uint32_t {
        kUntyped,
        kObjectTyped,
        kString,
        kNamespace,
        kPoint,
        kInt,
        kUint,
        kBoolean,
        kNumber
    };

    void SetUp() override {
        ScriptObjectTest::SetUp();
        // Makes a stand-alone type and gives it the builtin's code, by which the slot knows what
        // to coerce to.
        auto builtin = [&](const char* typeName, BuiltinTypeCode code) {
            Traits* type = newType(typeName, nullptr, kSealed);
            type->setBuiltinType(code);
            return type;
        };
        pointType = newType("Point", objectType, kSealed);
        otherType = newType("Other", objectType, kSealed);
        // Each pair gives a slot's declared type and how it is stored. A null type leaves the slot
        // untyped; the first two slots share one storage kind and differ in type alone.
        slotted = newObject(newType("Slotted", objectType, kSealed,
                                    {{nullptr, kSlotAtom},
                                     {objectType, kSlotAtom},
                                     {builtin("String", kBuiltinTypeString), kSlotString},
                                     {builtin("Namespace", kBuiltinTypeNamespace), kSlotNamespace},
                                     {pointType, kSlotObject},
                                     {builtin("int", kBuiltinTypeInt), kSlotInt},
                                     {builtin("uint", kBuiltinTypeUint), kSlotUint},
                                     {builtin("Boolean", kBuiltinTypeBoolean), kSlotBoolean},
                                     {builtin("Number", kBuiltinTypeNumber), kSlotNumber}}));
    }
    // Null forms compare by word, numbers by value, strings by text.
    void expectSame(Atom actual, Atom expected, const std::string& what) {
        if (isNumberAtom(expected) && isNumberAtom(actual)) {
            EXPECT_EQ(core->toNumber(actual), core->toNumber(expected)) << what;
        } else if (isStringAtom(expected) && isStringAtom(actual)) {
            EXPECT_EQ(textOfAtom(actual), textOfAtom(expected)) << what;
        } else {
            EXPECT_EQ(actual, expected) << what;
        }
    }

    // Gives the number slot's storage the same naming as the others in the list above.
    static constexpr SlotStorageKind kSlotNumber = kSlotDouble;
    Traits* pointType = nullptr;
    Traits* otherType = nullptr;
    ScriptObject* slotted = nullptr;
};

TEST_F(ScriptObjectSlotTest, EachStorageKindCoercesWhatItStores) {
    ScriptObject* point = newObject(pointType);
    Namespace* uri = ns("u");
    struct Case {
        uint32_t slot;
        Atom stored, read;
    };
    // The same value changes with the slot: undefined stays undefined when untyped and becomes the
    // null object, null string, null namespace or NaN elsewhere. Integers are cut toward zero,
    // -3.9 to -3, and wrap modulo 2^32: 4294967297 is 2^32 + 1 and gives 1, and -1 stored as
    // unsigned gives 0xFFFFFFFF.
    const Case cases[] = {
        {kUntyped, kUndefinedAtom, kUndefinedAtom},
        {kUntyped, name("s"), name("s")},
        {kUntyped, core->doubleToAtom(2.5), core->doubleToAtom(2.5)},
        {kObjectTyped, kUndefinedAtom, kNullObjectAtom},
        {kObjectTyped, intToAtom(9), intToAtom(9)},
        {kString, intToAtom(5), name("5")},
        {kString, kUndefinedAtom, kNullStringAtom},
        {kString, kNullObjectAtom, kNullStringAtom},
        {kString, kTrueAtom, name("true")},
        {kNamespace, uri->toAtom(), uri->toAtom()},
        {kNamespace, kUndefinedAtom, kNullNamespaceAtom},
        {kPoint, point->toAtom(), point->toAtom()},
        {kPoint, kUndefinedAtom, kNullObjectAtom},
        {kInt, name("12"), intToAtom(12)},
        {kInt, core->doubleToAtom(-3.9), intToAtom(-3)},
        {kInt, core->doubleToAtom(4294967297.0), intToAtom(1)},
        {kUint, intToAtom(-1), uintToAtom(0xFFFFFFFFu)},
        {kBoolean, name(""), kFalseAtom},
        {kBoolean, name("x"), kTrueAtom},
        {kBoolean, intToAtom(0), kFalseAtom},
        {kNumber, name("2.5"), core->doubleToAtom(2.5)},
        {kNumber, kUndefinedAtom, core->doubleToAtom(std::numeric_limits<double>::quiet_NaN())},
    };
    for (const Case& c : cases) {
        // All cases use the same object, so a slot still holds the previous case's value until
        // this store replaces it.
        slotted->setSlotAtom(c.slot, c.stored);
        const std::string what =
            "slot " + std::to_string(c.slot) + " given " + textOf(core->atomToErrorString(c.stored));
        // NaN is the one value that differs from itself. It has to be picked out here because
        // expectSame() compares numbers with ==, which would fail for a correct NaN.
        if (c.slot == kNumber && isDoubleAtom(c.read) && atomDouble(c.read) != atomDouble(c.read)) {
            EXPECT_TRUE(std::isnan(core->toNumber(slotted->getSlotAtom(c.slot)))) << what;
        } else {
            expectSame(slotted->getSlotAtom(c.slot), c.read, what);
        }
    }
}

TEST_F(ScriptObjectSlotTest, NamespaceAndObjectSlotsRefuseOtherValues) {
    ScriptObject* other = newObject(otherType);
    struct Case {
        uint32_t slot;
        Atom value;
        const char* message;
    };
    for (const Case& c :
         {Case{kNamespace, name("u"),
               "Error #1034: Type Coercion failed: cannot convert \"u\" to Namespace."},
          Case{kPoint, name("p"), "Error #1034: Type Coercion failed: cannot convert \"p\" to Point."},
          Case{kPoint, intToAtom(1), "Error #1034: Type Coercion failed: cannot convert 1 to Point."}}) {
        const Raised error = raised([&] { slotted->setSlotAtom(c.slot, c.value); });
        EXPECT_EQ(error.classId, kTypeErrorClass);
        EXPECT_EQ(error.message, c.message);
    }
    // Other and Point both derive from Object, so the value is a proper object and is refused for
    // its type alone.
    const Raised error = raised([&] { slotted->setSlotAtom(kPoint, other->toAtom()); });
    EXPECT_EQ(error.errorId, 1034);
    // None of the stores into this slot got through, so it still has the null it started with.
    EXPECT_EQ(slotted->getSlotAtom(kPoint), kNullObjectAtom) << "a refused value leaves the slot as it was";
}

TEST_F(ScriptObjectSlotTest, ObjectSlotsTakeSubtypesOfTheirType) {
    ScriptObject* special = newObject(newType("SpecialPoint", pointType, kSealed));
    slotted->setSlotAtom(kPoint, special->toAtom());
    EXPECT_EQ(slotted->getSlotObject(kPoint), special);
    slotted->setSlotAtom(kObjectTyped, special->toAtom());
    EXPECT_EQ(slotted->getSlotObject(kObjectTyped), special);
    // A slot typed as Object takes an integer too, but there is then no object to return, so
    // getSlotObject() gives null. It does the same for a slot with integer storage.
    slotted->setSlotAtom(kObjectTyped, intToAtom(3));
    EXPECT_EQ(slotted->getSlotObject(kObjectTyped), nullptr);
    EXPECT_EQ(slotted->getSlotObject(kInt), nullptr);
}

TEST_F(ScriptObjectSlotTest, SubclassSlotsFollowTheBaseSlots) {
    Traits* base = slotted->traits();
    Traits* sub = newType("SubSlotted", base, kSealed, {{nullptr, kSlotAtom}, {nullptr, kSlotInt}});
    // kNumber is the last inherited index, so the subclass's first own slot has index 9. It lies
    // behind everything the base uses, which keeps the base's offsets valid for objects of the
    // subclass.
    EXPECT_GE(sub->getTraitsBindings()->slot(kNumber + 1).offset(), base->totalSize());
    ScriptObject* object = newObject(sub);
    object->setSlotAtom(kUntyped, name("inherited"));
    object->setSlotAtom(kInt, intToAtom(11));
    object->setSlotAtom(kNumber + 1, name("own"));
    // Index 10, the second own slot. Reading all four back at the end shows that no store ran into
    // a neighbour.
    object->setSlotAtom(kNumber + 2, intToAtom(-7));
    EXPECT_EQ(textOfAtom(object->getSlotAtom(kUntyped)), "inherited");
    EXPECT_EQ(object->getSlotAtom(kInt), intToAtom(11));
    EXPECT_EQ(textOfAtom(object->getSlotAtom(kNumber + 1)), "own");
    EXPECT_EQ(object->getSlotAtom(kNumber + 2), intToAtom(-7));
}

// ----- the subtype test

class TraitsSubtypeTest : public ScriptObjectTest {
protected:
    // Returns the types from the base downward: element 0 extends `root`, and each later one
    // extends the element before it. `root` itself is not in the list.
    std::vector<Traits*> chain(int length, Traits* root = nullptr) {
        std::vector<Traits*> types;
        Traits* base = root;
        // The assignment inside the call makes the new type the base of the next one.
        for (int i = 0; i < length; ++i) types.push_back(base = newType(nullptr, base, kSealed));
        return types;
    }
    // An interface has no base type; the interfaces it extends are passed in the list.
    Traits* interfaceType(std::initializer_list<Traits*> extended = {}) {
        return newType(nullptr, nullptr, kSealed, {}, 32, Traits::kInterfaceRole, extended);
    }
};

TEST_F(TraitsSubtypeTest, EveryTypeOfADeepChainIsASubtypeOfItsBasesOnly) {
    const std::vector<Traits*> types = chain(12);
    // Types at depths 0 to 7 have a primary slot and can be tested through it. The four deeper
    // ones, 8 to 11, have to be looked for in another way.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(types[i]->hasPrimarySupertypeSlot(), i < 8) << i;
    // Twice, so the second round meets the answers the first one cached.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j)
                EXPECT_EQ(types[i]->subtypeOf(types[j]), j <= i) << i << " of " << j << " round " << round;
}

TEST_F(TraitsSubtypeTest, CachedAnswersNeverLeakBetweenSupertypes) {
    // Elements 8 and up lie past the eight primary slots in both chains, so asking about them goes
    // through the search whose result is cached.
    const std::vector<Traits*> types = chain(11);
    const std::vector<Traits*> others = chain(10);
    Traits* deepest = types[10];
    // Questions with the answers yes and no alternate, so each one meets whatever the previous one
    // left in the cache. An answer remembered without the supertype it belongs to would show up as
    // a wrong result here, at the latest in the second round.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(deepest->subtypeOf(types[9]));
        EXPECT_FALSE(deepest->subtypeOf(others[9]));
        EXPECT_TRUE(deepest->subtypeOf(types[8]));
        EXPECT_FALSE(deepest->subtypeOf(others[8]));
        EXPECT_TRUE(deepest->subtypeOf(types[10]));
        // This supertype is shallow enough for a primary slot, so it is answered in between
        // without the search.
        EXPECT_TRUE(deepest->subtypeOf(types[3]));
        EXPECT_FALSE(types[9]->subtypeOf(deepest));
    }
    EXPECT_TRUE(deepest->subtypeOf(nullptr)) << "the any type";
}

// `file` names only `stream`, and `readable` comes along because `stream` extends it. Counting
// from types[0] at depth 0, `file` is at 3, `logFile` at 4, deep[3] at 8 and `deepest` at 12, so
// the same questions are asked on both sides of the primary slots.
TEST_F(TraitsSubtypeTest, InterfacesAreFoundInTheSecondaryList) {
    Traits* readable = interfaceType();
    Traits* stream = interfaceType({readable});
    Traits* unrelated = interfaceType();
    const std::vector<Traits*> types = chain(3);
    Traits* file = newType(nullptr, types[2], kSealed, {}, 32, Traits::kInstanceRole, {stream});
    Traits* logFile = newType(nullptr, file, kSealed);
    const std::vector<Traits*> deep = chain(7, logFile);
    // Adds an interface of its own far below the one that implements `stream`; the inherited
    // interfaces must survive next to the new one.
    Traits* deepest = newType(nullptr, deep.back(), kSealed, {}, 32, Traits::kInstanceRole, {unrelated});

    EXPECT_TRUE(file->flags() & Traits::kHasInterfaces);
    for (Traits* type : {file, logFile, deep[3], deepest}) {
        EXPECT_TRUE(type->subtypeOf(stream));
        EXPECT_TRUE(type->subtypeOf(readable));
        EXPECT_TRUE(type->subtypeOf(types[0]));
        EXPECT_TRUE(type->subtypeOf(file));
    }
    EXPECT_FALSE(file->subtypeOf(unrelated));
    EXPECT_TRUE(deepest->subtypeOf(unrelated));
    EXPECT_TRUE(deepest->subtypeOf(deep[6]));
    // Extension between interfaces counts in one direction only, and a type is a subtype of
    // itself.
    EXPECT_TRUE(stream->subtypeOf(readable));
    EXPECT_FALSE(readable->subtypeOf(stream));
    EXPECT_TRUE(readable->subtypeOf(readable));
    EXPECT_FALSE(types[2]->subtypeOf(stream));
}

TEST_F(TraitsSubtypeTest, TheCoreAsksTheSubtypeTestOfTheObjectsType) {
    // The chain hangs below the object type, so types[8] is more than eight levels down and lies
    // beyond the primary slots.
    const std::vector<Traits*> types = chain(10, objectType);
    ScriptObject* object = newObject(types[9]);
    EXPECT_TRUE(core->istype(object->toAtom(), types[8]));
    EXPECT_TRUE(core->istype(object->toAtom(), objectType));
    // An object of a base type is not an instance of a type derived from it.
    EXPECT_FALSE(core->istype(newObject(types[2])->toAtom(), types[8]));
    EXPECT_EQ(textOf(core->typeOf(object->toAtom())), "object");
    // typeOf() tells functions from other objects by this registered type, so it is set for one
    // question and cleared again for the tear-down.
    core->builtinTraits[kBuiltinTypeFunction - 1] = functionType;
    EXPECT_EQ(textOf(core->typeOf(newFunction(kUndefinedAtom)->toAtom())), "function");
    core->builtinTraits[kBuiltinTypeFunction - 1] = nullptr;
}

// ----- life and death under the collector

class ScriptObjectLifetimeTest : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        // The instance size is that of CountedObject, which is larger than a plain ScriptObject;
        // slots are laid out behind it and do not overlap its counter pointer.
        countedType = newType("Counted", objectType, kSealed, {}, sizeof(CountedObject));
        holderType = newType("Holder", objectType, kDynamicType,
                             {{nullptr, kSlotAtom}, {countedType, kSlotObject}}, sizeof(CountedObject));
    }
    // The stack never holds what these make, so only the heap keeps it alive.
    __attribute__((noinline)) CountedObject* counted() {
        // The object is returned with nothing holding it yet; the caller has to store it in the
        // heap at once.
        VTable* vtable = vtableOf(countedType);
        return new (gc, countedType->totalSize() - sizeof(CountedObject))
            CountedObject(vtable, nullptr, &destroyed);
    }
    // Gives the holder four objects, one for each way of holding a reference: an untyped slot, a
    // slot typed as an object, a dynamic property and the delegate. Nothing else refers to them,
    // so each one's fate shows whether its way of holding works.
    __attribute__((noinline)) void fill(ScriptObject* holder) {
        holder->setSlotAtom(0, counted()->toAtom());
        holder->setSlotAtom(1, counted()->toAtom());
        holder->setAtomProperty(name("value"), counted()->toAtom());
        holder->setDelegate(counted());
    }
    __attribute__((noinline)) void fillUnkeptHolder(bool keepIt) {
        VTable* vtable = vtableOf(holderType);
        ScriptObject* holder = new (gc, holderType->totalSize() - sizeof(CountedObject))
            CountedObject(vtable, nullptr, &destroyed);
        // The holder counts its own death as well, so a full release adds up to five.
        fill(holder);
        if (keepIt) keep(holder);
    }
    __attribute__((noinline)) void makeUnreachableCycle() {
        VTable* vtable = vtableOf(holderType);
        ScriptObject* holder = new (gc, holderType->totalSize() - sizeof(CountedObject))
            CountedObject(vtable, nullptr, &destroyed);
        fill(holder);
        // The object now refers to itself through its own table, so its count cannot fall to zero
        // by itself.
        holder->setAtomProperty(name("self"), holder->toAtom());
    }
    // The two ways of dying in sequence: the collection takes what cannot be reached, and the reap
    // takes objects whose count is zero.
    void collectAndReap() {
        gc->collect(false, true);
        gc->zct().reap(false);
    }

    Traits* countedType = nullptr;
    Traits* holderType = nullptr;
    int destroyed = 0;
};

TEST_F(ScriptObjectLifetimeTest, SlotsPropertiesAndDelegatesKeepWhatTheyHold) {
    ScriptObject* holder = newObject(holderType);
    fill(holder);
    // Repeated, so that an object which merely survives the first round is noticed as well.
    for (int i = 0; i < 3; ++i) collectAndReap();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(holder->getSlotObject(0)->traits(), countedType);
    EXPECT_EQ(holder->getSlotObject(1)->traits(), countedType);
    EXPECT_EQ(atomObject(holder->getAtomProperty(name("value")))->traits(), countedType);
    EXPECT_EQ(holder->getDelegate()->traits(), countedType);
}

TEST_F(ScriptObjectLifetimeTest, DroppedReferencesLetTheReferentsDie) {
    ScriptObject* holder = newObject(holderType);
    fill(holder);
    // Each kind of reference is dropped in its own way: overwriting with undefined, overwriting
    // with null, deleting the property and clearing the delegate. Each of them has to lower the
    // count of what it held.
    holder->setSlotAtom(0, kUndefinedAtom);
    holder->setSlotAtom(1, kNullObjectAtom);
    holder->deleteAtomProperty(name("value"));
    holder->setDelegate(nullptr);
    // No collection is run, so only correct counts can explain the four deaths.
    gc->zct().reap(false);
    EXPECT_EQ(destroyed, 4) << "the counts fell to zero: a reap takes them";
}

TEST_F(ScriptObjectLifetimeTest, ADeadHolderReleasesEverythingItHeld) {
    // Reaped: the holder's count is zero and nothing pins it.
    fillUnkeptHolder(false);
    // The four referents reach a count of zero only when the holder is destroyed, which may be too
    // late for the same reap. Up to three rounds are allowed, and the loop stops as soon as all
    // five are gone.
    for (int i = 0; i < 3 && destroyed < 5; ++i) gc->zct().reap(false);
    EXPECT_EQ(destroyed, 5);
}

TEST_F(ScriptObjectLifetimeTest, AnUnreachableCycleDiesWithWhatItHeld) {
    makeUnreachableCycle();
    // The four referents are still counted by the holder, so this reap cannot take them either.
    gc->zct().reap(false);
    EXPECT_EQ(destroyed, 0) << "the holder counts itself: no reap takes it";
    // Reachability decides here and not counts, so the cycle goes. The reap after it takes what
    // the dead holder released: the holder and its four referents make 5.
    gc->collect(false, true);
    gc->zct().reap(false);
    EXPECT_EQ(destroyed, 5);
}

}  // namespace
}  // namespace Quenvar
