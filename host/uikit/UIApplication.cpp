#include "host/uikit/UIApplication.h"

#include "host/uikit/UIScreen.h"

namespace host {

namespace {

std::shared_ptr<UIApplication>& installedApplication() {
    static std::shared_ptr<UIApplication> application;
    return application;
}

}  // namespace

UIApplication& UIApplication::sharedApplication() {
    static UIApplication plain;
    const std::shared_ptr<UIApplication>& installed = installedApplication();
    return installed ? *installed : plain;
}

void UIApplication::setSharedApplication(std::shared_ptr<UIApplication> application) {
    installedApplication() = std::move(application);
}

CGRect UIApplication::statusBarFrame() const {
    if (isStatusBarHidden()) return CGRectZero;
    return {{0, 0}, {UIScreen::mainScreen().bounds().size.width, kStatusBarThickness}};
}

}  // namespace host
