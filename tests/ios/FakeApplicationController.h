#pragma once
// An application delegate that answers what the shell's views ask of the application
// controller from fields a test sets: its window, its standalone view controller and
// whether the system is ending the process.

#include <memory>

#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/app/CTApplicationControllerSeam.h"
#include "ios/shell/view/CTStandaloneViewController.h"

namespace ios::testing {

struct FakeApplicationController : host::UIApplicationDelegate, CTApplicationControllerSeam {
    std::shared_ptr<host::UIWindow> window() override { return contentWindow; }
    std::shared_ptr<CTStandaloneViewController> controller() override { return standalone; }
    void stopListeningForLaunchRotation() override {}
    int64_t orientationAtLaunchEnd() override { return 1; }
    bool inSystemInitiatedExitSequence() override { return exiting; }
    void stageLoaded() override {}

    std::shared_ptr<host::UIWindow> contentWindow;
    std::shared_ptr<CTStandaloneViewController> standalone;
    bool exiting = false;
};

}  // namespace ios::testing
