// Editing a classic text field: the edit commands and their key bindings, the caret moved
// by lines with its column kept, the pointer placing the caret and selecting by dragging
// and by double and triple clicks, links, and the scroll position following the caret.
// Widths come from the grid font (`GridFontField.h`): a lowercase letter is 100 twips
// wide, a space 50 and a hyphen 60.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/display/GridFontField.h"
#include "text/classic/RichEdit.h"

namespace {

using namespace gridfield;
using namespace textclassic;

struct EditingHooks : LineLayoutHooks {
    int64_t playerTimeMs(const RichEdit&) const override { return now; }
    void userEdited(RichEdit&) override { ++edits; }
    void scrolled(RichEdit&) override { ++scrolls; }
    void followLink(RichEdit&, const std::u16string& url, const std::string&) override {
        links.push_back(url);
    }
    void setClipboardText(const std::string& utf8) override { copied.push_back(utf8); }
    std::optional<std::string> clipboardText() const override { return clipboard; }

    int64_t now = 0;
    int edits = 0;
    int scrolls = 0;
    std::vector<std::u16string> links;
    std::vector<std::string> copied;
    std::optional<std::string> clipboard;
};

struct EditedField {
    EditedField(const Look& look, std::u16string_view text, int version = 10) : laid(version, look, &hooks) {
        laid.with(text);
    }
    RichEdit& field() { return laid.field; }
    EditedField& select(int64_t start, int64_t end) {
        field().setSelection(start, end, true);
        return *this;
    }
    bool key(int32_t code, uint8_t shift = 0, uint8_t control = 0, uint8_t option = 0, uint8_t command = 0) {
        return field().handleKey({code, 1, shift, control, option, command});
    }
    bool pointer(int32_t x, int32_t y, int32_t kind, int32_t clicks = 1) {
        return field().handlePointer({x, y, x, y, kind, clicks});
    }
    // A click: press and release at one point.
    void click(int32_t x, int32_t y, int32_t clicks = 1) {
        pointer(x, y, RichEdit::kPress, clicks);
        pointer(x, y, RichEdit::kRelease, clicks);
    }

    EditingHooks hooks;
    LaidOutField laid;
};

constexpr Look kSingleLine{kEmbeddedFonts, 1000};
constexpr Look kLines{kEmbeddedFonts | kMultiline, 1000};
constexpr Look kReadOnlyLine{kEmbeddedFonts | kReadOnly, 1000};
constexpr Look kFixedLine{kEmbeddedFonts | kNotSelectable, 1000};

const std::u16string kPair = u"a\U0001F600b";  // a, high and low surrogate, b

TEST(EditCommands, CommandsChangeTextAndSelection) {
    struct Case {
        const char* command;
        Look look;
        std::u16string text;
        int64_t start, end;
        bool handled;
        std::u16string after;
        int64_t afterStart, afterEnd;
    };
    const Case cases[] = {
        {"MoveLeft", kSingleLine, u"abcd", 1, 3, true, u"abcd", 1, 1},
        {"MoveLeft", kSingleLine, u"abcd", 0, 0, true, u"abcd", 0, 0},
        {"MoveRight", kSingleLine, u"abcd", 3, 1, true, u"abcd", 3, 3},
        {"MoveRight", kSingleLine, u"abcd", 4, 4, true, u"abcd", 4, 4},
        {"MoveLeftAndModifySelection", kSingleLine, u"abcd", 3, 3, true, u"abcd", 3, 2},
        {"MoveRightAndModifySelection", kSingleLine, u"abcd", 1, 2, true, u"abcd", 1, 3},
        {"MoveWordLeft", kSingleLine, u"aa bb cc", 8, 8, true, u"aa bb cc", 6, 6},
        {"MoveWordLeft", kSingleLine, u"aa bb cc", 6, 6, true, u"aa bb cc", 3, 3},
        // A word move steps over the spaces after the word.
        {"MoveWordRight", kSingleLine, u"aa  bb", 0, 0, true, u"aa  bb", 4, 4},
        {"MoveWordRightAndModifySelection", kSingleLine, u"aa bb", 0, 0, true, u"aa bb", 0, 3},
        {"MoveToEndOfLine", kLines, u"aa\rbbb\rc", 4, 4, true, u"aa\rbbb\rc", 6, 6},
        {"MoveToBeginningOfLineAndModifySelection", kLines, u"aa\rbbb\rc", 5, 5, true, u"aa\rbbb\rc", 5, 3},
        {"MoveToBeginningOfParagraph", kLines, u"aa\rbbb", 5, 5, true, u"aa\rbbb", 3, 3},
        {"MoveToEndOfParagraphAndModifySelection", kLines, u"aa\rbbb\rc", 0, 1, true, u"aa\rbbb\rc", 0, 2},
        // One step left first: from the start of a paragraph into the one before.
        {"MoveBackwardAndToBeginningOfParagraph", kLines, u"aa\rbbb", 3, 3, true, u"aa\rbbb", 0, 0},
        {"MoveToEndOfDocument", kLines, u"aa\rbbb", 1, 1, true, u"aa\rbbb", 6, 6},
        {"MoveToBeginningOfDocumentAndModifySelection", kLines, u"aa\rbbb", 2, 4, true, u"aa\rbbb", 0, 4},
        {"SelectAll", kSingleLine, u"abcd", 2, 2, true, u"abcd", 0, 4},
        {"BackwardDelete", kSingleLine, u"abc", 3, 3, true, u"ab", 2, 2},
        {"BackwardDelete", kSingleLine, u"abc", 1, 3, true, u"a", 1, 1},
        {"BackwardDelete", kSingleLine, u"abc", 0, 0, true, u"abc", 0, 0},
        {"ForwardDelete", kSingleLine, u"abc", 0, 0, true, u"bc", 0, 0},
        {"ForwardDelete", kSingleLine, u"abc", 3, 3, true, u"abc", 3, 3},
        {"DeleteWordBackward", kSingleLine, u"aa bb", 5, 5, true, u"aa ", 3, 3},
        {"DeleteWordBackward", kSingleLine, u"aa bb ", 6, 6, true, u"aa ", 3, 3},
        {"DeleteWordForward", kSingleLine, u"aa bb", 0, 0, true, u" bb", 0, 0},
        {"Clear", kSingleLine, u"abcd", 1, 3, true, u"ad", 1, 1},
        {"Clear", kSingleLine, u"abcd", 2, 2, false, u"abcd", 2, 2},
        {"InsertSpace", kSingleLine, u"ab", 1, 1, true, u"a b", 2, 2},
        {"InsertNonBreakingSpace", kSingleLine, u"ab", 2, 2, true, u"ab\u00A0", 3, 3},
        // A single-line field leaves the return key to the host.
        {"InsertNewline", kSingleLine, u"ab", 1, 1, false, u"ab", 1, 1},
        {"InsertNewline", kLines, u"ab", 1, 1, true, u"a\nb", 2, 2},
        // Surrogate pairs are deleted and stepped over whole.
        {"BackwardDelete", kSingleLine, kPair, 3, 3, true, u"ab", 1, 1},
        {"ForwardDelete", kSingleLine, kPair, 1, 1, true, u"ab", 1, 1},
        {"MoveRight", kSingleLine, kPair, 1, 1, true, kPair, 3, 3},
        {"MoveLeft", kSingleLine, kPair, 3, 3, true, kPair, 1, 1},
        // A read-only field moves the caret but takes no edits; an unselectable one
        // does neither.
        {"BackwardDelete", kReadOnlyLine, u"abc", 2, 2, false, u"abc", 2, 2},
        {"MoveLeft", kReadOnlyLine, u"abc", 2, 2, true, u"abc", 1, 1},
        {"MoveLeft", kFixedLine, u"abc", 2, 2, false, u"abc", 2, 2},
        {"SelectAll", kFixedLine, u"abc", 0, 0, false, u"abc", 0, 0},
        {"NoSuchCommand", kSingleLine, u"abc", 1, 1, false, u"abc", 1, 1},
    };
    for (const Case& each : cases) {
        EditedField edited(each.look, each.text);
        edited.select(each.start, each.end);
        const std::string what =
            std::string(each.command) + " at " + std::to_string(each.start) + ".." + std::to_string(each.end);
        EXPECT_EQ(edited.field().runCommand(each.command), each.handled) << what;
        EXPECT_EQ(edited.field().text(), each.after) << what;
        EXPECT_EQ(edited.field().selectionStart, each.afterStart) << what;
        EXPECT_EQ(edited.field().selectionEnd, each.afterEnd) << what;
    }
}

TEST(EditCommands, KeysRunTheirBoundCommandsAndCharactersType) {
    struct Case {
        const char* name;
        RichEdit::KeyRecord key;
        bool handled;
        std::u16string after;
        int64_t afterStart, afterEnd;
    };
    // Each starts with the caret at 5 in "aa bb".
    const Case cases[] = {
        {"backspace", {RichEdit::kKeyBackspace, 1}, true, u"aa b", 4, 4},
        {"option backspace deletes a word", {RichEdit::kKeyBackspace, 1, 0, 0, 1}, true, u"aa ", 3, 3},
        {"shift left extends", {RichEdit::kKeyLeft, 1, 1}, true, u"aa bb", 5, 4},
        {"option left moves by word", {RichEdit::kKeyLeft, 1, 0, 0, 1}, true, u"aa bb", 3, 3},
        {"command left goes to the line start", {RichEdit::kKeyLeft, 1, 0, 0, 0, 1}, true, u"aa bb", 0, 0},
        {"home", {RichEdit::kKeyHome, 1}, true, u"aa bb", 0, 0},
        {"shift home extends", {RichEdit::kKeyHome, 1, 1}, true, u"aa bb", 0, 5},
        {"space key", {RichEdit::kKeySpace, 1}, true, u"aa bb ", 6, 6},
        {"an unbound modifier mix", {RichEdit::kKeyLeft, 1, 1, 1, 1, 1}, false, u"aa bb", 5, 5},
        {"a typed character", {u'z', 0}, true, u"aa bbz", 6, 6},
        // A character typed with the command key is the host's shortcut.
        {"a command character", {u'z', 0, 0, 0, 0, 1}, false, u"aa bb", 5, 5},
    };
    for (const Case& each : cases) {
        EditedField edited(kSingleLine, u"aa bb");
        edited.select(5, 5);
        EXPECT_EQ(edited.field().handleKey(each.key), each.handled) << each.name;
        EXPECT_EQ(edited.field().text(), each.after) << each.name;
        EXPECT_EQ(edited.field().selectionStart, each.afterStart) << each.name;
        EXPECT_EQ(edited.field().selectionEnd, each.afterEnd) << each.name;
    }
    EditedField readOnly(kReadOnlyLine, u"ab");
    EXPECT_FALSE(readOnly.key(u'z') || readOnly.field().handleKey({u'z', 0}))
        << "a read-only field takes no typing";
    EXPECT_EQ(readOnly.field().text(), u"ab");
}

TEST(EditCommands, ClipboardCopiesCutsAndPastesThroughTheHost) {
    EditedField edited(kSingleLine, u"abcd");
    edited.select(1, 3);
    EXPECT_TRUE(edited.key(RichEdit::kKeyCopy));
    EXPECT_TRUE(edited.key(RichEdit::kKeyCut));
    EXPECT_EQ(edited.hooks.copied, (std::vector<std::string>{"bc", "bc"}));
    EXPECT_EQ(edited.field().text(), u"ad");
    EXPECT_EQ(edited.hooks.edits, 1);
    // Without text on the clipboard pasting is not possible.
    EXPECT_FALSE(edited.field().canPaste());
    EXPECT_FALSE(edited.key(RichEdit::kKeyPaste));

    // A single-line field joins the lines of the pasted text.
    edited.hooks.clipboard = "x\r\ny\nz";
    EXPECT_TRUE(edited.key(RichEdit::kKeyPaste));
    EXPECT_EQ(edited.field().text(), u"axyzd");
    EXPECT_EQ(edited.field().selectionEnd, 4);

    // A password field copies nothing.
    EditedField password({kEmbeddedFonts | kPassword, 1000}, u"secret");
    password.select(0, 6);
    EXPECT_FALSE(password.field().canCopy());
    EXPECT_FALSE(password.key(RichEdit::kKeyCopy));
    EXPECT_FALSE(password.key(RichEdit::kKeyCut));
    EXPECT_TRUE(password.hooks.copied.empty());

    // The insert key switches the overwrite mode but leaves the key to the host.
    EXPECT_FALSE(edited.key(RichEdit::kKeyInsert));
    EXPECT_EQ(edited.field().overwriteMode, 1);
}

TEST(EditCommands, UpAndDownKeepTheCaretColumn) {
    // Columns of the lines: "aaaaaaa" ends at 700, "aa" at 200, "aaaaaa" at 600.
    EditedField edited(kLines, u"aaaaaaa\raa\raaaaaa");
    edited.field().setSelection(6, 6, false, false, true, false);
    EXPECT_TRUE(edited.key(RichEdit::kKeyUp));
    EXPECT_EQ(edited.field().selectionEnd, 6) << "up on the first line stays";
    EXPECT_TRUE(edited.key(RichEdit::kKeyDown));
    EXPECT_EQ(edited.field().selectionEnd, 10) << "the end of the short line, before its break";
    EXPECT_TRUE(edited.key(RichEdit::kKeyDown));
    EXPECT_EQ(edited.field().selectionEnd, 17) << "column 6 again on the third line";
    EXPECT_TRUE(edited.key(RichEdit::kKeyDown));
    EXPECT_EQ(edited.field().selectionEnd, 17) << "down on the last line stays";
    EXPECT_TRUE(edited.key(RichEdit::kKeyUp, 1));
    EXPECT_EQ(edited.field().selectionStart, 17);
    EXPECT_EQ(edited.field().selectionEnd, 10);

    // Between two columns the nearer one wins: 140 is nearer 100, 160 nearer 200.
    EXPECT_EQ(edited.field().columnAtX(0, 140), 1);
    EXPECT_EQ(edited.field().columnAtX(0, 160), 2);
    EXPECT_EQ(edited.field().columnAtX(0, 150), 2) << "half a cell goes right";
    EXPECT_EQ(edited.field().columnAtX(0, -10), 0);
    EXPECT_EQ(edited.field().columnAtX(0, 5000), 7);
}

TEST(TextSelection, SetSelectionKeepsOrderAndRemembersNonEmptySelections) {
    EditedField edited(kSingleLine, u"abcdef");
    RichEdit& field = edited.field();
    field.setSelection(4, 2, true, false, false, false);
    EXPECT_EQ(field.selectionStart, 4);
    EXPECT_EQ(field.selectionEnd, 2) << "the caret is at the end given";
    EXPECT_EQ(field.caretX, 200);
    field.setSelection(0, 0, true, false, false, false);
    EXPECT_EQ(field.lastSelectionStart, 4) << "0..0 is not remembered";
    field.setSelection(0, 0, true, true, false, true);
    EXPECT_EQ(field.lastSelectionStart, 0) << "unless asked to";
    field.setSelection(-5, 99, true, false, false, false);
    EXPECT_EQ(field.selectionStart, 0);
    EXPECT_EQ(field.selectionEnd, 6);
}

TEST(TextSelection, WordBoundaries) {
    struct Case {
        std::u16string text;
        int64_t at;
        int64_t start, end;
    };
    const Case cases[] = {
        // A hyphen ends a word without belonging to it.
        {u"aa-bb cc", 1, 0, 2},
        {u"aa-bb cc", 4, 3, 5},
        {u"aa-bb cc", 7, 6, 8},
        // A full stop after which a line may break belongs to the word before it.
        {u"aa. bb", 1, 0, 3},
    };
    for (const Case& each : cases) {
        EditedField edited(kSingleLine, each.text);
        EXPECT_EQ(edited.field().wordStart(each.at), each.start)
            << std::string(each.text.begin(), each.text.end());
        EXPECT_EQ(edited.field().wordEnd(each.at), each.end)
            << std::string(each.text.begin(), each.text.end());
    }
}

TEST(PointerEditing, PressesDragsAndClicksSelect) {
    // Line 0 is "aaaa bbbb " (columns at 0, 100, ..., 400, 450, ...), line 1 "cccc".
    EditedField edited({kWrapped, 1000}, u"aaaa bbbb cccc");
    RichEdit& field = edited.field();
    const int32_t line1 = field.lineMetrics(0).height + 10;

    edited.click(240, 10);
    EXPECT_EQ(field.selectionStart, 2) << "240 is nearer column 2";
    EXPECT_EQ(field.selectionEnd, 2);

    // A drag from column 1 to column 3 of line 1.
    edited.pointer(110, 10, RichEdit::kPress);
    edited.pointer(290, line1, RichEdit::kMove);
    edited.pointer(290, line1, RichEdit::kRelease);
    EXPECT_EQ(field.selectionStart, 1);
    EXPECT_EQ(field.selectionEnd, 13);

    // A press inside the selection and a release without moving places a caret.
    edited.pointer(310, 10, RichEdit::kPress);
    EXPECT_EQ(field.selectionEnd, 13) << "the release decides";
    edited.pointer(310, 10, RichEdit::kRelease);
    EXPECT_EQ(field.selectionStart, 3);
    EXPECT_EQ(field.selectionEnd, 3);

    // A double click selects the word, a triple click the paragraph.
    edited.click(610, 10);
    edited.click(610, 10, 2);
    EXPECT_EQ(field.selectionStart, 5);
    EXPECT_EQ(field.selectionEnd, 9);
    EXPECT_EQ(field.selectMode, 1);
    edited.pointer(610, 10, RichEdit::kPress, 3);
    EXPECT_EQ(field.selectionStart, 0);
    EXPECT_EQ(field.selectionEnd, 14);

    // An unselectable field ignores presses.
    EditedField fixed({kEmbeddedFonts | kNotSelectable, 1000}, u"abcd");
    fixed.select(1, 1);
    EXPECT_FALSE(fixed.pointer(210, 10, RichEdit::kPress));
    EXPECT_EQ(fixed.field().selectionEnd, 1);
    EXPECT_FALSE(fixed.pointer(310, 10, RichEdit::kMove));
    EXPECT_EQ(fixed.field().selectionEnd, 1);
}

TEST(PointerEditing, ReleasesFollowLinksOnlyWithoutMovement) {
    EditedField edited({kEmbeddedFonts | kHtml, 1000}, u"");
    ASSERT_TRUE(edited.laid.set("<a href=\"event:go\">link</a> text", true));
    edited.click(150, 10);
    EXPECT_EQ(edited.hooks.links, (std::vector<std::u16string>{u"event:go"}));

    // Pressed at one point and released 10 units away: no link.
    edited.field().handlePointer({150, 10, 150, 10, RichEdit::kPress, 1});
    edited.field().handlePointer({160, 10, 160, 10, RichEdit::kRelease, 1});
    EXPECT_EQ(edited.hooks.links.size(), 1u);

    // Outside the linked text nothing is followed.
    edited.click(700, 10);
    EXPECT_EQ(edited.hooks.links.size(), 1u);

    // A field without the HTML flag has no links.
    EditedField plain(kSingleLine, u"link");
    std::string target;
    EXPECT_FALSE(plain.field().linkAtPoint(150, 10, target).has_value());
}

TEST(Scrolling, TheCaretStaysInView) {
    // Twenty one-letter lines in a field eight thousand twips high.
    std::u16string text;
    for (int i = 0; i < 20; ++i) text += i ? u"\ra" : u"a";
    EditedField edited(kLines, text);
    RichEdit& field = edited.field();
    const int32_t visible = field.getVisibleLineCount();
    ASSERT_GT(visible, 1);
    ASSERT_LT(visible, 20);
    edited.select(0, 0);

    EXPECT_TRUE(edited.key(RichEdit::kKeyEnd));
    EXPECT_EQ(field.scrollV, 20 - visible) << "the last line shows at the bottom";
    EXPECT_GT(edited.hooks.scrolls, 0);
    EXPECT_TRUE(edited.key(RichEdit::kKeyHome));
    EXPECT_EQ(field.scrollV, 0);
    EXPECT_TRUE(edited.key(RichEdit::kKeyPageDown));
    EXPECT_EQ(field.scrollV, visible);
    EXPECT_EQ(field.findLineOfIndex(field.selectionEnd).line, visible);
    EXPECT_TRUE(edited.key(RichEdit::kKeyPageUp));
    EXPECT_EQ(field.scrollV, 0);
    EXPECT_EQ(field.selectionEnd, 0);

    EXPECT_EQ(field.scrollByLines(3), field.getMaxScrollV());
    EXPECT_EQ(field.scrollV, 3);
    field.scrollByLines(-10);
    EXPECT_EQ(field.scrollV, 0);
}

TEST(Scrolling, OneScrollStateIsAnnouncedOnce) {
    std::u16string text;
    for (int i = 0; i < 20; ++i) text += i ? u"\ra" : u"a";
    EditedField edited(kLines, text);
    RichEdit& field = edited.field();
    bool changed = false;
    field.setScrollV(3);
    field.notifyScroll(&changed);
    EXPECT_TRUE(changed);
    changed = false;
    field.notifyScroll(&changed);
    EXPECT_FALSE(changed) << "the same state again";
    EXPECT_EQ(edited.hooks.scrolls, 1);
    // A longer text moves the limit alone: announced.
    field.setSelection(field.textLength, field.textLength, true);
    field.replaceSelection(u"\ra", false, true);
    field.notifyScroll(nullptr);
    EXPECT_EQ(edited.hooks.scrolls, 2);
    // Below version 6 nothing is announced.
    EditedField older(kLines, text, 5);
    older.field().setScrollV(3);
    older.field().notifyScroll(&changed);
    EXPECT_EQ(older.hooks.scrolls, 0);
}

TEST(Scrolling, TypingAtTheRightEdgeScrollsByQuarterWidths) {
    EditedField edited(kSingleLine, u"");
    RichEdit& field = edited.field();
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(edited.field().handleKey({u'a', 0}));
    // The caret at 1000 passed xmax - 4 = 996 by 4: one step of a quarter width, 250.
    EXPECT_EQ(field.scrollH, 250);
    for (int i = 0; i < 3; ++i) edited.field().handleKey({u'a', 0});
    // Each time the caret passes xmax - 4 it scrolls one more step: at 1300 and at 1500.
    EXPECT_EQ(field.scrollH, 750);
    EXPECT_TRUE(edited.key(RichEdit::kKeyHome));
    field.scrollCaretIntoView();
    EXPECT_EQ(field.scrollH, 0) << "the caret at 0 scrolls back to the start";

    // A wrapped field keeps no horizontal scroll unless script set one.
    EditedField wrapped({kWrapped, 1000}, u"aa");
    wrapped.field().setScrollH(100);
    EXPECT_EQ(wrapped.field().scrollH, 0);
}

TEST(Scrolling, DragAutoscrollStepsOncePerHundredMilliseconds) {
    std::u16string text;
    for (int i = 0; i < 20; ++i) text += i ? u"\ra" : u"a";
    EditedField edited(kLines, text);
    RichEdit& field = edited.field();
    edited.pointer(10, 10, RichEdit::kPress);
    edited.pointer(10, field.bounds.ymax + 100, RichEdit::kMove);
    ASSERT_EQ(field.dragSelecting, 1);
    const int32_t before = field.scrollV;
    const struct {
        int64_t now;
        int32_t lines;
    } steps[] = {{100, 1}, {150, 1}, {199, 1}, {200, 2}, {400, 3}};
    for (const auto& step : steps) {
        edited.hooks.now = step.now;
        field.autoScrollDrag();
        EXPECT_EQ(field.scrollV - before, step.lines) << "at " << step.now << " ms";
    }
    // Back inside the field nothing scrolls.
    edited.pointer(10, 10, RichEdit::kMove);
    edited.hooks.now = 1000;
    const int32_t inside = field.scrollV;
    field.autoScrollDrag();
    EXPECT_EQ(field.scrollV, inside);
}

}  // namespace
