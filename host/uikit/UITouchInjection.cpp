/*
 * Turns made-up finger input into touch objects and delivers them to views. Each call first marks
 * the touches already in the shared event stationary, then adds or updates the named ones, and
 * only then tells the views, so a handler sees the whole event up to date. Ended and cancelled
 * touches stay in the event while the handlers run and are dropped afterwards. An end also leaves
 * a record that later begins read for their tap counts.
 */
#include "host/uikit/UITouchInjection.h"

#include <algorithm>
#include <cmath>

#include "host/foundation/RunLoop.h"
#include "host/uikit/UIWindow.h"

namespace host {

namespace {

double timestampOrNow(double timestamp) {
    return timestamp < 0 ? RunLoop::now() : timestamp;
}

}  // namespace

// A begin 0.3 seconds after an end, 6 points across and 8 down from it, is 10 points away and
// counts one tap more; at 0.4 seconds it counts 1. A touch without a view is a first tap, and so
// is one before any end, as the empty record's view locks to null.
int64_t UITouchInjection::tapCountFor(const UIView* view, CGPoint location, double timestamp) const {
    const bool sameView = view && m_lastTap.view.lock().get() == view;
    const bool soonEnough = timestamp - m_lastTap.timestamp <= kMultipleTapInterval;
    const bool nearEnough = std::hypot(location.x - m_lastTap.location.x,
                                       location.y - m_lastTap.location.y) <= kMultipleTapDistance;
    return sameView && soonEnough && nearEnough ? m_lastTap.tapCount + 1 : 1;
}

UITouchSet UITouchInjection::begin(const std::vector<CGPoint>& locations, double timestamp) {
    timestamp = timestampOrNow(timestamp);
    std::shared_ptr<UIWindow> window = m_window.lock();
    for (const auto& touch : m_event.m_touches) touch->m_phase = UITouchPhaseStationary;
    UITouchSet began;
    for (CGPoint location : locations) {
        auto touch = std::make_shared<UITouch>();
        // The hit test gets the event as built so far: earlier touches of this call are in it,
        // this one is not yet.
        std::shared_ptr<UIView> view = window ? window->hitTest_withEvent(location, &m_event) : nullptr;
        touch->m_phase = UITouchPhaseBegan;
        touch->m_timestamp = timestamp;
        touch->m_location = touch->m_previousLocation = location;
        touch->m_view = view;
        touch->m_window = window;
        // Fingers that land together are compared with the same earlier tap, since only an end
        // writes the record.
        touch->m_tapCount = tapCountFor(view.get(), location, timestamp);
        m_event.m_touches.push_back(touch);
        began.push_back(touch);
    }
    m_event.m_timestamp = timestamp;
    tell(began, Delivery::Began);
    return began;
}

void UITouchInjection::changeTouches(const std::vector<TouchAt>& changes, UITouchPhase phase,
                                     double timestamp) {
    for (const auto& touch : m_event.m_touches) touch->m_phase = UITouchPhaseStationary;
    for (const auto& [touch, location] : changes) {
        touch->m_phase = phase;
        touch->m_timestamp = timestamp;
        // Saved before the location is overwritten, so it lies one change back.
        touch->m_previousLocation = touch->m_location;
        touch->m_location = location;
    }
    m_event.m_timestamp = timestamp;
}

void UITouchInjection::move(const std::vector<TouchAt>& moves, double timestamp) {
    changeTouches(moves, UITouchPhaseMoved, timestampOrNow(timestamp));
    UITouchSet moved;
    for (const auto& change : moves) moved.push_back(change.touch);
    tell(moved, Delivery::Moved);
}

void UITouchInjection::end(const std::vector<TouchAt>& ends, double timestamp) {
    timestamp = timestampOrNow(timestamp);
    changeTouches(ends, UITouchPhaseEnded, timestamp);
    UITouchSet ended;
    for (const auto& change : ends) {
        ended.push_back(change.touch);
        // When several touches end at once, the last one named stays as the record.
        m_lastTap = {change.touch->m_view, change.location, timestamp, change.touch->m_tapCount};
    }
    tell(ended, Delivery::Ended);
    forgetFinished();
}

void UITouchInjection::cancel(const UITouchSet& touches, double timestamp) {
    std::vector<TouchAt> cancels;
    // A cancel names no place, so the touch is changed to where it already is, which makes its
    // previous and current locations equal.
    for (const auto& touch : touches) cancels.push_back({touch, touch->m_location});
    changeTouches(cancels, UITouchPhaseCancelled, timestampOrNow(timestamp));
    tell(touches, Delivery::Cancelled);
    forgetFinished();
}

void UITouchInjection::forgetFinished() {
    std::erase_if(m_event.m_touches, [](const auto& touch) {
        return touch->m_phase == UITouchPhaseEnded || touch->m_phase == UITouchPhaseCancelled;
    });
}

// Views are told in the order their first touch is named; a touch without a view (it
// began outside every view, or its view is gone) is told to nobody.
void UITouchInjection::tell(const UITouchSet& touches, Delivery delivery) {
    // Touches in views A, B, A become one call to A with two touches, then one to B. The list
    // holds the views strongly, so a handler that removes a later view from its superview does not
    // destroy it before its turn.
    std::vector<std::pair<std::shared_ptr<UIView>, UITouchSet>> byView;
    for (const auto& touch : touches) {
        std::shared_ptr<UIView> view = touch->view();
        if (!view) continue;
        auto entry =
            std::find_if(byView.begin(), byView.end(), [&](const auto& e) { return e.first == view; });
        if (entry == byView.end()) entry = byView.insert(byView.end(), {view, {}});
        entry->second.push_back(touch);
    }
    for (const auto& [view, ofView] : byView) {
        switch (delivery) {
            case Delivery::Began:
                view->touchesBegan_withEvent(ofView, &m_event);
                break;
            case Delivery::Moved:
                view->touchesMoved_withEvent(ofView, &m_event);
                break;
            case Delivery::Ended:
                view->touchesEnded_withEvent(ofView, &m_event);
                break;
            case Delivery::Cancelled:
                view->touchesCancelled_withEvent(ofView, &m_event);
                break;
        }
    }
}

}  // namespace host
