#pragma once
// A single-line text field: a text control with a delegate, a clear button and a vertical
// content alignment. Each accepted user edit posts "UITextFieldTextDidChangeNotification"
// with the field as its object; Return asks the delegate (`textFieldShouldReturn`).
// Main thread only.

#include <string>
#include <utility>

#include "host/uikit/UITextControl.h"

namespace host {

class UITextField;

// Every answer defaults to yes, every notice to nothing.
class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField&) { return true; }
    virtual void textFieldDidBeginEditing(UITextField&) {}
    virtual void textFieldDidEndEditing(UITextField&) {}
    virtual bool textField_shouldChangeCharactersInRange_replacementString(UITextField&, NSRange,
                                                                           const std::u16string&) {
        return true;
    }
    virtual bool textFieldShouldClear(UITextField&) { return true; }
    virtual bool textFieldShouldReturn(UITextField&) { return true; }
};

class UITextField : public UITextControl {
public:
    static constexpr const char* kTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

    explicit UITextField(CGRect frame = CGRectZero) : UITextControl(frame) {}

    // Held weakly: the delegate clears itself before it goes.
    UITextFieldDelegate* delegate() const { return m_delegate; }
    void setDelegate(UITextFieldDelegate* delegate) { m_delegate = delegate; }
    int64_t clearButtonMode() const { return m_clearButtonMode; }
    void setClearButtonMode(int64_t mode) { m_clearButtonMode = mode; }
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string text) { m_placeholder = std::move(text); }
    // 0 default, 1 dark, 2 light.
    int64_t keyboardAppearance() const { return m_keyboardAppearance; }
    void setKeyboardAppearance(int64_t appearance) { m_keyboardAppearance = appearance; }
    // 0 centre, 1 top, 2 bottom, 3 fill.
    int64_t contentVerticalAlignment() const { return m_contentVerticalAlignment; }
    void setContentVerticalAlignment(int64_t alignment) { m_contentVerticalAlignment = alignment; }
    // A 19-point square at the right edge, centred vertically.
    virtual CGRect clearButtonRectForBounds(CGRect bounds) const;
    // The clear button pressed: the delegate may keep the text.
    void pressClearButton();

    void pressReturn() override;

protected:
    bool delegateShouldBeginEditing() override;
    void delegateDidBeginEditing() override;
    void delegateDidEndEditing() override;
    bool delegateShouldChangeText(NSRange range, const std::u16string& replacement) override;
    void textDidChange() override;

private:
    UITextFieldDelegate* m_delegate = nullptr;
    int64_t m_clearButtonMode = UITextFieldViewModeNever;
    int64_t m_contentVerticalAlignment = 0;
    std::string m_placeholder;
    int64_t m_keyboardAppearance = 0;
};

}  // namespace host
