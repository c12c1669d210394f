#include "host/uikit/UIKeyboard.h"

#include "host/uikit/UIScreen.h"

namespace host {

UIKeyboard& UIKeyboard::shared() {
    static UIKeyboard keyboard;
    return keyboard;
}

CGRect UIKeyboard::shownFrame() const {
    const CGRect screen = UIScreen::mainScreen().bounds();
    return {{screen.origin.x, screen.origin.y + screen.size.height - m_height},
            {screen.size.width, m_height}};
}

void UIKeyboard::show() {
    m_visible = true;
    post(kWillShowNotification);
    post(kDidShowNotification);
}

void UIKeyboard::announceHide() {
    if (!m_visible || m_hiding) return;
    m_hiding = true;
    post(kWillHideNotification);
}

void UIKeyboard::finishHide() {
    if (!m_hiding) return;
    m_hiding = false;
    m_visible = false;
    post(kDidHideNotification);
}

void UIKeyboard::post(const char* name) {
    PropertyListDictionary info;
    const CGRect frame = shownFrame();
    info.set(kFrameEndUserInfoKey,
             PropertyListArray{frame.origin.x, frame.origin.y, frame.size.width, frame.size.height});
    NSNotificationCenter::defaultCenter().postNotificationName_object_userInfo(name, nullptr,
                                                                               std::move(info));
}

std::optional<CGRect> UIKeyboard::frameEnd(const NSNotification& notification) {
    const PropertyListValue* value = notification.userInfo.find(kFrameEndUserInfoKey);
    const PropertyListArray* parts = value ? value->array() : nullptr;
    if (!parts || parts->size() != 4) return std::nullopt;
    double numbers[4];
    for (size_t i = 0; i < 4; ++i) {
        const double* real = (*parts)[i].real();
        if (!real) return std::nullopt;
        numbers[i] = *real;
    }
    return CGRect{{numbers[0], numbers[1]}, {numbers[2], numbers[3]}};
}

}  // namespace host
