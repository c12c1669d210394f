/*
 * Exercises the element operations of script objects directly, without going through the native
 * Array methods, and contrasts arrays with plain objects that merely carry a length. Helpers build
 * an array by appending, render its members as one string in enumeration order, and read the
 * stored length member. Because the rendering keeps the order, the expected strings also pin where
 * an operation places a member. The script version matters to some cases, which set it before the
 * step that depends on it.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/avm1/LegacyRuntimeFixture.h"

namespace avm1 {
namespace {

class ArrayElementsTest : public LegacyRuntimeTest {
protected:
    ScriptObject* arrayOf(std::initializer_list<int> values) {
        ScriptObject* array = player->createArray(0);
        for (int value : values) array->appendElement(ScriptAtom::fromInt(gc, value), 0);
        return array;
    }
    // The members in enumeration order as "name=value" pairs, `length` left out.
    std::string members(ScriptObject* object) {
        std::string out;
        for (uint32_t i = 0; i < object->memberCount(); ++i) {
            ScriptMember* member = object->memberAt(i);
            // Holes take up a place in memberCount without being a member, so they must be skipped
            // before the name is read.
            if (member->isHole()) continue;
            ScriptAtom memberName;
            memberName.setName(member->name());
            const std::string key = textOf(memberName);
            // The two other built-in names are dropped as well, so that expected strings hold only
            // what a test put there.
            if (key == "length" || key == "__proto__" || key == "constructor") continue;
            if (!out.empty()) out += ' ';
            out += key + "=" + textOf(member->value.get());
        }
        return out;
    }
    // Reads the stored member rather than asking getLength, so an object without one gives -1 and
    // is told apart from a length of 0.
    int lengthMember(ScriptObject* object) {
        ScriptMember* found = object->findOwnMember(name("length"), true);
        return found ? player->atomToInt(found->value.get()) : -1;
    }
};

TEST_F(ArrayElementsTest, SetLengthCutsArraysButOnlyRelabelsPlainObjects) {
    ScriptObject* array = arrayOf({0, 1, 2, 3, 4});
    // On the array, places 2 to 4 are deleted. The same call on the plain object below only
    // rewrites its length and keeps all five members.
    array->setLength(2, false);
    EXPECT_EQ(members(array), "0=0 1=1");
    EXPECT_EQ(array->getLength(), 2);

    ScriptObject* plain = player->createObject(0);
    for (int i = 0; i < 5; ++i) plain->appendElement(ScriptAtom::fromInt(gc, i), 0);
    plain->setLength(2, false);
    EXPECT_EQ(members(plain), "0=0 1=1 2=2 3=3 4=4");
    EXPECT_EQ(plain->getLength(), 2);
}

TEST_F(ArrayElementsTest, ArrayWritesKeepLengthInStep) {
    ScriptObject* array = arrayOf({7});
    // Writing index 5 raises the length to 5 + 1 = 6, though places 1 to 4 get no member.
    array->setMember(name("5"), ScriptAtom::fromInt(gc, 1), 0);
    EXPECT_EQ(lengthMember(array), 6);
    array->setMember(name("x"), ScriptAtom::fromInt(gc, 1), 0);
    EXPECT_EQ(lengthMember(array), 6) << "a name that is no index leaves the length";
    // Shrinking through the member deletes elements just as setLength does: element 5 goes, while
    // x, which is no index, stays.
    array->setMember(name("length"), text("1"), 0);
    EXPECT_EQ(lengthMember(array), 1) << "the text converts to the integer";
    EXPECT_EQ(members(array), "0=7 x=1");

    // A script may set any length; cutting it back from far away walks the members.
    array->setMember(name("length"), number(2e9), 0);
    // This is the last index inside the length just set, so the length stays at 2000000000, still
    // within a signed 32-bit integer.
    array->setMember(name("1999999999"), ScriptAtom::fromInt(gc, 3), 0);
    EXPECT_EQ(array->getLength(), 2000000000);
    array->setLength(1, false);
    EXPECT_EQ(members(array), "0=7 x=1");
    // A length past 2^31 converts to a negative integer, which empties the array.
    array->setMember(name("length"), number(4e9), 0);
    // 4e9 less 2^32 is -294967296; a negative length removes every element but leaves named
    // members.
    EXPECT_EQ(members(array), "x=1");

    // Below SWF 7 a decimal name with a leading zero names an element too.
    ScriptObject* old = arrayOf({});
    old->setMember(name("07"), ScriptAtom::fromInt(gc, 1), 0);
    // At the fixture's starting version "07" is an ordinary name, so the length stays 0. After the
    // switch to version 6, "08" is read as decimal index 8 and the length becomes 9.
    EXPECT_EQ(lengthMember(old), 0);
    runCode(6);
    old->setMember(name("08"), ScriptAtom::fromInt(gc, 1), 0);
    EXPECT_EQ(lengthMember(old), 9);
}

TEST_F(ArrayElementsTest, AWatchOnLengthDecidesTheNewLength) {
    ScriptObject* array = arrayOf({1, 2, 3});
    ScriptObject* watcher = nativeFunction([](NativeCallInfo& call) { call.result.setInt(nullptr, 10); });
    ASSERT_TRUE(array->watch(name("length"), watcher->atom(), ScriptAtom::undefined(), true));
    // The watcher answers 10 in place of the requested 1, and the cut follows its answer: no
    // element lies at or beyond 10, so all three survive.
    array->setLength(1, false);
    EXPECT_EQ(array->getLength(), 10);
    EXPECT_EQ(members(array), "0=1 1=2 2=3");
}

TEST_F(ArrayElementsTest, AppendAndPopOnPlainObjects) {
    ScriptObject* plain = player->createObject(0);
    plain->appendElement(ScriptAtom::fromInt(gc, 5), 0);
    // The first append creates the length member, hidden from enumeration and protected from
    // deletion.
    ScriptMember* length = plain->findOwnMember(name("length"), true);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->getFlags() & (kMemberDontEnum | kMemberDontDelete),
              kMemberDontEnum | kMemberDontDelete);
    EXPECT_EQ(plain->getLength(), 1);

    plain->appendElement(ScriptAtom::fromInt(gc, 6), 0);
    plain->appendElement(ScriptAtom::fromInt(gc, 7), 0);
    ScriptAtom out = ScriptAtom::undefined();
    ASSERT_TRUE(plain->popElement(out));
    EXPECT_EQ(textOf(out), "7");
    EXPECT_EQ(members(plain), "0=5 1=6");
    EXPECT_EQ(plain->getLength(), 3) << "a plain object keeps its length";

    ScriptObject* array = arrayOf({5, 6});
    ASSERT_TRUE(array->popElement(out));
    EXPECT_EQ(array->getLength(), 1);
    ScriptObject* empty = arrayOf({});
    // The preset text shows that a failed pop leaves its output untouched.
    out = text("kept");
    EXPECT_FALSE(empty->popElement(out));
    EXPECT_EQ(textOf(out), "kept");
}

TEST_F(ArrayElementsTest, ElementReadsStayInsideTheLength) {
    ScriptObject* plain = player->createObject(0);
    plain->setMember(name("0"), ScriptAtom::fromInt(gc, 1), 0);
    ScriptAtom out = text("none");
    // Element 0 exists, but with a length of 0 every index is out of range.
    EXPECT_FALSE(plain->getElementAt(0, out)) << "no length reads as 0";
    plain->setMember(name("length"), text("3"), 0);
    EXPECT_TRUE(plain->getElementAt(0, out));
    EXPECT_EQ(textOf(out), "1");
    out = text("none");
    EXPECT_FALSE(plain->getElementAt(-1, out));
    EXPECT_FALSE(plain->getElementAt(1, out)) << "missing element";
    EXPECT_FALSE(plain->getElementAt(3, out));
    EXPECT_EQ(textOf(out), "none");
}

TEST_F(ArrayElementsTest, SettingAnElementMovesItToTheEnd) {
    ScriptObject* array = arrayOf({0, 1, 2});
    array->setElementAt(0, ScriptAtom::fromInt(gc, 9));
    // Setting does not reuse the member's place: a rewrite in place would have read "0=9 1=1 2=2".
    EXPECT_EQ(members(array), "1=1 2=2 0=9");
}

TEST_F(ArrayElementsTest, ShiftingOpensAndClosesPlaces) {
    struct Case {
        int shift;
        const char* expected;
        int length;
    };
    // Shifting by -5 takes away more than there is and stops at length 0. Shifting by 2 moves the
    // highest element first (3 to place 4), then fills places 0 and 1 with undefined, which the
    // order of the string records.
    for (const Case& c :
         {Case{-5, "", 0}, Case{-1, "0=2 1=3", 2}, Case{2, "4=3 3=2 2=1 0=undefined 1=undefined", 5}}) {
        runCode(7);
        ScriptObject* array = arrayOf({1, 2, 3});
        array->shiftElements(c.shift);
        EXPECT_EQ(members(array), c.expected) << c.shift;
        EXPECT_EQ(array->getLength(), c.length) << c.shift;
    }
}

}  // namespace
}  // namespace avm1
