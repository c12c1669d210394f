// The engine's own strings made from script strings: the UTF-8 copy, the 8-bit string
// (cut at a NUL, as every C string is), the UTF-16 string in a context's collector, and
// the path.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/memory/SystemAlloc.h"
#include "base/text/String16Context.h"
#include "base/text/StringRep16.h"
#include "tests/vm/StringTestSupport.h"
#include "vm/core/ScriptStringConversions.h"

namespace Quenvar {
namespace {

using ScriptStringConversionsTest = KeptObjectsTest;

// Each copy is a separate system allocation owned by the caller, so every pass of the loop frees
// its own.
TEST_F(ScriptStringConversionsTest, TheUtf8CopyHoldsTheWholeStringAndANul) {
    struct Case {
        String* string;
        std::string bytes;
    };
    // A null string gives the same empty text as an empty one. Latin-1 unit E9 grows to the two
    // bytes C3 A9, and the surrogate pair of U+1F600 is joined into one four-byte sequence. The
    // last case passes its length of 3, since a plain literal would end at the inner NUL.
    const Case cases[] = {
        {nullptr, ""},
        {keep(latin1("")), ""},
        {keep(latin1("caf\xe9")), "caf\xc3\xa9"},
        {keep(wide(u"\u20ac\U0001F600")), "\xe2\x82\xac\xf0\x9f\x98\x80"},
        {keep(wide(std::u16string(u"a\0b", 3))), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        char* copy = copyStringUtf8(c.string);
        ASSERT_NE(copy, nullptr);
        // The expected size sets how much is compared, so for "a\0b" all three bytes count and the
        // terminator is looked for at index 3.
        EXPECT_EQ(std::string(copy, c.bytes.size()), c.bytes);
        EXPECT_EQ(copy[c.bytes.size()], '\0');
        Zunder::systemFree(copy);
    }
}

TEST_F(ScriptStringConversionsTest, AnEngineStringTakesTheUtf8TextUpToItsFirstNul) {
    Zunder::VantorString made = makeVantorString(keep(wide(u"\u00e9t\u00e9")));
    EXPECT_STREQ(made.buffer(), "\xc3\xa9t\xc3\xa9");
    // The length counts UTF-8 bytes, not script characters: 2 + 1 + 2 for three units.
    EXPECT_EQ(made.length(), 5);

    Zunder::VantorString target("old text");
    // Five units go in, but only the two before the NUL arrive, and the old text is gone.
    assignString(target, keep(wide(std::u16string(u"ab\0cd", 5))));
    EXPECT_STREQ(target.buffer(), "ab");
    EXPECT_EQ(target.length(), 2);
    // The null pass starts from "ab", so it shows that a null string clears the target instead of
    // leaving it alone.
    for (String* empty : {static_cast<String*>(nullptr), keep(latin1(""))}) {
        assignString(target, empty);
        EXPECT_TRUE(target.isSharedEmpty());
        EXPECT_EQ(target.length(), 0);
    }
}

TEST_F(ScriptStringConversionsTest, AUtf16StringTakesTheUnitsInTheContextsCollector) {
    Zunder::String16Context context(gc);
    Zunder::VantorString16 made = fromScriptString(context, keep(wide(u"a\U0001F600")));
    // Two characters make three units, because U+1F600 stays a surrogate pair, D83D then DE00.
    ASSERT_EQ(made.length(), 3u);
    EXPECT_EQ(made.charCodeAt(1), 0xD83D);
    EXPECT_EQ(made.charCodeAt(2), 0xDE00);
    EXPECT_FALSE(made.rep()->isCodePage());
    EXPECT_EQ(Zunder::GC::gcOf(made.rep()), gc);
    EXPECT_EQ(fromScriptString(context, keep(latin1("\xe9"))).charCodeAt(0), 0xE9);
    // Null and empty strings both give the context's one empty rep, compared here by pointer.
    EXPECT_EQ(fromScriptString(context, nullptr).rep(), context.emptyRep());
    EXPECT_EQ(fromScriptString(context, keep(latin1(""))).rep(), context.emptyRep());
}

TEST_F(ScriptStringConversionsTest, APathTakesTheUtf8TextInUtf8Mode) {
    Zunder::VantorFileString path = makeVantorFileString(keep(wide(u"dir/\u00e9.txt")));
    EXPECT_TRUE(path.isUtf8Mode());
    EXPECT_STREQ(path.utf8(), "dir/\xc3\xa9.txt");

    Zunder::VantorFileString target;
    // Native mode is set first, so the UTF-8 mode seen below must come from the assignment and not
    // from the target's initial state.
    target.setNativeMode();
    target.assignInMode("native");
    assignString(target, keep(latin1("x")));
    EXPECT_TRUE(target.isUtf8Mode());
    EXPECT_STREQ(target.utf8(), "x");
    for (String* empty : {static_cast<String*>(nullptr), keep(latin1(""))}) {
        assignString(target, empty);
        EXPECT_TRUE(target.isEmpty());
        EXPECT_STREQ(target.utf8(), "");
    }
}

}  // namespace
}  // namespace Quenvar
