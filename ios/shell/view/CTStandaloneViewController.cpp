/*
 * Runs the window's root view controller, the container view that holds the stage, and the
 * geometry of an animated turn. A system turn enters at willRotateToInterfaceOrientation_duration
 * and ends in didRotateFromInterfaceOrientation; a script turn starts in setOrientation, animates
 * the view's transform and ends in rotationDidStop. Both finish in didReorientFromOrientation,
 * which lays the stage out again and tells it of the change. m_reorienting marks a turn in
 * progress and makes setOrientation, setFullScreen and stageLoadedNotice hold back, while
 * m_pendingOrientation carries the target. Loading goes from stageLoadedNotice to unhideView one
 * run loop turn later.
 */
#include "ios/shell/view/CTStandaloneViewController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "display/list/DisplayList.h"
#include "host/foundation/NSObjectPerform.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIDeviceOrientationNotifications.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/app/CTApplicationControllerSeam.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/view/CTStageViewController.h"
#include "ios/shell/view/CTStageViewSeam.h"
#include "ios/shell/view/CTUtilities.h"
#include "ios/shell/view/CTViewClient.h"
#include "player/core/PlayerEntry.h"
#include "player/view/View.h"

namespace ios {

namespace {

// Shared by all controllers in the process. The rotation notification,
// didRotateFromInterfaceOrientation and setDeviceOrientation write it, and unhideView reads it to
// decide on a first turn.
int64_t g_deviceOrientation = 0;

// The API versions from which the stage hears "orientationChanging" on every turn, and
// from which it may refuse an auto-rotation.
constexpr int32_t kApiAlwaysRotates = 24;
// Once an auto-orienting stage has loaded, content below 24 is asked before a turn and can refuse
// it, and content from 24 on is turned without being asked. From 25 on
// willRotateToInterfaceOrientation_duration also dispatches the event, but ignores the answer.
constexpr int32_t kApiDispatchesBeforeRotation = 25;

// The rotation is the first operand of the concatenation, so a point is turned first and then goes
// through `t`. An existing transform is therefore kept and the turn happens inside it.
host::CGAffineTransform rotated(const host::CGAffineTransform& t, double degrees) {
    const double radians = degrees * std::numbers::pi / 180;
    const host::CGAffineTransform rotation{
        std::cos(radians), std::sin(radians), -std::sin(radians), std::cos(radians), 0, 0};
    return host::CGAffineTransformConcat(rotation, t);
}

// Returns the upright box around the four transformed corners, since a turned rectangle can have
// its origin at any of them. For example {0, 0, 20, 480} turned by 90 degrees becomes about {-480,
// 0, 480, 20}: width and height change places and the origin moves.
host::CGRect applied(const host::CGRect& rect, const host::CGAffineTransform& t) {
    const host::CGPoint corners[] = {{rect.origin.x, rect.origin.y},
                                     {rect.origin.x + rect.size.width, rect.origin.y},
                                     {rect.origin.x, rect.origin.y + rect.size.height},
                                     {rect.origin.x + rect.size.width, rect.origin.y + rect.size.height}};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const host::CGPoint& corner : corners) {
        const host::CGPoint p = host::CGPointApplyAffineTransform(corner, t);
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

// Without a key window the container starts with an empty frame instead of failing.
host::CGRect keyWindowBounds() {
    const std::shared_ptr<host::UIWindow> window = host::UIWindow::keyWindow();
    return window ? window->bounds() : host::CGRectZero;
}

host::UIApplication& application() {
    return host::UIApplication::sharedApplication();
}

ViewOrientation stageOrientation(int64_t orientation) {
    return CTViewClient::orientationOfInterface(orientation);
}

}  // namespace

int32_t angleOfOrientation(int64_t orientation) {
    switch (orientation) {
        case 2:
            return 180;
        case 3:
            return 90;
        case 4:
            return 270;
        default:
            return 0;
    }
}

int64_t launchImageRotation(bool pad, int64_t current, int64_t next) {
    // On a phone a current orientation of 3 gives 1 whatever comes next. Otherwise 2, 3 and 4 map
    // to 1, 2 and 3, and any other target gives 0.
    if (!pad) return current == 3 ? 1 : (next >= 2 && next <= 4 ? next - 1 : 0);
    if (current == next || !isValidInterfaceOrientation(current) || !isValidInterfaceOrientation(next))
        return 0;
    // Rows are the current orientation and columns the next, both shifted down by one; the check
    // above keeps the indexes within 0 to 3. Turning from 1 to 3 reads row 0, column 2 and gives
    // 2, while 3 to 1 reads row 2, column 0 and gives 3.
    static constexpr int64_t kPadRotations[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 0, 1}, {2, 3, 1, 0}};
    return kPadRotations[current - 1][next - 1];
}

// ---- CTViewRotationContext ------------------------------------------------------------

CTViewRotationContext::CTViewRotationContext(host::UIView* view, int64_t beforeOrientation,
                                             int64_t afterOrientation, host::CGRect beforeStatusBarFrame,
                                             host::CGRect afterStatusBarFrame)
    : m_view(view), m_beforeOrientation(beforeOrientation), m_afterOrientation(afterOrientation) {
    // The difference is not normalized, so it runs from -270 to 270. Going from 1 to 4 gives 270
    // and from 4 to 3 gives -180, which is why the switches below list both signs.
    m_rotationDelta = angleOfOrientation(afterOrientation) - angleOfOrientation(beforeOrientation);
    const double duration = application().statusBarOrientationAnimationDuration();
    const int32_t magnitude = std::abs(m_rotationDelta);
    // 270 degrees costs the same as 90 because the transform takes the short way round. A half
    // turn gets twice the time, and no turn gets none.
    m_rotationTime = magnitude == 90 || magnitude == 270 ? duration : magnitude == 180 ? 2 * duration : 0;
    // The bar frames are turned into the axes of their own orientation, so that size.height is the
    // thickness of the bar even in landscape. Both must be set before the two calc methods, which
    // read these heights.
    m_beforeStatusBarFrame = applied(beforeStatusBarFrame, rotated(host::CGAffineTransformIdentity,
                                                                   angleOfOrientation(beforeOrientation)));
    m_afterStatusBarFrame = applied(
        afterStatusBarFrame, rotated(host::CGAffineTransformIdentity, angleOfOrientation(afterOrientation)));
    calcBoundsRects();
    calcRotationTransforms();
}

void CTViewRotationContext::calcBoundsRects() {
    const host::CGRect bounds = m_view ? m_view->bounds() : host::CGRectZero;
    switch (m_rotationDelta) {
        case 0:
        case 180:
        case -180:
            m_newBounds = bounds;
            break;
        case 90:
        case -90:
        case 270:
        case -270:
            // A quarter turn swaps the sides. The height gains the old bar's room before it
            // becomes the width, and the new bar's room comes off the new height. A view of 320 by
            // 460 with 20 point bars becomes 480 by 300; with the empty bar frames setOrientation
            // passes, 320 by 480 becomes 480 by 320.
            m_newBounds = {bounds.origin,
                           {bounds.size.height + m_beforeStatusBarFrame.size.height,
                            bounds.size.width - m_afterStatusBarFrame.size.height}};
            break;
        default:
            m_newBounds = host::CGRectZero;
    }
}

void CTViewRotationContext::calcRotationTransforms() {
    m_oldTransform = m_view ? m_view->transform() : host::CGAffineTransformIdentity;
    const double before = m_beforeStatusBarFrame.size.height, after = m_afterStatusBarFrame.size.height;
    double angle = 0, tx = 0, ty = 0;
    switch (m_rotationDelta) {
        case 90:
        case -270:
            // A delta of -270 ends at the same place as 90, so both turn by 90 degrees; likewise
            // 270 and -90 share a turn of -90 below. With 20 point bars the shift here is -10 and
            // 10.
            angle = 90, tx = -before / 2, ty = after / 2;
            break;
        case 270:
        case -90:
            angle = -90, tx = before / 2, ty = after / 2;
            break;
        case 180:
            angle = 180, ty = after;
            break;
        case -180:
            angle = -180, ty = after;
            break;
        default:
            break;
    }
    // The shift is applied ahead of the rotation, so tx and ty are measured along the view's own
    // turned axes, not those of its parent. A delta of 0 leaves the old transform unchanged.
    m_newTransform = host::CGAffineTransformTranslate(rotated(m_oldTransform, angle), tx, ty);
}

// ---- CTStandaloneView -----------------------------------------------------------------

CTStandaloneView::CTStandaloneView(host::CGRect frame, CTStandaloneViewController* controller)
    : UIView(frame), m_controller(controller) {}

void CTStandaloneView::init() {
    m_stageViewController = std::make_shared<CTStageViewController>();
    m_stageUIView = m_stageViewController->view();
    // The cast gives null when the factory made a plain view, so users of stageView() must check
    // it. The raw pointer stays valid because m_stageUIView owns the same object.
    m_stageView = dynamic_cast<CTStageViewSeam*>(m_stageUIView.get());
    if (m_stageView) m_stageView->setAutoScalesContent(false);
    addSubview(m_stageUIView);
    setMultipleTouchEnabled(true);
    setContentScaleFactor(CTUtilities::scale());
    m_terminateObserver = host::NSNotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "UIApplicationWillTerminateNotification", nullptr, [](const host::NSNotification&) {});
}

host::UIViewController* CTStandaloneView::owningController() const {
    return m_controller;
}

CTStandaloneView::~CTStandaloneView() {
    if (m_terminateObserver) host::NSNotificationCenter::defaultCenter().removeObserver(m_terminateObserver);
}

void CTStandaloneView::updateLayout() {
    // This covers the time between stageLoadedNotice and unhideView, when the stage can be laid
    // out but is not yet shown. After that, layout is left to the explicit calls with a flag.
    if (!m_controller->isStageLoaded() && m_controller->isStageLoadCodeReady()) updateLayout(true);
    CTPlayer* player = m_controller->player();
    // While the view turns, the whole display list is marked for redraw on each layout pass.
    if (m_controller->isReorienting() && player) player->displayList.invalidateAll();
}

void CTStandaloneView::updateLayout(bool first) {
    CTPlayer* player = m_controller->player();
    if (!player) return;
    // The size and the layout are changed inside the player's entry scope. Fractions are cut off,
    // not rounded, so a width of 320.5 gives 320. The first layout asks for a repaint at once,
    // later ones only mark the content dirty.
    coreplayer::enterPlayer(*player, [&] {
        player->setContentSize(std::trunc(bounds().size.width), std::trunc(bounds().size.height));
        player->displayList.recalculateViewLayout(first ? coreplayer::DisplayList::Repaint::kNow
                                                        : coreplayer::DisplayList::Repaint::kDirty);
    });
}

void CTStandaloneView::syncBackgroundColor() {
    CTPlayer* player = m_controller->player();
    if (!player) return;
    // The packed color is alpha, red, green, blue from the high byte down, while the array is red,
    // green, blue, alpha in the range 0 to 1. 0xFF336699 becomes 0.2, 0.4, 0.6, 1. Without a
    // player the previous values stay.
    const uint32_t argb = player->displayList.backgroundColor;
    m_background[0] = ((argb >> 16) & 0xFF) / 255.0;
    m_background[1] = ((argb >> 8) & 0xFF) / 255.0;
    m_background[2] = (argb & 0xFF) / 255.0;
    m_background[3] = ((argb >> 24) & 0xFF) / 255.0;
}

// ---- CTStandaloneViewController -------------------------------------------------------

CTStandaloneViewController::~CTStandaloneViewController() {
    stopListeningForRotation();
    // The block registered in loadView holds a plain `this`, so it must be gone before the
    // controller is.
    if (m_stageLoadedObserver)
        host::NSNotificationCenter::defaultCenter().removeObserver(m_stageLoadedObserver);
    if (m_defaultImageView) m_defaultImageView->removeFromSuperview();
}

int64_t CTStandaloneViewController::deviceOrientation() {
    return g_deviceOrientation;
}
void CTStandaloneViewController::setDeviceOrientation(int64_t orientation) {
    g_deviceOrientation = orientation;
}

coreplayer::View* CTStandaloneViewController::playerDefaultView() const {
    return m_player ? m_player->displayList.view.get() : nullptr;
}

int32_t CTStandaloneViewController::apiVersion() const {
    // The largest value passes every version check, so without a player the controller follows the
    // rules for the newest content.
    return m_player ? m_player->apiVersion : std::numeric_limits<int32_t>::max();
}

CTStageViewSeam* CTStandaloneViewController::stageView() const {
    return m_viewCache ? m_viewCache->stageView() : nullptr;
}

void CTStandaloneViewController::loadView() {
    // The container is built once and handed out again on later loads. The first load also lets go
    // of any launch image stored earlier, so storeImageView counts only when called after it.
    if (!m_viewCache) {
        m_defaultImageView.reset();
        if (!m_stageLoadedObserver)
            m_stageLoadedObserver =
                host::NSNotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
                    kStageViewDidLoadNotification, nullptr,
                    [this](const host::NSNotification&) { stageLoadedNotice(); });
        m_viewCache = std::make_shared<CTStandaloneView>(keyWindowBounds(), this);
        m_viewCache->init();
        m_stageLoadCodeReady = false;
    }
    setView(m_viewCache);
    m_willHideStatusBar = false;
}

void CTStandaloneViewController::viewDidLoad() {
    if (std::shared_ptr<CTApplicationControllerSeam> delegate = CTApplicationControllerSeam::current()) {
        delegate->stopListeningForLaunchRotation();
        // m_orientation is set first so that the call below finds no difference and starts no
        // animation. It only records the launch orientation as pending, which unhideView later
        // compares with the status bar.
        m_orientation = delegate->orientationAtLaunchEnd();
        setOrientation(m_orientation);
    }
}

void CTStandaloneViewController::startListeningForRotation() {
    // The flag keeps the begin and end calls to the device paired and stops a second observer from
    // being added, so repeated calls do no harm.
    if (m_listeningForRotation) return;
    m_listeningForRotation = true;
    host::beginGeneratingDeviceOrientationNotifications(host::UIDevice::currentDevice());
    m_rotationObserver = host::NSNotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "UIDeviceOrientationDidChangeNotification", nullptr, [](const host::NSNotification&) {
            g_deviceOrientation = host::UIDevice::currentDevice().orientation();
        });
}

void CTStandaloneViewController::stopListeningForRotation() {
    if (!m_listeningForRotation) return;
    m_listeningForRotation = false;
    host::endGeneratingDeviceOrientationNotifications(host::UIDevice::currentDevice());
    host::NSNotificationCenter::defaultCenter().removeObserver(m_rotationObserver);
    m_rotationObserver = 0;
}

bool CTStandaloneViewController::isFullScreen() {
    return application().isStatusBarHidden();
}

void CTStandaloneViewController::hideTheStatusBar(bool hidden) {
    application().setStatusBarHidden(hidden);
}

// ---- rotation answers -----------------------------------------------------------------

bool CTStandaloneViewController::shouldAutorotate() {
    // Until the stage has loaded the system may turn the interface freely; after that only
    // auto-orienting content turns.
    return !m_stageLoaded || m_autoOrients;
}

uint64_t CTStandaloneViewController::supportedInterfaceOrientations() {
    // A pad that is still loading gets both orientations of its aspect ratio even without
    // auto-orientation: 24 is bits 3 and 4, 6 is bits 1 and 2. An unset ratio gives 0, and "any"
    // goes on to the general rules.
    if (!m_stageLoaded && m_descriptor.isPadDevice()) {
        if (m_aspectRatio == kAspectLandscape) return 24;
        if (m_aspectRatio == kAspectPortrait) return 6;
        if (m_aspectRatio != kAspectAny) return 0;
    }
    uint64_t mask = 0;
    // Without auto-orientation the single bit chosen here is a fallback for when m_orientation is
    // 0 or otherwise out of range. If the stage is in orientation 4, the mask 8 is replaced by 1
    // << 4, which is 16.
    switch (m_aspectRatio) {
        case kAspectPortrait:
            mask = m_autoOrients ? 6 : 2;
            break;
        case kAspectLandscape:
            mask = m_autoOrients ? 24 : 8;
            break;
        case kAspectAny:
            mask = m_autoOrients ? 30 : 2;
            break;
        default:
            return 0;
    }
    // A stage that stays put keeps the orientation it is in.
    if ((mask == 2 || mask == 8) && !m_autoOrients && isValidInterfaceOrientation(m_orientation))
        mask = maskOfOrientation(m_orientation);
    return mask;
}

bool CTStandaloneViewController::shouldAutorotateAsPerAspectRatio(int64_t orientation) {
    // Only an orientation known to be of the wrong kind is refused. Code 0 is neither landscape
    // nor portrait and passes, as does everything when the ratio is "any" or unset.
    if (isLandscapeOrientation(orientation) && m_aspectRatio == kAspectPortrait) return false;
    if (m_aspectRatio == kAspectLandscape) return !isPortraitOrientation(orientation);
    return true;
}

bool CTStandaloneViewController::dispatchOrientationChanging(int64_t from, int64_t to) {
    coreplayer::View* view = playerDefaultView();
    // With no view there is nobody to object, so the turn counts as accepted. A false result means
    // that the stage refused it.
    return !view || view->dispatchOrientationChanging(stageOrientation(from), stageOrientation(to));
}

bool CTStandaloneViewController::shouldAutorotateToInterfaceOrientation(int64_t orientation) {
    bool accept = false;
    if (m_stageLoaded) {
        // Once loaded, a stage without auto-orientation accepts only the orientation it is in.
        // With it, a turn already running or a wrong aspect ratio refuses before the stage is
        // asked, so its script gets no event for a turn that cannot happen.
        if (!m_autoOrients)
            accept = orientation == m_orientation;
        else if (m_reorienting || !shouldAutorotateAsPerAspectRatio(orientation))
            accept = false;
        else if (apiVersion() >= kApiAlwaysRotates || orientation == m_orientation)
            accept = true;
        else
            accept = dispatchOrientationChanging(m_orientation, orientation);
    } else if (m_descriptor.hasDefaultOrientation()) {
        const bool phone =
            host::UIDevice::currentDevice().userInterfaceIdiom() != host::UIDevice::kUserInterfaceIdiomPad;
        // A phone without auto-orientation takes just the first orientation of each kind while
        // loading. With a portrait ratio it accepts 1 and refuses 2, where a pad accepts both.
        if (phone && !m_autoOrients && (orientation == 2 || orientation == 4))
            accept = false;
        else if (isLandscapeOrientation(orientation))
            accept = m_aspectRatio == kAspectLandscape;
        else if (!isPortraitOrientation(orientation))
            accept = false;
        else
            accept = m_aspectRatio != kAspectLandscape;
    } else {
        accept = m_autoOrients;
    }
    // Accepting has a side effect: the stage is told the new orientation right away, before the
    // turn starts. Callers should not use this method as a mere query.
    if (accept)
        if (CTStageViewSeam* stage = stageView()) stage->updateOrientation(orientation);
    return accept;
}

void CTStandaloneViewController::viewWillTransitionToSize_withTransitionCoordinator(
    host::CGSize /*size*/, host::UIViewControllerTransitionCoordinator& coordinator) {
    if (!m_autoOrients) return;
    // UIKit gives device and interface orientations the same numbers from 1 to 4, so the device's
    // value can be used as an interface code without conversion.
    const int64_t next = host::UIDevice::currentDevice().orientation();
    const int64_t previous = m_orientation;
    // The older rotation callbacks are driven by hand from here. This call records the target and
    // sets m_reorienting; the blocks below run the remaining two steps alongside and after the
    // transition.
    willRotateToInterfaceOrientation_duration(next, 0);
    if (next != previous) {
        std::weak_ptr<UIViewController> self = weak_from_this();
        coordinator.animateAlongsideTransition_completion(
            [self, next](host::UIViewControllerTransitionCoordinator& c) {
                if (auto controller = self.lock())
                    controller->willAnimateRotationToInterfaceOrientation_duration(next,
                                                                                   c.transitionDuration());
            },
            [self, previous](host::UIViewControllerTransitionCoordinator&) {
                if (auto controller = self.lock()) controller->didRotateFromInterfaceOrientation(previous);
            });
    } else {
        // The size changed but the orientation did not, so no rotation events are due.
        // m_reorienting was still set above and has to be cleared, or later rotation and
        // full-screen requests would go on being held back.
        std::weak_ptr<UIViewController> self = weak_from_this();
        coordinator.animateAlongsideTransition_completion(
            nullptr, [self](host::UIViewControllerTransitionCoordinator&) {
                if (auto controller = self.lock())
                    static_cast<CTStandaloneViewController&>(*controller).m_reorienting = false;
            });
    }
}

void CTStandaloneViewController::willRotateToInterfaceOrientation_duration(int64_t orientation,
                                                                           double /*duration*/) {
    // A system turn has overtaken one started by setOrientation. The saved transform and bounds
    // are put back first, so that the two rotations do not add up.
    if (m_userInitiatedRotation && view()) {
        view()->setTransform(m_oldTransform);
        view()->setBounds(m_oldBounds);
    }
    // The state of the status bar is remembered here and put back once in
    // willAnimateRotationToInterfaceOrientation_duration.
    m_fullScreenBeforeLandscape = isFullScreen();
    m_restorePortraitFullScreenMode = true;
    if (apiVersion() >= kApiDispatchesBeforeRotation) dispatchOrientationChanging(m_orientation, orientation);
    m_pendingOrientation = orientation;
    m_reorienting = true;
}

void CTStandaloneViewController::willAnimateRotationToInterfaceOrientation_duration(int64_t /*orientation*/,
                                                                                    double /*duration*/) {
    if (m_viewCache) m_viewCache->willReorient();
    if (m_restorePortraitFullScreenMode) {
        hideTheStatusBar(m_fullScreenBeforeLandscape);
        if (CTStageViewSeam* stage = stageView()) stage->updateFullScreenRect();
        m_restorePortraitFullScreenMode = false;
    }
}

void CTStandaloneViewController::didRotateFromInterfaceOrientation(int64_t fromOrientation) {
    // This comes first because didReorientFromOrientation reports m_orientation to the stage as
    // the new orientation.
    m_orientation = m_pendingOrientation;
    // After the application became active, the recorded device orientation may be stale, so it is
    // read afresh once.
    if (m_appDidBecomeActive) {
        g_deviceOrientation = host::UIDevice::currentDevice().orientation();
        m_appDidBecomeActive = false;
    }
    didReorientFromOrientation(fromOrientation);
    // This must follow didReorientFromOrientation, which clears m_reorienting; otherwise
    // setFullScreen would only queue the change again. A flag is enough, without the wanted value,
    // because a request is queued only when it differs from the state at that time, so toggling
    // fulfils it.
    if (m_fullScreenChangePending) {
        m_fullScreenChangePending = false;
        setFullScreen(!isFullScreen());
    }
    m_userInitiatedRotation = false;
    // setOrientation found the bar visible and had it hidden for the animation, so it is shown
    // again here.
    if (m_willHideStatusBar) {
        hideTheStatusBar(false);
        m_willHideStatusBar = false;
    }
}

void CTStandaloneViewController::didReorientFromOrientation(int64_t fromOrientation) {
    m_reorienting = false;
    coreplayer::View* view = playerDefaultView();
    if (m_stageLoaded && view) {
        // The new size is in place before the change event goes out, so a script handler that
        // reads the stage size sees the turned layout. The notification to native observers comes
        // last.
        if (m_viewCache) m_viewCache->updateLayout(false);
        m_player->displayList.invalidateAll();
        if (CTStageViewSeam* stage = stageView()) stage->updateOrientation(m_orientation);
        view->dispatchOrientationChange(stageOrientation(fromOrientation), stageOrientation(m_orientation));
        host::NSNotificationCenter::defaultCenter().postNotificationName_object(kViewDidRotateNotification,
                                                                                this);
    } else if (!m_stageLoaded && m_stageLoadCodeReady) {
        // The stage reported its code ready during the turn, and stageLoadedNotice returned early
        // because of it. Calling it again on the next run loop turn resumes the loading; without
        // this the view would stay hidden.
        std::weak_ptr<UIViewController> self = weak_from_this();
        host::performSelector_withObject_afterDelay(
            [self] {
                if (auto c = self.lock()) static_cast<CTStandaloneViewController&>(*c).stageLoadedNotice();
            },
            0);
    }
}

// ---- script requests ------------------------------------------------------------------

void CTStandaloneViewController::setOrientation(int64_t orientation) {
    if (m_stageLoaded && !m_reorienting && orientation != 0 && orientation != m_orientation) {
        host::NSNotificationCenter::defaultCenter().postNotificationName_object(kViewWillRotateNotification,
                                                                                this);
        m_reorienting = true;
        host::UIView& rotatingView = *view();
        const host::CGRect frame = rotatingView.frame();
        const std::shared_ptr<host::UIWindow> keyWindow = host::UIWindow::keyWindow();
        m_oldTransform = keyWindow ? keyWindow->transform() : host::CGAffineTransform{0, 0, 0, 0, 0, 0};
        m_oldBounds = keyWindow ? keyWindow->bounds() : host::CGRectZero;
        m_userInitiatedRotation = true;
        // A visible bar is marked to be hidden while the view turns. The check below cancels that
        // when the bar is already in the target orientation.
        if (!application().isStatusBarHidden()) m_willHideStatusBar = true;
        if (application().statusBarOrientation() == orientation && m_willHideStatusBar) {
            m_willHideStatusBar = false;
            hideTheStatusBar(false);
        }
        // The status bar takes no room from the view on the systems this runs on.
        rotatingView.setFrame(frame);
        // The empty bar frames reduce the geometry to a plain swap of sides around a pure
        // rotation. A view of 320 by 480 going from 1 to 3 turns by 90 degrees and ends with
        // bounds of 480 by 320.
        setContext(std::make_shared<CTViewRotationContext>(&rotatingView, m_orientation, orientation,
                                                           host::CGRectZero, host::CGRectZero));
        m_viewCache->willReorient();
        CTViewRotationContext* context = m_context.get();
        host::UIView::beginAnimations_context(kRotationAnimationName, context);
        host::UIView::setAnimationDelegate(weak_from_this());
        std::weak_ptr<UIViewController> self = weak_from_this();
        // The animation carries the context as a raw pointer, so m_context must go on holding it
        // until this block has run. The controller itself is held weakly and may be gone by then.
        host::UIView::setAnimationDidStopSelector([self](const std::string&, bool, void* animationContext) {
            if (auto c = self.lock())
                static_cast<CTStandaloneViewController&>(*c).rotationDidStop(
                    static_cast<CTViewRotationContext*>(animationContext));
        });
        host::UIView::setAnimationDuration(context->rotationTime());
        host::UIView::setAnimationCurve(host::UIViewAnimationCurveEaseIn);
        // Only the transform is set between begin and commit, so only it is animated. The bounds
        // follow in finalizeAnimation, after the commit and outside the animation block.
        rotatingView.setTransform(context->newTransform());
        host::UIView::commitAnimations();
        // This copy keeps the context alive for the delayed call even if m_context is replaced
        // first.
        std::shared_ptr<CTViewRotationContext> held = m_context;
        host::performSelector_withObject_afterDelay(
            [self, held] {
                if (auto c = self.lock())
                    static_cast<CTStandaloneViewController&>(*c).finalizeAnimation(held.get());
            },
            0);
    }
    // Recorded even when no turn was started. A request made before the stage has loaded is thus
    // picked up by unhideView.
    m_pendingOrientation = orientation;
}

void CTStandaloneViewController::setContext(std::shared_ptr<CTViewRotationContext> context) {
    m_context = std::move(context);
}

void CTStandaloneViewController::finalizeAnimation(CTViewRotationContext* context) {
    if (view()) view()->setBounds(context->newBounds());
    if (m_willHideStatusBar) hideTheStatusBar(true);
}

void CTStandaloneViewController::rotationDidStop(CTViewRotationContext* context) {
    // If m_orientation already has the target, for example because a system turn finished first,
    // the stage must not get a second change event.
    if (!context || m_orientation == context->afterOrientation()) return;
    m_orientation = context->afterOrientation();
    didReorientFromOrientation(context->beforeOrientation());
}

void CTStandaloneViewController::setFullScreen(bool fullScreen) {
    if (fullScreen == isFullScreen()) return;
    if (m_reorienting) {
        m_fullScreenChangePending = true;
        return;
    }
    // The bar changes first, then the stage recomputes its rectangle, and only then does the
    // script hear of it, so handlers see the new area.
    hideTheStatusBar(fullScreen);
    if (CTStageViewSeam* stage = stageView()) stage->updateFullScreenRect();
    if (coreplayer::View* view = playerDefaultView()) view->dispatchFullScreen(fullScreen, false);
    m_restorePortraitFullScreenMode = false;
}

// ---- stage loading --------------------------------------------------------------------

void CTStandaloneViewController::stageLoadedNotice() {
    m_stageLoadCodeReady = true;
    // The ready flag is already set, so didReorientFromOrientation knows to call this again when
    // the turn ends.
    if (m_reorienting) return;
    if (m_viewCache) {
        m_viewCache->updateLayout(true);
        m_viewCache->syncBackgroundColor();
    }
    // Showing the stage waits for the next run loop turn, after the first layout and the
    // background color are in place.
    std::weak_ptr<UIViewController> self = weak_from_this();
    host::performSelector_withObject_afterDelay(
        [self] {
            if (auto c = self.lock()) static_cast<CTStandaloneViewController&>(*c).unhideView();
        },
        0);
}

void CTStandaloneViewController::unhideView() {
    // This must precede the calls to setOrientation below, which only record the request while the
    // stage is not loaded.
    m_stageLoaded = true;
    m_orientation = application().statusBarOrientation();
    // With a pending orientation of 3 and the status bar in 1, this starts the turn from 1 to 3.
    // It also sets m_reorienting, which makes the device check below refuse, so a pending request
    // wins over the way the device is held.
    if (m_pendingOrientation && m_pendingOrientation != m_orientation) setOrientation(m_pendingOrientation);
    startListeningForRotation();
    // The device can also report unknown or lying flat, which are not interface orientations; the
    // range check below leaves those out.
    const int64_t device = g_deviceOrientation;
    if (m_autoOrients && m_descriptor.isPadDevice() && isValidInterfaceOrientation(device) &&
        device != m_orientation && shouldAutorotateToInterfaceOrientation(device))
        setOrientation(device);
    if (view()) view()->setHidden(false);
    // The launch image leaves the window with the stage shown, so nothing shows through.
    if (m_defaultImageView) m_defaultImageView->removeFromSuperview();
    m_defaultImageView.reset();
    if (std::shared_ptr<CTApplicationControllerSeam> delegate = CTApplicationControllerSeam::current())
        delegate->stageLoaded();
}

}  // namespace ios
