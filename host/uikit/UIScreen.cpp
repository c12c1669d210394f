#include "host/uikit/UIScreen.h"

#include <algorithm>

#include "host/uikit/UIApplication.h"

namespace host {

UIScreen& UIScreen::mainScreen() {
    static UIScreen screen;
    return screen;
}

CGRect UIScreen::bounds() const {
    std::lock_guard lock(m_lock);
    return m_bounds;
}

CGRect UIScreen::applicationFrame() const {
    CGRect frame = bounds();
    const CGSize statusBar = UIApplication::sharedApplication().statusBarFrame().size;
    const double thickness = std::min(statusBar.width, statusBar.height);
    frame.origin.y += thickness;
    frame.size.height -= thickness;
    return frame;
}

double UIScreen::scale() const {
    std::lock_guard lock(m_lock);
    return m_scale;
}

std::optional<double> UIScreen::nativeScale() const {
    std::lock_guard lock(m_lock);
    return m_nativeScale;
}

void UIScreen::setBounds(CGRect bounds) {
    std::lock_guard lock(m_lock);
    m_bounds = bounds;
}

void UIScreen::setScale(double scale) {
    std::lock_guard lock(m_lock);
    m_scale = scale;
}

void UIScreen::setNativeScale(std::optional<double> nativeScale) {
    std::lock_guard lock(m_lock);
    m_nativeScale = nativeScale;
}

}  // namespace host
