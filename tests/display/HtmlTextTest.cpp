// HTML text of classic text fields: the import into cells, character and paragraph
// formats; the export of the same subset and the round trip through both; style sheets
// from CSS text, applied to the import; and the images of img tags.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "storage/sharedobject/TextFormatRecord.h"
#include "tests/display/HtmlTextSamples.h"
#include "tests/display/TestStyleSheet.h"
#include "text/classic/RichEdit.h"
#include "text/classic/StyleSheet.h"

namespace {

using namespace textclassic;
using storage::TextAlign;

// Drives a RichEdit directly and checks what it stored. Most tests build a Field, which ties a
// player, a movie of a chosen version, these hooks and one RichEdit together, feed it HTML, then
// read cells back by index and follow each cell's format indices. The export tests compare exact
// strings, and the CssScanner tests need no field. The hooks here are shared by all that goes
// through Field: they report every symbol image as made, and can lift the cap on font sizes.
struct CapHooks : RichEditHooks {
    bool fontSizeCapLifted(const RichEdit& field) const override {
        // The flag can only lift the cap. With it false the base class still decides, which the
        // version 12 case of TheFontSizeCapCanBeLifted relies on.
        return capLifted || RichEditHooks::fontSizeCapLifted(field);
    }
    // Every image that is not a file is a symbol here, so that the flow's load keeps
    // what the import decided.
    bool createSymbolImage(RichEdit&, ImageTag&) override { return true; }
    bool capLifted = false;
};

using TestSheet = rendertest::TestStyleSheet;

// One text field with all it needs to live. The RichEdit holds pointers to the movie and to the
// hooks, so it is the last member and is destroyed first, before either of them.
struct Field {
    explicit Field(int version, uint32_t flags = kHtml | kMultiline) {
        // The version is set before the RichEdit is made, so that neither its constructor nor a
        // later import sees another version.
        movie.swfVersion = version;
        EditTextRecord record;
        record.flags = uint16_t(flags);
        field = std::make_unique<RichEdit>(&movie, record, &hooks);
    }
    // Returns what setText returns: true when the field took the text, false when it already held
    // the same.
    bool html(const std::string& text) { return field->setText(text, true); }
    // A cell stores only an index into the field's table of formats, so this takes two lookups.
    // Both results are dereferenced unchecked, so the index must name an existing cell.
    const ECharFormat& charAt(int64_t index) const {
        return *field->charFormatAt(field->getCharAt(index)->charFormat);
    }
    const EParaFormat& paraAt(int64_t index) const {
        return *field->paraFormatAt(field->getCharAt(index)->paraFormat);
    }
    // Sizes are stored as negative twips, 20 to the point: the default of -240 is negated to 240
    // and gives 12. The division drops fractions of a point.
    int32_t pointsAt(int64_t index) const { return -charAt(index).size / 20; }

    coreplayer::CorePlayer player;
    coreplayer::ScriptPlayer& movie = *coreplayer::ScriptPlayer::create(&player);
    CapHooks hooks;
    std::unique_ptr<RichEdit> field;
};

// What an import of `first`'s export must hold: the same text, except that every
// paragraph ends in a line feed where paragraph ends insert one (multiline fields, and
// all fields below version 7) and is run on where they do not; each cell keeps its
// character format and the paragraph format its paragraph starts with.
void expectRoundTrip(const RichEdit& first, const RichEdit& second, bool breaksLines,
                     const std::string& label) {
    // Builds the text the second field must hold. From "a", break, "b" it makes "a\nb\n" when
    // lines break and "ab" when they do not.
    std::u16string expected;
    for (char16_t unit : first.text()) {
        if (!isLineBreak(unit))
            expected += unit;
        else if (breaksLines)
            expected += u'\n';
    }
    // The export closes its last paragraph even if the text had no final break, so the import adds
    // one. Empty text exports no paragraph and stays empty.
    if (breaksLines && !expected.empty() && expected.back() != u'\n') expected += u'\n';
    // Equal texts are what make the cell walk below valid, since j is never checked against the
    // second field's length. A mismatch therefore ends this function here.
    ASSERT_EQ(second.text(), expected) << label;
    // Index into the second field. It falls behind i by one for each break that was not carried
    // over.
    int64_t j = 0;
    const EParaFormat* paragraph = nullptr;
    for (int64_t i = 0; i < first.textLength; ++i) {
        const EChar ca = *first.getCharAt(i);
        // Set at the first cell of a paragraph and kept until its break, because an export writes
        // one paragraph format for the whole paragraph, whatever its later cells hold.
        if (!paragraph) paragraph = first.paraFormatAt(ca.paraFormat);
        // Cleared before the comparison below, so a break cell has its character format compared
        // but not its paragraph format. The next cell then starts a new paragraph.
        if (isLineBreak(ca.code)) paragraph = nullptr;
        // Skipped before j advances, as this break has no counterpart in the second field.
        if (isLineBreak(ca.code) && !breaksLines) continue;
        const EChar cb = *second.getCharAt(j++);
        EXPECT_TRUE(first.charFormatAt(ca.charFormat)->equals(*second.charFormatAt(cb.charFormat)))
            << label << " @" << i;
        if (paragraph) {
            EXPECT_TRUE(paragraph->equals(*second.paraFormatAt(cb.paraFormat))) << label << " @" << i;
        }
    }
}

using htmlsamples::HtmlImportSample;
using htmlsamples::htmlImportSamples;
using htmlsamples::kMultilineHtml;

// The formats each import edge case must store, by the case's label; the cases not
// named here are checked by their text alone.
const std::map<std::string, std::function<void(const Field&)>>& importFormatChecks() {
    static const std::map<std::string, std::function<void(const Field&)>> checks = {
        {"centred then left paragraph",
         [](const Field& f) {
             // Cell 0 is the centred text, cell 1 its line break and cell 2 the start of the left
             // paragraph.
             EXPECT_EQ(f.paraAt(0).align, TextAlign::Center);
             EXPECT_EQ(f.paraAt(1).align, TextAlign::Center) << "the break belongs to its paragraph";
             EXPECT_EQ(f.paraAt(2).align, TextAlign::Left);
         }},
        {"relative, capped and smallest sizes",
         [](const Field& f) {
             // One expected size in points for each cell: 127 is the cap and 1 the floor.
             const int points[] = {12, 14, 10, 127, 1};
             for (int i = 0; i < 5; ++i) EXPECT_EQ(f.pointsAt(i), points[i]) << i;
         }},
        {"bold, italic, underline nest and close",
         [](const Field& f) {
             // The mask 0xB keeps the three style bits, so other flags in the same word cannot
             // upset the comparison.
             EXPECT_EQ(f.charAt(0).flags & 0xB, uint32_t(kBold));
             EXPECT_EQ(f.charAt(1).flags & 0xB, uint32_t(kBold | kItalic));
             EXPECT_EQ(f.charAt(2).flags & 0xB, uint32_t(kBold | kItalic | kUnderline));
             EXPECT_EQ(f.charAt(3).flags & 0xB, 0u);
         }},
        {"unmatched closing tags are ignored",
         [](const Field& f) {
             EXPECT_TRUE(f.charAt(1).flags & kBold);
             EXPECT_FALSE(f.charAt(2).flags & kBold);
         }},
        {"font face, colour, spacing and kerning",
         [](const Field& f) {
             EXPECT_EQ(f.charAt(0).font->utf8Name(), "Arial");
             EXPECT_EQ(f.charAt(0).color, 0xFFFF8000u);
             // Letter spacing is held in twips, 20 to the pixel, so 30 stands for 1.5 pixels.
             EXPECT_EQ(f.charAt(0).letterSpacing, 30);
             EXPECT_TRUE(f.charAt(0).flags & kKerning);
             EXPECT_EQ(f.charAt(1).letterSpacing, 0) << "0.5 twips rounds to even";
             EXPECT_FALSE(f.charAt(1).flags & kKerning);
         }},
        {"spacing and kerning wait for version 8",
         [](const Field& f) {
             EXPECT_EQ(f.charAt(0).letterSpacing, 0);
             EXPECT_FALSE(f.charAt(0).flags & kKerning);
         }},
        {"links",
         [](const Field& f) {
             EXPECT_EQ(f.charAt(0).url, u"event:go");
             EXPECT_STREQ(f.charAt(0).target, "_top");
             EXPECT_TRUE(f.charAt(1).url.empty());
         }},
        {"list items break lines and bullet their paragraphs",
         [](const Field& f) {
             EXPECT_EQ(f.paraAt(0).bullet, 0);
             // The two items start at cells 2 and 4. Cells 0 and 6 belong to the paragraphs around
             // them and must not pick up the bullet.
             EXPECT_EQ(f.paraAt(2).bullet, 1);
             EXPECT_EQ(f.paraAt(4).bullet, 1);
             EXPECT_EQ(f.paraAt(6).bullet, 0);
         }},
        {"text format settings and tab stops",
         [](const Field& f) {
             const EParaFormat& p = f.paraAt(0);
             // Margins, indent and leading are stored in twips, so 100 is 5 pixels and -60 is -3
             // pixels; negative values are kept.
             EXPECT_EQ(p.leftMargin, 100);
             EXPECT_EQ(p.rightMargin, -60);
             EXPECT_EQ(p.indent, 40);
             EXPECT_EQ(p.blockIndent, 0) << "a value that does not parse leaves the setting";
             EXPECT_EQ(p.leading, 80);
             // Asserted, because the lines below read stops 1 and 2.
             ASSERT_EQ(p.tabCount, 3);
             EXPECT_EQ(p.tabStops[1], 20);
             EXPECT_EQ(p.tabStops[2], INT32_MAX) << "a stop past the 32-bit range saturates";
             // Cell 3 lies after the closing tag, so none of the settings may remain on it.
             EXPECT_TRUE(f.paraAt(3).isPlain());
         }},
    };
    return checks;
}

TEST(HtmlImport, StoresTextFormatsAndParagraphsOfEachEdgeCase) {
    size_t checked = 0;
    for (const HtmlImportSample& c : htmlImportSamples()) {
        Field f(c.version, c.flags);
        EXPECT_TRUE(f.html(c.html)) << c.label;
        EXPECT_EQ(f.field->text(), c.text) << c.label;
        const auto formats = importFormatChecks().find(c.label);
        // The checks read fixed cell indices, which mean nothing once the text differs and could
        // lie past its end. A sample with wrong text is left out of the count as well.
        if (formats != importFormatChecks().end() && f.field->text() == c.text) {
            SCOPED_TRACE(c.label);
            formats->second(f);
            ++checked;
        }
    }
    // Catches a label that was changed in the samples but not in the map, which would otherwise
    // drop its check silently.
    EXPECT_EQ(checked, importFormatChecks().size()) << "every format check names a case";
}

TEST(HtmlImport, ExportThenImportKeepsTheTextItsFormatsAndTheExport) {
    for (const HtmlImportSample& c : htmlImportSamples()) {
        Field first(c.version, c.flags);
        first.html(c.html);
        // The range is half open: the end index is the first cell left out.
        const std::string exported = first.field->exportHtml(0, first.field->textLength);
        Field second(c.version, c.flags);
        second.html(exported);
        // Below version 7 paragraph ends break lines in every field; from 7 on only a multiline
        // field does so. A version 8 field without kMultiline thus runs "a" and "b" together as
        // "ab".
        const bool breaksLines = c.version < 7 || (c.flags & kMultiline);
        expectRoundTrip(*first.field, *second.field, breaksLines, std::string(c.label) + ": " + exported);
        // A single-line field runs its paragraphs on, so only fields that break lines
        // give the same paragraphs back.
        if (breaksLines) {
            EXPECT_EQ(second.field->exportHtml(0, second.field->textLength), exported) << c.label;
        }
    }
}

TEST(HtmlImport, TheFontSizeCapCanBeLifted) {
    Field f(8);
    // Set before the import, because the limit is applied while the size is read. With the flag
    // off, version 8 stores 127 for anything larger.
    f.hooks.capLifted = true;
    f.html("<font size=\"200\">a</font>");
    EXPECT_EQ(f.pointsAt(0), 200);
    // capLifted stays false here, so the lifted cap comes from the base class's own answer.
    Field twelve(12);
    twelve.html("<font size=\"300\">a</font>");
    EXPECT_EQ(twelve.pointsAt(0), 300) << "content from 12 without a script core";
}

TEST(HtmlImport, PlainTextKeepsLineFeedsAndSettingItTwiceDoesNothing) {
    // Flags of 0 make a field that is neither HTML nor multiline.
    Field f(8, 0);
    EXPECT_TRUE(f.field->setText("a\rb", false));
    // A carriage return is stored as a line feed, and getTextRange turns it back into a carriage
    // return on the way out.
    EXPECT_EQ(f.field->text(), u"a\nb");
    EXPECT_EQ(f.field->getTextRange(0, f.field->textLength), "a\rb");
    // The comparison works although the stored text has a line feed where the argument has a
    // carriage return.
    EXPECT_FALSE(f.field->setText("a\rb", false));
    EXPECT_TRUE(f.field->setText("c", false));
    EXPECT_EQ(f.field->text(), u"c");
    // HTML given to a field that is not an HTML field is its text.
    EXPECT_TRUE(f.field->setText("<b>x</b>", true));
    EXPECT_EQ(f.field->text(), u"<b>x</b>");
    EXPECT_FALSE(f.field->setText("<b>x</b>", true));
}

TEST(HtmlImport, SettingHtmlAgainAndAgainNeitherFillsTheFormatTableNorKeepsOldFormats) {
    Field f(8);
    // Every pass needs a format not used before: sizes cycle through 1 to 120 and the colour
    // digits run from 100000 to 102999, always six of them. If imports left their formats behind,
    // the table would grow to thousands of entries.
    for (int i = 0; i < 3000; ++i) {
        const std::string html = "<font size=\"" + std::to_string(1 + i % 120) + "\" color=\"#" +
                                 std::to_string(100000 + i) + "\">x</font>";
        ASSERT_TRUE(f.html(html));
    }
    EXPECT_EQ(f.field->text(), u"x");
    // The bound covers only what the last import needs, with a little room, and does not depend on
    // the number of passes.
    EXPECT_LE(f.field->charFormatCount(), 3u);
    EXPECT_TRUE(f.field->formatIndicesStable());
}

TEST(HtmlImport, DeeplyNestedTagsDoNotRecurse) {
    Field f(8);
    std::string html;
    // 40000 open tags are enough to exhaust the stack of an importer that called itself for each
    // level. The size climbs by a point a level from 12 and reaches the cap of 127 after 115
    // levels.
    for (int i = 0; i < 20000; ++i) html += "<font size=\"+1\"><b>";
    html += "x";
    for (int i = 0; i < 20000; ++i) html += "</b></font>";
    html += "y";
    ASSERT_TRUE(f.html(html));
    EXPECT_EQ(f.field->text(), u"xy");
    EXPECT_EQ(f.pointsAt(0), 127);
    // Closing must bring back the saved format, not undo the step: taking a point off at each of
    // 20000 levels, starting from the capped 127, would not end at 12.
    EXPECT_EQ(f.pointsAt(1), 12) << "every closing tag restored the formats";
}

TEST(HtmlImport, ImagesLeaveADescribedPlaceholderUnlessTheSandboxRefusesThem) {
    // One img tag and what it must leave. An empty descriptor means that no placeholder and no
    // image are expected.
    struct Case {
        int version;
        int32_t sandbox;
        std::string html;
        std::u16string text;
        std::u16string descriptor;
        bool loadAsUrl;
    };
    using coreplayer::SecurityContext;
    // The descriptor is written anew in a fixed order with upper case names, whatever the order
    // and case in the source. In the second row a vspace that is no number becomes 8, and "Dot",
    // having no file suffix, is a symbol and not a URL. The last rows leave nothing: two sandbox
    // types, version 6, and a tag without src.
    const Case cases[] = {
        {8, SecurityContext::kRemote, "a<img src=\"pic.jpg\" width=\"10\" height=\"10\">b", u"a b",
         u"<IMG SRC=\"pic.jpg\" WIDTH=\"10\" HEIGHT=\"10\">", true},
        {8, SecurityContext::kRemote,
         "<img hspace=\"3\" checkPolicyFile=\"TRUE\" align=\"Right\" id=\"pic\" alt=\"A\" src=\"Dot\" "
         "vspace=\"x\">",
         u" ",
         u"<IMG SRC=\"Dot\" ALT=\"A\" ID=\"pic\" ALIGN=\"left\" VSPACE=\"8\" HSPACE=\"3\" "
         u"CHECKPOLICYFILE=\"true\">",
         false},
        {8, SecurityContext::kApplication, "a<img src=\"pic.jpg\">b", u"ab", u"", false},
        {8, SecurityContext::kRuntime, "a<img src=\"pic.jpg\">b", u"ab", u"", false},
        {6, SecurityContext::kRemote, "a<img src=\"pic.jpg\">b", u"ab", u"", false},
        {8, SecurityContext::kRemote, "a<img width=\"4\">b", u"ab", u"", false},
    };
    for (const Case& c : cases) {
        Field f(c.version);
        SecurityContext context;
        context.sandboxType = c.sandbox;
        // In place before the import, since that is when the sandbox type decides whether a tag
        // leaves a placeholder.
        f.movie.securityContext = &context;
        f.html(c.html);
        EXPECT_EQ(f.field->text(), c.text) << c.html;
        ASSERT_EQ(f.field->imageTags().size(), c.descriptor.empty() ? 0u : 1u) << c.html;
        if (c.descriptor.empty()) continue;
        const ImageTag& image = *f.field->imageTags()[0];
        const int64_t at = image.charIndex;
        EXPECT_EQ(f.field->getCharAt(at)->code, u' ');
        // The placeholder is a space of 2 points, stored as -40 twips.
        EXPECT_EQ(f.charAt(at).size, -40);
        // The descriptor travels in the character format of the placeholder's cell, which is where
        // an export finds it again.
        EXPECT_EQ(f.charAt(at).extra, c.descriptor);
        EXPECT_EQ(image.loadAsUrl != 0, c.loadAsUrl) << c.html;
        f.movie.securityContext = nullptr;
    }
}

TEST(HtmlImport, ImagesRefuseEverySymbolTheHooksDoNotMake) {
    // The placeholder of a named symbol stays empty unless the hooks made the symbol; in
    // this legacy movie only a src with a file suffix goes to the file load, which
    // changes nothing here.
    struct Hooks : RichEditHooks {
        // Answers as a host would that makes only symbols the field can resolve, and notes each
        // name so the test can see which sources were offered here.
        bool createSymbolImage(RichEdit& field, ImageTag& image) override {
            asked.push_back(image.src);
            return field.imageSymbol(image.src) != nullptr;
        }
        void loadImageUrl(RichEdit&, ImageTag& image) override { loads.push_back(image.src); }
        std::vector<std::string> asked, loads;
    };
    // Built by hand, since Field would bring CapHooks, which claims to make every symbol. The
    // hooks are declared before the field so that they outlive it.
    coreplayer::CorePlayer player;
    coreplayer::ScriptPlayer& movie = *coreplayer::ScriptPlayer::create(&player);
    movie.swfVersion = 8;
    coreplayer::SCharacter* shape = movie.createCharacter(1);
    shape->type = coreplayer::CharacterType::Shape;
    coreplayer::SCharacter* button = movie.createCharacter(2);
    button->type = coreplayer::CharacterType::Button;
    // Both characters are exported under a name, but only the shape may serve as an image; the
    // button must be refused although its name is found.
    movie.exportTable["dot"] = shape;
    movie.exportTable["press"] = button;
    Hooks hooks;
    EditTextRecord record;
    record.flags = kHtml | kMultiline;
    RichEdit field(&movie, record, &hooks);
    field.setText(
        "<img src=\"dot\"><img src=\"press\"><img src=\"vantor.display.Loader\"><img src=\"dot.png\">", true);
    // The flow of the import loads each image once.
    ASSERT_EQ(field.imageTags().size(), 4u);
    // "dot.png" is missing here because its suffix sends it to loadImageUrl; the other three go
    // only to createSymbolImage.
    EXPECT_EQ(hooks.asked, (std::vector<std::string>{"dot", "press", "vantor.display.Loader"}));
    EXPECT_EQ(hooks.loads, std::vector<std::string>{"dot.png"});
    EXPECT_FALSE(field.imageTags()[1]->loadAsUrl);
    const ImageSource expected[] = {ImageSource::Symbol, ImageSource::None, ImageSource::None,
                                    ImageSource::Url};
    // Asks for each image again to see its outcome. This comes after the recorded lists were
    // compared, because a further load may add to them.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(field.loadImage(*field.imageTags()[i]), expected[i]) << i;
}

TEST(HtmlImport, DeletingAPlaceholderDropsItsImageAndMovesLaterOnes) {
    Field f(8);
    f.html("a<img src=\"x.png\">b<img src=\"y.png\">c");
    ASSERT_EQ(f.field->imageTags().size(), 2u);
    // The cells are a, placeholder, b, placeholder, c, so the second image sits at 3.
    EXPECT_EQ(f.field->imageTags()[1]->charIndex, 3);
    // Removes "a" and the first placeholder. The remaining image moves from 3 to 1, by the two
    // cells taken out before it.
    f.field->deleteRange(0, 2);
    ASSERT_EQ(f.field->imageTags().size(), 1u);
    EXPECT_EQ(f.field->imageTags()[0]->src, "y.png");
    EXPECT_EQ(f.field->imageTags()[0]->charIndex, 1);
}

TEST(HtmlExport, WritesEachEdgeCaseInItsExactForm) {
    // The opening tag for the default format. The outermost FONT spells out every attribute, while
    // a nested one names only what differs from the font around it, as in SIZE="16" alone.
    const std::string F =
        "<FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">";
    const std::string P = "<P ALIGN=\"LEFT\">";
    struct Case {
        const char* label;
        int version;
        std::string html;
        // Cell range passed to exportHtml. An end of 99 lies past every text here and is cut to
        // its length, so it means the whole text.
        int64_t from, to;
        std::string expected;
    };
    // The two rows on returning to an outer format differ by version. At 8, going from 18 back to
    // 14 closes both inner fonts before "d". At 7, four fonts are open at "d" and only two close
    // before "e", the other two after it. A lone surrogate is written as U+FFFD, and below version
    // 6 a two-byte code goes out high byte first, 4E then 2D.
    const Case cases[] = {
        {"one plain paragraph below 8", 7, "ab", 0, 99, P + F + "ab</FONT></P>"},
        {"an empty range", 8, "ab", 1, 1, ""},
        {"a range ending inside a paragraph closes everything", 8,
         "<textformat leftmargin=\"5\"><b><a href=\"u\">abc</a></b></textformat>", 0, 2,
         "<TEXTFORMAT LEFTMARGIN=\"5\">" + P + F +
             "<A HREF=\"u\" TARGET=\"\"><B>ab</B></A></FONT></P></TEXTFORMAT>"},
        {"each paragraph gets its own text format", 8,
         "<textformat indent=\"3\" tabstops=\"4,8\"><p>a</p><p>b</p></textformat>", 0, 99,
         "<TEXTFORMAT INDENT=\"3\" TABSTOPS=\"4,8\">" + P + F +
             "a</FONT></P></TEXTFORMAT><TEXTFORMAT INDENT=\"3\" TABSTOPS=\"4,8\">" + P + F +
             "b</FONT></P></TEXTFORMAT>"},
        {"list items from 6", 6, "<li>a</li>", 0, 99, "<LI>" + F + "a</FONT></LI>"},
        {"below 6 neither text formats nor list items", 5, "<textformat indent=\"3\"><li>a</li></textformat>",
         0, 99, P + F + "a</FONT></P>"},
        {"a return to an outer format closes the fonts above it", 8,
         "<font size=\"14\">a<font size=\"16\">b<font size=\"18\">c</font></font></font><font "
         "size=\"14\">d</font>",
         0, 99,
         P + "<FONT FACE=\"Times New Roman\" SIZE=\"14\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
             "KERNING=\"0\">a<FONT SIZE=\"16\">b"
             "<FONT SIZE=\"18\">c</FONT></FONT>d</FONT></P>"},
        {"below 8 a return closes half the fonts above it", 7,
         "a<font size=\"14\">b<font size=\"16\">c<font size=\"18\">d</font></font></font>e", 0, 99,
         P + F +
             "a<FONT SIZE=\"14\">b<FONT SIZE=\"16\">c<FONT SIZE=\"18\">d</FONT></FONT>e</FONT></FONT></P>"},
        {"style changes alone write no font", 8, "a<b>b</b><i>c</i>", 0, 99,
         P + F + "a<B>b</B><I>c</I></FONT></P>"},
        {"escapes", 8, "&lt;&gt;&amp;&quot;&apos;&nbsp;", 0, 99,
         P + F + "&lt;&gt;&amp;&quot;&apos;&nbsp;</FONT></P>"},
        {"supplementary characters and lone surrogates", 8, "\xF0\x9F\x98\x80&#xD800;x", 0, 99,
         P + F + "\xF0\x9F\x98\x80\xEF\xBF\xBDx</FONT></P>"},
        {"half a pair at the range's end", 8, "\xF0\x9F\x98\x80", 0, 1, P + F + "\xEF\xBF\xBD</FONT></P>"},
        {"two-byte codes below 6", 5, "&#x4E2D;", 0, 99, P + F + "\x4E\x2D</FONT></P>"},
        {"image descriptors after the link from 8", 8, "<a href=\"u\"><img src=\"i.png\" width=\"2\"></a>", 0,
         99,
         P + "<FONT FACE=\"Times New Roman\" SIZE=\"2\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">"
             "<A HREF=\"u\" TARGET=\"\"><IMG SRC=\"i.png\" WIDTH=\"2\"> </A></FONT></P>"},
        {"image descriptors before the link below 8", 7, "<a href=\"u\"><img src=\"i.png\"></a>", 0, 99,
         P + "<FONT FACE=\"Times New Roman\" SIZE=\"2\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">"
             "<IMG SRC=\"i.png\"><A HREF=\"u\" TARGET=\"\"> </A></FONT></P>"},
        {"alignment, colour and spacing", 8,
         "<p align=\"justify\"><font color=\"#0a0B0c\" letterspacing=\"-0.5\">x</font></p>", 0, 99,
         "<P ALIGN=\"JUSTIFY\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#0A0B0C\" "
         "LETTERSPACING=\"-0.5\" KERNING=\"0\">x</FONT></P>"},
    };
    for (const Case& c : cases) {
        Field f(c.version);
        f.html(c.html);
        // Compared as whole strings, so the order of attributes and of closing tags counts too.
        EXPECT_EQ(f.field->exportHtml(c.from, c.to), c.expected) << c.label;
    }
}

TEST(HtmlExport, TheHtmlTextOfAFieldFollowsItsKind) {
    Field html(8);
    html.html("<b>x</b>");
    EXPECT_EQ(html.field->getHtmlText(), html.field->exportHtml(0, html.field->textLength));
    // Without kHtml the field's HTML text is just its plain text, unescaped and with carriage
    // returns.
    Field plain(8, kMultiline);
    plain.field->setText("a\rb", false);
    EXPECT_EQ(plain.field->getHtmlText(), std::optional<std::string>("a\rb"));
    // The string given back is the full export, not the "<b>x</b>" first set, so sameness is
    // judged against the field's current HTML.
    EXPECT_FALSE(html.html(*html.field->getHtmlText())) << "the same HTML again changes nothing";
}

TEST(CssScanner, ReadsRulesSelectorsAndDeclarations) {
    for (const htmlsamples::CssSample& c : htmlsamples::cssSamples()) {
        // An empty optional means the sheet was rejected as a whole, which differs from a sheet
        // with no rules. Samples that must be rejected carry no rules.
        const std::optional<CssStyles> parsed = CssScanner::parseCss(c.css);
        ASSERT_EQ(parsed.has_value(), c.rules.has_value()) << std::string(c.css.begin(), c.css.end());
        if (!parsed) continue;
        htmlsamples::CssRules got;
        // Copied into the samples' own type so that one comparison covers selectors and properties
        // together.
        for (const CssStyle& style : *parsed) got.push_back({style.selector, style.properties});
        EXPECT_EQ(got, *c.rules) << std::string(c.css.begin(), c.css.end());
    }
}

TEST(CssScanner, ReadsFontFamiliesAndColours) {
    // Generic names are matched in any case and replaced: sans-serif by _sans, mono by
    // _typewriter. Spaces before a name are dropped and those after it kept. Text after a closing
    // quote ends the list, so the first row of that kind yields nothing and the second keeps only
    // "a". Empty entries are skipped.
    const std::pair<std::u16string, std::optional<std::u16string>> families[] = {
        {u"Georgia, serif, \"Sans-Serif\"", u"Georgia,_serif,_sans"},
        {u"MONO,  Courier New ", u"_typewriter,Courier New "},
        {u"\"a\" x, b", std::nullopt},
        {u"a, \"b\" x, c", u"a"},
        {u",, ,", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& [value, expected] : families) EXPECT_EQ(CssScanner::parseFontFamily(value), expected);
    // Takes a # and one to six hex digits, with trailing white space allowed. Short forms are not
    // widened: "#fff" is 0xFFF, not white. Whatever does not parse gives 0, the same value as
    // black.
    const std::pair<std::u16string, uint32_t> colours[] = {
        {u"#ff0000", 0xFF0000},
        {u"#FF0000  ", 0xFF0000},
        {u"#fff", 0xFFF},
        {u"red", 0},
        {u"#ff00001", 0},
        {u"#12 3", 0},
        {u"#", 0},
        {u"#aBc\t", 0xABC},
    };
    for (const auto& [value, expected] : colours) EXPECT_EQ(CssScanner::parseColor(value), expected);
}

// Adds a style sheet to a version 8 field. The sheet's constructor needs the script core of the
// field's player, so field must be declared before sheet.
class HtmlStyleSheet : public ::testing::Test {
protected:
    HtmlStyleSheet() : sheet(field.player.ensureAvmCore()) {}
    Field field{8};
    TestSheet sheet;
};

TEST_F(HtmlStyleSheet, StylesMapToCharacterAndParagraphFormats) {
    // The style function fills a record for the class, and the check reads the formats of the
    // single cell imported under it.
    struct Case {
        const char* label;
        std::function<void(storage::TextFormatRecord&)> style;
        std::function<void(const ECharFormat&, const EParaFormat&)> check;
    };
    using namespace storage;
    const Case cases[] = {
        {"size in points, limited",
         [](TextFormatRecord& r) {
             // A record's value counts only if its bit is set in setMask. 300 points are limited
             // to 127, stored as -127 * 20 = -2540.
             r.size = 300;
             r.setMask |= kSizeSet;
         },
         [](const ECharFormat& c, const EParaFormat&) { EXPECT_EQ(c.size, -2540); }},
        {"size at least a point",
         [](TextFormatRecord& r) {
             r.size = -4;
             r.setMask |= kSizeSet;
         },
         [](const ECharFormat& c, const EParaFormat&) { EXPECT_EQ(c.size, -20); }},
        {"bold and underline set, italic cleared",
         [](TextFormatRecord& r) {
             r.bold = 1;
             r.underline = 1;
             // Zero with its bit set means "turn off", unlike a value whose bit is missing, which
             // leaves the format alone.
             r.italic = 0;
             r.setMask |= kBoldSet | kUnderlineSet | kItalicSet;
         },
         [](const ECharFormat& c, const EParaFormat&) {
             EXPECT_EQ(c.flags & 0xB, uint32_t(kBold | kUnderline));
         }},
        {"colour is opaque",
         [](TextFormatRecord& r) {
             r.color = 0x123456;
             r.setMask |= kColorSet;
         },
         [](const ECharFormat& c, const EParaFormat&) { EXPECT_EQ(c.color, 0xFF123456u); }},
        {"letter spacing and kerning",
         [](TextFormatRecord& r) {
             // 1.25 pixels times 20 gives the 25 twips expected below.
             r.letterSpacing = 1.25;
             r.kerning = 1;
             r.setMask |= kLetterSpacingSet | kKerningSet;
         },
         [](const ECharFormat& c, const EParaFormat&) {
             EXPECT_EQ(c.letterSpacing, 25);
             EXPECT_TRUE(c.flags & kKerning);
         }},
        {"paragraph settings in pixels",
         [](TextFormatRecord& r) {
             // Each length is in whole pixels and is stored times 20, sign included: -5 becomes
             // -100.
             r.align = TextAlign::Justify;
             r.leftMargin = 3;
             r.rightMargin = 4;
             r.indent = -5;
             r.leading = 6;
             r.blockIndent = 7;
             r.bullet = 1;
             r.setMask |= kAlignSet | kLeftMarginSet | kRightMarginSet | kIndentSet | kLeadingSet |
                          kBlockIndentSet | kBulletSet;
         },
         [](const ECharFormat&, const EParaFormat& p) {
             EXPECT_EQ(p.align, TextAlign::Justify);
             EXPECT_EQ(p.leftMargin, 60);
             EXPECT_EQ(p.rightMargin, 80);
             EXPECT_EQ(p.indent, -100);
             EXPECT_EQ(p.leading, 120);
             EXPECT_EQ(p.blockIndent, 140);
             EXPECT_EQ(p.bullet, 1);
         }},
        {"tab stops copied",
         [](TextFormatRecord& r) {
             const int32_t stops[] = {5, 50};
             // The stops are copied as they stand, without the factor of 20 that the margins get,
             // so 50 stays 50.
             r.setTabStops(stops, 2);
         },
         [](const ECharFormat&, const EParaFormat& p) {
             ASSERT_EQ(p.tabCount, 2);
             EXPECT_EQ(p.tabStops[1], 50);
         }},
        {"nothing set changes nothing", [](TextFormatRecord&) {},
         [](const ECharFormat& c, const EParaFormat& p) {
             EXPECT_EQ(c.size, -240);
             EXPECT_EQ(c.flags & 0xB, 0u);
             EXPECT_TRUE(p.isPlain());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new sheet for each case keeps one case's style from reaching the next; only the script
        // core is shared.
        TestSheet local(sheet.core);
        c.style(local.style(".s"));
        Field f(8);
        f.field->setStyleSheet(&local);
        // The style was filed under ".s" and the tag asks for "S", so this also shows that class
        // names match in any case.
        f.html("<span class=\"S\">x</span>");
        ASSERT_EQ(f.field->text(), u"x");
        c.check(f.charAt(0), f.paraAt(0));
        f.field->setStyleSheet(nullptr);
    }
}

TEST_F(HtmlStyleSheet, DisplayOfStylesHidesAndBreaks) {
    // None drops an element with everything inside it, nested tags included, and a hidden
    // paragraph leaves no break behind. Block ends the element with a line break, while Inline and
    // tags without a style let their text run on.
    sheet.style(".hidden").display = storage::TextDisplay::None;
    sheet.style("title").display = storage::TextDisplay::Block;
    sheet.style("em").display = storage::TextDisplay::Inline;
    sheet.style("em").bold = 1;
    sheet.style("em").setMask |= storage::kBoldSet;
    sheet.style(".gone").display = storage::TextDisplay::None;
    const std::pair<std::string, std::u16string> cases[] = {
        {"a<span class=\"hidden\">b<b>c</b>d</span>e", u"ace"},
        {"<p class=\"gone\">x</p>y", u"y"},
        {"<title>T</title>body", u"T\nbody"},
        {"<em>a</em>b", u"ab"},
        {"<unknown>a</unknown>b", u"ab"},
    };
    field.field->setStyleSheet(&sheet);
    for (const auto& [html, text] : cases) {
        field.html(html);
        EXPECT_EQ(field.field->text(), text) << html;
    }
    // A style with a display value must still apply its other settings, and they must end with the
    // tag.
    field.html("<em>a</em>b");
    EXPECT_TRUE(field.charAt(0).flags & kBold);
    EXPECT_FALSE(field.charAt(1).flags & kBold);
}

TEST_F(HtmlStyleSheet, AttachingReimportsTheTextKeepsTheSourceAndMakesTheFieldReadOnly) {
    Field plain(8, kMultiline);
    plain.field->setText("a<b", false);
    EXPECT_FALSE(plain.field->isReadOnly());
    // Attaching exports the current text as HTML and imports it under the sheet, so even a field
    // without kHtml then holds a paragraph with a final line feed.
    plain.field->setStyleSheet(&sheet);
    EXPECT_TRUE(plain.field->isReadOnly());
    EXPECT_EQ(plain.field->text(), u"a<b\n") << "the text went out as HTML and came back as one paragraph";
    const std::optional<std::string> source = plain.field->getHtmlText();
    ASSERT_TRUE(source);
    // A search from the end limited to position 0 finds only a match at the start, so this tests
    // the prefix.
    EXPECT_EQ(source->rfind("<P ALIGN=\"LEFT\"><FONT ", 0), 0u) << *source;
    EXPECT_NE(source->find(">a&lt;b</FONT></P>"), std::string::npos) << *source;

    sheet.style("p").size = 30;
    sheet.style("p").setMask |= storage::kSizeSet;
    EXPECT_TRUE(plain.field->setText("<p>y</p>", false)) << "plain text is read as HTML too";
    // While a sheet is attached the field hands back the HTML as it was set, not an export of the
    // styled result.
    EXPECT_EQ(plain.field->getHtmlText(), std::optional<std::string>("<p>y</p>"));
    EXPECT_EQ(plain.pointsAt(0), 30);
    // Changing a style does not touch text already imported; the new size shows only after
    // reapplyStyleSheet.
    sheet.style("p").size = 40;
    plain.field->reapplyStyleSheet();
    EXPECT_EQ(plain.pointsAt(0), 40) << "the source was imported again";
    EXPECT_EQ(plain.field->getHtmlText(), std::optional<std::string>("<p>y</p>"));
    // Nothing is imported on detaching, so the size of 40 that came from the sheet stays in the
    // cells.
    plain.field->setStyleSheet(nullptr);
    EXPECT_FALSE(plain.field->isReadOnly());
    EXPECT_EQ(plain.field->text(), u"y\n") << "detaching keeps the text and its formats";
    EXPECT_EQ(plain.pointsAt(0), 40);
}

// A pointer move skips the walk for link styles while no field holds a sheet: a field
// counts once while it holds one, whichever it is given, until it lets go or goes.
TEST_F(HtmlStyleSheet, FieldsHoldingASheetAreCountedUntilTheyLetGoOrGo) {
    // The counter belongs to the class and spans all fields, so the test measures changes from
    // this value and does not assume zero.
    const uint32_t before = RichEdit::fieldsWithStyleSheet();
    TestSheet other(field.player.ensureAvmCore());
    field.field->setStyleSheet(&sheet);
    field.field->setStyleSheet(&other);
    EXPECT_EQ(RichEdit::fieldsWithStyleSheet(), before + 1) << "a second sheet counts no more";
    auto second = std::make_unique<RichEdit>(&field.movie, EditTextRecord{}, &field.hooks);
    second->setStyleSheet(&sheet);
    EXPECT_EQ(RichEdit::fieldsWithStyleSheet(), before + 2);
    // Destroying a field that still holds a sheet must lower the count, or it would never return
    // to its start.
    second.reset();
    EXPECT_EQ(RichEdit::fieldsWithStyleSheet(), before + 1) << "a field that goes holding one";
    field.field->setStyleSheet(nullptr);
    field.field->setStyleSheet(nullptr);
    EXPECT_EQ(RichEdit::fieldsWithStyleSheet(), before) << "letting go twice counts once";
}

TEST_F(HtmlStyleSheet, LinksTakeTheLinkStyleOrTheirClass) {
    // Applied to links that name no class. The second link's class takes its place and does not
    // add to it, so that cell is bold but not underlined.
    sheet.style("a:link").underline = 1;
    sheet.style("a:link").setMask |= storage::kUnderlineSet;
    sheet.style(".plain").bold = 1;
    sheet.style(".plain").setMask |= storage::kBoldSet;
    field.field->setStyleSheet(&sheet);
    field.html("<a href=\"u\">a</a><a class=\"plain\" href=\"v\">b</a>");
    EXPECT_EQ(field.charAt(0).flags & (kUnderline | kBold), uint32_t(kUnderline));
    EXPECT_EQ(field.charAt(1).flags & (kUnderline | kBold), uint32_t(kBold));
}

}  // namespace
