// A native editing session over a classic field: the activating event and the keyboard's
// frames, typed text and selections flowing into the field with "change" only when the
// text differs, Return in single-line and multiline fields, the edits the field refuses,
// the end of the session showing the engine's text again, and password fields whose text
// the native view does not keep.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/uikit/UIKeyboard.h"
#include "host/uikit/UIPasteboard.h"
#include "tests/ios/TextEditFieldWorld.h"

namespace ios {
namespace {

using testing::EditorField;
using Log = std::vector<std::string>;

class TextEditSession : public testing::TextEditFieldWorld {
protected:
    // The controller sets this flag on the field when a session opens and clears it when the
    // session ends, so the flag alone tells which of the two shows the text.
    bool nativeEditing(const EditorField& field) const {
        return (field.edit->editFlags & TextEditController::kNativeEdit) != 0;
    }
    // Both numbers are positions, whereas a native range is a location and a length: the native
    // {4, 3} is {4, 7} here.
    std::pair<int64_t, int64_t> selection(const EditorField& field) const {
        return {field.edit->selectionStart, field.edit->selectionEnd};
    }
    // The keyboard's announcement and the pan of the field's (10, 20) 100 x 30 points
    // above it, as the stand-in keyboard shows.
    static Log keyboardShown() {
        return {"activate " + std::to_string(int(host::UIKeyboard::shared().height())), "pan 20 30"};
    }
};

TEST_F(TextEditSession, TypingAndReturnInASingleLineFieldFlowBackAndEndTheSession) {
    EditorField field(0, "abc");
    ASSERT_TRUE(focus(field));
    // The view outlives the session and is only hidden, so this reference still serves for the
    // checks after Return.
    host::UITextField& native = controller->textInputField();
    // Placed before the keyboard shows, the pan asks for the whole stage.
    Log expected{"activating", "pan 0 480"};
    for (const std::string& line : keyboardShown()) expected.push_back(line);
    // Reading the log also empties it, so each later check sees just what was logged since the one
    // before.
    EXPECT_EQ(controller->takeLog(), expected);
    EXPECT_EQ(native.text(), u"abc");
    EXPECT_FALSE(native.isHidden());
    EXPECT_TRUE(native.isFirstResponder());
    EXPECT_TRUE(nativeEditing(field)) << "the engine stops drawing the text";
    EXPECT_EQ(controller->triggerType(), TextEditController::kContentTriggered);

    ASSERT_TRUE(native.typeText(u"d"));
    EXPECT_EQ(field.text(), "abcd");
    EXPECT_EQ(selection(field), (std::pair<int64_t, int64_t>{4, 4})) << "the caret follows the native one";
    EXPECT_EQ(controller->takeLog(), Log{"change abcd"});
    // The backspace takes the "d" away again and is reported like typing, as one change carrying
    // the whole new text.
    ASSERT_TRUE(native.deleteBackward());
    EXPECT_EQ(controller->takeLog(), Log{"change abc"});

    native.pressReturn();
    // The order matters: the player gets the key while the field still has the focus, then the
    // focus goes, the engine's text is rendered, and only then is the deactivation told. Its cause
    // is "user" here, and the last pan gives the whole height of the stage back.
    EXPECT_EQ(controller->takeLog(),
              (Log{"key down 13", "key up 13", "focus removed", "render", "deactivate user", "pan 0 480"}));
    EXPECT_FALSE(nativeEditing(field)) << "the engine draws the text again";
    EXPECT_TRUE(native.isHidden());
    EXPECT_FALSE(native.isFirstResponder());
    EXPECT_EQ(controller->focusedRichEdit(), nullptr);
    EXPECT_FALSE(controller->hasEditFieldObject());
    EXPECT_FALSE(controller->isKeyboardActive());
    // Return ends the editing of a single-line field without adding a character to it.
    EXPECT_EQ(field.text(), "abc");
}

TEST_F(TextEditSession, AMultilineFieldTakesSelectionsAndLineBreaksAndMirrorsTheFieldsSelection) {
    EditorField field(textclassic::kMultiline, "one\ntwo");
    // Selected before the focus, so that the opening session has a selection to carry into the
    // view.
    field.edit->setSelection(0, 3, true);
    ASSERT_TRUE(focus(field));
    controller->takeLog();
    UITextViewZeroBottomInset& native = controller->textInputView();
    EXPECT_EQ(native.text(), u"one\ntwo");
    EXPECT_TRUE((native.selectedRange() == host::NSRange{0, 3}));
    EXPECT_TRUE((native.lastScrolledRange() == host::NSRange{0, 3}));
    EXPECT_TRUE(native.isScrollEnabled());
    EXPECT_FALSE(controller->hasTextInputField()) << "only the view the field needs is made";

    // In "one\ntwo" the line break is character 3, so location 4 and length 3 cover "two",
    // positions 4 to 7.
    native.userSelects({4, 3});
    EXPECT_EQ(selection(field), (std::pair<int64_t, int64_t>{4, 7}));
    // In a multiline field Return is an ordinary edit: the break replaces the selected "two",
    // leaving "one\n\n" with the caret after its fifth character. No key events are logged and the
    // session goes on. The log's single entry also shows that selecting alone dispatches no
    // change.
    native.pressReturn();
    EXPECT_EQ(field.text(), "one\n\n");
    EXPECT_EQ(selection(field), (std::pair<int64_t, int64_t>{5, 5}));
    EXPECT_EQ(controller->takeLog(), Log{"change one\n\n"});

    // A selection the field reports mirrors into the view, unless it came from it.
    field.edit->setSelection(1, 2, true);
    // True marks the selection as the view's own, so the view keeps its caret at 5. With false the
    // field's positions 1 to 2 are written back as location 1, length 1.
    controller->onEditTextSelectionChanged(true);
    EXPECT_TRUE((native.selectedRange() == host::NSRange{5, 0}));
    controller->onEditTextSelectionChanged(false);
    EXPECT_TRUE((native.selectedRange() == host::NSRange{1, 1}));

    // Ended from the program's side, the session logs no key events and no loss of focus, and the
    // cause is "content" instead of "user".
    controller->showSoftKeyboard(false);
    EXPECT_EQ(controller->takeLog(), (Log{"render", "deactivate content", "pan 0 480"}));
    EXPECT_FALSE(nativeEditing(field));
    EXPECT_TRUE(native.isHidden());
    EXPECT_FALSE(native.isScrollEnabled());
    EXPECT_FALSE(controller->hasEditFieldObject());
}

TEST_F(TextEditSession, TheSameTextAgainOrAnEmptyFieldClearedDispatchesNoChange) {
    EditorField field(0, "");
    ASSERT_TRUE(focus(field));
    controller->takeLog();
    // The field is already empty, so this succeeds without a change event. Of the two calls with
    // "xy" that follow, the first alone alters the text and is logged.
    EXPECT_TRUE(controller->setTextAndDispatchEvents(""));
    EXPECT_TRUE(controller->setTextAndDispatchEvents("xy"));
    EXPECT_TRUE(controller->setTextAndDispatchEvents("xy"));
    EXPECT_EQ(controller->takeLog(), Log{"change xy"});
}

// The length that counts is the one after the replacement: putting "xyz" over two of the four
// characters gives 4 - 2 + 3 = 5, just at the limit, while "wxyz" gives 6. A limit of 0 means
// none. "12a" is refused for its last character, and its allowed digits are not kept either.
TEST_F(TextEditSession, EditsTheFieldDoesNotAllowAreRefusedWhole) {
    struct Case {
        const char* name;
        int32_t maxChars;
        const char16_t* restrict;
        bool resigning;
        host::NSRange range;
        const char16_t* replacement;
        bool accepted;
    };
    // The field holds "abcd".
    const Case cases[] = {
        {"to the limit", 5, nullptr, false, {1, 2}, u"xyz", true},
        {"past the limit", 5, nullptr, false, {1, 2}, u"wxyz", false},
        {"no limit", 0, nullptr, false, {4, 0}, u"efghij", true},
        {"a paste with one refused character", 0, u"0-9", false, {4, 0}, u"12a", false},
        {"a paste of allowed characters", 0, u"0-9", false, {4, 0}, u"12", true},
        {"while the application resigns", 0, nullptr, true, {4, 0}, u"e", false},
    };
    for (const Case& c : cases) {
        EditorField field(0, "abcd");
        field.edit->maxChars = c.maxChars;
        if (c.restrict) {
            const std::u16string restrict = c.restrict;
            field.edit->setRestrict(&restrict);
        }
        ASSERT_TRUE(focus(field)) << c.name;
        controller->takeLog();
        // Set once the session is open, so that the refusal comes from the edit and not from the
        // opening.
        controller->resigning = c.resigning;
        host::UITextField& native = controller->textInputField();
        EXPECT_EQ(native.replaceTextInRange(c.range, c.replacement), c.accepted) << c.name;
        // A refusal has to leave no trace: neither a shortened text in the field nor a change
        // event.
        if (!c.accepted) {
            EXPECT_EQ(field.text(), "abcd") << c.name;
            EXPECT_TRUE(controller->takeLog().empty()) << c.name;
        }
        // The flag is cleared and the session ended before the field goes out of scope, so the
        // next case opens on a fresh field with nothing carried over.
        controller->resigning = false;
        controller->showSoftKeyboard(false);
    }
}

TEST_F(TextEditSession, NoChangeReachesAFieldThatIsGoneOrWhenTheVMCannotBeEntered) {
    EditorField field(0, "abc");
    ASSERT_TRUE(focus(field));
    controller->takeLog();
    // With the field gone the call still returns true, though nothing is written. The false
    // returned below is kept for text that was refused.
    controller->fieldAlive = false;
    EXPECT_TRUE(controller->setTextAndDispatchEvents("gone"));
    EXPECT_EQ(field.text(), "abc");
    controller->fieldAlive = true;
    controller->entryRefused = true;
    EXPECT_FALSE(controller->setTextAndDispatchEvents("refused"));
    // Typing in the native view meets the same refusal, so the view does not take the character
    // either.
    EXPECT_FALSE(controller->textInputField().typeText(u"x"));
    EXPECT_EQ(field.text(), "abc");
    // The VM can be entered again here, so the resigning flag alone accounts for this refusal.
    controller->resigning = true;
    controller->entryRefused = false;
    EXPECT_FALSE(controller->setTextAndDispatchEvents("resigning"));
    EXPECT_EQ(field.text(), "abc");
    EXPECT_TRUE(controller->takeLog().empty());
}

TEST_F(TextEditSession, APreventedActivatingOrNonInteractiveFullScreenOpensNoEditor) {
    EditorField field(0, "abc");
    controller->preventActivating = true;
    // A prevented event is not a failure: the request returns true, but it stops after the event,
    // before any pan, view or keyboard.
    EXPECT_TRUE(focus(field));
    EXPECT_EQ(controller->takeLog(), Log{"activating"});
    EXPECT_FALSE(controller->hasTextInputField());
    EXPECT_EQ(controller->focusedRichEdit(), nullptr);
    EXPECT_FALSE(host::UIKeyboard::shared().isVisible());

    controller->preventActivating = false;
    controller->nonInteractiveFullScreen = true;
    // Here the request fails, and before the activating event is dispatched, as the empty log
    // shows.
    EXPECT_FALSE(focus(field));
    EXPECT_TRUE(controller->takeLog().empty());
    EXPECT_EQ(controller->focusedRichEdit(), nullptr);
}

TEST_F(TextEditSession, ADeactivationLeavesNoFieldAttachedEvenWithoutAKeyboard) {
    EditorField field(0, "abc");
    // The field is attached directly, without an activation, so there is a field to let go of but
    // no view or keyboard to close.
    controller->focused = field.edit.get();
    EXPECT_TRUE(controller->showSoftKeyboard(false));
    EXPECT_EQ(controller->focusedRichEdit(), nullptr);
    EXPECT_FALSE(controller->hasEditFieldObject());
    EXPECT_FALSE(controller->hasTextInputField());
}

TEST_F(TextEditSession, AnotherFieldTakingTheFocusEndsTheFirstSessionBeforeTheSecondBegins) {
    EditorField first(0, "first");
    EditorField second(textclassic::kMultiline, "second");
    ASSERT_TRUE(focus(first));
    controller->takeLog();
    // The first session is still open at this point. The two fields need different native views,
    // so the first view has to be hidden explicitly and is not simply reused.
    ASSERT_TRUE(focus(second));
    EXPECT_FALSE(nativeEditing(first));
    EXPECT_TRUE(nativeEditing(second));
    EXPECT_TRUE(controller->textInputField().isHidden());
    EXPECT_FALSE(controller->textInputView().isHidden());
    EXPECT_EQ(controller->textInputView().text(), u"second");
    EXPECT_EQ(controller->focusedRichEdit(), second.edit.get());
}

// The field is selected from 0 to 3 in both passes. With the switch off the single-line view opens
// with a bare caret at the end, {3, 0}; with it on the selection is kept as {0, 3}.
TEST_F(TextEditSession, UnderSwitch27AWhollySelectedFieldStartsWhollySelected) {
    for (bool on : {false, true}) {
        EditorField field(0, "abc");
        field.edit->setSelection(0, 3, true);
        controller->selectAllSwitch = on;
        ASSERT_TRUE(focus(field));
        const host::NSRange expected = on ? host::NSRange{0, 3} : host::NSRange{3, 0};
        EXPECT_TRUE(controller->textInputField().selectedRange() == expected) << on;
        controller->showSoftKeyboard(false);
    }
}

TEST_F(TextEditSession, APasswordFieldIsEditedSecurelyAndItsTextStaysNowhereAfterTheSession) {
    host::UIPasteboard* pasteboard = host::UIPasteboard::generalPasteboard();
    // Comparing the count instead of the contents catches a write to the pasteboard whatever was
    // written.
    const int64_t pasteboardChanges = pasteboard->changeCount();
    // The second set of flags repeats the check on the multiline view, which is a separate object
    // with its own text.
    for (uint32_t flags :
         {uint32_t(textclassic::kPassword), uint32_t(textclassic::kPassword | textclassic::kMultiline)}) {
        EditorField field(flags, "secret");
        ASSERT_TRUE(focus(field));
        host::UITextControl& native = (flags & textclassic::kMultiline)
                                          ? static_cast<host::UITextControl&>(controller->textInputView())
                                          : controller->textInputField();
        EXPECT_TRUE(native.isSecureTextEntry());
        EXPECT_TRUE(native.typeText(u"!"));
        // Six characters and the typed one make seven. The mark is searched for anywhere, so the
        // test does not depend on where the caret started.
        EXPECT_EQ(field.text().size(), 7u);
        EXPECT_NE(field.text().find('!'), std::string::npos) << "the typing reaches the field";
        controller->showSoftKeyboard(false);
        EXPECT_TRUE(native.isHidden());
        EXPECT_EQ(native.text(), u"") << "the hidden view keeps no password";
    }
    EXPECT_EQ(pasteboard->changeCount(), pasteboardChanges);
    // A plain field that follows is not secure.
    EditorField plain(0, "open");
    // The same text field served the single-line password above, so its secure entry must be
    // switched off again for this one.
    ASSERT_TRUE(focus(plain));
    EXPECT_FALSE(controller->textInputField().isSecureTextEntry());
    controller->showSoftKeyboard(false);
    // Only password text is wiped at the end; a plain field's text stays in the hidden view.
    EXPECT_EQ(controller->textInputField().text(), u"open");
}

TEST_F(TextEditSession, TheNativeViewsAreMadeOnFirstUseAsHiddenChildrenOfTheStageView) {
    EXPECT_FALSE(controller->hasTextInputField());
    EXPECT_FALSE(controller->hasTextInputView());
    // The getters create the views, so the two checks above must come before them.
    host::UITextField& field = controller->textInputField();
    UITextViewZeroBottomInset& view = controller->textInputView();
    for (host::UITextControl* native :
         {static_cast<host::UITextControl*>(&field), static_cast<host::UITextControl*>(&view)}) {
        EXPECT_EQ(native->superview(), stage.get());
        EXPECT_TRUE(native->isHidden());
        EXPECT_EQ(native->font()->pointSize(), 17);
        EXPECT_EQ(native->autocapitalizationType(), 0);
    }
    EXPECT_EQ(field.returnKeyType(), 9);
    EXPECT_EQ(field.clearButtonMode(), host::UITextFieldViewModeAlways);
    EXPECT_EQ(view.autocorrectionType(), host::UITextAutocorrectionTypeNo);
    // Scrolling is off outside a session; a multiline session turns it on and its end turns it off
    // again.
    EXPECT_FALSE(view.isScrollEnabled());
}

}  // namespace
}  // namespace ios
