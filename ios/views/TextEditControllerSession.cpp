// The native editing session of a classic text field: choosing the focused field and
// configuring the native view over it, the begin and end of the session, the edits the
// field allows, the native text and selection pushed into the field with its "change",
// the field's selection mirrored into a multiline view, and Return in a single-line view.

#include <cmath>
#include <memory>

#include "api/text/TextFieldObject.h"
#include "base/memory/GC.h"
#include "base/memory/GCRoot.h"
#include "base/memory/GCWeakRef.h"
#include "base/text/TextEncoding.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "host/uikit/UIApplication.h"
#include "ios/shell/app/CTAppController.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/views/TextEditController.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/input/VantorKey.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCompatibilityFlags.h"
#include "player/view/View.h"
#include "text/classic/RichEdit.h"

namespace ios {

namespace {

// Player switch 27: a field whose whole text is selected starts fully selected natively.
constexpr uint64_t kSelectsAllOnFocus = uint64_t(1) << 27;
// The largest signed 64-bit value, which UIKit ranges use as NSNotFound for a location that does
// not exist; setTextAndDispatchEvents then leaves the field's selection alone.
constexpr uint64_t kNotFound = 0x7FFFFFFFFFFFFFFF;
constexpr int32_t kReturnKeyCode = 13;
constexpr int32_t kDefaultSoftKeyboard = 0;

// Converts in two calls: the first, without a buffer, yields the size to reserve, the second
// writes the bytes, and its result sets the final length. Empty text returns early, so no empty
// buffer is passed on.
std::string utf8Of(const std::u16string& units) {
    if (units.empty()) return {};
    std::string bytes(size_t(Zunder::utf16ToUtf8(units.data(), int32_t(units.size()), nullptr, 0)), '\0');
    bytes.resize(size_t(
        Zunder::utf16ToUtf8(units.data(), int32_t(units.size()), bytes.data(), int32_t(bytes.size()))));
    return bytes;
}

// Measures and converts like utf8Of, but reserves one unit more than measured; the closing resize
// cuts the text back to the units really written.
std::u16string unitsOf(const std::string& bytes) {
    if (bytes.empty()) return {};
    std::u16string units(size_t(Zunder::utf8ToUtf16(bytes.data(), int32_t(bytes.size()), nullptr, 0)) + 1,
                         u'\0');
    units.resize(size_t(
        Zunder::utf8ToUtf16(bytes.data(), int32_t(bytes.size()), units.data(), int32_t(units.size()))));
    return units;
}

// The whole text of a field, its line ends as LF.
std::string fieldText(const textclassic::RichEdit& edit) {
    return edit.getTextRange(0, edit.textLength, "\n");
}

// The answer depends on the code running in the player at the moment of the call, so it can differ
// between two calls. Without a runtime, a core or flags it is false.
bool runningCodeHasPlayerBits(uint64_t mask) {
    HeskRuntime* runtime = HeskRuntime::existingInstance();
    coreplayer::PlayerAvmCore* core = runtime ? runtime->getCore() : nullptr;
    if (!core) return false;
    const auto* flags = coreplayer::PlayerCompatibilityFlags::of(core->currentCompatibilityFlags());
    return flags && flags->hasPlayerBits(mask);
}

}  // namespace

// Values 0 to 5 index the table, so 2 gives 3 and 5 gives 7; a negative value or one from 6 up
// gives 0.
int64_t TextEditController::keyboardTypeOf(int32_t softKeyboardType) {
    static constexpr int64_t kTypes[] = {0, 2, 3, 4, 6, 7};
    return softKeyboardType >= 0 && softKeyboardType < 6 ? kTypes[softKeyboardType] : 0;
}

// Keeps a weak reference to the field's owner, so an open editor does not keep the field alive.
// The root covers the member m_editFieldObject itself, which keeps the reference object reachable;
// since it is tied to the member's address, one root serves every later field until the reference
// is cleared. A null edit, or one without owner or collector, clears both.
void TextEditController::holdEditFieldObject(textclassic::RichEdit* edit) {
    m_editFieldObject = edit ? weakRefOf(*edit) : nullptr;
    if (!m_editFieldObject) {
        m_editFieldObjectRoot.reset();
        return;
    }
    if (!m_editFieldObjectRoot)
        if (Zunder::GC* gc = fieldCollector())
            m_editFieldObjectRoot =
                std::make_unique<Zunder::GCRoot>(gc, &m_editFieldObject, sizeof m_editFieldObject);
}

// Tells whether the field behind m_focusedRichEdit still exists. Callbacks from the native views
// can come after the field was collected, so they check this before they touch that pointer.
bool TextEditController::canEditAttachedField() const {
    return m_editFieldObject && weakRefAlive(m_editFieldObject);
}

// Ends the native editor that is open, the multiline one first; its end-editing delegate
// ends the session.
void TextEditController::closeOpenEditor() {
    if (m_textInputView && !m_textInputView->isHidden()) {
        // Set before the view resigns, so a text callback that fires during the resignation finds
        // the session ended and writes nothing into the field.
        m_editSessionEnded = true;
        m_textInputView->resignFirstResponder();
    }
    if (m_textInputField && !m_textInputField->isHidden()) {
        m_editSessionEnded = true;
        m_textInputField->resignFirstResponder();
    }
}

// Returns false only in a full screen that takes no input; every other outcome counts as handled,
// even when no editor opens. Showing the keyboard for a second field while the first is being
// edited passes the early exit, because the focused field differs, and so moves the editor over.
bool TextEditController::showSoftKeyboard(bool show) {
    if (isNonInteractiveFullScreen()) return false;
    textclassic::RichEdit* focused = focusedEditText();
    if (isKeyboardActive() == show && focused == m_focusedRichEdit) return true;
    // The old editor must close while m_focusedRichEdit and the weak reference still name the old
    // field: endEditingSession clears the native-edit flag through them. With the new field stored
    // first, the old one would go on drawing only its box.
    closeOpenEditor();
    m_focusedRichEdit = focused;
    holdEditFieldObject(nullptr);
    if (!focused || !show) {
        m_focusedRichEdit = nullptr;
        return true;
    }
    // A true result cancels the opening. The weak reference is still empty at this point, so
    // canEditAttachedField is false while the event runs.
    if (dispatchActivating()) {
        m_focusedRichEdit = nullptr;
        return true;
    }
    m_softKeyboardHidingPanningEnabled = false;
    m_suppressSelectionChange = false;
    m_keyboardHideOnOrientationChange = false;
    m_triggerType = kContentTriggered;
    // Attached before the native view is configured, because becoming first responder can start
    // the session, and startEditingSession sets the native-edit flag only on an attached field.
    holdEditFieldObject(focused);
    textclassic::RichEdit& edit = *focused;
    const std::u16string text = unitsOf(fieldText(edit));
    // shouldChangeText checks against this copy of the limit, not against the field itself.
    m_editFieldMaxChars = edit.maxChars;
    m_textFont = editFieldFont(edit);
    const host::UIColor color = colorOfTextColor(editFieldTextColor(edit));
    const host::CGRect frame = editFieldBounds(edit);
    const int64_t alignment = editFieldTextAlignment(edit);
    setNativeEditorFrame(frame, edit);
    // Fields keep no keyboard type of their own here (the script property has no
    // effect), so each gets the default keyboard.
    const int64_t keyboardType = keyboardTypeOf(kDefaultSoftKeyboard);
    if (!edit.has(textclassic::kMultiline))
        configureTextInputField(edit, text, color, alignment, keyboardType);
    else
        configureTextInputView(edit, text, color, alignment, keyboardType);
    m_softKeyboardHidingPanningEnabled = true;
    return true;
}

void TextEditController::configureTextInputField(textclassic::RichEdit& edit, const std::u16string& text,
                                                 host::UIColor color, int64_t alignment,
                                                 int64_t keyboardType) {
    // The text goes in before the selection is looked at, because the two are compared by length:
    // "hello" with a field selection of location 0 and length 5 is selected whole, while length 3
    // or an empty field leaves the native caret where it is. The field becomes first responder
    // before selectAll, as a selection belongs to the field being edited.
    host::UITextField& field = textInputField();
    field.setText(text);
    field.setSecureTextEntry(edit.has(textclassic::kPassword));
    field.setFont(m_textFont);
    field.setTextColor(color);
    field.setTextAlignment(alignment);
    field.setKeyboardType(keyboardType);
    field.becomeFirstResponder();
    const host::NSRange selection = editFieldSelection(edit);
    if (selectsAllOnFocus() && selection.location == 0 && selection.length != 0 &&
        selection.length == text.size())
        field.selectAll(nullptr);
}

void TextEditController::configureTextInputView(textclassic::RichEdit& edit, const std::u16string& text,
                                                host::UIColor color, int64_t alignment,
                                                int64_t keyboardType) {
    UITextViewZeroBottomInset& view = textInputView();
    view.setText(text);
    view.setSecureTextEntry(edit.has(textclassic::kPassword));
    view.setFont(m_textFont);
    view.setTextColor(color);
    view.setTextAlignment(alignment);
    view.setKeyboardType(keyboardType);
    const host::NSRange selection = editFieldSelection(edit);
    const double lineHeight = m_textFont ? m_textFont->lineHeight() : 0;
    // Starts the view at the line the field shows: with a line height of 20 and scrollV 3 the view
    // begins 60 points below its top margin. Without a font the height counts as 0 and only the
    // margins remain. adjustVantorTextScroll makes the way back when the session ends.
    view.setContentOffset({m_textInputViewLeftMargin, m_textInputViewTopMargin + edit.scrollV * lineHeight});
    view.setSelectedRange(selection);
    view.becomeFirstResponder();
    view.scrollRangeToVisible(selection);
}

void TextEditController::onFocusEditText(bool /*focused*/) {
    focusedEditText();
}

// While the native-edit flag is set the engine draws only the field's box, so the native
// view alone shows the text.
void TextEditController::startEditingSession(bool multiline) {
    // Cleared first, because setTextAndDispatchEvents drops any text that arrives while the
    // session counts as ended. The native view is shown even when the field is gone; only the flag
    // on the field is then skipped.
    m_editSessionEnded = false;
    if (multiline) {
        textInputView().setHidden(false);
        textInputView().setScrollEnabled(true);
    } else {
        textInputField().setHidden(false);
    }
    if (!canEditAttachedField()) return;
    enterVM([&] {
        if (!m_focusedRichEdit) return;
        // The flag alone changes nothing on screen; the dirty mark after it makes the engine draw
        // the field again, now without its text.
        m_focusedRichEdit->editFlags |= kNativeEdit;
        markFieldDirty(*m_focusedRichEdit);
    });
}

// The engine shows the field's text again at once. A password field's text does not
// stay in the hidden native view.
void TextEditController::endEditingSession(bool multiline) {
    // The order avoids a moment without text: the field gets its flag cleared and is rendered
    // first, and only then is the native view hidden. The multiline scroll position is also taken
    // over before that, and m_focusedRichEdit is cleared last because the player block needs it.
    m_editSessionEnded = true;
    if (canEditAttachedField())
        enterVM([&] {
            if (m_focusedRichEdit) {
                m_focusedRichEdit->editFlags &= ~kNativeEdit;
                markFieldDirty(*m_focusedRichEdit);
                if (multiline) adjustVantorTextScroll(m_focusedRichEdit);
            }
            renderNow();
        });
    host::UITextControl& view =
        multiline ? static_cast<host::UITextControl&>(textInputView()) : textInputField();
    view.setHidden(true);
    if (multiline) textInputView().setScrollEnabled(false);
    if (view.isSecureTextEntry()) view.setText(u"");
    m_focusedRichEdit = nullptr;
}

// The multiline view's scroll position becomes the field's first visible line; its
// content starts 7 points above the first line.
void TextEditController::adjustVantorTextScroll(textclassic::RichEdit* edit) {
    if (!edit || !m_textInputView || !m_textFont) return;
    const double y = m_textInputView->contentOffset().y;
    const int32_t lineHeight = int32_t(m_textFont->lineHeight());
    if (lineHeight < 1) return;
    const int32_t line = int32_t(std::round((y - 7.0) / lineHeight));
    edit->scrollByLines(line - edit->scrollV);
}

// Replaces the field's whole text with the native one instead of applying the single edit. True
// means the player was entered and the app is not resigning; it is also true when the session has
// ended or the field is gone and nothing was written.
bool TextEditController::setTextAndDispatchEvents(const std::string& utf8) {
    bool result = false;
    const bool entered = enterVM([&] {
        if (isEnvironmentPreventingChange()) return;
        result = true;
        if (m_editSessionEnded || !m_focusedRichEdit || !canEditAttachedField()) return;
        textclassic::RichEdit& edit = *m_focusedRichEdit;
        // Copied before the edit, since a selection callback that runs during it could overwrite
        // m_selectionRange.
        const host::NSRange selection = m_selectionRange;
        const std::string before = fieldText(edit);
        // Emptying the field moves its selection to the start. Without the suppression
        // onEditTextSelectionChanged could mirror that into the multiline view and throw the
        // user's caret back.
        m_suppressSelectionChange = true;
        edit.setText("", false);
        m_suppressSelectionChange = false;
        edit.insertBytes(utf8.data(), int32_t(utf8.size()), true);
        // While the native-edit flag is set the engine does not draw the text, so a redraw would
        // show nothing new.
        if (!(edit.editFlags & kNativeEdit)) markFieldDirty(edit);
        // The comparison uses the text the field really kept, so a push that leaves it as it was
        // sends no "change".
        if (fieldText(edit) != before) dispatchTextFieldChange(edit);
        if (selection.location == kNotFound) return;
        // The flag is read again here, because a "change" handler may have run since the first
        // check and ended the session.
        setFieldSelection(edit, selection, !m_editSessionEnded);
    });
    return entered && result;
}

void TextEditController::setFieldSelection(textclassic::RichEdit& edit, host::NSRange range,
                                           bool fromNative) {
    // A native range holds location and length while the field takes start and end: location 2
    // with length 3 becomes 2 and 5.
    edit.setSelection(int64_t(range.location), int64_t(range.location + range.length), fromNative, false,
                      true, false);
}

// The field's maximum length holds the text the edit would leave, and every character of
// the replacement must pass the field's restrict set.
bool TextEditController::shouldChangeText(const std::u16string& current, host::NSRange range,
                                          const std::u16string& replacement) {
    // Stays false unless the player block runs to its end, so an edit is refused when the player
    // cannot be entered, the field is gone or the app is resigning.
    bool allowed = false;
    enterVM([&] {
        if (!m_focusedRichEdit || !canEditAttachedField() || isEnvironmentPreventingChange()) return;
        if (m_editFieldMaxChars > 0) {
            // Counts UTF-16 units: 10 units with 3 replaced by 5 leave 12, which a limit of 10
            // refuses. A limit of 0 means no limit.
            const uint64_t length = uint64_t(current.size()) - range.length + uint64_t(replacement.size());
            if (length > uint64_t(m_editFieldMaxChars)) return;
        }
        allowed = m_focusedRichEdit->passesRestrict(replacement, true);
    });
    return allowed;
}

bool TextEditController::textField_shouldChangeCharactersInRange_replacementString(
    host::UITextField& field, host::NSRange range, const std::u16string& replacement) {
    // UIKit asks before it applies the edit, so the text read here is still the old one, as the
    // length calculation expects.
    return shouldChangeText(field.text(), range, replacement);
}

bool TextEditController::textView_shouldChangeTextInRange_replacementText(host::UITextView& view,
                                                                          host::NSRange range,
                                                                          const std::u16string& replacement) {
    return shouldChangeText(view.text(), range, replacement);
}

// The single-line view's caret is recorded too, so the field's selection follows it
// instead of falling back to the start of the text after each change.
void TextEditController::textFieldDidChange() {
    // Recorded before the push, because setTextAndDispatchEvents takes the caret for the field
    // from m_selectionRange.
    m_selectionRange = textInputField().selectedRange();
    setTextAndDispatchEvents(utf8Of(textInputField().text()));
}

void TextEditController::textViewDidChange(host::UITextView& view) {
    scrollViewDidScroll();
    m_selectionRange = view.selectedRange();
    setTextAndDispatchEvents(utf8Of(view.text()));
}

void TextEditController::textViewDidChangeSelection(host::UITextView& view) {
    const host::NSRange selection = view.selectedRange();
    if (selection == m_selectionRange) return;
    // Updated before the field is, so when the field's new selection is mirrored back,
    // onEditTextSelectionChanged finds both ranges equal and does not set the view's selection
    // again.
    m_selectionRange = selection;
    if (!canEditAttachedField()) return;
    enterVM([&] {
        if (m_focusedRichEdit && !(editFieldSelection(*m_focusedRichEdit) == selection))
            setFieldSelection(*m_focusedRichEdit, selection, false);
    });
}

// Only a multiline view mirrors the field's selection; a single-line view takes only a
// whole-text selection, under switch 27.
void TextEditController::onEditTextSelectionChanged(bool fromNative) {
    // The field must also still hold the player's focus; a selection change in a field that has
    // just lost it is not mirrored.
    if (!canEditAttachedField() || !m_focusedRichEdit || focusedEditText() != m_focusedRichEdit) return;
    if (m_textInputField && !m_textInputField->isHidden()) {
        const host::NSRange selection = editFieldSelection(*m_focusedRichEdit);
        if (selectsAllOnFocus() && selection.location == 0 && selection.length != 0 &&
            selection.length == m_textInputField->text().size())
            m_textInputField->selectAll(nullptr);
        return;
    }
    if (!m_textInputView || m_textInputView->isHidden() || fromNative || m_suppressSelectionChange) return;
    host::NSRange selection = editFieldSelection(*m_focusedRichEdit);
    // A field selection can start beyond the native text; location 9 in a text of 5 units becomes
    // 5, its end.
    selection.location = std::min<uint64_t>(selection.location, m_textInputView->text().size());
    if (!(selection == m_selectionRange)) m_textInputView->setSelectedRange(selection);
    m_textInputView->scrollRangeToVisible(selection);
}

// Return pushes the pending text, sends the player key 13 down and up, takes the focus
// from the field and ends the session; the keyboard's hide is then the user's.
bool TextEditController::textFieldShouldReturn(host::UITextField& field) {
    // Pushed before the key events, so that a key handler reads the text the user sees.
    setTextAndDispatchEvents(utf8Of(field.text()));
    if (canEditAttachedField())
        enterVM([&] {
            if (!m_focusedRichEdit) return;
            sendReturnKeyAndBlur();
            m_triggerType = kUserTriggered;
        });
    // The session ends with the field still attached, so the field shows its own text
    // again; only then is it detached.
    field.resignFirstResponder();
    holdEditFieldObject(nullptr);
    return true;
}

// ---- The player around the field -------------------------------------------------------

textclassic::RichEdit* TextEditController::focusedEditText() {
    // Null when there is no view, no display list or no focused text field.
    coreplayer::DisplayList* list = m_view ? m_view->display.get() : nullptr;
    coreplayer::SObject* field = list ? list->liveFocusedTextField() : nullptr;
    return field ? field->richEdit() : nullptr;
}

// Runs the work before it returns, so callers may capture locals by reference and read them
// afterwards. False means the work did not run normally; the callers' results then keep their
// starting values.
bool TextEditController::enterVM(const std::function<void()>& work) {
    if (!m_view || !m_view->player) return false;
    return coreplayer::enterPlayer(*m_view->player, [&] { work(); }) == coreplayer::EntryOutcome::Ran;
}

Zunder::GCWeakRef* TextEditController::weakRefOf(textclassic::RichEdit& edit) {
    Zunder::GC* gc = fieldCollector();
    // The reference is taken on the owner, the collected display object, and not on the RichEdit
    // itself.
    return gc && edit.owner ? gc->getWeakRef(edit.owner) : nullptr;
}

Zunder::GC* TextEditController::fieldCollector() const {
    return m_view && m_view->player ? m_view->player->heap() : nullptr;
}

bool TextEditController::weakRefAlive(Zunder::GCWeakRef* ref) const {
    return ref && ref->get();
}

void TextEditController::markFieldDirty(textclassic::RichEdit& edit) {
    if (edit.owner) edit.owner->setDirty(coreplayer::SObject::kDirty);
}

void TextEditController::dispatchTextFieldChange(textclassic::RichEdit& edit) {
    // A field without a script object, or with one of another type, gets no "change".
    auto* object =
        dynamic_cast<Quenvar::TextFieldObject*>(edit.owner ? edit.owner->getScriptObject() : nullptr);
    if (object) object->dispatchChange();
}

// Without a player the rectangle stays empty.
Zunder::SRECT TextEditController::globalBoundsOf(textclassic::RichEdit& edit) {
    Zunder::SRECT bounds;
    bounds.setEmpty();
    if (m_view && m_view->player) m_view->player->getGlobalBounds(edit.owner, bounds, 1);
    return bounds;
}

int32_t TextEditController::playerSwfVersion() const {
    return m_view && m_view->player ? m_view->player->getEffectiveSwfVersion() : 0;
}

// True while the app delegate reports that the app is resigning; both the check before an edit and
// the push after it stop then. A delegate of another type never blocks.
bool TextEditController::isEnvironmentPreventingChange() const {
    std::shared_ptr<host::UIApplicationDelegate> delegate =
        host::UIApplication::sharedApplication().delegate();
    auto* controller = dynamic_cast<CTAppController*>(delegate.get());
    return controller && controller->inResignation();
}

bool TextEditController::selectsAllOnFocus() const {
    return runningCodeHasPlayerBits(kSelectsAllOnFocus);
}

bool TextEditController::isNonInteractiveFullScreen() const {
    return m_view && m_view->getClient() && m_view->isFullScreen() && !m_view->isFullScreenInteractive();
}

void TextEditController::sendReturnKeyAndBlur() {
    if (!m_view) return;
    // The two key events differ only in their last boolean, which is true for down. The display
    // list is fetched after both, so the focus is taken from the list that is current once the key
    // handlers have run.
    coreplayer::VantorKey down(kReturnKeyCode, true, false, false, false, false, false, false, true, 0);
    bool prevented = false;
    m_view->onKeyDown(&down, &prevented);
    coreplayer::VantorKey up(kReturnKeyCode, true, false, false, false, false, false, false, false, 0);
    m_view->onKeyUp(&up);
    if (coreplayer::DisplayList* list = m_view->display.get()) list->setTextFocus(nullptr, true);
}

void TextEditController::renderNow() {
    if (m_view && m_view->player) m_view->player->renderFrame();
}

}  // namespace ios
