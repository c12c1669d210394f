/*
 * Runs the native Array methods the way a script call would: arguments go onto the player's script
 * stack, a native function is made for the method's number, and the result is popped off again.
 * Table-driven cases cover index clamping and the sort options, and others check constructing,
 * joining by script version, compare functions and sorting on fields. Many results are read back
 * through the native toString, so a fault there shows up in unrelated tests. Arrays are usually
 * changed in place, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/natives/NativeDispatchTable.h"
#include "tests/avm1/LegacyRuntimeFixture.h"

namespace avm1 {
namespace {

// The numbers select the method: they are passed on when the native function is created and reach
// the handler as nativeData. They are written out because changing one would call a different
// method.
enum : uint32_t {
    kConstructor = 0,
    kPush = 1,
    kPop = 2,
    kConcat = 3,
    kShift = 4,
    kUnshift = 5,
    kSlice = 6,
    kJoin = 7,
    kSplice = 8,
    kToString = 9,
    kSort = 10,
    kReverse = 11,
    kSortOn = 12,
};

class ArrayNativesTest : public LegacyRuntimeTest {
protected:
    // The arguments go onto the script stack before anything is allocated.
    ScriptAtom call(uint32_t method, ScriptAtom thisValue, std::vector<ScriptAtom> arguments,
                    bool constructing = false) {
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        // Pushed last to first, so that the first argument ends up on top of the stack.
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) stack.push(*it);
        ScriptAtom function = ScriptAtom::undefined();
        player->createNativeFunction(252, method, false, function);
        player->callFunction(thisValue, nullptr, ScriptAtom::undefined(), uint32_t(arguments.size()),
                             objectOf(function), constructing);
        // The call leaves its result on the stack; popping it here keeps the stack level from one
        // call to the next.
        return stack.pop();
    }
    ScriptAtom callWith(uint32_t method, ScriptAtom thisValue, const ValueList& arguments) {
        return call(method, thisValue, arguments.toVector());
    }
    ScriptObject* list(std::vector<ScriptAtom> values) {
        ScriptObject* array = player->createArray(0);
        for (ScriptAtom value : values) array->appendElement(value, 0);
        return array;
    }
    // Each value made just before it is appended.
    ScriptObject* listOf(const std::vector<const char*>& entries) {
        ScriptObject* array = player->createArray(0);
        for (const char* entry : entries) array->appendElement(value(entry), 0);
        return array;
    }
    ScriptAtom i(int value) { return ScriptAtom::fromInt(gc, value); }
    // Goes through the native toString, so an undefined element reads according to the running
    // script version.
    std::string joined(ScriptAtom array) { return textOf(call(kToString, array, {})); }
    std::string joined(ScriptObject* array) { return joined(array->atom()); }
    // A null key gives an object without the field, which the sortOn test uses as its record with
    // a missing name.
    ScriptObject* record(const char* key, ScriptAtom value) {
        ScriptObject* object = player->createObject(0);
        if (key) object->setMember(name(key), value, 0);
        return object;
    }
};

TEST_F(ArrayNativesTest, TheConstructorTakesALengthOrItems) {
    // A single number is a length and creates no elements, so place 0 has no member. A single text
    // is an item even if it looks like a number, and 2.9 is cut to 2.
    ScriptObject* three = objectOf(call(kConstructor, ScriptAtom::undefined(), {i(3)}));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->kind, kArrayObjectKind);
    EXPECT_EQ(three->getLength(), 3);
    EXPECT_EQ(three->findOwnMember(name("0"), true), nullptr);
    EXPECT_EQ(joined(call(kConstructor, ScriptAtom::undefined(), {text("3")})), "3");
    EXPECT_EQ(objectOf(call(kConstructor, ScriptAtom::undefined(), {number(2.9)}))->getLength(), 2);
    EXPECT_EQ(joined(call(kConstructor, ScriptAtom::undefined(), {i(1), text("b")})), "1,b");

    // The same arguments with the constructing flag set: the result must be an array of the two
    // items, as in the plain call.
    ScriptObject* constructed = objectOf(call(kConstructor, ScriptAtom::undefined(), {i(4), i(5)}, true));
    ASSERT_NE(constructed, nullptr);
    EXPECT_EQ(constructed->kind, kArrayObjectKind);
    EXPECT_EQ(joined(constructed), "4,5");

    // Constructing on an object of another kind does nothing.
    ScriptObject* date = player->createObject(0);
    date->kind = kDateObjectKind;
    ScriptAtom argument = i(9);
    // The call record is filled by hand and given straight to the handler, so that a date can be
    // the object under construction. Had the handler treated it as an array, the argument 9 would
    // have left a length member.
    NativeCallInfo info{};
    info.player = player.get();
    info.argc = 1;
    info.args = &argument;
    info.constructing = 1;
    info.thisValue = date->atom();
    info.nativeData = kConstructor;
    arrayNativeHandler(info);
    EXPECT_EQ(date->kind, kDateObjectKind);
    EXPECT_EQ(date->findOwnMember(name("length"), true), nullptr);
}

TEST_F(ArrayNativesTest, PushPopShiftUnshiftReverse) {
    ScriptObject* array = list({i(1), i(2)});
    // Without arguments push and unshift change nothing and just answer the current length.
    EXPECT_EQ(textOf(call(kPush, array->atom(), {})), "2");
    EXPECT_EQ(textOf(call(kPush, array->atom(), {i(3), i(4)})), "4");
    EXPECT_EQ(textOf(call(kPop, array->atom(), {})), "4");
    EXPECT_EQ(textOf(call(kShift, array->atom(), {})), "1");
    EXPECT_EQ(joined(array), "2,3");
    EXPECT_EQ(textOf(call(kUnshift, array->atom(), {})), "2");
    EXPECT_EQ(textOf(call(kUnshift, array->atom(), {text("a"), text("b")})), "4");
    // Unshift puts its arguments in front as a block, in the order given, not one by one, which
    // would have given "b,a,2,3".
    EXPECT_EQ(joined(array), "a,b,2,3");
    // Reversal works in place and returns the same object, not a copy.
    EXPECT_EQ(objectOf(call(kReverse, array->atom(), {})), array);
    EXPECT_EQ(joined(array), "3,2,b,a");
    EXPECT_TRUE(call(kPop, list({})->atom(), {}).isUndefined());
    EXPECT_TRUE(call(kPush, text("not an object"), {i(1)}).isUndefined());

    // The methods work on any object with a length.
    ScriptObject* plain = player->createObject(0);
    // The object starts without a length, which counts as 0: the items land at 0 and 1 and the
    // length member is created.
    call(kPush, plain->atom(), {i(7), i(8)});
    EXPECT_EQ(plain->getLength(), 2);
    EXPECT_EQ(joined(plain), "7,8");
}

TEST_F(ArrayNativesTest, SliceAndSpliceClampTheirIndexes) {
    struct Case {
        uint32_t method;
        std::vector<const char*> arguments;
        const char* result;  // null: undefined
        const char* after;
    };
    // Negative indexes count from the end: -2 in three elements is 1. The end 1e12 wraps to
    // -727379968, which clamps to 0 and gives an empty slice. A splice start of 5 clamps to 3, so
    // x is appended. Leaving out the splice count removes everything to the end, but a count given
    // as undefined or -1 changes nothing and answers undefined.
    const Case cases[] = {
        {kSlice, {"-2"}, "2,3", "1,2,3"},
        {kSlice, {"2", "1"}, "", "1,2,3"},
        {kSlice, {"undefined", "2"}, "1,2", "1,2,3"},
        {kSlice, {"-100", "1e9"}, "1,2,3", "1,2,3"},
        // Indexes convert modulo 2^32: 1e12 is a negative integer.
        {kSlice, {"0", "1e12"}, "", "1,2,3"},
        {kSlice, {"1", "-1"}, "2", "1,2,3"},
        {kSplice, {"1"}, "2,3", "1"},
        {kSplice, {"1", "-1"}, nullptr, "1,2,3"},
        {kSplice, {"1", "undefined"}, nullptr, "1,2,3"},
        {kSplice, {"5", "1", "'x"}, "", "1,2,3,x"},
        {kSplice, {"-2", "1", "'x", "'y"}, "2", "1,x,y,3"},
        {kSplice, {"0", "100"}, "1,2,3", ""},
        {kSplice, {}, nullptr, "1,2,3"},
    };
    for (const Case& c : cases) {
        // A new array for each case, because splice changes the one it is called on.
        ScriptObject* array = list({i(1), i(2), i(3)});
        const ScriptAtom result = callWith(c.method, array->atom(), values(c.arguments));
        if (c.result)
            EXPECT_EQ(joined(result), c.result) << c.method << " " << c.after;
        else
            EXPECT_TRUE(result.isUndefined()) << c.method << " " << c.after;
        EXPECT_EQ(joined(array), c.after) << c.method << " " << c.result;
    }
}

TEST_F(ArrayNativesTest, JoinAndConcatFollowTheRunningVersion) {
    ScriptObject* array = list({i(1), ScriptAtom::undefined(), i(3)});
    EXPECT_EQ(textOf(call(kJoin, array->atom(), {})), "1,undefined,3");
    // A separator of null is not the default comma but its text, placed between the elements: 1,
    // null, undefined, null, 3.
    EXPECT_EQ(textOf(call(kJoin, array->atom(), {ScriptAtom::null()})), "1nullundefinednull3");
    runCode(6);
    // From version 6 down an undefined element joins as empty text, leaving the two separators
    // side by side.
    EXPECT_EQ(textOf(call(kJoin, array->atom(), {text("-")})), "1--3");

    ScriptObject* tail = list({text("b"), text("c")});
    // It has an element 0 but is not of the array kind, so concat must not spread it: a, b, c, 4
    // and the object make five.
    ScriptObject* plain = record("0", i(9));
    const ScriptAtom result = call(kConcat, list({text("a")})->atom(), {tail->atom(), i(4), plain->atom()});
    ScriptObject* joinedArray = objectOf(result);
    ASSERT_NE(joinedArray, nullptr);
    EXPECT_EQ(joinedArray->getLength(), 5) << "a plain object is one item";
    // Only the first eight characters are compared, since the text of the plain object that
    // follows is not the point here.
    EXPECT_EQ(textOf(call(kJoin, result, {text("|")})).substr(0, 8), "a|b|c|4|");
}

TEST_F(ArrayNativesTest, SortOptionBits) {
    struct Case {
        std::vector<const char*> values;
        std::vector<const char*> arguments;
        const char* sorted;  // the array afterwards
        const char* result;  // the result's text; "this" for the array itself
    };
    // The option bits add up: 18 is numeric (16) and descending (2), 10 is index result (8) and
    // descending. With 8 the array stays as it was and the result lists places: for 30, 10, 20 the
    // order is 1, 2, 0. Option 4 answers 0 and sorts nothing once two entries are equal. Case 1
    // also shows that equal entries need not keep their order: A, a comes back as a, A.
    const Case cases[] = {
        {{"'b", "'A", "'a"}, {}, "A,a,b", "this"},
        {{"'b", "'A", "'a"}, {"1"}, "a,A,b", "this"},
        {{"10", "9", "1"}, {}, "1,10,9", "this"},
        {{"10", "9", "1"}, {"16"}, "1,9,10", "this"},
        {{"10", "9", "1"}, {"18"}, "10,9,1", "this"},
        {{"'b", "'c", "'a"}, {"2"}, "c,b,a", "this"},
        {{"1", "1"}, {"4"}, "1,1", "0"},
        {{"2", "1"}, {"4"}, "1,2", "this"},
        {{"30", "10", "20"}, {"8"}, "30,10,20", "1,2,0"},
        {{"30", "10", "20"}, {"10"}, "30,10,20", "0,2,1"},
        {{"3", "1"}, {"'x"}, "3,1", nullptr},
        {{"'b", "10", "'a"}, {"16"}, "10,a,b", "this"},
        {{}, {"8"}, "", ""},
    };
    for (const Case& c : cases) {
        ScriptObject* array = listOf(c.values);
        const ScriptAtom result = callWith(kSort, array->atom(), values(c.arguments));
        EXPECT_EQ(joined(array), c.sorted) << c.sorted;
        // A null expectation means undefined. "this" demands the very same object, since an equal
        // copy would produce the same text.
        if (!c.result)
            EXPECT_TRUE(result.isUndefined()) << c.sorted;
        else if (std::string(c.result) == "this")
            EXPECT_EQ(objectOf(result), array) << c.sorted;
        else if (objectOf(result))
            EXPECT_EQ(joined(result), c.result) << c.sorted;
        else
            EXPECT_EQ(textOf(result), c.result) << c.sorted;
    }
}

// A compare function answers through the script stack; its calls see a and b in order.
std::vector<std::pair<int, int>>* g_compareCalls = nullptr;
// Records its arguments when a test has set the list, then answers b - a. For 2 and 3 that is 1,
// which places 2 after 3, hence the descending order.
void descendingCompare(NativeCallInfo& call) {
    const int a = call.player->atomToInt(call.arg(0));
    const int b = call.player->atomToInt(call.arg(1));
    if (g_compareCalls) g_compareCalls->emplace_back(a, b);
    call.result = ScriptAtom::fromInt(call.player->collector(), b - a);
}

TEST_F(ArrayNativesTest, CompareFunctionsAndUniqueTestUseTheDefaultComparison) {
    std::vector<std::pair<int, int>> calls;
    // Points at a local of this test, so it has to be cleared again before the test ends; a later
    // compare would otherwise write into a destroyed vector.
    g_compareCalls = &calls;
    ScriptObject* compare = nativeFunction(descendingCompare);
    ScriptObject* array = list({i(2), i(3), i(1)});
    EXPECT_EQ(objectOf(call(kSort, array->atom(), {compare->atom()})), array);
    EXPECT_EQ(joined(array), "3,2,1");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), std::make_pair(2, 3)) << "the pivot is argument 0";

    // Equal by the default comparison, though the function tells them apart.
    ScriptObject* same = list({text("x"), text("x")});
    EXPECT_EQ(textOf(call(kSort, same->atom(), {compare->atom(), i(4)})), "0");
    g_compareCalls = nullptr;

    // A script function has no native handler: it answers undefined, which is no order.
    ScriptObject* scriptFunction = player->createObject(0);
    // Neither ascending nor descending, so a sort in either direction would show.
    ScriptObject* untouched = list({i(3), i(1), i(2)});
    call(kSort, untouched->atom(), {scriptFunction->atom()});
    EXPECT_EQ(joined(untouched), "3,1,2");
}

TEST_F(ArrayNativesTest, SortOnComparesFieldsWithTheirOwnOptions) {
    ScriptObject* people = list({record("name", text("bob"))->atom(), record(nullptr, i(0))->atom(),
                                 record("name", text("Al"))->atom(), record("name", text("al"))->atom()});
    // Lists the name field of each element in array order, with "-" for a record that has none.
    auto names = [&](ScriptObject* array) {
        std::string out;
        for (int32_t k = 0; k < array->getLength(); ++k) {
            ScriptAtom element = ScriptAtom::undefined();
            array->getElementAt(k, element);
            ScriptMember* member = objectOf(element)->findOwnMember(name("name"), true);
            out += (k ? "," : "") + (member ? textOf(member->value.get()) : std::string("-"));
        }
        return out;
    };
    EXPECT_EQ(objectOf(call(kSortOn, people->atom(), {text("name")})), people);
    EXPECT_EQ(names(people), "Al,al,bob,-") << "a missing field compares as the text of undefined";
    // Leaves the records in descending order, and the index check further down depends on that
    // order.
    call(kSortOn, people->atom(), {text("name"), i(2)});
    EXPECT_EQ(names(people), "-,bob,al,Al");
    // With case ignored, "Al" and "al" are duplicates, so the unique option answers 0 and the
    // records stay as they are.
    EXPECT_EQ(textOf(call(kSortOn, people->atom(), {text("name"), i(1 | 4)})), "0");
    // The records now stand as -, bob, al, Al, so listing them in ascending order names the places
    // 3, 2, 1, 0.
    EXPECT_EQ(joined(call(kSortOn, people->atom(), {text("name"), i(8)})), "3,2,1,0");
    EXPECT_TRUE(call(kSortOn, people->atom(), {}).isUndefined());

    // Per-field options: descending applies inside the first field only.
    auto pair = [&](int a, int b) {
        ScriptObject* object = player->createObject(0);
        object->setMember(name("a"), i(a), 0);
        object->setMember(name("b"), i(b), 0);
        return object->atom();
    };
    ScriptObject* rows = list({pair(1, 2), pair(2, 1), pair(1, 1), pair(2, 2)});
    // The second list pairs with the fields by position: a takes 2, descending, and b takes 0,
    // ascending. Rows with a = 2 therefore come first, and within each a the b values rise.
    call(kSortOn, rows->atom(), {list({text("a"), text("b")})->atom(), list({i(2), i(0)})->atom()});
    std::string order;
    for (int32_t k = 0; k < 4; ++k) {
        ScriptAtom element = ScriptAtom::undefined();
        rows->getElementAt(k, element);
        ScriptObject* row = objectOf(element);
        order += textOf(row->findOwnMember(name("a"), true)->value.get()) +
                 textOf(row->findOwnMember(name("b"), true)->value.get()) + " ";
    }
    EXPECT_EQ(order, "21 22 11 12 ");
}

TEST_F(ArrayNativesTest, SortingAHugeLengthDoesNothing) {
    for (uint32_t method : {kSort, kSortOn}) {
        ScriptObject* array = list({i(2), i(1)});
        // The length becomes 536870913 with only two real elements. Both methods must give up
        // before sorting and hand back the array itself.
        array->setMember(name("length"), number(double((1u << 29) + 1)), 0);
        const ScriptAtom result =
            call(method, array->atom(), method == kSort ? std::vector<ScriptAtom>{} : std::vector{text("x")});
        EXPECT_EQ(objectOf(result), array) << method;
        ScriptAtom first = ScriptAtom::undefined();
        ASSERT_TRUE(array->getElementAt(0, first));
        // An ordinary sort would have put 1 in front, so finding 2 there shows that the elements
        // were not moved.
        EXPECT_EQ(textOf(first), "2") << method;
    }
}

}  // namespace
}  // namespace avm1
