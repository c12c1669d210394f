/*
 * Runs the String natives through the player's own call path: arguments go onto the script stack,
 * a native function object is made for the method, callFunction runs it and the result is popped.
 * The helpers all end in callPushed and differ in how they supply the receiver and whether the
 * call is constructing. Some results depend on the running code's version, so tests choose it with
 * runCode before a call; split also depends on the timeline passed along. Most results are
 * compared as text, with undefined and NaN spelled out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/avm1/ClipTreeFixture.h"

namespace avm1 {
namespace {

// These are the method numbers given to createNativeFunction, so they must match the numbering of
// the natives. Unused numbers are simply not listed.
enum : uint32_t {
    kStringConstructor = 0,
    kStringValueOf = 2,
    kStringToUpperCase = 3,
    kStringCharAt = 5,
    kStringCharCodeAt = 6,
    kStringConcat = 7,
    kStringIndexOf = 8,
    kStringLastIndexOf = 9,
    kStringSlice = 10,
    kStringSubstring = 11,
    kStringSplit = 12,
    kStringSubstr = 13,
    kStringFromCharCode = 14,
};

class StringNativesTest : public ClipTreeTest {
protected:
    // `this` is a String object holding the text, as a method call on a string sees it.
    // The arguments go onto the script stack before anything is allocated; the receiver
    // is made above them.
    ScriptAtom call(uint32_t method, const char* receiver, std::vector<ScriptAtom> arguments,
                    coreplayer::ScriptThread* timeline = nullptr) {
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        // Pushing in reverse leaves the first argument on top, where the native expects it: for
        // {a, b}, b goes first and then a.
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) stack.push(*it);
        ScriptAtom thisValue = ScriptAtom::undefined();
        // Making the receiver is a complete nested call above the waiting arguments. It has to
        // leave the stack as it found it, or the outer call would read wrong values. A null
        // receiver stays undefined, as fromCharCode needs no text.
        if (receiver) thisValue = construct({text(receiver)});
        return callPushed(method, thisValue, uint32_t(arguments.size()), timeline, false);
    }
    ScriptAtom callWith(uint32_t method, const char* receiver, const ValueList& arguments,
                        coreplayer::ScriptThread* timeline = nullptr) {
        return call(method, receiver, arguments.toVector(), timeline);
    }
    // For a receiver that already exists, such as an object of another kind, and for calls that
    // construct. Otherwise the arguments are pushed as in call().
    ScriptAtom callOn(uint32_t method, ScriptAtom thisValue, std::vector<ScriptAtom> arguments,
                      coreplayer::ScriptThread* timeline = nullptr, bool constructing = false) {
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) stack.push(*it);
        return callPushed(method, thisValue, uint32_t(arguments.size()), timeline, constructing);
    }
    // Expects argc arguments already on the stack, the first on top. The call leaves its result
    // there, and popping it brings the stack back to its earlier height.
    ScriptAtom callPushed(uint32_t method, ScriptAtom thisValue, uint32_t argc,
                          coreplayer::ScriptThread* timeline, bool constructing) {
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        ScriptAtom function = ScriptAtom::undefined();
        player->createNativeFunction(251, method, true, function);
        player->callFunction(thisValue, timeline, ScriptAtom::undefined(), argc, objectOf(function),
                             constructing);
        return stack.pop();
    }
    // The constructing flag is what makes the constructor return a String object; without it the
    // same native only converts its argument to text.
    ScriptAtom construct(std::vector<ScriptAtom> arguments) {
        return callOn(kStringConstructor, ScriptAtom::undefined(), std::move(arguments), nullptr, true);
    }
    ScriptAtom i(int value) { return ScriptAtom::fromInt(gc, value); }
    // The length and elements of an array as "2[a|b]".
    std::string elements(ScriptAtom value) {
        ScriptObject* array = objectOf(value);
        if (!array) return "not an array";
        // The count in front separates cases that would look alike: "0[]" is an empty array, "1[]"
        // holds one empty text, and "3[x|y|]" ends with an empty element.
        std::string out = std::to_string(array->getLength()) + "[";
        for (int32_t k = 0; k < array->getLength(); ++k) {
            ScriptAtom element = ScriptAtom::undefined();
            array->getElementAt(k, element);
            out += (k ? "|" : "") + textOf(element);
        }
        return out + "]";
    }
};

TEST_F(StringNativesTest, TheConstructorMakesStringObjectsOrConverts) {
    ScriptObject* made = objectOf(construct({i(42)}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, kStringObjectKind);
    ScriptMember* length = made->findOwnMember(name("length"), true);
    ASSERT_NE(length, nullptr);
    // The number 42 is converted first, so the length is that of the text "42".
    EXPECT_EQ(textOf(length->value.get()), "2");
    // The comparison is exact, so it also shows that no other flag is set on the member.
    EXPECT_EQ(length->getFlags(), kMemberDontEnum | kMemberDontDelete);
    EXPECT_EQ(textOf(callOn(kStringValueOf, made->atom(), {})), "42");

    const ScriptAtom converted = callOn(kStringConstructor, ScriptAtom::undefined(), {i(7)});
    EXPECT_EQ(converted.kind(), kStringKind);
    EXPECT_EQ(textOf(converted), "7");

    ScriptObject* date = player->createObject(0);
    // Changing the kind by hand is enough here, since valueOf only has to see an object that is
    // not a String.
    date->kind = kDateObjectKind;
    EXPECT_TRUE(callOn(kStringValueOf, date->atom(), {}).isUndefined()) << "valueOf of another kind";
}

TEST_F(StringNativesTest, CharactersAndSubstringsPerVersion) {
    struct Case {
        // The version matters for charCodeAt outside the text: it gives NaN in version 7 but 0 in
        // version 5.
        int version;
        uint32_t method;
        const char* receiver;
        // An empty list is a call without arguments: charAt then takes index 0, while indexOf
        // gives undefined.
        std::vector<double> arguments;
        const char* expected;
    };
    // On "hello", slice(-2) starts at 5 - 2 = 3. substring(3, 1) swaps its bounds and takes 1 to
    // 3, "el", and a negative start counts as 0. A start past the end gives the empty text without
    // a swap, so substring(10, 2) is not "llo". substr counts a negative start from the end, and
    // substr(0, -2) takes 5 - 2 = 3 characters.
    const Case cases[] = {
        {7, kStringCharAt, "abc", {3}, ""},
        {7, kStringCharAt, "abc", {-1}, ""},
        {7, kStringCharAt, "abc", {}, "a"},
        {7, kStringCharCodeAt, "abc", {3}, "NaN"},
        {5, kStringCharCodeAt, "abc", {3}, "0"},
        {7, kStringCharCodeAt, "", {0}, "NaN"},
        {5, kStringCharCodeAt, "", {0}, "0"},
        {7, kStringCharCodeAt, "abc", {-1}, "NaN"},
        {7, kStringCharCodeAt, "abc", {1}, "98"},
        {7, kStringSlice, "hello", {-2}, "lo"},
        {7, kStringSlice, "hello", {3, 1}, ""},
        {7, kStringSubstring, "hello", {3, 1}, "el"},
        {7, kStringSubstring, "hello", {10, 2}, ""},
        {7, kStringSubstring, "hello", {-3, 2}, "he"},
        {7, kStringSubstring, "hello", {2, 99}, "llo"},
        {7, kStringSubstr, "hello", {1, 3}, "ell"},
        {7, kStringSubstr, "hello", {0, -2}, "hel"},
        {7, kStringSubstr, "hello", {-3}, "llo"},
        {7, kStringIndexOf, "abcabc", {}, "undefined"},
        {6, kStringToUpperCase, "abc", {}, "ABC"},
    };
    for (const Case& c : cases) {
        runCode(c.version);
        ValueList arguments;
        for (double argument : c.arguments) arguments.items[arguments.count++] = number(argument);
        EXPECT_EQ(textOf(callWith(c.method, c.receiver, arguments)), c.expected)
            << c.version << " " << c.method << " " << c.receiver;
    }
}

TEST_F(StringNativesTest, SearchingAndConcatenating) {
    struct Case {
        uint32_t method;
        const char* receiver;
        // A leading quote marks text, so "'" alone is the empty text. Entries without it are
        // numbers, null or undefined.
        std::vector<const char*> arguments;
        const char* expected;
    };
    // The empty text is found at any start up to the length: at 3 in "abc", but not at 4. A
    // negative start counts as 0. For lastIndexOf the start is the last position where a match may
    // begin, so "b" from 3 in "abcabc" skips the one at 4 and gives 1. An undefined start means no
    // limit.
    const Case cases[] = {
        {kStringIndexOf, "abcabc", {"'c"}, "2"},
        {kStringIndexOf, "abcabc", {"'c", "3"}, "5"},
        {kStringIndexOf, "abcabc", {"'", "-4"}, "0"},
        {kStringIndexOf, "abc", {"'", "3"}, "3"},
        {kStringIndexOf, "abc", {"'", "4"}, "-1"},
        {kStringIndexOf, "abc", {"'cd"}, "-1"},
        {kStringLastIndexOf, "abcabc", {"'b"}, "4"},
        {kStringLastIndexOf, "abcabc", {"'b", "3"}, "1"},
        {kStringLastIndexOf, "abcabc", {"'b", "undefined"}, "4"},
        {kStringLastIndexOf, "ab", {"'abc"}, "-1"},
        {kStringConcat, "ab", {"1", "null", "'z"}, "ab1nullz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(callWith(c.method, c.receiver, values(c.arguments))), c.expected)
            << c.method << " " << c.receiver;
}

TEST_F(StringNativesTest, SplitFollowsTheNewAndTheOldRules) {
    // The movie is version 5 because it is passed below as the timeline for the old rules.
    load(nestedClips(5));
    struct Case {
        const char* receiver;
        std::vector<const char*> arguments;
        const char* newRules;
        const char* oldRules;
    };
    // Under the old rules a missing separator means a comma, and an empty or longer separator
    // leaves the text whole. The new rules split at every character for an empty separator and
    // accept longer ones. An explicit undefined separator never splits, and a limit of zero or
    // less gives an empty array under both.
    const Case cases[] = {
        {"a,b", {}, "1[a,b]", "2[a|b]"},
        {"abc", {"'"}, "3[a|b|c]", "1[abc]"},
        {"", {"'"}, "0[]", "1[]"},
        {"", {}, "1[]", "1[]"},
        {"xabyab", {"'ab"}, "3[x|y|]", "1[xabyab]"},
        {"a-b-c", {"'-", "2"}, "2[a|b]", "2[a|b]"},
        {"a-b-c", {"'-", "0"}, "0[]", "0[]"},
        {"a-b-c", {"'-", "-1"}, "0[]", "0[]"},
        {"a-b", {"undefined"}, "1[a-b]", "1[a-b]"},
    };
    for (const Case& c : cases) {
        runCode(7);
        EXPECT_EQ(elements(callWith(kStringSplit, c.receiver, values(c.arguments))), c.newRules)
            << c.receiver;
        runCode(5);
        EXPECT_EQ(elements(callWith(kStringSplit, c.receiver, values(c.arguments), movie)), c.oldRules)
            << c.receiver;
        // The code version is still 5 here, but without a timeline the new rules apply, so the
        // version alone doesn't select the old ones.
        EXPECT_EQ(elements(callWith(kStringSplit, c.receiver, values(c.arguments))), c.newRules)
            << "no timeline: " << c.receiver;
    }
}

TEST_F(StringNativesTest, FromCharCodeEndsAtZero) {
    for (int version : {5, 7}) {
        runCode(version);
        // The zero ends the text, so the 73 after it is dropped.
        EXPECT_EQ(textOf(call(kStringFromCharCode, nullptr, {i(72), i(0), i(73)})), "H") << version;
        // Only the low 16 bits of a code count: 72 + 65536 gives the same "H" as 72.
        EXPECT_EQ(textOf(call(kStringFromCharCode, nullptr, {i(72 + 65536), i(105)})), "Hi") << version;
    }
    runCode(7);
    // In version 7 the code is a Unicode character, and 0xE9 becomes the two UTF-8 bytes C3 A9.
    EXPECT_EQ(textOf(call(kStringFromCharCode, nullptr, {i(0xE9)})), "\xc3\xa9");
}

}  // namespace
}  // namespace avm1
