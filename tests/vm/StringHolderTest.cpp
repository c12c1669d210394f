/*
 * Checks the holders that give a String's text as a terminated UTF-8 or UTF-16 buffer, and the one
 * that also maps between UTF-16 indexes and UTF-8 byte offsets. The tests make strings with the
 * fixture's latin1 and wide, hand them to a holder and read its data and length. The index holder
 * keeps a cached position between calls, so the order of its queries is part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/vm/StringTestSupport.h"
#include "vm/core/Utf16StringHolder.h"
#include "vm/core/Utf8StringHolder.h"

namespace Quenvar {
namespace {

using StringHolderTest = CoreTest;

TEST_F(StringHolderTest, Utf8CopiesAreNulTerminatedUtf8) {
    struct Case {
        std::u16string text;
        std::string utf8;
    };
    // Each unit is cut down to one byte here, so the text may hold only units below 0x100.
    auto narrow = [this](std::u16string_view text) {
        std::string bytes(text.begin(), text.end());
        return latin1(bytes);
    };
    const std::u16string narrowTexts[] = {u"plain", u"caf\u00E9 \u00FF"};
    const std::string narrowUtf8[] = {"plain", "caf\xC3\xA9 \xC3\xBF"};
    for (int i = 0; i < 2; ++i) {
        String* string = narrow(narrowTexts[i]);
        Utf8StringHolder holder(string);
        EXPECT_EQ(std::string(holder.data, size_t(holder.length)), narrowUtf8[i]);
        EXPECT_EQ(holder.data[holder.length], '\0');
        EXPECT_EQ(string->isSevenBit(), i == 0) << "a clean scan marks the string";
    }
    const Case cases[] = {
        {u"\u20AC\U0001F600", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {u"a\xD800", "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        Utf8StringHolder holder(wide(c.text));
        EXPECT_EQ(std::string(holder.data, size_t(holder.length)), c.utf8);
        EXPECT_EQ(holder.data[holder.length], '\0');
    }
}

TEST_F(StringHolderTest, NullAndEmptyShareOneEmptyText) {
    Utf8StringHolder fromNull(nullptr);
    Utf8StringHolder fromEmpty(core->emptyString);
    EXPECT_EQ(fromNull.length, 0);
    // Comparing addresses, not text, shows that null and the empty string lead to one buffer.
    EXPECT_EQ(fromNull.data, fromEmpty.data);
    EXPECT_STREQ(fromNull.data, "");
    Utf16StringHolder wideNull(nullptr);
    Utf16StringHolder wideEmpty(core->emptyString);
    EXPECT_EQ(wideNull.length, 0);
    EXPECT_EQ(wideNull.data, wideEmpty.data);
    EXPECT_EQ(wideNull.data[0], u'\0');
}

TEST_F(StringHolderTest, Utf16CopiesWidenAndTerminate) {
    // The last string is "123" inside "x12345": the unit after it is '4', so the holder has to
    // write a terminator of its own.
    for (String* string : {latin1("caf\xE9"), wide(u"\u20AC\U0001F600"), latin1("x12345")->substring(1, 4)}) {
        Utf16StringHolder holder(string);
        EXPECT_EQ(std::u16string(holder.data, size_t(holder.length)), textOf(string));
        EXPECT_EQ(holder.data[holder.length], u'\0');
    }
}

TEST_F(StringHolderTest, IndexHolderMapsPositionsAndByteOffsets) {
    // a (1 byte), e-acute (2), euro (3), b (1), euro (3), c (1)
    Utf8StringIndexHolder holder(wide(u"a\u00E9\u20ACb\u20ACc"));
    ASSERT_EQ(holder.length, 11);
    EXPECT_FALSE(holder.isAscii);
    struct Case {
        int32_t index, offset;
    };
    // In order and then backwards, so walks start from the cache and from the start.
    for (Case c : {Case{1, 1}, {2, 3}, {3, 6}, {4, 7}, {5, 10}, {2, 3}, {0, 0}}) {
        EXPECT_EQ(holder.toUtf8Index(c.index), c.offset) << c.index;
        EXPECT_EQ(holder.toUtf16Index(c.offset), c.index) << c.offset;
    }
    EXPECT_EQ(holder.toUtf8Index(11), 11) << "beyond the text: unchanged";
    EXPECT_EQ(holder.toUtf16Index(99), 6) << "stops at the end of the text";
    // Inside a sequence the walk ends after it, and the cache keeps a sequence start.
    EXPECT_EQ(holder.toUtf16Index(4), 3);
    // Offset 4 lies in the first euro (bytes 3 to 5), so the walk above ended at offset 6, index
    // 3. Index 4 is then one byte further, past b, at 7.
    EXPECT_EQ(holder.toUtf8Index(4), 7);

    // A character beyond the Basic Multilingual Plane: four bytes, two units. An index
    // between its units maps past it.
    Utf8StringIndexHolder pairs(wide(u"\U0001F600a\U0001F600b"));
    ASSERT_EQ(pairs.length, 10);
    for (Case c : {Case{2, 4}, {3, 5}, {5, 9}, {0, 0}, {3, 5}}) {
        EXPECT_EQ(pairs.toUtf8Index(c.index), c.offset) << c.index;
        EXPECT_EQ(pairs.toUtf16Index(c.offset), c.index) << c.offset;
    }
    // Index 1 is the second unit of the first pair, which ends before byte 4; index 4 is the
    // second unit of the other pair, which fills bytes 5 to 8.
    EXPECT_EQ(pairs.toUtf8Index(1), 4);
    EXPECT_EQ(pairs.toUtf8Index(4), 9);
    EXPECT_EQ(pairs.toUtf16Index(10), 6);

    Utf8StringIndexHolder ascii(latin1("plain"));
    EXPECT_TRUE(ascii.isAscii);
    EXPECT_EQ(ascii.toUtf8Index(3), 3);
    EXPECT_EQ(ascii.toUtf16Index(3), 3);
}

TEST_F(StringHolderTest, CopiesOutliveCollections) {
    // The allocations and the collection may reuse the source string's memory, so the holder's
    // bytes must not depend on it.
    Utf8StringHolder holder(wide(u"kept \u20AC"));
    for (int i = 0; i < 1000; ++i) latin1("garbage that fills the small size classes");
    gc->collect();
    EXPECT_EQ(std::string(holder.data, size_t(holder.length)), "kept \xE2\x82\xAC");
}

}  // namespace
}  // namespace Quenvar
