/*
 * Tests 16-bit string handles whose representations live in a garbage-collected heap. Appending
 * builds a joined representation that points at its prefix, and the first read of the buffer
 * flattens it, so tests that look at the joined state must do so before reading. The fixture
 * supplies an incremental collector and a string context made from it. Lifetime tests create
 * strings in a separate stack frame, wipe the stack, collect, and then look at what survived
 * through a root or a weak reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/memory/SystemAlloc.h"
#include "base/text/String16Context.h"
#include "base/text/StringRep16.h"
#include "base/text/UTF16Buffer.h"
#include "base/text/VantorString16.h"
#include "tests/base/GCTestSupport.h"

namespace {

using namespace Zunder;
using Handle = Zunder::VantorString16;

class VantorString16 : public GCTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config;
        config.mode = GCConfig::kIncremental;  // marking stays open between slices
        return config;
    }
    void SetUp() override {
        GCTest::SetUp();
        // The context is built on the collector, so it comes after the base set-up has made one
        // and is released before the base tear-down.
        context = std::make_unique<String16Context>(gc);
    }
    void TearDown() override {
        context.reset();
        GCTest::TearDown();
    }

    // The last argument is a content version: 5 gives code-page text and 6 gives Unicode text,
    // which is how the tests choose the kind.
    Handle text(const char16_t* units, bool codePage = false) {
        return Handle::fromUtf16(*context, units, codePage ? 5 : 6);
    }
    // Reading the buffer flattens a joined string, so calling this changes the representation's
    // state. The explicit length means a zero unit inside the text would not cut the result.
    static std::u16string units(Handle s) { return std::u16string(s.rep()->getBuffer(), s.length()); }
    static std::string utf8(Handle s) {
        // The copy is null for empty text, hence the fallback. It belongs to the caller and is
        // released once its bytes are in the result.
        char* copy = s.rep()->newUTF8Copy();
        std::string result = copy ? copy : "";
        systemFree(copy);
        return result;
    }

    std::unique_ptr<String16Context> context;
};

// Handles kept in a root, and weak references to watch representations without
// keeping them alive.
struct Kept {
    // The root covers one range that starts at this object and spans 8 + 8 pointers. That holds
    // only while the two arrays are the first members and adjacent; a member placed before or
    // between them would push pointers out of the scanned range.
    explicit Kept(GC* gc) : root(gc, this, sizeof(StringRep16*) * 8 + sizeof(GCWeakRef*) * 8) {}
    StringRep16* reps[8] = {};
    GCWeakRef* watched[8] = {};
    GCRoot root;
};

TEST_F(VantorString16, AppendingEmptyChangesNothingAndAppendingToEmptyTakesTheOther) {
    Handle word = text(u"word");
    StringRep16* before = word.rep();
    word.append(Handle::makeEmpty(*context));
    // Comparing the representation pointers, not the text, shows that no joined node was made for
    // an empty operand.
    EXPECT_EQ(word.rep(), before);

    Handle empty = Handle::makeEmpty(*context);
    empty.append(word);
    EXPECT_EQ(empty.rep(), before);
}

TEST_F(VantorString16, ConcatenationChainFlattensOnFirstReadIntoOneBuffer) {
    Handle left = text(u"ab");
    Handle s = left;
    s.append(text(u"cde"));
    s.append(text(u"\u00E9"));
    s.append(text(u"\U0001F600"));
    // Must be checked before the first read, because a non-null prefix is the sign of a string
    // that is still joined.
    ASSERT_NE(s.rep()->prefix(), nullptr);
    // 2 + 3 + 1 + 2 units: the last character lies above U+FFFF and takes a surrogate pair.
    EXPECT_EQ(s.length(), 8u);

    const char16_t* buffer = s.rep()->getBuffer();
    EXPECT_EQ(std::u16string(buffer), u"abcde\u00E9\U0001F600");
    EXPECT_EQ(buffer[8], 0);
    EXPECT_TRUE(s.rep()->isFlat());
    // A second read returns the same pointer, so the text is flattened once and the buffer stays
    // where it is.
    EXPECT_EQ(s.rep()->getBuffer(), buffer);
    // The inner nodes still read their own text.
    EXPECT_EQ(units(left), u"ab");
}

TEST_F(VantorString16, ConcatenationKeepsItsPartsAliveUntilFlattened) {
    Kept kept(gc);
    // The handles and temporaries live in a frame of their own, which is gone when the lambda
    // returns. Inlined, their pointers could linger in the test's frame and keep the strings alive
    // by accident.
    [&]() __attribute__((noinline)) {
        Handle s = text(u"first ");
        s.append(text(u"second "));
        s.append(text(u"third"));
        kept.reps[0] = s.rep();
    }
    ();
    clobberStack();
    // Nothing has read the string yet, so its parts are reachable only through the joined node in
    // the root. The text can be complete afterwards only if the collector follows those links.
    for (int i = 0; i < 3; ++i) gc->collect(false, true);
    EXPECT_EQ(units(Handle(kept.reps[0])), u"first second third");
}

TEST_F(VantorString16, UnreferencedRepresentationsDieAndTheSharedEmptyOneLives) {
    Kept kept(gc);
    [&]() __attribute__((noinline)) {
        Handle s = text(u"short-lived");
        s.append(text(u" tail"));
        kept.watched[0] = gc->getWeakRef(s.rep());
        // The prefix is referred to by nothing but the joined node once the lambda ends, so both
        // must go in the same collection.
        kept.watched[1] = gc->getWeakRef(s.rep()->prefix());
        kept.watched[2] = gc->getWeakRef(context->emptyRep());
    }
    ();
    clobberStack();
    gc->collect(false, true);
    EXPECT_EQ(kept.watched[0]->peek(), nullptr);
    EXPECT_EQ(kept.watched[1]->peek(), nullptr);
    // The context holds on to its empty representation, so it survives with no handle left that
    // refers to it.
    EXPECT_EQ(kept.watched[2]->peek(), context->emptyRep());
    EXPECT_EQ(Handle::makeEmpty(*context).length(), 0u);
}

// A collected record that embeds a handle.
struct Record : GCTraceableObject {
    explicit Record(Handle text) : text(text) {}
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        // The handle is just a pointer to the collector, so the record has to report it. Without
        // this call the text could be freed while the record still refers to it.
        gc->traceObjectPointer(text.rep());
        return false;
    }
    Handle text;
};

TEST_F(VantorString16, HandleStoredIntoAMarkedRecordSurvivesTheMark) {
    // Keeps the collector from moving on by itself, so that marking is still open when the handle
    // is stored below.
    workOnlyWhenAsked();
    Kept kept(gc);
    Record* record = new (gc) Record(Handle::makeEmpty(*context));
    // Covers the local pointer variable, not the record, so the record is found through it.
    GCRoot root(gc, &record, sizeof record);
    gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    // The test means something only if the record is already marked: the collector has then seen
    // its old, empty text and would not look at the record again.
    ASSERT_EQ(GC::stateOf(record) & kGCFreeItem, kGCMark);

    [&]() __attribute__((noinline)) {
        Handle fresh = text(u"stored ");
        fresh.append(text(u"while marking"));
        // The assignment itself has to bring the new representation to the collector's notice.
        // With a plain pointer store the marked record would end up pointing at freed memory.
        record->text = fresh;
        kept.watched[0] = gc->getWeakRef(fresh.rep());
    }
    ();
    clobberStack();
    gc->collect(false, true);
    ASSERT_NE(kept.watched[0]->peek(), nullptr);
    EXPECT_EQ(units(record->text), u"stored while marking");
}

TEST_F(VantorString16, EmptyTextSharesTheContextsEmptyRepresentation) {
    StringRep16* empty = context->emptyRep();
    Handle word = text(u"word");
    EXPECT_EQ(Handle::makeEmpty(*context).rep(), empty);
    EXPECT_EQ(Handle::fromCString(*context, nullptr, 6).rep(), empty);
    EXPECT_EQ(Handle::fromCString(*context, "", 5).rep(), empty);
    // Three ways to select nothing: start equal to end, start at the length, and end before start.
    // They share the one empty representation instead of making a new one.
    EXPECT_EQ(word.substring(*context, 2, 2).rep(), empty);
    EXPECT_EQ(word.substring(*context, 4, -1).rep(), empty);
    EXPECT_EQ(word.substring(*context, 3, 1).rep(), empty);
    EXPECT_EQ(Handle::makeEmpty(*context).toLowerCase().rep(), empty);
    EXPECT_EQ(empty->getBuffer()[0], 0);
    // Empty text has no UTF-8 copy at all, so callers must expect null here and not an empty
    // string.
    EXPECT_EQ(empty->newUTF8Copy(), nullptr);
}

TEST_F(VantorString16, CompareGivesZeroOnlyForEqualTextAndOrdersByUnits) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sign;
    };
    // Units are compared by value, so U+00E9 sorts after 'e' (0x65). Empty text goes the other way
    // from a shorter prefix: "ab" is below "abc", but "" compares above "a".
    const Case cases[] = {
        {u"abc", u"abc", 0}, {u"abc", u"abd", -1}, {u"abd", u"abc", 1},
        {u"ab", u"abc", -1}, {u"", u"a", 1},       {u"a", u"", -1},
        {u"", u"", 0},       {u"\u00E9", u"e", 1}, {u"\U0001F600", u"\U0001F600", 0},
    };
    for (const Case& c : cases) {
        const int result = text(c.a).compare(text(c.b));
        // Reduces the result to -1, 0 or 1, since callers may rely on its sign but not on its
        // size.
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << std::string(c.a, c.a + std::char_traits<char16_t>::length(c.a));
        EXPECT_EQ(text(c.a).notEquals(text(c.b)), c.sign != 0);
    }
    Handle joined = text(u"ab");
    joined.append(text(u"c"));
    EXPECT_EQ(joined.compare(text(u"abc")), 0);
    // Against null the three-unit text gives 3, a positive result and never equality.
    EXPECT_EQ(joined.rep()->compare(nullptr), 3);
}

TEST_F(VantorString16, CodePageTextEqualsUnicodeTextOnlyWhileBothAreAscii) {
    // Mixed kinds with a unit beyond ASCII give 1 in both argument orders, so this result says
    // "different" and cannot be used to sort.
    EXPECT_EQ(text(u"caf\u00E9", true).compare(text(u"caf\u00E9")), 1);
    EXPECT_EQ(text(u"caf\u00E9").compare(text(u"caf\u00E9", true)), 1);
    EXPECT_EQ(text(u"cafe", true).compare(text(u"cafe")), 0);
    EXPECT_EQ(text(u"caf\u00E9", true).compare(text(u"caf\u00E9", true)), 0);

    Handle flat = text(u"name");
    // The flag tells whether the raw units are code-page text. It makes no difference for ASCII,
    // but for U+00E9 it turns equal units into a mismatch. A null pointer gives -1, unlike the
    // positive result for a null representation.
    EXPECT_EQ(flat.rep()->compareChars(u"name", true), 0);
    EXPECT_EQ(flat.rep()->compareChars(flat.rep()->getBuffer(), false), 0);
    EXPECT_EQ(flat.rep()->compareChars(nullptr, false), -1);
    EXPECT_EQ(text(u"\u00E9").rep()->compareChars(u"\u00E9", true), 1);
    Handle joined = text(u"na");
    joined.append(text(u"me"));
    EXPECT_EQ(joined.rep()->compareChars(u"name", false), 0);
}

TEST_F(VantorString16, CharCodeAtOutOfRangeGivesNaNOrZeroForCodePageText) {
    Handle unicode = text(u"ab\u00E9");
    Handle codePage = text(u"ab\u00E9", true);
    EXPECT_EQ(unicode.charCodeAt(2), 0xE9);
    EXPECT_EQ(codePage.charCodeAt(0), 'a');
    EXPECT_TRUE(std::isnan(unicode.charCodeAt(3)));
    // One past the end, code-page text gives 0 where Unicode text gives NaN. Below zero both give
    // NaN.
    EXPECT_EQ(codePage.charCodeAt(3), 0.0);
    EXPECT_TRUE(std::isnan(unicode.charCodeAt(-1)));
    EXPECT_TRUE(std::isnan(codePage.charCodeAt(-1)));
}

TEST_F(VantorString16, SubstringSelectsUnitsUpToEnd) {
    Handle word = text(u"abcd");
    // The end is exclusive, and -1 stands for the end of the text.
    EXPECT_EQ(units(word.substring(*context, 1, -1)), u"bcd");
    EXPECT_EQ(units(word.substring(*context, 0, 2)), u"ab");
    EXPECT_EQ(units(word.substring(*context, 3, 4)), u"d");
    // Out-of-range requests are clamped to the text.
    EXPECT_EQ(units(word.substring(*context, -2, 9)), u"abcd");
    // The kind of the source carries over to the part, so later comparisons treat it as code-page
    // text too.
    EXPECT_TRUE(text(u"\u00E9x", true).substring(*context, 0, 1).rep()->isCodePage());

    Handle joined = text(u"ab");
    joined.append(text(u"cd"));
    // The range starts in the first part and ends in the second, so it has to be taken from the
    // joined text.
    EXPECT_EQ(units(joined.substring(*context, 1, 3)), u"bc");
}

TEST_F(VantorString16, RegionMatchesComparesTheRangeWithTheOtherText) {
    Handle word = text(u"prefix:rest");
    EXPECT_TRUE(word.regionMatches(0, 6, text(u"prefix")));
    EXPECT_TRUE(word.regionMatches(7, -1, text(u"rest")));
    EXPECT_FALSE(word.regionMatches(7, -1, text(u"rust")));
    // The range must have exactly the other text's length: "prefi" is not matched by "prefix".
    EXPECT_FALSE(word.regionMatches(0, 5, text(u"prefix")));
    EXPECT_TRUE(word.regionMatches(3, 3, Handle::makeEmpty(*context)));
    EXPECT_FALSE(word.regionMatches(3, 3, text(u"x")));
    // Index 20 lies beyond the 11 units and counts as an empty range, which matches empty text.
    EXPECT_TRUE(word.regionMatches(20, -1, Handle::makeEmpty(*context)));
    // The kinds may differ while the compared range is ASCII. The U+00E9 outside the range does
    // not matter here, but the next line includes it and fails.
    EXPECT_TRUE(text(u"ab\u00E9", true).regionMatches(0, 2, text(u"ab")));
    EXPECT_FALSE(text(u"ab\u00E9", true).regionMatches(1, 3, text(u"b\u00E9")));
    EXPECT_TRUE(text(u"ab\u00E9", true).regionMatches(1, 3, text(u"b\u00E9", true)));
}

TEST_F(VantorString16, StartsWithAsciiAndIndexOfFrom) {
    EXPECT_TRUE(text(u"hello world").startsWithAscii("hello"));
    EXPECT_FALSE(text(u"hel").startsWithAscii("hello"));
    EXPECT_FALSE(text(u"Hello").startsWithAscii("hello"));
    EXPECT_TRUE(text(u"x").startsWithAscii(""));
    // Bytes are signed: a high byte never matches the unit of the same value.
    EXPECT_FALSE(text(u"\u00E9t\u00E9").startsWithAscii("\xE9"));

    EXPECT_EQ(text(u"name:").indexOfFrom(':', 0), -1);
    EXPECT_EQ(text(u"abc:def").indexOfFrom(':', 0), 3);
    // The result counts from the start position: the next ':' after index 4 is at 7, so 3 is
    // returned. A ':' in the last unit is not reported, as "name:" shows.
    EXPECT_EQ(text(u"abc:def:g").indexOfFrom(':', 4), 3);
    EXPECT_EQ(text(u"abcdef").indexOfFrom(':', 0), -1);
}

TEST_F(VantorString16, CaseConversionMapsAsciiAndThenEveryUnitAfterTheFirstOtherOne) {
    struct Case {
        const char16_t* source;
        const char16_t* lower;
        const char16_t* upper;
    };
    // Units outside ASCII are converted too, including Cyrillic ones, and the ASCII letters after
    // them still change. Surrogates pass through unchanged, so the emoji survives and only the 'a'
    // after it is mapped.
    const Case cases[] = {
        {u"MiXeD 123", u"mixed 123", u"MIXED 123"},
        {u"AB\u00C9Z\u0416", u"ab\u00E9z\u0436", u"AB\u00C9Z\u0416"},
        {u"\u00E9t\u00E9", u"\u00E9t\u00E9", u"\u00C9T\u00C9"},
        {u"\U0001F600a", u"\U0001F600a", u"\U0001F600A"},
    };
    for (const Case& c : cases) {
        Handle source = text(c.source);
        EXPECT_EQ(units(source.toLowerCase()), c.lower);
        EXPECT_EQ(units(source.toUpperCase()), c.upper);
        EXPECT_EQ(units(source), c.source);
        // Conversion makes a new representation and leaves the source, which other handles may
        // share, untouched.
        EXPECT_NE(source.toLowerCase().rep(), source.rep());
    }
    EXPECT_TRUE(text(u"AB", true).toLowerCase().rep()->isCodePage());
}

TEST_F(VantorString16, FromCStringDecodesUtf8FromVersionSixAndKeepsCodePageBytesBefore) {
    // Version 5 takes a byte as one unit, so 0xE9 becomes U+00E9. Under version 6 the same
    // character has to arrive as the two bytes C3 A9.
    Handle legacy = Handle::fromCString(*context, "caf\xE9", 5);
    EXPECT_TRUE(legacy.rep()->isCodePage());
    EXPECT_EQ(units(legacy), u"caf\u00E9");

    Handle modern = Handle::fromCString(*context, "caf\xC3\xA9 \xF0\x9F\x98\x80", 6);
    EXPECT_FALSE(modern.rep()->isCodePage());
    EXPECT_EQ(units(modern), u"caf\u00E9 \U0001F600");
    // Four letters, a space and a surrogate pair.
    EXPECT_EQ(modern.length(), 7u);

    // A sequence cut by the end does not leave a NUL unit in the text.
    EXPECT_EQ(units(Handle::fromCString(*context, "ab\xE2\x82", 6)), u"ab");

    const std::string longText = std::string(300, 'x') + "\xF0\x9F\x98\x80";
    Handle heapDecoded = Handle::fromCString(*context, longText.c_str(), 6);
    // 300 letters plus two surrogates: the four-byte sequence counts as two units, not four.
    EXPECT_EQ(heapDecoded.length(), 302u);
    EXPECT_EQ(utf8(heapDecoded), longText);
}

TEST_F(VantorString16, Utf8CopiesRoundTripSurrogatesAndAreIndependent) {
    Handle s = text(u"a\u00E9\u20AC\U0001F600");
    char* first = s.rep()->newUTF8Copy();
    char* second = s.rep()->newUTF8Copy();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    // The surrogate pair is joined into one four-byte sequence; encoding each half by itself would
    // give two three-byte ones.
    EXPECT_STREQ(first, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_STREQ(second, first);
    systemFree(first);
    systemFree(second);
    EXPECT_EQ(utf8(Handle::fromCString(*context, "\xF0\x9F\x98\x80!", 6)), "\xF0\x9F\x98\x80!");
}

TEST_F(VantorString16, CStringOfCodePageTextWritesDoubleByteUnitsHighByteFirst) {
    // A unit above 0xFF stands for a double-byte character: 0x8140 is written as 81 then 40, while
    // 0xE9 stays one byte.
    const char16_t source[] = {u'A', 0x8140, 0xE9, 0};
    char* bytes = text(source, true).rep()->newCString();
    EXPECT_STREQ(bytes, "A\x81\x40\xE9");
    systemFree(bytes);

    char* utf8Bytes = text(u"\u00E9").rep()->newCString();
    EXPECT_STREQ(utf8Bytes, "\xC3\xA9");
    systemFree(utf8Bytes);
}

TEST_F(VantorString16, FromUtf16NTakesAtMostCountUnits) {
    EXPECT_EQ(units(Handle::fromUtf16N(*context, u"abcdef", 3, 6)), u"abc");
    // The count is an upper limit; copying ends at the zero unit even if more were asked for.
    EXPECT_EQ(units(Handle::fromUtf16N(*context, u"ab", 10, 6)), u"ab");
    EXPECT_TRUE(Handle::fromUtf16N(*context, u"ab", 1, 5).rep()->isCodePage());
    EXPECT_EQ(Handle::fromUtf16(*context, nullptr, 6).length(), 0u);
}

TEST_F(VantorString16, BufferGrowsEarlySoTheUnitsStayTerminated) {
    // Starting with room for one unit forces growth inside the loop.
    UTF16Buffer buffer(1);
    for (char16_t unit = u'a'; unit <= u'z'; ++unit) {
        buffer.appendUnit(unit);
        // Length stays strictly below capacity, which keeps one unit free for the terminating
        // zero.
        ASSERT_LT(buffer.length(), buffer.capacity());
        ASSERT_EQ(buffer.units()[buffer.length()], 0);
    }
    EXPECT_EQ(std::u16string(buffer.units()), u"abcdefghijklmnopqrstuvwxyz");

    // Passed on without being read first, so the buffer has to cope with a string that is still
    // joined.
    Handle joined = text(u"\u00E9t");
    joined.append(text(u"\U0001F600"));
    const uint32_t before = buffer.capacity();
    buffer.appendString(joined);
    buffer.appendUnits(u"0123456789012345678901234567890123456789", 40);
    EXPECT_GT(buffer.capacity(), before);
    EXPECT_EQ(buffer.units()[buffer.length()], 0);
    EXPECT_EQ(std::u16string(buffer.units()),
              u"abcdefghijklmnopqrstuvwxyz\u00E9t\U0001F6000123456789012345678901234567890123456789");

    // An exact fit: three units and the terminator fill the capacity of four.
    UTF16Buffer small(4);
    small.appendUnits(u"abc", 3);
    EXPECT_EQ(std::u16string(small.units()), u"abc");
    EXPECT_EQ(small.units()[3], 0);
}

}  // namespace
