/*
 * Walks the view and controller hierarchy upwards to find who implements a property, then forwards
 * one call to it. nextResponder makes a single step, implementerAfter repeats it until a
 * dynamic_cast succeeds, and the functions in `chained` add the fallback value. Nothing is cached,
 * so each call follows the hierarchy as it stands at that moment.
 */
#include "ios/shell/view/CTResponderChaining.h"

#include "host/uikit/UIView.h"
#include "host/uikit/UIViewController.h"

namespace ios {

CTResponder nextResponder(CTResponder responder) {
    if (host::UIView* view = responder.view) {
        if (auto* owned = dynamic_cast<CTControllerOwnedView*>(view)) {
            // A root view V inside superview S gives V, then its controller, then S. A null
            // controller falls through to the superview.
            if (host::UIViewController* controller = owned->owningController()) return {nullptr, controller};
        }
        return {view->superview(), nullptr};
    }
    if (host::UIViewController* controller = responder.controller) {
        // Asking for the view of a controller that has not loaded it would load it, so such a
        // controller ends the chain instead.
        if (controller->isViewLoaded()) return {controller->view()->superview(), nullptr};
    }
    return {};
}

namespace {

template <class Property>
Property* implementerAfter(CTResponder from) {
    // Starts one step past `from`, so an implementer can forward to the chain from its own method
    // without finding itself and recursing.
    for (CTResponder at = nextResponder(from); !at.isEnd(); at = nextResponder(at)) {
        if (auto* found = at.view ? dynamic_cast<Property*>(at.view) : dynamic_cast<Property*>(at.controller))
            return found;
    }
    return nullptr;
}

}  // namespace

namespace chained {

int64_t orientation(CTResponder from) {
    CTOrientationChaining* answer = implementerAfter<CTOrientationChaining>(from);
    // 0 is UIKit's unknown orientation.
    return answer ? answer->orientation() : 0;
}

void setOrientation(CTResponder from, int64_t orientation) {
    if (CTOrientationChaining* answer = implementerAfter<CTOrientationChaining>(from))
        answer->setOrientation(orientation);
}

bool autoOrients(CTResponder from) {
    CTOrientationChaining* answer = implementerAfter<CTOrientationChaining>(from);
    return answer && answer->autoOrients();
}

void setAutoOrients(CTResponder from, bool autoOrients) {
    if (CTOrientationChaining* answer = implementerAfter<CTOrientationChaining>(from))
        answer->setAutoOrients(autoOrients);
}

int32_t aspectRatio(CTResponder from) {
    CTOrientationChaining* answer = implementerAfter<CTOrientationChaining>(from);
    // kAspectAny is 3, the portrait and landscape values 1 and 2 combined, so no restriction
    // applies.
    return answer ? answer->aspectRatio() : CTOrientationChaining::kAspectAny;
}

void setAspectRatio(CTResponder from, int32_t aspectRatio) {
    if (CTOrientationChaining* answer = implementerAfter<CTOrientationChaining>(from))
        answer->setAspectRatio(aspectRatio);
}

bool isReorienting(CTResponder from) {
    CTOrientationChaining* answer = implementerAfter<CTOrientationChaining>(from);
    return answer && answer->isReorienting();
}

int64_t pendingOrientation(CTResponder from) {
    CTOrientationChaining* answer = implementerAfter<CTOrientationChaining>(from);
    return answer ? answer->pendingOrientation() : 0;
}

bool isFullScreen(CTResponder from) {
    CTFullScreenChaining* answer = implementerAfter<CTFullScreenChaining>(from);
    // With nobody to ask, the answer is not full screen.
    return answer && answer->isFullScreen();
}

void setFullScreen(CTResponder from, bool fullScreen) {
    if (CTFullScreenChaining* answer = implementerAfter<CTFullScreenChaining>(from))
        answer->setFullScreen(fullScreen);
}

}  // namespace chained

}  // namespace ios
