// The replacement of a text field's selection by new text through its input filters:
// line breaks, restrict strings, the maximum length, overwriting, embedded-font glyphs,
// and the 8-bit text of a range.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "text/classic/RichEdit.h"

namespace {

using namespace textclassic;

// Stands in for the host that the field asks about insert mode, glyphs and input events. A test
// changes the members after the field is built, and the field sees the change because it calls
// back each time.
struct TestHooks : RichEditHooks {
    bool insertModeOn() const override { return insertMode; }
    uint16_t glyphFor(RichEdit&, const ECharFormat&, char16_t code) override {
        // A listed code serves as its own glyph number. Any other code reports the missing glyph,
        // which is what the embedded-font filter looks for.
        return !glyphs || glyphs->find(code) != std::u16string::npos ? code : kMissingGlyph;
    }
    bool textInputPrevented(RichEdit&, char16_t) override { return preventInput; }

    bool insertMode = true;
    bool preventInput = false;
    std::optional<std::u16string> glyphs;  // every code has a glyph when unset
};

// Owns a field together with the movie and hooks it points to. The field is declared last so that
// it is destroyed first, while both are still alive.
struct ReplacementField {
    explicit ReplacementField(int version, uint32_t flags = 0) {
        movie.swfVersion = version;
        EditTextRecord record;
        record.flags = uint16_t(flags);
        field = std::make_unique<RichEdit>(&movie, record, &hooks);
    }
    // Text set as a script would, then the caret or selection placed.
    ReplacementField& with(std::u16string_view text, int64_t start, int64_t end) {
        field->replaceSelection(text, false, true);
        // The end may lie before the start, which gives a selection made backwards.
        field->setSelection(start, end, true);
        return *this;
    }
    // Reads the raw cells of each line, so a break shows up as the last unit of the line it ends,
    // which the field's joined text would not reveal.
    std::vector<std::u16string> lines() const {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < field->lineCount(); ++i) {
            const ELine& line = field->line(i);
            std::u16string units;
            for (int32_t c = 0; c < line.length; ++c) units += char16_t(line.chars[size_t(c)].code);
            out.push_back(units);
        }
        return out;
    }

    coreplayer::CorePlayer player;
    coreplayer::ScriptPlayer& movie = *coreplayer::ScriptPlayer::create(&player);
    TestHooks hooks;
    std::unique_ptr<RichEdit> field;
};

TEST(TextReplacement, BreaksSplitLinesAndTheCaretFollowsTheText) {
    struct Case {
        std::u16string initial;
        int64_t start, end;
        std::u16string inserted;
        std::vector<std::u16string> lines;
        int64_t caret;
    };
    // CR and LF each end a line, so "\r\n" makes two breaks and a line holding just LF. Deleting a
    // break joins its neighbours: removing 1 to 3 from "a\rbc" leaves "ac". The caret ends at the
    // lower end of the selection plus the inserted length, so "x\r" at 2 puts it at 4. Unpaired
    // surrogates are stored unchanged.
    const Case cases[] = {
        {u"", 0, 0, u"a\rb", {u"a\r", u"b"}, 3},
        {u"abcd", 2, 2, u"x\r", {u"abx\r", u"cd"}, 4},
        {u"ab", 2, 2, u"\n", {u"ab\n", u""}, 3},
        {u"", 0, 0, u"a\r\nb", {u"a\r", u"\n", u"b"}, 4},
        {u"ab", 0, 0, u"x", {u"xab"}, 1},
        {u"ab", 2, 2, u"x", {u"abx"}, 3},
        {u"abc", 3, 0, u"z", {u"z"}, 1},
        {u"a\rbc", 1, 3, u"", {u"ac"}, 1},
        {u"a\rb\rc", 0, 5, u"", {u""}, 0},
        {u"ab", 1, 1, u"\r\r", {u"a\r", u"\r", u"b"}, 3},
        {u"", 0, 0, u"\xD800x\xDC00\xDC00", {u"\xD800x\xDC00\xDC00"}, 4},
    };
    for (const Case& c : cases) {
        ReplacementField f(10);
        f.with(c.initial, c.start, c.end);
        f.field->replaceSelection(c.inserted, false, false);
        EXPECT_EQ(f.lines(), c.lines) << int(&c - cases);
        EXPECT_EQ(f.field->selectionEnd, c.caret) << int(&c - cases);
        // Splitting and joining move cells between lines while the total is kept separately, so
        // the two could drift apart without a visible error in the text.
        EXPECT_TRUE(f.field->textLengthIsSumOfLines());
        EXPECT_TRUE(f.field->formatIndicesStable());
    }
}

TEST(TextReplacement, UserInputPassesTheRestrictStringAndTheMaximumLength) {
    struct Case {
        std::optional<std::u16string> restrict;
        // Zero means no limit. Otherwise, user input is cut to the room left: with 5 allowed and
        // "abcd" stored, "xyz" adds x. Breaks count too. Text already over the limit is not
        // shortened.
        int32_t maxChars;
        std::u16string initial;
        std::u16string inserted;
        bool asUserInput;
        std::u16string text;
        int version = 10;
    };
    // A letter that is refused is tried in its other case, so "A-Z" turns a into A. A caret
    // switches to excluding, and at the start everything else is allowed; a backslash makes the
    // next sign literal. In "a-c-e" the second range runs from 0 to e, so f passes as F. The
    // backward range "z-a" admits just its two ends. Line breaks pass every string here, and an
    // empty string restricts nothing in version 8.
    const Case cases[] = {
        {u"A-Z", 0, u"", u"a", true, u"A"},
        {u"A-Z", 0, u"", u"1", true, u""},
        {u"A-Z", 0, u"", u"AB\rc1\n", true, u"AB\rC\n"},
        {u"A-Z", 0, u"", u"a1", false, u"a1"},
        {u"^0-9", 0, u"", u"a5b9", true, u"ab"},
        {u"\\-", 0, u"", u"a-b", true, u"-"},
        {u"\\^a", 0, u"", u"^ab", true, u"^a"},
        {u"a^b", 0, u"", u"ab", true, u"a"},
        // A range right after a range, or opening the string, starts at code unit 0.
        {u"a-c-e", 0, u"", u"fz!", true, u"FZ!"},
        {u"-Z", 0, u"", u"A[", true, u"A"},
        {u"z-a", 0, u"", u"mza", true, u"za"},
        {u"-\xFFFF^b", 0, u"", u"abc\xFFFF", true, u"aBc\xFFFF"},
        {u"^\x01-\xFFFF", 0, u"", u"a\r", true, u"\r"},
        {u"", 0, u"", u"ab\r", true, u"\r"},
        {u"", 0, u"", u"ab", true, u"ab", 8},
        {std::nullopt, 5, u"abcd", u"xyz", true, u"abcdx"},
        {std::nullopt, 5, u"abcd", u"xyz", false, u"abcdxyz"},
        {std::nullopt, 3, u"ab", u"\r\r", true, u"ab\r"},
        {std::nullopt, 2, u"abc", u"x", true, u"abc"},
    };
    for (const Case& c : cases) {
        ReplacementField f(c.version);
        f.field->maxChars = c.maxChars;
        // Cases without a string must skip the call, because setting null from version 9 on
        // refuses input instead of lifting the restriction.
        if (c.restrict) f.field->setRestrict(&*c.restrict);
        // The initial text goes in after the limit and the string are set, and it is stored whole
        // because neither filters script text.
        f.with(c.initial, int64_t(c.initial.size()), int64_t(c.initial.size()));
        f.field->replaceSelection(c.inserted, c.asUserInput, true);
        EXPECT_EQ(f.field->text(), c.text) << int(&c - cases);
        // The caret follows what was accepted, not what was offered.
        EXPECT_EQ(f.field->selectionEnd, int64_t(c.text.size())) << int(&c - cases);
    }
}

TEST(TextReplacement, TypingOverwritesCodePointsWhenInsertModeIsOff) {
    struct Case {
        std::u16string initial;
        int64_t caret;
        char16_t typed;
        int32_t maxChars;
        std::u16string text;
    };
    // Typing replaces the whole code point after the caret, so both halves of a surrogate pair go.
    // At the end of the text or before a break there is nothing to overwrite and the unit is
    // inserted. Overwriting works in a full field because the removed unit frees its place, but
    // appending to one changes nothing.
    const Case cases[] = {
        {u"abc", 1, u'x', 0, u"axc"},
        {u"a\xD83D\xDE00"
         u"c",
         1, u'x', 0, u"axc"},
        {u"abc", 3, u'x', 0, u"abcx"},
        {u"ab\rc", 2, u'x', 0, u"abx\rc"},
        {u"abc", 1, u'x', 3, u"axc"},
        {u"abc", 3, u'x', 3, u"abc"},
    };
    for (const Case& c : cases) {
        ReplacementField f(10);
        f.hooks.insertMode = false;
        f.field->maxChars = c.maxChars;
        f.with(c.initial, c.caret, c.caret);
        // The result is true even when the limit kept the character out, so it does not tell
        // whether the text changed.
        EXPECT_TRUE(f.field->insertChar(c.typed));
        EXPECT_EQ(f.field->text(), c.text) << int(&c - cases);
        EXPECT_TRUE(f.field->textLengthIsSumOfLines());
    }
}

TEST(TextReplacement, TypingIsRefusedByReadOnlyFieldsAndPreventedInput) {
    ReplacementField readOnly(10, kReadOnly);
    // A read-only field reports the key as handled but stores nothing, while input prevented by
    // the hook returns false.
    EXPECT_TRUE(readOnly.field->insertChar(u'a'));
    EXPECT_EQ(readOnly.field->textLength, 0);
    ReplacementField prevented(10);
    prevented.hooks.preventInput = true;
    EXPECT_FALSE(prevented.field->insertChar(u'a'));
    EXPECT_EQ(prevented.field->textLength, 0);
    // The zero unit is not stored as a character in version 5.
    ReplacementField old(5);
    old.field->insertChar(0);
    EXPECT_EQ(old.field->textLength, 0);
}

TEST(TextReplacement, EmbeddedFontsKeepOnlyUnitsWithGlyphs) {
    struct Case {
        int version;
        bool asUserInput;
        std::u16string glyphs;
        std::u16string text;
    };
    // User input needs a glyph for the exact unit. Script text is not filtered in version 10, but
    // in version 5 it needs a glyph in either case: z stays when Z has one and is dropped
    // otherwise. The break survives although it is in none of the glyph lists.
    const Case cases[] = {
        {10, true, u"Ab", u"Ab\r"}, {10, false, u"Ab", u"Abz\r"}, {5, false, u"AbZ", u"Abz\r"},
        {5, false, u"Ab", u"Ab\r"}, {5, true, u"AbZ", u"Ab\r"},
    };
    for (const Case& c : cases) {
        ReplacementField f(c.version, kEmbeddedFonts);
        f.hooks.glyphs = c.glyphs;
        f.field->replaceSelection(u"Abz\r", c.asUserInput, true);
        EXPECT_EQ(f.field->text(), c.text) << int(&c - cases);
    }
}

TEST(TextReplacement, EmptyInsertionChangesNothingBelowVersion8) {
    // Up to version 7 an empty insertion returns without deleting the selected text; from version
    // 8 on it deletes it.
    ReplacementField f(7);
    f.with(u"abc", 0, 3);
    f.field->replaceSelection(u"", false, true);
    EXPECT_EQ(f.field->text(), u"abc");
    ReplacementField g(8);
    g.with(u"abc", 0, 3);
    g.field->replaceSelection(u"", false, true);
    EXPECT_EQ(g.field->text(), u"");
}

TEST(TextReplacement, InsertedTextSharesTheFormatsItWasInsertedWith) {
    ReplacementField f(10);
    f.field->replaceSelection(u"ab", false, true);
    f.field->charFormat.flags |= kBold;
    f.field->replaceSelection(u"cd", false, true);
    // Clearing the bit makes the format equal to the first one again, so "ef" gets index 0 and the
    // table stays at two entries.
    f.field->charFormat.flags &= ~uint32_t(kBold);
    f.field->replaceSelection(u"ef", false, true);
    EXPECT_EQ(f.field->charFormatCount(), 2u);
    EXPECT_EQ(f.field->paraFormatCount(), 1u);
    std::vector<uint16_t> formats;
    for (int64_t i = 0; i < f.field->textLength; ++i) formats.push_back(f.field->getCharAt(i)->charFormat);
    EXPECT_EQ(formats, (std::vector<uint16_t>{0, 0, 1, 1, 0, 0}));
    // The text has cells 0 to 5; asking at its length gives null, not the last cell.
    EXPECT_FALSE(f.field->getCharAt(6));
}

TEST(TextReplacement, BytesAreUtf8FromVersion6AndSingleBytesBelow) {
    struct Case {
        int version;
        std::string bytes;
        int32_t length;
        std::u16string text;
    };
    // The length counts bytes. C3 A9 decodes to one unit in version 6 and to two in version 5,
    // where each byte becomes the unit of the same value. A length of -1 inserts nothing and does
    // not mean "up to the terminating zero".
    const Case cases[] = {
        {6, "h\xC3\xA9", 3, u"h\u00E9"},
        {5, "h\xC3\xA9", 3, u"h\u00C3\u00A9"},
        {10, "abc", -1, u""},
        {10, "abc", 2, u"ab"},
    };
    for (const Case& c : cases) {
        ReplacementField f(c.version);
        f.field->insertBytes(c.bytes.data(), c.length, false);
        EXPECT_EQ(f.field->text(), c.text) << int(&c - cases);
    }
    ReplacementField f(10);
    f.with(u"old", 0, 0);
    // Nothing is selected here, so the old text goes because the call replaces everything, not
    // because of the selection.
    f.field->replaceAllText("new\rtext");
    EXPECT_EQ(f.lines(), (std::vector<std::u16string>{u"new\r", u"text"}));
}

TEST(TextReplacement, RangeTextLeavesOutCrAndWritesLfAsTheSeparator) {
    struct Case {
        int version;
        std::u16string text;
        int64_t from, to;
        const char* separator;
        std::string bytes;
    };
    // A null separator writes LF as CR, unlike the 16-bit getter, which then keeps LF. Ranges
    // count UTF-16 units, so 0 to 2 cuts the pair after x, and the lone half becomes U+FFFD, the
    // bytes EF BF BD. In version 5 a unit below 256 is one byte and a larger one is two, high byte
    // first: U+4E2D gives 4E 2D. Ends outside the text are clamped, and an inverted range is
    // empty.
    const Case cases[] = {
        {10, u"a\nb", 0, 3, nullptr, "a\rb"},
        {10, u"a\rb", 0, 3, nullptr, "ab"},
        {10, u"a\nb", 0, 3, "\r\n", "a\r\nb"},
        {10, u"\u00E9\xD83D\xDE00", 0, 3, nullptr, "\xC3\xA9\xF0\x9F\x98\x80"},
        {10, u"x\xD83D\xDE00", 0, 2, nullptr, "x\xEF\xBF\xBD"},
        {5, u"\u00E9\u4E2D", 0, 2, nullptr, "\xE9\x4E\x2D"},
        {10, u"abc", 2, 1, nullptr, ""},
        {10, u"abc", -5, 50, nullptr, "abc"},
    };
    for (const Case& c : cases) {
        ReplacementField f(c.version);
        f.with(c.text, 0, 0);
        EXPECT_EQ(f.field->getTextRange(c.from, c.to, c.separator), c.bytes) << int(&c - cases);
    }
}

TEST(TextReplacement, RestrictSettingAndCheckFollowTheContentVersion) {
    for (const int version : {8, 9}) {
        ReplacementField f(version);
        f.field->setRestrict(nullptr);
        EXPECT_EQ(f.field->restrictSet, version >= 9 ? 1 : 0);
        // From version 9 on, null counts as a restriction that was set and refuses the letter. In
        // version 8 it leaves the field open.
        EXPECT_EQ(f.field->passesRestrict(u"a", true), version < 9);
        const std::u16string digits = u"0-9";
        f.field->setRestrict(&digits);
        EXPECT_TRUE(f.field->passesRestrict(u"12\r", true));
        EXPECT_FALSE(f.field->passesRestrict(u"1a", true));
        // Script text passes whatever the string says.
        EXPECT_TRUE(f.field->passesRestrict(u"1a", false));
    }
    ReplacementField letters(10);
    const std::u16string lower = u"a-z";
    letters.field->setRestrict(&lower);
    // The check accepts a letter if either case is allowed, matching the replacement, which would
    // store B as b.
    EXPECT_TRUE(letters.field->passesRestrict(u"aBc", true));
}

TEST(TextReplacement, LinesLocateIndicesAtAndPastTheEnd) {
    ReplacementField f(10);
    f.with(u"ab\rcd\r", 0, 0);
    // Two lines of three cells remain, and the length is still 6.
    f.field->removeLines(2, 2);  // the empty line after the last break
    ASSERT_EQ(f.field->lineCount(), 2);
    // The index just past a final break gives a line equal to the line count, so a caller must
    // check it before fetching that line.
    const RichEdit::LineColumn end = f.field->findLineOfIndex(6);
    EXPECT_EQ(end.line, 2);
    EXPECT_EQ(end.column, 0);
    const RichEdit::LineColumn inside = f.field->findLineOfIndex(4);
    EXPECT_EQ(inside.line, 1);
    EXPECT_EQ(inside.column, 1);
    EXPECT_EQ(f.field->indexOfLineColumn(1, 99), 5);
    EXPECT_EQ(f.field->indexOfLineColumn(-1, 3), 0);
    ReplacementField empty(10);
    EXPECT_EQ(empty.field->findLineOfIndex(0).line, 0);
}

}  // namespace

namespace {

TEST(TextReplacement, HugeTextWithManyBreaksIsStoredAndDeleted) {
    ReplacementField f(10, textclassic::kWordWrap);
    std::u16string text;
    // Each round adds three units and one break: 300000 units in all, and 100001 lines because the
    // last break opens an empty one.
    for (int i = 0; i < 100000; ++i) text += u"ab\r";
    f.field->replaceSelection(text, false, true);
    EXPECT_EQ(f.field->lineCount(), 100001);
    EXPECT_EQ(f.field->textLength, 300000);
    // This spares the first a and the final break at 299999, so the deletion spans almost every
    // line and must join the two ends into "a\r", leaving the empty last line in place.
    f.field->setSelection(1, 299999, true);
    f.field->replaceSelection(u"", false, true);
    EXPECT_EQ(f.lines(), (std::vector<std::u16string>{u"a\r", u""}));
}

}  // namespace
