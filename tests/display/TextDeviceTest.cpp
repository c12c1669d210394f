// A text field's formats from its record and font, and the text device measuring runs of
// its embedded font.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "display/swf/SCharacter.h"
#include "tests/display/WrittenMovie.h"
#include "text/classic/EDevice.h"
#include "text/classic/RichEdit.h"
#include "tools/swf/MovieWriter.h"

namespace {

using namespace textclassic;
using rendertest::WrittenMovie;
namespace sw = swfwriter;

// The tests write a small movie with two fonts and one text field, load it, and build a field from
// its record to check the formats, the measuring and the text it keeps. Both fonts have the same
// design in different units, so equal heights must give equal results. Measuring needs an open
// device bracket and a selected format, in that order. Widths and metrics are in twips, scaled
// from font units and cut to whole numbers. The movie's version decides whether kerning, letter
// spacing and paragraph layout take effect.
constexpr uint16_t kBoardFont = 2;  // second form, 1024 units to the em, bold
constexpr uint16_t kTallyFont = 3;  // third form, 20480 units, the same design, italic
constexpr uint16_t kField = 10;

// "A", "V" and "a", with the pairs AV and VA kerned closer and aV wider; the third form at
// twenty times the units.
sw::Font boardFont(uint16_t id, int version, int scale) {
    sw::Font font;
    font.id = id;
    font.version = version;
    font.name = version == 2 ? "Board" : "Tally";
    font.bold = version == 2;
    font.italic = version == 3;
    const std::pair<char, int> glyphs[] = {{'A', 600}, {'V', 500}, {'a', 400}};
    for (const auto& [code, advance] : glyphs)
        font.glyphs.push_back({uint16_t(code), int16_t(advance * scale), {}, {}});
    font.layout = sw::Font::Layout{int16_t(900 * scale), int16_t(200 * scale), int16_t(40 * scale), {}};
    // The layout is optional and has to be set before its kerning list can be filled.
    font.layout->kerning = {
        {'A', 'V', int16_t(-80 * scale)}, {'V', 'A', int16_t(-60 * scale)}, {'a', 'V', int16_t(30 * scale)}};
    return font;
}

// The defaults describe an embedded bold font 400 twips high in a version 8 movie, where kerning
// and the paragraph layout apply; each test overrides what it varies. A font id of 0 writes a
// field without a font.
struct FieldMovie {
    uint16_t flags = kEmbeddedFonts;
    uint16_t fontId = kBoardFont;
    uint16_t height = 400;
    int version = 8;
};

sw::MovieDescription fieldMovie(const FieldMovie& described) {
    sw::EditText text;
    text.id = kField;
    text.bounds = {0, 4000, 0, 800};
    text.flags = described.flags;
    if (described.fontId) text.font = {{described.fontId, described.height}};
    text.color = sw::Rgba{0x10, 0x20, 0x30, 0x80};
    // Centred, with left margin 40, right margin 60, indent 20 and leading -10, the values the
    // paragraph test expects back.
    text.layout = sw::EditText::Layout{2, 40, 60, 20, -10};
    text.variableName = "score";
    sw::MovieDescription description;
    description.version = described.version;
    // Both fonts are defined in every movie, whichever one the field names, and the field comes
    // last; the font class test finds it by that place.
    description.frames.push_back(
        {std::nullopt,
         {sw::Tag{boardFont(kBoardFont, 2, 1)}, sw::Tag{boardFont(kTallyFont, 3, 20)}, sw::Tag{text}}});
    return description;
}

// The field points into the movie, so the movie must be declared first: members are constructed in
// order and destroyed in reverse, which keeps the movie alive for as long as the field.
struct FieldOfMovie {
    explicit FieldOfMovie(const FieldMovie& described, RichEditHooks* hooks = nullptr)
        : written(fieldMovie(described)),
          field(&written.movie, *editTextRecordOf(*written.movie.findCharacter(kField)), hooks) {}
    WrittenMovie written;
    RichEdit field;
};

std::vector<EChar> cellsOf(std::u16string_view text) {
    std::vector<EChar> cells;
    for (const char16_t code : text) cells.push_back({uint16_t(code), 0, 0});
    return cells;
}

// The width of `text` followed by `next` in `format` as the device measures it.
struct Measured {
    double width;
    int16_t trailingKern;
};
// A next code of 0 means that nothing follows the run, so the last glyph gets its plain advance
// and no trailing kern.
Measured measure(RichEdit& field, const ECharFormat& format, std::u16string_view text, char16_t next = 0) {
    const std::vector<EChar> cells = cellsOf(text);
    // The bracket opens the device for this call and closes it on return, so each measurement
    // starts from a freshly selected format.
    const DeviceBracket bracket(field.device());
    field.device().selectFormat(format);
    int16_t trailingKern = 0;
    const double width = field.device().measureText(cells.data(), next, int32_t(cells.size()), &trailingKern);
    return {width, trailingKern};
}

TEST(TextFieldFonts, RecordGivesTheCharacterAndParagraphFormats) {
    struct Case {
        const char* name;
        FieldMovie described;
        std::string fontName;
        int32_t size;
        uint32_t style;
    };
    const Case cases[] = {
        {"second form, bold", {}, "Board", -400, kBold},
        {"third form, italic", {kEmbeddedFonts, kTallyFont, 300}, "Tally", -300, kItalic},
        {"an HTML field leaves the style to its tags", {kEmbeddedFonts | kHtml}, "Board", -400, 0},
        {"no font", {kEmbeddedFonts, 0}, RichEdit::kDefaultFontName, RichEdit::kDefaultFontSize, 0},
        {"a font id the movie does not define", {kEmbeddedFonts, 77, 260}, "", -260, 0},
    };
    for (const Case& each : cases) {
        FieldOfMovie built(each.described);
        const ECharFormat& format = built.field.charFormat;
        EXPECT_EQ(format.font->utf8Name(), each.fontName) << each.name;
        // The record's height is stored negated: 400 twips become a size of -400. A font id that
        // finds nothing still keeps the height but leaves the name empty, while a record without
        // any font gets the default name and size.
        EXPECT_EQ(format.size, each.size) << each.name;
        EXPECT_EQ(format.flags, each.style) << each.name;
        // The record's alpha 0x80 moves to the top byte, above red, green and blue.
        EXPECT_EQ(format.color, 0x80102030u) << each.name;
        EXPECT_TRUE(format.equals(built.field.savedCharFormat)) << each.name;
    }

    // The paragraph layout is applied from version 8; a link of the format is emptied.
    for (const int version : {7, 8}) {
        FieldOfMovie built({kEmbeddedFonts, kBoardFont, 400, version});
        ECharFormat format;
        // Set beforehand so that the check below shows the link being cleared rather than never
        // having been there.
        format.setUrl(u"http://x", false);
        EParaFormat paragraph;
        built.field.applyRecordFormats(format, &paragraph);
        // The link is emptied in both versions; the paragraph values stay at their defaults in
        // version 7.
        EXPECT_TRUE(format.url.empty());
        EXPECT_EQ(paragraph.align, version == 8 ? storage::TextAlign::Center : storage::TextAlign::Left);
        EXPECT_EQ(paragraph.leftMargin, version == 8 ? 40 : 0);
        EXPECT_EQ(paragraph.rightMargin, version == 8 ? 60 : 0);
        EXPECT_EQ(paragraph.indent, version == 8 ? 20 : 0);
        EXPECT_EQ(paragraph.leading, version == 8 ? -10 : 0);
    }
}

TEST(TextFieldFonts, FontClassNamesTheFontWhereScriptsOfTheCurrentGenerationRun) {
    struct ClassHooks : RichEditHooks {
        // Keeps the name it was asked for, so the test can tell that the lookup took place even
        // when it returns null.
        const coreplayer::SCharacter* fontForClass(RichEdit& field, const std::string& name) override {
            asked = name;
            return name == "TallyFont" ? field.movie()->findCharacter(kTallyFont) : nullptr;
        }
        std::string asked;
    };
    for (const std::string className : {"TallyFont", "Unbound"}) {
        sw::MovieDescription description = fieldMovie({kEmbeddedFonts, kBoardFont, 400, 10});
        description.fileAttributes = 0x08;
        // The edit has to happen before the movie is written from the description. With the font
        // id removed, the class name is the field's one way to a font.
        sw::EditText& text = std::get<sw::EditText>(description.frames[0].tags.back());
        text.font.reset();
        text.fontClass = {{className, 500}};
        WrittenMovie written(description);
        const coreplayer::SCharacter* character = written.movie.findCharacter(kField);
        ASSERT_NE(character, nullptr);
        ClassHooks hooks;
        const RichEdit field(&written.movie, *editTextRecordOf(*character), &hooks);
        // The constructor of the field has already asked the hook by this point; no other call is
        // needed.
        EXPECT_EQ(hooks.asked, className);
        // An unbound class leaves the name as it was, with the record's height.
        EXPECT_EQ(field.charFormat.font->utf8Name(), className == "TallyFont" ? "Tally" : "") << className;
        EXPECT_EQ(field.charFormat.size, -500) << className;
    }
}

TEST(TextDevice, EmbeddedRunsMeasureTheFontsAdvancesAndKerning) {
    FieldOfMovie built({});
    FieldOfMovie third({kEmbeddedFonts, kTallyFont});
    // The record's format does not ask for kerning, so the flag is added to a copy. The third form
    // needs a copy from its own field, because the format also carries the font.
    ECharFormat kerned = built.field.charFormat;
    kerned.flags |= kKerning;
    ECharFormat thirdKerned = third.field.charFormat;
    thirdKerned.flags |= kKerning;
    ECharFormat spaced = kerned;
    spaced.letterSpacing = 20;
    struct Case {
        const char* name;
        const ECharFormat* format;
        RichEdit* field;
        std::u16string text;
        char16_t next;
        double width;
        int16_t trailingKern;
    };
    // 400 twips over 1024 units: A 600 (520 before V), V 500 (440 before A), a 400 (430
    // before V), each truncated toward zero to whole twips, the trailing kern too.
    const Case cases[] = {
        {"without kerning", &built.field.charFormat, &built.field, u"AVa", 0, 234 + 195 + 156, 0},
        {"kerned", &kerned, &built.field, u"AVa", 0, 203 + 195 + 156, 0},
        {"the last pair uses the cell after the run", &kerned, &built.field, u"AV", 'A', 203 + 171, 23},
        {"a missing glyph takes no room and breaks no pair", &kerned, &built.field, u"AZV", 0, 234 + 195, 0},
        {"letter spacing after every glyph", &spaced, &built.field, u"AV", 0, 223 + 215, 0},
        {"the third form at 20480 units", &thirdKerned, &third.field, u"AVa", 0, 203 + 195 + 156, 0},
        {"a widening last pair leaves a kern below zero", &kerned, &built.field, u"Aa", 'V', 234 + 167, -11},
        {"the same in the third form", &thirdKerned, &third.field, u"Aa", 'V', 234 + 167, -11},
        {"nothing", &kerned, &built.field, u"", 'A', 0, 0},
    };
    for (const Case& each : cases) {
        // A kern that closes the pair is reported as a positive number: "V" before "A" narrows to
        // 440 units, 171 twips, and the 60 units taken away give 23. The widening "aV" pair gives
        // -11 in the same way. In "AZV" the "A" keeps its full 234, as its neighbour is the
        // missing "Z".
        const Measured measured = measure(*each.field, *each.format, each.text, each.next);
        EXPECT_EQ(measured.width, each.width) << each.name;
        EXPECT_EQ(measured.trailingKern, each.trailingKern) << each.name;
    }

    // Before version 8 neither kerning nor letter spacing applies.
    FieldOfMovie seven({kEmbeddedFonts, kBoardFont, 400, 7});
    ECharFormat old = seven.field.charFormat;
    old.flags |= kKerning;
    old.letterSpacing = 20;
    // With both settings in effect the run would be 203 + 195 + 156 plus three times 20, or 614;
    // version 7 gives the plain 585.
    EXPECT_EQ(measure(seven.field, old, u"AVa").width, 234 + 195 + 156);
}

TEST(TextDevice, MetricsComeFromTheFontsLayoutScaledToTheHeight) {
    for (const uint16_t fontId : {kBoardFont, kTallyFont}) {
        FieldOfMovie built({kEmbeddedFonts, fontId});
        // A copy that can be changed, since computing the metrics writes them into the format.
        ECharFormat format = built.field.charFormat;
        EDevice& device = built.field.device();
        const DeviceBracket bracket(device);
        device.selectFormat(format);
        const FontMetrics metrics = device.metrics();
        EXPECT_EQ(metrics.ascent, 351) << fontId;  // 900 × 400 / 1024
        EXPECT_EQ(metrics.descent, 78) << fontId;
        EXPECT_EQ(metrics.leading, 15) << fontId;
        EXPECT_EQ(metrics.mid, (351 + 78) / 2) << fontId;
        device.computeFormatMetrics(format);
        EXPECT_TRUE(format.metricsCached());
        EXPECT_EQ(format.ascent, 351);
        // The format's leading receives the middle value, (351 + 78) / 2 = 214, and not the font's
        // own leading of 15.
        EXPECT_EQ(format.fontLeading, metrics.mid);
    }
}

TEST(TextDevice, DeviceFontFieldsAndFieldsWithoutTheirFontMeasureNothing) {
    struct Case {
        const char* name;
        FieldMovie described;
    };
    const Case cases[] = {
        {"a device-font field", {0, kBoardFont}},
        {"an embedded-font field whose font is not in the movie", {kEmbeddedFonts, 0}},
    };
    for (const Case& each : cases) {
        FieldOfMovie built(each.described);
        EXPECT_EQ(measure(built.field, built.field.charFormat, u"AVa").width, 0) << each.name;
        // The bracket inside the measuring helper has closed by now, so reading the metrics takes
        // a new one and a new selection.
        const DeviceBracket bracket(built.field.device());
        built.field.device().selectFormat(built.field.charFormat);
        EXPECT_EQ(built.field.device().metrics().ascent, 0) << each.name;
    }
}

TEST(TextDevice, NestedBracketsKeepTheOutermostMode) {
    FieldOfMovie built({});
    EDevice& device = built.field.device();
    EXPECT_EQ(device.mode(), DeviceMode::None);
    device.beginDraw(nullptr);
    // The mode is chosen from this flag when the outermost bracket opens. Clearing it between the
    // two calls shows that the inner one does not choose again; otherwise the mode would turn to
    // device text halfway through.
    built.field.editFlags &= ~uint32_t(kEmbeddedFonts);
    device.beginDraw(nullptr);
    EXPECT_EQ(device.mode(), DeviceMode::EmbeddedOutlines);
    device.end();
    // The first end closes just the inner level; the mode is dropped when the last level closes.
    EXPECT_EQ(device.mode(), DeviceMode::EmbeddedOutlines);
    device.end();
    EXPECT_EQ(device.mode(), DeviceMode::None);
    // With no bracket open there is nothing to end, and the call answers false.
    EXPECT_FALSE(device.endDraw());
    // A new outermost bracket reads the flag again, and it is still cleared.
    device.beginDraw(nullptr);
    EXPECT_EQ(device.mode(), DeviceMode::DeviceText);
    device.end();
}

TEST(TextDevice, TypedTextKeepsOnlyCodesWithAGlyphOfTheFieldsFont) {
    TextDeviceHooks hooks;
    FieldOfMovie built({}, &hooks);
    // The second argument marks the text as typed, so "Z", which has no glyph, is dropped and the
    // other three codes keep their order.
    built.field.replaceSelection(u"AZaV", true, false);
    EXPECT_EQ(built.field.text(), u"AaV");
    // Selecting the font for the insertion measured the format in use.
    EXPECT_TRUE(built.field.charFormat.metricsCached());
    EXPECT_EQ(built.field.charFormat.ascent, 351);
    // The first cell leads to the format it was stored with, and that format to the embedded font,
    // so the insertion must have kept a format that still finds its font.
    const ECharFormat* used = built.field.charFormatAt(built.field.getCharAt(0)->charFormat);
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(EDevice::findGlyphIndex(built.field.device().findEmbeddedFont(*used), 'V'), 1);
}

}  // namespace

namespace {

// Text inserted into a field of the embedded font, against the font's A, V and a: a script's
// text below version 6 keeps a code whose other case has a glyph, and from version 6 keeps
// every code; typed text keeps only codes with a glyph of their own.
TEST(TextDevice, InsertedTextKeepsTheCodesTheFontAndVersionAllow) {
    struct Case {
        const char* name;
        int version;
        bool typed;
        std::u16string_view inserted, kept;
    };
    const Case cases[] = {
        {"script, version 5", 5, false, u"AvZzVa", u"AvVa"},
        {"script, version 8", 8, false, u"AvZzVa", u"AvZzVa"},
        {"typed, version 8", 8, true, u"AvZzVa", u"AVa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextDeviceHooks hooks;
        FieldMovie described;
        described.version = c.version;
        FieldOfMovie built(described, &hooks);
        // In version 5 the "v" stays because "V" has a glyph, and it stays in lower case; "Z" and
        // "z" go because neither case has one. Typed text drops the "v" as well, leaving "AVa".
        built.field.replaceSelection(c.inserted, c.typed, false);
        EXPECT_EQ(built.field.text(), c.kept);
    }
}

}  // namespace
