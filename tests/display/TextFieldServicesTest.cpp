// The services around a classic text field: cells copied and restored with their
// formats, the selection remembered and restored, the auto-size setter, and the marked
// text of the platform's text input.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/classic/RichEdit.h"

namespace {

using namespace textclassic;

struct ServicesField {
    explicit ServicesField(RichEditHooks* hooks = nullptr) : field(nullptr, ECharFormat{}, hooks) {
        field.replaceSelection(u"Hello\rworld", false, true);
    }
    RichEdit field;
};

// Records the "textInput" offers and change announcements, preventing the offers when told.
struct CommitHooks : RichEditHooks {
    bool pasteInputPrevented(RichEdit&, const std::string& utf8) override {
        offers.push_back(utf8);
        return prevent;
    }
    void userEdited(RichEdit&) override { ++changes; }
    bool prevent = false;
    std::vector<std::string> offers;
    int changes = 0;
};

TEST(TextFieldServices, CopiedCellsRestoreUpToTheirZeroCellWithinTheText) {
    ServicesField a;
    const std::vector<EChar> cells = a.field.copyCells(1, 4);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells.back().code, 0);
    EXPECT_TRUE(a.field.copyCells(3, 3).empty());
    struct Case {
        int64_t at;
        std::u16string after;
    };
    // A restore stops at the end of the text.
    for (const Case& each : {Case{0, u"elllo\rworld"}, Case{8, u"Hello\rwoell"}, Case{10, u"Hello\rworle"},
                             Case{11, u"Hello\rworld"}}) {
        ServicesField b;
        b.field.restoreCells(each.at, cells.data());
        EXPECT_EQ(b.field.text(), each.after) << each.at;
    }
}

TEST(TextFieldServices, RestoringWithNothingRememberedSelectsTheWholeText) {
    ServicesField a;
    a.field.lastSelectionStart = a.field.lastSelectionEnd = -1;
    a.field.restoreSelection();
    EXPECT_EQ(a.field.selectionStart, 0);
    EXPECT_EQ(a.field.selectionEnd, a.field.textLength);
    a.field.setSelection(2, 4, true);
    a.field.saveSelection();
    a.field.setSelection(0, 0, true);
    a.field.restoreSelection();
    EXPECT_EQ(a.field.selectionStart, 2);
    EXPECT_EQ(a.field.selectionEnd, 4);
}

TEST(TextFieldServices, BlurShowsNoSelectionUnlessAlwaysShown) {
    for (const uint8_t always : {0, 1}) {
        ServicesField a;
        a.field.alwaysShowSelection = always;
        a.field.setSelection(1, 3, true);
        a.field.blurSelection();
        EXPECT_EQ(a.field.selectionEnd, always ? 3 : 0) << int(always);
    }
}

TEST(TextFieldServices, SettingTheAutoSizeModeWaitsForTheNextBoundsQuery) {
    ServicesField a;
    a.field.autoSizeValid = 1;
    a.field.setAutoSize(2);
    EXPECT_EQ(a.field.autoSizeMode, 2);
    EXPECT_EQ(a.field.autoSizeValid, 0);
}

// Marked text is replaced while it is composed and committed in its place.
TEST(TextFieldServices, CompositionReplacesItsMarkedTextUntilCommitted) {
    ServicesField a;
    const int64_t end = a.field.textLength;
    a.field.setSelection(end, end, true);
    a.field.compositionStart = a.field.compositionEnd = end;
    a.field.setComposition(u"ab", 1, 1);
    EXPECT_EQ(a.field.text(), u"Hello\rworldab");
    int64_t start = 0, stop = 0;
    a.field.getComposition(start, stop);
    EXPECT_EQ(start, end);
    EXPECT_EQ(stop, end + 2);
    EXPECT_EQ(a.field.selectionStart, end + 1);
    a.field.setComposition(u"xyz", 3, 3);
    EXPECT_EQ(a.field.text(), u"Hello\rworldxyz");
    EXPECT_EQ(a.field.selectionEnd, end + 3);
    a.field.commitComposition(u"Z");
    EXPECT_EQ(a.field.text(), u"Hello\rworldZ");
    a.field.getComposition(start, stop);
    EXPECT_EQ(start, stop);
    EXPECT_EQ(a.field.selectionEnd, end + 1);
    EXPECT_EQ(a.field.composing, 0);
}

// A commit is offered as "textInput" first; a cancelled one removes the marked text.
TEST(TextFieldServices, ACommitWithItsEventCanBeCancelled) {
    for (const bool prevent : {false, true}) {
        CommitHooks hooks;
        hooks.prevent = prevent;
        ServicesField a(&hooks);
        const int64_t end = a.field.textLength;
        a.field.setSelection(end, end, true);
        a.field.compositionStart = a.field.compositionEnd = end;
        a.field.setComposition(u"ab", 2, 2);
        a.field.commitCompositionWithEvent(u"\u00e9!");
        EXPECT_EQ(a.field.text(), prevent ? u"Hello\rworld" : u"Hello\rworld\u00e9!") << prevent;
        EXPECT_EQ(hooks.offers, std::vector<std::string>{"\xc3\xa9!"});
        EXPECT_EQ(hooks.changes, prevent ? 0 : 1);
        // Nothing is marked any more: a second commit does nothing.
        a.field.commitCompositionWithEvent(u"x");
        EXPECT_EQ(hooks.offers.size(), 1u);
    }
}

}  // namespace
