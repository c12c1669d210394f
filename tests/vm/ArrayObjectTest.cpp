// Array instances: the dense window and its growth, the switch to the sparse form,
// length changes, the instance natives across both forms, enumeration order, sealed and
// semi-sealed instances, and the references their elements hold.

#include "vm/builtins/objects/ArrayObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/vm/ContentsVisitorProbe.h"
#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"

namespace Quenvar {
namespace {

constexpr int kReferenceErrorClass = Toplevel::kReferenceErrorClass;

// Fixture for arrays made through ArrayClass from a dynamic Array type. The arrays share one plain
// object as delegate, so a test that stores an index on prototype sees it through the holes of its
// arrays.
class ArrayObjectTest : public ScriptObjectTest {
protected:
    void SetUp() override {
        // Has to come first: the types and objects below are made with the helpers and objectType
        // of the base fixture.
        ScriptObjectTest::SetUp();
        // The instance size is given as sizeof(ArrayObject) because ArrayClass constructs that C++
        // class in the memory. The type is dynamic so that elements may be created on its
        // instances; SealedArrayTest derives a sealed type from it for the opposite case.
        arrayType = newType("Array", objectType, kDynamicType, {}, sizeof(ArrayObject));
        arrayType->setBuiltinType(kBuiltinTypeArray);
        arrayVTable = vtableOf(arrayType);
        prototype = newObject(objectType);
        countedType = newType("Counted", objectType, kSealed, {}, sizeof(CountedObject));
    }

    ArrayObject* newArray(uint32_t capacity = 0) {
        // The result goes through keep, unlike the array of fillUnkeptArray, which has to be free
        // to die.
        return keep(ArrayClass::newArray(arrayVTable, prototype, capacity));
    }
    // Elements 0 .. n - 1 holding the integers given.
    ArrayObject* arrayOf(std::initializer_list<int32_t> values) {
        std::vector<Atom> atoms;
        for (int32_t value : values) atoms.push_back(intToAtom(value));
        return keep(
            ArrayClass::newArrayFromValues(arrayVTable, prototype, atoms.data(), uint32_t(atoms.size())));
    }
    // Stores the integer i at each index i.
    ArrayObject* arrayWithIndexes(const std::vector<uint32_t>& indexes) {
        ArrayObject* array = newArray();
        // The order of the list matters: the first store places the dense window and a lower index
        // after it makes the window grow down. {4, 2} therefore takes another path than {2, 4}.
        for (uint32_t index : indexes) array->setUintProperty(index, uintToAtom(index));
        return array;
    }
    // Every index below the length: its value's text, "_" for an absent one.
    std::string contents(ArrayObject* array) {
        std::string text;
        // Walks the whole length, so it suits short arrays; after a store at an index such as 2^31
        // it would run through billions of indexes.
        for (uint32_t i = 0; i < array->getLength(); ++i) {
            if (i) text += ',';
            // Presence is asked first because a plain read of a hole falls through to the
            // prototype. It also keeps "_" for a hole apart from "undefined" for a stored
            // undefined value.
            text += array->hasUintProperty(i) ? textOfAtom(array->getUintProperty(i)) : "_";
        }
        return text;
    }
    std::vector<std::string> enumeratedNames(ScriptObject* object) {
        std::vector<std::string> names;
        // Index 0 both starts the walk and ends it, so a real entry never has index 0.
        for (int index = object->nextNameIndex(0); index; index = object->nextNameIndex(index))
            names.push_back(textOfAtom(object->nextName(index)) + "=" + textOfAtom(object->nextValue(index)));
        return names;
    }
    // An array that is neither dense nor sparse counts as sealed.
    static std::string form(const ArrayObject* array) {
        return array->isDense() ? "dense" : array->isSparse() ? "sparse" : "sealed";
    }

    Traits* arrayType = nullptr;
    VTable* arrayVTable = nullptr;
    ScriptObject* prototype = nullptr;
    Traits* countedType = nullptr;
    // Each CountedObject is given the address of this counter, and the lifetime tests read it
    // after a collection. GoogleTest builds a new fixture for each test, so it starts at 0 every
    // time.
    int destroyed = 0;
};

// ----- storing elements

TEST_F(ArrayObjectTest, StoresKeepTheWindowDenseOnlyWhileTheDensityRuleHolds) {
    constexpr uint32_t kTwoTo31 = 0x80000000u;
    // The indexes in before are stored in order, then the one in stored. A denseStart of -1 is
    // what a sparse array reports.
    struct Case {
        std::vector<uint32_t> before;
        uint32_t stored;
        const char* form;
        int32_t denseStart;
        uint32_t length;
    };
    // The window runs from its lowest to its highest index, holes included. It may have 32
    // entries, or four times the used ones plus 4 if that is more, and the element being stored
    // already counts as used: ten elements and a new one give 11. The last case keeps its length
    // because 0xFFFFFFFF + 1 does not fit in 32 bits.
    const Case cases[] = {
        {{}, 40, "dense", 40, 41},                               // an empty array starts its window there
        {{0}, 40, "sparse", -1, 41},                             // 41 entries, 2 used: 4*2 + 4 < 41
        {{0}, 31, "dense", 0, 32},                               // 32 entries are always allowed
        {{0}, 32, "sparse", -1, 33},                             // 33 entries, 2 used
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 47, "dense", 0, 48},    // 48 <= 4*11 + 4
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 48, "sparse", -1, 49},  // 49 > 4*11 + 4
        {{0}, kTwoTo31 - 1, "sparse", -1, kTwoTo31},
        {{}, kTwoTo31, "sparse", -1, kTwoTo31 + 1},  // never in the dense part
        {{0}, 0xFFFFFFFF, "sparse", -1, 1},          // kept, but the length stays
    };
    for (const Case& c : cases) {
        ArrayObject* array = newArray();
        for (uint32_t index : c.before) array->setUintProperty(index, uintToAtom(index));
        // A string, so that the new element cannot be mistaken for one of the integers stored
        // before it.
        array->setUintProperty(c.stored, name("stored"));
        const std::string label =
            "store " + std::to_string(c.stored) + " after " + std::to_string(c.before.size());
        EXPECT_EQ(form(array), c.form) << label;
        EXPECT_EQ(array->denseStart(), c.denseStart) << label;
        EXPECT_EQ(array->getLength(), c.length) << label;
        EXPECT_EQ(textOfAtom(array->getUintProperty(c.stored)), "stored") << label;
        // The earlier elements must survive a switch to the sparse form made by the last store.
        for (uint32_t index : c.before) EXPECT_EQ(array->getUintProperty(index), uintToAtom(index)) << label;
    }
}

TEST_F(ArrayObjectTest, StoresBelowTheWindowGrowItDownButNeverBelowZero) {
    // A store below the window moves the window's start down by all the spare capacity
    // of the dense part, so the next lower stores land in room already made.
    struct Case {
        uint32_t capacity;
        uint32_t first;
        uint32_t lower;
        int32_t start;
    };
    // With capacity 16 the first store uses one entry and leaves 15, so the start moves from 100
    // to 100 - 15 = 85. With capacity 11 it moves to 100 - 10 = 90. In the last case 10 - 15 would
    // be -5, and the start stops at 0.
    const Case cases[] = {
        {16, 100, 90, 85},  // 15 spare entries, all of them below the window
        {11, 100, 90, 90},  // just the room the store needs
        {16, 10, 8, 0},     // the spare room would reach below 0
    };
    for (const Case& c : cases) {
        ArrayObject* array = newArray(c.capacity);
        array->setUintProperty(c.first, uintToAtom(c.first));
        array->setUintProperty(c.lower, uintToAtom(c.lower));
        const std::string label = std::to_string(c.lower) + " below " + std::to_string(c.first);
        EXPECT_TRUE(array->isDense()) << label;
        EXPECT_EQ(array->denseStart(), c.start) << label;
        EXPECT_EQ(array->getUintProperty(c.lower), uintToAtom(c.lower)) << label;
        // Growing down moves the old elements within the list, so the first one must still be
        // found under its own index.
        EXPECT_EQ(array->getUintProperty(c.first), uintToAtom(c.first)) << label;
        // The lowest index of the window takes a store without moving it.
        array->setUintProperty(uint32_t(c.start), name("lowest"));
        EXPECT_EQ(array->denseStart(), c.start) << label;
        EXPECT_EQ(textOfAtom(array->getUintProperty(uint32_t(c.start))), "lowest") << label;
    }
    ArrayObject* low = arrayWithIndexes({5, 2, 0});
    EXPECT_EQ(low->denseStart(), 0);
    EXPECT_EQ(contents(low), "0,_,2,_,_,5");
    // Counts the stored elements, not the six entries of the window; the holes at 1, 3 and 4 are
    // left out.
    EXPECT_EQ(low->denseUsed(), 3u);
}

TEST_F(ArrayObjectTest, HolesReadThroughToThePrototypeAndCountAsAbsent) {
    // Gives the hole at index 1 something to read through to. The presence and enumerability
    // checks below must not see it, since they ask about the array alone.
    prototype->setUintProperty(1, name("inherited"));
    ArrayObject* array = arrayWithIndexes({0, 2});
    EXPECT_EQ(textOfAtom(array->getUintProperty(1)), "inherited");
    EXPECT_FALSE(array->hasUintProperty(1));
    EXPECT_FALSE(array->hasAtomProperty(name("1")));
    EXPECT_FALSE(array->getAtomPropertyIsEnumerable(name("1")));
    EXPECT_TRUE(array->getAtomPropertyIsEnumerable(name("2")));
    EXPECT_EQ(array->denseUsed(), 2u);
}

TEST_F(ArrayObjectTest, AStoredNullIsAnElementNotAHole) {
    ArrayObject* array = newArray();
    // A raw zero word has to count as an element and come back as the null object, as the second
    // pop shows. An empty slot must therefore be told apart from it.
    array->setUintProperty(0, 0);
    array->setUintProperty(1, kNullObjectAtom);
    EXPECT_TRUE(array->hasUintProperty(0));
    EXPECT_TRUE(array->hasUintProperty(1));
    EXPECT_EQ(array->denseUsed(), 2u);
    EXPECT_EQ(array->pop(), kNullObjectAtom);
    EXPECT_EQ(array->pop(), kNullObjectAtom);
}

TEST_F(ArrayObjectTest, IndexNamesAndNumbersReachTheSameElements) {
    ArrayObject* array = newArray();
    array->setAtomProperty(name("3"), name("three"));
    array->setAtomProperty(core->doubleToAtom(4.0), name("four"));
    // "03" is not the decimal form of an index, so it stays an ordinary name: it neither
    // overwrites element 3 nor changes the length, which is 5 because of element 4.
    array->setAtomProperty(name("03"), name("not an index"));
    EXPECT_TRUE(array->isDense());
    EXPECT_EQ(array->getLength(), 5u);
    EXPECT_EQ(textOfAtom(array->getUintProperty(3)), "three");
    EXPECT_EQ(textOfAtom(array->getAtomProperty(intToAtom(4))), "four");
    EXPECT_EQ(textOfAtom(array->getAtomProperty(name("03"))), "not an index");
    EXPECT_TRUE(array->deleteAtomProperty(name("3")));
    EXPECT_FALSE(array->hasUintProperty(3));
}

TEST_F(ArrayObjectTest, IndexesFromTwoTo28AreKeptUnderTheirDecimalNames) {
    // 2^28 is 268435456. Below it the table's key is the integer itself; from there on it is the
    // string of its decimal digits, and code that looks for elements in the table has to handle
    // both kinds.
    constexpr uint32_t kTwoTo28 = uint32_t(1) << 28;
    ArrayObject* array = newArray();
    array->setUintProperty(kTwoTo28 - 1, name("below"));
    array->setUintProperty(kTwoTo28, name("at"));
    array->setUintProperty(0xFFFFFFFF, name("last"));
    // The checks on keys below need the elements in the table. The store at 0xFFFFFFFF has forced
    // that, being far too distant from the others for a dense window.
    ASSERT_TRUE(array->isSparse());
    AtomHashtable* table = array->getTable();
    EXPECT_TRUE(table->contains(uintToAtom(kTwoTo28 - 1)));
    EXPECT_TRUE(table->contains(name("268435456")));
    EXPECT_FALSE(table->contains(uintToAtom(kTwoTo28)));
    EXPECT_TRUE(table->contains(name("4294967295")));
    EXPECT_EQ(textOfAtom(array->getAtomProperty(name("268435456"))), "at");
    EXPECT_EQ(textOfAtom(array->getUintProperty(0xFFFFFFFF)), "last");
    EXPECT_TRUE(array->hasUintProperty(kTwoTo28));
    EXPECT_TRUE(array->delUintProperty(kTwoTo28));
    EXPECT_FALSE(array->hasAtomProperty(name("268435456")));
    // The store at 2^28 set this length. The one at 0xFFFFFFFF did not raise it and the delete did
    // not lower it.
    EXPECT_EQ(array->getLength(), kTwoTo28 + 1);
}

// ----- the length

TEST_F(ArrayObjectTest, LengthChangesFollowTheForms) {
    // The lengths are set one after another on the same array, and the form and contents are
    // checked after the last.
    struct Case {
        const char* label;
        std::vector<uint32_t> indexes;
        std::vector<uint32_t> lengths;
        const char* form;
        const char* contents;
    };
    // Growing obeys the same density rule as storing. A length of 20 is within the 32 entries
    // always allowed; 1000 with three used is above both 32 and 4*3 + 4 = 16, so that array turns
    // sparse and stays so when cut back to 2.
    const Case cases[] = {
        {"grow within the rule", {0, 1}, {20}, "dense", "0,1,_,_,_,_,_,_,_,_,_,_,_,_,_,_,_,_,_,_"},
        {"shrink cuts the dense part", {0, 1, 2, 3, 4}, {2}, "dense", "0,1"},
        {"shrink and grow loses the cut elements", {0, 1, 2, 3, 4}, {2, 4}, "dense", "0,1,_,_"},
        {"shrink below the window empties it", {40}, {10}, "dense", "_,_,_,_,_,_,_,_,_,_"},
        {"grow beyond the rule turns sparse", {0, 1, 2}, {1000, 2}, "sparse", "0,1"},
        {"zero empties a sparse array", {0, 1, 100}, {0, 3}, "sparse", "_,_,_"},
    };
    for (const Case& c : cases) {
        ArrayObject* array = arrayWithIndexes(c.indexes);
        for (uint32_t length : c.lengths) array->setLength(length);
        EXPECT_EQ(form(array), c.form) << c.label;
        EXPECT_EQ(contents(array), c.contents) << c.label;
        EXPECT_EQ(array->getLength(), c.lengths.back()) << c.label;
    }
}

TEST_F(ArrayObjectTest, ShrinkingASparseArrayRemovesOnlyIndexNamesAtOrAboveTheLength) {
    ArrayObject* array = arrayWithIndexes({0, 1, 2});
    array->setLength(1000);
    ASSERT_TRUE(array->isSparse());
    // Above 2^28, so its key is a string. Shrinking has to recognise such a string as an index and
    // remove it, while leaving "extra" alone.
    array->setUintProperty(300000000, name("far"));
    array->setAtomProperty(name("extra"), name("kept"));
    // Its numeric value, 7, is above the new length, but with leading zeros it is a name and not
    // an index, so it must stay.
    array->setAtomProperty(name("007"), name("kept too"));
    array->setLength(2);
    // Asks the table itself, to show that the entry is gone and not merely out of reach behind the
    // shorter length.
    EXPECT_FALSE(array->getTable()->contains(uintToAtom(2)));
    EXPECT_FALSE(array->hasUintProperty(300000000));
    EXPECT_EQ(textOfAtom(array->getAtomProperty(name("extra"))), "kept");
    EXPECT_EQ(textOfAtom(array->getAtomProperty(name("007"))), "kept too");
    EXPECT_EQ(contents(array), "0,1");
}

TEST_F(ArrayObjectTest, TheSparseFormIsFinal) {
    ArrayObject* array = arrayWithIndexes({0, 100});
    ASSERT_TRUE(array->isSparse());
    // An empty array with a store at 0 would easily satisfy the density rule, yet neither the
    // emptying nor the stores and pushes that follow bring the dense form back.
    array->setLength(0);
    array->setUintProperty(0, name("again"));
    array->push(nullptr, 0);
    const Atom values[] = {name("pushed")};
    array->push(values, 1);
    EXPECT_TRUE(array->isSparse());
    EXPECT_EQ(contents(array), "again,pushed");
}

TEST_F(ArrayObjectTest, DeletingEveryElementKeepsTheLengthAndResetsTheWindow) {
    ArrayObject* array = arrayWithIndexes({5, 6});
    EXPECT_TRUE(array->delUintProperty(5));
    EXPECT_TRUE(array->delUintProperty(6));
    EXPECT_EQ(array->getDenseLength(), 0u);
    // The emptied window starts at 0 again instead of staying at 5, so the store below needs one
    // entry and leaves a dense length of 1.
    EXPECT_EQ(array->denseStart(), 0);
    EXPECT_EQ(array->getLength(), 7u);
    array->setUintProperty(0, name("first"));
    EXPECT_EQ(array->denseStart(), 0);
    EXPECT_EQ(array->getDenseLength(), 1u);
}

TEST_F(ArrayObjectTest, DeletesThatLeaveTheDensePartTooEmptyTurnItSparse) {
    ArrayObject* array = newArray();
    for (uint32_t i = 0; i < 40; ++i) array->setUintProperty(i, uintToAtom(i));
    // Holes at the front still count as entries of the window. After 31 deletes 9 are used and the
    // limit is 4*9 + 4 = 40, just enough; one more delete lowers it to 4*8 + 4 = 36, below the 40
    // entries.
    for (uint32_t i = 0; i < 31; ++i) array->delUintProperty(i);
    EXPECT_TRUE(array->isDense()) << "40 entries with 9 in use keep the rule";
    array->delUintProperty(31);
    EXPECT_TRUE(array->isSparse()) << "40 entries with 8 in use break it";
    EXPECT_EQ(array->getUintProperty(39), uintToAtom(39));
    EXPECT_FALSE(array->hasUintProperty(0));
    EXPECT_EQ(array->getLength(), 40u);
}

TEST_F(ArrayObjectTest, TheLengthNameReadsAndWritesTheLength) {
    ArrayObject* array = arrayOf({1, 2, 3});
    EXPECT_EQ(array->getAtomProperty(name("length")), uintToAtom(3));
    // Writing the name does the same as setLength: elements at or above the new length are cut.
    array->setAtomProperty(name("length"), intToAtom(1));
    EXPECT_EQ(contents(array), "1");
    // -1 becomes 4294967295, the largest length there is, which no dense window could satisfy with
    // one element in use.
    array->setAtomProperty(name("length"), intToAtom(-1));
    EXPECT_EQ(array->getLength(), 0xFFFFFFFFu) << "ToInt32 taken as unsigned";
    EXPECT_TRUE(array->isSparse());
    EXPECT_EQ(array->getLengthProperty(), 0xFFFFFFFFu);
    array->setLengthProperty(0);
    EXPECT_EQ(array->getLength(), 0u);
}

// ----- the natives

TEST_F(ArrayObjectTest, PushAppendsInBothForms) {
    const Atom values[] = {intToAtom(7), intToAtom(8)};
    ArrayObject* dense = arrayOf({1});
    // A count of 0 appends nothing and returns the present length.
    EXPECT_EQ(dense->push(values, 0), 1u);
    EXPECT_EQ(dense->push(values, 2), 3u);
    EXPECT_EQ(contents(dense), "1,7,8");
    EXPECT_EQ(dense->denseUsed(), 3u);

    // The dense part ends before the length: the gap is filled with holes.
    ArrayObject* gapped = arrayWithIndexes({0, 1, 2});
    gapped->delUintProperty(0);
    gapped->delUintProperty(1);
    gapped->delUintProperty(2);
    // The deletes left the length at 3 with an empty window, and this store gives a dense length
    // of 1. The push must write at index 3, the length, and not at 1 where the dense part ends.
    gapped->setUintProperty(0, intToAtom(0));
    EXPECT_EQ(gapped->push(values, 1), 4u);
    EXPECT_TRUE(gapped->isDense());
    EXPECT_EQ(contents(gapped), "0,_,_,7");

    // A gap too wide for the rule turns the array sparse first.
    ArrayObject* wide = arrayWithIndexes({40});
    // The length stays 41. The push counts the gap from index 0, so it would need 42 entries with
    // one used, unlike a plain store into an empty array, which starts its window at the index
    // stored.
    wide->delUintProperty(40);
    EXPECT_EQ(wide->push(values, 1), 42u);
    EXPECT_TRUE(wide->isSparse());
    EXPECT_EQ(wide->getUintProperty(41), intToAtom(7));

    ArrayObject* sparse = arrayWithIndexes({0, 100});
    EXPECT_EQ(sparse->push(values, 0), 101u);
    EXPECT_EQ(sparse->push(values, 2), 103u);
    EXPECT_EQ(sparse->getUintProperty(102), intToAtom(8));
}

TEST_F(ArrayObjectTest, PopRemovesTheLastIndexInBothForms) {
    ArrayObject* dense = arrayOf({1, 2});
    EXPECT_EQ(dense->pop(), intToAtom(2));
    EXPECT_EQ(dense->pop(), intToAtom(1));
    // On an empty array pop gives undefined and must not count the length down past 0.
    EXPECT_EQ(dense->pop(), kUndefinedAtom);
    EXPECT_EQ(dense->getLength(), 0u);
    EXPECT_EQ(dense->denseUsed(), 0u);

    ArrayObject* holed = arrayWithIndexes({0, 2});
    holed->delUintProperty(2);
    holed->setLength(3);
    EXPECT_EQ(holed->pop(), kUndefinedAtom) << "a hole at the end";
    EXPECT_EQ(contents(holed), "0,_");

    // The dense part ends before the length: element 0 stays.
    ArrayObject* shortened = arrayWithIndexes({0, 1, 2});
    // The length stays 3 while the dense part ends after index 0. The pop therefore concerns the
    // absent index 2 and only shortens the length, to 2.
    for (uint32_t i : {0u, 1u, 2u}) shortened->delUintProperty(i);
    shortened->setUintProperty(0, name("kept"));
    EXPECT_EQ(shortened->pop(), kUndefinedAtom);
    EXPECT_EQ(contents(shortened), "kept,_");

    ArrayObject* sparse = arrayWithIndexes({0, 100});
    EXPECT_EQ(sparse->pop(), uintToAtom(100));
    EXPECT_EQ(sparse->getLength(), 100u);
    // Index 99 was never stored, so the pop gives undefined but still takes one off the length.
    EXPECT_EQ(sparse->pop(), kUndefinedAtom);
    EXPECT_EQ(sparse->getLength(), 99u);
}

TEST_F(ArrayObjectTest, UnshiftInsertsAtTheFrontInBothForms) {
    const Atom values[] = {name("a"), name("b")};
    ArrayObject* dense = arrayOf({1});
    EXPECT_EQ(dense->unshift(values, 0), 1u);
    EXPECT_EQ(dense->unshift(values, 2), 3u);
    EXPECT_EQ(contents(dense), "a,b,1");

    ArrayObject* offset = arrayWithIndexes({3});
    // The length of 4 counts the holes at 0 to 2, so they move along: they end up at 2 to 4 and
    // the element at 3 goes to 5. The window has to reach down to 0 to take the new values.
    EXPECT_EQ(offset->unshift(values, 2), 6u);
    EXPECT_EQ(offset->denseStart(), 0);
    EXPECT_EQ(contents(offset), "a,b,_,_,_,3");

    // The generic path reads every index and stores what it read: holes become undefined.
    ArrayObject* sparse = arrayWithIndexes({1, 100});
    // Cuts the element at 100 but leaves the array sparse, with one element at 1 and holes at 0, 2
    // and 3.
    sparse->setLength(4);
    EXPECT_EQ(sparse->unshift(values, 1), 5u);
    EXPECT_TRUE(sparse->isSparse());
    EXPECT_EQ(contents(sparse), "a,undefined,1,undefined,undefined");
}

TEST_F(ArrayObjectTest, InsertAtAndRemoveAtClampTheirPosition) {
    struct Case {
        const char* label;
        bool sparse;
        bool insert;
        int32_t index;
        const char* result;
        const char* contents;
    };
    // A negative position counts from the end and is then held within the array. With length 2, -1
    // becomes 1 and -10 becomes 0. Past the end the two natives differ: an insert is moved back to
    // 2 and appends, while a remove gives undefined and changes nothing.
    const Case cases[] = {
        {"insert before the last", false, true, -1, "", "1,X,2"},
        {"insert far before the start", false, true, -10, "", "X,1,2"},
        {"insert past the end appends", false, true, 10, "", "1,2,X"},
        {"insert into a sparse array", true, true, 0, "", "X,1,2"},
        {"remove past the end", false, false, 10, "undefined", "1,2"},
        {"remove the first", false, false, 0, "1", "2"},
        {"remove the last of a sparse array", true, false, -1, "2", "1"},
        {"remove the first of a sparse array", true, false, 0, "1", "2"},
    };
    for (const Case& c : cases) {
        ArrayObject* array = arrayOf({1, 2});
        // Two elements would never turn sparse by the density rule, so the form is forced here.
        if (c.sparse) array->convertToSparse();
        if (c.insert)
            array->insertAt(c.index, name("X"));
        else {
            EXPECT_EQ(textOfAtom(array->removeAt(c.index)), c.result) << c.label;
        }
        EXPECT_EQ(contents(array), c.contents) << c.label;
        EXPECT_EQ(array->isSparse(), c.sparse) << c.label;
    }
}

TEST_F(ArrayObjectTest, RemovingTheLastDenseElementResetsTheWindow) {
    ArrayObject* array = arrayWithIndexes({40});
    EXPECT_EQ(array->removeAt(40), uintToAtom(40));
    EXPECT_EQ(array->getDenseLength(), 0u);
    EXPECT_EQ(array->denseStart(), 0);
    // removeAt takes one off the length, from 41 to 40, where delUintProperty would have left it
    // alone.
    EXPECT_EQ(array->getLength(), 40u);
    EXPECT_EQ(array->removeAt(0), kUndefinedAtom);
}

// ----- enumeration

TEST_F(ArrayObjectTest, EnumerationGivesDenseElementsInIndexOrderThenTheTable) {
    // Stored from high to low, so that the order of the names below shows index order and not the
    // order of the stores.
    ArrayObject* array = arrayWithIndexes({4, 2});
    array->setAtomProperty(name("x"), name("ex"));
    array->setUintProperty(3, name("three"));
    array->delUintProperty(3);
    EXPECT_EQ(enumeratedNames(array), (std::vector<std::string>{"2=2", "4=4", "x=ex"}));

    array->setUintProperty(1000, name("far"));
    ASSERT_TRUE(array->isSparse());
    const std::vector<std::string> names = enumeratedNames(array);
    // The names are those of 2, 4, 1000 and x. Their order among the integer keys is left open,
    // and the check below covers just the last.
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(names.back(), "x=ex") << "the table walks its integer keys first";
}

// ----- creation

TEST_F(ArrayObjectTest, NewArraysStartDense) {
    ArrayObject* empty = newArray(100);
    EXPECT_TRUE(empty->isDense());
    EXPECT_EQ(empty->getLength(), 0u);
    // Capacity is only room reserved: the length stays 0, and the list may be larger than asked
    // for.
    EXPECT_GE(empty->denseCapacity(), 100u);
    EXPECT_EQ(empty->asArray(), empty);
    EXPECT_EQ(prototype->asArray(), nullptr);

    ArrayObject* values = arrayOf({1, 2, 3});
    EXPECT_EQ(values->denseUsed(), 3u);
    EXPECT_EQ(values->getDenseLength(), 3u);
    EXPECT_EQ(contents(values), "1,2,3");
    EXPECT_EQ(values->getDelegate(), prototype);
    EXPECT_GE(values->bytesUsed(), arrayType->totalSize() + 3 * sizeof(Atom));
}

TEST_F(ArrayObjectTest, AVisitDuringConstructionFindsNothingAndTheArrayIsHandedOverAfterwards) {
    ContentsVisitorProbe probe(gc);
    // Armed before the array is made, because the visit to catch happens while the constructor is
    // still allocating the dense list.
    probe.arm();
    ArrayObject* array = newArray(8);
    ASSERT_EQ(probe.earlyObject, array) << "the first allocation is the array, the next its dense list";
    EXPECT_EQ(probe.earlyBytes, 0u);
    EXPECT_TRUE(probe.atomLists.empty()) << "nothing visited before the dense list existed";
    // The early visit saw no elements, so the finished array has to be reported once more;
    // otherwise what it holds would go unvisited.
    EXPECT_EQ(probe.constructed, std::vector<const void*>{array});

    // Constructed, it hands over its dense list, then its table.
    array->setUintProperty(0, intToAtom(5));
    array->setUintProperty(1, intToAtom(6));
    array->visitContents(probe);
    ASSERT_EQ(probe.atomLists.size(), 1u);
    // The list handed over has the two stored elements, not the eight entries of capacity.
    EXPECT_EQ(probe.atomLists[0], (std::vector<uintptr_t>{intToAtom(5), intToAtom(6)}));
    EXPECT_EQ(probe.tables, 1);
    newArray();
    EXPECT_EQ(probe.constructed.size(), 1u) << "an array visited in time is not handed over";
}

// ----- sealed and semi-sealed instances

class SealedArrayTest : public ArrayObjectTest {
protected:
    void SetUp() override {
        // Runs first because the sealed type takes arrayType as its base.
        ArrayObjectTest::SetUp();
        sealedType = newType("FixedList", arrayType, kSealed, {}, sizeof(ArrayObject));
        sealedVTable = vtableOf(sealedType);
    }
    Traits* sealedType = nullptr;
    VTable* sealedVTable = nullptr;
};

TEST_F(SealedArrayTest, ElementStoresIntoASealedArrayRaise1056) {
    ArrayObject* array = keep(ArrayClass::newArray(sealedVTable, prototype));
    ASSERT_TRUE(array->isSealed());
    const Atom values[] = {name("a")};
    // Four ways to create an element: by index, by name, and through two natives. Each has to
    // raise the same error.
    for (auto store : std::vector<std::function<void()>>{
             [&] { array->setUintProperty(3, values[0]); },
             [&] { array->setAtomProperty(name("3"), values[0]); },
             [&] { array->push(values, 1); },
             [&] { array->unshift(values, 1); },
         }) {
        const Raised error = raised(store);
        EXPECT_EQ(error.classId, kReferenceErrorClass);
        EXPECT_EQ(error.errorId, 1056);
    }
    EXPECT_EQ(raised([&] { array->setUintProperty(3, values[0]); }).message,
              "Error #1056: Cannot create property 3 on FixedList.");
    // Unlike the stores above, setting the length raises nothing and is simply ignored.
    array->setLength(10);
    EXPECT_EQ(array->getLength(), 0u);
    EXPECT_EQ(array->pop(), kUndefinedAtom);
    EXPECT_FALSE(array->hasUintProperty(0));
}

TEST_F(SealedArrayTest, SemiSealedArraysKeepElementsOnlyThroughTheNatives) {
    SemiSealedArrayObject* array = keep(ArrayClass::newSemiSealedArray(sealedVTable, prototype));
    EXPECT_EQ(array->denseStart(), 0);
    const Atom values[] = {name("a"), name("b")};
    EXPECT_EQ(array->push(values, 2), 2u);
    EXPECT_EQ(array->unshift(values, 1), 3u);
    array->setLength(0);
    EXPECT_EQ(array->getLength(), 3u) << "setLength does nothing";

    const Raised store = raised([&] { array->setUintProperty(0, values[0]); });
    EXPECT_EQ(store.errorId, 1056);
    EXPECT_EQ(raised([&] { array->setAtomProperty(name("x"), values[0]); }).errorId, 1056);
    // The array holds three elements at this point, but they are reachable through the natives
    // alone; the indexed and named calls do not see them.
    EXPECT_FALSE(array->hasUintProperty(0));
    EXPECT_FALSE(array->delUintProperty(0));
    EXPECT_FALSE(array->hasAtomProperty(name("x")));

    // Indexed reads look the decimal name up along the prototype chain.
    EXPECT_EQ(array->getUintProperty(123456789), kUndefinedAtom) << "a name never interned";
    // Once the name "5" exists, the lookup can really walk the chain, and finding nothing there it
    // raises 1069. For a number whose name was never interned, as above, it gives undefined
    // without an error.
    core->internUint32(5);
    const Raised read = raised([&] { array->getUintProperty(5); });
    EXPECT_EQ(read.classId, kReferenceErrorClass);
    EXPECT_EQ(read.errorId, 1069);
    prototype->setAtomProperty(name("5"), name("inherited"));
    EXPECT_EQ(textOfAtom(array->getUintProperty(5)), "inherited");

    // The push gave a,b and the unshift made it a,a,b, so the pop takes the b. The failed stores
    // and the prototype's "5" left the elements untouched.
    EXPECT_EQ(array->pop(), values[1]);
    EXPECT_EQ(array->getLength(), 2u);
}

// ----- references held by elements

class ArrayElementLifetimeTest : public ArrayObjectTest {
protected:
    // Only the heap holds what these make.
    __attribute__((noinline)) Atom counted() {
        VTable* vtable = vtableOf(countedType);
        // The extra size passed to new is what the type's instances need beyond the C++ object
        // itself.
        return (new (gc, countedType->totalSize() - sizeof(CountedObject))
                    CountedObject(vtable, nullptr, &destroyed))
            ->toAtom();
    }
    // Kept out of line, like its neighbours, so that the local copies of the atoms sit in a frame
    // that has ended before the test collects.
    __attribute__((noinline)) void fill(ArrayObject* array, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const Atom value = counted();
            array->push(&value, 1);
        }
    }
    __attribute__((noinline)) void fillUnkeptArray(uint32_t count, bool sparse) {
        ArrayObject* array = ArrayClass::newArray(arrayVTable, prototype);
        fill(array, count);
        if (sparse) array->convertToSparse();
    }
    // Collects, then reaps the objects waiting in zct, so that destroyed is up to date when a test
    // reads it.
    void collectAndReap() {
        gc->collect(false, true);
        gc->zct().reap(false);
    }
};

TEST_F(ArrayElementLifetimeTest, ElementsLiveAsLongAsTheArrayHoldsThem) {
    ArrayObject* array = newArray();
    fill(array, 6);
    // Several rounds give an element that was wrongly let go more than one chance to be destroyed.
    for (int i = 0; i < 3; ++i) collectAndReap();
    EXPECT_EQ(destroyed, 0);
    // The conversion moves the references from the dense list into the table, and none may be lost
    // on the way.
    array->convertToSparse();
    for (int i = 0; i < 3; ++i) collectAndReap();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(atomObject(array->getUintProperty(5))->traits(), countedType);
}

TEST_F(ArrayElementLifetimeTest, ElementsTakenOutAreReleased) {
    ArrayObject* array = newArray();
    fill(array, 8);
    // Of elements 0 to 7, this releases 0. The two removeAt calls then drop the hole and element
    // 1, which leaves 2 to 7 at indexes 0 to 5.
    array->delUintProperty(0);
    array->removeAt(0);  // the hole
    array->removeAt(0);
    // Overwriting releases element 7, so the pop below just takes away the undefined that replaced
    // it.
    array->setUintProperty(5, kUndefinedAtom);  // over the last element
    array->pop();
    // Five remain, 2 to 6, and 4, 5 and 6 are cut. Together with 0, 1 and 7 that makes the six
    // counted below.
    array->setLength(2);  // cuts three
    collectAndReap();
    EXPECT_EQ(destroyed, 6);
    EXPECT_TRUE(array->hasUintProperty(0) && array->hasUintProperty(1));
    array->convertToSparse();
    // Elements 2 and 3 are now held by the table, so shrinking has to release them from there as
    // well: one here, the other at length 0.
    array->setLength(1);
    collectAndReap();
    EXPECT_EQ(destroyed, 7);
    array->setLength(0);
    collectAndReap();
    EXPECT_EQ(destroyed, 8);
}

TEST_F(ArrayElementLifetimeTest, ADeadArrayReleasesItsElements) {
    fillUnkeptArray(5, false);
    fillUnkeptArray(5, true);
    // The arrays have to die before their elements can, which may take more than one round, so the
    // loop goes on until all ten are gone, three times at most.
    for (int i = 0; i < 3 && destroyed < 10; ++i) collectAndReap();
    EXPECT_EQ(destroyed, 10);
}

}  // namespace
}  // namespace Quenvar
