#pragma once
// The native editor of classic text fields on one stage view. A focused field is edited
// in a UIKit view laid exactly over it: a single-line `UITextField` for a field without
// the multiline flag, a multiline `UITextViewZeroBottomInset` otherwise, both made on
// first use as hidden children of the stage view with the controller as delegate.
//
// Session states: idle (no field, both views hidden); attached (`showSoftKeyboard`
// chose the focused field, configured the view and made it first responder); in session
// (the begin-editing delegate ran: the field's native-edit flag is set, so the engine
// draws only its box and the native view alone shows the text); ended (the end-editing
// delegate cleared the flag, hid the view and forgot the focused field; the field's weak
// reference stays until the next `showSoftKeyboard` or Return). Every edit the native
// view accepts replaces the field's text and, when the text differs, dispatches the
// field's "change"; Return in a single-line view sends key 13 down and up, removes the
// focus and ends the session.
//
// Geometry (TextEditControllerGeometry.cpp): the field's global bounds (twips from SWF 8,
// pixels before) become stage view points through the stage view's bounds over its
// content size and the screen scale (or the software full-screen factor); the font,
// colour and alignment come from the field's character and paragraph formats.
//
// Keyboard: it records the keyboard's size from the keyboard notifications, tells
// scripts through the player's view (SoftKeyboardEvents and the stage's keyboard
// rectangle), pans the stage so the edited field stays above the keyboard and back when
// the keyboard goes, and answers whether a touch falls on the keyboard.
//
// A hide is reported only when a field was attached at "will hide" (or always under
// player switch 36), user-triggered after Return and content-triggered otherwise.
// Rotation: a hide records whether the stage view was reorienting (K and O below); the
// show that follows first sets O = K, announces "softKeyboardActivating" when K is set
// and clears K, and announces "softKeyboardActivate" only below iOS 8.0 or when O is
// clear. A hide announces "softKeyboardDeactivate" only below iOS 8.0 or when O is clear,
// then clears O. So from iOS 8.0 a rotation's re-show announces "activating" alone, and
// the next hide outside a rotation announces nothing and only resets K and O.
//
// A password field's text is never kept by the native view beyond its session: the view
// is emptied when the session ends. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/geom/SRECT.h"
#include "host/coregraphics/CGGeometry.h"
#include "host/foundation/NSNotificationCenter.h"
#include "host/uikit/UITextField.h"
#include "host/uikit/UITextView.h"

namespace coreplayer {
class View;
}
namespace Zunder {
class GC;
class GCRoot;
class GCWeakRef;
}  // namespace Zunder
namespace textclassic {
class RichEdit;
struct ECharFormat;
}  // namespace textclassic

namespace ios {

class CTStageView;

// The multiline native view: its bottom content inset is always 0.
class UITextViewZeroBottomInset final : public host::UITextView {
public:
    host::UIEdgeInsets contentInset() const override {
        host::UIEdgeInsets insets = UITextView::contentInset();
        insets.bottom = 0;
        return insets;
    }
};

class TextEditController : public host::UITextFieldDelegate, public host::UITextViewDelegate {
public:
    // The trigger of the next "softKeyboardDeactivate".
    enum TriggerType : int32_t { kContentTriggered = 0, kUserTriggered = 1 };

    // The field's edit flags the editor reads and writes.
    static constexpr uint32_t kNativeEdit = 0x20000;

    TextEditController(CTStageView* stageView, coreplayer::View* view);
    ~TextEditController() override;
    TextEditController(const TextEditController&) = delete;
    TextEditController& operator=(const TextEditController&) = delete;

    // ---- Keyboard notifications -------------------------------------------------------
    void keyboardDidShow(const host::NSNotification& notification);
    void keyboardWillHide(const host::NSNotification& notification);
    void keyboardDidHide(const host::NSNotification& notification);

    bool isKeyboardActive() const { return m_isKeyboardActive; }
    // The keyboard's rectangle in pixels, along the bottom of a stage view `viewHeight`
    // points high: its top edge is cut to whole points before scaling, each side after.
    static host::CGRect activateRectInPixels(double scale, double viewHeight, host::CGSize keyboard);
    // `point` in stage view points; only its y is tested.
    bool isTouchPointInsideSoftKeyboardViewArea(host::CGPoint point) const;

    // Pans the stage so the attached field stays above an active keyboard, or back to
    // the whole stage.
    virtual void scrollEditTextIntoView();
    // What a pan asks of the stage view's controller, in stage view points: the attached
    // field's bounds (no taller than the visible part) above an active keyboard, else the
    // whole stage as both.
    struct PanRequest {
        host::CGRect target, visible;
    };
    PanRequest panRequest() const;

    // ---- The editing session (TextEditControllerSession.cpp) -------------------------
    // The player's activate request passes true, its deactivate request false. False
    // only in non-interactive full screen, where no keyboard shows.
    bool showSoftKeyboard(bool show);
    // Looks up the focused field and does nothing more.
    void onFocusEditText(bool focused);
    // The field reported a selection change, made natively or not.
    void onEditTextSelectionChanged(bool fromNative);
    void startEditingSession(bool multiline);
    void endEditingSession(bool multiline);
    // Replaces the field's text with `utf8` and dispatches "change" when it differs;
    // false when the change was refused (resignation, no VM entry).
    bool setTextAndDispatchEvents(const std::string& utf8);
    void adjustVantorTextScroll(textclassic::RichEdit* edit);
    // The native views, made on first use.
    host::UITextField& textInputField();
    UITextViewZeroBottomInset& textInputView();
    bool hasTextInputField() const { return m_textInputField != nullptr; }
    bool hasTextInputView() const { return m_textInputView != nullptr; }
    const std::shared_ptr<host::UIFont>& getTextFont() const { return m_textFont; }
    // The keyboard type of a field's `softKeyboardType`.
    static int64_t keyboardTypeOf(int32_t softKeyboardType);

    // ---- The native views' delegate -------------------------------------------------
    void textFieldDidBeginEditing(host::UITextField&) override { startEditingSession(false); }
    void textFieldDidEndEditing(host::UITextField&) override { endEditingSession(false); }
    void textViewDidBeginEditing(host::UITextView&) override { startEditingSession(true); }
    void textViewDidEndEditing(host::UITextView&) override { endEditingSession(true); }
    bool textField_shouldChangeCharactersInRange_replacementString(
        host::UITextField& field, host::NSRange range, const std::u16string& replacement) override;
    bool textView_shouldChangeTextInRange_replacementText(host::UITextView& view, host::NSRange range,
                                                          const std::u16string& replacement) override;
    void textFieldDidChange();
    void textViewDidChange(host::UITextView& view) override;
    void textViewDidChangeSelection(host::UITextView& view) override;
    bool textFieldShouldReturn(host::UITextField& field) override;

    // ---- Geometry and format (TextEditControllerGeometry.cpp) -------------------------
    // The stage view's bounds over the stage's content size.
    host::CGPoint scaleFactor() const;
    // The factor of software full-screen scaling; `applies` says whether there is one.
    double getFullScreenRectScaleFactor(bool* applies) const;
    // Twips to stage view points, each edge cut to whole pixels first.
    host::CGRect convertTwipsToPixels(const Zunder::SRECT& twips) const;
    host::CGRect editFieldBounds(textclassic::RichEdit& edit);
    const textclassic::ECharFormat& editFieldCharFormat(textclassic::RichEdit& edit);
    double editFieldFontSize(textclassic::RichEdit& edit);
    std::shared_ptr<host::UIFont> editFieldFont(textclassic::RichEdit& edit);
    uint32_t editFieldTextColor(textclassic::RichEdit& edit);
    // 0xAARRGGBB as a colour.
    static host::UIColor colorOfTextColor(uint32_t argb);
    static host::NSRange editFieldSelection(const textclassic::RichEdit& edit);
    static int64_t editFieldTextAlignment(const textclassic::RichEdit& edit);
    host::CGPoint getTextFieldGutterPoint(textclassic::RichEdit& edit);
    // The gutter under the scales (scaleX, scaleY as factors) of the field's display
    // object and each parent below the root.
    static host::CGPoint gutterPointOfScales(const std::vector<host::CGPoint>& scales);
    void setNativeEditorFrame(host::CGRect frame, textclassic::RichEdit& edit);
    // New global bounds of a field (twips from SWF 8, pixels before).
    void onEditTextGlobalBoundsChanged(textclassic::RichEdit* edit, const Zunder::SRECT& bounds);
    bool editTextNeedsNewGlobalBounds(textclassic::RichEdit* edit) const;
    // Keeps the multiline view from scrolling sideways.
    void scrollViewDidScroll();
    double textInputViewLeftMargin() const { return m_textInputViewLeftMargin; }
    double textInputViewTopMargin() const { return m_textInputViewTopMargin; }
    host::CGRect cachedEditFieldBounds() const { return m_cachedEditFieldBounds; }

    // ---- Set by the editing session ---------------------------------------------------
    textclassic::RichEdit* focusedRichEdit() const { return m_focusedRichEdit; }
    void setFocusedRichEdit(textclassic::RichEdit* edit) { m_focusedRichEdit = edit; }
    void setEditFieldBounds(host::CGRect bounds) { m_cachedEditFieldBounds = bounds; }
    void setTriggerType(TriggerType type) { m_triggerType = type; }
    TriggerType triggerType() const { return m_triggerType; }
    void setSoftKeyboardHidingPanningEnabled(bool enabled) { m_softKeyboardHidingPanningEnabled = enabled; }
    bool hasEditFieldObject() const { return m_editFieldObject != nullptr; }

    double cachedKeyboardHeight() const { return m_cachedKeyboardHeight; }
    double cachedKeyboardWidth() const { return m_cachedKeyboardWidth; }
    bool softKeyboardPanningEnabled() const { return m_softKeyboardPanningEnabled; }

protected:
    // ---- What the editor asks of the player; each call of the session and geometry goes
    // through these, so a test can stand in for the engine around one field.
    // The field with the text focus on the player's view, or null.
    virtual textclassic::RichEdit* focusedEditText();
    // Runs `work` inside a player entry; false when the entry was refused or aborted.
    virtual bool enterVM(const std::function<void()>& work);
    // The weak reference of a field's display object, and the collector that keeps it
    // (null: the reference needs no root).
    virtual Zunder::GCWeakRef* weakRefOf(textclassic::RichEdit& edit);
    virtual Zunder::GC* fieldCollector() const;
    // Whether the field behind a weak reference still lives.
    virtual bool weakRefAlive(Zunder::GCWeakRef* ref) const;
    // The field's display object marked for redraw.
    virtual void markFieldDirty(textclassic::RichEdit& edit);
    // The field's bubbling "change", when it has a script object.
    virtual void dispatchTextFieldChange(textclassic::RichEdit& edit);
    // The field's bounds mapped to the stage (twips from SWF 8, pixels before).
    virtual Zunder::SRECT globalBoundsOf(textclassic::RichEdit& edit);
    virtual int32_t playerSwfVersion() const;
    // The main screen's scale (1 without high resolution); above 1 is a retina screen.
    virtual double screenScale() const;
    // The application is resigning active: no text changes.
    virtual bool isEnvironmentPreventingChange() const;
    // Player switch 27 of the running code: a fully selected field starts fully selected.
    virtual bool selectsAllOnFocus() const;
    virtual bool isNonInteractiveFullScreen() const;
    // Return of a single-line field: key 13 down and up, then the focus removed.
    virtual void sendReturnKeyAndBlur();
    // Draws the player's display at once.
    virtual void renderNow();

    // The SoftKeyboardEvents, through the player's view, which enters the player.
    // "softKeyboardActivating" answers true when a listener prevented it.
    virtual bool dispatchActivating();
    virtual void dispatchActivate(host::CGRect pixels);
    virtual void dispatchDeactivate(TriggerType trigger);
    // Player switch 36 of the runtime's running code: every hide is reported.
    virtual bool alwaysReportsKeyboardHide() const;

private:
    // The attached field's weak reference, held through a root of the field's collector
    // so that the reference itself is not collected; null detaches.
    void holdEditFieldObject(textclassic::RichEdit* edit);
    bool canEditAttachedField() const;
    // Sets a field's selection as the native view reports it.
    void setFieldSelection(textclassic::RichEdit& edit, host::NSRange range, bool fromNative);
    bool shouldChangeText(const std::u16string& current, host::NSRange range,
                          const std::u16string& replacement);
    void configureTextInputField(textclassic::RichEdit& edit, const std::u16string& text, host::UIColor color,
                                 int64_t alignment, int64_t keyboardType);
    void configureTextInputView(textclassic::RichEdit& edit, const std::u16string& text, host::UIColor color,
                                int64_t alignment, int64_t keyboardType);
    void closeOpenEditor();

    CTStageView* m_stageView;
    coreplayer::View* m_view;
    std::vector<host::NSNotificationCenter::ObserverToken> m_observers;
    host::NSNotificationCenter::ObserverToken m_textChangeObserver = 0;

    std::shared_ptr<host::UITextField> m_textInputField;
    std::shared_ptr<UITextViewZeroBottomInset> m_textInputView;
    std::shared_ptr<host::UIFont> m_textFont;
    textclassic::RichEdit* m_focusedRichEdit = nullptr;
    Zunder::GCWeakRef* m_editFieldObject = nullptr;
    std::unique_ptr<Zunder::GCRoot> m_editFieldObjectRoot;
    bool m_editSessionEnded = false;
    bool m_suppressSelectionChange = false;
    double m_textInputViewLeftMargin = 0;
    double m_textInputViewTopMargin = 0;
    int32_t m_editFieldMaxChars = 0;
    host::NSRange m_selectionRange;
    host::CGRect m_cachedEditFieldBounds{};
    bool m_isKeyboardActive = false;
    double m_cachedKeyboardHeight = 0;
    double m_cachedKeyboardWidth = 0;
    bool m_controllerShouldPan = false;
    bool m_softKeyboardPanningEnabled = true;
    bool m_softKeyboardHidingPanningEnabled = true;
    bool m_keyboardHideOnOrientationChange = false;
    bool m_isOrientationChanged = false;
    TriggerType m_triggerType = kContentTriggered;
};

}  // namespace ios
