#pragma once
// The native editor of classic text fields on one stage view, as far as it follows the
// soft keyboard: it records the keyboard's size from the keyboard notifications, tells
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
// The field is attached and detached by the editing session, which also sets the
// trigger of the next hide; the controller keeps only the field's identity and its last
// bounds in stage view points. Main thread only.

#include <cstdint>
#include <vector>

#include "host/coregraphics/CGGeometry.h"
#include "host/foundation/NSNotificationCenter.h"

namespace coreplayer {
class View;
}
namespace textclassic {
class RichEdit;
}

namespace ios {

class CTStageView;

class TextEditController {
public:
    // The trigger of the next "softKeyboardDeactivate".
    enum TriggerType : int32_t { kContentTriggered = 0, kUserTriggered = 1 };

    TextEditController(CTStageView* stageView, coreplayer::View* view);
    virtual ~TextEditController();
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

    // ---- Set by the editing session ---------------------------------------------------
    textclassic::RichEdit* focusedRichEdit() const { return m_focusedRichEdit; }
    void setFocusedRichEdit(textclassic::RichEdit* edit) { m_focusedRichEdit = edit; }
    void setEditFieldBounds(host::CGRect bounds) { m_cachedEditFieldBounds = bounds; }
    void setTriggerType(TriggerType type) { m_triggerType = type; }
    void setSoftKeyboardHidingPanningEnabled(bool enabled) { m_softKeyboardHidingPanningEnabled = enabled; }

    double cachedKeyboardHeight() const { return m_cachedKeyboardHeight; }
    double cachedKeyboardWidth() const { return m_cachedKeyboardWidth; }
    bool softKeyboardPanningEnabled() const { return m_softKeyboardPanningEnabled; }

protected:
    // The SoftKeyboardEvents, through the player's view, which enters the player.
    virtual void dispatchActivating();
    virtual void dispatchActivate(host::CGRect pixels);
    virtual void dispatchDeactivate(TriggerType trigger);
    // Player switch 36 of the runtime's running code: every hide is reported.
    virtual bool alwaysReportsKeyboardHide() const;

private:
    CTStageView* m_stageView;
    coreplayer::View* m_view;
    std::vector<host::NSNotificationCenter::ObserverToken> m_observers;

    textclassic::RichEdit* m_focusedRichEdit = nullptr;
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
