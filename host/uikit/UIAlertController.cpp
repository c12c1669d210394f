/*
 * Presented controllers wait in one process-wide list until `takePresented` empties it. `choose`
 * takes no lock, so a handler may present another controller.
 */
#include "host/uikit/UIAlertController.h"

#include <mutex>
#include <utility>

namespace host {

namespace {

std::mutex presentedLock;
std::vector<std::shared_ptr<UIAlertController>>& presented() {
    static std::vector<std::shared_ptr<UIAlertController>> controllers;
    return controllers;
}

}  // namespace

void UIAlertController::present(const std::shared_ptr<UIAlertController>& controller) {
    std::lock_guard lock(presentedLock);
    presented().push_back(controller);
}

std::vector<std::shared_ptr<UIAlertController>> UIAlertController::takePresented() {
    std::lock_guard lock(presentedLock);
    return std::exchange(presented(), {});
}

void UIAlertController::choose(size_t index) {
    if (m_chosen || index >= m_actions.size()) return;
    // Set before the handler runs, so a handler that calls `choose` again on this controller does
    // nothing.
    m_chosen = true;
    if (m_actions[index].handler) m_actions[index].handler(*this);
}

}  // namespace host
