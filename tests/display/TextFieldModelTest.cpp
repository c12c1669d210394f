// The text field's storage: the record it is built from, its interned formats, its lines
// and the tab-stop list of its paragraph formats.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "display/swf/SCharacter.h"
#include "tests/display/WrittenMovie.h"
#include "text/classic/RichEdit.h"
#include "tools/swf/MovieWriter.h"

namespace {

using namespace textclassic;
using rendertest::WrittenMovie;
namespace sw = swfwriter;

// Wraps one text record in a movie with a single frame, so that each test reads its field back
// through the real writer and parser instead of a hand-filled record.
sw::MovieDescription movieWith(const sw::EditText& text, int version) {
    sw::MovieDescription description;
    description.version = version;
    description.frames.push_back({std::nullopt, {sw::Tag{text}}});
    return description;
}

TEST(TextFieldRecord, FieldTakesTheFieldsOfAWrittenRecord) {
    sw::EditText text;
    text.id = 3;
    text.bounds = {-40, 2000, 20, 400};
    // These are just the behaviour bits. The bits that announce a font, colour, length limit,
    // layout or initial text are not given here, yet they are expected in the field's flags below.
    text.flags = kWordWrap | kMultiline | kBorder | kAutoSize | kReadOnly;
    text.font = {{7, 240}};
    text.color = sw::Rgba{0x11, 0x22, 0x33, 0x44};
    text.maxChars = 12;
    // The order is alignment, left margin, right margin, indent, leading. Alignment 2 becomes
    // Center, and the last two may be negative.
    text.layout = sw::EditText::Layout{2, 100, 200, -60, -20};
    text.variableName = "score";
    text.initialText = "0";
    WrittenMovie written(movieWith(text, 10));
    const coreplayer::SCharacter* character = written.movie.findCharacter(3);
    ASSERT_NE(character, nullptr);
    const std::optional<EditTextRecord> record = editTextRecordOf(*character);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fontId, 7);
    EXPECT_EQ(record->fontHeight, 240);
    // Red lands in the top byte and alpha in the lowest, so 11, 22, 33, 44 reads as 0x11223344.
    EXPECT_EQ(record->colorRgba, 0x11223344u);

    const RichEdit field(&written.movie, *record);
    EXPECT_EQ(field.contentVersion(), 10);
    // kBackground is expected although the test does not set it.
    EXPECT_EQ(field.editFlags, uint32_t(text.flags | kHasFont | kHasTextColor | kHasMaxChars | kHasLayout |
                                        kHasInitialText | kBackground));
    EXPECT_EQ(field.autoSizeMode, 1);
    EXPECT_TRUE(field.isReadOnly());
    EXPECT_EQ(field.maxChars, 12);
    EXPECT_EQ(field.paraFormat.align, storage::TextAlign::Center);
    EXPECT_EQ(field.paraFormat.leftMargin, 100);
    EXPECT_EQ(field.paraFormat.rightMargin, 200);
    EXPECT_EQ(field.paraFormat.indent, -60);
    EXPECT_EQ(field.paraFormat.leading, -20);
    EXPECT_EQ(field.variableName, "score");
    EXPECT_EQ(field.initialText, "0");
    EXPECT_EQ(field.recordBounds.xmin, -40);
    EXPECT_EQ(field.recordBounds.ymax, 400);
    // An empty field still has one line. The initial text is kept beside the storage and is not
    // laid into it by the constructor, so the length is 0 and no character format has been
    // interned.
    EXPECT_EQ(field.lineCount(), 1);
    EXPECT_EQ(field.textLength, 0);
    EXPECT_EQ(field.charFormatCount(), 0u);
}

TEST(TextFieldRecord, FontClassIsReadOnlyWhereScriptsOfTheCurrentGenerationRun) {
    sw::EditText text;
    text.id = 1;
    text.fontClass = {{"ScoreFont", 300}};
    text.maxChars = 9;
    text.variableName = "v";
    // The same tag is written twice, and the two movies differ in the file attributes alone. The
    // parser therefore has to know the movie's attributes before it can read the record.
    for (const bool script3 : {false, true}) {
        sw::MovieDescription description = movieWith(text, 10);
        if (script3) description.fileAttributes = 0x08;
        WrittenMovie written(description);
        const std::optional<EditTextRecord> record = editTextRecordOf(*written.movie.findCharacter(1));
        ASSERT_TRUE(record);
        // Without a class the name's bytes are read as the later fields.
        EXPECT_EQ(record->fontClass, script3 ? "ScoreFont" : "") << script3;
        // With the class, both later fields must come through intact. Without it, the reader is
        // out of step after the name, so it is enough that at least one of them differs.
        EXPECT_EQ(record->maxChars == 9 && record->variableName == "v", script3) << script3;
    }
}

TEST(TextFieldRecord, HtmlFieldKeepsLeftAlignmentAndACutRecordLeavesTheRestUnset) {
    sw::EditText text;
    text.id = 5;
    text.flags = kHtml;
    // Alignment 1 is written, but the html flag makes the field start out left-aligned all the
    // same.
    text.layout = sw::EditText::Layout{1, 5, 6, 7, 8};
    text.variableName = "name";
    text.initialText = "<b>x</b>";
    WrittenMovie written(movieWith(text, 8));
    const EditTextRecord record = *editTextRecordOf(*written.movie.findCharacter(5));
    EXPECT_EQ(RichEdit(&written.movie, record).paraFormat.align, storage::TextAlign::Left);

    // The flags, has-layout and the alignment byte and left margin, then the record ends.
    const uint8_t cut[] = {0x00, 0x20, 3, 10, 0};
    // The reader starts at the flags, after the id and bounds. The margin is little-endian, so the
    // bytes 10, 0 give 10. The right margin has no bytes left and stays 0 instead of being read
    // past the end.
    const EditTextRecord partial = readEditTextRecord(cut, sizeof cut, false);
    EXPECT_EQ(partial.align, 3);
    EXPECT_EQ(partial.leftMargin, 10);
    EXPECT_EQ(partial.rightMargin, 0);
    EXPECT_EQ(partial.variableName, "");
    EXPECT_FALSE(partial.initialText);
    // Null data counts as an empty record even when the size says 100.
    EXPECT_FALSE(readEditTextRecord(nullptr, 100, true).initialText);
}

TEST(TextFieldRecord, FieldWithoutMovieIsOfTheNewestVersion) {
    // Both constructors accept a null movie, and the version then falls back to the constant, so
    // version checks take the newest behaviour.
    const RichEdit field(nullptr, EditTextRecord{});
    EXPECT_EQ(field.contentVersion(), RichEdit::kNoMovieVersion);
    EXPECT_EQ(RichEdit::kNoMovieVersion, 39);
    const RichEdit detached(nullptr, ECharFormat{});
    EXPECT_EQ(detached.contentVersion(), 39);
    EXPECT_EQ(detached.editFlags, 0u);
    EXPECT_EQ(detached.bounds.xmax, 0);
}

TEST(TextFormats, EqualFormatsShareOneTableEntry) {
    RichEdit field(nullptr, EditTextRecord{});
    ECharFormat bold;
    bold.set("Serif", -240, kBold, 0xFF112233, 39);
    ECharFormat cached = bold;
    // The cached metrics are derived from the format and are no part of its identity. If they were
    // compared, a format would get a second entry as soon as it had been measured.
    cached.flags |= kMetricsCached;
    cached.ascent = 12;
    ECharFormat linked = bold;
    linked.setUrl(u"http://example.com", false);
    EXPECT_EQ(field.internCharFormat(bold), 0u);
    EXPECT_EQ(field.internCharFormat(cached), 0u);
    EXPECT_EQ(field.internCharFormat(linked), 1u);
    EXPECT_EQ(field.internCharFormat(ECharFormat{}), 2u);
    // Later additions do not move earlier entries. Cells store the index and not the format, so a
    // shifted entry would restyle existing text.
    EXPECT_EQ(field.internCharFormat(bold), 0u);
    EXPECT_EQ(field.charFormatCount(), 3u);

    EParaFormat plain, insetOnly, named;
    // Grown inset storage is enough to make a paragraph format distinct, whereas a different name
    // is not.
    insetOnly.growInsets(3);
    named.name = u"kept but not compared";
    EXPECT_EQ(field.internParaFormat(plain), 0u);
    EXPECT_EQ(field.internParaFormat(named), 0u);
    EXPECT_EQ(field.internParaFormat(insetOnly), 1u);
    EXPECT_EQ(insetOnly.insetSlots, 1u + EParaFormat::kInsetGrowth);
}

TEST(TextFormats, LinkTargetKeepsItsFirst31Characters) {
    ECharFormat format;
    format.setTarget(std::string(40, 'w'));
    EXPECT_EQ(std::string(format.target), std::string(31, 'w'));
    // The flag chooses the limit: false cuts the 200 characters to the short length, true keeps
    // them all.
    format.setUrl(std::u16string(200, u'u'), false);
    EXPECT_EQ(format.url.size(), ECharFormat::kShortUrlLength);
    format.setUrl(std::u16string(200, u'u'), true);
    EXPECT_EQ(format.url.size(), 200u);
}

TEST(TextFormats, TabStopsAccumulateDigitsAndSaturate) {
    struct Case {
        std::u16string list;
        std::vector<int32_t> stops;
        std::u16string formatted;
    };
    // Commas end a stop and other non-digits are skipped, so " 1x2 " collects 1 and then 2 into
    // 12, and a blank between commas gives 0. An empty list gives no stop at all. 2147483648 is
    // one above INT32_MAX and is held there instead of wrapping to a negative position.
    const Case cases[] = {
        {u"", {}, u""},
        {u"10,20,300", {10, 20, 300}, u"10,20,300"},
        {u" 1x2 , ,7", {12, 0, 7}, u"12,0,7"},
        {u"2147483647", {INT32_MAX}, u"2147483647"},
        {u"2147483648,99999999999999,5", {INT32_MAX, INT32_MAX, 5}, u"2147483647,2147483647,5"},
    };
    for (const Case& c : cases) {
        EParaFormat format;
        format.parseTabStops(c.list);
        // With no stops the count is 0, so the range is empty even if the pointer is null.
        EXPECT_EQ(std::vector<int32_t>(format.tabStops.get(), format.tabStops.get() + format.tabCount),
                  c.stops);
        std::u16string out;
        // The output is built from the stored numbers, so skipped characters and saturated digits
        // do not come back.
        format.formatTabStops(out);
        EXPECT_EQ(out, c.formatted);
    }
}

TEST(TextLines, LineGivesMemoryBackAndGrowsWithRoomToSpare) {
    RichEdit field(nullptr, EditTextRecord{});
    ELine& line = field.line(0);
    const std::vector<EChar> cells(300, EChar{u'x', 0, 0});
    line.insertChars(0, cells.data(), 1, false);
    EXPECT_EQ(line.capacity, 1 + ELine::kSpareCells);
    // The line now needs 300 cells, more than its spare room holds, and is reallocated to the new
    // length plus the spare.
    line.insertChars(1, cells.data(), 299, false);
    EXPECT_EQ(line.capacity, 300 + ELine::kSpareCells);
    // 290 cells remain. A small deletion keeps the memory, which saves a reallocation on each
    // erased character.
    line.deleteChars(0, 10);
    EXPECT_EQ(line.capacity, 300 + ELine::kSpareCells);
    // The second argument is a count: 250 cells from column 40 leave 290 - 250 = 40, and this time
    // the memory shrinks with the text.
    line.deleteChars(40, 250);
    EXPECT_EQ(line.capacity, 40 + ELine::kSpareCells);
    // Edits made directly on a line must also update the field's total length.
    EXPECT_EQ(field.textLength, 40);
    EXPECT_TRUE(field.textLengthIsSumOfLines());
}

}  // namespace
