#pragma once
// One finger on the screen, from its touch-down to its lift or cancel. A touch is one
// object for its whole life: every event of that finger hands the same object, with
// its phase, timestamp (seconds of the clock) and location brought up to date, so a
// receiver may key its records by the touch's identity. The view is the one the touch
// began in, for its whole life; the tap count is fixed when it begins. Only the
// injection (`UITouchInjection`) changes a touch. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "host/coregraphics/CGGeometry.h"

namespace host {

class UIView;
class UIWindow;

enum UITouchPhase : int64_t {
    UITouchPhaseBegan = 0,
    UITouchPhaseMoved = 1,
    UITouchPhaseStationary = 2,
    UITouchPhaseEnded = 3,
    UITouchPhaseCancelled = 4,
};

class UITouch {
public:
    UITouchPhase phase() const { return m_phase; }
    double timestamp() const { return m_timestamp; }
    int64_t tapCount() const { return m_tapCount; }
    // The view the touch began in, or null once that view is gone.
    std::shared_ptr<UIView> view() const { return m_view.lock(); }
    std::shared_ptr<UIWindow> window() const { return m_window.lock(); }
    // The location in `view`'s own coordinates (its bounds, through its transform and
    // those of its superviews); in the window's with a null view.
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;

private:
    friend class UITouchInjection;
    UITouchPhase m_phase = UITouchPhaseBegan;
    double m_timestamp = 0;
    int64_t m_tapCount = 1;
    CGPoint m_location;  // in the window
    CGPoint m_previousLocation;
    std::weak_ptr<UIView> m_view;
    std::weak_ptr<UIWindow> m_window;
};

using UITouchSet = std::vector<std::shared_ptr<UITouch>>;

// The event a touch handler is told with: every touch down at that moment (those that
// did not change are stationary) and its timestamp.
class UIEvent {
public:
    const UITouchSet& allTouches() const { return m_touches; }
    // The touches that began in `view`.
    UITouchSet touchesForView(const UIView* view) const;
    double timestamp() const { return m_timestamp; }

private:
    friend class UITouchInjection;
    UITouchSet m_touches;
    double m_timestamp = 0;
};

}  // namespace host
