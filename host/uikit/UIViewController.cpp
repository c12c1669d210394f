#include "host/uikit/UIViewController.h"

#include "host/uikit/UIDevice.h"
#include "host/uikit/UIWindow.h"

namespace host {

const std::shared_ptr<UIView>& UIViewController::view() {
    if (!m_view) {
        loadView();
        viewDidLoad();
    }
    return m_view;
}

void UIViewController::loadView() {
    const std::shared_ptr<UIWindow> key = UIWindow::keyWindow();
    m_view = std::make_shared<UIView>(key ? key->bounds() : CGRectZero);
}

bool UIViewController::shouldAutorotate() {
    return true;
}

uint64_t UIViewController::supportedInterfaceOrientations() {
    return UIDevice::currentDevice().model().rfind("iPad", 0) == 0
               ? UIInterfaceOrientationMaskAll
               : UIInterfaceOrientationMaskAllButUpsideDown;
}

}  // namespace host
