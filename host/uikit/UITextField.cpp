#include "host/uikit/UITextField.h"

#include "host/foundation/NSNotificationCenter.h"

namespace host {

CGRect UITextField::clearButtonRectForBounds(CGRect bounds) const {
    constexpr double kSide = 19;
    return {{bounds.origin.x + bounds.size.width - kSide, bounds.origin.y + (bounds.size.height - kSide) / 2},
            {kSide, kSide}};
}

void UITextField::pressClearButton() {
    if (m_delegate && !m_delegate->textFieldShouldClear(*this)) return;
    replaceTextInRange({0, text().size()}, u"");
}

void UITextField::pressReturn() {
    if (m_delegate) m_delegate->textFieldShouldReturn(*this);
}

bool UITextField::delegateShouldBeginEditing() {
    return !m_delegate || m_delegate->textFieldShouldBeginEditing(*this);
}

void UITextField::delegateDidBeginEditing() {
    if (m_delegate) m_delegate->textFieldDidBeginEditing(*this);
}

void UITextField::delegateDidEndEditing() {
    if (m_delegate) m_delegate->textFieldDidEndEditing(*this);
}

bool UITextField::delegateShouldChangeText(NSRange range, const std::u16string& replacement) {
    return !m_delegate ||
           m_delegate->textField_shouldChangeCharactersInRange_replacementString(*this, range, replacement);
}

void UITextField::textDidChange() {
    NSNotificationCenter::defaultCenter().postNotificationName_object(kTextDidChangeNotification, this);
}

}  // namespace host
