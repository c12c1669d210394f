#pragma once
// The native field of one StageText and its delegate: a single-line `CTUITextField` or a
// multi-line `CTUITextView`, made on first use and kept until the controller goes. The
// controller filters the user's edits (maximum length, restrict map), places the field
// in the stage view (or in a clipping view inside it), pans the stage view so the field
// stays above the soft keyboard, and reports editing, text, keyboard and Return events
// to its owner, the platform StageText.
//
// Keyboard: shown while the field is first responder ("did show" pans and reports the
// keyboard's rectangle in stage-view pixels); "will hide" records whether the field was
// first responder, and "did hide" reports the hide only then (or always, under switch
// 63), as user-triggered after Return and content-triggered otherwise, pans back and
// records whether the stage view was reorienting, so that the keyboard's return after a
// reorientation first asks the owner again whether it may show.
//
// Main thread only: called by the platform StageText, by the field as its delegate and by
// the notification centre.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geom/SRECT.h"
#include "host/foundation/NSNotificationCenter.h"
#include "host/uikit/UITextField.h"
#include "host/uikit/UITextView.h"
#include "ios/views/RestrictMap.h"

namespace host {
class CGContext;
}

namespace ios {

class CTStageView;

// What the controller asks of the platform StageText that owns it.
class CTStageTextOwner {
public:
    virtual ~CTStageTextOwner() = default;
    virtual void notifyEditingBegan() = 0;
    virtual void notifyEditingEnded() = 0;
    virtual void notifyTextChanged() = 0;
    // True when a listener prevented the keyboard.
    virtual bool shouldActivateSoftKeyboard() = 0;
    virtual void notifySoftKeyboardShown(const Zunder::SRECT& rect) = 0;
    // 1 after Return ("userTriggered"), else 0.
    virtual void notifySoftKeyboardHidden(int32_t kind) = 0;
    // True when a listener prevented the key.
    virtual bool notifyReturnKey() = 0;
    virtual uint32_t getMaxChars() = 0;
    // Compatibility switch `number` of the running code.
    virtual bool hasCompatibilitySwitch(int number) = 0;
};

// The single-line field: its clear button centres on the first line.
class CTUITextField final : public host::UITextField {
public:
    host::CGRect clearButtonRectForBounds(host::CGRect bounds) const override;
};

// The multi-line field: its content inset is fixed.
class CTUITextView final : public host::UITextView {
public:
    host::UIEdgeInsets contentInset() const override { return {-4, -8, 0, 0}; }
};

// Whether `text` contains any of `strings` (case-sensitive); false for none.
bool containsAnyStringInArray(const std::string& text, const std::vector<std::string>& strings);

struct StageTextInitOptions {
    bool multiline = false;
};

class CTStageTextCntlr final : public host::UITextFieldDelegate, public host::UITextViewDelegate {
public:
    // The field-mode values of the clear button.
    static int64_t convertToViewModeEnum(const std::string& mode);

    CTStageTextCntlr(CTStageTextOwner* owner, const StageTextInitOptions& options);
    ~CTStageTextCntlr() override;
    CTStageTextCntlr(const CTStageTextCntlr&) = delete;
    CTStageTextCntlr& operator=(const CTStageTextCntlr&) = delete;

    // The field, made on first use.
    host::UITextControl& textView();
    bool hasTextView() const { return m_textView != nullptr; }
    void teardown();
    // The stage view holding the field (or its clipping view); null when none.
    CTStageView* stageView() const;

    void beginEditing();
    void endEditing();
    // The field drawn as its layer draws, shown for the while even when hidden; a text
    // view from its scrolled offset.
    void renderInContext(host::CGContextRef context);
    bool disableInteraction() const { return m_disableInteraction; }
    void setDisableInteraction(bool disable);
    bool editable();
    void setEditable(bool editable);
    bool border() const { return m_border; }
    void setBorder(bool border);
    host::UIColor borderColor() const { return m_borderColor; }
    void setBorderColor(host::UIColor color);
    bool willDispatchSoftKeyboardDeactivateEvent() const { return m_dispatchSoftKeyboardDeactivateEvent; }
    // Null removes the field (or its clipping view) from its superview.
    void setStage(host::UIView* view);

    int64_t selectionStartIndex();
    int64_t selectionEndIndex();
    void setSelectionFrom_to(int32_t from, int32_t to);
    std::u16string text();
    void setText(std::u16string text);
    bool displayAsPassword();
    void setDisplayAsPassword(bool password);

    void setClearButton(const std::string& mode);
    void setKeyboardType(int64_t type);
    void setReturnKeyType(int64_t type);
    void setAutocapitalizationType(int64_t type);
    void setTextColor(host::UIColor color);
    void setBackgroundColor(host::UIColor color);
    void setFont(std::shared_ptr<host::UIFont> font);
    void setTextAlignment(int64_t alignment);
    void setAutoCorrect(bool autoCorrect);
    void setVisible(bool visible);

    // Rectangles in stage-view points.
    void updateViewPort(host::CGRect frame);
    host::CGRect convertRectFromGlobal(host::CGRect rect) const;
    host::CGRect convertRectToGlobal(host::CGRect rect) const;
    void clipToRect(host::CGRect rect);
    void removeClip();
    const std::shared_ptr<host::UIView>& clippingView() const { return m_clippingView; }

    const std::shared_ptr<RestrictMap>& restrictMap() const { return m_restrictMap; }
    void setRestrictMap(std::shared_ptr<RestrictMap> map) { m_restrictMap = std::move(map); }

    // ---- The field's delegate --------------------------------------------------------
    bool textFieldShouldBeginEditing(host::UITextField&) override { return shouldBeginEditing(); }
    bool textViewShouldBeginEditing(host::UITextView&) override { return shouldBeginEditing(); }
    void textFieldDidBeginEditing(host::UITextField&) override { didBeginEditing(); }
    void textViewDidBeginEditing(host::UITextView&) override { didBeginEditing(); }
    void textFieldDidEndEditing(host::UITextField&) override;
    void textViewDidEndEditing(host::UITextView&) override;
    void textViewDidChange(host::UITextView&) override;
    bool textField_shouldChangeCharactersInRange_replacementString(
        host::UITextField&, host::NSRange range, const std::u16string& replacement) override {
        return shouldChangeTextInRange_replacementText(range, replacement);
    }
    bool textView_shouldChangeTextInRange_replacementText(host::UITextView&, host::NSRange range,
                                                          const std::u16string& replacement) override {
        return shouldChangeTextInRange_replacementText(range, replacement);
    }
    bool textFieldShouldClear(host::UITextField&) override { return true; }
    bool textFieldShouldReturn(host::UITextField&) override;

    bool shouldBeginEditing();
    void didBeginEditing();
    bool shouldChangeTextInRange_replacementText(host::NSRange range, const std::u16string& replacement);
    void keyboardDidShow(const host::NSNotification& notification);
    void keyboardWillHide(const host::NSNotification& notification);
    void keyboardDidHide(const host::NSNotification& notification);
    void appWillResignActive(const host::NSNotification& notification);
    void panStageForVisibility(host::CGRect keyboard);

private:
    void textFieldDidChange(const host::NSNotification& notification);
    bool stagePlayerIsFullScreenWithoutInteraction() const;
    host::UIView& placedView() const;

    CTStageTextOwner* m_stageText;
    std::shared_ptr<host::UIView> m_clippingView;
    std::shared_ptr<host::UITextControl> m_textView;
    bool m_multiline;
    bool m_editable = true;
    bool m_border = false;
    host::UIColor m_borderColor = host::UIColor::grayColor();
    bool m_softKeyboardPanningEnabled = true;
    bool m_softKeyboardOrientationChanging = false;
    int32_t m_softKeyboardDeactivateTriggerType = 0;
    bool m_dispatchSoftKeyboardDeactivateEvent = true;
    bool m_disableInteraction = false;
    std::shared_ptr<RestrictMap> m_restrictMap;
    std::vector<host::NSNotificationCenter::ObserverToken> m_observers;
    host::NSNotificationCenter::ObserverToken m_textChangeObserver = 0;
};

}  // namespace ios
