/*
 * Loads a controller's view on demand, records modal presentations, and takes a rotation from its
 * permission checks to its timed end. Presenting and dismissing change only a pointer and a log,
 * and their completions go to the main run loop instead of running in the call. A rotation passes
 * through a coordinator, which the controller can fill during the size notice and which the timer
 * keeps alive until its completions have run.
 */
#include "host/uikit/UIViewController.h"

#include <utility>

#include "host/foundation/RunLoop.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIImagePickerController.h"
#include "host/uikit/UIScreen.h"
#include "host/uikit/UIWindow.h"

namespace host {

// An override of `loadView` must set the view before anything in it asks for `view()`, or the two
// call each other without end. In `viewDidLoad` a view that was set can be asked for.
const std::shared_ptr<UIView>& UIViewController::view() {
    if (!m_view) {
        loadView();
        viewDidLoad();
    }
    return m_view;
}

void UIViewController::loadView() {
    const std::shared_ptr<UIWindow> key = UIWindow::keyWindow();
    // Without a key window the view starts with an empty frame.
    m_view = std::make_shared<UIView>(key ? key->bounds() : CGRectZero);
}

bool UIViewController::shouldAutorotate() {
    return true;
}

uint64_t UIViewController::supportedInterfaceOrientations() {
    // A backward search from position 0 can match only at the start, so this tests for a prefix.
    return UIDevice::currentDevice().model().rfind("iPad", 0) == 0
               ? UIInterfaceOrientationMaskAll
               : UIInterfaceOrientationMaskAllButUpsideDown;
}

void UIViewController::presentModalViewController_animated(std::shared_ptr<UIViewController> controller,
                                                           bool animated) {
    // The log copies the pointer before the next line moves it away.
    m_modalTransitions.push_back({UIModalTransition::Kind::Present, controller, animated});
    m_modalViewController = std::move(controller);
}

void UIViewController::dismissModalViewControllerAnimated(bool animated) {
    // Logged before the pointer is cleared, so the entry names the controller that leaves.
    m_modalTransitions.push_back({UIModalTransition::Kind::Dismiss, m_modalViewController, animated});
    m_modalViewController = nullptr;
}

void UIViewController::presentViewController_animated_completion(std::shared_ptr<UIViewController> controller,
                                                                 bool animated,
                                                                 std::function<void()> completion) {
    // The picker the user sees is the one presented last.
    if (auto picker = std::dynamic_pointer_cast<UIImagePickerController>(controller))
        UIImagePickerController::setVisiblePicker(picker);
    presentModalViewController_animated(std::move(controller), animated);
    if (completion) RunLoop::mainRunLoop()->perform(std::move(completion));
}

void UIViewController::dismissViewControllerAnimated_completion(bool animated,
                                                                std::function<void()> completion) {
    dismissModalViewControllerAnimated(animated);
    if (completion) RunLoop::mainRunLoop()->perform(std::move(completion));
}

void UIViewControllerTransitionCoordinator::animateAlongsideTransition_completion(Step animation,
                                                                                  Step completion) {
    if (animation) m_animations.push_back(std::move(animation));
    if (completion) m_completions.push_back(std::move(completion));
}

// The size to come is the screen's, its sides exchanged for landscape orientations.
bool rotateInterfaceToOrientation(UIWindow& window, int64_t orientation) {
    const std::shared_ptr<UIViewController> controller = window.rootViewController();
    if (!controller || orientation < 1 || orientation > 4 || !controller->shouldAutorotate()) return false;
    // Orientation 3 gives 8, which is in 0x1A (2 + 8 + 16); orientation 2 gives 4, which is not.
    // The range check above also keeps the shift valid.
    const uint64_t mask = uint64_t(1) << orientation;
    UIApplication& application = UIApplication::sharedApplication();
    const std::shared_ptr<UIApplicationDelegate> delegate = application.delegate();
    if (!(controller->supportedInterfaceOrientations() & mask)) return false;
    // Without a delegate the controller's answer alone decides.
    if (delegate &&
        !(delegate->application_supportedInterfaceOrientationsForWindow(application, &window) & mask))
        return false;
    CGSize size = UIScreen::mainScreen().bounds().size;
    // A 320 by 480 screen gives 480 by 320 for orientations 3 and 4.
    if (orientation >= 3) std::swap(size.width, size.height);
    auto coordinator = std::make_shared<UIViewControllerTransitionCoordinator>(
        application.statusBarOrientationAnimationDuration());
    // Steps must be registered during this call for the animations to run below. The status bar is
    // not yet changed here, but it is by the time they run.
    controller->viewWillTransitionToSize_withTransitionCoordinator(size, *coordinator);
    application.setStatusBarOrientation(orientation);
    for (auto& animation : coordinator->m_animations) animation(*coordinator);
    // Capturing the shared pointer matters, as the local one is gone once this function returns.
    RunLoop::current()->addTimer(std::make_shared<RunLoopTimer>(
        RunLoop::now() + coordinator->transitionDuration(), 0, [coordinator](RunLoopTimer&) {
            for (auto& completion : coordinator->m_completions) completion(*coordinator);
        }));
    return true;
}

}  // namespace host
