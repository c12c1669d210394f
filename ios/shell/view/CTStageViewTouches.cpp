/*
 * Turns the touches UIKit hands to the stage view into player input: mouse events from one finger,
 * touch events from the tracked fingers, and the steps that drive the gesture recognisers. A
 * finger is tracked by a CTTouchInfo record in m_touchInfo, and m_mouseTouchInfo points at one of
 * those records or is null. The UIKit handlers enter the player and pass the batch to
 * beganTouches, movedTouches or endedTouches. Player calls can run scripts that change the
 * records, so these look a record up again by its touch after such calls. Points go from view
 * points through device pixels to stage coordinates in _scaledPoint.
 */
#include <algorithm>
#include <cassert>
#include <cmath>

#include "base/vmpi/VMPI.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UITextControl.h"
#include "host/uikit/UIWindow.h"
#include "host/webkit/WKWebView.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTUtilities.h"
#include "ios/shell/view/CTViewClient.h"
#include "ios/views/CTStageWebViewController.h"
#include "ios/views/PlatformWebViewIOS.h"
#include "player/core/PlayerEntry.h"
#include "player/view/View.h"
#include "vm/exec/SaturatingConversions.h"

namespace ios {

using coreplayer::enterPlayer;
using coreplayer::TouchEventData;
using host::CGPoint;
using host::UITouch;
using host::UITouchSet;

namespace {

// Shared by all stage views, so touches that are down together get different ids. It is unsigned
// so that running past the top wraps to 0 instead of overflowing.
uint32_t g_nextTouchId = 0;

// A touch's view-space point through a transform change: the location is mapped by
// `current` followed by the inverse of `initial`.
CGPoint correctedForTransform(CGPoint location, const host::CGAffineTransform& current,
                              const host::CGAffineTransform& initial) {
    // Cancels a slide of the view under a resting finger. If the view moves up 100 points, a
    // finger at y 300 is reported at 400; the current transform takes 400 back to 300, and the
    // inverse of an identity start leaves it there. With no change of transform the point is
    // returned exactly, without inversion.
    if (host::CGAffineTransformEqualToTransform(current, initial)) return location;
    return host::CGPointApplyAffineTransform(
        location, host::CGAffineTransformConcat(current, host::CGAffineTransformInvert(initial)));
}

// Rounded to the nearest integer in single precision, saturating; NaN as 0.
double roundedToInteger(float value) {
    // Ties go to the even neighbour in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
    return double(Quenvar::saturatingInt32(std::nearbyint(value)));
}

// The mouse touch, while there is one, is a record of the tracked touches: every erasure
// of a record lets go of the mouse touch it was.
bool mouseTouchIsTracked(const CTStageView& view) {
    const CTTouchInfo* mouse = view.mouseTouchInfo();
    return !mouse ||
           std::any_of(view.touchInfo().begin(), view.touchInfo().end(),
                       [&](const std::unique_ptr<CTTouchInfo>& info) { return info.get() == mouse; });
}

bool isLandscape(int64_t orientation) {
    return orientation == 3 || orientation == 4;
}

// The views are compared by address, as the record knows its view only by pointer.
host::CGAffineTransform transformOf(const host::UIView* view) {
    // A record without a view stores this all-zero transform and compares it with the same one
    // later, so correctedForTransform returns early and never inverts it.
    return view ? view->transform() : host::CGAffineTransform{0, 0, 0, 0, 0, 0};
}

}  // namespace

// ---- CTTouchInfo --------------------------------------------------------------------------

CTTouchInfo::CTTouchInfo(std::shared_ptr<UITouch> touch, CTStageView* view)
    : m_initialPoint(touch->locationInView(view)),
      m_initialTimeStamp(touch->timestamp()),
      m_initialViewTransform(transformOf(view)),
      m_view(view),
      m_touch(std::move(touch)),
      m_id(int32_t(g_nextTouchId++)) {}

CGPoint CTTouchInfo::currentPointInView(const host::UIView* view) const {
    return correctedForTransform(m_touch->locationInView(view), transformOf(view), m_initialViewTransform);
}

CGPoint CTTouchInfo::currentPoint() const {
    return currentPointInView(m_view);
}

// A cancelled touch is reported as ended, so the player sees it close. Other phases, such as
// stationary, give 0.
uint8_t CTTouchInfo::stageForPhase(host::UITouchPhase phase) {
    switch (phase) {
        case host::UITouchPhaseBegan:
            return kStageBegan;
        case host::UITouchPhaseMoved:
            return kStageMoved;
        case host::UITouchPhaseEnded:
        case host::UITouchPhaseCancelled:
            return kStageEnded;
        default:
            return 0;
    }
}

// Rebuilds the record's own event data and returns a pointer to it, good until the next call or
// until the record is erased.
const TouchEventData* CTTouchInfo::currentTouchEventData() {
    m_data = TouchEventData{};
    m_data.id = m_id;
    // The view looks this record up again by its touch, so the point comes back corrected for
    // transforms. Without a view it is (0, 0).
    const CGPoint point = m_view ? m_view->_moviePointForTouch(*m_touch) : CGPoint{};
    m_data.x = float(point.x);
    m_data.y = float(point.y);
    m_data.contactX = m_data.contactY = m_data.pressure = 1.0f;
    // This flag outlives m_mouseTouchInfo: a finger that has hovered is still reported as the
    // primary point.
    m_data.primaryPoint = m_isMouse;
    m_data.timestamp = Zunder::vmpiTickMillis();
    m_data.stage = stageForPhase(m_touch->phase());
    return &m_data;
}

// Straight-line distance from where the finger came down, not the length of its path: 3 across and
// 4 down give 5, and a finger back at its start gives 0.
float CTTouchInfo::motionDistance() const {
    const CGPoint current = currentPoint();
    const float dx = float(current.x - m_initialPoint.x), dy = float(current.y - m_initialPoint.y);
    return std::sqrt(dx * dx + dy * dy);
}

// Measured from where this touch began, not from where it is now.
double CTTouchInfo::distanceToPoint(CGPoint point) const {
    return std::hypot(point.x - m_initialPoint.x, point.y - m_initialPoint.y);
}

// Both points are taken in this record's view, so they can be compared even if the other record
// was made for another view.
double CTTouchInfo::distanceToTouchWithInfo(const CTTouchInfo& other) const {
    const CGPoint theirs = other.currentPointInView(m_view), mine = currentPoint();
    return std::hypot(theirs.x - mine.x, theirs.y - mine.y);
}

double CTTouchInfo::initialDistanceToTouchWithInfo(const CTTouchInfo& other) const {
    return std::hypot(other.m_initialPoint.x - m_initialPoint.x, other.m_initialPoint.y - m_initialPoint.y);
}

// ---- Points -------------------------------------------------------------------------------

CGPoint CTStageView::convertPointToPlayerPoint(CGPoint devicePoint) const {
    // Only a full-screen player that shows a source rectangle without GPU scaling needs the
    // conversion; otherwise the device point is returned as it came.
    if (!m_player || !m_player->isFullScreen() || !m_player->displayList.view || _usingGPUFullScreenScaling())
        return devicePoint;
    const Zunder::SRECT& source = m_player->fullScreenSourceRect;
    if (source.isEmpty()) return devicePoint;
    const std::shared_ptr<host::UIWindow> key = host::UIWindow::keyWindow();
    const host::CGSize window = key ? key->bounds().size : host::CGSize{};
    const double scale = CTUtilities::scale();
    double width = window.width * scale, height = window.height * scale;
    // The window's size is taken as portrait, so a landscape status bar swaps width and height
    // before they are set against the source rectangle.
    if (isLandscape(host::UIApplication::sharedApplication().statusBarOrientation()))
        std::swap(width, height);
    // The smaller ratio fits the whole source in the window. An 800 by 600 source in 1600 by 900
    // pixels gives 2 and 1.5, so k is 1.5 and a device x of 300 becomes 200. The edges are widened
    // to 64 bits so that their difference cannot overflow.
    const float k = std::min(float(width / (int64_t(source.xmax) - source.xmin)),
                             float(height / (int64_t(source.ymax) - source.ymin)));
    // Without a key window the size is zero and so is k, which is a divisor below; the scale is
    // therefore checked first.
    if (!isUsableScale(k)) return devicePoint;
    return {roundedToInteger(float(devicePoint.x / k)), roundedToInteger(float(devicePoint.y / k))};
}

// The order matters: the full-screen conversion works in device pixels, so the device scale is
// applied before it and the stage's scale factor after it. Outside full screen, (100, 50) at scale
// 2 is (200, 100) in pixels, and a factor of 2 brings it back to (100, 50).
CGPoint CTStageView::_scaledPoint(CGPoint viewPoint) const {
    const double scale = CTUtilities::scale();
    const CGPoint device = convertPointToPlayerPoint({viewPoint.x * scale, viewPoint.y * scale});
    const CGPoint factor = _scaleFactor();
    return {Quenvar::saturatingFloatRange(device.x / factor.x),
            Quenvar::saturatingFloatRange(device.y / factor.y)};
}

// A tracked touch uses its transform-corrected point; one without a record has no starting
// transform to correct by and uses its plain location.
CGPoint CTStageView::_moviePointForTouch(const UITouch& touch) const {
    const CTTouchInfo* info = _infoForTouch(touch);
    return _scaledPoint(info ? info->currentPointInView(this) : touch.locationInView(this));
}

// ---- Records ------------------------------------------------------------------------------

CTTouchInfo* CTStageView::_infoForTouch(const UITouch& touch) const {
    // Touches are matched by address, since UIKit keeps one UITouch object for a finger from its
    // beginning to its end. Null is an ordinary answer, given once a script has ended the touch.
    for (const std::unique_ptr<CTTouchInfo>& info : m_touchInfo)
        if (info->touch().get() == &touch) return info.get();
    return nullptr;
}

void CTStageView::clearTouchInfo() {
    // Dropped together with the records because it points into one of them and would otherwise
    // dangle.
    m_mouseTouchInfo = nullptr;
    m_touchInfo.clear();
}

// The record is found again after the player's call, whose scripts may have changed the
// tracked touches.
void CTStageView::_endInfoForTouch(const UITouch& touch) {
    CTTouchInfo* info = _infoForTouch(touch);
    if (!info) return;
    // The final touch event goes out while the record still exists, as the event data lives inside
    // it.
    if (m_player) playerHandleTouch(*m_player, *info->currentTouchEventData());
    const auto found = std::find_if(m_touchInfo.begin(), m_touchInfo.end(),
                                    [&](const auto& tracked) { return tracked->touch().get() == &touch; });
    if (found == m_touchInfo.end()) return;
    if (m_mouseTouchInfo == found->get()) m_mouseTouchInfo = nullptr;
    m_touchInfo.erase(found);
}

// ---- Mouse --------------------------------------------------------------------------------

void CTStageView::sendMouse(const UITouch& touch, int32_t kind) {
    // The stage point is worked out before the player is entered. The entry is made here as well
    // as in the touch handlers, so calls from those handlers nest.
    CTPlayer* player = m_player;
    if (!player) return;
    const CGPoint point = _moviePointForTouch(touch);
    enterPlayer(*player, [&] { playerHandleMouse(*player, kind, point.x, point.y); });
}

void CTStageView::mouseDown(const UITouch& touch) {
    sendMouse(touch, CTPlayer::kMouseDown);
}

void CTStageView::mouseMove(const UITouch& touch) {
    sendMouse(touch, CTPlayer::kMouseMove);
}

void CTStageView::mouseUp(const UITouch& touch) {
    sendMouse(touch, CTPlayer::kMouseUp);
}

void CTStageView::doubleClick(const UITouch& touch) {
    CTPlayer* player = m_player;
    if (!player) return;
    const CGPoint point = _moviePointForTouch(touch);
    enterPlayer(*player, [&] { playerHandleDoubleClick(*player, point.x, point.y); });
}

void CTStageView::playerHandleMouse(CTPlayer& player, int32_t kind, double x, double y) {
    player.handleMouse(kind, x, y);
}

void CTStageView::playerHandleDoubleClick(CTPlayer& player, double x, double y) {
    player.handleDoubleClick(x, y);
}

void CTStageView::playerHandleTouch(CTPlayer& player, const TouchEventData& touch) {
    player.handleTouch(touch);
}

// A hovering touch keeps its mouse flag: its moves and its end still reach the mouse.
void CTStageView::_hoverTimerDidFire() {
    m_hoverTimer.reset();
    assert(mouseTouchIsTracked(*this));
    // No mouse down has been sent for this touch, since the press was held back when the timer was
    // set. The delegate is told before the pointer is dropped because the touch is reached through
    // it.
    if (m_mouseTouchInfo && m_delegate) m_delegate->touchDidHover(*m_mouseTouchInfo->touch());
    m_mouseTouchInfo = nullptr;
}

// ---- Handlers -----------------------------------------------------------------------------

void CTStageView::endEditing(bool force) {
    // Climbs from the first responder towards the root and ends editing only if this stage view is
    // on the way, so a text field elsewhere in the window keeps its focus.
    host::UITextControl* first = host::UITextControl::currentFirstResponder();
    for (const host::UIView* view = first; view; view = view->superview())
        if (view == this) {
            first->endEditing(force);
            return;
        }
}

// The answer is the plain UIKit one; the loop only informs web views and the soft keyboard. UIKit
// may hit test more than once for one touch, so the steps here must bear repeating.
std::shared_ptr<host::UIView> CTStageView::hitTest_withEvent(host::CGPoint point,
                                                             const host::UIEvent* event) {
    std::shared_ptr<host::UIView> hit = UIView::hitTest_withEvent(point, event);
    // A copy: a delegate's answer may change the subviews.
    const std::vector<std::shared_ptr<host::UIView>> views = subviews();
    for (const std::shared_ptr<host::UIView>& view : views) {
        auto* webView = dynamic_cast<host::WKWebView*>(view.get());
        if (!webView || webView->tag() != PlatformWebViewIOS::WEB_VIEW_TAG) continue;
        const bool inside = webView->pointInside_withEvent(webView->convertPointFromSuperview(point), event);
        auto* controller = dynamic_cast<CTStageWebViewController*>(webView->navigationDelegate());
        if (controller) {
            controller->pointInsideWebView(inside);
            // A point outside the web view resets the tap point, so the controller does not keep
            // that of an earlier touch.
            controller->setTapPoint(inside ? convertPointToWindow(point) : host::CGPoint{});
        }
        if (!inside) continue;
        coreplayer::View* playerView = m_player ? m_player->displayList.view.get() : nullptr;
        auto* client = playerView ? dynamic_cast<CTViewClient*>(playerView->getClient()) : nullptr;
        // A touch in a web view closes the player's soft keyboard, except when it falls on the
        // keyboard's own area or when the web view's controller says the keyboard is serving that
        // web view.
        if (client && !client->isTouchPointInsideSoftKeyboardViewArea(point) &&
            !(controller && controller->IsSoftKeyboardActiveForWebView()))
            client->deactivateSoftKeyboard();
    }
    return hit;
}

void CTStageView::touchesBegan_withEvent(const UITouchSet& touches, const host::UIEvent* event) {
    assert(mouseTouchIsTracked(*this));
    // The whole batch is handled within one entry into the player. Without a player the touches
    // are dropped and not tracked.
    if (CTPlayer* player = m_player) enterPlayer(*player, [&] { beganTouches(touches, event); });
}

void CTStageView::touchesMoved_withEvent(const UITouchSet& touches, const host::UIEvent* /*event*/) {
    assert(mouseTouchIsTracked(*this));
    if (CTPlayer* player = m_player) enterPlayer(*player, [&] { movedTouches(touches); });
}

void CTStageView::touchesEnded_withEvent(const UITouchSet& touches, const host::UIEvent* /*event*/) {
    assert(mouseTouchIsTracked(*this));
    if (CTPlayer* player = m_player) enterPlayer(*player, [&] { endedTouches(touches); });
}

void CTStageView::touchesCancelled_withEvent(const UITouchSet& touches, const host::UIEvent* event) {
    // Cancelled touches take the path of ended ones, so the mouse gets its release and the records
    // are removed.
    touchesEnded_withEvent(touches, event);
}

void CTStageView::beganTouches(const UITouchSet& touches, const host::UIEvent* event) {
    const size_t touchesForView = event ? event->touchesForView(this).size() : touches.size();
    // If the batch holds as many touches as the event has for this view, no older finger is down
    // and leftover records are stale. A second finger joining a first gives 2 against 1, and the
    // records stay. Without an event the counts are equal, so tracking restarts.
    if (touchesForView == touches.size()) {
        std::lock_guard lock(m_touchesSyncLock);
        m_activeTouchCount = 0;
        clearTouchInfo();
    }
    UITouchSet ordered = touches;
    // The earliest touch of the batch comes first and can become the mouse; the stable sort keeps
    // the given order for equal timestamps.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a->timestamp() < b->timestamp(); });
    for (const std::shared_ptr<UITouch>& touch : ordered) {
        auto made = std::make_unique<CTTouchInfo>(touch, this);
        CTTouchInfo* info = made.get();
        // Only a touch that finds no other tracked becomes the mouse. If the mouse finger lifts
        // while another stays down, the next finger to land does not take over.
        const bool isMouse = m_touchInfo.empty();
        info->setMouse(isMouse);
        m_touchInfo.push_back(std::move(made));
        if (isMouse) {
            m_mouseTouchInfo = info;
            // The delegate can hold the press back while it may still turn into a hover. If the
            // finger lifts before the timer fires, endedTouches sends the missing mouse down.
            if (m_delegate && m_delegate->touchMayHover(*touch)) {
                if (m_hoverTimer) m_hoverTimer->invalidate();
                m_hoverTimer = host::NSTimer::scheduledTimerWithTimeInterval_repeats_block(
                    kHoverDelay, false, [this](host::NSTimer&) { _hoverTimerDidFire(); });
            } else {
                mouseDown(*touch);
            }
        }
        // The mouse down may have run scripts that ended this touch, so the pointer from before it
        // is not reused.
        info = _infoForTouch(*touch);
        if (m_player && info) playerHandleTouch(*m_player, *info->currentTouchEventData());
    }
    // Called once for the batch, so two fingers landing together count as two and never arm the
    // swipe.
    gestureBookkeepingAfterBegin(m_touchInfo.size());
    std::lock_guard lock(m_touchesSyncLock);
    m_activeTouchCount += int64_t(touches.size());
}

void CTStageView::movedTouches(const UITouchSet& touches) {
    bool anyTransformInput = false;
    for (const std::shared_ptr<UITouch>& touch : touches) {
        CTTouchInfo* info = _infoForTouch(*touch);
        if (!info) continue;
        if (info->isMouse()) {
            mouseMove(*touch);
            // Only the mouse finger is measured for a swipe, and only while m_couldBeSwipe, set
            // when a lone finger lands, still holds.
            if (m_couldBeSwipe) _checkForSwipeGesture();
        }
        if (!m_player || !(info = _infoForTouch(*touch))) continue;
        playerHandleTouch(*m_player, *info->currentTouchEventData());
        anyTransformInput = anyTransformInput || info->isTransformGestureInput();
    }
    // Transform gestures need exactly two tracked touches. The check sits after the loop so that a
    // batch in which both fingers moved makes one update, not two.
    if (m_touchInfo.size() != 2) return;
    if (anyTransformInput) {
        _updateMultiTouchTransformGesture();
    } else if (m_currentTransformGesture == kTransformGestureNull &&
               (m_touchInfo[0]->motionDistance() > kTransformMotionThreshold ||
                m_touchInfo[1]->motionDistance() > kTransformMotionThreshold)) {
        m_gestureState.begin();
        _updateMultiTouchTransformGesture();
        // The update's scripts may have ended a tracked touch.
        if (m_touchInfo.size() != 2) return;
        // The flags mark the gesture as running: later moves go straight to the update, and
        // endedTouches closes the gesture when a flagged touch lifts.
        m_touchInfo[0]->setTransformGestureInput(true);
        m_touchInfo[1]->setTransformGestureInput(true);
    }
}

void CTStageView::endedTouches(const UITouchSet& touches) {
    std::lock_guard lock(m_touchesSyncLock);
    // The depth rests at -1, so an outermost call sees -1 and a nested one 0 or more. The flag a
    // nested call sets stays up for the calls around it until the depth is back at -1. The lock is
    // held throughout, so the same thread must be able to take it again.
    if (m_touchesEndedRecursionDepth++ >= 0) m_didRecurseTouchesEnded = true;
    struct DepthRestore {
        CTStageView& view;
        ~DepthRestore() {
            if (--view.m_touchesEndedRecursionDepth == -1) view.m_didRecurseTouchesEnded = false;
        }
    } restore{*this};
    if (m_activeTouchCount <= 0) return;
    m_activeTouchCount -= int64_t(touches.size());
    if (m_hoverTimer) {
        // The hover timer is still pending, so the held-back press is sent now and the mouse up
        // below has a mouse down before it.
        if (m_mouseTouchInfo) mouseDown(*m_mouseTouchInfo->touch());
        // Tested again because the scripts run by that mouse down may already have dropped the
        // timer.
        if (m_hoverTimer) m_hoverTimer->invalidate();
        m_hoverTimer.reset();
    }
    // Must come before the loop: it reads the starting points of both records, which the loop
    // erases.
    gestureBookkeepingBeforeEnd();
    for (const std::shared_ptr<UITouch>& touch : touches) {
        CTTouchInfo* info = _infoForTouch(*touch);
        if (info && info->isMouse()) {
            mouseUp(*touch);
            // The double click follows the second release, so scripts see down, up, down, up and
            // then the double click.
            if (touch->tapCount() == 2) doubleClick(*touch);
            m_mouseTouchInfo = nullptr;
        }
        // A nested call that brought the count to 0 has already cleared the records, so the outer
        // call stops going through its batch.
        if (m_didRecurseTouchesEnded && m_activeTouchCount < 1) break;
        info = _infoForTouch(*touch);
        // The gesture is closed before the record is erased, because its last update needs both
        // fingers.
        if (info && info->isTransformGestureInput())
            _endMultiTouchTransformGesture();
        else if (m_currentTransformGesture == kTransformGestureSwipe)
            m_currentTransformGesture = 0;
        _endInfoForTouch(*touch);
    }
    // Must come after the loop: a two-finger tap is sent only once no record is left.
    gestureBookkeepingAfterEnd();
    // Once the last counted finger is up, the count is brought back to exactly 0 and records that
    // remain are dropped, so the next touch starts from an empty list.
    if (m_activeTouchCount <= 0) {
        m_activeTouchCount = 0;
        clearTouchInfo();
    }
}

}  // namespace ios
