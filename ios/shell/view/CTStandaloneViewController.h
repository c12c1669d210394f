#pragma once
// The application window's root view controller and its container view. The
// controller owns the rotation policy: it answers the system's rotation questions from
// the descriptor's aspect ratio and auto-orientation and from the stage's wishes,
// carries out script-requested orientation changes with its own animation (described by
// a `CTViewRotationContext`), treats the status bar as the full-screen switch and keeps
// the launch image until the stage has loaded.
//
// Codes: interface orientations 1 portrait, 2 upside down, 3 landscape right, 4
// landscape left, 0 unknown; aspect ratios 1 portrait, 2 landscape, 3 any, 0 unset. An
// orientation's mask bit is 1 << code.
//
// States: view loaded (stage hidden, launch image shown) -> stage code ready
// (`stageLoadedNotice`) -> stage loaded (`unhideView`) -> idle or reorienting. A rotation
// request for orientation 0, for the current orientation, before the stage has loaded or
// while a rotation runs only records the pending orientation; a full-screen change that
// arrives during a rotation is applied after it. The system is taken to be version 8 or
// later and to open no launch storyboard. Main thread only.
//
// The controller is the responder that answers the orientation and full-screen
// properties the stage view asks up the responder chain: the container names it as its
// controller, so the stage view reads the controller's orientation from the moment the
// container holds it (the launch orientation, taken when the view loads).

#include <cstdint>
#include <memory>

#include "host/coregraphics/CGAffineTransform.h"
#include "host/coregraphics/CGGeometry.h"
#include "host/foundation/NSNotificationCenter.h"
#include "host/uikit/UIView.h"
#include "host/uikit/UIViewController.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/view/CTResponderChaining.h"
#include "ios/shell/view/CTStageViewSeam.h"
#include "ios/shell/view/CTStandaloneViewControllerSeam.h"

namespace coreplayer {
class View;
}

namespace ios {

class CTPlayer;
class CTStageViewController;
class CTStandaloneViewController;

enum CTAspectRatio : int32_t { kAspectUnset = 0, kAspectPortrait = 1, kAspectLandscape = 2, kAspectAny = 3 };

// Degrees of an orientation: portrait 0, upside down 180, landscape right 90, left 270.
int32_t angleOfOrientation(int64_t orientation);
inline uint64_t maskOfOrientation(int64_t orientation) {
    return uint64_t(1) << orientation;
}
inline bool isValidInterfaceOrientation(int64_t orientation) {
    return orientation >= 1 && orientation <= 4;
}
inline bool isLandscapeOrientation(int64_t orientation) {
    return orientation == 3 || orientation == 4;
}
inline bool isPortraitOrientation(int64_t orientation) {
    return orientation == 1 || orientation == 2;
}
// The code handed to the launch image's rotation when the interface turns from `current`
// to `next`.
int64_t launchImageRotation(bool pad, int64_t current, int64_t next);

// The geometry of one script-requested rotation of `view`.
class CTViewRotationContext {
public:
    CTViewRotationContext(host::UIView* view, int64_t beforeOrientation, int64_t afterOrientation,
                          host::CGRect beforeStatusBarFrame, host::CGRect afterStatusBarFrame);

    int64_t beforeOrientation() const { return m_beforeOrientation; }
    int64_t afterOrientation() const { return m_afterOrientation; }
    host::CGAffineTransform oldTransform() const { return m_oldTransform; }
    host::CGAffineTransform newTransform() const { return m_newTransform; }
    host::CGRect newBounds() const { return m_newBounds; }
    int32_t rotationDelta() const { return m_rotationDelta; }
    double rotationTime() const { return m_rotationTime; }

private:
    void calcBoundsRects();
    void calcRotationTransforms();

    host::UIView* m_view;
    int64_t m_beforeOrientation, m_afterOrientation;
    host::CGAffineTransform m_oldTransform = host::CGAffineTransformIdentity;
    host::CGAffineTransform m_newTransform = host::CGAffineTransformIdentity;
    host::CGRect m_newBounds = host::CGRectZero;
    host::CGRect m_beforeStatusBarFrame, m_afterStatusBarFrame;
    int32_t m_rotationDelta = 0;
    double m_rotationTime = 0;
};

// The container: it holds the stage view, made by the stage view controller's factory,
// and that view's controller.
class CTStandaloneView : public host::UIView, public CTStageHostLayout, public CTControllerOwnedView {
public:
    CTStandaloneView(host::CGRect frame, CTStandaloneViewController* controller);
    ~CTStandaloneView() override;
    void init();

    CTStandaloneViewController* controller() const { return m_controller; }
    host::UIViewController* owningController() const override;
    // Null while the factory makes a plain view.
    CTStageViewSeam* stageView() const { return m_stageView; }
    const std::shared_ptr<host::UIView>& stageUIView() const { return m_stageUIView; }
    const std::shared_ptr<CTStageViewController>& stageViewController() const {
        return m_stageViewController;
    }

    void updateLayout();
    void updateLayout(bool first) override;
    void syncBackgroundColor();
    void willReorient() { syncBackgroundColor(); }
    bool canBecomeFirstResponder() const { return true; }
    host::CGFloat backgroundRed() const { return m_background[0]; }

private:
    std::shared_ptr<host::UIView> m_stageUIView;
    CTStageViewSeam* m_stageView = nullptr;
    std::shared_ptr<CTStageViewController> m_stageViewController;
    CTStandaloneViewController* m_controller;
    host::CGFloat m_background[4] = {0.2, 0.2, 0.2, 1};
    host::NSNotificationCenter::ObserverToken m_terminateObserver = 0;
};

class CTStandaloneViewController : public host::UIViewController,
                                   public CTStandaloneViewControllerSeam,
                                   public CTOrientationChaining,
                                   public CTFullScreenChaining {
public:
    static constexpr const char* kStageViewDidLoadNotification = "CTStageViewDidLoadNotification";
    static constexpr const char* kViewWillRotateNotification = "CTViewWillRotateNotification";
    static constexpr const char* kViewDidRotateNotification = "CTViewDidRotateNotification";
    static constexpr const char* kRotationAnimationName = "View Rotate";

    explicit CTStandaloneViewController(CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor())
        : m_descriptor(descriptor) {}
    ~CTStandaloneViewController() override;

    // The player whose window this controller shows; set when the window opens.
    void setPlayer(CTPlayer* player) { m_player = player; }
    CTPlayer* player() const { return m_player; }
    coreplayer::View* playerDefaultView() const;
    // The root content's API version; the newest when there is no player.
    int32_t apiVersion() const;

    void loadView() override;
    void viewDidLoad() override;
    CTStandaloneView* container() const { return m_viewCache.get(); }
    CTStageViewSeam* stageView() const;

    // ---- rotation answers
    bool shouldAutorotate() override;
    uint64_t supportedInterfaceOrientations() override;
    bool shouldAutorotateToInterfaceOrientation(int64_t orientation) override;
    bool shouldAutorotateAsPerAspectRatio(int64_t orientation);
    void viewWillTransitionToSize_withTransitionCoordinator(
        host::CGSize size, host::UIViewControllerTransitionCoordinator& c) override;
    void willRotateToInterfaceOrientation_duration(int64_t orientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation_duration(int64_t orientation, double duration) override;
    void didRotateFromInterfaceOrientation(int64_t fromOrientation) override;

    // ---- script requests
    void setOrientation(int64_t orientation) override;
    void setFullScreen(bool fullScreen) override;
    bool isFullScreen() override;
    void hideTheStatusBar(bool hidden);

    // ---- stage loading
    void stageLoadedNotice();
    void unhideView();
    // Takes the launch image view; it stays until the stage has loaded.
    void storeImageView(std::shared_ptr<host::UIView> view) { m_defaultImageView = std::move(view); }
    const std::shared_ptr<host::UIView>& defaultImageView() const { return m_defaultImageView; }

    void startListeningForRotation();
    void stopListeningForRotation();
    // The last device orientation recorded for the process.
    static int64_t deviceOrientation();
    static void setDeviceOrientation(int64_t orientation);

    bool isStageLoaded() const { return m_stageLoaded; }
    bool isStageLoadCodeReady() const { return m_stageLoadCodeReady; }
    int64_t orientation() override { return m_orientation; }
    void setCurrentOrientation(int64_t orientation) { m_orientation = orientation; }
    int64_t pendingOrientation() override { return m_pendingOrientation; }
    void setPendingOrientation(int64_t orientation) { m_pendingOrientation = orientation; }
    bool isReorienting() override { return m_reorienting; }
    void setReorienting(bool reorienting) { m_reorienting = reorienting; }
    bool isUserInitiatedRotation() const { return m_userInitiatedRotation; }
    bool autoOrients() override { return m_autoOrients; }
    void setAutoOrients(bool autoOrients) override { m_autoOrients = autoOrients; }
    int32_t aspectRatio() override { return m_aspectRatio; }
    void setAspectRatio(int32_t aspectRatio) override { m_aspectRatio = aspectRatio; }
    void setAppDidBecomeActive(bool active) { m_appDidBecomeActive = active; }
    const CTViewRotationContext* context() const { return m_context.get(); }
    void setContext(std::shared_ptr<CTViewRotationContext> context);
    bool isFullScreenChangePending() const { return m_fullScreenChangePending; }

private:
    void didReorientFromOrientation(int64_t fromOrientation);
    void rotationDidStop(CTViewRotationContext* context);
    void finalizeAnimation(CTViewRotationContext* context);
    bool dispatchOrientationChanging(int64_t from, int64_t to);

    CTAppDescriptor& m_descriptor;
    CTPlayer* m_player = nullptr;
    std::shared_ptr<CTStandaloneView> m_viewCache;
    bool m_stageLoaded = false;
    bool m_stageLoadCodeReady = false;
    int64_t m_orientation = 0;
    bool m_reorienting = false;
    bool m_userInitiatedRotation = false;
    bool m_fullScreenChangePending = false;
    int64_t m_pendingOrientation = 0;
    std::shared_ptr<CTViewRotationContext> m_context;
    int32_t m_aspectRatio = kAspectUnset;
    bool m_autoOrients = false;
    bool m_listeningForRotation = false;
    bool m_appDidBecomeActive = false;
    std::shared_ptr<host::UIView> m_defaultImageView;
    bool m_fullScreenBeforeLandscape = false;
    bool m_restorePortraitFullScreenMode = false;
    host::CGRect m_oldBounds = host::CGRectZero;
    host::CGAffineTransform m_oldTransform = host::CGAffineTransformIdentity;
    bool m_willHideStatusBar = false;
    host::NSNotificationCenter::ObserverToken m_stageLoadedObserver = 0;
    host::NSNotificationCenter::ObserverToken m_rotationObserver = 0;
};

}  // namespace ios
