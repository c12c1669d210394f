#pragma once
// What a text field and a text view have in common: their text (UTF-16), selection, font,
// colours, alignment and input traits, first-responder state, and the user's edits that a
// test drives (typing, deleting, pasting, Return).
//
// At most one text control is first responder at a time. Becoming first responder asks
// the subclass's delegate whether editing may begin, makes the control the first
// responder (the one before resigns), tells the delegate editing began and then has the
// keyboard show (`UIKeyboard`). Resigning has the keyboard announce its hide while the
// control is still first responder, ends editing, tells the delegate, and then has the
// keyboard finish hiding; a control that another control replaces as first responder
// keeps the keyboard up.
//
// A user edit replaces a range of the text: the delegate is asked first, and a refused
// edit changes nothing; an accepted one moves the caret after the new text and is
// reported as a change. Text set by code is never asked about or reported.
//
// Rendering (`renderInContext`, what the control's layer draws) fills the frame's size
// with the background colour; the stand-in rasterises no glyphs, so no text, a secure
// entry's least of all, reaches a snapshot. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "host/coregraphics/CGBitmapContext.h"
#include "host/foundation/NSRange.h"
#include "host/uikit/UIColor.h"
#include "host/uikit/UIFont.h"
#include "host/uikit/UIView.h"

namespace host {

// The values of UIKit's enumerations as the text controls take them.
enum UITextAutocorrectionType : int64_t {
    UITextAutocorrectionTypeDefault = 0,
    UITextAutocorrectionTypeNo = 1,
    UITextAutocorrectionTypeYes = 2,
};
enum UITextFieldViewMode : int64_t {
    UITextFieldViewModeNever = 0,
    UITextFieldViewModeWhileEditing = 1,
    UITextFieldViewModeUnlessEditing = 2,
    UITextFieldViewModeAlways = 3,
};

class UITextControl : public UIView {
public:
    explicit UITextControl(CGRect frame) : UIView(frame) {}
    ~UITextControl() override;

    const std::u16string& text() const { return m_text; }
    // The caret goes to the end of the new text.
    virtual void setText(std::u16string text);

    const std::shared_ptr<UIFont>& font() const { return m_font; }
    void setFont(std::shared_ptr<UIFont> font) { m_font = std::move(font); }
    UIColor textColor() const { return m_textColor; }
    void setTextColor(UIColor color) { m_textColor = color; }
    UIColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(UIColor color) { m_backgroundColor = color; }
    // 0 left, 1 centre, 2 right.
    int64_t textAlignment() const { return m_textAlignment; }
    void setTextAlignment(int64_t alignment) { m_textAlignment = alignment; }
    int64_t keyboardType() const { return m_keyboardType; }
    void setKeyboardType(int64_t type) { m_keyboardType = type; }
    int64_t returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(int64_t type) { m_returnKeyType = type; }
    int64_t autocapitalizationType() const { return m_autocapitalizationType; }
    void setAutocapitalizationType(int64_t type) { m_autocapitalizationType = type; }
    int64_t autocorrectionType() const { return m_autocorrectionType; }
    void setAutocorrectionType(int64_t type) { m_autocorrectionType = type; }
    bool isSecureTextEntry() const { return m_secureTextEntry; }
    void setSecureTextEntry(bool secure) { m_secureTextEntry = secure; }
    // Layout passes asked for, counted.
    void setNeedsLayout() { ++m_layoutRequests; }
    int layoutRequests() const { return m_layoutRequests; }

    NSRange selectedRange() const { return m_selectedRange; }
    void setSelectedRange(NSRange range) { m_selectedRange = range; }
    // The word at the caret; here the caret's empty range stays as it is.
    void select(const void* /*sender*/) {}
    void selectAll(const void* sender);

    bool isFirstResponder() const { return currentFirstResponder() == this; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool endEditing(bool force);
    static UITextControl* currentFirstResponder();

    // ---- The user's edits ----------------------------------------------------------
    // The selection replaced by `typed` (as one edit, as a paste is); false when refused.
    bool typeText(const std::u16string& typed);
    bool deleteBackward();
    bool replaceTextInRange(NSRange range, const std::u16string& replacement);
    // The Return key: a line break for a text view, the delegate's Return for a field.
    virtual void pressReturn() = 0;

    // The control's layer drawn into the context at user (0, 0), the frame's size in points.
    void renderInContext(CGContextRef context) const;

protected:
    virtual bool canBeginEditing() { return true; }
    virtual bool delegateShouldBeginEditing() = 0;
    virtual void delegateDidBeginEditing() = 0;
    virtual void delegateDidEndEditing() = 0;
    virtual bool delegateShouldChangeText(NSRange range, const std::u16string& replacement) = 0;
    virtual void textDidChange() = 0;

private:
    std::u16string m_text;
    std::shared_ptr<UIFont> m_font;
    UIColor m_textColor = UIColor::blackColor();
    UIColor m_backgroundColor = UIColor::clearColor();
    int64_t m_textAlignment = 0;
    int64_t m_keyboardType = 0;
    int64_t m_returnKeyType = 0;
    int64_t m_autocapitalizationType = 2;
    int64_t m_autocorrectionType = UITextAutocorrectionTypeDefault;
    bool m_secureTextEntry = false;
    int m_layoutRequests = 0;
    NSRange m_selectedRange;
};

}  // namespace host
