// TextField over a player whose root movie places one edit text of an embedded grid
// font: fields made by script and the placed one, property round trips and clamps, the
// argument errors, the text, format and line natives, and a style sheet making the field
// read-only. The grid font has round advances at one em (1024 twips): a lowercase letter
// is 100 twips (5 pixels), a space 50; ascent 800 and descent 200 twips.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/display/DisplayObject.h"
#include "api/text/StyleSheetObject.h"
#include "api/text/TextFieldObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "player/script/PlayerCodeContext.h"
#include "player/view/View.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/GridWriterFont.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/display/MemoryDisplayContext.h"
#include "text/classic/RichEdit.h"
#include "text/classic/maravex/CSMTable.h"
#include "tools/swf/MovieWriter.h"
#include "vm/builtins/objects/ArrayObject.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;
using coreplayer::SObject;

// Character ids share one dictionary within a movie, so the font and the edit text need different
// numbers. The edit text names its font by this id.
constexpr uint16_t kFieldGridFont = 2;
constexpr uint16_t kPlacedField = 10;
// The text height in twips, one whole em, so the font's advances apply unscaled: a 100-twip letter
// advance is 100 / 20 = 5 pixels.
constexpr uint16_t kFieldEm = 1024;

// Builds a one-frame movie in memory from a font, an edit text using it, and a placement of that
// text. Tests that measure layout depend on these values, so a change of bounds, font height or
// initial text shifts their expected pixels.
std::vector<uint8_t> fieldMovie() {
    sw::EditText text;
    text.id = kPlacedField;
    // In twips, ordered xmin, xmax, ymin, ymax: 4000 / 20 gives a box of 200 x 200 pixels.
    text.bounds = {0, 4000, 0, 4000};
    // kReadOnly is left out, which is why the placed field reads back as type "input", while a
    // field made by script starts as "dynamic".
    text.flags = textclassic::kEmbeddedFonts | textclassic::kMultiline | textclassic::kWordWrap;
    text.font = {{kFieldGridFont, kFieldEm}};
    text.initialText = "placed";
    sw::PlaceObject place;
    place.characterId = kPlacedField;
    // placedField() looks the node up at this depth, so the two numbers have to change together.
    place.depth = 1;
    place.name = "score";
    sw::MovieDescription movie;
    movie.version = 16;
    movie.frameSize = sw::Rect{0, 8000, 0, 8000};
    // Tag order matters: the font comes before the text that refers to it, and the text before the
    // tag that places it.
    movie.frames.push_back(sw::Frame{
        std::nullopt, {sw::Tag{gridWriterFont(kFieldGridFont, false)}, sw::Tag{text}, sw::Tag{place}}});
    return sw::writeMovie(movie);
}

// A player whose window view a test may give, so that its display list is the active
// window's.
class WindowPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    // Gives null until a test assigns a window, so tests that don't touch it run with a player
    // that has no window view.
    coreplayer::View* getWindowView() override { return window; }
    coreplayer::View* window = nullptr;
};

// Fixture whose helpers return script values as atoms. Objects that must outlive the statement
// making them go through keep(), while a test about object lifetime leaves that out on purpose.
class TextFieldTest : public PlayerStageWorld<WindowPlayer> {
protected:
    // The movie is loaded for each test, including those that only make fields by script: the font
    // compatibility test looks for the movie's embedded font, and the renderer test reads the root
    // movie's table.
    void beforeStage() override { loadRootMovie(*this, *player, fieldMovie()); }
    Atom textClass(const char* name) { return definition(name, "vantor.text"); }
    Atom newField() { return keep(construct(textClass("TextField"))); }
    // The field the timeline placed, with the script object the player constructs for
    // it (a movie without a script block gets its toplevel here).
    Atom placedField() {
        // Each lookup may come up empty, and the result is then the null atom rather than a crash.
        // Callers assert on that before they use the field.
        SObject* root = movieRootOf(player->displayList);
        SObject* node = root ? root->childAtDepth(1) : nullptr;
        if (!node) return kNullObjectAtom;
        // Called for its effect, with the result dropped: the movie has no script of its own, and
        // the script object made in the next step needs a toplevel to belong to.
        playerCore()->playerToplevelForMovie(player->rootMovie);
        DisplayObject* made = playerCore()->constructTimelineObject(node, false);
        return made ? keep(made->toAtom()) : kNullObjectAtom;
    }
    // The cast is unchecked, so the atom must hold a TextField. The pointer returned is the edit
    // object behind the script object, which lets a test compare script properties with the flags
    // and bounds they write.
    static textclassic::RichEdit* fieldOf(Atom object) {
        return static_cast<TextFieldObject*>(atomObject(object))->field();
    }
    Atom integer(int32_t value) { return intToAtom(value); }
    // Turns a property into text so that numbers, booleans and strings can share one table of
    // expected values: true becomes "true" and 100 becomes "100". Null is caught first and spelled
    // "null", so a property holding the string "null" would look the same.
    std::string read(Atom object, const char* property) {
        const Atom value = get(object, property);
        return isNullAtom(value) ? "null" : textOf(value);
    }
    // Runs the body and gives the id of the error it raised, so a table can pair a call with a
    // number.
    int32_t errorOf(const std::function<void()>& body) { return raised(body).errorId; }
};

TEST_F(TextFieldTest, ANewFieldIsADynamicHundredPixelBoxWithOneEmptyLine) {
    const Atom field = newField();
    // The display node is reached through the script object, as this field was never placed by a
    // timeline and can't be found at a depth.
    SObject* node = static_cast<DisplayObject*>(atomObject(field))->sobject();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->character->id, coreplayer::CharacterId::ScriptTextField);
    EXPECT_EQ(node->character->type, coreplayer::CharacterType::EditText);
    // Line and scroll positions count from 1 in script, and an empty text still has one line,
    // hence "1" for the line count and the three vertical scroll values beside a length of "0".
    const std::pair<const char*, const char*> expected[] = {
        {"type", "dynamic"},     {"width", "100"},       {"height", "100"},
        {"selectable", "true"},  {"text", ""},           {"numLines", "1"},
        {"scrollV", "1"},        {"maxScrollV", "1"},    {"bottomScrollV", "1"},
        {"length", "0"},         {"autoSize", "none"},   {"antiAliasType", "normal"},
        {"gridFitType", "none"}, {"restrict", "null"},   {"needsSoftKeyboard", "false"},
        {"tabEnabled", "false"}, {"styleSheet", "null"}, {"mouseWheelEnabled", "false"},
    };
    for (const auto& [property, value] : expected) EXPECT_EQ(read(field, property), value) << property;
    // The HTML flag is set although no HTML was assigned. The placed field is held to the same
    // rule in its own test.
    EXPECT_TRUE(fieldOf(field)->has(textclassic::kHtml));
}

// Covers three kinds of setter: those that store the value, those that limit it to a range, and
// those that map an unknown word to a default instead of raising an error.
TEST_F(TextFieldTest, PropertiesReadBackAsStoredLimitedOrMapped) {
    struct Case {
        const char* property;
        // A function rather than an atom, so the value is made when its case runs, not while the
        // table is being built.
        std::function<Atom()> value;
        const char* reads;
    };
    // Thickness is limited to 200 at the top and sharpness to -400 at the bottom. Colours lose
    // their top byte: 0x80FF0000 becomes 0xFF0000, which is 16711680, and 0xFF00FF00 becomes
    // 0x00FF00, which is 65280. Words are matched by exact case, so "Pixel" falls back to "none"
    // and "ADVANCED" to "normal". A true written to mouseWheelEnabled still reads false.
    const Case cases[] = {
        {"thickness", [&] { return number(500); }, "200"},
        {"thickness", [&] { return number(-12.5); }, "-12.5"},
        {"sharpness", [&] { return number(-1000); }, "-400"},
        {"backgroundColor", [&] { return number(0x80FF0000); }, "16711680"},
        {"borderColor", [&] { return number(0x123456); }, "1193046"},
        {"textColor", [&] { return number(0xFF00FF00); }, "65280"},
        {"gridFitType", [&] { return text("subpixel"); }, "subpixel"},
        {"gridFitType", [&] { return text("Pixel"); }, "none"},
        {"antiAliasType", [&] { return text("advanced"); }, "advanced"},
        {"antiAliasType", [&] { return text("ADVANCED"); }, "normal"},
        {"autoSize", [&] { return text("center"); }, "center"},
        {"autoSize", [&] { return text("none"); }, "none"},
        {"type", [&] { return text("input"); }, "input"},
        {"selectable", [] { return kFalseAtom; }, "false"},
        {"border", [] { return kTrueAtom; }, "true"},
        {"background", [] { return kTrueAtom; }, "true"},
        {"multiline", [] { return kTrueAtom; }, "true"},
        {"wordWrap", [] { return kTrueAtom; }, "true"},
        {"displayAsPassword", [] { return kTrueAtom; }, "true"},
        {"embedFonts", [] { return kTrueAtom; }, "true"},
        {"condenseWhite", [] { return kTrueAtom; }, "true"},
        {"useRichTextClipboard", [] { return kTrueAtom; }, "true"},
        {"alwaysShowSelection", [] { return kTrueAtom; }, "true"},
        {"mouseWheelEnabled", [] { return kTrueAtom; }, "false"},
        {"maxChars", [&] { return integer(7); }, "7"},
        {"restrict", [&] { return text("a-z"); }, "a-z"},
        {"restrict", [] { return kNullObjectAtom; }, "null"},
    };
    for (const Case& c : cases) {
        // A new field per case keeps an earlier value from passing for a later one, for example
        // when "none" is expected after "advanced" or "center" was set.
        const Atom field = newField();
        set(field, c.property, c.value());
        EXPECT_EQ(read(field, c.property), c.reads) << c.property;
    }
}

// The edit object is fetched once and checked after each script write, which shows that the
// setters act on that same object and not on a copy.
TEST_F(TextFieldTest, FlagPropertiesWriteTheFieldsEditFlags) {
    const Atom field = newField();
    textclassic::RichEdit* edit = fieldOf(field);
    set(field, "type", text("input"));
    // Type "input" is the absence of the read-only flag, so setting the type clears a bit instead
    // of storing a word.
    EXPECT_FALSE(edit->has(textclassic::kReadOnly));
    EXPECT_EQ(get(field, "needsSoftKeyboard"), kTrueAtom);
    EXPECT_EQ(get(field, "tabEnabled"), kTrueAtom) << "input fields take the tab focus";
    set(field, "selectable", kFalseAtom);
    // The script property and the flag have opposite senses: selectable false sets the bit.
    EXPECT_TRUE(edit->has(textclassic::kNotSelectable));
    set(field, "border", kTrueAtom);
    EXPECT_TRUE(edit->has(textclassic::kBorder));
    set(field, "backgroundColor", number(0x80FF0000));
    // The alpha byte 0x80 is replaced by 0xFF in storage, while the getter drops the byte
    // altogether and reads 16711680 for the same input.
    EXPECT_EQ(edit->backgroundColor, 0xFFFF0000u) << "stored opaque";
    set(field, "scrollH", integer(10));
    // The flag records that script has set the horizontal scroll, apart from the position itself.
    EXPECT_TRUE(edit->has(textclassic::kScriptScrollH));
}

// Switching embedded fonts off asks the display list the field is on for a text rescan
// (the device text its renderers keep is drawn again); switching them on, or a field on
// no display list, asks nothing.
TEST_F(TextFieldTest, EmbeddedFontsSwitchedOffRequestATextRescan) {
    // The redraw mark belongs to the list and not to the field, so the steps must run in this
    // order: each check relies on the mark still being unset by the steps before it.
    coreplayer::DisplayList& list = player->displayList;
    const Atom field = newField();
    set(field, "embedFonts", kTrueAtom);
    set(field, "embedFonts", kFalseAtom);
    EXPECT_FALSE(list.deviceTextNeedsRedraw()) << "on no display list";
    // From here on the field is on the player's display list, and the same off switch that had no
    // effect above now has one.
    call(stage, "addChild", {field});
    set(field, "embedFonts", kTrueAtom);
    // Checking after the switch on shows that the mark found at the end comes from the switch off
    // alone.
    EXPECT_FALSE(list.deviceTextNeedsRedraw());
    set(field, "embedFonts", kFalseAtom);
    EXPECT_TRUE(list.deviceTextNeedsRedraw());
}

// Groups the ids by cause: 2007 for a null argument, 2008 for a word the property doesn't accept,
// 2006 for an index or range outside the text or its lines, and 2005 for the run query whose begin
// lies after its end.
TEST_F(TextFieldTest, ArgumentErrorsCarryTheirIdsAndParameterNames) {
    const Atom field = newField();
    set(field, "text", text("abc"));
    // A second field without text, because index 0 is valid in "abc" but not here. Without
    // arguments the same call on an empty field succeeds and gives a format of nulls.
    const Atom empty = newField();
    struct Case {
        const char* what;
        std::function<void()> body;
        int32_t errorId;
    };
    // The cases share the field holding "abc" and its single line, so valid character indices are
    // 0 to 2, range ends go up to 3, and 0 is the one valid line index. A case added here must
    // leave that text in place for those after it.
    const Case cases[] = {
        {"autoSize LEFT", [&] { set(field, "autoSize", text("LEFT")); }, 2008},
        {"autoSize null", [&] { set(field, "autoSize", kNullObjectAtom); }, 2007},
        {"type other", [&] { set(field, "type", text("static")); }, 2008},
        {"type null", [&] { set(field, "type", kNullObjectAtom); }, 2007},
        {"text null", [&] { set(field, "text", kNullObjectAtom); }, 2007},
        {"htmlText null", [&] { set(field, "htmlText", kNullObjectAtom); }, 2007},
        {"antiAliasType null", [&] { set(field, "antiAliasType", kNullObjectAtom); }, 2007},
        {"gridFitType null", [&] { set(field, "gridFitType", kNullObjectAtom); }, 2007},
        {"replaceText null",
         [&] {
             // The range 0..0 would be a plain insertion at the start, so the null text is what
             // raises the error.
             call(field, "replaceText", {integer(0), integer(0), kNullObjectAtom});
         },
         2007},
        {"replaceSelectedText null", [&] { call(field, "replaceSelectedText", {kNullObjectAtom}); }, 2007},
        {"setTextFormat null", [&] { call(field, "setTextFormat", {kNullObjectAtom}); }, 2007},
        {"defaultTextFormat null", [&] { set(field, "defaultTextFormat", kNullObjectAtom); }, 2007},
        {"getImageReference null", [&] { call(field, "getImageReference", {kNullObjectAtom}); }, 2007},
        {"getTextFormat 0 of empty", [&] { call(empty, "getTextFormat", {integer(0)}); }, 2006},
        {"getTextFormat -1, 5",
         [&] {
             // The end given, 5, also lies past the three letters.
             call(field, "getTextFormat", {integer(-1), integer(5)});
         },
         2006},
        {"getTextFormat 3", [&] { call(field, "getTextFormat", {integer(3)}); }, 2006},
        {"getTextFormat 0, 0",
         [&] {
             // An empty range is refused here even though both indices lie in the text, whereas
             // replaceText takes 0..0 as an insertion.
             call(field, "getTextFormat", {integer(0), integer(0)});
         },
         2006},
        {"getTextFormat -2", [&] { call(field, "getTextFormat", {integer(-2)}); }, 2006},
        {"setTextFormat 0, 4",
         [&] {
             // The format itself is valid and new; the end of 4 is one past the largest end that
             // three letters allow.
             call(field, "setTextFormat", {construct(textClass("TextFormat")), integer(0), integer(4)});
         },
         2006},
        {"getTextRuns 5, 2",
         [&] {
             // Begin after end raises 2005 here, not the 2006 of the format calls.
             call(field, "getTextRuns", {integer(5), integer(2)});
         },
         2005},
        {"getLineText 1", [&] { call(field, "getLineText", {integer(1)}); }, 2006},
        {"getLineMetrics -1", [&] { call(field, "getLineMetrics", {integer(-1)}); }, 2006},
        {"getLineOffset 1", [&] { call(field, "getLineOffset", {integer(1)}); }, 2006},
        {"getLineLength 1", [&] { call(field, "getLineLength", {integer(1)}); }, 2006},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.body), c.errorId) << c.what;
}

TEST_F(TextFieldTest, TextReadsLineFeedsAsReturnsAndRawTextKeepsThem) {
    const Atom field = newField();
    set(field, "text", text("a\nb"));
    // The setter is given a line feed and the getter returns a carriage return. The length stays
    // 3, so character indices mean the same in both readings.
    EXPECT_EQ(read(field, "text"), "a\rb");
    // The raw text still holds the line feed, so the change to a return belongs to the text getter
    // rather than to storage.
    EXPECT_EQ(textOf(call(field, "getRawText")), "a\nb");
    EXPECT_EQ(read(field, "length"), "3");
    set(field, "text", text("a\r\nb"));
    EXPECT_EQ(textOf(call(field, "getLineText", {integer(0)})), "a\r") << "a CR LF run reads as one CR";
}

TEST_F(TextFieldTest, HtmlTextImportsFormatsAndReadsBackAsTheExport) {
    const Atom field = newField();
    set(field, "htmlText", text("<b>x</b>y"));
    EXPECT_EQ(read(field, "text"), "xy");
    // The imported tag covers character 0 only, so the two letters are asked for one by one;
    // asking for both together would give null for an unequal property.
    EXPECT_EQ(read(call(field, "getTextFormat", {integer(0)}), "bold"), "true");
    EXPECT_EQ(read(call(field, "getTextFormat", {integer(1)}), "bold"), "false");
    // The export wraps the text in markup of its own, and its tag names are upper case where the
    // input had lower case. The check therefore searches for the inner part instead of comparing
    // the whole string.
    const std::string html = read(field, "htmlText");
    EXPECT_NE(html.find("<B>x</B>y"), std::string::npos) << html;
    // Importing an export must give the same export again. Comparing the two strings catches
    // attributes that are written but not read back, which the plain text would not show.
    const Atom copy = newField();
    set(copy, "htmlText", get(field, "htmlText"));
    EXPECT_EQ(read(copy, "htmlText"), html) << "the export imports back to itself";
}

// Each case starts with the letter at 1..2 selected and replaces some range with "x". The
// selection indices are not shifted with the text: after an insertion at 0 they still read 1 and
// 2, though the letter selected before has moved to 2..3.
TEST_F(TextFieldTest, ReplaceTextKeepsTheSelectionIndicesAsTheyWere) {
    struct Case {
        int32_t begin, end;
        const char* reads;
    };
    // A reversed range (2, 1) and a negative begin (-1, 0) are ignored without an error. An empty
    // range inserts: 0..0 puts "x" in front and 3..3 behind the last letter.
    for (const Case& c : {Case{2, 1, "abc"}, Case{-1, 0, "abc"}, Case{0, 0, "xabc"}, Case{1, 2, "axc"},
                          Case{3, 3, "abcx"}, Case{0, 3, "x"}}) {
        const Atom field = newField();
        set(field, "text", text("abc"));
        call(field, "setSelection", {integer(1), integer(2)});
        call(field, "replaceText", {integer(c.begin), integer(c.end), text("x")});
        EXPECT_EQ(read(field, "text"), c.reads) << c.begin << ".." << c.end;
        EXPECT_EQ(read(field, "selectionBeginIndex"), "1") << c.begin << ".." << c.end;
        // The end index is cut to the new length. Replacing 0..3 leaves "x" with length 1, so the
        // end drops from 2 to 1 and the selection becomes empty; the other cases keep at least
        // three characters and the end stays 2.
        const int32_t length = int32_t(std::string(c.reads).size());
        EXPECT_EQ(read(field, "selectionEndIndex"), std::to_string(std::min(2, length)))
            << c.begin << ".." << c.end << ": kept, within the new text";
    }
}

TEST_F(TextFieldTest, AppendTextAndSelectedTextWorkThroughTheNatives) {
    const Atom field = newField();
    call(field, "appendText", {text("ab")});
    call(field, "appendText", {text("")});
    call(field, "appendText", {text("cd")});
    EXPECT_EQ(read(field, "text"), "abcd");
    // Given backwards: the selected text is still read from the lower to the higher index, "bc",
    // while the second argument is where the caret goes, 1.
    call(field, "setSelection", {integer(3), integer(1)});
    EXPECT_EQ(read(field, "selectedText"), "bc");
    EXPECT_EQ(read(field, "caretIndex"), "1");
    // Replaces characters 1 and 2 of "abcd" and keeps the two outer letters.
    call(field, "replaceSelectedText", {text("-")});
    EXPECT_EQ(read(field, "text"), "a-d");
}

// The placed field is on the window's display list without the focus: a selection set
// there becomes its last selection, which the getters report, and the drawn one stays
// until the field always shows its selection.
TEST_F(TextFieldTest, AnUnfocusedFieldKeepsANewSelectionAsItsLastOne) {
    // The view is made over the player's own display list, then given to both the list and the
    // player. Both links are set before the selection changes, so that the field counts as being
    // in the active window.
    coreplayer::View* view = coreplayer::View::create(player.get(), &player->displayList);
    player->displayList.view = view;
    player->window = view;
    const Atom field = placedField();
    ASSERT_FALSE(isNullAtom(field));
    textclassic::RichEdit* edit = fieldOf(field);
    // The selection is given backwards so that the checks can tell the ordered getters from the
    // caret: begin 1 and end 3, with the caret at 1.
    call(field, "setSelection", {integer(3), integer(1)});
    EXPECT_EQ(read(field, "selectionBeginIndex"), "1");
    EXPECT_EQ(read(field, "selectionEndIndex"), "3");
    EXPECT_EQ(read(field, "caretIndex"), "1");
    // The edit object's own selection is still 0..0, although the getters already answer from the
    // last selection.
    EXPECT_EQ(edit->selectionStart, 0);
    EXPECT_EQ(edit->selectionEnd, 0) << "the drawn selection is unchanged";
    set(field, "alwaysShowSelection", kTrueAtom);
    // The edit object keeps the direction, start 3 and end 1, where the script getters put the
    // lower index first.
    EXPECT_EQ(edit->selectionStart, 3);
    EXPECT_EQ(edit->selectionEnd, 1) << "the last selection shows";
    set(field, "alwaysShowSelection", kFalseAtom);
    // Turning the property off hides the drawn selection again but must not lose the stored one,
    // which the next check reads.
    EXPECT_EQ(edit->selectionEnd, 0);
    EXPECT_EQ(read(field, "selectionEndIndex"), "3") << "kept as the last selection";
}

TEST_F(TextFieldTest, FormatsReadBackPerRangeAndRunsSplitWhereTheyDiffer) {
    const Atom field = newField();
    // With no characters there is nothing to read a format from, and the result is a format whose
    // properties are null rather than an error.
    const Atom empty = keep(call(field, "getTextFormat"));
    for (const char* property : {"bold", "size", "font", "align", "leftMargin", "tabStops"})
        EXPECT_EQ(read(empty, property), "null") << property;

    set(field, "text", text("abc"));
    const Atom bold = keep(construct(textClass("TextFormat")));
    set(bold, "bold", kTrueAtom);
    // The end index is exclusive: 1..2 covers the middle letter alone, which later splits the text
    // into three runs.
    call(field, "setTextFormat", {bold, integer(1), integer(2)});
    EXPECT_EQ(read(call(field, "getTextFormat", {integer(1)}), "bold"), "true");
    EXPECT_EQ(read(call(field, "getTextFormat", {integer(0)}), "bold"), "false");
    // A property has a value only where the whole range agrees. One bold letter out of three makes
    // bold null, while the size and font shared by the three are still given.
    EXPECT_EQ(read(call(field, "getTextFormat"), "bold"), "null") << "unequal over the range";
    EXPECT_EQ(read(call(field, "getTextFormat"), "size"), "12") << "equal over the range";
    EXPECT_EQ(read(call(field, "getTextFormat"), "font"), "Times New Roman");

    // Neighbouring letters with equal formats would share a run. Here the middle letter differs
    // from both sides, so the runs are 0..1, 1..2 and 2..3.
    auto* runs = atomObject(call(field, "getTextRuns"))->asArray();
    ASSERT_EQ(runs->getLength(), 3u);
    const std::pair<int, int> spans[] = {{0, 1}, {1, 2}, {2, 3}};
    for (uint32_t i = 0; i < 3; ++i) {
        const Atom run = runs->getUintProperty(i);
        EXPECT_EQ(read(run, "beginIndex"), std::to_string(spans[i].first));
        EXPECT_EQ(read(run, "endIndex"), std::to_string(spans[i].second));
        EXPECT_EQ(read(get(run, "textFormat"), "bold"), i == 1 ? "true" : "false");
    }

    const Atom plain = newField();
    set(plain, "text", text("abc"));
    // With one format throughout, the whole text comes back as a single run, ending at the length
    // of the text.
    auto* one = atomObject(call(plain, "getTextRuns"))->asArray();
    ASSERT_EQ(one->getLength(), 1u);
    EXPECT_EQ(read(one->getUintProperty(0), "endIndex"), "3");
}

TEST_F(TextFieldTest, TheDefaultFormatTakesOnlyItsSetProperties) {
    const Atom field = newField();
    // Two properties are set and the rest left null. A null in a format means "leave as it is"
    // when the format is applied.
    const Atom format = keep(construct(textClass("TextFormat")));
    set(format, "size", integer(20));
    set(format, "leftMargin", integer(3));
    set(field, "defaultTextFormat", format);
    // The getter gives a complete format, not the object assigned: bold and the font come from
    // what the field had before, merged with the two values just set.
    const Atom back = keep(get(field, "defaultTextFormat"));
    EXPECT_EQ(read(back, "size"), "20");
    EXPECT_EQ(read(back, "leftMargin"), "3");
    EXPECT_EQ(read(back, "bold"), "false");
    EXPECT_EQ(read(back, "font"), "Times New Roman") << "left as it was";
    set(field, "text", text("x"));
    // The default is taken up when text is set, and this field had none before, so the letter gets
    // size 20.
    EXPECT_EQ(read(call(field, "getTextFormat"), "size"), "20") << "new text takes the default";
}

TEST_F(TextFieldTest, AStyleSheetMakesTheFieldReadOnlyForScriptEdits) {
    const Atom field = newField();
    set(field, "text", text("abc"));
    const Atom sheet = keep(construct(textClass("StyleSheet")));
    set(field, "styleSheet", sheet);
    EXPECT_EQ(get(field, "styleSheet"), sheet);
    // The script getter and the edit object must name the same sheet object, as an equal copy
    // would miss later changes to its rules.
    EXPECT_EQ(fieldOf(field)->getStyleSheet(), static_cast<StyleSheetObject*>(atomObject(sheet)));
    EXPECT_TRUE(fieldOf(field)->isReadOnly());
    const Atom format = keep(construct(textClass("TextFormat")));
    // These calls change the text in part or its formats, and with a sheet attached each raises
    // 2009. The formats would otherwise compete with those the sheet gives.
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"replaceText",
         [&] {
             call(field, "replaceText", {integer(0), integer(1), text("x")});
         }},
        {"replaceSelectedText", [&] { call(field, "replaceSelectedText", {text("x")}); }},
        {"appendText", [&] { call(field, "appendText", {text("x")}); }},
        {"setTextFormat", [&] { call(field, "setTextFormat", {format}); }},
        {"defaultTextFormat", [&] { set(field, "defaultTextFormat", format); }},
    };
    // Each body is run in turn on the same field. The error shows that the edit was refused; the
    // text is then replaced as a whole below.
    for (const auto& [what, edit] : edits) EXPECT_EQ(errorOf(edit), 2009) << what;
    set(field, "htmlText", text("<p>styled</p>"));
    EXPECT_EQ(read(field, "text"), "styled") << "setting the whole text is allowed";

    set(field, "styleSheet", kNullObjectAtom);
    // Taking the sheet off ends the refusal at once: the replaceText call refused above now goes
    // through as an insertion at the front.
    EXPECT_EQ(fieldOf(field)->getStyleSheet(), nullptr);
    call(field, "replaceText", {integer(0), integer(0), text("x")});
    EXPECT_EQ(read(field, "text"), "xstyled");
}

// A field the timeline placed in the grid font, 200 pixels wide: "placed" at 5 pixels a
// letter, laid out from the field's left edge after the 2-pixel gutter.
TEST_F(TextFieldTest, APlacedFieldGetsItsTextFieldAndAnswersItsLayout) {
    // This field has the embedded font's fixed letter widths, so pixel positions can be worked out
    // by hand.
    const Atom field = placedField();
    ASSERT_FALSE(isNullAtom(field));
    EXPECT_EQ(read(field, "text"), "placed") << "the record's initial text";
    EXPECT_EQ(read(field, "name"), "score");
    EXPECT_EQ(read(field, "type"), "input") << "the record is not read-only";
    EXPECT_EQ(read(field, "needsSoftKeyboard"), "true");
    EXPECT_TRUE(fieldOf(field)->has(textclassic::kHtml)) << "every TextField is an HTML field";
    EXPECT_EQ(read(field, "embedFonts"), "true");
    EXPECT_EQ(read(field, "width"), "200");
    // Six letters of 100 twips make 600 twips, or 30 pixels. The gutters are not counted in the
    // text width.
    EXPECT_EQ(read(field, "textWidth"), "30");
    EXPECT_EQ(read(field, "numLines"), "1");

    const Atom first = keep(call(field, "getCharBoundaries", {integer(0)}));
    const Atom second = keep(call(field, "getCharBoundaries", {integer(1)}));
    ASSERT_FALSE(isNullAtom(first));
    EXPECT_EQ(read(first, "width"), "5");
    // The difference of the two positions is compared, so the check holds wherever the first
    // letter starts.
    EXPECT_EQ(core->toNumber(get(second, "x")) - core->toNumber(get(first, "x")), 5);
    // The point queries place columns from the text's left edge, 5 pixels a letter.
    for (const auto& [x, index] : {std::pair{1, "0"}, {7, "1"}, {12, "2"}, {29, "5"}})
        EXPECT_EQ(textOf(call(field, "getCharIndexAtPoint", {number(x), number(20)})), index) << x;
    // A line is 1000 twips or 50 pixels high, ascent and descent together, so a height of 20
    // pixels lies in the first line.
    EXPECT_EQ(textOf(call(field, "getLineIndexAtPoint", {number(7), number(20)})), "0");
    // A point off the text answers -1, and in the next check an index off the text answers null.
    // Neither raises an error, unlike the line queries.
    EXPECT_EQ(textOf(call(field, "getCharIndexAtPoint", {number(-50), number(-50)})), "-1");
    EXPECT_TRUE(isNullAtom(call(field, "getCharBoundaries", {integer(99)})));
}

// Three paragraphs of the grid font wrapped in 200 pixels: line lengths, offsets and the
// paragraph queries, with -1 outside the text.
TEST_F(TextFieldTest, LineAndParagraphQueriesFollowTheLayout) {
    const Atom field = placedField();
    ASSERT_FALSE(isNullAtom(field));
    // 40 letters take 4000 twips, one more than fits beside the gutters: the last word
    // goes to the next line.
    set(field, "text", text("ab\rcdefghij klmnopqrstuvwxyzabcdefghijklmnopq\rz"));
    // The lines are "ab" with its return, "cdefghij" with its space, the 33-letter word with its
    // return, and "z". The long word takes 3300 twips, which fits on a line alone but not behind
    // the eight letters before it.
    const int32_t lines = core->toInt32(get(field, "numLines"));
    // Fatal if it fails, since the loop below would otherwise ask for lines that may not exist.
    ASSERT_EQ(lines, 4);
    // Runs through 0, 3, 12 and 46 and ends at 47. Adding the lengths up to the text's length
    // shows that returns and the space at the wrap belong to the line they end, and that no
    // character is counted twice or lost.
    int32_t offset = 0;
    for (int32_t line = 0; line < lines; ++line) {
        EXPECT_EQ(core->toInt32(call(field, "getLineOffset", {integer(line)})), offset) << line;
        offset += core->toInt32(call(field, "getLineLength", {integer(line)}));
    }
    EXPECT_EQ(offset, core->toInt32(get(field, "length")));
    EXPECT_EQ(textOf(call(field, "getLineText", {integer(0)})), "ab\r");
    // Index 5 is the third letter of the second paragraph, which begins at 3, just after the first
    // return.
    EXPECT_EQ(textOf(call(field, "getFirstCharInParagraph", {integer(5)})), "3");
    EXPECT_EQ(textOf(call(field, "getLineIndexOfChar", {integer(4)})), "1");
    // Character indices outside the text answer -1 in this query and the next, where a line index
    // outside the text raises 2006 instead.
    EXPECT_EQ(textOf(call(field, "getLineIndexOfChar", {integer(99)})), "-1");
    EXPECT_EQ(textOf(call(field, "getFirstCharInParagraph", {integer(-1)})), "-1");
    // The two letters and the return that ends the paragraph.
    EXPECT_EQ(textOf(call(field, "getParagraphLength", {integer(0)})), "3");

    const Atom metrics = keep(call(field, "getLineMetrics", {integer(0)}));
    // The font's 800 and 200 twips divided by 20. The width checked below is that of the two
    // letters, 200 twips, so the return adds nothing to it.
    EXPECT_EQ(read(metrics, "ascent"), "40");
    EXPECT_EQ(read(metrics, "descent"), "10");
    EXPECT_EQ(read(metrics, "width"), "10");
}

// A text field takes a width or height as its own bounds, not as a scale.
TEST_F(TextFieldTest, WidthAndHeightMoveTheFieldsEdges) {
    const Atom field = newField();
    set(field, "width", number(250.5));
    set(field, "height", number(40));
    EXPECT_EQ(read(field, "width"), "250.5");
    EXPECT_EQ(read(field, "height"), "40");
    EXPECT_EQ(read(field, "scaleX"), "1");
    EXPECT_EQ(fieldOf(field)->recordBounds.xmax, 5010);
    EXPECT_EQ(fieldOf(field)->recordBounds.ymax, 800);
}

// A score set as the text of the placed field each frame: after the first whole frame,
// every frame redraws only the field's rectangle, moved by script to (100, 150) pixels
// and made 120 x 30 with a border, on a stage of 400 x 400 pixels.
TEST_F(TextFieldTest, SettingTheTextEachFrameRedrawsOnlyTheFieldsRectangle) {
    const Atom field = placedField();
    ASSERT_FALSE(isNullAtom(field));
    // Has the size of the stage in pixels. With 8000 twips mapped to 400 pixels, one pixel is 20
    // twips and script positions equal pixel positions.
    rendertest::MemoryDisplayContext context(400, 400);
    coreplayer::DisplayList& list = player->displayList;
    list.updateStageMatrix(Zunder::SRECT{0, 8000, 0, 8000}, {0, 400, 0, 400}, 2,
                           coreplayer::DisplayList::kExactFit);
    // The list now refers to a local variable of this test, so the link has to be cut before the
    // test returns.
    list.setGPUCompositor(&context);
    set(field, "x", integer(100));
    set(field, "y", integer(150));
    set(field, "width", integer(120));
    set(field, "height", integer(30));
    set(field, "border", kTrueAtom);
    // Draws the whole stage and uses up the changes made by the setters above, so the rectangles
    // of later frames come from the text alone.
    list.render();
    // The field's box, 120 x 30 pixels at (100, 150), with the two-pixel margin every
    // redrawn rectangle keeps for anti-aliased edges.
    const Zunder::SRECT fieldRect{98, 222, 148, 182};
    // The text gains one "x" each frame. It has to differ from the frame before, because setting
    // an equal text causes no redraw.
    for (int frame = 1; frame <= 4; ++frame) {
        // Drops the rectangles of the previous frame, so that those counted below belong to this
        // one.
        list.clearPresentRects();
        set(field, "text", text(("score " + std::string(size_t(frame), 'x')).c_str()));
        list.render();
        // Fatal if it fails, because the first rectangle is read right after.
        ASSERT_GE(list.presentCount, 1) << "frame " << frame;
        // The change may be presented in several pieces, so their union is compared with the
        // field's box.
        Zunder::SRECT redrawn = list.presentRects[0];
        for (int i = 1; i < list.presentCount; ++i)
            Zunder::SRECT::setUnion(redrawn, redrawn, list.presentRects[i]);
        EXPECT_EQ(redrawn.xmin, fieldRect.xmin) << "frame " << frame;
        EXPECT_EQ(redrawn.xmax, fieldRect.xmax) << "frame " << frame;
        EXPECT_EQ(redrawn.ymin, fieldRect.ymin) << "frame " << frame;
        EXPECT_EQ(redrawn.ymax, fieldRect.ymax) << "frame " << frame;
    }
    // A frame whose text is unchanged redraws nothing.
    list.clearPresentRects();
    set(field, "text", text("score xxxx"));
    list.render();
    // The text set last equals that of frame 4, so the setter has nothing to mark and the render
    // presents nothing.
    EXPECT_EQ(list.presentCount, 0);
    // The context dies at the end of this function, while the player and its list belong to the
    // fixture and live on.
    list.setGPUCompositor(nullptr);
}

TEST_F(TextFieldTest, ScrollSettersClampToTheirLimits) {
    const Atom field = newField();
    set(field, "wordWrap", kTrueAtom);
    set(field, "text", text("line"));
    set(field, "scrollH", integer(10));
    // One short line in a wrapping field leaves no room to scroll, so the horizontal limit is 0
    // and the 10 set before is cut to it.
    EXPECT_EQ(read(field, "maxScrollH"), "0");
    EXPECT_EQ(read(field, "scrollH"), "0") << "a wrapping field does not scroll sideways";
    set(field, "scrollV", integer(5));
    // With a single line the vertical range is 1 to 1, so both 5 and 0 end at 1. An out-of-range
    // position raises no error.
    EXPECT_EQ(read(field, "scrollV"), "1");
    set(field, "scrollV", integer(0));
    EXPECT_EQ(read(field, "scrollV"), "1");
}

TEST_F(TextFieldTest, FontCompatibilityAsksForAnEmbeddedFontOfTheStyle) {
    // The class object, since isFontCompatible is called on the class and not on a field.
    const Atom textField = textClass("TextField");
    struct Case {
        Atom name, style;
        bool compatible;
    };
    // "Grid" is the name of the font embedded in the root movie, and a null style asks for the
    // same as "regular". A known font in a style it lacks, an empty name and a null name answer
    // false without raising an error.
    const Case cases[] = {
        {text("Grid"), kNullObjectAtom, true}, {text("Grid"), text("regular"), true},
        {text("Grid"), text("bold"), false},   {text("Other"), kNullObjectAtom, false},
        {text(""), kNullObjectAtom, false},    {kNullObjectAtom, kNullObjectAtom, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call(textField, "isFontCompatible", {c.name, c.style}), boolToAtom(c.compatible))
            << textOf(c.name) << " " << textOf(c.style);
}

// The field reaches its sheet through a plain handle; the TextField keeps the sheet
// alive, so a sheet nothing else holds still styles the text after collections.
TEST_F(TextFieldTest, AnAttachedStyleSheetLivesAsLongAsTheField) {
    const Atom field = newField();
    {
        // Deliberately not passed to keep(), unlike the sheets of the other tests; a kept sheet
        // would survive in any case and the test would prove nothing.
        const Atom sheet = construct(textClass("StyleSheet"));
        call(sheet, "parseCSS", {text("p { font-size: 30; }")});
        set(field, "styleSheet", sheet);
    }
    // Collects before the sheet is used again, so the import below would meet a dead sheet if the
    // field did not hold it.
    for (int i = 0; i < 3; ++i) gc->collect(false, true);
    set(field, "htmlText", text("<p>big</p>"));
    EXPECT_EQ(read(field, "text"), "big");
    // Checks the rule's size and not just that a sheet is present: 30 instead of the default 12
    // shows that the parsed rules are still there.
    EXPECT_EQ(read(call(field, "getTextFormat", {integer(0)}), "size"), "30");
    EXPECT_FALSE(isNullAtom(get(field, "styleSheet")));
}

// A change of the sheet restyles the fields on the display list that use it.
TEST_F(TextFieldTest, ChangingTheSheetRestylesTheFieldsOnTheDisplayList) {
    const Atom placed = placedField();
    ASSERT_FALSE(isNullAtom(placed));
    const Atom detached = newField();
    const Atom sheet = keep(construct(textClass("StyleSheet")));
    // The sheet is attached and the text imported while the sheet has no rules, so both fields
    // begin in the default size and a later 30 can only come from the change.
    for (const Atom field : {placed, detached}) {
        set(field, "styleSheet", sheet);
        set(field, "htmlText", text("<p>restyled</p>"));
    }
    // The sheet is changed after the import, without touching either field. The sizes read next
    // show which field was told about it.
    call(sheet, "parseCSS", {text("p { font-size: 30; }")});
    EXPECT_EQ(read(call(placed, "getTextFormat", {integer(0)}), "size"), "30");
    EXPECT_EQ(read(call(detached, "getTextFormat", {integer(0)}), "size"), "12")
        << "a field on no display list takes the change at its next import";
    set(detached, "htmlText", text("<p>again</p>"));
    // Importing again reads the sheet as it is now, so the field off the display list catches up.
    EXPECT_EQ(read(call(detached, "getTextFormat", {integer(0)}), "size"), "30");
}

TEST_F(TextFieldTest, ChangeAndScrollReachTheirListeners) {
    const Atom field = newField();
    call(field, "addEventListener", {text("change"), listeners->listener("a")});
    call(field, "addEventListener", {text("scroll"), listeners->listener("b")});
    // The dispatch methods are called directly, without an edit or a scroll, so the test covers
    // how the events reach the script listeners and not what causes them.
    auto* object = static_cast<TextFieldObject*>(atomObject(field));
    object->dispatchChange();
    object->dispatchScroll();
    object->dispatchChange();
    // Three entries in dispatch order: each listener hears its own type, and a repeated change is
    // delivered again rather than merged.
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(Listeners::types(), (std::vector<std::string>{"change", "scroll", "change"}));
}

TEST_F(TextFieldTest, EditingKeysSendChangeAndScroll) {
    using textclassic::RichEdit;
    const Atom field = placedField();
    ASSERT_FALSE(isNullAtom(field));
    set(field, "type", text("input"));
    set(field, "text", text("one\rtwo\rthree\rfour\rfive\rsix\rseven\reight"));
    // Added after the text is set, so that the calls recorded come from the keys below.
    call(field, "addEventListener", {text("change"), listeners->listener("a")});
    call(field, "addEventListener", {text("scroll"), listeners->listener("b")});
    RichEdit* edit = fieldOf(field);
    ASSERT_NE(edit, nullptr);
    // Puts the caret in front of the first letter. The right key moves it to 1, so the typed "x"
    // lands between "o" and "n".
    edit->setSelection(0, 0, true);
    // A caret move changes nothing; typing does.
    EXPECT_TRUE(edit->handleKey({RichEdit::kKeyRight, 1}));
    EXPECT_TRUE(edit->handleKey({u'x', 0}));
    EXPECT_EQ(read(field, "text").substr(0, 5), "oxne\r");
    // The end of the text lies below the field, four lines high: it scrolls into view.
    EXPECT_TRUE(edit->handleKey({RichEdit::kKeyEnd, 1}));
    // Eight lines of 50 pixels need 400, and the field is 200 high. Moving the caret to the last
    // line therefore has to scroll.
    EXPECT_GT(edit->scrollV, 0);
    // One change from typing and one scroll from the End key. An extra entry would mean that the
    // caret move had sent a change or the typing a scroll.
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(TextFieldTest, TypingSendsTextInputAndEventLinksSendLink) {
    using textclassic::RichEdit;
    const Atom field = placedField();
    ASSERT_FALSE(isNullAtom(field));
    set(field, "type", text("input"));
    set(field, "htmlText", text("<a href=\" Event:go\">link</a> text"));
    RichEdit* edit = fieldOf(field);
    ASSERT_NE(edit, nullptr);
    // This listener prevents the event's default action, which for "textInput" is the insertion of
    // the typed character.
    call(field, "addEventListener", {text("textInput"), listeners->listener("preventer")});
    call(field, "addEventListener", {text("link"), listeners->listener("a")});
    edit->setSelection(0, 0, true);
    // A prevented "textInput" keeps the character out.
    EXPECT_FALSE(edit->handleKey({u'x', 0}));
    EXPECT_EQ(read(field, "text"), "link text");
    // A click on the linked text, inside the field's 40-twip gutter.
    const int32_t x = edit->bounds.xmin + 150;
    const int32_t y = edit->bounds.ymin + 100;
    // The link event needs a press and a release on the link, both sent here at one point. The
    // address is recognised as an event link in spite of its leading space and capital letter.
    edit->handlePointer({x, y, x, y, RichEdit::kPress, 1});
    edit->handlePointer({x, y, x, y, RichEdit::kRelease, 1});
    EXPECT_EQ(Listeners::types(), (std::vector<std::string>{"textInput", "link"}));
}

TEST_F(TextFieldTest, TextRendererKeepsTheRootMoviesSwitches) {
    const Atom renderer = textClass("TextRenderer");
    EXPECT_EQ(read(renderer, "antiAliasType"), "default");
    EXPECT_EQ(read(renderer, "maxLevel"), "4");
    struct Case {
        const char* property;
        std::function<Atom()> value;
        const char* reads;
    };
    // The cases run in order on one shared class, and some depend on it: maxLevel 5 isn't taken,
    // so the 7 from the case before still reads back, and 3 then replaces it. "advanced" reads as
    // "off" here, though it is a valid word for a field's own property.
    const Case cases[] = {
        {"antiAliasType", [&] { return text("on"); }, "on"},
        {"antiAliasType", [&] { return text("advanced"); }, "off"},
        {"antiAliasType", [&] { return text("default"); }, "default"},
        {"maxLevel", [&] { return integer(7); }, "7"},
        {"maxLevel", [&] { return integer(5); }, "7"},
        {"maxLevel", [&] { return integer(3); }, "3"},
        {"displayMode", [&] { return text("lcd"); }, "crt"},
        {"displayMode", [] { return kNullObjectAtom; }, "crt"},
    };
    for (const Case& c : cases) {
        set(renderer, c.property, c.value());
        EXPECT_EQ(read(renderer, c.property), c.reads) << c.property;
    }
    EXPECT_EQ(errorOf([&] { set(renderer, "antiAliasType", kNullObjectAtom); }), 2007);
    const Atom row = keep(construct(textClass("CSMSettings"), {number(12), number(0.5), number(-0.5)}));
    const Atom rows = keep(construct(definition("Array"), {row}));
    // The second element is a number and not a settings object, which makes the whole array
    // invalid and raises 2005.
    const Atom badRows = keep(construct(definition("Array"), {row, number(3)}));
    // Tables are set by code of a version-10 movie: its own movie keeps the rows.
    const textclassic::CSMTable* kept = nullptr;
    // Calls the table setter as code of a version-10 movie and gives the error id, or 0 on
    // success. The code's movie is asked for its table inside the callback, while that code is the
    // current one.
    const auto table = [&](Atom name, Atom style, Atom colour, Atom array) {
        return Quenvar::asContentOfVersion(*this, player.get(), 10, [&] {
            auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(core->codeContext());
            const Outcome outcome = attempt([&] {
                return call(renderer, "setAdvancedAntiAliasingTable", {name, style, colour, array});
            });
            // Stored on success alone, so the failing calls that follow the first leave the
            // pointer to its table in place.
            if (!outcome.threw) kept = code->movie()->csmTable;
            return outcome.threw ? outcome.error.errorId : 0;
        });
    };
    // The valid call comes first. The ones after it each spoil one argument and are expected to
    // fail, so the table checked at the end is the one stored here.
    EXPECT_EQ(table(text("Grid"), text("bold"), text("dark"), rows), 0);
    EXPECT_EQ(table(kNullObjectAtom, text("bold"), text("dark"), rows), 2007);
    EXPECT_EQ(table(text("Grid"), kNullObjectAtom, text("dark"), rows), 2007);
    EXPECT_EQ(table(text("Grid"), text("bold"), kNullObjectAtom, rows), 2007);
    EXPECT_EQ(table(text("Grid"), text("bold"), text("dark"), badRows), 2005);
    // The rows stay in the movie's CSM table under the font's name and style; the root
    // movie's table is not touched.
    EXPECT_EQ(player->rootMovie->csmTable, nullptr);
    ASSERT_NE(kept, nullptr);
    // The style word "bold" given by script has become the key kCSMBold, and the colour word
    // "dark" is stored in each row as kCSMDarkText.
    const textclassic::CSMFontEntry* grid = kept->findEntry("Grid", textclassic::kCSMBold);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rows.size(), 1u);
    // The three numbers passed to the CSMSettings constructor, in the same order: size, inside
    // cutoff, outside cutoff.
    EXPECT_EQ(grid->rows[0].fontSize, 12.0f);
    EXPECT_EQ(grid->rows[0].insideCutoff, 0.5f);
    EXPECT_EQ(grid->rows[0].outsideCutoff, -0.5f);
    EXPECT_EQ(grid->rows[0].colourType, textclassic::kCSMDarkText);
}

TEST_F(TextFieldTest, RichTextXmlCarriesRunsAndTheirSetFormatsBothWays) {
    const Atom source = newField();
    set(source, "text", text(" a<b&c "));
    // The range 2..2 holds no characters. It gives a document that is still valid, not an empty
    // string.
    EXPECT_EQ(textOf(call(source, "getXMLText", {integer(2), integer(2)})), "<vantorrichtext version=\"1\"/>")
        << "no runs: the root alone";
    const Atom bold = keep(construct(textClass("TextFormat")));
    set(bold, "bold", kTrueAtom);
    // Covers the first three characters, the leading space, "a" and "<", so the text splits into a
    // bold run and a plain one.
    call(source, "setTextFormat", {bold, integer(0), integer(3)});
    const std::string xml = textOf(call(source, "getXMLText", {}));
    EXPECT_NE(xml.find("<textformat font=\"Times New Roman\" size=\"12\" color=\"0\" bold=\"true\""),
              std::string::npos)
        << xml;
    // The run's text stands in parentheses, which keep its leading space apart from the markup,
    // and "<" is escaped so that it can't be read as a tag.
    EXPECT_NE(xml.find(">( a&lt;)</textformat>"), std::string::npos) << xml;
    // A property that has no value is left out of the attributes.
    EXPECT_EQ(xml.find("tabStops"), std::string::npos) << xml;
    // Read back into another field: the same text, the bold run where it was.
    const Atom target = newField();
    set(target, "text", text("xy"));
    // The indices 2 and 0 are given in reverse and put in order, so the insertion replaces both
    // letters of "xy".
    call(target, "insertXMLText", {integer(2), integer(0), text(xml.c_str())});
    EXPECT_EQ(read(target, "text"), " a<b&c ");
    // The range 0..3 is bold as a whole and 3..7 is not, so the border between the runs lies at
    // the same character as in the source. An unequal range would have read null.
    EXPECT_EQ(read(call(target, "getTextFormat", {integer(0), integer(3)}), "bold"), "true");
    EXPECT_EQ(read(call(target, "getTextFormat", {integer(3), integer(7)}), "bold"), "false");
}

TEST_F(TextFieldTest, RichTextXmlInsertionRules) {
    struct Case {
        const char* what;
        const char* before;
        int32_t begin, end;
        const char* xml;
        const char* after;
        int32_t errorId;
    };
    // The root's name isn't checked, but its version must be "1", or 2138 is raised. Indices 8 and
    // 3 become 3..8, leaving "012" and "89" around the dash. A document without runs replaces 1..4
    // of "abcdef" with nothing and gives "aef". An attribute that is no format property raises
    // 1056.
    const Case cases[] = {
        {"another root name", "abc", 1, 2, "<r version=\"1\"><textformat>(X)</textformat></r>", "aXc", 0},
        {"ordered indices", "0123456789", 8, 3,
         "<vantorrichtext version=\"1\"><textformat>(-)</textformat></vantorrichtext>", "012-89", 0},
        {"no runs deletes", "abcdef", 1, 4, "<vantorrichtext version=\"1\"/>", "aef", 0},
        {"nested runs in order", "", 0, 0,
         "<vantorrichtext version=\"1\"><p><textformat>(a)</textformat></p><textformat>(b)</textformat>"
         "</vantorrichtext>",
         "ab", 0},
        {"other version", "abc", 0, 1, "<vantorrichtext version=\"2\"/>", "abc", 2138},
        {"no version", "abc", 0, 1, "<vantorrichtext/>", "abc", 2138},
        {"no such property", "abc", 0, 1,
         "<vantorrichtext version=\"1\"><textformat weight=\"3\">(X)</textformat></vantorrichtext>", "abc",
         1056},
    };
    for (const Case& c : cases) {
        const Atom field = newField();
        set(field, "text", text(c.before));
        // Wrapped in a function so that the same call can run either under the error check or
        // plainly, where an unexpected error would not be taken for an expected one.
        const auto insert = [&] {
            call(field, "insertXMLText", {integer(c.begin), integer(c.end), text(c.xml)});
        };
        if (c.errorId)
            EXPECT_EQ(errorOf(insert), c.errorId) << c.what;
        else
            insert();
        // Checked after failures too: a refused document must leave the text as it was, even if it
        // holds a run with text.
        EXPECT_EQ(read(field, "text"), c.after) << c.what;
    }
    // "bold" is true only for "true"; other properties take the string as their setters do.
    const Atom field = newField();
    // "yes" is not "true", so bold becomes false. The kerning value "false" is a non-empty string,
    // which converts to true, and "20" converts to the number 20.
    call(field, "insertXMLText",
         {integer(0), integer(0),
          text("<vantorrichtext version=\"1\"><textformat bold=\"yes\" kerning=\"false\" size=\"20\">(ab)"
               "</textformat></vantorrichtext>")});
    const Atom format = call(field, "getTextFormat", {integer(0), integer(2)});
    EXPECT_EQ(read(format, "bold"), "false");
    EXPECT_EQ(read(format, "kerning"), "true");
    EXPECT_EQ(read(format, "size"), "20");
}

TEST_F(TextFieldTest, PastingRichTextStopsAtMaxChars) {
    const Atom field = newField();
    set(field, "text", text("12345678"));
    set(field, "maxChars", integer(10));
    const char* xml =
        "<vantorrichtext version=\"1\"><textformat>(abc)</textformat><textformat>(d)</textformat>"
        "</vantorrichtext>";
    // The last argument marks the insertion as a paste, which makes maxChars count. Eight
    // characters of ten are taken, so "abc" is cut to "ab" and "d" is dropped.
    call(field, "insertXMLText", {integer(8), integer(8), text(xml), kTrueAtom});
    EXPECT_EQ(read(field, "text"), "12345678ab") << "two places left; the second run finds none";
    // The caret stands behind what was really inserted, 8 + 2, and not behind the four characters
    // offered.
    EXPECT_EQ(read(field, "caretIndex"), "10");
    // Without pasting the limit does not apply.
    call(field, "insertXMLText", {integer(0), integer(0), text(xml)});
    // The same runs go in whole at the front, and the text grows to 14 characters although
    // maxChars is still 10.
    EXPECT_EQ(read(field, "text"), "abcd12345678ab");
}

}  // namespace
}  // namespace Quenvar
