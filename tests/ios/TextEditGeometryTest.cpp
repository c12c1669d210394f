// The native editor's place and look over a classic field: its frame from the field's
// global bounds under the stage view's zoom (bounds over content size) and the screen
// scale, twips from SWF 8 and pixels before, the single-line view moved out by the
// gutter, the multiline view's margins by alignment, the clear button by width, the
// font size through the field's transform, and the colour and alignment mappings.

#include <gtest/gtest.h>

#include "tests/ios/TextEditFieldWorld.h"

namespace ios {
namespace {

using testing::EditorField;
using textclassic::RichEdit;

class TextEditGeometry : public testing::TextEditFieldWorld {};

std::string frameText(host::CGRect r) {
    char text[96];
    // "%g" keeps six significant digits and drops trailing zeros, so a sum such as 10 - 0.2
    // compares as "9.8" whatever its last binary digits are.
    std::snprintf(text, sizeof text, "%g %g %g %g", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return text;
}

// The frame is the field's rectangle plus a gutter offset that depends on the screen scale: at 1
// it is x + 2, y + 1, width - 2, height - 1; on retina x + 1, y - 0.2, width - 1, height + 0.2. At
// scale 3, 200 and 2200 twips become 66 and 733, then 3 and 36 pixels, so x is 4 and the width 33
// - 1 = 32.
TEST_F(TextEditGeometry, TheSingleLineEditorCoversTheFieldByBoundsZoomAndScreenScale) {
    struct Case {
        const char* name;
        double scale;
        host::CGSize content;  // the stage's content size under the 320 x 480 view
        int32_t version;
        Zunder::SRECT global;  // xmin, xmax, ymin, ymax
        std::string frame;
        bool clearButton;
        // The 12-pixel font follows the same factors as the frame: 12 times the zoom, divided by
        // the screen scale, so 4 at three times and 24 when zoomed in.
        double fontSize;
    };
    const Case cases[] = {
        // (10, 20) to (110, 50) pixels; the view moves out by 2 and 1 points.
        {"unscaled", 1, {320, 480}, 10, {200, 2200, 400, 1000}, "12 21 98 29", true, 12},
        // Each twips edge is halved and cut first; the retina offsets are -1 and 0.2.
        {"retina", 2, {320, 480}, 10, {200, 2200, 400, 1000}, "6 9.8 49 15.2", false, 6},
        {"three times", 3, {320, 480}, 10, {200, 2200, 400, 1000}, "4 5.8 32 10.2", false, 4},
        // A stage twice the view's size is drawn at half size.
        {"zoomed out", 1, {640, 960}, 10, {200, 2200, 400, 1000}, "7 11 48 14", false, 6},
        {"zoomed in", 1, {160, 240}, 10, {200, 2200, 400, 1000}, "22 41 198 59", true, 24},
        // -30 twips is cut to -1 pixel, not -2.
        {"left of the stage", 1, {320, 480}, 10, {-30, 1990, 0, 600}, "1 1 98 29", true, 12},
        // Before SWF 8 the bounds are pixels already.
        {"pixels before SWF 8", 1, {320, 480}, 7, {10, 110, 20, 50}, "12 21 98 29", true, 12},
        {"pixels on retina", 2, {320, 480}, 7, {10, 110, 20, 50}, "6 9.8 49 15.2", false, 6},
    };
    for (const Case& c : cases) {
        EditorField field(0, "abc");
        stage->setContentSize(c.content);
        // Everything the layout depends on is set before the focus, because the frame, font and
        // clear button are read right after the editor opens.
        controller->scale = c.scale;
        controller->swfVersion = c.version;
        controller->globalBounds = c.global;
        ASSERT_TRUE(focus(field)) << c.name;
        const host::UITextField& native = controller->textInputField();
        EXPECT_EQ(frameText(native.frame()), c.frame) << c.name;
        // The button appears on the views 98 and 198 points wide and not on those of 49 or less.
        // The width that counts is the one after scaling, so the same field loses its button on
        // retina.
        EXPECT_EQ(native.clearButtonMode(),
                  c.clearButton ? host::UITextFieldViewModeAlways : host::UITextFieldViewModeNever)
            << c.name;
        ASSERT_NE(native.font(), nullptr);
        EXPECT_EQ(native.font()->pointSize(), c.fontSize) << c.name;
        // The session is closed while `field` still exists, since the field is destroyed at the
        // end of each pass.
        controller->showSoftKeyboard(false);
    }
}

TEST_F(TextEditGeometry, AFieldDrawnLargerGetsALargerFont) {
    struct Case {
        float drawnScale;  // the field's twips to pixels, over 1/20
        double scale;
        double fontSize;
    };
    // The size is 12 * drawnScale / scale, so a field drawn twice as large on a retina screen is
    // back at 12.
    for (const Case& c : {Case{1, 1, 12}, {2, 1, 24}, {2, 2, 12}, {1.5, 1, 18}}) {
        EditorField field(0, "abc");
        // Dividing by 20 makes a drawn scale of 1 mean one pixel per 20 twips, the same transform
        // that EditorField starts with.
        field.edit->textMatrix.setFloatScale(c.drawnScale / 20, c.drawnScale / 20);
        controller->scale = c.scale;
        ASSERT_TRUE(focus(field));
        EXPECT_EQ(controller->getTextFont()->pointSize(), c.fontSize) << c.drawnScale << " " << c.scale;
        controller->showSoftKeyboard(false);
    }
}

// The margins depend on alignment and screen scale together, and Justify is laid out like Left.
TEST_F(TextEditGeometry, TheMultilineEditorKeepsTheFrameAndShiftsItsContentByAlignment) {
    struct Case {
        double scale;
        storage::TextAlign align;
        double left, top;
    };
    const Case cases[] = {
        {1, storage::TextAlign::Left, -1, 7},      {1, storage::TextAlign::Center, 3, 7},
        {1, storage::TextAlign::Right, 7, 7},      {1, storage::TextAlign::Justify, -1, 7},
        {2, storage::TextAlign::Left, 0, 8.5},     {2, storage::TextAlign::Center, -3, 8.5},
        {2, storage::TextAlign::Right, -4.5, 8.5},
    };
    for (const Case& c : cases) {
        // The multiline flag is what selects the text view here; a field without it is edited in
        // the single-line text field instead.
        EditorField field(textclassic::kMultiline, "one\ntwo");
        field.edit->paraFormat.align = c.align;
        controller->scale = c.scale;
        ASSERT_TRUE(focus(field));
        const UITextViewZeroBottomInset& native = controller->textInputView();
        // The frame equals the field's own bounds, with none of the gutter offsets that the
        // single-line view gets. The margins take their place.
        EXPECT_EQ(frameText(native.frame()), frameText(controller->editFieldBounds(*field.edit)));
        EXPECT_EQ(controller->textInputViewLeftMargin(), c.left) << c.scale << " " << int(c.align);
        EXPECT_EQ(controller->textInputViewTopMargin(), c.top) << c.scale << " " << int(c.align);
        // Margins are negated on their way to the inset. Centred text at scale 1 has margins 3 and
        // 7, which become a left inset of -3 and a top inset of -7.
        EXPECT_TRUE((native.contentInset() == host::UIEdgeInsets{-c.top, -c.left, 0, 0}));
        controller->showSoftKeyboard(false);
    }
}

TEST_F(TextEditGeometry, TheZeroBottomInsetViewNeverInsetsItsBottom) {
    UITextViewZeroBottomInset view;
    // The insets run top, left, bottom, right, so the 5 is the one replaced by zero and the other
    // three pass through.
    view.setContentInset({3, 4, 5, 6});
    EXPECT_TRUE((view.contentInset() == host::UIEdgeInsets{3, 4, 0, 6}));
}

TEST_F(TextEditGeometry, MovedBoundsReplaceTheFrameOnlyForTheEditedFieldAndAreNotCut) {
    EditorField field(0, "abc");
    EditorField other(0, "xyz");
    controller->scale = 2;
    ASSERT_TRUE(focus(field));
    EXPECT_TRUE(controller->editTextNeedsNewGlobalBounds(field.edit.get()));
    EXPECT_FALSE(controller->editTextNeedsNewGlobalBounds(other.edit.get()));
    const std::string before = frameText(controller->textInputField().frame());
    // These bounds are far from the edited field's, so the frame would visibly change if the call
    // were not ignored for a field that is not being edited.
    controller->onEditTextGlobalBoundsChanged(other.edit.get(), {0, 4000, 0, 4000});
    EXPECT_EQ(frameText(controller->textInputField().frame()), before);
    // (15, 25) to (115, 55) pixels, halved without cutting: (7.5, 12.5) 50 x 15.
    controller->onEditTextGlobalBoundsChanged(field.edit.get(), {300, 2300, 500, 1100});
    // The opening path would have cut 7.5 and 12.5 to 7 and 12; this path keeps the halves.
    EXPECT_EQ(frameText(controller->cachedEditFieldBounds()), "7.5 12.5 50 15");
    // The cached bounds are stored without the gutter, and the retina offsets are added on top for
    // the view: 7.5 + 1 and 12.5 - 0.2.
    EXPECT_EQ(frameText(controller->textInputField().frame()), "8.5 12.3 49 15.2");
}

TEST_F(TextEditGeometry, OutsideFullScreenTheFullScreenFactorIsOneAndDoesNotApply) {
    // Starts true so that the test fails if the call leaves the flag unwritten.
    bool applies = true;
    EXPECT_EQ(controller->getFullScreenRectScaleFactor(&applies), 1.0);
    EXPECT_FALSE(applies);
}

// The gutter starts at 2 by 2 and each scale in the list multiplies it per axis. For the last case
// x is 2 * 2 * 1.5 = 6 and y is 2 * 1 * 3 = 6, and an empty list leaves it as it was.
TEST(TextEditGutter, TheGutterGrowsWithEveryScaleBelowTheRoot) {
    struct Case {
        std::vector<host::CGPoint> scales;
        host::CGPoint gutter;
    };
    const Case cases[] = {
        {{}, {2, 2}},
        {{{1, 1}}, {2, 2}},
        {{{2, 0.5}}, {4, 1}},
        {{{2, 1}, {1.5, 3}}, {6, 6}},
    };
    for (const Case& c : cases) {
        const host::CGPoint gutter = TextEditController::gutterPointOfScales(c.scales);
        EXPECT_EQ(gutter.x, c.gutter.x);
        EXPECT_EQ(gutter.y, c.gutter.y);
    }
}

TEST(TextEditFormat, ColoursAlignmentsKeyboardsAndSelectionsMapAsUIKitTakesThem) {
    // The colour is packed with alpha in the top byte, then red, green and blue, and each byte is
    // divided by 255.
    const host::UIColor color = TextEditController::colorOfTextColor(0x80FF3300);
    EXPECT_EQ(color.red, 1.0);
    EXPECT_EQ(color.green, 0x33 / 255.0);
    EXPECT_EQ(color.blue, 0.0);
    EXPECT_EQ(color.alpha, 0x80 / 255.0);
    struct KeyboardCase {
        int32_t softKeyboard;
        int64_t keyboardType;
    };
    // The mapping is a table and no fixed offset, since the results skip 5. Values outside the
    // known range, here 6 and -1, fall back to 0.
    for (auto [soft, type] : {KeyboardCase{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {5, 7}, {6, 0}, {-1, 0}})
        EXPECT_EQ(TextEditController::keyboardTypeOf(soft), type) << soft;
    EditorField field(0, "abcdef");
    struct AlignCase {
        storage::TextAlign align;
        int64_t native;
    };
    // Justify gives the same value as Left, in line with the multiline margins, which treat the
    // two alike.
    for (auto [align, native] : {AlignCase{storage::TextAlign::Left, 0},
                                 {storage::TextAlign::Right, 2},
                                 {storage::TextAlign::Center, 1},
                                 {storage::TextAlign::Justify, 0}}) {
        field.edit->paraFormat.align = align;
        EXPECT_EQ(TextEditController::editFieldTextAlignment(*field.edit), native);
    }
    // A selection made backwards is the same range.
    field.edit->selectionStart = 5;
    // The range starts at the smaller end, 2, and its length is the distance 5 - 2 = 3.
    field.edit->selectionEnd = 2;
    EXPECT_TRUE((TextEditController::editFieldSelection(*field.edit) == host::NSRange{2, 3}));
}

}  // namespace
}  // namespace ios

namespace ios {
namespace {

// A stage view whose full-screen state the test chooses, over a player of the world.
class FullScreenStageView final : public testing::CallRecordingStageView {
public:
    using CallRecordingStageView::CallRecordingStageView;
    // Both the const and the plain overload are overridden, so the controller gets the test's
    // answer whichever one it calls.
    bool isFullScreen() override { return fullScreen; }
    bool isFullScreen() const override { return fullScreen; }
    bool fullScreen = true;
};

class TextEditFullScreen : public testing::TextEditFieldWorld {
protected:
    void SetUp() override {
        TextEditFieldWorld::SetUp();
        fullScreenView = std::make_shared<FullScreenStageView>(host::CGRect{{0, 0}, {320, 480}}, nullptr);
        fullScreenView->setContentSize({320, 480});
        // The source rectangle is kept by the player, so this view needs one where the plain
        // fixture passes none.
        fullScreenView->setPlayer(makePlayer());
        window->addSubview(fullScreenView);
        // Replaces the controller that the base fixture built over its own stage view, so that
        // `focus` and the tests work on the full-screen view.
        controller = std::make_unique<testing::FieldWorldController>(fullScreenView.get(), nullptr);
    }
    void TearDown() override {
        // The base goes first because it ends any open session and destroys the controller, which
        // must happen while the full-screen view and its player still exist.
        TextEditFieldWorld::TearDown();
        fullScreenView->setPlayer(nullptr);
        fullScreenView->removeFromSuperview();
        fullScreenView.reset();
    }
    void setSource(Zunder::SRECT source) { fullScreenView->player()->fullScreenSourceRect = source; }

    std::shared_ptr<FullScreenStageView> fullScreenView;
};

// The factor is the smaller of window width over source width and window height over source
// height. For {100, 740, 0, 480} the width is 640, so 320 / 640 = 0.5 wins over 480 / 480 = 1; the
// extent counts, not the far edge.
TEST_F(TextEditFullScreen, SoftwareScalingFitsTheSourceRectangleIntoTheKeyWindow) {
    struct Case {
        const char* name;
        bool fullScreen;
        Zunder::SRECT source;
        double factor;
        bool applies;
    };
    const Zunder::SRECT none{Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty,
                             Zunder::SRECT::kEmpty};
    const Case cases[] = {
        {"not full screen", false, {0, 160, 0, 240}, 1.0, false},
        {"no source rectangle", true, none, 1.0, false},
        {"twice across and down", true, {0, 160, 0, 240}, 2.0, true},
        // 320 / 213 is above 480 / 320, so the smaller one holds.
        {"the smaller quotient", true, {0, 213, 0, 320}, 1.5, true},
        {"wider than the window", true, {100, 740, 0, 480}, 0.5, true},
    };
    for (const Case& c : cases) {
        fullScreenView->fullScreen = c.fullScreen;
        setSource(c.source);
        // Seeded with the opposite of the expected answer, so a flag that was never written fails
        // the case.
        bool applies = !c.applies;
        EXPECT_EQ(controller->getFullScreenRectScaleFactor(&applies), c.factor) << c.name;
        EXPECT_EQ(applies, c.applies) << c.name;
    }
}

// With factor 2 the field's 10, 20, 100 by 30 pixels become 20, 40, 200 by 60. The gutter offsets
// still follow the screen scale of 2, which gives 21, 39.8, 199 and 60.2.
TEST_F(TextEditFullScreen, TheFactorScalesTheFieldAndItsFontCutToAWholeNumberInsteadOfTheScreenScale) {
    struct Case {
        Zunder::SRECT source;
        std::string frame;
        double fontSize;
    };
    const Case cases[] = {
        // A factor of 1.5 scales by 1 on a retina screen that would otherwise halve it.
        {{0, 213, 0, 320}, "11 19.8 99 30.2", 12},
        {{0, 160, 0, 240}, "21 39.8 199 60.2", 24},
    };
    for (const Case& c : cases) {
        setSource(c.source);
        controller->scale = 2;
        EditorField field(0, "abc");
        ASSERT_TRUE(focus(field));
        EXPECT_EQ(frameText(controller->textInputField().frame()), c.frame);
        EXPECT_EQ(controller->getTextFont()->pointSize(), c.fontSize);
        controller->showSoftKeyboard(false);
    }
}

}  // namespace
}  // namespace ios
