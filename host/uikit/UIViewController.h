#pragma once
// A view controller: it owns its view, made on the first ask by `loadView` (a plain
// view of the key window's bounds unless a subclass makes another) and followed by
// `viewDidLoad`. The rotation answers are the platform's: a controller rotates, to
// every orientation on a pad and to all but upside down elsewhere, and the older single
// question accepts portrait only. The rotation notices do nothing here.
//
// `rotateInterfaceToOrientation` is what the system does when the device turns: when
// the window's root controller rotates and both it and the application delegate
// support the orientation, the controller is told of the size to come with a
// transition coordinator, the status bar takes the orientation, the coordinator's
// alongside animations run at once and its completions one status bar rotation
// duration later on the run loop. Main thread only.
//
// A controller presents at most one other modally (`modalViewController`); every
// presentation and dismissal it is asked for is kept in `modalTransitions`, in order,
// whether or not it changes what is shown, so tests read what was asked of it.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/uikit/UIView.h"

namespace host {

// Interface orientations as a mask: bit N stands for orientation N (1 portrait, 2 upside
// down, 3 landscape right, 4 landscape left).
enum UIInterfaceOrientationMask : uint64_t {
    UIInterfaceOrientationMaskPortrait = 1 << 1,
    UIInterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
    UIInterfaceOrientationMaskLandscapeRight = 1 << 3,
    UIInterfaceOrientationMaskLandscapeLeft = 1 << 4,
    UIInterfaceOrientationMaskAll = 0x1E,
    UIInterfaceOrientationMaskAllButUpsideDown = 0x1A,
};

class UIWindow;
class UIViewController;

struct UIModalTransition {
    enum class Kind { Present, Dismiss };
    Kind kind;
    std::shared_ptr<UIViewController> controller;  // the one presented, or the one dismissed (may be null)
    bool animated;
};

class UIViewControllerTransitionCoordinator {
public:
    using Step = std::function<void(UIViewControllerTransitionCoordinator&)>;
    explicit UIViewControllerTransitionCoordinator(double duration) : m_duration(duration) {}

    double transitionDuration() const { return m_duration; }
    // Either may be empty.
    void animateAlongsideTransition_completion(Step animation, Step completion);

private:
    friend bool rotateInterfaceToOrientation(UIWindow& window, int64_t orientation);
    double m_duration;
    std::vector<Step> m_animations, m_completions;
};

class UIViewController : public std::enable_shared_from_this<UIViewController> {
public:
    UIViewController() = default;
    virtual ~UIViewController() = default;
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // Loads the view first when there is none.
    const std::shared_ptr<UIView>& view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<UIView> view) { m_view = std::move(view); }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual bool shouldAutorotate();
    virtual uint64_t supportedInterfaceOrientations();
    virtual bool shouldAutorotateToInterfaceOrientation(int64_t orientation) { return orientation == 1; }
    virtual void willRotateToInterfaceOrientation_duration(int64_t /*orientation*/, double /*duration*/) {}
    virtual void willAnimateRotationToInterfaceOrientation_duration(int64_t /*orientation*/,
                                                                    double /*duration*/) {}
    virtual void didRotateFromInterfaceOrientation(int64_t /*fromOrientation*/) {}
    virtual void viewWillTransitionToSize_withTransitionCoordinator(
        CGSize /*size*/, UIViewControllerTransitionCoordinator& /*c*/) {}

    // A controller already shown is replaced by the new one.
    void presentModalViewController_animated(std::shared_ptr<UIViewController> controller, bool animated);
    // Nothing changes when none is shown; the ask is still kept.
    void dismissModalViewControllerAnimated(bool animated);
    // The newer forms of the two: the same, then the completion (when given) on the main
    // run loop's next turn, as the transition ends.
    void presentViewController_animated_completion(std::shared_ptr<UIViewController> controller,
                                                   bool animated, std::function<void()> completion);
    void dismissViewControllerAnimated_completion(bool animated, std::function<void()> completion);
    const std::shared_ptr<UIViewController>& modalViewController() const { return m_modalViewController; }
    const std::vector<UIModalTransition>& modalTransitions() const { return m_modalTransitions; }

private:
    std::shared_ptr<UIView> m_view;
    std::shared_ptr<UIViewController> m_modalViewController;
    std::vector<UIModalTransition> m_modalTransitions;
};

// False when the rotation is refused (nothing changes then).
bool rotateInterfaceToOrientation(UIWindow& window, int64_t orientation);

}  // namespace host
