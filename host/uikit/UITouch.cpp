/*
 * Maps a touch's stored window points into a view at the time of the call, so a view moved since
 * then gives another answer.
 */
#include "host/uikit/UITouch.h"

#include "host/uikit/UIView.h"

namespace host {

CGPoint UITouch::locationInView(const UIView* view) const {
    return view ? view->convertPointFromWindow(m_location) : m_location;
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    return view ? view->convertPointFromWindow(m_previousLocation) : m_previousLocation;
}

// A null view selects the touches that have none.
UITouchSet UIEvent::touchesForView(const UIView* view) const {
    UITouchSet touches;
    for (const auto& touch : m_touches)
        if (touch->view().get() == view) touches.push_back(touch);
    return touches;
}

}  // namespace host
