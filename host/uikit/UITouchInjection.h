#pragma once
// Touches made up for a window, as the headless run, a test or the desktop window's
// pointer hands them in: each call is one event of one phase for the touches it names,
// told to the views those touches began in (grouped by view, in the order the touches
// are named) with the event of every touch down. A touch that begins takes the view the
// window's hit test answers, or none (and is told to nobody) where no view takes the
// point; it keeps its object until it ends or is cancelled, after which it is no longer
// in the event.
//
// Tap count: a touch that begins within `kMultipleTapInterval` seconds of the end of
// the last touch that ended in the same view, and within `kMultipleTapDistance` points
// of where that one ended, counts one tap more than it; else it is a first tap.
// Main thread only.

#include <memory>
#include <vector>

#include "host/coregraphics/CGGeometry.h"
#include "host/uikit/UITouch.h"

namespace host {

class UIWindow;

class UITouchInjection {
public:
    static constexpr double kMultipleTapInterval = 0.35;
    static constexpr double kMultipleTapDistance = 10;

    struct TouchAt {
        std::shared_ptr<UITouch> touch;
        CGPoint location;  // in the window
    };

    explicit UITouchInjection(std::weak_ptr<UIWindow> window) : m_window(std::move(window)) {}

    // Points and locations are in the window's coordinates; a timestamp below 0 is the
    // clock's now.
    UITouchSet begin(const std::vector<CGPoint>& locations, double timestamp = -1);
    void move(const std::vector<TouchAt>& moves, double timestamp = -1);
    void end(const std::vector<TouchAt>& ends, double timestamp = -1);
    void cancel(const UITouchSet& touches, double timestamp = -1);

    const UIEvent& event() const { return m_event; }

private:
    enum class Delivery { Began, Moved, Ended, Cancelled };
    void changeTouches(const std::vector<TouchAt>& changes, UITouchPhase phase, double timestamp);
    void tell(const UITouchSet& touches, Delivery delivery);
    void forgetFinished();
    int64_t tapCountFor(const UIView* view, CGPoint location, double timestamp) const;

    struct LastTap {
        std::weak_ptr<UIView> view;
        CGPoint location;
        double timestamp = 0;
        int64_t tapCount = 0;
    };

    std::weak_ptr<UIWindow> m_window;
    UIEvent m_event;
    LastTap m_lastTap;
};

}  // namespace host
