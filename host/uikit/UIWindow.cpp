#include "host/uikit/UIWindow.h"

namespace host {

namespace {

std::weak_ptr<UIWindow>& keyWindowReference() {
    static std::weak_ptr<UIWindow> key;
    return key;
}

}  // namespace

std::shared_ptr<UIWindow> UIWindow::keyWindow() {
    return keyWindowReference().lock();
}

void UIWindow::makeKeyAndVisible() {
    keyWindowReference() = std::static_pointer_cast<UIWindow>(shared_from_this());
}

}  // namespace host
