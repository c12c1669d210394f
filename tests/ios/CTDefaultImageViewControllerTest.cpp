// The launch image controller: the image the descriptor picks, the launch orientation
// told to the application delegate, the first valid device orientation turning the
// image (face up and face down do not count), the end of the showing, and the rotation
// answers by system version.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/uikit/UIApplication.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIDeviceOrientationNotifications.h"
#include "host/uikit/UIViewController.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/view/CTDefaultImageViewController.h"
#include "tests/ios/ShellDeviceFixture.h"

namespace {

using ios::CTAppDescriptor;
using ios::CTDefaultImageViewController;

// Stands in for the application delegate and keeps the orientations in the order they arrive, so a
// test can check the values and also how many times the controller told them.
struct RecordingDelegate : ios::CTLaunchOrientationRecorder {
    void storeLaunchOrientation(int64_t orientation) override { stored.push_back(orientation); }
    std::vector<int64_t> stored;
};

// The controller and descriptor stay null until installPad() runs, so a test calls that first. The
// delegate lives as long as the fixture and is handed to each new controller.
class CTDefaultImageViewControllerTest : public ios::testing::ShellDeviceFixture {
protected:
    using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

    void SetUp() override {
        window = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {768, 1024}});
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Dropping the controller here ends its listening before the base fixture tears down. Left
        // as a plain member it would live on until the fixture object itself is destroyed, which
        // comes after TearDown().
        controller.reset();
        window.reset();
        ShellDeviceFixture::TearDown();
    }
    // A pad whose bundle holds the portrait and landscape launch images.
    void installPad(Info info = {}) {
        setDevice("iPad", "iPad8,1");
        setScreen(768, 1024, 2.0);
        // The four bytes are just the start of the PNG signature. That is enough, because the
        // tests compare image names and do not look at pixels.
        Files files;
        for (const char* name : {"Default-Portrait.png", "Default-Landscape.png"})
            files.emplace_back(name, std::vector<uint8_t>{0x89, 'P', 'N', 'G'});
        installBundle(std::move(info), files);
        // The descriptor takes no arguments, so the info entries can reach it only through the
        // bundle installed just before. Building it earlier would miss them.
        descriptor = std::make_unique<CTAppDescriptor>();
        controller = std::make_shared<CTDefaultImageViewController>(*descriptor);
        controller->setApplicationDelegate(delegate);
    }
    // Gives "none" both when there is no image view and when the view holds no image.
    std::string shownImage() {
        const auto& imageView = controller->defaultImageView();
        return imageView && imageView->image() ? imageView->image()->name() : "none";
    }

    std::shared_ptr<host::UIWindow> window;
    std::unique_ptr<CTAppDescriptor> descriptor;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<CTDefaultImageViewController> controller;
};

TEST_F(CTDefaultImageViewControllerTest, TheViewIsTheDescriptorsLaunchImageAndListensForRotation) {
    installPad();
    EXPECT_EQ(controller->view(), controller->defaultImageView());
    EXPECT_EQ(shownImage(), "Default-Portrait.png");
    EXPECT_FALSE(controller->hasLaunchCompleted());
    EXPECT_TRUE(controller->listeningForRotation());
    EXPECT_TRUE(host::isGeneratingDeviceOrientationNotifications(host::UIDevice::currentDevice()));
    EXPECT_TRUE(delegate->stored.empty()) << "no default orientation: nothing told";
}

TEST_F(CTDefaultImageViewControllerTest, ADefaultOrientationIsToldAtOnce) {
    struct Case {
        const char* aspectRatio;
        int64_t stored;
    };
    // The declared interface orientation is portrait in both rows, so a stored 3 for "landscape"
    // shows that the aspect ratio decides. The delegate is shared by both rounds and is cleared
    // first, or the second comparison would see {3, 1}.
    for (const auto& [aspectRatio, stored] : {Case{"landscape", 3}, {"portrait", 1}}) {
        delegate->stored.clear();
        installPad({{"UIInterfaceOrientation", std::string("UIInterfaceOrientationPortrait")},
                    {"CTAspectRatio", std::string(aspectRatio)}});
        controller->view();
        EXPECT_EQ(delegate->stored, std::vector<int64_t>{stored}) << aspectRatio;
    }
}

TEST_F(CTDefaultImageViewControllerTest, TheFirstValidDeviceOrientationTurnsTheImageAndEndsTheListening) {
    installPad();
    controller->view();
    host::UIDevice& device = host::UIDevice::currentDevice();
    // In UIDeviceOrientation 5 is face up, 6 is face down and 0 is unknown. None of them says
    // which way the image should stand, so the controller has to go on listening.
    for (int64_t flat : {5, 6, 0}) {
        host::setOrientationAndNotify(device, flat);
        EXPECT_EQ(shownImage(), "Default-Portrait.png") << flat;
        EXPECT_TRUE(controller->listeningForRotation()) << flat;
    }
    // Device orientation 3 is landscape left, which pairs with interface orientation landscape
    // right, also 3. That is why one number is expected in the status bar and at the delegate.
    host::setOrientationAndNotify(device, 3);
    EXPECT_EQ(shownImage(), "Default-Landscape.png");
    EXPECT_EQ(host::UIApplication::sharedApplication().statusBarOrientation(), 3);
    EXPECT_EQ(controller->defaultImageView()->frame(), window->bounds());
    EXPECT_EQ(delegate->stored, std::vector<int64_t>{3});
    EXPECT_FALSE(controller->listeningForRotation());
    EXPECT_FALSE(host::isGeneratingDeviceOrientationNotifications(device));
    host::setOrientationAndNotify(device, 1);
    EXPECT_EQ(shownImage(), "Default-Landscape.png") << "the first valid orientation decides";
}

TEST_F(CTDefaultImageViewControllerTest, TheShowingEndsWhenTheStageLoadsOrTheImageViewIsTaken) {
    installPad();
    controller->view();
    // The view needs a superview here, or the null check after detaching would prove nothing.
    window->addSubview(controller->defaultImageView());
    auto taken = controller->detachImageView();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->superview(), nullptr);
    EXPECT_EQ(controller->defaultImageView(), nullptr);

    // The first controller has given its view away, so the stage-loaded half starts with a new
    // one.
    installPad();
    controller->view();
    window->addSubview(controller->defaultImageView());
    controller->stageLoaded();
    EXPECT_TRUE(controller->hasLaunchCompleted());
    EXPECT_EQ(controller->defaultImageView(), nullptr);
    EXPECT_TRUE(window->subviews().empty());
}

TEST_F(CTDefaultImageViewControllerTest, DestroyingTheControllerStopsTheNotices) {
    installPad();
    controller->view();
    controller.reset();
    EXPECT_FALSE(host::isGeneratingDeviceOrientationNotifications(host::UIDevice::currentDevice()));
    // There is no expectation after this line: the notice goes out with the controller gone, and
    // the test passes if the call returns normally.
    host::setOrientationAndNotify(host::UIDevice::currentDevice(), 3);
}

TEST_F(CTDefaultImageViewControllerTest, RotationIsTheSystemsAnswerFromVersion8On) {
    installPad();
    struct Case {
        const char* version;
        bool rotates;
        uint64_t orientations;
    };
    // One controller serves all three rows, so the version has to be read at the time of the call.
    // "14.0" would sort before "8.0" as text, so that row also needs a numeric comparison. 0x1E is
    // 2 + 4 + 8 + 16, the four orientation bits of the full mask.
    for (const auto& [version, rotates, orientations] :
         {Case{"7.1", false, 0}, {"8.0", true, host::UIInterfaceOrientationMaskAll}, {"14.0", true, 0x1E}}) {
        host::UIDevice::currentDevice().setSystemVersion(version);
        EXPECT_EQ(controller->shouldAutorotate(), rotates) << version;
        EXPECT_EQ(controller->supportedInterfaceOrientations(), orientations) << version;
    }
}

}  // namespace
