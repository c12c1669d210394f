// The services around a classic text field: cells copied and restored with their
// formats, the selection remembered and restored, and the auto-size setter.

#include <gtest/gtest.h>

#include "text/classic/RichEdit.h"

namespace {

using namespace textclassic;

struct Field {
    Field() : field(nullptr, ECharFormat{}) { field.replaceSelection(u"Hello\rworld", false, true); }
    RichEdit field;
};

TEST(TextFieldServices, CopiedCellsRestoreUpToTheirZeroCellWithinTheText) {
    Field a;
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
        Field b;
        b.field.restoreCells(each.at, cells.data());
        EXPECT_EQ(b.field.text(), each.after) << each.at;
    }
}

TEST(TextFieldServices, RestoringWithNothingRememberedSelectsTheWholeText) {
    Field a;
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
        Field a;
        a.field.alwaysShowSelection = always;
        a.field.setSelection(1, 3, true);
        a.field.blurSelection();
        EXPECT_EQ(a.field.selectionEnd, always ? 3 : 0) << int(always);
    }
}

TEST(TextFieldServices, SettingTheAutoSizeModeWaitsForTheNextBoundsQuery) {
    Field a;
    a.field.autoSizeValid = 1;
    a.field.setAutoSize(2);
    EXPECT_EQ(a.field.autoSizeMode, 2);
    EXPECT_EQ(a.field.autoSizeValid, 0);
}

// Marked text is replaced while it is composed and committed in its place.
TEST(TextFieldServices, CompositionReplacesItsMarkedTextUntilCommitted) {
    Field a;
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

}  // namespace
