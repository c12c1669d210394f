#include "host/uikit/UITextView.h"

namespace host {

void UITextView::pressReturn() {
    typeText(u"\n");
}

bool UITextView::delegateShouldBeginEditing() {
    return !m_delegate || m_delegate->textViewShouldBeginEditing(*this);
}

void UITextView::delegateDidBeginEditing() {
    if (m_delegate) m_delegate->textViewDidBeginEditing(*this);
}

void UITextView::delegateDidEndEditing() {
    if (m_delegate) m_delegate->textViewDidEndEditing(*this);
}

bool UITextView::delegateShouldChangeText(NSRange range, const std::u16string& replacement) {
    return !m_delegate ||
           m_delegate->textView_shouldChangeTextInRange_replacementText(*this, range, replacement);
}

void UITextView::userSelects(NSRange range) {
    setSelectedRange(range);
    if (m_delegate) m_delegate->textViewDidChangeSelection(*this);
}

void UITextView::textDidChange() {
    if (m_delegate) m_delegate->textViewDidChange(*this);
}

}  // namespace host
