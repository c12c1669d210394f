// The camera picker's owner puts the interface back once the picker is dismissed: a
// launch storyboard's controller left at the key window's root gives way to the
// application's standalone view controller, on systems of version 8 or later whose
// bundle names an existing launch storyboard, after a cancel as after a taken picture.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/foundation/RunLoop.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIImage.h"
#include "host/uikit/UIImagePickerController.h"
#include "host/uikit/UIWindow.h"
#include "ios/devices/CameraUIDelegate.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/view/CTStandaloneViewController.h"
#include "tests/ios/FakeApplicationController.h"
#include "tests/ios/ShellDeviceFixture.h"

namespace {

// Each case builds a small world of bundle, system version, key window and application, has
// CameraUIDelegate show the picker, and ends it by a cancel or a picture. The window's root is
// then checked twice, just after the dismissal and again after a turn of the main loop, since the
// restore comes only with that turn. Whether the root changes depends on the case's bundle,
// version and root controller.
class CameraUIDelegateTest : public ios::testing::ShellDeviceFixture {
protected:
    // The controllers held by the application and the window were made from the descriptor, so it
    // is released after both.
    void TearDown() override {
        host::UIApplication::sharedApplication().setDelegate({});
        application.reset();
        window.reset();
        descriptor.reset();
        ShellDeviceFixture::TearDown();
    }
    // Running until the present moment handles what is already due and returns without waiting.
    static void runMainLoop() { host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now()); }

    std::shared_ptr<host::UIWindow> window;
    std::unique_ptr<ios::CTAppDescriptor> descriptor;
    std::shared_ptr<ios::testing::FakeApplicationController> application;
};

TEST_F(CameraUIDelegateTest, TheStandaloneViewControllerComesBackAfterThePicker) {
    struct Case {
        const char* name;
        bool namesStoryboard, hasStoryboard;
        const char* system;
        bool rootIsStandalone;
        bool picks;  // else cancels
        bool restored;
    };
    // The first two rows meet every condition, the second at the lowest version, 8.0. The others
    // each fail: the row with no storyboard named also lacks the file, and 7.1 lies just below the
    // limit.
    const Case cases[] = {
        {"a storyboard's root after a cancel", true, true, "14.0", false, false, true},
        {"a storyboard's root after a picture", true, true, "8.0", false, true, true},
        {"no storyboard named", false, false, "14.0", false, false, false},
        {"the named storyboard is missing", true, false, "14.0", false, false, false},
        {"a system before 8", true, true, "7.1", false, false, false},
        {"a standalone root stays", true, true, "14.0", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Info info = {{"CFBundleIdentifier", std::string("test.camera")}};
        if (c.namesStoryboard) info.push_back({"UILaunchStoryboardName", std::string("LaunchScreen")});
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        // The file has the name from the bundle's information plus the .storyboardc ending;
        // without this entry the named storyboard counts as missing.
        if (c.hasStoryboard) files.push_back({"LaunchScreen.storyboardc", {1, 2, 3}});
        installBundle(info, files);
        host::UIDevice::currentDevice().setSystemVersion(c.system);
        // Made after the bundle and the version are set, so it cannot have picked up those of the
        // case before.
        descriptor = std::make_unique<ios::CTAppDescriptor>();

        window = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {320, 480}});
        std::shared_ptr<host::UIViewController> root =
            c.rootIsStandalone ? std::make_shared<ios::CTStandaloneViewController>(*descriptor)
                               : std::make_shared<host::UIViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        application = std::make_shared<ios::testing::FakeApplicationController>();
        application->contentWindow = window;
        // A different object from the root even when the root is standalone too, so comparing
        // pointers shows whether a swap took place.
        application->standalone = std::make_shared<ios::CTStandaloneViewController>(*descriptor);
        host::UIApplication::sharedApplication().setDelegate(application);

        auto delegate = std::make_shared<ios::CameraUIDelegate>(nullptr);
        delegate->takePicture();
        // This turn lets work queued by takePicture run before the picker is looked up.
        runMainLoop();
        std::shared_ptr<host::UIImagePickerController> picker =
            host::UIImagePickerController::visiblePicker();
        ASSERT_NE(picker, nullptr);
        ASSERT_EQ(root->modalViewController(), picker);
        if (c.picks) {
            std::vector<uint32_t> pixels(4, 0xFF102030u);
            picker->userPicked(
                host::UIImage::imageWithCGImage(host::CGImageCreateWithPixels(2, 2, pixels), 1, 0));
        } else {
            picker->userCancelled();
        }
        EXPECT_EQ(root->modalViewController(), nullptr) << "dismissed at once";
        EXPECT_EQ(window->rootViewController(), root) << "the restore waits for the dismissal's end";
        runMainLoop();
        // The cast gives both branches of the conditional the same pointer type.
        const std::shared_ptr<host::UIViewController> expected =
            c.restored ? std::static_pointer_cast<host::UIViewController>(application->standalone) : root;
        EXPECT_EQ(window->rootViewController(), expected);
        // A failed ASSERT leaves the test before this line; TearDown takes the delegate off in
        // that case.
        host::UIApplication::sharedApplication().setDelegate({});
    }
}

}  // namespace
