// The native field of a StageText as its controller drives it: edits held to the
// maximum length and the restrict map, Return in a single-line field, the keyboard's
// show and hide in the order the owner hears them, selection and text rules, clipping,
// and the properties the controller forwards to the field.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/quartzcore/CALayer.h"
#include "host/uikit/UIKeyboard.h"
#include "ios/views/CTStageTextCntlr.h"
#include "tests/ios/CTStageViewWorld.h"

namespace ios {
namespace {

// An owner that records what the controller tells it, as text.
class RecordingOwner final : public CTStageTextOwner {
public:
    void notifyEditingBegan() override { log.push_back("began"); }
    void notifyEditingEnded() override { log.push_back("ended"); }
    void notifyTextChanged() override { log.push_back("changed"); }
    // The answer runs against the method's name: true stops the keyboard, and the field then does
    // not begin editing.
    bool shouldActivateSoftKeyboard() override {
        log.push_back("activating");
        return preventKeyboard;
    }
    // The text gives left, top, right, bottom, which is not the order of the fields in an SRECT
    // initializer. keyboardShown() has to build exactly the same string.
    void notifySoftKeyboardShown(const Zunder::SRECT& rect) override {
        log.push_back("shown " + std::to_string(rect.xmin) + " " + std::to_string(rect.ymin) + " " +
                      std::to_string(rect.xmax) + " " + std::to_string(rect.ymax));
    }
    void notifySoftKeyboardHidden(int32_t kind) override { log.push_back("hidden " + std::to_string(kind)); }
    // True means a listener prevented the default, so the field keeps its focus and the keyboard
    // stays up.
    bool notifyReturnKey() override {
        log.push_back("return");
        return preventReturn;
    }
    uint32_t getMaxChars() override { return maxChars; }
    // Tests change the set while a controller is alive and expect the next call to follow it, so
    // the controller has to ask at the time of use and not keep an answer from its construction.
    bool hasCompatibilitySwitch(int number) override { return switches.count(number) != 0; }

    std::vector<std::string> log;
    bool preventKeyboard = false;
    bool preventReturn = false;
    // Zero stands for no limit, not for a field that takes no characters.
    uint32_t maxChars = 0;
    std::set<int> switches;
};

class StageTextController : public testing::KeyWindowStageViewWorld {
protected:
    // Controllers local to a test body are already destroyed when this runs, so a control still
    // holding focus is found through the static lookup. Resigning it keeps one test's focus out of
    // the next, and is done before the base fixture is torn down.
    void TearDown() override {
        if (host::UITextControl* first = host::UITextControl::currentFirstResponder())
            first->resignFirstResponder();
        KeyWindowStageViewWorld::TearDown();
    }
    static host::UITextControl& field(CTStageTextCntlr& controller) { return controller.textView(); }
    // Each edge is cut to whole points before it is scaled: 10.5 at scale 2 gives 20, not 21. The
    // right and bottom edges are summed first and cut afterwards. The session test calls this
    // after the keyboard has gone, so it depends on shownFrame() still giving the frame then.
    std::string keyboardShown() {
        const host::CGRect frame = view->convertRectFromWindow(host::UIKeyboard::shared().shownFrame());
        const int32_t scale = int32_t(CTUtilities::scale());
        return "shown " + std::to_string(int32_t(frame.origin.x) * scale) + " " +
               std::to_string(int32_t(frame.origin.y) * scale) + " " +
               std::to_string(int32_t(frame.origin.x + frame.size.width) * scale) + " " +
               std::to_string(int32_t(frame.origin.y + frame.size.height) * scale);
    }

    // As a fixture member the owner outlives the controllers that take its address in the test
    // bodies. Its log keeps growing through a test, so a test that checks a later stage clears it
    // first.
    RecordingOwner owner;
};

TEST_F(StageTextController, EditsAreHeldToTheMaximumLengthAndTheRestrictMapAsAWhole) {
    struct Case {
        const char* name;
        uint32_t maxChars;
        bool everyEditHeld;  // switch 55
        // Null means no restrict map at all, while an empty string makes a map that refuses every
        // character.
        const char16_t* restrict;
        const char16_t* text;
        host::NSRange range;
        const char16_t* replacement;
        bool accepted;
    };
    // The length that counts is the one after the edit. Typing gives 5 + 1 = 6 and is refused at
    // 5; replacing gives 5 - 1 + 1 = 5 and passes. Deleting one of seven leaves 6, still too long,
    // yet passes as a pure deletion unless switch 55 is on.
    const Case cases[] = {
        {"typing past the limit", 5, false, nullptr, u"abcde", {5, 0}, u"f", false},
        {"replacing at the limit", 5, false, nullptr, u"abcde", {4, 1}, u"x", true},
        {"deleting above the limit", 5, false, nullptr, u"abcdefg", {6, 1}, u"", true},
        {"deleting above the limit, every edit held", 5, true, nullptr, u"abcdefg", {6, 1}, u"", false},
        {"deleting to the limit, every edit held", 5, true, nullptr, u"abcdef", {5, 1}, u"", true},
        {"no limit", 0, false, nullptr, u"abcdefg", {7, 0}, u"hij", true},
        {"a paste with one refused character", 0, false, u"0-9", u"", {0, 0}, u"12a", false},
        {"a paste of allowed characters", 0, false, u"0-9", u"", {0, 0}, u"12", true},
        {"a deletion under a restrict", 0, false, u"0-9", u"ab", {0, 1}, u"", true},
        {"an empty restrict allows nothing", 0, false, u"", u"", {0, 0}, u"a", false},
    };
    for (const Case& c : cases) {
        // A new controller for each case keeps an earlier restrict map from carrying over. The
        // owner is shared, so its limit and switches are set anew each time.
        CTStageTextCntlr controller(&owner, {});
        owner.maxChars = c.maxChars;
        owner.switches = c.everyEditHeld ? std::set<int>{55} : std::set<int>{};
        if (c.restrict) controller.setRestrictMap(std::make_shared<RestrictMap>(c.restrict, true));
        // The cases rely on text set by code escaping both checks: the range {6, 1} needs all
        // seven characters under a limit of 5, and "ab" has to stand under "0-9".
        controller.setText(c.text);
        host::UITextControl& text = field(controller);
        const std::u16string before = text.text();
        // A refused edit is dropped whole and not trimmed: "12a" under "0-9" leaves the field
        // empty instead of inserting "12".
        EXPECT_EQ(text.replaceTextInRange(c.range, c.replacement), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(text.text(), before) << c.name;
        }
    }
}

TEST_F(StageTextController, ReturnThatAListenerPreventsKeepsTheFieldEditing) {
    CTStageTextCntlr controller(&owner, {});
    controller.setStage(view.get());
    controller.beginEditing();
    // Drops the entries logged by beginning to edit, so the final check also proves that neither
    // "ended" nor "hidden" followed the Return.
    owner.log.clear();
    owner.preventReturn = true;
    field(controller).pressReturn();
    EXPECT_TRUE(field(controller).isFirstResponder());
    EXPECT_TRUE(host::UIKeyboard::shared().isVisible());
    EXPECT_EQ(owner.log, std::vector<std::string>{"return"});
}

TEST_F(StageTextController, AFieldSessionReportsFocusTextKeyboardAndHowTheKeyboardWent) {
    CTStageTextCntlr controller(&owner, {});
    controller.setStage(view.get());
    controller.updateViewPort({{10, 300}, {200, 30}});
    controller.beginEditing();
    field(controller).typeText(u"hi");
    field(controller).pressReturn();
    // The owner is asked about the keyboard before the field gains focus, and hears of the Return
    // before editing ends, while it can still prevent it. "hi" arrives as one edit and so logs a
    // single "changed". The 1 marks a hide caused by Return.
    const std::vector<std::string> returned{"activating", "began", keyboardShown(), "changed",
                                            "return",     "ended", "hidden 1"};
    EXPECT_EQ(owner.log, returned);
    // The next hide, by other means, is content-triggered.
    owner.log.clear();
    controller.beginEditing();
    controller.endEditing();
    // The mark left by Return must be used up by the first hide; if it stayed set, this one would
    // also report 1.
    const std::vector<std::string> ended{"activating", "began", keyboardShown(), "ended", "hidden 0"};
    EXPECT_EQ(owner.log, ended);
    EXPECT_EQ(controller.text(), u"hi");
}

TEST_F(StageTextController, APreventedKeyboardKeepsTheFieldFromEditing) {
    CTStageTextCntlr controller(&owner, {});
    controller.setStage(view.get());
    owner.preventKeyboard = true;
    controller.beginEditing();
    EXPECT_FALSE(field(controller).isFirstResponder());
    // Refusal comes before any focus change, so no "began" is logged and no "ended" has to balance
    // it.
    EXPECT_EQ(owner.log, std::vector<std::string>{"activating"});
}

TEST_F(StageTextController, AHideWhileAnotherFieldEditsIsReportedOnlyUnderSwitch63) {
    // Declared ahead of the controllers so that it is destroyed after them, as they hold its
    // address.
    RecordingOwner other;
    CTStageTextCntlr editing(&owner, {});
    CTStageTextCntlr idle(&other, {});
    editing.setStage(view.get());
    idle.setStage(view.get());
    editing.beginEditing();
    editing.endEditing();
    EXPECT_TRUE(other.log.empty());
    // The keyboard's hide concerns every field, but a controller that was not editing passes it on
    // only with this switch. It reports 0, since no Return was pressed.
    other.switches = {63};
    editing.beginEditing();
    editing.endEditing();
    EXPECT_EQ(other.log, std::vector<std::string>{"hidden 0"});
}

TEST_F(StageTextController, ANonEditableFieldDoesNotBeginAndLosesItsClearButton) {
    CTStageTextCntlr controller(&owner, {});
    controller.setClearButton("always");
    // The unchecked cast holds because a controller made with {} has a single-line UITextField;
    // one made with {true} has a UITextView.
    auto& text = static_cast<host::UITextField&>(field(controller));
    EXPECT_EQ(text.clearButtonMode(), host::UITextFieldViewModeAlways);
    controller.beginEditing();
    controller.setEditable(false);
    EXPECT_FALSE(text.isFirstResponder());
    EXPECT_EQ(text.clearButtonMode(), host::UITextFieldViewModeNever);
    controller.beginEditing();
    EXPECT_FALSE(text.isFirstResponder());
    // Making the field editable again does not bring back the earlier "always". The mode was
    // overwritten with never, so a caller that wants the button must set it again.
    controller.setEditable(true);
    EXPECT_EQ(text.clearButtonMode(), host::UITextFieldViewModeNever);
    controller.setClearButton("unlessEditing");
    EXPECT_EQ(text.clearButtonMode(), host::UITextFieldViewModeUnlessEditing);
}

TEST_F(StageTextController, ClearButtonModesNameTheFieldsViewModes) {
    struct Case {
        const char* mode;
        int64_t value;
    };
    // Names are matched exactly, case included, and anything unknown falls back to 1,
    // whileEditing: both "Always" and the empty string do. The first element is spelled Case{...}
    // because the list's element type is deduced from it.
    for (const Case& c :
         {Case{"never", 0}, {"whileEditing", 1}, {"unlessEditing", 2}, {"always", 3}, {"Always", 1}, {"", 1}})
        EXPECT_EQ(CTStageTextCntlr::convertToViewModeEnum(c.mode), c.value) << c.mode;
}

TEST_F(StageTextController, SelectionClampsInAMultiLineFieldAndIsNotReadInASingleLineOne) {
    CTStageTextCntlr multi(&owner, {true});
    multi.setText(u"abc");
    // An index out of range on either side lands at the end of the text. In "abc" both 5 and -1
    // become 3, which leaves a caret at {3, 0}; if -1 were read as 0, the selection would be {0,
    // 3}.
    multi.setSelectionFrom_to(5, -1);
    EXPECT_EQ(field(multi).selectedRange(), (host::NSRange{3, 0}));
    // Ends given in reverse are put in order, so the start reads 1 and the end 2.
    multi.setSelectionFrom_to(2, 1);
    EXPECT_EQ(multi.selectionStartIndex(), 1);
    EXPECT_EQ(multi.selectionEndIndex(), 2);
    // NSNotFound is a huge location, so it has to be tested for before an end index is computed
    // from it; -1 reports that there is no selection.
    field(multi).setSelectedRange({host::NSNotFound, 0});
    EXPECT_EQ(multi.selectionEndIndex(), -1);

    CTStageTextCntlr single(&owner, {});
    single.setText(u"abcd");
    // A single-line field answers -1 for both ends even though it holds text.
    EXPECT_EQ(single.selectionStartIndex(), -1);
    EXPECT_EQ(single.selectionEndIndex(), -1);
    single.setSelectionFrom_to(0, 4);
    EXPECT_EQ(field(single).selectedRange(), (host::NSRange{4, 0}));  // without switch 59
    owner.switches = {59};
    single.setSelectionFrom_to(1, 4);
    EXPECT_EQ(field(single).selectedRange(), (host::NSRange{4, 0}));  // only the whole text
    // The whole text may be named from either end: (4, 0) selects all four characters, as {0, 4}.
    single.setSelectionFrom_to(4, 0);
    EXPECT_EQ(field(single).selectedRange(), (host::NSRange{0, 4}));
}

TEST_F(StageTextController, ASingleLineFieldShowsATabAsASpace) {
    CTStageTextCntlr single(&owner, {});
    CTStageTextCntlr multi(&owner, {true});
    single.setText(u"a\tb");
    multi.setText(u"a\tb");
    // The tab is really replaced, since reading the text back gives the space; code that needs
    // tabs kept has to use a multi-line field.
    EXPECT_EQ(single.text(), u"a b");
    EXPECT_EQ(multi.text(), u"a\tb");
}

TEST_F(StageTextController, ClippingKeepsTheFieldInPlaceOnScreen) {
    CTStageTextCntlr controller(&owner, {});
    controller.setStage(view.get());
    controller.updateViewPort({{100, 100}, {80, 20}});
    // The clipping view is put between the stage and the field. To stay where it was on screen,
    // the field's origin becomes relative to the clip: 100 - 50 = 50 on both axes.
    controller.clipToRect({{50, 50}, {200, 200}});
    ASSERT_NE(controller.clippingView(), nullptr);
    EXPECT_EQ(field(controller).superview(), controller.clippingView().get());
    EXPECT_EQ(controller.clippingView()->superview(), view.get());
    EXPECT_EQ(field(controller).frame().origin.x, 50);
    EXPECT_EQ(field(controller).frame().origin.y, 50);
    // The controller still answers with the stage, although the field's direct superview is now
    // the clipping view.
    EXPECT_EQ(controller.stageView(), view.get());
    // A view port is placed relative to the clipping view.
    controller.updateViewPort({{120, 90}, {80, 20}});
    EXPECT_EQ(field(controller).frame().origin.x, 70);
    EXPECT_EQ(field(controller).frame().origin.y, 40);
    // Removing the clip adds its origin back, 70 + 50 = 120 and 40 + 50 = 90, so the latest view
    // port survives, not the one from before clipping.
    controller.removeClip();
    EXPECT_EQ(controller.clippingView(), nullptr);
    EXPECT_EQ(field(controller).superview(), view.get());
    EXPECT_EQ(field(controller).frame().origin.x, 120);
    EXPECT_EQ(field(controller).frame().origin.y, 90);
    controller.setStage(nullptr);
    EXPECT_EQ(controller.stageView(), nullptr);
}

TEST_F(StageTextController, TheFieldStartsPlainAndTakesWhatIsForwarded) {
    CTStageTextCntlr controller(&owner, {});
    host::UITextControl& text = field(controller);
    EXPECT_EQ(text.returnKeyType(), 0);
    EXPECT_EQ(text.autocorrectionType(), host::UITextAutocorrectionTypeNo);
    EXPECT_EQ(text.autocapitalizationType(), 0);
    EXPECT_EQ(text.font()->pointSize(), 12);
    EXPECT_EQ(text.backgroundColor(), host::UIColor::clearColor());
    controller.setAutoCorrect(true);
    EXPECT_EQ(text.autocorrectionType(), host::UITextAutocorrectionTypeYes);
    controller.setVisible(false);
    EXPECT_TRUE(text.isHidden());
    // With no colour chosen yet the border is drawn in mid grey; a colour set later takes effect
    // at once on a border already showing.
    controller.setBorder(true);
    EXPECT_EQ(text.layer()->borderWidth(), 1.0);
    EXPECT_EQ(text.layer()->borderColor(), (host::CALayer::BorderColor{0.5, 0.5, 0.5, 1}));
    controller.setBorderColor(host::UIColor::blackColor());
    EXPECT_EQ(text.layer()->borderColor(), (host::CALayer::BorderColor{0, 0, 0, 1}));
    controller.setBorder(false);
    EXPECT_EQ(text.layer()->borderWidth(), 0);
    controller.setDisplayAsPassword(true);
    EXPECT_TRUE(controller.displayAsPassword());

    // The negative insets, top -4 and left -8, draw a multi-line field's text up and to the left.
    CTStageTextCntlr multi(&owner, {true});
    EXPECT_EQ(static_cast<host::UITextView&>(field(multi)).contentInset(),
              (host::UIEdgeInsets{-4, -8, 0, 0}));
}

// One match is enough: "F-BoldItalic" contains "Italic" though not "Oblique". An empty list
// matches nothing.
TEST(StageTextStrings, ContainsAnyStringIsACaseSensitiveSubstringSearch) {
    EXPECT_TRUE(containsAnyStringInArray("F-BoldItalic", {"Italic", "Oblique"}));
    EXPECT_FALSE(containsAnyStringInArray("F-bold", {"Bold"}));
    EXPECT_FALSE(containsAnyStringInArray("F-Bold", {}));
}

}  // namespace
}  // namespace ios
