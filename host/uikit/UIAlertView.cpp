/*
 * Two lists are kept: a locked log of `ShownAlert` records, and the alert objects now visible,
 * which have no lock. `show()` on an object feeds both, while the static `show` only writes to the
 * log. A click notifies the delegate and then goes through the dismissal, which takes the object
 * off the visible list and sends the second notice.
 */
#include "host/uikit/UIAlertView.h"

#include <algorithm>
#include <utility>

#include "host/uikit/UITextField.h"

namespace host {

namespace {

std::mutex shownAlertsLock;
std::vector<ShownAlert>& shownAlerts() {
    static std::vector<ShownAlert> alerts;
    return alerts;
}

// The visible alerts, main thread only.
std::vector<std::shared_ptr<UIAlertView>>& visible() {
    static std::vector<std::shared_ptr<UIAlertView>> alerts;
    return alerts;
}

}  // namespace

UIAlertView::UIAlertView(std::string title, std::string message, UIAlertViewDelegate* delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : m_title(std::move(title)), m_message(std::move(message)), m_delegate(delegate) {
    // With cancel "No" and others "Yes" and "Later" the indexes are 0, 1 and 2; without a cancel
    // title the others start at 0 and the cancel index stays -1.
    if (cancelButtonTitle) m_cancelButtonIndex = addButtonWithTitle(std::move(*cancelButtonTitle));
    for (std::string& other : otherButtonTitles) addButtonWithTitle(std::move(other));
}

// Defined here because destroying the `unique_ptr` needs the complete `UITextField`, which the
// header only declares.
UIAlertView::~UIAlertView() = default;

int64_t UIAlertView::addButtonWithTitle(std::string title) {
    m_buttonTitles.push_back(std::move(title));
    return int64_t(m_buttonTitles.size()) - 1;
}

std::string UIAlertView::buttonTitleAtIndex(int64_t index) const {
    return index >= 0 && index < numberOfButtons() ? m_buttonTitles[size_t(index)] : std::string();
}

void UIAlertView::setAlertViewStyle(Style style) {
    m_style = style;
    // Switching between the two input styles keeps the field that exists; going back to the
    // default style destroys it, and pointers from `textFieldAtIndex` with it.
    if (style != kDefaultStyle && !m_textField) m_textField = std::make_unique<UITextField>();
    if (style == kDefaultStyle) m_textField.reset();
}

UITextField* UIAlertView::textFieldAtIndex(int64_t index) const {
    return index == 0 ? m_textField.get() : nullptr;
}

void UIAlertView::show() {
    // Logged before the visibility check, so showing a visible alert again adds a record but no
    // second list entry.
    show(ShownAlert{m_title, m_message, m_buttonTitles});
    if (m_visible) return;
    m_visible = true;
    // The alert must already be owned by a `shared_ptr`, or `shared_from_this` throws.
    visible().push_back(shared_from_this());
}

void UIAlertView::dismissWithClickedButtonIndex(int64_t index, bool /*animated*/) {
    if (!m_visible) return;
    // Cleared before the notice, so a delegate that dismisses again from inside it returns at
    // once.
    m_visible = false;
    // Kept alive through the delegate's notice, which may release the owner's reference.
    const std::shared_ptr<UIAlertView> self = shared_from_this();
    std::vector<std::shared_ptr<UIAlertView>>& alerts = visible();
    alerts.erase(std::remove(alerts.begin(), alerts.end(), self), alerts.end());
    if (m_delegate) m_delegate->alertView_didDismissWithButtonIndex(*this, index);
}

void UIAlertView::clickButtonAtIndex(int64_t index) {
    if (!m_visible) return;
    const std::shared_ptr<UIAlertView> self = shared_from_this();
    if (m_delegate) m_delegate->alertView_clickedButtonAtIndex(*this, index);
    // If the delegate already dismissed the alert during the click notice, this does nothing and
    // the dismissal is reported once.
    dismissWithClickedButtonIndex(index, true);
}

std::vector<std::shared_ptr<UIAlertView>> UIAlertView::visibleAlerts() {
    return visible();
}

void UIAlertView::show(ShownAlert alert) {
    std::lock_guard lock(shownAlertsLock);
    shownAlerts().push_back(std::move(alert));
}

std::vector<ShownAlert> UIAlertView::takeShownAlerts() {
    std::lock_guard lock(shownAlertsLock);
    return std::exchange(shownAlerts(), {});
}

}  // namespace host
