/*
 * Pins down how String creates, joins, cuts, compares, hashes, searches and converts text, and who
 * holds the characters. A string owns its buffer, borrows the caller's, or depends on a master
 * whose buffer it reads; many tests check that kind and the master as well as the text. For UTF-8
 * decoding, hashing and comparing, a plain loop in the test computes the expected result over many
 * lengths and positions. Width 0 means 8-bit units and 1 means 16-bit; -1 in a request lets the
 * text decide.
 */
#include "vm/core/String.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/vm/StringTestSupport.h"
#include "vm/core/Utf8Conv.h"
#include "vm/runtime/CompatibilityFlags.h"

namespace Quenvar {
namespace {

using Bytes = std::vector<uint8_t>;

class StringTest : public CoreTest {
protected:
    // The bytes are copied, since the fifth argument, which would let the string borrow them, is
    // false. The vector can therefore be a temporary in the caller.
    String* utf8(const Bytes& bytes, int width, bool strict) {
        return String::createUTF8(core, bytes.data(), int32_t(bytes.size()), width, false, strict);
    }
};

// ----- creation

TEST_F(StringTest, CoreCachesTheEmptyAndSingleAsciiStrings) {
    // Empty results are compared by address: a null pointer gives the shared empty string even
    // with a length of 5 or -1.
    EXPECT_EQ(latin1(""), core->emptyString);
    EXPECT_EQ(String::createLatin1(core, nullptr, 5, 0, false), core->emptyString);
    EXPECT_EQ(String::createUTF8(core, nullptr, -1, -1, false, true), core->emptyString);
    EXPECT_EQ(latin1("x"), core->charStrings['x']);
    EXPECT_EQ(String::createUTF16(core, u"x", 1, String::kNarrowest, false, false), core->charStrings['x']);
    EXPECT_EQ(utf8({'x'}, -1, true), core->charStrings['x']);
    // U+00E9 is outside ASCII and has no shared string, so two requests give two objects.
    EXPECT_NE(latin1("\xE9"), latin1("\xE9"));
    EXPECT_EQ(textOf(core->charStrings[0]), std::u16string(1, u'\0'));
}

TEST_F(StringTest, Latin1CopiesUnlessConstant) {
    char text[] = "hello";
    String* copied = String::createLatin1(core, text, -1, 0, false);
    String* borrowed = String::createLatin1(core, text, -1, 0, true);
    String* widened = String::createLatin1(core, "h\xE9", -1, 1, false);
    // Changing the source after creation tells a copy from a borrowed pointer: the copy still
    // reads hello, the borrowed string now reads jello. A borrowing string thus needs its source
    // to stay alive and unchanged.
    text[0] = 'j';
    EXPECT_EQ(copied->kind(), String::kOwning);
    EXPECT_EQ(textOf(copied), u"hello");
    EXPECT_EQ(borrowed->kind(), String::kBorrowed);
    EXPECT_EQ(textOf(borrowed), u"jello");
    EXPECT_EQ(widened->width(), 1);
    EXPECT_EQ(textOf(widened), u"h\u00E9");
}

// The width asked for can be -1 (the narrowest that fits), 0 (8-bit, with null if a character does
// not fit) or 1 (16-bit even for ASCII). A strict creation also gives null for malformed bytes,
// while a lenient one turns a byte it cannot decode into a unit of the same value: E2 82 AC 80
// becomes U+20AC followed by 0x80.
TEST_F(StringTest, Utf8ChoosesTheWidthTheTextNeeds) {
    struct Case {
        Bytes bytes;
        int width;
        bool strict;
        bool isNull;
        int resultWidth;
        std::u16string text;
    };
    const Case cases[] = {
        {{'a', 'b', 'c'}, -1, true, false, 0, u"abc"},
        {{0xC3, 0xA9}, -1, true, false, 0, u"\u00E9"},
        {{0xC3, 0xBE}, -1, true, false, 0, u"\u00FE"},
        {{0xC3, 0xBF}, -1, true, false, 1, u"\u00FF"},  // U+00FF counts as 16-bit
        {{0xC3, 0xBF}, 0, true, true, 0, u""},
        {{0xE2, 0x82, 0xAC}, -1, true, false, 1, u"\u20AC"},
        {{0xF0, 0x9F, 0x98, 0x80}, -1, true, false, 1, u"\U0001F600"},
        {{'a', 0xC3, 0xA9}, 1, true, false, 1, u"a\u00E9"},
        {{0x80}, -1, true, true, 0, u""},
        {{0x80}, -1, false, false, 0, u"\x80"},
        {{0xC0, 0xAF}, -1, false, false, 0, u"\xC0\xAF"},
        {{0xF0, 0x9F, 0x98}, -1, false, false, 0, u"\xF0\x9F\x98"},
        {{0xF0, 0x9F, 0x98}, -1, true, true, 0, u""},
        {{0xE2, 0x82, 0xAC, 0x80}, -1, false, false, 1, u"\u20AC\x80"},
    };
    for (const Case& c : cases) {
        String* string = utf8(c.bytes, c.width, c.strict);
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        ASSERT_EQ(string == nullptr, c.isNull);
        if (!string) continue;
        EXPECT_EQ(string->width(), c.resultWidth);
        EXPECT_EQ(textOf(string), c.text);
    }
    String* ascii = String::createUTF8(core, reinterpret_cast<const uint8_t*>("abc"), 3, -1, true, true);
    EXPECT_EQ(ascii->kind(), String::kBorrowed);
    EXPECT_TRUE(ascii->isSevenBit());
    EXPECT_FALSE(utf8({0xC3, 0xA9, 'x'}, -1, true)->isSevenBit());
}

// Runs of ASCII are copied a word at a time and the other bytes decoded: every text of
// an ASCII run (of lengths around the word size), a piece of every kind (valid, short,
// overlong, stray, truncated at the end) and another run gives, in each width and
// mode, what one decoder step at a time gives.
TEST_F(StringTest, Utf8AsciiRunsAroundAnyPieceDecodeAsStepByStep) {
    const Bytes pieces[] = {
        {},
        {0xC3, 0xA9},
        {0xC3, 0xBF},
        {0xE2, 0x82, 0xAC},
        {0xED, 0xA0, 0x80},
        {0xF0, 0x9F, 0x98, 0x80},
        {0x80},
        {0xC0, 0xAF},
        {0xE0, 0x80, 0xAF},
        {0xF8, 0x88, 0x80, 0x80, 0x80},
        {0xFF},
        {0xC3},
        {0xE2, 0x82},
        {0xF0, 0x9F, 0x98},
        {0xC3, 0xA9, 0x80, 'q', 0xE2, 0x82, 0xAC},
    };
    // What the decoder gives step by step: null when a step refuses the bytes, else the
    // units and whether one needs 16 bits.
    const auto stepwise = [](const Bytes& bytes, bool strict, std::u16string& units, bool& wide) {
        units.clear();
        wide = false;
        // Each step reports how many bytes it used and the next one starts right after them; a
        // step of zero bytes would keep the loop here for ever.
        for (int32_t at = 0; at < int32_t(bytes.size());) {
            const Utf8Conv::Step step =
                Utf8Conv::decodeStep(bytes.data() + at, int32_t(bytes.size()) - at, strict);
            if (step.unit == Utf8Conv::Unit::kInvalid) return false;
            if (step.unit == Utf8Conv::Unit::kPair) {
                // A value above 0xFFFF takes two units. For U+1F600 the remainder is 0xF600: its
                // upper bits, 0x3D, give D83D and its lower ten bits, 0x200, give DE00.
                units += char16_t(0xD800 + ((step.value - 0x10000) >> 10));
                units += char16_t(0xDC00 + ((step.value - 0x10000) & 0x3FF));
            } else {
                units += char16_t(step.value);
            }
            wide = wide || step.unit != Utf8Conv::Unit::kNarrow;
            at += step.bytes;
        }
        return true;
    };
    // The lengths lie just below, at and just above one and two words of eight bytes, so that the
    // piece starts at the edges of the word-wise copy. With 15 pieces, 4 tails, 2 modes and 3
    // widths this makes 2880 creations.
    for (int before : {0, 1, 7, 8, 9, 15, 16, 17}) {
        for (const Bytes& piece : pieces) {
            for (int after : {0, 1, 8, 11}) {
                Bytes bytes;
                for (int i = 0; i < before; ++i) bytes.push_back(uint8_t('a' + i % 26));
                bytes.insert(bytes.end(), piece.begin(), piece.end());
                for (int i = 0; i < after; ++i) bytes.push_back(uint8_t(i % 2 ? '\n' : '~'));
                for (bool strict : {false, true}) {
                    std::u16string expected;
                    bool wide = false;
                    const bool valid = stepwise(bytes, strict, expected, wide);
                    for (int width : {-1, 0, 1}) {
                        SCOPED_TRACE(testing::PrintToString(bytes) + (strict ? " strict" : " lenient") +
                                     " width " + std::to_string(width));
                        String* string = utf8(bytes, width, strict);
                        // Null is right in two cases: a step refused the bytes, or 8 bits were
                        // asked for and some unit needs 16.
                        const bool refused = !valid || (width == 0 && wide);
                        ASSERT_EQ(string == nullptr, refused);
                        if (!string) continue;
                        EXPECT_EQ(textOf(string), expected);
                        // The empty text is the one empty string, of 8 bits.
                        const bool wideResult = !expected.empty() && (width == 1 || (width == -1 && wide));
                        EXPECT_EQ(string->width(), wideResult ? 1 : 0);
                        bool sevenBit = true;
                        for (uint8_t byte : bytes) sevenBit = sevenBit && byte < 0x80;
                        // Texts of one unit or none can come back as the core's shared strings, so
                        // the mark is compared only for longer ones.
                        if (string->is8Bit() && string->length() > 1) {
                            EXPECT_EQ(string->isSevenBit(), sevenBit);
                        }
                    }
                }
            }
        }
    }
    // The texts of a few of them, as written out.
    EXPECT_EQ(textOf(utf8({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xC3, 0xA9, 'j'}, -1, true)),
              u"abcdefghi\u00E9j");
    EXPECT_EQ(textOf(utf8({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xE2, 0x82, 0xAC, 0x80, 'z'}, -1, false)),
              u"abcdefgh\u20AC\x80z");
    EXPECT_EQ(utf8({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0x80}, -1, true), nullptr);
}

// A lead byte of a four- to six-byte form that is not a character is one unit of its
// own, whatever the content's compatibility switches allow elsewhere: the units are
// counted before the string is filled, and the fill takes the same steps.
TEST_F(StringTest, Utf8LongFormsStayBytesAtEveryCompatibilityLevel) {
    // The flags sit on the core, not on the string, so they are swapped for each round and put
    // back at the end.
    CompatibilityFlags* saved = core->defaultCompatibilityFlags;
    CompatibilityFlags* allowingLongForms = CompatibilityFlags::create(gc, 12);
    // Without this switch set, the second round would not test what the long forms do when they
    // are allowed.
    ASSERT_TRUE(allowingLongForms->has(0x8000));
    const Bytes fiveByteForm = {0xF8, 0x88, 0x80, 0x80, 0x80, 'x'};
    for (CompatibilityFlags* flags : {static_cast<CompatibilityFlags*>(nullptr), allowingLongForms}) {
        core->defaultCompatibilityFlags = flags;
        String* string = utf8(fiveByteForm, -1, false);
        ASSERT_TRUE(string);
        EXPECT_EQ(string->width(), 0);
        EXPECT_EQ(textOf(string), u"\xF8\x88\x80\x80\x80x");
    }
    core->defaultCompatibilityFlags = saved;
}

// Strict refuses a high surrogate that no low one follows, be it at the end of the text or before
// another unit; a low surrogate alone passes. Without strict a lone high one is kept as it is.
TEST_F(StringTest, Utf16ChoosesTheWidthTheTextNeeds) {
    struct Case {
        std::u16string units;
        int width;
        bool strict;
        bool isNull;
        int resultWidth;
    };
    const Case cases[] = {
        {u"abc", -1, false, false, 0},
        {u"ab\u00E9", -1, false, false, 0},
        {u"a\u0100", -1, false, false, 1},
        {u"a\u0100", 0, false, true, 0},
        {u"\U0001F600", -1, true, false, 1},
        {u"\xD800z", -1, true, true, 0},
        {u"\xD800z", -1, false, false, 1},
        {u"z\xD800", -1, true, true, 0},
        {u"\xDC00", -1, true, false, 1},
        {u"abc", 1, false, false, 1},
        // Longer texts, with the unit that decides in the first sixteen, in the words
        // after them and in the last units.
        {std::u16string(20, u'a') + u"\u0100", -1, false, false, 1},
        {std::u16string(19, u'a') + u"\u00E9", -1, false, false, 0},
        {u"\u00E9" + std::u16string(40, u'a'), -1, false, false, 0},
        {std::u16string(31, u'a') + u"\xD800", -1, true, true, 0},
        {std::u16string(15, u'a') + u"\xD800\xDC00" + std::u16string(8, u'b'), -1, true, false, 1},
        {std::u16string(15, u'a') + u"\xD800\xD800\xDC00" + std::u16string(8, u'b'), -1, true, true, 0},
    };
    for (const Case& c : cases) {
        String* string =
            String::createUTF16(core, c.units.data(), int32_t(c.units.size()), c.width, false, c.strict);
        SCOPED_TRACE(testing::PrintToString(c.units));
        ASSERT_EQ(string == nullptr, c.isNull);
        if (!string) continue;
        EXPECT_EQ(string->width(), c.resultWidth);
        EXPECT_EQ(textOf(string), c.units);
    }
    EXPECT_TRUE(String::createUTF16(core, u"abc", -1, -1, false, false)->isSevenBit());
    EXPECT_FALSE(String::createUTF16(core, u"ab\u00E9", -1, -1, false, false)->isSevenBit());
    const std::u16string longAscii(37, u'q');
    EXPECT_TRUE(String::createUTF16(core, longAscii.data(), int32_t(longAscii.size()), -1, false, false)
                    ->isSevenBit());
    const char16_t constant[] = u"\u20ACx";
    EXPECT_EQ(String::createUTF16(core, constant, -1, -1, true, false)->kind(), String::kBorrowed);
}

// Texts of 1 to 40 units, the unit that decides the width (or a surrogate, alone or
// paired) at every position: the width, the seven-bit mark and a strict creation's
// refusal are those the units call for, wherever the unit lies in the scan's blocks.
// Two units whose bits together reach the surrogates, neither being one, are no reason
// to refuse.
TEST_F(StringTest, Utf16WidthAndStrictnessHoldForTheDecidingUnitAtEveryPosition) {
    struct Unit {
        std::u16string units;
        int width;
        bool sevenBit;
        bool refusedWhenStrict;
    };
    // DBFF DFFF is a valid pair and passes a strict creation. 9000 and 4800 are ordinary units,
    // yet 9000 | 4800 is D800: a scan that tests a block by combining its units must look at them
    // one by one before it refuses.
    const Unit deciding[] = {
        {u"\x7F", 0, true, false},          {u"\u00E9", 0, false, false},       {u"\u0100", 1, false, false},
        {u"\xFFFF", 1, false, false},       {u"\xDC00", 1, false, false},       {u"\xD800", 1, false, true},
        {u"\xDBFF\xDFFF", 1, false, false}, {u"\x9000\x4800", 1, false, false},
    };
    for (int length = 1; length <= 40; ++length) {
        for (const Unit& unit : deciding) {
            for (int at = 0; at + int(unit.units.size()) <= length; ++at) {
                std::u16string text(size_t(length), u'a');
                text.replace(size_t(at), unit.units.size(), unit.units);
                for (bool strict : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "length " << length << ", at " << at << ", strict "
                                                    << strict << ", unit " << int(unit.units[0]));
                    String* string = String::createUTF16(core, text.data(), length, -1, false, strict);
                    ASSERT_EQ(string == nullptr, strict && unit.refusedWhenStrict);
                    if (!string) continue;
                    ASSERT_EQ(string->width(), unit.width);
                    // A one-unit text is the core's shared string of that unit.
                    if (length > 1) {
                        ASSERT_EQ(string->isSevenBit(), unit.sevenBit);
                    }
                    ASSERT_EQ(textOf(string), text);
                }
            }
        }
    }
}

TEST_F(StringTest, CloneIntoAnotherCoreKeepsTextAndWidth) {
    // Declared outside the block so that the second core and the entered scope are gone before the
    // collector they use is destroyed.
    Zunder::GC otherGC(Zunder::GCHeap::instance(), Zunder::GCConfig());
    {
        Zunder::GCEnterScope scope(&otherGC);
        AvmCore* other = new AvmCore(&otherGC, 0);
        for (String* source : {latin1("caf\xE9"), wide(u"\u20AC10")}) {
            String* copy = String::cloneInto(source, other);
            EXPECT_EQ(Zunder::GC::gcOf(copy), &otherGC);
            EXPECT_EQ(copy->width(), source->width());
            EXPECT_TRUE(copy->equals(source));
        }
        EXPECT_EQ(String::cloneInto(latin1("q"), other), other->charStrings['q']);
        delete other;
    }
}

using StringDeathTest = StringTest;

TEST_F(StringDeathTest, LengthsOf2To31AreTheTooLargeStop) {
    // The threadsafe style runs the test binary again for the child instead of going on in a
    // forked copy of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int32_t length, width, extra;
    };
    // The sizes reach 2 to the 31st in two ways: 0x40000000 units of two bytes are exactly
    // 0x80000000, and 10 units with 0x7FFFFFF8 spare are 0x80000002. A negative length has to end
    // the same way.
    for (Case c : {Case{0x40000000, 1, 0}, Case{10, 0, 0x7FFFFFF8}, Case{-1, 0, 0}}) {
        EXPECT_EXIT(
            {
                try {
                    String::createOwning(gc, nullptr, c.length, c.width, false, c.extra);
                } catch (const Zunder::OutOfMemoryAbort&) {
                    // The child ends with status 0 only through this handler; a creation that
                    // returns falls through to status 1. _exit skips destructors and exit
                    // handlers, so the child does not tear down the fixture.
                    _exit(0);
                }
                _exit(1);
            },
            testing::ExitedWithCode(0), "")
            << c.length << " units of width " << c.width << " and " << c.extra;
    }
}

// ----- appending

TEST_F(StringTest, AppendingEmptyOrSingleCharacters) {
    String* s = latin1("abc");
    EXPECT_EQ(s->append(core->emptyString), s);
    EXPECT_EQ(s->append(nullptr), s);
    EXPECT_EQ(String::concatStrings(core->emptyString, s), s);
    EXPECT_EQ(String::concatStrings(nullptr, s), s);
    EXPECT_EQ(core->emptyString->append(latin1("x")), core->charStrings['x']);
    String* accented = core->emptyString->append(latin1("\xE9"));
    EXPECT_NE(accented, core->emptyString);
    EXPECT_EQ(accented->width(), 0);
    EXPECT_EQ(textOf(accented), u"\u00E9");
}

TEST_F(StringTest, AppendWritesIntoSpareRoomOnlyAtTheUsedEnd) {
    const std::string text(31, 'a');
    String* s = String::createOwning(gc, text.data(), 31, 0, true, 1);
    ASSERT_EQ(s->charsLeft(), 1u) << "a 32-byte size class";

    String* first = s->append(latin1("b"));
    // The result is a new String of 32 characters that reads the buffer of s, while s keeps its
    // length of 31. It does not take over the seven-bit mark, though its text is ASCII.
    EXPECT_TRUE(first->isDependent());
    EXPECT_EQ(first->getMaster(), s);
    EXPECT_FALSE(first->isSevenBit());
    EXPECT_EQ(s->charsLeft(), 0u);
    EXPECT_EQ(s->length(), 31) << "the left string is unchanged";

    // s ends at 31 but its buffer is now used up to 32. Writing c in place would replace the b
    // that first reads, so this append needs a buffer of its own.
    String* second = s->append(latin1("c"));
    EXPECT_EQ(second->kind(), String::kOwning) << "the used end moved";
    EXPECT_EQ(textOf(first), std::u16string(31, u'a') + u"b");
    EXPECT_EQ(textOf(second), std::u16string(31, u'a') + u"c");
}

TEST_F(StringTest, AnAppendedStringNothingCountsStaysReadableWhileTheResultIsAllocated) {
    // Every allocation reaps: the right operand, held by no count, lives only as long as
    // the append keeps it reachable.
    gc->setGreedy(true);
    gc->setReapAtEveryAllocation(true);
    String* chain = latin1("start");
    std::u16string expected = u"start";
    for (int i = 0; i < 60; ++i) {
        chain = chain->append(latin1((i % 2) ? "xy" : "\xE9"));
        expected += (i % 2) ? u"xy" : u"\u00E9";
    }
    EXPECT_EQ(textOf(chain), expected);
}

TEST_F(StringTest, AppendChainsFillOneBuffer) {
    String* chain = latin1("start");
    std::u16string expected = u"start";
    String* buffer = chain;
    int copies = 0;
    for (int i = 0; i < 200; ++i) {
        chain = chain->append((i % 2) ? latin1("xy") : latin1("\xE9"));
        expected += (i % 2) ? u"xy" : u"\u00E9";
        // Buffers are told apart by the string that owns them: a dependent result points to its
        // owner, and an owning result is itself the owner of a fresh buffer.
        String* now = chain->isDependent() ? chain->getMaster() : chain;
        copies += now != buffer;
        buffer = now;
    }
    EXPECT_EQ(textOf(chain), expected);
    // The buffer doubles each time it is full: a handful of copies for 305 units.
    EXPECT_LE(copies, 5);
    // The five units of the start leave no room for all 300 added ones, so a count of zero would
    // mean that moves between buffers go unnoticed here.
    EXPECT_GE(copies, 1);
}

TEST_F(StringTest, WiderCharactersNeverGoInPlace) {
    // There is spare room, but it is made of 8-bit units and U+20AC does not fit in one. The join
    // makes a 16-bit copy and leaves the spare count of s as it was.
    String* s = String::createOwning(gc, "abc", 3, 0, true, 20);
    const uint32_t spare = s->charsLeft();
    String* joined = s->append(wide(u"\u20AC"));
    EXPECT_EQ(joined->kind(), String::kOwning);
    EXPECT_EQ(joined->width(), 1);
    EXPECT_EQ(textOf(joined), u"abc\u20AC");
    EXPECT_EQ(s->charsLeft(), spare);

    // Narrow characters do go into a wide buffer, widened.
    String* wideLeft = String::createOwning(gc, u"xy", 2, 1, false, 8);
    // Eight spare 16-bit units are there, so the result can depend on wideLeft instead of copying
    // it.
    String* mixed = wideLeft->append(latin1("\xE9"));
    EXPECT_TRUE(mixed->isDependent());
    EXPECT_EQ(textOf(mixed), u"xy\u00E9");
}

// The buffer of a borrowed string belongs to the caller, here a literal, so appending must not
// write after its end.
TEST_F(StringTest, AppendToABorrowedStringCopies) {
    String* borrowed = String::createLatin1(core, "constant", -1, 0, true);
    String* joined = borrowed->append(latin1("!"));
    EXPECT_EQ(joined->kind(), String::kOwning);
    EXPECT_EQ(textOf(joined), u"constant!");
    // Directly after "const" the literal goes on with 'a', and writing '?' there would change the
    // borrowed text.
    String* part = borrowed->substring(0, 5);
    EXPECT_EQ(part->append(latin1("?"))->kind(), String::kOwning);
}

// ----- substrings

TEST_F(StringTest, SubstringsShareTheUltimateMaster) {
    String* s = latin1("hello world");
    // Results that need no new object are compared by address: the whole range is the string
    // itself, an empty range the shared empty string, one ASCII character its shared string.
    EXPECT_EQ(s->substring(0, s->length()), s);
    EXPECT_EQ(s->substring(3, 3), core->emptyString);
    EXPECT_EQ(s->substring(4, 5), core->charStrings['o']);
    String* world = s->substring(6, 100);
    ASSERT_TRUE(world->isDependent());
    EXPECT_EQ(world->getMaster(), s);
    String* orl = world->substring(1, 4);
    // A part of a part refers to the string that owns the buffer, not to the part between them, so
    // dependents stay one step from their characters.
    EXPECT_EQ(orl->getMaster(), s);
    EXPECT_EQ(textOf(orl), u"orl");
}

// The three calls read their numbers differently. For substring, a negative start becomes 0, and a
// start after the end gives an empty text without swapping the two. For substr, b is a length, and
// -1 takes the rest. For slice, both are positions: on six units, -3 and -1 become 3 and 5, which
// gives "de".
TEST_F(StringTest, SubstrAndSliceCountNegativePositionsFromTheEnd) {
    struct Case {
        const char* operation;
        int32_t a, b;
        std::u16string result;
    };
    const Case cases[] = {
        {"substring", -3, 2, u"ab"}, {"substring", 4, 1, u""},  {"substring", 2, 99, u"cdef"},
        {"substr", 1, 3, u"bcd"},    {"substr", -2, 5, u"ef"},  {"substr", 2, -1, u"cdef"},
        {"substr", 9, 1, u""},       {"slice", 1, -1, u"bcde"}, {"slice", -3, -1, u"de"},
        {"slice", 4, 2, u""},        {"slice", -99, 2, u"ab"},
    };
    String* s = latin1("abcdef");
    for (const Case& c : cases) {
        const std::string op = c.operation;
        String* result = op == "substring" ? s->substring(c.a, c.b)
                         : op == "substr"  ? s->substr(c.a, c.b)
                                           : s->slice(c.a, c.b);
        EXPECT_EQ(textOf(result), c.result) << op << "(" << c.a << ", " << c.b << ")";
    }
}

TEST_F(StringTest, SubstringOfAppendedTextIsNotSevenBitFromItsMaster) {
    // The appended U+00E9 lands in this string's spare room, so joined has a master marked
    // seven-bit although its own text is not.
    String* ascii = String::createOwning(gc, "abc", 3, 0, true, 10);
    String* joined = ascii->append(latin1("\xE9"));
    ASSERT_TRUE(joined->isDependent());
    // Units 2 and 3 are c and U+00E9, the latter beyond the master's own three characters. Taking
    // the mark from the master would be wrong here, while a part of ascii itself may have it.
    String* tail = joined->substring(2, 4);
    EXPECT_FALSE(tail->isSevenBit());
    EXPECT_TRUE(ascii->substring(1, 3)->isSevenBit());
}

// ----- collection

struct TwoStrings : Zunder::GCTraceableObject {
    // Both members are reported in one call, whatever index is passed. A further string member
    // would have to be reported here as well, or this trace would miss it.
    bool gcTrace(Zunder::GC* gc, size_t) override {
        gc->traceObjectPointer(part);
        gc->traceObjectPointer(appended);
        return false;
    }
    Zunder::RCMember<String> part;
    Zunder::RCMember<String> appended;
};

// Builds the master in a frame of its own, so that only the dependent strings refer to
// it once this returns.
__attribute__((noinline)) void fillFromATemporaryMaster(AvmCore* core, TwoStrings* strings) {
    const char text[] = "the quick brown fox jumps over the lazy dog";
    String* master = String::createLatin1(core, text, -1, 0, false);
    strings->part = master->substring(4, 19);
    String* tail = master->substring(35, 100);
    // The tail ends where the master's text ends, so the exclamation mark can go into the master's
    // spare room, and the result depends on that same master.
    strings->appended = tail->append(String::createLatin1(core, "!", 1, 0, false));
}

TEST_F(StringTest, DependentStringsKeepTheirMasterAlive) {
    auto* strings = new (gc) TwoStrings();
    // The root covers the local pointer, so the object is found through it; the master is then
    // held only by way of the object's two dependent strings.
    Zunder::GCRoot root(gc, &strings, sizeof(strings));
    fillFromATemporaryMaster(core, strings);
    ASSERT_TRUE(strings->appended->isDependent()) << "written into the master's spare room";
    for (int round = 0; round < 4; ++round) {
        // New strings between the collections would overwrite the master's memory if it had been
        // freed, so that a wrong release shows in the texts below.
        for (int i = 0; i < 2000; ++i) latin1("garbage that fills the small size classes");
        gc->collect();
    }
    EXPECT_EQ(textOf(strings->part), u"quick brown fox");
    EXPECT_EQ(textOf(strings->appended), u"lazy dog!");
    EXPECT_EQ(strings->part->getMaster(), strings->appended->getMaster());
    strings->part = nullptr;
    strings->appended = nullptr;
}

TEST_F(StringTest, ADependentStringCountsItsMasterUntilItTakesACopy) {
    String* master = latin1("counted master text");
    ASSERT_EQ(master->refCount(), 0u);
    String* first = master->substring(1, 8);
    // Taken from first but counted on master, because a dependent refers to the owner of the
    // buffer: the count goes from 1 to 2.
    String* second = first->substring(2, 5);
    EXPECT_EQ(master->refCount(), 2u);
    first->makeOwning();
    EXPECT_EQ(master->refCount(), 1u);
    EXPECT_EQ(textOf(first), u"ounted ");
    second->makeOwning();
    EXPECT_EQ(master->refCount(), 0u);
}

TEST_F(StringTest, BytesUsedCountsAnOwnedBuffer) {
    // Each string object accounts for 40 bytes. Borrowed characters and those of a master add
    // nothing; only the owning string also counts the allocated size of its buffer.
    EXPECT_EQ(String::createLatin1(core, "abcdefgh", -1, 0, true)->bytesUsed(), 40u);
    String* owning = latin1("abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(owning->bytesUsed(), 40u + Zunder::GC::sizeOf(owning->chars8()));
    EXPECT_EQ(owning->substring(1, 20)->bytesUsed(), 40u);
    EXPECT_EQ(owning->toAtom() & 7, 2u);
}

// ----- comparing and hashing

TEST_F(StringTest, EqualTextInEitherWidthComparesAndHashesEqual) {
    for (const char* text : {"", "a", "property", "caf\xE9", "0123456789"}) {
        const std::string bytes = text;
        // Where char is signed, E9 is widened to FFE9 here; the loop below cuts each unit back to
        // its low byte, 00E9.
        std::u16string units(bytes.begin(), bytes.end());
        for (char16_t& unit : units) unit = char16_t(uint8_t(unit));
        String* narrow = String::createLatin1(core, text, -1, 0, false);
        String* wideForm = String::createLatin1(core, text, -1, 1, false);
        SCOPED_TRACE(text);
        EXPECT_TRUE(narrow->equals(wideForm));
        EXPECT_TRUE(String::equalsStrings(wideForm, narrow));
        EXPECT_EQ(narrow->hashCode(), wideForm->hashCode());
        EXPECT_EQ(String::hashLatin1(text, int32_t(bytes.size())), narrow->hashCode());
        EXPECT_EQ(String::hashUTF16(units.data(), int32_t(units.size())), narrow->hashCode());
        EXPECT_TRUE(wideForm->equalsLatin1(text));
        EXPECT_TRUE(narrow->equalsUTF16(units.data(), int32_t(units.size())));
        EXPECT_EQ(narrow->compare(wideForm, 0, 0), 0);
    }
    EXPECT_FALSE(String::equalsStrings(nullptr, latin1("a")));
    // Two nulls do not count as equal strings, unlike two null pointers compared with ==.
    EXPECT_FALSE(String::equalsStrings(nullptr, nullptr));
    EXPECT_FALSE(latin1("ab")->equals(latin1("ac")));
}

TEST_F(StringTest, HashFoldsHighBitsBack) {
    EXPECT_EQ(String::hashLatin1("a", 1), 0x61);
    // Each new unit is XORed in after the hash has moved up four bits: 0x610 ^ 0x62 is 0x672.
    EXPECT_EQ(String::hashLatin1("ab", 2), (0x61 << 4) ^ 0x62);
    // After eight units the first one's top bits come back in at the bottom.
    const char* nine = "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
    int32_t h = 0;
    for (int i = 0; i < 9; ++i) h = (h >> 28) ^ int32_t(uint32_t(h) << 4) ^ 0xFF;
    EXPECT_EQ(String::hashLatin1(nine, 9), h);
    // hashUInt must agree with the hash of the number's decimal digits, from one digit up to the
    // ten of the largest 32-bit value.
    for (uint32_t value : {0u, 7u, 10u, 268435455u, 4294967295u}) {
        const std::string digits = std::to_string(value);
        EXPECT_EQ(String::hashUInt(value), String::hashLatin1(digits.data(), int32_t(digits.size())))
            << value;
    }
}

// The hash one unit after another, as the rule states it.
int32_t hashUnitByUnit(const std::u16string& units) {
    int32_t hash = 0;
    // The right shift works on a signed value and copies the sign: a hash with its top bit set
    // folds back as a negative number, which flips the upper bits as well. The left shift goes
    // through uint32_t so that bits leaving the top are simply dropped. A faster form has to give
    // the same bits.
    for (char16_t unit : units) hash = (hash >> 28) ^ int32_t(uint32_t(hash) << 4) ^ int32_t(unit);
    return hash;
}

// Every way of hashing a text gives the unit-by-unit rule's value: raw units and raw
// bytes (also starting at odd addresses), made strings of either width and a dependent
// string in the middle of a longer one. The lengths cover every length up to well past
// where long texts are taken another way, then lengths around the multiples of 72 and
// 144 and a few long ones; units are random below 0x100 and below 0x10000.
TEST_F(StringTest, HashOfEveryLengthIsTheUnitByUnitRule) {
    // A fixed seed makes the units the same in each run, so a failure can be repeated. It must not
    // be 0, which the shifts and XORs would leave at 0.
    uint64_t state = 0x9E3779B97F4A7C15;
    auto nextUnit = [&state](uint32_t limit) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return char16_t(state % limit);
    };
    std::vector<int32_t> lengths;
    for (int32_t length = 0; length <= 160; ++length) lengths.push_back(length);
    for (int32_t length : {215, 216, 217, 255, 256, 257, 287, 288, 289, 431, 432, 433, 1000, 4097})
        lengths.push_back(length);
    for (const uint32_t limit : {0x100u, 0x10000u}) {
        for (const int32_t length : lengths) {
            std::u16string padded;
            // Eight extra units give three before the hashed range and five after it; a hash that
            // reads beyond its range would pick up random units and differ.
            for (int32_t i = 0; i < length + 8; ++i) padded += nextUnit(limit);
            const std::u16string units = padded.substr(3, size_t(length));
            const int32_t expected = hashUnitByUnit(units);
            SCOPED_TRACE(testing::Message() << "length " << length << ", units below " << limit);
            EXPECT_EQ(String::hashUTF16(units.data(), length), expected);
            EXPECT_EQ(String::hashUTF16(padded.data() + 3, length), expected);
            // Width 1 is forced so that units below 0x100 are also hashed from a 16-bit buffer.
            String* whole = String::createUTF16(core, padded.data(), int32_t(padded.size()), 1, false, false);
            EXPECT_EQ(whole->substring(3, 3 + length)->hashCode(), expected);
            EXPECT_EQ(String::createUTF16(core, units.data(), length, 1, false, false)->hashCode(), expected);
            if (limit == 0x100) {
                const std::string bytes(padded.begin(), padded.end());
                EXPECT_EQ(String::hashLatin1(bytes.data() + 3, length), expected);
                EXPECT_EQ(String::createLatin1(core, bytes.data() + 3, length, 0, false)->hashCode(),
                          expected);
                String* narrow = String::createLatin1(core, bytes.data(), int32_t(bytes.size()), 0, false);
                EXPECT_EQ(narrow->substring(3, 3 + length)->hashCode(), expected);
            }
        }
    }
}

// One unit with every bit set, at each place of a text of zeros: each distance from the
// end weighs its unit as the rule does, in both widths, around the lengths where long
// texts are taken another way and across the step's period of 72 units.
TEST_F(StringTest, HashWeighsAUnitByItsDistanceFromTheEnd) {
    for (const int32_t length : {31, 39, 40, 41, 72, 145, 230}) {
        for (const char16_t unit : {char16_t(0xFF), char16_t(0x88), char16_t(0xFFFF), char16_t(0x8008)}) {
            // The zeros before the unit leave the hash at 0, so the result shows just what this
            // one unit becomes in the length - 1 - at steps after it.
            for (int32_t at = 0; at < length; ++at) {
                std::u16string units(size_t(length), u'\0');
                units[size_t(at)] = unit;
                const int32_t expected = hashUnitByUnit(units);
                SCOPED_TRACE(testing::Message()
                             << "length " << length << ", unit " << int(unit) << " at " << at);
                EXPECT_EQ(String::hashUTF16(units.data(), length), expected);
                if (unit <= 0xFF) {
                    const std::string bytes(units.begin(), units.end());
                    EXPECT_EQ(String::hashLatin1(bytes.data(), length), expected);
                }
            }
        }
    }
}

// The result is other's unit less this one's, so a smaller self gives a positive number: "abc"
// against "abd" is 1, and 'a' against U+0100 is 256 - 97 = 159. With no differing unit, the sign
// of the length difference decides. The start applies to other alone, a negative one counting as 0
// and one at its end giving -1, and a count of 0 takes the rest of other.
TEST_F(StringTest, CompareGivesTheFirstDifferenceOrTheLengthSign) {
    struct Case {
        std::u16string self, other;
        int32_t start, count, result;
    };
    const Case cases[] = {
        {u"abc", u"abc", 0, 0, 0},  {u"abc", u"abd", 0, 0, 1},  {u"abd", u"abc", 0, 0, -1},
        {u"ab", u"abc", 0, 0, 1},   {u"abc", u"ab", 0, 0, -1},  {u"bc", u"abc", 1, 0, 0},
        {u"b", u"abc", 1, 1, 0},    {u"abc", u"abc", 3, 0, -1}, {u"a", u"\u0100", 0, 0, 0x100 - 'a'},
        {u"bc", u"abc", -5, 0, -1}, {u"bc", u"abc", 1, 99, 0},
    };
    for (const Case& c : cases) {
        String* self = wide(c.self);
        String* other = c.other.size() == 1 && c.other[0] > 0xFF
                            ? wide(c.other)
                            : latin1(std::string(c.other.begin(), c.other.end()));
        EXPECT_EQ(self->compare(other, c.start, c.count), c.result)
            << testing::PrintToString(c.self) << " vs " << testing::PrintToString(c.other) << " from "
            << c.start;
    }
}

// One text against another with a single unit changed at each place, in every pairing of
// widths the units allow: the first difference (other's unit less this one's) or the sign
// of the length difference, as unit by unit. The lengths pass a word of units of either
// width, and a changed 16-bit unit differs in its high byte alone or in both.
TEST_F(StringTest, CompareFindsTheFirstDifferenceInEveryWidthPairing) {
    const auto reference = [](const std::u16string& self, const std::u16string& other) {
        const size_t shorter = std::min(self.size(), other.size());
        for (size_t i = 0; i < shorter; ++i)
            if (self[i] != other[i]) return int32_t(other[i]) - int32_t(self[i]);
        return other.size() == self.size() ? 0 : other.size() > self.size() ? 1 : -1;
    };
    const auto made = [this](const std::u16string& units, bool narrow) {
        if (!narrow) return wide(units);
        return latin1(std::string(units.begin(), units.end()));
    };
    for (const size_t length : {1u, 3u, 7u, 8u, 9u, 16u, 19u}) {
        std::u16string base;
        for (size_t i = 0; i < length; ++i) base += char16_t('a' + i % 26);
        // 'A' and 0xFF fit 8 bits. 0x161 has the low byte 0x61 of 'a', so at the first place only
        // its high byte differs, which a comparison of low bytes would miss.
        for (const char16_t changed : {char16_t('A'), char16_t(0xFF), char16_t(0x161), char16_t(0x4161)}) {
            // The last round, at == length, changes no unit but adds one, which tests the length
            // sign instead of a difference.
            for (size_t at = 0; at <= length; ++at) {
                std::u16string other = base;
                if (at < length)
                    other[at] = changed;
                else
                    other += changed;
                const bool otherFits = changed <= 0xFF;
                SCOPED_TRACE(testing::Message()
                             << "length " << length << ", unit " << int(changed) << " at " << at);
                for (const bool selfNarrow : {true, false}) {
                    for (const bool otherNarrow : {true, false}) {
                        // A unit above 0xFF has no 8-bit form: cut down to its low byte it would
                        // make another text.
                        if (otherNarrow && !otherFits) continue;
                        String* self = made(base, selfNarrow);
                        String* them = made(other, otherNarrow);
                        EXPECT_EQ(self->compare(them, 0, 0), reference(base, other));
                        EXPECT_EQ(them->compare(self, 0, 0), reference(other, base));
                        // The range of the other string from 1 against this one less its first
                        // unit (a range starting at the other's end is -1 whatever this is).
                        String* tail = made(base.substr(1), selfNarrow);
                        EXPECT_EQ(tail->compare(them, 1, 0),
                                  other.size() > 1 ? reference(base.substr(1), other.substr(1)) : -1);
                    }
                }
            }
        }
    }
}

// ----- searching

TEST_F(StringTest, IndexOfAndLastIndexOfInEveryWidthPairing) {
    struct Case {
        const char* text;
        const char* sub;
        int32_t start, first, last;  // last: lastIndexOf(sub, start)
    };
    // For indexOf, start is the first place a match may begin; for lastIndexOf it is the last. In
    // "abcabc" with start 2, "bc" is found at 4 going forward and at 1 going back. An empty search
    // text is found at start, cut to the length, so 99 gives 6. A negative start counts as 0 for
    // indexOf, while lastIndexOf then finds nothing.
    const Case cases[] = {
        {"abcabc", "bc", 0, 1, -1}, {"abcabc", "bc", 2, 4, 1}, {"abcabc", "bc", 99, -1, 4},
        {"abcabc", "", 2, 2, 2},    {"abcabc", "", 99, 6, 6},  {"abc", "abcd", 0, -1, -1},
        {"aaa", "aa", 0, 0, 0},     {"aaa", "aa", 5, -1, 1},   {"abcabc", "abc", -4, 0, -1},
    };
    for (const Case& c : cases) {
        for (int textWidth : {0, 1}) {
            for (int subWidth : {0, 1}) {
                String* text = String::createLatin1(core, c.text, -1, textWidth, false);
                String* sub = String::createLatin1(core, c.sub, -1, subWidth, false);
                SCOPED_TRACE(std::string(c.text) + " / " + c.sub + " widths " + std::to_string(textWidth) +
                             std::to_string(subWidth) + " start " + std::to_string(c.start));
                EXPECT_EQ(text->indexOf(sub, c.start), c.first);
                EXPECT_EQ(text->lastIndexOf(sub, c.start), c.last);
            }
        }
    }
    EXPECT_EQ(latin1("abc")->indexOf(nullptr, 0), -1);
    EXPECT_EQ(latin1("abc")->lastIndexOf(latin1("a"), -1), -1);
}

TEST_F(StringTest, Latin1SearchesStayInsideTheirRange) {
    // The text is xx, U+20AC, then abcab at indexes 3 to 7. The euro needs 16 bits, so each
    // Latin-1 search compares across widths.
    String* s = wide(u"xx\u20ACabcab");
    EXPECT_EQ(s->indexOfLatin1("ab", 2, 0, 99), 3);
    EXPECT_EQ(s->indexOfLatin1("ab", 2, 4, 99), 6);
    // The end is exclusive for the whole match: the ab at 6 takes units up to 8, and the range
    // stops at 7.
    EXPECT_EQ(s->indexOfLatin1("ab", 2, 4, 7), -1);
    EXPECT_EQ(s->indexOfLatin1("", 0, 4, 5), 4);
    EXPECT_EQ(s->indexOfLatin1(nullptr, 0, 0, 5), -1);
    EXPECT_EQ(s->indexOfCharCode(u'\u20AC', 0, 3), 2);
    EXPECT_EQ(s->indexOfCharCode(u'\u20AC', 0, 2), -1);
    EXPECT_EQ(s->indexOfCharCode(u'b', -3, 99), 4);
    EXPECT_TRUE(s->matchesLatin1("abc", 3, 3));
    EXPECT_FALSE(s->matchesLatin1("abcabx", 6, 3));
    EXPECT_FALSE(s->matchesLatin1("ab", 2, 8)) << "runs past the end";
    EXPECT_FALSE(s->matchesLatin1("a", 1, 99));
    // Folding reaches past ASCII: E9 and C9 are one letter in two cases, but a plain e does not
    // match C9.
    EXPECT_TRUE(latin1("Caf\xE9")->matchesLatin1Caseless("CAF\xC9", 4, 0));
    EXPECT_FALSE(latin1("Cafe")->matchesLatin1Caseless("CAF\xC9", 4, 0));
}

// ----- derived values

TEST_F(StringTest, CaseConversionKeepsLengthAndWidensOnlyWhenNeeded) {
    String* same = latin1("ABC 123");
    EXPECT_EQ(same->toUpperCase(), same);
    EXPECT_EQ(core->emptyString->toLowerCase(), core->emptyString);

    // The uppercase of U+00FF is U+0178, which does not fit 8 bits, so this one character makes
    // the whole result 16-bit. U+00B5 stays as it is in both directions.
    String* withFF = latin1("a\xFF\xB5");
    String* upper = withFF->toUpperCase();
    EXPECT_EQ(upper->width(), 1);
    EXPECT_EQ(textOf(upper), u"A\u0178\u00B5");
    EXPECT_EQ(textOf(upper->toLowerCase()), u"a\u00FF\u00B5");

    String* narrow = latin1("Caf\xE9")->toUpperCase();
    EXPECT_EQ(narrow->width(), 0);
    EXPECT_EQ(textOf(narrow), u"CAF\u00C9");
    // Both letters move by 0x20: 03C2 to 03A2 and 0430 to 0410.
    EXPECT_EQ(textOf(wide(u"\u03C2\u0430")->toUpperCase()), u"\u03A2\u0410");
}

// An array index is made of decimal digits without a leading zero, up to 4294967294; 4294967295 is
// refused. The atom form takes less, up to 268435455 (2 to the 28th less 1), so 268435456 is an
// index with no such atom. Ten digits can exceed 32 bits: 9999999999 must be refused and not wrap
// to a smaller number.
TEST_F(StringTest, ParsesArrayIndexesAndUInt28Names) {
    struct Case {
        const char* text;
        bool isIndex;
        bool isUInt28;
    };
    const Case cases[] = {
        {"0", true, true},
        {"7", true, true},
        {"4294967294", true, false},
        {"268435455", true, true},
        {"268435456", true, false},
        {"", false, false},
        {"01", false, false},
        {"4294967295", false, false},
        {"12345678901", false, false},
        {"1a", false, false},
        {"-1", false, false},
        {"9999999999", false, false},
    };
    for (const Case& c : cases) {
        for (int width : {0, 1}) {
            SCOPED_TRACE(std::string(c.text) + " width " + std::to_string(width));
            // std::stoull throws on the empty text, so it is called only for the valid indexes.
            const uint64_t value = c.isIndex ? std::stoull(c.text) : 0;
            // Twice each: the second answer comes from the cached flags.
            String* s = String::createLatin1(core, c.text, -1, width, false);
            for (int pass = 0; pass < 2; ++pass) {
                uint32_t parsed = 0;
                EXPECT_EQ(s->parseIndex(parsed), c.isIndex);
                if (c.isIndex) {
                    EXPECT_EQ(parsed, value);
                }
            }
            // A second string, so that its first call does not meet flags that parseIndex cached
            // on s. The atom is the value shifted by three with 6 in the low bits: 7 gives 7 * 8 +
            // 6 = 62. A result of 0 means there is no atom.
            String* t = String::createLatin1(core, c.text, -1, width, false);
            for (int pass = 0; pass < 2; ++pass)
                EXPECT_EQ(t->toUInt28Atom(), c.isUInt28 ? (Zunder::Atom(value) << 3 | 6) : 0u);
        }
    }
    String* name = latin1("x12345");
    String* digits = name->substring(1, 6);
    uint32_t parsed = 0;
    EXPECT_TRUE(digits->parseIndex(parsed));
    EXPECT_EQ(parsed, 12345u);
    EXPECT_FALSE(digits->bits() & String::kHasIndex) << "a dependent string keeps no value";
    // With no value kept, this call has to read the digits again and still succeed.
    EXPECT_TRUE(digits->parseIndex(parsed));
}

TEST_F(StringTest, WhitespaceIsTabLineFeedReturnAndSpace) {
    EXPECT_TRUE(core->emptyString->isWhitespace());
    EXPECT_TRUE(latin1(" \t\r\n")->isWhitespace());
    // Vertical tab and the no-break space are outside the set, so text holding either is not
    // whitespace here.
    EXPECT_FALSE(latin1(" \v")->isWhitespace());
    EXPECT_FALSE(wide(u"\u00A0")->isWhitespace());
}

TEST_F(StringTest, ToNumberReadsTheTextInEitherWidth) {
    struct Case {
        std::u16string text;
        double value;
    };
    const Case cases[] = {{u"", 0}, {u"  42 ", 42}, {u"0x1F", 31}, {u"-1.5e3", -1500}, {u"\u3000 12", 12}};
    for (const Case& c : cases) {
        EXPECT_EQ(wide(c.text)->toNumber(), c.value) << testing::PrintToString(c.text);
        // U+3000 cut to a byte would be 0, a different text, so that case has no 8-bit form.
        if (c.text.find(u'\u3000') == std::u16string::npos) {
            EXPECT_EQ(latin1(std::string(c.text.begin(), c.text.end()))->toNumber(), c.value);
        }
    }
    EXPECT_TRUE(std::isnan(latin1("12abc")->toNumber()));
}

// ----- storage

TEST_F(StringTest, DetachingAndReleasingGiveStringsTheirOwnCopy) {
    char pool[] = "constant pool text";
    String* borrowed = String::createLatin1(core, pool, -1, 0, true);
    String* outside = String::createLatin1(core, "elsewhere", -1, 0, true);
    // This part is "pool", units 9 to 12, and depends on borrowed, so its characters also lie in
    // the array that is released.
    String* dependent = borrowed->substring(9, 13);
    // A string whose characters lie in the given range takes a copy; outside points elsewhere and
    // stays borrowed. By the time dependent is asked, its master has already moved to a buffer of
    // its own.
    borrowed->releaseRange(pool, sizeof(pool));
    outside->releaseRange(pool, sizeof(pool));
    dependent->releaseRange(pool, sizeof(pool));
    std::fill(pool, pool + sizeof(pool) - 1, '#');
    EXPECT_EQ(borrowed->kind(), String::kOwning);
    EXPECT_EQ(textOf(borrowed), u"constant pool text");
    EXPECT_EQ(outside->kind(), String::kBorrowed);
    EXPECT_EQ(dependent->kind(), String::kOwning);
    EXPECT_EQ(dependent->getMaster(), nullptr);
    EXPECT_EQ(textOf(dependent), u"pool");

    const std::string longText(100, 'z');
    String* master = latin1(longText);
    // The limit lies at 40 bytes of master text that the part does not use: 100 - 59 = 41 is
    // detached, 100 - 60 = 40 is not.
    String* shortPart = master->substring(0, 59);  // 41 shorter than the master
    String* longPart = master->substring(0, 60);   // 40 shorter
    shortPart->detachFromMaster();
    longPart->detachFromMaster();
    EXPECT_FALSE(shortPart->isDependent());
    EXPECT_TRUE(longPart->isDependent());
    // The limit counts bytes, not units: 21 units of 16 bits are 42 bytes, which is over 40,
    // whereas 21 would not be.
    String* widePart = wide(std::u16string(50, u'\u20AC'))->substring(0, 29);  // 21 shorter, 16-bit
    widePart->detachFromMaster();
    EXPECT_FALSE(widePart->isDependent());
    EXPECT_EQ(textOf(widePart), std::u16string(29, u'\u20AC'));
}

TEST_F(StringTest, DependentOfABorrowedMasterSurvivesTheMasterTakingACopy) {
    char pool[] = "abcdefghij";
    String* borrowed = String::createLatin1(core, pool, -1, 0, true);
    String* part = borrowed->substring(2, 6);
    // The master moves to a new buffer while part still depends on it. The part must read cdef
    // from there, as a pointer kept into pool would show # after the fill.
    borrowed->makeOwning();
    std::fill(pool, pool + 10, '#');
    EXPECT_EQ(textOf(part), u"cdef");
}

}  // namespace
}  // namespace Quenvar
