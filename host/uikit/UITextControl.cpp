#include "host/uikit/UITextControl.h"

#include "host/uikit/UIKeyboard.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace host {

namespace {
UITextControl* g_firstResponder = nullptr;
}

UITextControl::~UITextControl() {
    if (g_firstResponder == this) g_firstResponder = nullptr;
}

UITextControl* UITextControl::currentFirstResponder() {
    return g_firstResponder;
}

void UITextControl::setText(std::u16string text) {
    m_text = std::move(text);
    m_selectedRange = {m_text.size(), 0};
}

void UITextControl::selectAll(const void* /*sender*/) {
    m_selectedRange = {0, m_text.size()};
}

bool UITextControl::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBeginEditing() || !delegateShouldBeginEditing()) return false;
    UITextControl* previous = g_firstResponder;
    if (previous) {
        // The keyboard stays up for the control taking over.
        g_firstResponder = nullptr;
        previous->delegateDidEndEditing();
    }
    g_firstResponder = this;
    delegateDidBeginEditing();
    if (g_firstResponder == this) UIKeyboard::shared().show();
    return true;
}

bool UITextControl::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    UIKeyboard::shared().announceHide();
    if (g_firstResponder == this) g_firstResponder = nullptr;
    delegateDidEndEditing();
    UIKeyboard::shared().finishHide();
    return true;
}

bool UITextControl::endEditing(bool /*force*/) {
    return resignFirstResponder();
}

// The background colour as a premultiplied ARGB word over every pixel.
void UITextControl::renderInContext(CGContextRef context) const {
    const CGSize size = frame().size;
    const auto width = size_t(std::ceil(size.width)), height = size_t(std::ceil(size.height));
    const auto channel = [](double value) {
        return uint32_t(std::lround(std::clamp(value, 0.0, 1.0) * 255));
    };
    const double alpha = std::clamp(m_backgroundColor.alpha, 0.0, 1.0);
    const uint32_t word = channel(alpha) << 24 | channel(m_backgroundColor.red * alpha) << 16 |
                          channel(m_backgroundColor.green * alpha) << 8 |
                          channel(m_backgroundColor.blue * alpha);
    CGContextDrawLayerPixels(context, width, height, std::vector<uint32_t>(width * height, word));
}

bool UITextControl::typeText(const std::u16string& typed) {
    return replaceTextInRange(m_selectedRange, typed);
}

bool UITextControl::deleteBackward() {
    NSRange range = m_selectedRange;
    if (range.length == 0) {
        if (range.location == 0) return false;
        range = {range.location - 1, 1};
    }
    return replaceTextInRange(range, u"");
}

bool UITextControl::replaceTextInRange(NSRange range, const std::u16string& replacement) {
    if (range.location > m_text.size()) range.location = m_text.size();
    if (range.length > m_text.size() - range.location) range.length = m_text.size() - range.location;
    if (!delegateShouldChangeText(range, replacement)) return false;
    m_text.replace(size_t(range.location), size_t(range.length), replacement);
    m_selectedRange = {range.location + replacement.size(), 0};
    textDidChange();
    return true;
}

}  // namespace host
