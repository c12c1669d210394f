/*
 * Exercises an application's launch, the status bar's geometry and a system rotation, with
 * recording subclasses that note the callbacks in the order they come. The launch and rotation
 * tests install a virtual clock and turn the run loop by hand, so delayed work runs at known
 * times. The shared application, the main screen's bounds and the bar's state belong to the
 * process and not to a test, so a test that changes them sets them back at its end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/foundation/NSObjectPerform.h"
#include "host/foundation/NSProcessInfo.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIScreen.h"
#include "host/uikit/UIViewController.h"
#include "host/uikit/UIWindow.h"

namespace host {
namespace {

class PrincipalApplication : public UIApplication {};

class RecordingDelegate : public UIApplicationDelegate {
public:
    std::vector<std::string> told;
    std::shared_ptr<UIWindow> contentWindow;
    std::shared_ptr<UIViewController> controller;

    bool application_didFinishLaunchingWithOptions(UIApplication& application,
                                                   const UIApplicationLaunchOptions& options) override {
        told.push_back(std::string("launched") +
                       (&application == &UIApplication::sharedApplication() ? "" : " elsewhere") +
                       (options.find("url") ? " with a url" : ""));
        // A zero delay still queues the block on the run loop instead of running it here, which is
        // why "next turn" is missing after the launch and appears after runUntil. The block holds
        // a bare `this`, so the delegate has to live until that turn.
        performSelector_withObject_afterDelay([this] { told.push_back("next turn"); }, 0);
        contentWindow->setRootViewController(controller);
        contentWindow->makeKeyAndVisible();
        return true;
    }
    void applicationDidBecomeActive(UIApplication&) override { told.push_back("active"); }
    std::shared_ptr<UIWindow> window() override { return contentWindow; }
};

// Restores the shared application and the process arguments a launch replaced.
struct LaunchScope {
    // Read when the scope is constructed, so the scope must exist before UIApplicationLaunch
    // replaces the arguments; one made afterwards would save the test's own.
    std::vector<std::string> arguments = NSProcessInfo::processInfo().arguments();
    ~LaunchScope() {
        UIApplication::setSharedApplication(nullptr);
        NSProcessInfo::processInfo().setArguments(arguments);
    }
};

TEST(UIApplicationMain, TheMainInterfaceIsBuiltTheDelegateToldAndTheLoopTurnsAfterTheLaunch) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed(clock);
    LaunchScope scope;
    auto application = std::make_shared<PrincipalApplication>();
    // Only a weak reference leaves the builder block, so the lock below succeeds only if the
    // launch or the interface it returned keeps the delegate alive.
    std::weak_ptr<RecordingDelegate> madeDelegate;
    UIApplicationLaunchOptions options;
    options.set("url", PropertyListValue("file:///a.swf"));
    char program[] = "glimmerhop", flag[] = "-RegisterForSystemEvents";
    char* argv[] = {program, flag};
    UIMainInterface interface = UIApplicationLaunch(
        2, argv,
        [&] {
            auto delegate = std::make_shared<RecordingDelegate>();
            delegate->contentWindow = std::make_shared<UIWindow>(CGRect{{0, 0}, {320, 480}});
            delegate->controller = std::make_shared<UIViewController>();
            madeDelegate = delegate;
            return UIMainInterface{application, delegate, delegate->contentWindow, delegate->controller};
        },
        options);
    auto delegate = madeDelegate.lock();
    ASSERT_TRUE(delegate);
    EXPECT_EQ(&UIApplication::sharedApplication(), application.get()) << "the principal object is shared";
    EXPECT_EQ(UIApplication::sharedApplication().delegate(), interface.delegate);
    EXPECT_EQ(NSProcessInfo::processInfo().arguments(),
              (std::vector<std::string>{"glimmerhop", "-RegisterForSystemEvents"}));
    EXPECT_EQ(delegate->told, (std::vector<std::string>{"launched with a url", "active"}));
    // The delayed block is due at the current virtual time, so running until now is enough to
    // reach it.
    RunLoop::current()->runUntil(RunLoop::now());
    EXPECT_EQ(delegate->told, (std::vector<std::string>{"launched with a url", "active", "next turn"}));

    EXPECT_EQ(UIWindow::keyWindow(), delegate->contentWindow);
    EXPECT_FALSE(delegate->contentWindow->isHidden());
    const std::shared_ptr<UIView>& rootView = delegate->controller->view();
    EXPECT_EQ(rootView->superview(), delegate->contentWindow.get());
    EXPECT_EQ(rootView->frame(), (CGRect{{0, 0}, {320, 480}}));
    delegate->contentWindow->setRootViewController(nullptr);
    EXPECT_EQ(rootView->superview(), nullptr) << "the old root's view leaves the window";
}

TEST(UIApplication, TheStatusBarFrameAndTheApplicationFrameFollowTheBarsStateAndOrientation) {
    struct Case {
        bool hidden;
        int64_t orientation;
        CGRect statusBar;
        CGRect applicationFrame;
    };
    UIScreen& screen = UIScreen::mainScreen();
    UIApplication& application = UIApplication::sharedApplication();
    const CGRect screenBounds = screen.bounds();
    screen.setBounds({{0, 0}, {320, 480}});
    // A shown bar takes 20 points off the top, leaving 480 - 20 = 460; a hidden one has a zero
    // frame and leaves the whole 480. Orientations 3 and 4 expect the same rectangles as 1, since
    // both frames stay in the screen's unrotated 320 by 480 coordinates.
    for (auto [hidden, orientation, statusBar, applicationFrame] : {
             Case{false, 1, {{0, 0}, {320, 20}}, {{0, 20}, {320, 460}}},
             Case{true, 1, {{0, 0}, {0, 0}}, {{0, 0}, {320, 480}}},
             Case{false, 3, {{0, 0}, {320, 20}}, {{0, 20}, {320, 460}}},
             Case{false, 4, {{0, 0}, {320, 20}}, {{0, 20}, {320, 460}}},
         }) {
        application.setStatusBarHidden_withAnimation(hidden, 0);
        application.setStatusBarOrientation_animated(orientation, true);
        EXPECT_EQ(application.statusBarFrame(), statusBar) << hidden << " " << orientation;
        EXPECT_EQ(screen.applicationFrame(), applicationFrame) << hidden << " " << orientation;
    }
    application.setStatusBarHidden(false);
    application.setStatusBarOrientation(1);
    screen.setBounds(screenBounds);
}

// A root controller with settable answers to the two rotation questions. Its transition blocks
// capture `this`, so the controller must outlive the completion; the test holds it in a local
// while the loop runs.
class RotatingController : public UIViewController {
public:
    bool rotates = true;
    uint64_t supported = UIInterfaceOrientationMaskAll;
    std::vector<std::string> told;
    bool shouldAutorotate() override { return rotates; }
    uint64_t supportedInterfaceOrientations() override { return supported; }
    void viewWillTransitionToSize_withTransitionCoordinator(
        CGSize size, UIViewControllerTransitionCoordinator& coordinator) override {
        told.push_back("to " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        coordinator.animateAlongsideTransition_completion(
            [this](auto&) {
                // Reads the bar when the block runs, not when it is registered: the expected 3
                // shows that the bar has already turned by then.
                told.push_back("alongside at bar " +
                               std::to_string(UIApplication::sharedApplication().statusBarOrientation()));
            },
            [this](auto& c) {
                // std::to_string prints six decimals, so 0.3 seconds appears as 0.300000 in the
                // expected text.
                told.push_back("completed at " + std::to_string(RunLoop::now()) + " after " +
                               std::to_string(c.transitionDuration()));
            });
    }
};

TEST(UIViewController, ASystemRotationAsksTheRootControllerAndCompletesAfterTheBarsRotation) {
    struct Case {
        bool rotates;
        uint64_t supported;
        int64_t orientation;
        bool rotated;
    };
    const CGRect screenBounds = UIScreen::mainScreen().bounds();
    UIScreen::mainScreen().setBounds({{0, 0}, {320, 480}});
    // Orientation 3 is refused when the controller does not rotate and when its mask holds
    // portrait alone. The last case allows everything, yet 0 is refused too, so the controller's
    // consent is not enough by itself.
    for (auto [rotates, supported, orientation, rotated] : {
             Case{true, UIInterfaceOrientationMaskAll, 3, true},
             Case{false, UIInterfaceOrientationMaskAll, 3, false},
             Case{true, UIInterfaceOrientationMaskPortrait, 3, false},
             Case{true, UIInterfaceOrientationMaskAll, 0, false},
         }) {
        Zunder::VirtualClock clock;
        Zunder::ScopedClockSource installed(clock);
        auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {320, 480}});
        auto controller = std::make_shared<RotatingController>();
        controller->rotates = rotates;
        controller->supported = supported;
        window->setRootViewController(controller);
        // The first case leaves the bar at 3; without this reset the refused cases after it would
        // not find 1 at the end.
        UIApplication::sharedApplication().setStatusBarOrientation(1);
        EXPECT_EQ(rotateInterfaceToOrientation(*window, orientation), rotated);
        // Runs well past 0.3 seconds so that the completion block can add its entry. In a refused
        // case the same run gives a stray callback time to show up.
        RunLoop::current()->runUntil(1.0);
        if (rotated) {
            EXPECT_EQ(controller->told, (std::vector<std::string>{"to 480x320", "alongside at bar 3",
                                                                  "completed at 0.300000 after 0.300000"}));
        } else {
            EXPECT_TRUE(controller->told.empty());
        }
        EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation(), rotated ? orientation : 1);
    }
    UIApplication::sharedApplication().setStatusBarOrientation(1);
    UIScreen::mainScreen().setBounds(screenBounds);
}

}  // namespace
}  // namespace host
