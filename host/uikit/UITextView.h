#pragma once
// A multi-line text view: a text control with a delegate, an editable flag, content
// insets and a content offset. Each accepted user edit is reported to the delegate
// (`textViewDidChange`), and so is a selection the user makes (`textViewDidChangeSelection`);
// Return types a line break. A view that is not editable does not
// begin editing. Main thread only.

#include "host/uikit/UITextControl.h"

namespace host {

class UITextView;

struct UIEdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const UIEdgeInsets&) const = default;
};

// Every answer defaults to yes, every notice to nothing.
class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UITextView&) { return true; }
    virtual void textViewDidBeginEditing(UITextView&) {}
    virtual void textViewDidEndEditing(UITextView&) {}
    virtual bool textView_shouldChangeTextInRange_replacementText(UITextView&, NSRange,
                                                                  const std::u16string&) {
        return true;
    }
    virtual void textViewDidChange(UITextView&) {}
    virtual void textViewDidChangeSelection(UITextView&) {}
};

class UITextView : public UITextControl {
public:
    explicit UITextView(CGRect frame = CGRectZero) : UITextControl(frame) {}

    UITextViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(UITextViewDelegate* delegate) { m_delegate = delegate; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    virtual UIEdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(UIEdgeInsets insets) { m_contentInset = insets; }
    CGPoint contentOffset() const { return m_contentOffset; }
    void setContentOffset(CGPoint offset) { m_contentOffset = offset; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    // Recorded only: the last range scrolled to.
    void scrollRangeToVisible(NSRange range) { m_lastScrolledRange = range; }
    NSRange lastScrolledRange() const { return m_lastScrolledRange; }
    // The user moves the selection (a tap or a drag of its handles): the delegate hears it.
    void userSelects(NSRange range);

    void pressReturn() override;

protected:
    bool canBeginEditing() override { return m_editable; }
    bool delegateShouldBeginEditing() override;
    void delegateDidBeginEditing() override;
    void delegateDidEndEditing() override;
    bool delegateShouldChangeText(NSRange range, const std::u16string& replacement) override;
    void textDidChange() override;

private:
    UITextViewDelegate* m_delegate = nullptr;
    bool m_editable = true;
    UIEdgeInsets m_contentInset;
    CGPoint m_contentOffset;
    bool m_scrollEnabled = true;
    NSRange m_lastScrolledRange;
};

}  // namespace host
