// Restrict patterns as the native field applies them: which typed characters a pattern
// lets in, with ranges, negation and escapes, and the unfinished escape or range read
// literally.

#include <gtest/gtest.h>

#include <string>

#include "ios/views/RestrictMap.h"

namespace ios {
namespace {

// The characters of `typed` that the map lets in, in order.
std::u16string accepted(const RestrictMap& map, std::u16string_view typed) {
    std::u16string out;
    for (char16_t unit : typed)
        if (map.isCharAvailable_ignoreCase(unit, false)) out.push_back(unit);
    return out;
}

std::string narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

TEST(RestrictMap, PatternsAcceptTheCharactersTheyName) {
    const std::u16string typed = u"09aezAZ-^\\ !\x7F";
    struct Case {
        const char16_t* pattern;
        bool enabled;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"", false, u"09aezAZ-^\\ !\x7F"},  // null restrict: everything
        {u"", true, u""},                    // the empty string: nothing
        {u"0-9", true, u"09"},
        {u"A-Za-z", true, u"aezAZ"},
        {u"A-Z", true, u"AZ"},  // case-sensitive
        {u"^0-9", true, u"aezAZ-^\\ !\x7F"},
        {u"a-z^aeiou", true, u"z"},
        {u"^", true, u"09aezAZ-^\\ !\x7F"},
        {u"a-", true, u"a"},                   // a range left open has no effect
        {u"-z", true, u"09aezAZ-^\\ !"},       // U+0000 to z
        {u"z-a", true, u"z"},                  // z alone: the reversed range adds nothing
        {u"\\-", true, u"-"},                  // an escaped minus
        {u"\\^\\\\", true, u"^\\"},            // an escaped caret and backslash
        {u"a\\", true, u"a"},                  // a trailing backslash has no effect
        {u"a-c-e", true, u"09aeAZ-^\\ !"},     // a to c, then U+0000 to e
        {u"0-9^5-9", true, u"0"},              // removal after a caret anywhere
        {u"^^a", true, u"09aezAZ-^\\ !\x7F"},  // two carets: adding again
        {u"\x7E-\xFFFF", true, u"\x7F"},
    };
    for (const Case& c : cases) {
        const RestrictMap map(c.pattern, c.enabled);
        EXPECT_EQ(narrow(accepted(map, typed)), narrow(c.expected)) << narrow(c.pattern);
    }
}

TEST(RestrictMap, ARangeToTheLastUnitEndsThere) {
    const RestrictMap map(u"\xFFF0-\xFFFF", true);
    EXPECT_TRUE(map.isCharAvailable_ignoreCase(u'\xFFFF', false));
    EXPECT_TRUE(map.isCharAvailable_ignoreCase(u'\xFFF0', false));
    EXPECT_FALSE(map.isCharAvailable_ignoreCase(u'\xFFEF', false));
    EXPECT_FALSE(map.isCharAvailable_ignoreCase(u'\0', false));
}

TEST(RestrictMap, ThePatternEndsAtItsFirstNulUnit) {
    const RestrictMap map(std::u16string_view(u"a\0b", 3), true);
    EXPECT_EQ(narrow(accepted(map, u"ab")), "a");
}

TEST(RestrictMap, IgnoringCaseLooksAnAsciiLetterUpOnceMoreAsTheOtherCase) {
    const RestrictMap map(u"a-cX", true);
    EXPECT_EQ(narrow(accepted(map, u"ABCxd")), "");
    std::u16string folded;
    for (char16_t unit : std::u16string(u"ABCxdD1"))
        if (map.isCharAvailable_ignoreCase(unit, true)) folded.push_back(unit);
    EXPECT_EQ(narrow(folded), "ABCx");
}

TEST(RestrictMap, SingleCodesAndTheWholeMapCanBeSet) {
    RestrictMap map(u"a", true);
    map.setCode_on(u'b', true);
    map.setCode_on(u'a', false);
    EXPECT_EQ(narrow(accepted(map, u"abc")), "b");
    map.setAll(true);
    EXPECT_EQ(narrow(accepted(map, u"abc")), "abc");
    map.setAll(false);
    EXPECT_EQ(narrow(accepted(map, u"abc")), "");
    map.setEnabled(false);
    EXPECT_EQ(narrow(accepted(map, u"abc")), "abc");
}

}  // namespace
}  // namespace ios
