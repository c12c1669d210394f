#pragma once
// Orientation and full-screen properties that any view or controller can ask: the answer
// comes from the first responder after the asking one that implements the property
// itself (`CTOrientationChaining`, `CTFullScreenChaining`), and a setter reaches that
// same responder. With no such responder a getter answers the platform's default and a
// setter does nothing.
//
// The responder after a view is the controller whose root view it is, when the view
// names one (`CTControllerOwnedView`), else its superview; the one after a controller is
// its loaded view's superview. Main thread only.

#include <cstdint>

namespace host {
class UIView;
class UIViewController;
}  // namespace host

namespace ios {

class CTOrientationChaining {
public:
    enum AspectRatio : int32_t { kAspectPortrait = 1, kAspectLandscape = 2, kAspectAny = 3 };

    virtual ~CTOrientationChaining() = default;
    virtual int64_t orientation() = 0;
    virtual void setOrientation(int64_t orientation) = 0;
    virtual bool autoOrients() = 0;
    virtual void setAutoOrients(bool autoOrients) = 0;
    virtual int32_t aspectRatio() = 0;
    virtual void setAspectRatio(int32_t aspectRatio) = 0;
    virtual bool isReorienting() = 0;
    virtual int64_t pendingOrientation() = 0;
};

class CTFullScreenChaining {
public:
    virtual ~CTFullScreenChaining() = default;
    virtual bool isFullScreen() = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
};

// A view that is a controller's root view names that controller; null when it is not.
class CTControllerOwnedView {
public:
    virtual ~CTControllerOwnedView() = default;
    virtual host::UIViewController* owningController() const = 0;
};

// One link of the chain: a view or a controller (never both); empty past the end.
struct CTResponder {
    host::UIView* view = nullptr;
    host::UIViewController* controller = nullptr;
    bool isEnd() const { return !view && !controller; }
};

CTResponder nextResponder(CTResponder responder);

// What the responders after `from` answer.
namespace chained {

int64_t orientation(CTResponder from);
void setOrientation(CTResponder from, int64_t orientation);
bool autoOrients(CTResponder from);
void setAutoOrients(CTResponder from, bool autoOrients);
int32_t aspectRatio(CTResponder from);
void setAspectRatio(CTResponder from, int32_t aspectRatio);
bool isReorienting(CTResponder from);
int64_t pendingOrientation(CTResponder from);
bool isFullScreen(CTResponder from);
void setFullScreen(CTResponder from, bool fullScreen);

}  // namespace chained

}  // namespace ios
