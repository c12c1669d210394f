// The standalone view controller's rotation policy: the supported orientation masks and
// the answers to a requested orientation by aspect ratio, auto-orientation and stage
// state, the script-requested rotation and its context, and full-screen switching.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/uikit/UIApplication.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTStageViewController.h"
#include "ios/shell/view/CTStandaloneViewController.h"
#include "tests/ios/ShellDeviceFixture.h"

namespace {

using ios::CTStandaloneViewController;
using ios::CTViewRotationContext;

class CTStandaloneViewControllerTest : public ios::testing::ShellDeviceFixture {
protected:
    void SetUp() override {
        window = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {320, 480}});
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        controller.reset();
        window.reset();
        host::UIApplication::sharedApplication().setStatusBarHidden(false);
        ShellDeviceFixture::TearDown();
    }
    void make(bool pad, ios::testing::ShellDeviceFixture::Info info = {}) {
        if (pad) setDevice("iPad", "iPad8,1");
        installBundle(std::move(info));
        descriptor = std::make_unique<ios::CTAppDescriptor>();
        controller = std::make_shared<CTStandaloneViewController>(*descriptor);
    }
    void loadStage() {
        controller->view();
        controller->unhideView();
    }

    std::shared_ptr<host::UIWindow> window;
    std::unique_ptr<ios::CTAppDescriptor> descriptor;
    std::shared_ptr<CTStandaloneViewController> controller;
};

TEST_F(CTStandaloneViewControllerTest, SupportedMasksFollowAspectAutoOrientationAndTheStage) {
    struct Case {
        bool stageLoaded, pad;
        int32_t aspect;
        bool autoOrients;
        int64_t orientation;
        uint64_t mask;
    };
    const Case cases[] = {
        {true, false, ios::kAspectLandscape, false, 0, 8}, {true, false, ios::kAspectLandscape, false, 4, 16},
        {true, false, ios::kAspectLandscape, true, 3, 24}, {true, false, ios::kAspectPortrait, false, 0, 2},
        {true, false, ios::kAspectPortrait, false, 2, 4},  {true, false, ios::kAspectPortrait, true, 1, 6},
        {true, false, ios::kAspectAny, true, 1, 30},       {true, false, ios::kAspectAny, false, 3, 8},
        {true, false, ios::kAspectUnset, true, 1, 0},      {false, true, ios::kAspectPortrait, false, 1, 6},
        {false, true, ios::kAspectPortrait, true, 3, 6},   {false, true, ios::kAspectLandscape, false, 0, 24},
        {false, true, ios::kAspectAny, false, 0, 2},       {false, true, ios::kAspectAny, true, 0, 30},
        {false, true, ios::kAspectUnset, true, 0, 0},      {false, false, ios::kAspectLandscape, false, 0, 8},
        {false, false, ios::kAspectPortrait, true, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "loaded " << c.stageLoaded << " pad " << c.pad << " aspect " << c.aspect << " auto "
                     << c.autoOrients << " at " << c.orientation);
        make(c.pad);
        if (c.stageLoaded) loadStage();
        controller->setAspectRatio(c.aspect);
        controller->setAutoOrients(c.autoOrients);
        controller->setCurrentOrientation(c.orientation);
        EXPECT_EQ(controller->supportedInterfaceOrientations(), c.mask);
        EXPECT_EQ(controller->shouldAutorotate(), !c.stageLoaded || c.autoOrients);
        TearDown();
        SetUp();
    }
}

TEST_F(CTStandaloneViewControllerTest, RequestedOrientationsAreAcceptedByAspectAndStageState) {
    struct Case {
        bool stageLoaded, defaultOrientation;
        int32_t aspect;
        bool autoOrients;
        int64_t current, requested;
        bool accepted;
    };
    const Case cases[] = {
        {true, false, ios::kAspectAny, false, 1, 1, true},
        {true, false, ios::kAspectAny, false, 1, 3, false},
        {true, false, ios::kAspectPortrait, true, 1, 3, false},
        {true, false, ios::kAspectPortrait, true, 1, 2, true},
        {true, false, ios::kAspectLandscape, true, 3, 1, false},
        {true, false, ios::kAspectLandscape, true, 3, 4, true},
        {true, false, ios::kAspectAny, true, 1, 4, true},
        {false, false, ios::kAspectAny, true, 1, 3, true},
        {false, false, ios::kAspectAny, false, 1, 1, false},
        {false, true, ios::kAspectAny, false, 1, 2, false},
        {false, true, ios::kAspectLandscape, false, 1, 4, false},
        {false, true, ios::kAspectLandscape, true, 1, 4, true},
        {false, true, ios::kAspectLandscape, false, 1, 3, true},
        {false, true, ios::kAspectPortrait, false, 1, 3, false},
        {false, true, ios::kAspectPortrait, false, 1, 1, true},
        {false, true, ios::kAspectLandscape, true, 1, 1, false},
        {false, true, ios::kAspectAny, true, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "loaded " << c.stageLoaded << " default " << c.defaultOrientation << " aspect "
                     << c.aspect << " auto " << c.autoOrients << " " << c.current << " -> " << c.requested);
        ShellDeviceFixture::Info info;
        if (c.defaultOrientation)
            info.emplace_back("UIInterfaceOrientation", std::string("UIInterfaceOrientationPortrait"));
        make(false, std::move(info));
        if (c.stageLoaded) loadStage();
        controller->setAspectRatio(c.aspect);
        controller->setAutoOrients(c.autoOrients);
        controller->setCurrentOrientation(c.current);
        EXPECT_EQ(controller->shouldAutorotateToInterfaceOrientation(c.requested), c.accepted);
        TearDown();
        SetUp();
    }
}

// The stage view asks its orientation and full-screen properties up the responder chain:
// past its own controller and the container, the standalone view controller answers,
// already before the stage has loaded (a movie's first script reads the orientation the
// application launched in), and the setters reach it.
TEST_F(CTStandaloneViewControllerTest, TheStageViewInItsContainerAsksTheControllerItsProperties) {
    make(false);
    ios::CTStageViewController::setStageViewFactory(ios::CTStageView::stageViewFactory());
    controller->view();
    ios::CTStageViewController::setStageViewFactory(nullptr);
    ios::CTStageViewSeam* stage = controller->stageView();
    ASSERT_NE(stage, nullptr);
    ASSERT_FALSE(controller->isStageLoaded());
    for (int64_t launched : {3, 4, 1}) {
        controller->setCurrentOrientation(launched);
        EXPECT_EQ(stage->orientation(), launched);
    }
    stage->setOrientation(3);
    EXPECT_EQ(controller->pendingOrientation(), 3);
    stage->setAspectRatio(ios::kAspectLandscape);
    EXPECT_EQ(controller->aspectRatio(), ios::kAspectLandscape);
    stage->setAutoOrients(true);
    EXPECT_TRUE(controller->autoOrients());
    auto* view = dynamic_cast<ios::CTStageView*>(&stage->uiView());
    ASSERT_NE(view, nullptr);
    host::UIApplication::sharedApplication().setStatusBarHidden(true);
    EXPECT_TRUE(view->isFullScreen());
    host::UIApplication::sharedApplication().setStatusBarHidden(false);
    EXPECT_FALSE(view->isFullScreen());
}

TEST_F(CTStandaloneViewControllerTest, NoRotationIsAcceptedWhileOneRuns) {
    make(false);
    loadStage();
    controller->setAspectRatio(ios::kAspectAny);
    controller->setAutoOrients(true);
    controller->setReorienting(true);
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(3));
}

TEST_F(CTStandaloneViewControllerTest, ScriptRotationsRunOnlyOnALoadedStageToANewOrientation) {
    make(false);
    controller->view();
    controller->setOrientation(3);
    EXPECT_EQ(controller->pendingOrientation(), 3);
    EXPECT_FALSE(controller->isReorienting());
    EXPECT_EQ(controller->context(), nullptr);

    controller->setPendingOrientation(0);
    controller->unhideView();
    ASSERT_TRUE(controller->isStageLoaded());
    ASSERT_EQ(controller->orientation(), 1);
    controller->setOrientation(1);
    controller->setOrientation(0);
    EXPECT_FALSE(controller->isReorienting());
    EXPECT_EQ(controller->pendingOrientation(), 0);

    controller->setOrientation(3);
    EXPECT_TRUE(controller->isReorienting());
    EXPECT_TRUE(controller->isUserInitiatedRotation());
    ASSERT_NE(controller->context(), nullptr);
    EXPECT_EQ(controller->context()->afterOrientation(), 3);
    EXPECT_EQ(controller->pendingOrientation(), 3);
    // A request during the rotation only records itself.
    controller->setOrientation(2);
    EXPECT_EQ(controller->context()->afterOrientation(), 3);
    EXPECT_EQ(controller->pendingOrientation(), 2);
}

TEST_F(CTStandaloneViewControllerTest, RotationContextsTimeAndSizeByTheTurn) {
    struct Case {
        int64_t before, after;
        int32_t delta;
        double time;
        host::CGSize bounds;
        double angleCos, angleSin;
    };
    const double d = host::UIApplication::kStatusBarOrientationAnimationDuration;
    const Case cases[] = {
        {1, 3, 90, d, {480, 320}, 0, 1},        {1, 4, 270, d, {480, 320}, 0, -1},
        {3, 1, -90, d, {480, 320}, 0, -1},      {1, 2, 180, 2 * d, {320, 480}, -1, 0},
        {2, 1, -180, 2 * d, {320, 480}, -1, 0}, {4, 3, -180, 2 * d, {320, 480}, -1, 0},
        {1, 1, 0, 0, {320, 480}, 1, 0},
    };
    host::UIView view({{0, 0}, {320, 480}});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.before << " -> " << c.after);
        const CTViewRotationContext context(&view, c.before, c.after, host::CGRectZero, host::CGRectZero);
        EXPECT_EQ(context.rotationDelta(), c.delta);
        EXPECT_DOUBLE_EQ(context.rotationTime(), c.time);
        EXPECT_EQ(context.newBounds().size.width, c.bounds.width);
        EXPECT_EQ(context.newBounds().size.height, c.bounds.height);
        EXPECT_NEAR(context.newTransform().a, c.angleCos, 1e-12);
        EXPECT_NEAR(context.newTransform().b, c.angleSin, 1e-12);
    }
}

TEST_F(CTStandaloneViewControllerTest, FullScreenIsTheHiddenStatusBarAndWaitsForARotation) {
    make(false);
    loadStage();
    controller->setFullScreen(true);
    EXPECT_TRUE(controller->isFullScreen());
    controller->setReorienting(true);
    controller->setFullScreen(false);
    EXPECT_TRUE(controller->isFullScreen());
    EXPECT_TRUE(controller->isFullScreenChangePending());
    controller->setPendingOrientation(controller->orientation());
    controller->didRotateFromInterfaceOrientation(controller->orientation());
    EXPECT_FALSE(controller->isFullScreen());
    EXPECT_FALSE(controller->isFullScreenChangePending());
}

TEST(CTLaunchImageRotationTest, CodesByDeviceAndTurn) {
    EXPECT_EQ(ios::launchImageRotation(false, 3, 1), 1);
    EXPECT_EQ(ios::launchImageRotation(false, 1, 4), 3);
    EXPECT_EQ(ios::launchImageRotation(false, 1, 1), 0);
    EXPECT_EQ(ios::launchImageRotation(true, 2, 2), 0);
    EXPECT_EQ(ios::launchImageRotation(true, 3, 1), 3);
    EXPECT_EQ(ios::launchImageRotation(true, 4, 2), 3);
    EXPECT_EQ(ios::launchImageRotation(true, 2, 4), 2);
}

}  // namespace
