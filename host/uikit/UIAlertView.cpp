#include "host/uikit/UIAlertView.h"

#include <utility>

namespace host {

namespace {

std::mutex shownAlertsLock;
std::vector<ShownAlert>& shownAlerts() {
    static std::vector<ShownAlert> alerts;
    return alerts;
}

}  // namespace

void UIAlertView::show(ShownAlert alert) {
    std::lock_guard lock(shownAlertsLock);
    shownAlerts().push_back(std::move(alert));
}

std::vector<ShownAlert> UIAlertView::takeShownAlerts() {
    std::lock_guard lock(shownAlertsLock);
    return std::exchange(shownAlerts(), {});
}

}  // namespace host
